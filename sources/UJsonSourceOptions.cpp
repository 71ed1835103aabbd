/*
 * Keeps the settings that say which part of a JSON file holds the rows and how deep nested objects
 * become columns, stores them in an ini section and hands them to the row reader. A data item path
 * also yields the singular item name, whether it comes from a caller, the ini file or the reader's
 * fallback. ConfigDataReader may open the file to test the path.
 */
#include "sources/UJsonSourceOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"

namespace {

bool IsWholeItem(std::string_view path) { return path == "{}" || path == "[]"; }

}  // namespace

// The cast is unchecked and relies on CreateDataReader making a TJsonReader.
TJsonReader& TJsonSourceOptions::JsonReader() { return static_cast<TJsonReader&>(*SourceReader()); }

// Closes first, because an open reader can still point into the shared document's tree.
void TJsonSourceOptions::ReleaseReadAhead() {
  JsonReader().Close();
  JsonReader().SetDocument(nullptr);
}

void TJsonSourceOptions::SetDataItem(const std::string& path) {
  DataItem = path;
  if (!IsWholeItem(path)) ItemName = ExtractItemName(path);
}

// Only an indexed last segment is made singular: "data|items^0" gives "item" and
// "data|categories^0" gives "category", while "data|items" stays "items".
std::string TJsonSourceOptions::ExtractItemName(std::string_view path) {
  const size_t bar = path.rfind('|');
  std::string_view segment = bar == std::string_view::npos ? path : path.substr(bar + 1);
  const size_t caret = segment.find('^');
  if (caret == std::string_view::npos) return std::string(segment);
  std::string_view name = segment.substr(0, caret);
  if (EndsText("ies", name)) return LowerCase(name.substr(0, name.size() - 3)) + "y";
  if (EndsText("s", name)) name.remove_suffix(1);
  return std::string(name);
}

void TJsonSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToFile(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "DataItem", DataItem);
  ini.WriteInteger(section, "Sublevel", Sublevel);
}

void TJsonSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromFile(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  // Goes through the setter so that ItemName follows the loaded path; "{}" and "[]" leave it as it
  // was.
  SetDataItem(ini.ReadString(section, "DataItem", ""));
  Sublevel = ini.ReadInteger(section, "Sublevel", 1);
}

bool TJsonSourceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TJsonSourceOptions>(other);
  if (DataItem != o.DataItem || Sublevel != o.Sublevel) return false;
  return TFileSourceOptions::Equals(other);
}

std::unique_ptr<TDataReader> TJsonSourceOptions::CreateDataReader() { return std::make_unique<TJsonReader>(); }

void TJsonSourceOptions::ConfigDataReader() {
  TJsonReader& reader = JsonReader();
  reader.SetFileName(GetSourceFile());
  reader.SetSublevel(Sublevel);
  // The file name and sublevel must be set by now, since the test opens the file. If the path
  // gives neither columns nor an empty list, the document's first member is used, and EListError
  // is raised when there is none.
  if (SetType == "SetTypeNToN" && !reader.TestDataItem(DataItem))
    reader.SetDataItem(reader.GetFirstItemName());
  else
    reader.SetDataItem(DataItem);
  if (!IsWholeItem(reader.DataItem())) ItemName = ExtractItemName(reader.DataItem());
}

bool TJsonSourceOptions::HasHeader() { return true; }

void RegisterJsonSourceOptionsClasses() {
  TRttiUtil::RegisterClass<TJsonSourceOptions>("UJsonSourceOptions.TJsonSourceOptions");
}
