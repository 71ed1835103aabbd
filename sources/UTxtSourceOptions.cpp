/*
 * Keeps the settings of a delimited text source in an ini section and hands them to a TTxtReader.
 * TTxtSourceOptions saves and loads its base part, then the file choice for one-to-one sources,
 * then the parse options; loading falls back to older key names. ConfigDataReader and
 * ConfigSampleDataReader copy the parse options into the reader before it is opened, for a full
 * read or a limited sample. Once the reader has its columns, CheckSelectedColumns can extend a
 * selection to the unnamed ones.
 */
#include "sources/UTxtSourceOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "sources/UTxtParseUtil.h"

namespace {

// Booleans of these models are written as "-1" and "0".
void WriteBoolText(TIniFile& ini, const std::string& section, const char* key, bool value) {
  ini.WriteString(section, key, value ? "-1" : "0");
}

// The key's value, or the older key's when the key is absent.
std::string ReadStringOr(TIniFile& ini, const std::string& section, const char* key,
                         const char* olderKey, const char* def) {
  // Presence decides, not content: a newer key with an empty value still hides the older one.
  if (ini.ValueExists(section, key)) return ini.ReadString(section, key, def);
  return ini.ReadString(section, olderKey, def);
}

int32_t ReadIntegerOr(TIniFile& ini, const std::string& section, const char* key,
                      const char* olderKey, int32_t def) {
  if (ini.ValueExists(section, key)) return ini.ReadInteger(section, key, def);
  return ini.ReadInteger(section, olderKey, def);
}

bool ReadBoolOr(TIniFile& ini, const std::string& section, const char* key, const char* olderKey) {
  // Any integer but 0 is true, so the -1 that WriteBoolText writes and a 1 both read as true; with
  // neither key present the result is false.
  return ReadIntegerOr(ini, section, key, olderKey, 0) != 0;
}

}  // namespace

// --- TTxtFileChoiceOptions ---

void TTxtFileChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceFile", FileName);
}

void TTxtFileChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  FileName = ReadStringOr(ini, section, "SourceFile", "DataFile", "");
}

bool TTxtFileChoiceOptions::Equals(const TDataConvertModel& other) const {
  return FileName == CastModel<TTxtFileChoiceOptions>(other).FileName;
}

// --- TTxtParseOptions ---

void TTxtParseOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  // Only the newer keys are written, and on loading they win over older ones left in the section.
  // FileName is not among them; loading takes it from the SourceFile key that
  // TTxtFileChoiceOptions writes.
  TIniFile ini(fileName);
  ini.WriteString(section, "SourceEncodingName", EncodingName);
  ini.WriteInteger(section, "TxtStartRow", StartRow);
  ini.WriteString(section, "SourceDelimiter", DelimiterToStr(Delimiter));
  ini.WriteString(section, "SourceQuotedBy", QuoteCharToStr(QuoteChar));
  WriteBoolText(ini, section, "SourceHeader", Header);
  WriteBoolText(ini, section, "SourceMultiLine", MultiLine);
  ini.WriteInteger(section, "SourceColumnCount", ColumnCount);
}

void TTxtParseOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  // With neither key this empties FileName, so SetSourceFile or SetDataFile has to come after
  // loading, not before.
  FileName = ReadStringOr(ini, section, "SourceFile", "DataFile", "");
  EncodingName = ReadStringOr(ini, section, "SourceEncodingName", "EncodingName", "Auto Detect");
  StartRow = ini.ReadInteger(section, "TxtStartRow", 1);
  Delimiter = StrToDelimiter(ReadStringOr(ini, section, "SourceDelimiter", "Delimiter", ""));
  QuoteChar = StrToQuoteChar(ReadStringOr(ini, section, "SourceQuotedBy", "QuotedBy", ""));
  Header = ReadBoolOr(ini, section, "SourceHeader", "Header");
  MultiLine = ReadBoolOr(ini, section, "SourceMultiLine", "MultiLine");
  ColumnCount = ReadIntegerOr(ini, section, "SourceColumnCount", "ColumnCount", 0);
}

bool TTxtParseOptions::Equals(const TDataConvertModel& other) const {
  // FileName is left out: the same format for two different files counts as equal.
  const auto& o = CastModel<TTxtParseOptions>(other);
  return EncodingName == o.EncodingName && StartRow == o.StartRow && Delimiter == o.Delimiter &&
         QuoteChar == o.QuoteChar && Header == o.Header && MultiLine == o.MultiLine &&
         ColumnCount == o.ColumnCount;
}

