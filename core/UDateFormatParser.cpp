#include "core/UDateFormatParser.h"

#include <cmath>

#include "core/USysUtils.h"

namespace {

const char* const kDefaultMask = "yyyy-mm-dd hh24:mi:ss";

[[noreturn]] void RaiseNoFit(std::string_view value, std::string_view mask, const std::string& why) {
  std::string msg = "\"" + std::string(value) + "\" does not fit the date format \"" +
                    std::string(mask) + "\"";
  if (!why.empty()) msg += ": " + why;
  throw EConvertError(msg);
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal part; its default when empty; an error when not a number.
int PartValue(const std::string& text, int def, const char* what, std::string_view value,
              std::string_view mask) {
  if (text.empty()) return def;
  if (!AllDigits(text) || text.size() > 9) RaiseNoFit(value, mask, std::string(what) + " \"" + text + "\" is not a number");
  return std::stoi(text);
}

}  // namespace

TDateFormatParser::TDateFormatParser() = default;

std::string TDateFormatParser::TranslateMask(const std::string& mask) const { return mask; }

std::string TDateFormatParser::DetectFormatOrDefault(std::string_view value) const {
  std::string mask = DetectFormat(value);
  if (UpperCase(mask) == "CANNOT DETECT") return GetDefaultFormat();
  return TranslateMask(mask);
}

std::string TDateFormatParser::DetectFormat(std::string_view value) const { return FDetector.Detect(value); }

std::string TDateFormatParser::GetDefaultFormat() const { return TranslateMask(kDefaultMask); }

std::string TDateFormatParser::DetectColumnDateFormat(const TRows& rows, int column) const {
  if (column < 0 || rows.empty() || rows.front().size() < size_t(column) + 1) return "CANNOT DETECT";
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->size() <= size_t(column)) continue;
    const std::string& v = (*it)[column];
    if (!v.empty()) return DetectFormat(v);
  }
  return "CANNOT DETECT";
}

std::string TDateFormatParser::GetColumnDateFormat(const TRows& rows, int column) const {
  if (column < 0 || rows.empty() || rows.front().size() < size_t(column) + 1) return GetDefaultFormat();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->size() <= size_t(column)) continue;
    const std::string& v = (*it)[column];
    if (v.empty() || SameText(v, "N/A")) continue;
    std::string mask = DetectFormat(v);
    if (UpperCase(mask) == "CANNOT DETECT") return GetDefaultFormat();
    return TranslateMask(mask);
  }
  return GetDefaultFormat();
}

std::string TDateFormatParser::MaskToRegex(std::string_view mask) const {
  int row = FindDateFormatRow(mask);
  return row < 0 ? std::string() : DateFormatRows()[row].Expression;
}

const std::vector<std::string>& TDateFormatParser::FormatList() {
  if (FFormatList.empty()) {
    FFormatList.push_back("Auto Detect");
    for (const TDateFormatRow& row : DateFormatRows()) FFormatList.push_back(TranslateMask(row.Mask));
  }
  return FFormatList;
}

TDateTime TDateFormatParser::StrToDateTimeByFormat(std::string_view value, std::string_view mask) {
  int rowIndex = FindDateFormatRow(mask);
  if (rowIndex >= 0 && DateFormatRows()[rowIndex].Kind == TDateRowKind::ExcelSerial) {
    std::string t = NormalizeDateText(value);
    FGroupTexts = DateFormatRows()[rowIndex].GroupTexts;
    if (!MatchDateFormatRow(rowIndex, t, nullptr)) RaiseNoFit(value, mask, "");
    double serial = 0;
    if (!TryStrToFloat(t, serial)) RaiseNoFit(value, mask, "not a number");
    return serial;
  }
  return EncodeDateTime(StrToDateTimePartsByFormat(value, mask));
}

