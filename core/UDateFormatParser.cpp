#include "core/UDateFormatParser.h"

#include <cmath>

#include "core/UPlaceholderText.h"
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

// The minutes of a zone offset's digits: "02:00", "0200", "02" and "2" are
// two hours, "0530" and "5:30" five and a half. Up to 23:59.
bool ZoneOffsetMinutes(std::string_view digits, int& minutes) {
  std::string_view hours = digits, mins;
  const size_t colon = digits.find(':');
  if (colon != std::string_view::npos) {
    hours = digits.substr(0, colon);
    mins = digits.substr(colon + 1);
  } else if (digits.size() > 2) {
    hours = digits.substr(0, digits.size() - 2);
    mins = digits.substr(digits.size() - 2);
  }
  if (!AllDigits(hours) || hours.size() > 2 || (!mins.empty() && (!AllDigits(mins) || mins.size() > 2))) return false;
  const int h = std::stoi(std::string(hours));
  const int m = mins.empty() ? 0 : std::stoi(std::string(mins));
  if (h > 23 || m > 59) return false;
  minutes = h * 60 + m;
  return true;
}

// The clock time of a zone east of UTC by `offset` minutes, moved to UTC;
// the day, month and year follow. False when the date leaves years 1-9999.
bool ShiftToUtc(TDateTimeParts& p, int offset) {
  int total = p.Hour * 60 + p.Minute - offset;
  int days = 0;
  if (total < 0) {
    total += 24 * 60;
    days = -1;
  } else if (total >= 24 * 60) {
    total -= 24 * 60;
    days = 1;
  }
  p.Hour = total / 60;
  p.Minute = total % 60;
  if (days > 0 && ++p.Day > DaysInMonth(p.Year, p.Month)) {
    p.Day = 1;
    if (++p.Month > 12) {
      p.Month = 1;
      ++p.Year;
    }
  } else if (days < 0 && --p.Day < 1) {
    if (--p.Month < 1) {
      p.Month = 12;
      --p.Year;
    }
    p.Day = DaysInMonth(p.Year, p.Month);
  }
  return IsValidDate(p.Year, p.Month, p.Day);
}

bool HasZoneOffset(const TDateFormatRow& row) {
  for (TDatePartRole role : row.GroupRoles)
    if (role == TDatePartRole::ZoneHour) return true;
  return false;
}

// A text (as the detector looks at it) that ends with "Z" after the time's
// last digit or a blank gets "+00:00" in its place.
bool ZuluAsOffset(std::string& t) {
  if (t.size() < 2 || t.back() != 'Z') return false;
  const unsigned char before = static_cast<unsigned char>(t[t.size() - 2]);
  if (!(before >= '0' && before <= '9') && before > 0x20) return false;
  t.pop_back();
  t += "+00:00";
  return true;
}

// The row of a mask that ends with a literal "Z" written with an offset
// instead ("yyyy-mm-ddThh24:mi:ssZ": "yyyy-mm-ddThh24:mi:ssTZR"); -1 when
// the table has none.
int OffsetRowOfZulu(std::string_view mask) {
  if (mask.size() < 2 || mask.back() != 'Z') return -1;
  const int row = FindDateFormatRow(std::string(mask.substr(0, mask.size() - 1)) + "TZR");
  return row >= 0 && HasZoneOffset(DateFormatRows()[size_t(row)]) ? row : -1;
}

// The text (as the detector looks at it) fits the row with an offset that
// has its sign.
bool HasSignedOffset(int row, const std::string& t) {
  TDateMatch match;
  if (!MatchDateFormatRow(row, t, &match)) return false;
  const TDateFormatRow& r = DateFormatRows()[size_t(row)];
  for (size_t g = 0; g < r.GroupRoles.size() && g < match.Groups.size(); ++g) {
    const long b = match.Groups[g].first;
    if (r.GroupRoles[g] == TDatePartRole::ZoneHour && b > 0) return t[size_t(b) - 1] == '+' || t[size_t(b) - 1] == '-';
  }
  return false;
}

