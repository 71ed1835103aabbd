/*
 * Keeps an item's error limit and log file name in one section of an ini file, and compares two
 * such settings.
 */
#include "core/UConvertMiscOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"

void TConvertMiscOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
  ini.WriteString(section, "LogFile", LogFile);
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  // A missing key gives 50, while a stored 0 stays 0 and so means no limit.
  ErrorsToAllow = ini.ReadInteger(section, "ErrorsToAllow", 50);
  LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TConvertMiscOptions>(other);
  return ErrorsToAllow == o.ErrorsToAllow && LogFile == o.LogFile;
}
