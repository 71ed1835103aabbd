/*
 * Holds and stores what is needed to export to one file: path, encoding, field lists and the
 * settings of the export kind. TFileDestOptions joins the file options with a kind object made by
 * the factory, and saves both in the same ini section. To export, ConfigDataWriter lets the kind
 * create a writer, fills it in, and then takes over its ownership. The kind's table structure also
 * supplies the date parser for the matcher, so it must outlive that matcher. A small table maps
 * kind names to extensions and dialog filters.
 */
#include "UFileDestOptions.h"

#include <algorithm>
#include <utility>

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"

// ---- TDestFileOptions

std::string ReadEncodingKey(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  std::string encoding = ini.ReadString(section, "Encoding", "");
  // Without an "Encoding" value the boolean "UseUnicode" decides: true gives "Unicode", false or
  // absent gives "ANSI".
  if (encoding.empty()) encoding = ini.ReadBool(section, "UseUnicode", false) ? "Unicode" : "ANSI";
  return encoding;
}

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFile", DestFile);
  ini.WriteString(section, "Encoding", Encoding);
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  DestFile = ini.ReadString(section, "DestFile", "");
  // "DataFile" is a second key for the path, read when "DestFile" is absent or empty.
  if (DestFile.empty()) DestFile = ini.ReadString(section, "DataFile", "");
  Encoding = ReadEncodingKey(fileName, section);
}

bool TDestFileOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TDestFileOptions>(other);
  return DestFile == o.DestFile && Encoding == o.Encoding;
}

// ---- TFileDateFormatMatcher

TFileDateFormatMatcher::TFileDateFormatMatcher(TTableStruct& tableStruct) {
  // Keeps a pointer into the table structure, which must therefore live longer than the matcher.
  FParser = &tableStruct.DateFormatParser();
}

std::string TFileDateFormatMatcher::DetectColumnDateFormat(int column, const TRows& rows) {
  if (!FParser) return std::string();
  const std::string mask = FParser->DetectColumnDateFormat(rows, column);
  const std::string upper = UpperCase(mask);
  // An empty result means that no usable mask was found. The first two tests ignore case because
  // they use the upper-cased copy, while "yyyymm" must match exactly.
  if (upper == "CANNOT DETECT" || upper.find("EXCEL") != std::string::npos || mask == "yyyymm")
    return std::string();
  return FParser->TranslateMask(mask);
}

// ---- TFileExportOptions

TFileExportOptions::TFileExportOptions() : TableStruct(std::make_unique<TTableStruct>()) {}

TFileExportOptions::~TFileExportOptions() = default;

void TFileExportOptions::SetFieldLists(const TStringList& names, const TNameValueList& formats,
                                       const TStringList& flaggedNames, const TNameValueList& nullIfs) {
  // The names go into the table structure and the other lists stay in this object, so both places
  // have to be updated together.
  TableStruct->SetFieldNames(names);
  FieldFormats = formats;
  FlaggedFields = flaggedNames;
  FieldNullIfs = nullIfs;
}

std::unique_ptr<TDateFormatMatcher> TFileExportOptions::CreateDateFormatMatcher() {
  return std::make_unique<TFileDateFormatMatcher>(*TableStruct);
}

void TFileExportOptions::FreeWriter() {
  // Writer is a plain pointer beside the owning FWriter, so it is cleared too and can't outlive
  // the object.
  FWriter.reset();
  Writer = nullptr;
}

// Moves the ownership out but leaves Writer pointing at the same object. It stays usable until the
// new owner frees the writer, which is why FreeWriter must run before that.
std::unique_ptr<TFileWriter> TFileExportOptions::TakeWriter() { return std::move(FWriter); }

void TFileExportOptions::SetWriter(std::unique_ptr<TFileWriter> writer) {
  FWriter = std::move(writer);
  Writer = FWriter.get();
}

