/*
 * Independent helpers that turn times, dates and provider names into the forms the rest of the
 * program uses. None keeps state between calls. The date parsers cut their text into pieces by
 * comma or by fixed position and leave the range check to the encoding functions, while the file
 * name and provider helpers work by searching and replacing text.
 */
#include "core/UConvertUtil.h"

#include <cfenv>
#include <cmath>

#include "core/UStringUtil.h"
#include "core/USysUtils.h"

std::string FormatElapsedTime(double milliseconds) {
  if (!(milliseconds > 0)) milliseconds = 0;  // also NaN
  // Rounding the whole seconds half to even and splitting afterwards carries
  // a rounded-up 60th second into the minutes (hours and minutes are whole
  // even numbers of seconds, so the parity of the rounding is unchanged).
  double seconds = std::nearbyint(milliseconds / 1000.0);
  // The cap must come before the cast: converting a double beyond the int64_t range, about
  // 9.22e18, is undefined.
  if (seconds > 9.0e18) seconds = 9.0e18;  // an absurd estimate (or infinity) stays printable
  int64_t total = int64_t(seconds);
  // 3,725,400 ms rounds to 3725 seconds: 1 hour, 62 % 60 = 2 minutes and 5 seconds, shown as
  // 01:02:05.
  int64_t hours = total / 3600;
  int64_t minutes = total / 60 % 60;
  int64_t secs = total % 60;
  return Format("%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                static_cast<long long>(minutes), static_cast<long long>(secs));
}

double EstimateRemainingTime(double done, double total, double elapsedMilliseconds) {
  if (done == 0 || total == 0) return 0;
  // Assumes a steady pace: 25 of 100 done after 10,000 ms projects 40,000 ms in all, so 30,000
  // remain.
  return elapsedMilliseconds / (done / total) - elapsedMilliseconds;
}

std::string ExpandFileNameDateTags(std::string_view fileName, TDateTime now) {
  if (fileName.find('#') == std::string_view::npos) return std::string(fileName);
  // Decoded once, so all tags in a name describe the same instant. Note that #mm# is the month and
  // #mi# the minute.
  TDateTimeParts p = DecodeDateTime(now);
  std::string r(fileName);
  r = StringReplaceAll(r, "#yyyy#", Format("%04d", p.Year), true);
  r = StringReplaceAll(r, "#mm#", Format("%02d", p.Month), true);
  r = StringReplaceAll(r, "#dd#", Format("%02d", p.Day), true);
  r = StringReplaceAll(r, "#hh#", Format("%02d", p.Hour), true);
  r = StringReplaceAll(r, "#mi#", Format("%02d", p.Minute), true);
  r = StringReplaceAll(r, "#ss#", Format("%02d", p.Second), true);
  return r;
}

std::string ExpandFileNameDateTags(std::string_view fileName) {
  // Checked here as well, so the clock is not read for a name without tags.
  if (fileName.find('#') == std::string_view::npos) return std::string(fileName);
  return ExpandFileNameDateTags(fileName, Now());
}

TDateTime DateArgsToDateTime(std::string_view text) {
  // In "2018, 3, 5" the commas are at 4 and 7. A missing comma leaves the later pieces empty, and
  // StrToInt then reports them.
  size_t first = text.find(',');
  size_t second = first == std::string_view::npos ? std::string_view::npos
                                                  : text.find(',', first + 1);
  std::string_view year = text.substr(0, first);
  std::string_view month = first == std::string_view::npos
                               ? std::string_view()
                               : text.substr(first + 1, second == std::string_view::npos
                                                            ? std::string_view::npos
                                                            : second - first - 1);
  std::string_view day =
      second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
  // Converted in order, so an error names the first part that is not a number.
  const int y = StrToInt(TrimView(year));
  const int m = StrToInt(TrimView(month));
  const int d = StrToInt(TrimView(day));
  return EncodeDate(y, m, d);
}

namespace {
// Characters from (1-based) to to of text; shorter when the text ends first.
std::string_view Piece(std::string_view text, size_t from, size_t to) {
  // substr throws when its start lies past the end, so short text has to be caught first.
  if (from > text.size()) return std::string_view();
  // Both ends are included: 6 to 7 of "2018-03-05" is "03".
  return text.substr(from - 1, to - from + 1);
}

// Used for the time parts, where a missing or unreadable piece counts as 0 instead of raising an
// error.
int PieceOrZero(std::string_view text, size_t from, size_t to) {
  int32_t v = 0;
  return TryStrToInt(Piece(text, from, to), v) ? v : 0;
}
}  // namespace

TDateTime ISODateToDateTime(std::string_view text) {
  bool hasTime = text.find('T') != std::string_view::npos;
  // The closing mark decides where the inner text stops. With a time, "Z" or "+" ends it, so
  // "14:07:09+02:00" is cut after the seconds and the zone stays out of the pieces.
  std::string closing = "\")";
  if (hasTime) {
    if (text.find("Z\")") != std::string_view::npos) {
      closing = "Z\")";
    } else if (text.find('+') != std::string_view::npos) {
      closing = "+";
    }
  }
  std::string inner = TextBetween(text, "ISODate(\"", closing);
  TDateTimeParts p;
  p.Year = StrToInt(Piece(inner, 1, 4));
  p.Month = StrToInt(Piece(inner, 6, 7));
  p.Day = StrToInt(Piece(inner, 9, 10));
  if (hasTime) {
    // Positions follow the fixed layout "2018-03-05T14:07:09.123": T is character 11, the hour 12
    // to 13, and the fraction starts at 21.
    p.Hour = PieceOrZero(inner, 12, 13);
    p.Minute = PieceOrZero(inner, 15, 16);
    p.Second = PieceOrZero(inner, 18, 19);
    if (text.find('.') != std::string_view::npos) {
      // A fraction of one or two digits is tenths or hundredths, not milliseconds.
      std::string fraction(Piece(inner, 21, 23));
      int32_t ms = 0;
      if (!fraction.empty() && TryStrToInt(fraction, ms)) {
        // Scales up to three digits: ".5" becomes 500 and ".12" becomes 120.
        for (size_t n = fraction.size(); n < 3; ++n) ms *= 10;
        p.MilliSecond = ms;
      }
    }
  }
  return EncodeDateTime(p);
}

bool IsNumericFieldType(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
      return true;
    default:
      return false;
  }
}

std::string NormalizeDBProviderName(std::string_view provider) {
  static const struct {
    const char* Needle;
    const char* Name;
  } providers[] = {{"postgres", "Postgres"},
                   {"sql server", "MsSql"},
                   {"mysql", "Mysql"},
                   {"sqlite", "Sqlite"},
                   {"dbf", "DBF"}};
  std::string lower = LowerCase(provider);
  // The first needle in table order wins: "PostgreSQL" contains "postgres" and gives "Postgres".
  for (const auto& p : providers)
    if (lower.find(p.Needle) != std::string::npos) return p.Name;
  return std::string(provider);
}

std::string GetDBHelperClassName(std::string_view provider, std::string_view suffix) {
  // "SQLite" with the suffix "Helper" gives "USqliteHelper.TSqliteHelper".
  std::string name = NormalizeDBProviderName(provider) + std::string(suffix);
  return "U" + name + ".T" + name;
}
