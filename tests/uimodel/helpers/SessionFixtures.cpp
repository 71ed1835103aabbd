#include "helpers/SessionFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "TestSupport.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "sources/UTxtReader.h"
#include "ui/framework/model/USessionModelClasses.h"

// ---- store

std::map<std::string, TTestCollection>& TTestStore::Collections() {
  // A function-local static is built on first use, so callers in other translation units don't
  // depend on static initialization order. Callers get the live map, and indexing it with an
  // unknown name creates an empty collection.
  static std::map<std::string, TTestCollection> collections;
  return collections;
}

std::function<void(const std::string&, size_t)>& TTestStore::OnWrite() {
  static std::function<void(const std::string&, size_t)> hook;
  return hook;
}

std::function<void(const std::string&)>& TTestStore::OnConfig() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Hooks are dropped along with the data, because a leftover lambda could refer to locals of a
// finished test. Don't call this from inside a hook: it would destroy the running function and the
// collection that Write still references.
void TTestStore::Clear() {
  Collections().clear();
  OnWrite() = nullptr;
  OnConfig() = nullptr;
}

// ---- text source

std::unique_ptr<TDataReader> TTestTxtSourceOptions::CreateDataReader() { return std::make_unique<TTxtReader>(); }

void TTestTxtSourceOptions::ConfigDataReader() {
  // The unchecked cast holds because CreateDataReader builds a TTxtReader. A different reader type
  // there requires a change here too.
  auto* reader = static_cast<TTxtReader*>(SourceReader());
  reader->SetEncodingName("UTF-8");
  reader->SetDelimiter(U',');
  reader->SetQuoteChar(U'"');
  reader->SetHasHeader(true);
  reader->SetFileName(SourceFile);
}

void TTestTxtSourceOptions::Refresh() {
  // With no file chosen there is nothing to read, so the old sample is cleared and the base
  // refresh is skipped.
  if (SourceFile.empty()) {
    ClearSample();
    return;
  }
  TSourceOptions::Refresh();
}

// ---- destination

void TTestCollectionWriter::InitBySourceTableStruct(TTableStruct& tableStruct) { FFields = tableStruct.FieldNames; }

void TTestCollectionWriter::BeforeWork() {
  TTestCollection& c = TTestStore::Collections()[Collection];
  ++c.BeforeWorkCount;
  // Only the exact text "Replace" empties the collection; any other load type keeps the existing
  // rows and adds to them. DropCount rises even when there was nothing to clear, so it counts
  // replace runs, not removed rows.
  if (LoadType == "Replace") {
    c.Rows.clear();
    ++c.DropCount;
  }
}

void TTestCollectionWriter::AfterWork() { ++TTestStore::Collections()[Collection].AfterWorkCount; }

void TTestCollectionWriter::SetValue(int32_t, std::string_view value) {
  // Gives tests a data-driven failure: a field equal to exactly "BAD" throws before it is added,
  // while "BAD1" is stored normally.
  if (value == "BAD") throw ETestStoreFailure("cannot store BAD");
  FCurrent.emplace_back(value);
}

void TTestCollectionWriter::Write() {
  TTestCollection& c = TTestStore::Collections()[Collection];
  // The hook runs before the row is added and receives the number of rows already stored, so it
  // sees 2 when the third row of an empty collection is about to be written. If it throws, that
  // row is not stored.
  if (TTestStore::OnWrite()) TTestStore::OnWrite()(Collection, c.Rows.size());
  c.Rows.push_back(FCurrent);
}

std::unique_ptr<TDataWriter> TTestCollectionDestOptions::CreateDataWriter() {
  return std::make_unique<TTestCollectionWriter>();
}

void TTestCollectionDestOptions::ConfigDataWriter() {
  auto* writer = static_cast<TTestCollectionWriter*>(DataWriter());
  // The writer finds its collection by this name in BeforeWork, Write and AfterWork, so the name
  // has to be set before any of them runs. The configuration hook fires once both settings are in
  // place.
  writer->Collection = Collection;
  writer->LoadType = LoadType;
  if (TTestStore::OnConfig()) TTestStore::OnConfig()(Collection);
}

void TTestCollectionDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "Collection", Collection);
  ini.WriteString(section, "LoadType", LoadType);
}

void TTestCollectionDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  Collection = ini.ReadString(section, "Collection", "");
  // A missing key falls back to "Append", which BeforeWork treats as keeping existing rows.
  LoadType = ini.ReadString(section, "LoadType", "Append");
}

bool TTestCollectionDestOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TTestCollectionDestOptions>(other);
  return TDestOptions::Equals(other) && Collection == o.Collection && LoadType == o.LoadType;
}

// ---- folder choice

