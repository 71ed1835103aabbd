/*
 * Stores the choice of which source records to convert in an ini section, reads it back and
 * compares it.
 */
#include "core/UConvertRowsSelectOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/USysUtils.h"

// Any other text, the empty default included, means all records.
bool TConvertRowsSelectOptions::IsPart() const { return LowerCase(LoadRowsType) == "part"; }

void TConvertRowsSelectOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "LoadRowsType", LoadRowsType);
  ini.WriteInteger(section, "LoadRows", LoadRows);
  ini.WriteInteger(section, "SkipRows", SkipRows);
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(ExpandFileName(fileName));
  LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
  LoadRows = ini.ReadInteger(section, "LoadRows", 0);
  // Negative values are kept as read; TConvertItem treats a negative SkipRows as 0 when it builds
  // the window.
  SkipRows = ini.ReadInteger(section, "SkipRows", 0);
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TConvertRowsSelectOptions>(other);
  return LoadRowsType == o.LoadRowsType && LoadRows == o.LoadRows && SkipRows == o.SkipRows;
}