// Call it before each Open, as Open passes the delimiter and quote on to the parser, and both a
// header and Close overwrite the reader's column count.
void TTxtParseOptions::ConfigTxtReader(TTxtReader& reader) const {
  reader.SetFileName(FileName);
  reader.SetEncodingName(EncodingName);
  reader.SetStartRow(StartRow);
  reader.SetMultiLine(MultiLine);
  reader.SetDelimiter(Delimiter);
  reader.SetQuoteChar(QuoteChar);
  reader.SetHasHeader(Header);
  reader.SetColumnCount(ColumnCount);
}

// --- TTxtSourceOptions ---

TTxtSourceOptions::TTxtSourceOptions() = default;
TTxtSourceOptions::~TTxtSourceOptions() = default;

TTxtReader& TTxtSourceOptions::TxtReader() { return static_cast<TTxtReader&>(*SourceReader()); }

std::unique_ptr<TDataReader> TTxtSourceOptions::CreateDataReader() {
  return std::make_unique<TTxtReader>();
}

void TTxtSourceOptions::ConfigDataReader() {
  ParseOptions.ConfigTxtReader(TxtReader());
  // A reader set up for a sample before would keep its limits and stop early, so a full read sets
  // them to 0.
  TxtReader().SetReadLimit(0);
  TxtReader().SetHeaderReadLimit(0);
}

void TTxtSourceOptions::ConfigSampleDataReader() {
  ConfigDataReader();
  TxtReader().SetReadLimit(SampleReadLimit);
  TxtReader().SetHeaderReadLimit(SampleHeaderReadLimit);
}

bool TTxtSourceOptions::HasHeader() { return ParseOptions.Header; }

std::string TTxtSourceOptions::GetSourceFile() const {
  return IsOneToOne() ? FileChoice.FileName : SourceFile;
}

void TTxtSourceOptions::SetSourceFile(const std::string& fileName) {
  SourceFile = fileName;
  // The reader opens ParseOptions.FileName, so it must follow each change of the source file.
  ParseOptions.FileName = fileName;
}

void TTxtSourceOptions::SetDataFile(const std::string& fileName) {
  TFileSourceOptions::SetDataFile(fileName);
  ParseOptions.FileName = fileName;
}

std::string TTxtSourceOptions::GetSourceDesc() const {
  if (!IsOneToOne()) return SourceFile;
  return SourceUrl.empty() ? FileChoice.FileName : SourceUrl;
}

void TTxtSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  if (IsOneToOne()) FileChoice.SaveToFile(fileName, section);
  ParseOptions.SaveToFile(fileName, section);
}

void TTxtSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  if (IsOneToOne()) FileChoice.LoadFromFile(fileName, section);
  ParseOptions.LoadFromFile(fileName, section);
  // Needs the file names loaded above, since GetSourceFile takes FileChoice or SourceFile.
  SourceName = GetFileBaseName(GetSourceFile());
  ItemName = SourceName;
}

bool TTxtSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TTxtSourceOptions>(other);
  if (!IsOneToOne() && !FileChoice.Equals(o.FileChoice)) return false;
  if (!ParseOptions.Equals(o.ParseOptions)) return false;
  return TFileSourceOptions::Equals(other);
}

void RegisterTxtSourceOptionsClasses() {
  TRttiUtil::RegisterClass<TTxtFileChoiceOptions>("UTxtSourceOptions.TTxtFileChoiceOptions");
  TRttiUtil::RegisterClass<TTxtParseOptions>("UTxtSourceOptions.TTxtParseOptions");
  TRttiUtil::RegisterClass<TTxtSourceOptions>("UTxtSourceOptions.TTxtSourceOptions");
}

// With 5 columns of which 3 are named, the selection 0, 1, 2 becomes 0, 1, 2, 3, 4, so that values
// under unnamed columns are kept. A selection such as 0, 2 or 1, 0, 2 is a choice of its own and
// stays as it is, and so does an empty one.
void TTxtSourceOptions::CheckSelectedColumns() {
  TFileSourceOptions::CheckSelectedColumns();
  if (SelectedColumns.empty()) return;
  const size_t named = TxtReader().NamedColumns();
  if (named >= ColumnNames.size() || SelectedColumns.size() != named) return;
  for (size_t i = 0; i < named; ++i)
    if (SelectedColumns[i] != IntToStr(int64_t(i))) return;
  for (size_t i = named; i < ColumnNames.size(); ++i) SelectedColumns.push_back(IntToStr(int64_t(i)));
}

// Matches the form of the names the reader gives unnamed columns, numbered from 1: field4 and
// field12 pass, while field, field0, field04 and Field4 do not. A header that itself uses such a
// name passes as well.
bool TTxtSourceOptions::IsMadeUpColumnName(const std::string& name) const {
  constexpr std::string_view prefix = "field";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string_view number = std::string_view(name).substr(prefix.size());
  if (number.front() == '0') return false;
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}