std::vector<std::string> TTestFolderChoiceOptions::Files() const {
  std::vector<std::string> files;
  std::error_code ec;
  if (SourceFolder.empty()) return files;
  // Passing the error code makes a missing or unreadable folder yield an empty list instead of an
  // exception when it is opened. The extension comparison includes the dot and is case-sensitive:
  // ".csv" accepts a.csv but not a.CSV.
  for (const auto& entry : std::filesystem::directory_iterator(SourceFolder, ec))
    if (entry.is_regular_file() && entry.path().extension() == FileExt) files.push_back(entry.path().string());
  // Directory order is unspecified, so sorting is what gives each index a repeatable meaning.
  // GetFirstFile, ConfigItemSource and IndexOfItem each scan again, so an index stays valid only
  // while the folder's contents don't change.
  std::sort(files.begin(), files.end());
  return files;
}

std::string TTestFolderChoiceOptions::GetFirstFile() {
  auto files = Files();
  return files.empty() ? std::string() : files.front();
}

int32_t TTestFolderChoiceOptions::GetFileCount() { return int32_t(Files().size()); }

void TTestFolderChoiceOptions::ConfigItemSource(TSourceOptions& sourceOptions, int32_t index) {
  auto files = Files();
  // The negative test comes first because the cast to size_t would turn -1 into a huge number.
  // With two files, 0 and 1 are accepted and 2 is rejected.
  if (index < 0 || size_t(index) >= files.size()) RaiseListIndexError(index);
  sourceOptions.SetDataFile(files[size_t(index)]);
}

// Expects a bare file name as returned by GetItemNames, not a full path, and gives -1 when nothing
// matches.
int32_t TTestFolderChoiceOptions::IndexOfItem(const std::string& itemName) {
  auto files = Files();
  for (size_t i = 0; i < files.size(); ++i)
    if (ExtractFileName(files[i]) == itemName) return int32_t(i);
  return -1;
}

TStringList TTestFolderChoiceOptions::GetItemNames() {
  TStringList names;
  for (const auto& f : Files()) names.push_back(ExtractFileName(f));
  return names;
}

std::string TTestFolderChoiceOptions::GetItemDisplayName(const std::string& itemName) const {
  return GetFileBaseName(itemName);
}

void TTestFolderChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceFolder", SourceFolder);
  ini.WriteString(section, "FileExt", FileExt);
}

void TTestFolderChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  SourceFolder = ini.ReadString(section, "SourceFolder", "");
  FileExt = ini.ReadString(section, "FileExt", ".csv");
}

bool TTestFolderChoiceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TTestFolderChoiceOptions>(other);
  return SourceFolder == o.SourceFolder && FileExt == o.FileExt;
}

// ---- collections container

void TTestCollectionsContainOptions::ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) {
  // Each item's name becomes its collection name. Casting to a reference throws std::bad_cast if
  // the destination is of another type, so a wrong pairing can't pass unnoticed.
  dynamic_cast<TTestCollectionDestOptions&>(destOptions).Collection = items.Name;
}

void TTestCollectionsContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "Database", Database);
}

void TTestCollectionsContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  Database = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "Database", "");
}

bool TTestCollectionsContainOptions::Equals(const TDataConvertModel& other) const {
  return Database == CastModel<TTestCollectionsContainOptions>(other).Database;
}

// ---- item map columns

void TTestItemMapSourceColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile(fileName).WriteString(section, "SelectedFiles", JoinStrings(GetItemNames(), "|"));
}

void TTestItemMapSourceColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  const std::string text = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "SelectedFiles", "");
  // Empty text is handled separately so that a missing key gives no names, whatever SplitString
  // does with an empty string. Names must not contain "|", since it separates the entries.
  SetItemNames(text.empty() ? TStringList() : SplitString(text, "|"));
}

void TTestItemMapDestColumnOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TStringList parts;
  for (const auto& item : *FItems)
    parts.push_back(std::string(item->Include ? "1" : "0") + ":" + item->SourceName + "=" + item->DestName);
  TIniFile(fileName).WriteString(section, "CollectionMaps", JoinStrings(parts, "|"));
}

void TTestItemMapDestColumnOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  const std::string text = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "CollectionMaps", "");
  // Clearing comes before the empty check, so loading a section without maps leaves no items from
  // an earlier load. Pointers to the old items are invalid afterwards.
  FItems->clear();
  if (text.empty()) return;
  for (const std::string& part : SplitString(text, "|")) {
    auto item = std::make_unique<TItemMapItem>();
    // rfind with position 0 is a prefix test. For "0:b.csv=b" it gives false, then substr(2) drops
    // the flag and colon, leaving "b.csv=b" to be divided at the equals sign.
    item->Include = part.rfind("1:", 0) == 0;
    const std::string rest = part.substr(2);
    item->SourceName = TextBefore(rest, "=");
    item->DestName = TextAfter(rest, "=");
    FItems->push_back(std::move(item));
  }
}

bool TTestItemMapDestColumnOptions::Equals(const TDataConvertModel& other) const {
  CastModel<TTestItemMapDestColumnOptions>(other);
  return true;
}