TDateTimeParts TDateFormatParser::StrToDateTimePartsByFormat(std::string_view value, std::string_view mask) {
  int rowIndex = FindDateFormatRow(mask);
  if (rowIndex < 0)
    throw EConvertError("Unknown date format \"" + std::string(mask) + "\" for the value \"" +
                        std::string(value) + "\"");
  const TDateFormatRow& row = DateFormatRows()[rowIndex];
  FGroupTexts = row.GroupTexts;
  std::string t = NormalizeDateText(value);

  if (row.Kind == TDateRowKind::NoValue) {
    // ISODate("...") and the like: the quoted text inside decides.
    size_t open = t.find('(');
    size_t close = t.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open)
      RaiseNoFit(value, mask, "");
    std::string inner = NormalizeDateText(t.substr(open + 1, close - open - 1));
    int innerRow = FDetector.DetectRow(inner);
    if (innerRow < 0 || DateFormatRows()[innerRow].Kind != TDateRowKind::Parts) RaiseNoFit(value, mask, "");
    TDateTimeParts parts = StrToDateTimePartsByFormat(inner, DateFormatRows()[innerRow].Mask);
    FGroupTexts = row.GroupTexts;
    return parts;
  }
  if (row.Kind == TDateRowKind::ExcelSerial) {
    if (!MatchDateFormatRow(rowIndex, t, nullptr)) RaiseNoFit(value, mask, "");
    double serial = 0;
    if (!TryStrToFloat(t, serial)) RaiseNoFit(value, mask, "not a number");
    return DecodeDateTime(serial);
  }

  TDateMatch match;
  if (!MatchDateFormatRow(rowIndex, t, &match)) RaiseNoFit(value, mask, "");

  std::string year, month, day, hour, minute, second, fraction, meridiem;
  bool hourTaken = false, minuteTaken = false;
  for (size_t g = 0; g < row.GroupRoles.size() && g < match.Groups.size(); ++g) {
    auto [b, e] = match.Groups[g];
    std::string v = b < 0 ? std::string() : Trim(std::string_view(t).substr(b, e - b));
    switch (row.GroupRoles[g]) {
      case TDatePartRole::Year4: year = v; break;
      case TDatePartRole::Year2: year = "20" + v; break;
      case TDatePartRole::Month: month = v; break;
      case TDatePartRole::MonthWord: {
        month = FTranslator.MonthNamesToNumbers(v);
        if (!AllDigits(month)) RaiseNoFit(value, mask, "\"" + v + "\" is not a month");
        break;
      }
      case TDatePartRole::Day: day = v; break;
      case TDatePartRole::Hour:
        if (!hourTaken) { hour = v; hourTaken = true; }
        break;
      case TDatePartRole::Minute:
        if (!minuteTaken) { minute = v; minuteTaken = true; }
        break;
      case TDatePartRole::Second: second = v; break;
      case TDatePartRole::Fraction: fraction = v; break;
      case TDatePartRole::Meridiem: meridiem = v; break;
      case TDatePartRole::None: break;
    }
  }

  TDateTimeParts p;
  p.Year = PartValue(year, 1900, "year", value, mask);
  p.Month = PartValue(month, 1, "month", value, mask);
  p.Day = PartValue(day, 1, "day", value, mask);
  p.Hour = PartValue(hour, 0, "hour", value, mask);
  p.Minute = PartValue(minute, 0, "minute", value, mask);
  p.Second = PartValue(second, 0, "second", value, mask);
  if (!fraction.empty()) {
    if (!AllDigits(fraction)) RaiseNoFit(value, mask, "fraction \"" + fraction + "\" is not a number");
    // Digits of a decimal fraction of a second, to milliseconds.
    std::string ms = fraction.substr(0, 3);
    while (ms.size() < 3) ms += '0';
    p.MilliSecond = std::stoi(ms);
  }
  if (meridiem.find("PM") != std::string::npos) {
    if (p.Hour < 12) p.Hour += 12;
  } else if (meridiem.find("AM") != std::string::npos) {
    if (p.Hour == 12) p.Hour = 0;
  }
  if (p.Month < 1 || p.Month > 12 || !IsValidDate(p.Year, p.Month, p.Day))
    RaiseNoFit(value, mask, "not a valid date");
  if (p.Hour > 23 || p.Minute > 59 || p.Second > 59) RaiseNoFit(value, mask, "not a valid time");
  return p;
}