// The first row of the same shape as `row`, with another fraction of its
// seconds or none, that the text (as the detector looks at it) fits; -1
// when none does.
int FractionKinFitting(const TDateFormatRow& row, const std::string& t) {
  for (int kin : row.FractionKin)
    if (MatchDateFormatRow(kin, t, nullptr)) return kin;
  return -1;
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
    if (!IsPlaceholderText(v)) return DetectFormat(v);
  }
  return "CANNOT DETECT";
}

std::string TDateFormatParser::GetColumnDateFormat(const TRows& rows, int column) const {
  if (column < 0 || rows.empty() || rows.front().size() < size_t(column) + 1) return GetDefaultFormat();
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (it->size() <= size_t(column)) continue;
    const std::string& v = (*it)[column];
    if (IsPlaceholderText(v)) continue;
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
  if (!MatchDateFormatRow(rowIndex, t, &match)) {
    // Exports drop a fraction of zero and write others: a column's seconds
    // may come with or without one.
    if (const int kin = FractionKinFitting(row, t); kin >= 0) {
      TDateTimeParts parts = StrToDateTimePartsByFormat(value, DateFormatRows()[size_t(kin)].Mask);
      FGroupTexts = row.GroupTexts;
      return parts;
    }
    // "Z" is the zone offset +00:00: a column of offsets may hold it, and a
    // column of "Z" texts may hold offsets.
    if (HasZoneOffset(row)) {
      if (!ZuluAsOffset(t)) RaiseNoFit(value, mask, "");
      if (!MatchDateFormatRow(rowIndex, t, &match)) {
        const int kin = FractionKinFitting(row, t);
        if (kin < 0) RaiseNoFit(value, mask, "");
        TDateTimeParts parts = StrToDateTimePartsByFormat(value, DateFormatRows()[size_t(kin)].Mask);
        FGroupTexts = row.GroupTexts;
        return parts;
      }
    } else {
      const int offsetRow = OffsetRowOfZulu(row.Mask);
      if (offsetRow < 0 || !HasSignedOffset(offsetRow, t)) RaiseNoFit(value, mask, "");
      TDateTimeParts parts = StrToDateTimePartsByFormat(value, DateFormatRows()[offsetRow].Mask);
      FGroupTexts = row.GroupTexts;
      return parts;
    }
  }

  std::string year, month, day, hour, minute, second, fraction, meridiem;
  bool hourTaken = false, minuteTaken = false;
  long zoneBegin = -1, zoneEnd = -1;  // the offset's digits in t, sign excluded
  for (size_t g = 0; g < row.GroupRoles.size() && g < match.Groups.size(); ++g) {
    auto [b, e] = match.Groups[g];
    if (row.GroupRoles[g] == TDatePartRole::ZoneHour && b >= 0) {
      zoneBegin = b;
      zoneEnd = e;
    } else if (row.GroupRoles[g] == TDatePartRole::ZoneMinute && b >= 0 && zoneBegin >= 0) {
      zoneEnd = e;
    }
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
      case TDatePartRole::ZoneHour:
      case TDatePartRole::ZoneMinute:
      case TDatePartRole::None: break;
    }
  }
  const char zoneSign = zoneBegin > 0 ? t[size_t(zoneBegin) - 1] : '\0';
  const bool signedZone = zoneSign == '+' || zoneSign == '-';
  if (zoneBegin >= 0 && !signedZone && row.PlainRow >= 0 && MatchDateFormatRow(row.PlainRow, t, nullptr)) {
    // Digits glued to the seconds without a sign are the seconds, not an
    // offset: "2024-01-15 10:30:45" has no zone, and is read as it stands.
    TDateTimeParts parts = StrToDateTimePartsByFormat(value, DateFormatRows()[row.PlainRow].Mask);
    FGroupTexts = row.GroupTexts;
    return parts;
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
  if (zoneBegin >= 0) {
    int offset = 0;
    if (!ZoneOffsetMinutes(std::string_view(t).substr(zoneBegin, zoneEnd - zoneBegin), offset))
      RaiseNoFit(value, mask, "zone offset \"" + t.substr(zoneBegin, zoneEnd - zoneBegin) + "\" is not valid");
    // An offset without a sign is east of UTC, as "+" is.
    if (!ShiftToUtc(p, zoneSign == '-' ? -offset : offset)) RaiseNoFit(value, mask, "out of range in UTC");
  }
  return p;
}