// A negative index becomes a very large size_t, so at() throws std::out_of_range for it just as it
// does for one past the end.
std::string TTestItemMapDestColumnOptions::GetDestName(int32_t index) { return (*FItems).at(size_t(index))->DestName; }

// ---- factory

void TTestProductFactory::RegisterFileExts() {
  // The pieces join to "FileToMongoCollection". The type names given here must match the keys used
  // in RegisterSessionFileSettings, or an extension would lead to a type without settings.
  RegisterFileExt(".mlf", std::string("File") + "To" + "MongoCollection");
  RegisterFileExt(".mlm", "FileSetToMongoCollection");
  RegisterFileExt(".mla", "FileSetToMongoCollectionSet");
}

void TTestProductFactory::RegisterSessionFileSettings() {
  RegisterSessionFileSetting("FileToMongoCollection",
                             {"FileToCollectionSessions", "File To Collection Session(*.mlf)|*.mlf", "mlf", "Import"});
  RegisterSessionFileSetting("FileSetToMongoCollection",
                             {"FilesToCollectionSessions", "Files To Collection Session(*.mlm)|*.mlm", "mlm", "Import"});
  RegisterSessionFileSetting("FileSetToMongoCollectionSet",
                             {"FilesToCollectionsSessions", "Files To Collections Session(*.mla)|*.mla", "mla", "Import"});
}

void TTestProductFactory::RegisterTypeClasses() {
  // "File" serves sessions whose types come from the file extension alone.
  for (const char* type : {"Txt", "File"}) {
    RegisterSourceTypeClass(type, "SourceOptions", "TestTxtSourceOptions");
    RegisterSourceTypeClass(type, "SourceSetChoiceOptions", "TestFolderChoiceOptions");
  }
  // Classes are referred to by strings without their leading T, so the compiler won't catch a
  // renamed class; update these entries by hand.
  RegisterDestTypeClass("MongoCollection", "DestOptions", "TestCollectionDestOptions");
  RegisterDestTypeClass("MongoCollection", "DestSetContainOptions", "TestCollectionsContainOptions");
}

std::unique_ptr<TDataConvertModel> TTestProductFactory::NewItemMapSourceColumnOptions() {
  return std::make_unique<TTestItemMapSourceColumnOptions>();
}

std::unique_ptr<TDataConvertModel> TTestProductFactory::NewItemMapDestColumnOptions() {
  return std::make_unique<TTestItemMapDestColumnOptions>();
}

std::unique_ptr<TObject> TTestProductFactory::NewItemMapSourceColumnController(const std::string&) {
  return CreateByClassName("TFileItemMapSourceColumnController", {});
}

std::unique_ptr<TObject> TTestProductFactory::NewItemMapDestColumnController(const std::string&) {
  return CreateByClassName("TMongoCollectionItemMapDestColumnController", {});
}

std::unique_ptr<TObject> TTestProductFactory::NewItemMapFiledsConfigColumnController(const std::string&) {
  return CreateByClassName("TMongoCollectionItemMapFiledsConfigColumnController", {});
}

void SetUpSessionTestEnvironment(const std::filesystem::path& dir) {
  // The final 1 overwrites existing values, directing these locations into the test's own
  // directory. The change affects the whole process and lasts until the next call.
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (dir / "Documents").c_str(), 1);
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "data");
  TRttiUtil::RegisterClass<TTestTxtSourceOptions>();
  TRttiUtil::RegisterClass<TTestCollectionDestOptions>();
  TRttiUtil::RegisterClass<TTestFolderChoiceOptions>();
  TRttiUtil::RegisterClass<TTestCollectionsContainOptions>();
  RegisterSessionModelClasses();
  // Removes rows, counters and hooks left by an earlier test in the same process. Tests must
  // therefore install their hooks after this call.
  TTestStore::Clear();
}

// ---- outputers

void TRecordingOutputer::Output(std::string_view line) {
  // Stores an owned copy, since the view's text may not outlive the call, before passing the line
  // on to the base class.
  Lines.emplace_back(line);
  TLogConvertOutputer::Output(line);
}

std::vector<std::string> TRecordingOutputer::Normalized() const {
  // Run times vary, so "Elapsed: 0:01:23" becomes "Elapsed: T" and lines can be compared exactly.
  // Lines itself keeps the original text.
  static const std::regex elapsed("Elapsed: [0-9]+:[0-9]{2}:[0-9]{2}");
  std::vector<std::string> lines;
  for (const auto& line : Lines) lines.push_back(std::regex_replace(line, elapsed, "Elapsed: T"));
  return lines;
}

void WriteCsv(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  // The header matches the reader's SetHasHeader(true). Lines are written as given, so callers
  // supply the commas and any quoting; an empty list produces a file with only the header.
  std::string text = "id,name\r\n";
  for (const auto& line : lines) text += line + "\r\n";
  testsupport::WriteFile(file, text);
}
