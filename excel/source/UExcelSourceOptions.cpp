#include "excel/source/UExcelSourceOptions.h"

#include "core/UBackgroundRelease.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "excel/source/UAdaptiveExcelReader.h"

namespace {
bool IsAllSheetsName(const std::string& name) { return UpperCase(name) == "ALL"; }
}  // namespace

TExcelSourceOptions::~TExcelSourceOptions() { ReleaseInBackground(TakeSourceReader()); }

TExcelReader& TExcelSourceOptions::ExcelReader() { return static_cast<TExcelReader&>(*SourceReader()); }

void TExcelSourceOptions::SetSheet(const std::string& name) {
  Sheet = name;
  if (!IsAllSheetsName(name)) ItemName = StringReplaceAll(name, "$", "", true);
}

void TExcelSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  // A name that is quoted itself keeps its own pair: the INI writer
  // encloses a value the reader would take a pair off (files written before
  // held such a name inside one more pair of single quotes; both read alike).
  ini.WriteString(section, "Sheet", Sheet);
  ini.WriteString(section, "Header", Header ? "-1" : "0");
}

void TExcelSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  SetSheet(ini.ReadString(section, "Sheet", ""));
  SetSheet(DequoteString(Sheet, '\''));
  Header = ini.ReadInteger(section, "Header", 0) != 0;
}

bool TExcelSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TExcelSourceOptions>(other);
  if (Sheet != o.Sheet || Header != o.Header) return false;
  return TFileSourceOptions::Equals(other);
}

std::unique_ptr<TDataReader> TExcelSourceOptions::CreateDataReader() {
  return std::make_unique<TAdaptiveExcelReader>();
}

bool TExcelSourceOptions::IsSheetMissing() {
  if (Sheet.empty() || IsAllSheetsName(Sheet) || SetType == "SetTypeNToN") return false;
  const std::string file = GetSourceFile();
  if (file.empty() || !FileExists(file)) return false;
  TExcelReader& reader = ExcelReader();
  reader.SetFileName(file);
  const std::string other = Sheet.find('$') == std::string::npos ? Sheet + "$" : SheetDisplayName(Sheet);
  return !reader.HasSheet(Sheet) && !reader.HasSheet(other);
}

void TExcelSourceOptions::Refresh() {
  if (IsSheetMissing()) {
    ClearSample();
    return;
  }
  TFileSourceOptions::Refresh();
}

void TExcelSourceOptions::ConfigDataReader() {
  TExcelReader& reader = ExcelReader();
  reader.SetFileName(GetSourceFile());
  if (SetType != "SetTypeNToN" || IsAllSheetsName(Sheet)) {
    reader.SetSheetName(Sheet);
  } else if (reader.HasSheet(Sheet) || reader.HasEmptySheet(Sheet)) {
    // A workbook whose sheet of that name holds no value fails naming it.
    reader.SetSheetName(Sheet);
  } else {
    reader.SelectFirstSheet(Sheet);
  }
  reader.SetHasHeader(Header);
  // The item is named as SetSheet names it: without any "$" (a sheet "$Prices"
  // is the item "Prices", a name a collection may take).
  if (!IsAllSheetsName(reader.SheetName())) ItemName = StringReplaceAll(reader.SheetName(), "$", "", true);
}

bool TExcelSourceOptions::HasHeader() { return Header; }

std::string TExcelSourceOptions::GetSourceDesc() const {
  if (!SourceUrl.empty()) return SourceUrl;
  return Sheet.empty() ? SourceFile : SourceFile + " sheet: " + Sheet;
}

void RegisterExcelSourceOptionsClasses() {
  TRttiUtil::RegisterClass<TExcelSourceOptions>("UExcelSourceOptions.TExcelSourceOptions");
}