// Compares settings alone: the writer and ItemOfSet, which AssignBase does copy, don't count as
// differences.
bool TFileExportOptions::BaseEquals(const TFileExportOptions& other) const {
  return DestFile == other.DestFile && TableStruct->FieldNames == other.TableStruct->FieldNames &&
         FieldFormats == other.FieldFormats && FlaggedFields == other.FlaggedFields &&
         FieldNullIfs == other.FieldNullIfs;
}

void TFileExportOptions::AssignBase(const TFileExportOptions& other) {
  DestFile = other.DestFile;
  SetFieldLists(other.TableStruct->FieldNames, other.FieldFormats, other.FlaggedFields, other.FieldNullIfs);
  ItemOfSet = other.ItemOfSet;
}

// ---- TFileDestOptions

namespace {
std::unique_ptr<TFileExportOptions> NewExportOptions(TConvertSessionObjectFactory& factory,
                                                     const std::string& destType) {
  std::unique_ptr<TDataConvertModel> model = factory.NewFileExportOptions(destType);
  if (auto* kind = dynamic_cast<TFileExportOptions*>(model.get())) {
    // Ownership is released only after the cast has succeeded. On a mismatch model still owns the
    // object and frees it when the exception leaves.
    model.release();
    return std::unique_ptr<TFileExportOptions>(kind);
  }
  throw EInvalidCast(TRttiUtil::CastErrorText("TFileExportOptions", model->ClassName()));
}
}  // namespace

TFileDestOptions::TFileDestOptions(TConvertSessionObjectFactory& factory, const std::string& destType)
    : DestType(destType),
      FDestFileOptions(std::make_unique<TDestFileOptions>()),
      FExportOptions(NewExportOptions(factory, destType)) {
  // The matcher reads the parser inside FExportOptions, so the kind must exist first. The
  // destructor removes the matcher again because the base, which holds it, outlives the members.
  SetDateFormatMatcher(FExportOptions->CreateDateFormatMatcher());
}

TFileDestOptions::~TFileDestOptions() {
  // The writer may belong to the export kind or to the base; both go before
  // the table structure the matcher reads.
  TDestOptions::FreeDataWriter();
  SetDateFormatMatcher(nullptr);
}

// Writes each field as name##format#nullif, joined by "|". A field "id" with format "0" and null
// text "NA" becomes "id##0#NA".
std::string TFileDestOptions::FieldsText(const TDestOptions& options) {
  TStringList items;
  for (int32_t i = 0; i < options.GetFieldCount(); ++i)
    items.push_back(options.GetFieldName(i) + "##" + options.GetFieldFormat(i) + "#" + options.GetFieldNullIf(i));
  return JoinStrings(items, "|");
}

void TFileDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FDestFileOptions->SaveToFile(fileName, section);
  FExportOptions->SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "Fields", FieldsText(*this));
}

void TFileDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FDestFileOptions->LoadFromFile(fileName, section);
  // The path is passed on before the kind loads, so the kind's LoadFromFile can already use it.
  FExportOptions->DestFile = FDestFileOptions->DestFile;
  FExportOptions->LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  const std::string fields = ini.ReadString(section, "Fields", "");
  // No stored fields is a valid state; the field list is left as it is.
  if (fields.empty()) return;
  for (const std::string& item : SplitString(fields, "|")) {
    const TStringList parts = SplitString(item, "#");
    // The double "#" yields an empty second part: "id##0#NA" splits into "id", "", "0", "NA". So
    // the format is at index 2, and a missing fourth part leaves NullIf at its default.
    if (parts.size() < 3) throw Exception("TFileDestOptions.LoadFromFile, Parse Fields Error.");
    TDestItemInfo info;
    info.Name = parts[0];
    info.Format = parts[2];
    if (parts.size() > 3) info.NullIf = parts[3];
    AddField(info);
  }
}

bool TFileDestOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TFileDestOptions>(other);
  return FDestFileOptions->Equals(*o.FDestFileOptions) && FExportOptions->Equals(*o.FExportOptions) &&
         TDestOptions::Equals(other);
}

