#pragma once
// The format settings the workbook component works with: one fixed,
// read-only US-English record of our own. No process locale is read, so a
// workbook reads the same under every LANG.
#include <array>
#include <cstdint>
#include <string>

struct TXLSFormatSettings {
  char DecimalSeparator;
  char ThousandSeparator;
  char ListSeparator;
  char DateSeparator;
  char TimeSeparator;
  uint8_t DefaultPaperSize;  // 1: Letter
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string TimeAMString;
  std::string TimePMString;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
};

// The one record: decimal ".", thousands ",", list ",", date "/", time ":",
// paper Letter, short date "M/d/yyyy", long time "h:mm:ss AM/PM", English
// month and day names.
const TXLSFormatSettings& XLSFormatSettings();