void TFileDestOptions::FreeDataWriter() {
  // The kind goes first: this clears its Writer pointer, which may refer to the writer that the
  // base frees next.
  FExportOptions->FreeWriter();
  TDestOptions::FreeDataWriter();
}

// Rebuilds the writer from the current options. The order matters: the old writer is dropped, the
// kind gets the path before CreateWriter, and file name, encoding, field lists and ItemOfSet are
// in place before ConfigWriter reads the setup.
void TFileDestOptions::ConfigDataWriter() {
  FreeDataWriter();
  TFileExportOptions& kind = *FExportOptions;
  kind.DestFile = FDestFileOptions->DestFile;
  kind.CreateWriter();
  if (!kind.Writer) throw Exception("The export kind made no writer for " + FDestFileOptions->DestFile);
  kind.Writer->SetFileName(FDestFileOptions->DestFile);
  kind.Writer->SetEncoding(FDestFileOptions->Encoding);
  kind.SetFieldLists(FieldNames, FieldFormats, FlaggedFields, FieldNullIfs);
  kind.ItemOfSet = ItemConfigured();
  kind.ConfigWriter();
  // From here the base owns the writer, while the kind keeps a plain pointer to it until
  // FreeDataWriter.
  FDataWriter = kind.TakeWriter();
}

std::string TFileDestOptions::GetDestDesc() const {
  return "File: " + FDestFileOptions->DestFile + " " + FExportOptions->GetDesc();
}

std::string TFileDestOptions::GetDestName() const { return ExtractFileName(FDestFileOptions->DestFile); }

// ---- file kinds

namespace {
struct TFileKindRow {
  const char* Kind;  // lower case
  const char* Ext;
  const char* Filter;
};
constexpr TFileKindRow FileKinds[] = {
    {"txt", "txt", "Text file (*.txt)|*.txt"},
    {"csv", "csv", "CSV file (*.csv)|*.csv"},
    {"tsv", "tsv", "TSV file (*.tsv)|*.tsv"},
    {"sql", "sql", "Sql file (*.sql)|*.sql"},
    {"xls (excel)", "xls", "Excel file (*.xls)|*.xls"},
    {"html", "html", "Html file (*.html)|*.html"},
    {"xml", "xml", "Xml file (*.xml)|*.xml"},
    {"sql loader file", "ctl", "Control file (*.ctl)|*.ctl"},
    {"xlsx (excel 2007)", "xlsx", "Excel 2007 file (*.xlsx)|*.xlsx"},
};
// Kind names in the table are lower case, so the argument is lowered to match in any case. Returns
// null for an unknown kind.
const TFileKindRow* FindFileKind(const std::string& kind) {
  const std::string lower = LowerCase(kind);
  for (const TFileKindRow& row : FileKinds)
    if (lower == row.Kind) return &row;
  return nullptr;
}
}  // namespace

std::string GetFileKindExt(const std::string& kind) {
  const TFileKindRow* row = FindFileKind(kind);
  // "XLS (Excel)" is found and gives "xls"; a name outside the table serves as its own extension,
  // so "DBF" gives "dbf".
  return row ? std::string(row->Ext) : LowerCase(kind);
}

std::string GetFileKindFilter(const std::string& kind) {
  const TFileKindRow* row = FindFileKind(kind);
  // An unknown kind has no filter, unlike its extension, and gives an empty string.
  return row ? std::string(row->Filter) : std::string();
}

// Must run before the factory is asked for "TFileDestOptions". The creator passes the factory on,
// because the constructor uses it to make the export kind's options.
void RegisterFileDestModelClasses() {
  TRttiUtil::RegisterClass<TDestFileOptions>();
  TConvertSessionObjectFactory::RegisterCreator("TFileDestOptions", [](const TSessionObjectArgs& a) {
    return std::make_unique<TFileDestOptions>(*a.Factory, a.Type);
  });
}
