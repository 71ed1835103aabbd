/*
 * Turns cell values into the text an Excel number format shows. TXLSNumberRenderer::Render answers
 * three date formats by id and sends the rest to a cached TExcelMask. Its Prepare splits the
 * format at semicolons and Tokenise turns each part into tokens, flags and indexes; Format then
 * picks a section by the value's sign and one renderer walks the tokens. The renderers rely on
 * what Tokenise leaves behind, so Prepare must run before Format. Number digits come from
 * FixedDigits, dates and clocks from SplitTime.
 */
#include "excel/book/XLSMask5.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/UDateTimeUtil.h"
#include "core/UFloatText.h"
#include "excel/model/XLSFormatSettings5.h"

namespace {

constexpr double kLastDate = 2958465.0;  // 31 December 9999
// Serial 0 of the 1904 system is 1 January 1904, which lies this many days after 30 December 1899,
// the day 0 used for calendar days here.
constexpr int kDays1904 = 1462;
constexpr int kDays1970 = 25569;  // 1970-01-01 as a serial day
// The day a time of day shows on where no date is shown: 31 December 1899,
// the day before serial 1 (1 January 1900), as days since 30 December 1899.
constexpr double kTimeOfDayDay = 1.0;
constexpr int64_t kMillisecondsPerDay = 86400000;

bool IsPlaceholder(uint8_t kind) {
  return kind == mkDigitOrNothing || kind == mkDigitOrBlank || kind == mkDigitOrZero;
}

// True for a digit that stands for itself, such as the 8 of "# ?/8"; Tokenise makes a placeholder
// of an unescaped "0".
bool IsDigitChar(const TMaskData& t) { return t.Kind == mkChar && t.Char >= '0' && t.Char <= '9'; }

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
size_t Utf8Len(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ToUpperAscii(c);
  return r;
}

// The decimal digits of |v| rounded first to 15 significant digits, then to
// `decimals` places with halves away from zero: at least one integer digit
// and exactly `decimals` fraction digits.
struct TFixedDigits {
  // The largest double has 309 integer digits, so there is room for them and for the digit a
  // rounding carry may add in front. Frac holds the 256 places FixedDigits allows at most.
  char Int[336];
  int IntLen = 0;
  char Frac[272];
  int FracLen = 0;
};

// Works on decimal digits, not on the binary value, so halves round as a reader of the number
// expects. For 9.995 and 2 places the digits are 9995 followed by zeros and point is 1; the third
// fraction digit 5 rounds up, the carry runs through both nines and the integer 9, and the result
// is 10 and 00. The sign is dropped and left to the caller.
void FixedDigits(double v, int decimals, TFixedDigits& out) {
  v = std::fabs(v);
  decimals = std::clamp(decimals, 0, 256);
  out.FracLen = decimals;
  // Infinity and NaN have no digits to extract, so they come out as zero here.
  if (v == 0 || !std::isfinite(v)) {
    out.Int[0] = '0';
    out.IntLen = 1;
    std::memset(out.Frac, '0', static_cast<size_t>(decimals));
    return;
  }
  char digits[15];
  const int point = FloatDigits15(v, digits) + 1;  // digits before the decimal point
  // The i-th digit after the decimal point ('0' past the 15 significant ones).
  auto fractionDigit = [&](int i) {
    // A value below 0.1 has a negative point, so the index can fall before the first digit; those
    // places are the zeros after the decimal point. For 0.05 point is -1, which gives 0 and then
    // 5.
    const int j = point + i;
    return j >= 0 && j < 15 ? digits[j] : '0';
  };
  out.IntLen = 0;
  for (int i = 0; i < point; ++i) out.Int[out.IntLen++] = i < 15 ? digits[i] : '0';
  for (int i = 0; i < decimals; ++i) out.Frac[i] = fractionDigit(i);
  if (fractionDigit(decimals) >= '5') {
    int i = decimals - 1;
    // The carry turns trailing nines into zeros and stops at the first digit that can take one
    // more; only when the whole fraction is nines does it go on into the integer part.
    for (; i >= 0 && out.Frac[i] == '9'; --i) out.Frac[i] = '0';
    if (i >= 0) {
      ++out.Frac[i];
    } else {
      int j = out.IntLen - 1;
      for (; j >= 0 && out.Int[j] == '9'; --j) out.Int[j] = '0';
      if (j >= 0) {
        ++out.Int[j];
      } else {
        // Every integer digit was a nine, or there was none, so a 1 goes in front: 0.99 at one
        // place has an empty integer part here and becomes 1.0.
        std::memmove(out.Int + 1, out.Int, static_cast<size_t>(out.IntLen));
        out.Int[0] = '1';
        ++out.IntLen;
      }
    }
  }
  // A value below 1 that did not carry has no integer digit yet; the callers count on at least
  // one.
  if (out.IntLen == 0) out.Int[out.IntLen++] = '0';
}

void FixedDigits(double v, int decimals, std::string& intPart, std::string& fracPart) {
  TFixedDigits d;
  FixedDigits(v, decimals, d);
  intPart.assign(d.Int, static_cast<size_t>(d.IntLen));
  fracPart.assign(d.Frac, static_cast<size_t>(d.FracLen));
}

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void AppendPad2(std::string& out, int64_t v) {
  if (v >= 0 && v < 10) out += '0';
  AppendInt(out, v);
}

// A date-time value split at the precision a format shows.
struct TSplitTime {
  int64_t Total = 0;  // whole units of the chosen precision
  int64_t CalendarDays = 0;  // the day shown, as days since 30 December 1899
  int64_t UnitsPerDay = 86400;
  int Year = 1899, Month = 12, Day = 30, DayOfWeek = 6;  // Sunday 0
  int Hour = 0, Minute = 0, Second = 0;
  int64_t SubSecond = 0;  // units below the second
};

// Rounds the value to whole units first and only then divides it into day and clock, so a
// rounded-up clock carries into the next day and never shows 24 hours or 60 seconds. With
// milliseconds, 0.999999999 becomes 86400000 units, which is day 1 at 0:00. Returns false when the
// value cannot be shown as a date; t may then be partly filled.
bool SplitTime(double value, int64_t unitsPerDay, bool date1904, TSplitTime& t) {
  // Written as a negated comparison so that NaN fails as well as negative values.
  if (!(value >= 0) || value > kLastDate + 0.99999999) return false;
  t.UnitsPerDay = unitsPerDay;
  // Rounded half up; exact in long double for every unit count used here.
  t.Total = static_cast<int64_t>(static_cast<long double>(value) * unitsPerDay + 0.5L);
  int64_t days = t.Total / unitsPerDay;
  int64_t rest = t.Total % unitsPerDay;
  int64_t calendarDays = days;
  if (date1904) {
    calendarDays += kDays1904;
  } else if (days <= 60) {
    // The 1900 system counts a 29 February 1900 that never was: serial 1 is
    // 1 January 1900, 59 is 28 February, and 60 (the day that never was)
    // shows as 28 February too. From 61 on the serials are calendar days.
    // Below 1 a time of day falls on the day before serial 1, 31 December
    // 1899.
    calendarDays = std::min<int64_t>(days, 59) + 1;
  }
  // The first check saw the raw serial; rounding up or the 1904 shift can still push the day past
  // the last date.
  if (calendarDays > static_cast<int64_t>(kLastDate)) return false;
  t.CalendarDays = calendarDays;
  CivilFromDays(calendarDays - kDays1970, t.Year, t.Month, t.Day);
  // Day 0, 30 December 1899, was a Saturday, which is 6 when Sunday is 0. For 1 January 1900, day
  // 2, this gives 8 % 7 = 1, a Monday.
  t.DayOfWeek = static_cast<int>((calendarDays + 6) % 7);
  // rest as milliseconds-or-finer of the day
  const int64_t perSecond = unitsPerDay >= 86400 ? unitsPerDay / 86400 : 0;
  if (perSecond > 0) {
    const int64_t seconds = rest / perSecond;
    t.SubSecond = rest % perSecond;
    t.Hour = static_cast<int>(seconds / 3600);
    t.Minute = static_cast<int>(seconds / 60 % 60);
    t.Second = static_cast<int>(seconds % 60);
  } else {
    // Units coarser than a second, such as hours or minutes of an elapsed format, hold no seconds,
    // so Second and SubSecond keep their zeros.
    const int64_t minutes = rest * 1440 / unitsPerDay;
    t.Hour = static_cast<int>(minutes / 60);
    t.Minute = static_cast<int>(minutes % 60);
  }
  return true;
}

// Midnight and noon both show as 12, and 13 shows as 1.
int Hour12(int hour) {
  int h = hour % 12;
  return h == 0 ? 12 : h;
}

// Writers of the fixed date and time texts into a buffer of at least 64
// bytes; each returns the end of what it wrote.
char* WriteInt(char* p, int v) { return std::to_chars(p, p + 12, v).ptr; }

char* WriteTime12(char* p, const TSplitTime& t) {
  const auto& fs = XLSFormatSettings();
  p = WriteInt(p, Hour12(t.Hour));
  *p++ = fs.TimeSeparator;
  *p++ = static_cast<char>('0' + t.Minute / 10);
  *p++ = static_cast<char>('0' + t.Minute % 10);
  *p++ = fs.TimeSeparator;
  *p++ = static_cast<char>('0' + t.Second / 10);
  *p++ = static_cast<char>('0' + t.Second % 10);
  *p++ = ' ';
  const std::string& meridiem = t.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
  // The text comes from the settings and may have any length; the cap keeps the write within the
  // buffer size promised above.
  const size_t n = std::min<size_t>(meridiem.size(), 16);
  std::memcpy(p, meridiem.data(), n);
  return p + n;
}

char* WriteShortDate(char* p, const TSplitTime& t) {
  const char sep = XLSFormatSettings().DateSeparator;
  p = WriteInt(p, t.Month);
  *p++ = sep;
  p = WriteInt(p, t.Day);
  *p++ = sep;
  return WriteInt(p, t.Year);
}

}  // namespace

// Checks the range itself because indexing the vector would not.
const TMaskData& TMaskDataList::GetItems(int index) const {
  if (index < 0 || index >= GetCount()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)];
}

// Can be called again on the same mask: all sections are reset before the new format is split. A
// format that is too long throws before anything is changed.
void TExcelMask::Prepare(std::string_view format) {
  // RenderNumber's fixed buffer is sized from this limit, so raising it means enlarging that
  // buffer too.
  if (format.size() >= 256) throw EXLSMaskError("Format string more than 255 characthers");
  FMask.assign(format);
  for (auto& s : FSections) s = TMaskSection{};
  // "General" in any case stands for the general number text.
  std::string text;
  for (size_t i = 0; i < format.size();) {
    if (format.size() - i >= 7 && UpperAscii(format.substr(i, 7)) == "GENERAL") {
      // Replacing the word by "@" sends the section down the text path, where the value is written
      // by FloatToText.
      text += '@';
      i += 7;
    } else {
      text += format[i++];
    }
  }
  // Sections at ";" outside quotes (and not escaped); at most four.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    // An escaped character is copied together with its backslash, so neither an escaped semicolon
    // nor an escaped quote has its special meaning here; Tokenise resolves the escape later.
    if (c == '\\' && !quoted && i + 1 < text.size()) {
      parts.back() += c;
      parts.back() += text[++i];
      continue;
    }
    if (c == ';' && !quoted) {
      if (parts.size() == 4) break;
      parts.emplace_back();
      continue;
    }
    parts.back() += c;
  }
  parts.resize(std::min<size_t>(parts.size(), 4));
  // Set after the reset and before Tokenise, which adds its flags to it. RenderNumber then takes
  // no digits from the value in this section and lets the placeholders alone decide what shows.
  FSections[2].Flags = msfZero;
  for (size_t i = 0; i < parts.size(); ++i)
    if (!parts[i].empty()) Tokenise(parts[i], FSections[i]);
}

// Scans the text once into tokens, then corrects them in passes that need the whole section: mark
// where the number starts, drop commas, decide what each point means, and derive the indexes and
// units the renderers read. The order matters, since inserting or dropping tokens moves indexes,
// so those are computed last.
void TExcelMask::Tokenise(std::string_view s, TMaskSection& sec) {
  sec.Tokens = std::make_unique<TMaskDataList>();
  TMaskDataList& list = *sec.Tokens;
  int lastDateToken = -1;
  size_t i = 0;
  // Keeps a whole UTF-8 character in one token and returns its length in bytes, cut at the end of
  // the text if the sequence is incomplete. Char holds only the first byte, which is enough for
  // the ASCII comparisons made later.
  auto addChar = [&](size_t pos) {
    size_t len = std::min(Utf8Len(static_cast<unsigned char>(s[pos])), s.size() - pos);
    list.Add(TMaskData(mkChar, static_cast<unsigned char>(s[pos]), std::string(s.substr(pos, len))));
    return len;
  };
  // Remembers the position of the latest date field, because an "m" takes its meaning from its
  // neighbours. The position stays valid during the scan, which only appends.
  auto addDate = [&](uint8_t kind) {
    sec.Flags |= msfDateTime;
    list.Add(TMaskData(kind, 0));
    lastDateToken = list.GetCount() - 1;
  };
  while (i < s.size()) {
    char c = s[i];
    char lc = ToLowerAscii(c);
    if (c == '"') {
      size_t close = s.find('"', i + 1);
      // An unclosed quote ends the scan; the tokens read so far are kept.
      if (close == std::string_view::npos) break;
      list.Add(TMaskData(mkText, 0, std::string(s.substr(i + 1, close - i - 1))));
      i = close + 1;
    } else if (c == '#' || c == '0' || c == '?') {
      uint8_t kind = c == '#' ? mkDigitOrNothing : c == '0' ? mkDigitOrZero : mkDigitOrBlank;
      if (sec.Flags & msfDecimalPoint) ++sec.DecimalPlaces;
      // Each digit placeholder resets the count, so only commas after the last one scale the
      // number: "#,##0" ends with 0, "0.0,," with 2, which shows 2500000 as 2.5.
      sec.ScalingCommas = 0;
      list.Add(TMaskData(kind, static_cast<char16_t>(c)));
      ++i;
    } else if (c == ',') {
      sec.Flags |= msfThousands;
      ++sec.ScalingCommas;
      TMaskData t(mkChar, ',', ",");
      // The mark lets the later pass tell this comma from an escaped or quoted one, which stays in
      // a number section.
      t.Comma = true;
      list.Add(std::move(t));
      ++i;
    } else if (c == '.') {
      sec.Flags |= msfDecimalPoint;
      list.Add(TMaskData(mkDecimalPoint, '.'));
      sec.DecPointIndex = list.GetCount() - 1;
      ++i;
    } else if (c == '%') {
      sec.Flags |= msfPercent;
      list.Add(TMaskData(mkPercent, '%'));
      ++i;
    } else if (c == '@') {
      // Assigned, not added: earlier flags of the section are dropped, the zero-section flag among
      // them, so the value itself is written.
      sec.Flags = msfText;
      list.Add(TMaskData(mkExponent, '@'));
      ++i;
    } else if (lc == 'd' || lc == 'h' || lc == 'm' || lc == 's' || lc == 'y') {
      size_t run = 1;
      while (i + run < s.size() && ToLowerAscii(s[i + run]) == lc) ++run;
      i += run;
      // The value 0xFF stands for no earlier date field, so a leading "m" is read as a month.
      uint8_t prev = lastDateToken >= 0 ? list[lastDateToken].Kind : 0xFF;
      switch (lc) {
        case 'y': addDate(run <= 2 ? mkYear2 : mkYear4); break;
        case 'd': addDate(run == 1 ? mkDay : run == 2 ? mkDay2 : run == 3 ? mkDayShort : mkDayLong); break;
        case 'h': addDate(run == 1 ? mkHour : mkHour2); break;
        case 'm':
          // After an hour the "m" means minutes: "h:mm" gives an hour and a two-digit minute,
          // while "d/m" gives a day and a month.
          if (prev == mkHour || prev == mkHour2 || prev == mkElapsedHours)
            addDate(run == 1 ? mkMinute : mkMinute2);
          else
            addDate(run == 1 ? mkMonth : run == 2 ? mkMonth2 : run == 3 ? mkMonthShort : run == 4 ? mkMonthLong
                                                                                                   : mkMonthLetter);
          break;
        case 's':
          // In "mm:ss" no hour comes before, so the "mm" was first taken for a month; the seconds
          // field that follows turns it into minutes.
          if (prev == mkMonth) list[lastDateToken].Kind = mkMinute;
          if (prev == mkMonth2) list[lastDateToken].Kind = mkMinute2;
          addDate(run == 1 ? mkSecond : mkSecond2);
          break;
      }
    } else if (lc == 'e' && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
      sec.Flags |= msfScientific;
      // Text keeps the letter as typed, "E" or "e", and Char keeps the sign, which decides whether
      // RenderScientific writes a plus.
      list.Add(TMaskData(mkExponent, static_cast<char16_t>(s[i + 1]), std::string(s.substr(i, 1))));
      i += 2;
    } else if (c == '[') {
      size_t close = s.find(']', i + 1);
      if (close == std::string_view::npos) break;
      std::string_view inner = s.substr(i + 1, close - i - 1);
      std::string upper = UpperAscii(inner);
      i = close + 1;
      // For "[$€-407]" the text between "$" and "-" is kept, giving "€"; "[$-409]" leaves nothing
      // and adds no token.
      if (!upper.empty() && upper[0] == '$') {
        // Currency text, as the file spells it; a bare locale code shows nothing.
        std::string_view cur = inner.substr(1);
        size_t dash = cur.find('-');
        if (dash != std::string_view::npos) cur = cur.substr(0, dash);
        if (!cur.empty()) list.Add(TMaskData(mkText, 0, std::string(cur)));
      } else if (!upper.empty() && upper.find_first_not_of(upper[0]) == std::string::npos &&
                 (upper[0] == 'H' || upper[0] == 'M' || upper[0] == 'S')) {
        addDate(upper[0] == 'H' ? mkElapsedHours : upper[0] == 'M' ? mkElapsedMinutes : mkElapsedSeconds);
      } else {
        static const struct {
          const char* Name;
          uint32_t Color;
        } kColors[] = {{"BLACK", 0},       {"CYAN", 0xFF00FF},  {"MAGENTA", 0x800080}, {"WHITE", 0xFFFFFF},
                       {"BLUE", 0xFF0000}, {"GREEN", 0x8000},   {"RED", 0xFF},         {"YELLOW", 0xFFFF}};
        for (const auto& col : kColors)
          if (upper == col.Name) sec.Color = col.Color;
        // Conditions, locale codes and other groups are ignored.
      }
    } else if (c == '\\' || c == '_') {
      // A backslash or underscore at the very end has no character to act on, so the scan stops.
      if (i + 1 >= s.size()) break;
      if (c == '\\') {
        i += 1 + addChar(i + 1);
      } else {
        // The underscore asks for a gap as wide as the next character; in plain text that becomes
        // one space, and the character itself is skipped, so "_)" gives " ".
        list.Add(TMaskData(mkChar, ' ', " "));
        i += 1 + std::min(Utf8Len(static_cast<unsigned char>(s[i + 1])), s.size() - i - 1);
      }
    } else if (c == '*') {
      ++i;
    } else if (c == 'A' || c == 'a') {
      uint8_t kind = 0;
      size_t len = 0;
      if (s.substr(i, 5) == "AM/PM") kind = mkAMPM, len = 5;
      else if (s.substr(i, 5) == "am/pm") kind = mkampm, len = 5;
      else if (s.substr(i, 3) == "a/p") kind = mkap, len = 3;
      if (kind) {
        addDate(kind);
        // The marker changes the hour field before it to a 12-hour clock. The search starts at the
        // token before the marker just added and stops at the nearest hour.
        for (int k = list.GetCount() - 2; k >= 0; --k) {
          if (list[k].Kind == mkHour) { list[k].Kind = mkHour12; break; }
          if (list[k].Kind == mkHour2) { list[k].Kind = mkHour12_2; break; }
        }
        i += len;
      } else {
        i += addChar(i);
      }
    } else {
      i += addChar(i);
    }
  }
  // The start of the number goes before the first digit placeholder or point.
  for (int k = 0; k < list.GetCount(); ++k) {
    uint8_t kind = list[k].Kind;
    if (IsPlaceholder(kind) || kind == mkDecimalPoint) {
      list.Insert(k, TMaskData(mkNumberStart, 0));
      // A section whose first number token is a digit placeholder is a number, even if it holds
      // date letters. In "mm:ss.00" the point comes first, so the flag stays and the zeros become
      // fractional seconds.
      if (IsPlaceholder(kind)) sec.Flags &= static_cast<uint8_t>(~msfDateTime);
      break;
    }
  }
  // The table of divisors in RenderNumber ends at index 4.
  sec.ScalingCommas = std::min(sec.ScalingCommas, 4);
  // Commas are literals only in date and time sections.
  if (!(sec.Flags & msfDateTime)) {
    auto keep = std::make_unique<TMaskDataList>();
    for (int k = 0; k < list.GetCount(); ++k)
      if (!list[k].Comma) keep->Add(list[k]);
    // This destroys the old token list, so the reference named list is dead from here on and the
    // tokens are fetched again below.
    sec.Tokens = std::move(keep);
  }
  TMaskDataList& toks = *sec.Tokens;
  if (sec.Flags & msfDateTime) {
    // In a date or time section a "." starts fractional seconds only right
    // after a seconds field and before a "0"; any other "." is a literal
    // ("dd.mm.yyyy", "hh.mm").
    auto isSeconds = [](uint8_t kind) {
      return kind == mkSecond || kind == mkSecond2 || kind == mkElapsedSeconds;
    };
    for (int k = 0; k < toks.GetCount(); ++k) {
      if (toks[k].Kind != mkDecimalPoint) continue;
      int before = k - 1;
      // The number start may have been put directly before this point, so the seconds field is one
      // token further back.
      if (before >= 0 && toks[before].Kind == mkNumberStart) --before;
      const bool fraction = before >= 0 && isSeconds(toks[before].Kind) && k + 1 < toks.GetCount() &&
                            toks[k + 1].Kind == mkDigitOrZero;
      // Turned into a literal, the point no longer counts in the searches for a decimal point
      // below.
      if (!fraction) toks[k] = TMaskData(mkChar, '.', ".");
    }
  }
  // Searched again because inserting the number start and dropping commas may have moved the point
  // since the scan.
  sec.DecPointIndex = -1;
  for (int k = 0; k < toks.GetCount(); ++k)
    if (toks[k].Kind == mkDecimalPoint) sec.DecPointIndex = k;
  // The kinds after the point in order, so that RenderNumber can tell which trailing zeros may be
  // left out.
  sec.FractionKinds.clear();
  if (sec.DecPointIndex >= 0)
    for (int k = sec.DecPointIndex; k < toks.GetCount(); ++k)
      if (IsPlaceholder(toks[k].Kind)) sec.FractionKinds.push_back(toks[k].Kind);
  if (sec.Flags & msfDateTime) {
    // The finest unit shown sets the rounding of the value.
    int64_t units = 0;
    for (int k = 0; k < toks.GetCount(); ++k) {
      uint8_t kind = toks[k].Kind;
      int64_t u = 0;
      if (kind == mkElapsedHours || kind == mkHour || kind == mkHour2 || kind == mkHour12 || kind == mkHour12_2) u = 24;
      if (kind == mkElapsedMinutes || kind == mkMinute || kind == mkMinute2) u = 1440;
      if (kind == mkElapsedSeconds || kind == mkSecond || kind == mkSecond2) u = 86400;
      if (kind == mkDecimalPoint) {
        int n = 0;
        for (int j = k + 1; j < toks.GetCount() && toks[j].Kind == mkDigitOrZero; ++j) ++n;
        // Three decimals at most, since milliseconds are the finest unit shown: "ss.00" gives
        // 86400 * 100 = 8640000 units per day.
        n = std::min(n, 3);
        sec.SecondDecimals = std::max(sec.SecondDecimals, n);
        u = 86400;
        for (int j = 0; j < n; ++j) u *= 10;
      }
      if (kind == mkElapsedHours || kind == mkElapsedMinutes || kind == mkElapsedSeconds) sec.HasElapsed = true;
      // The range test depends on the order in which the kinds are numbered; a kind placed between
      // these two would count as a date field.
      if (kind >= mkYear2 && kind <= mkDay2) sec.ShowsDate = true;
      units = std::max(units, u);
    }
    // Stays 0 when the section shows no clock field, which RenderDateTime takes as a date alone.
    sec.TimeUnitsPerDay = units;
  } else if (!(sec.Flags & (msfText | msfScientific))) {
    // Finds the first slash with a placeholder before it and a placeholder or a literal digit
    // after it, as in "# ?/?" or "# ?/8". Text, date and scientific sections are not searched, so
    // their slashes stay literals.
    for (int k = 1; k + 1 < toks.GetCount(); ++k) {
      if (toks[k].Kind == mkChar && toks[k].Char == '/' && IsPlaceholder(toks[k - 1].Kind) &&
          (IsPlaceholder(toks[k + 1].Kind) || IsDigitChar(toks[k + 1]))) {
        sec.FractionSlash = k;
        break;
      }
    }
  }
}

// A negative value with its own section loses its sign, because that section spells the sign
// itself: -5 under "0;(0)" gives "(5)". Without one the first section gets the signed value and
// the renderer adds the minus. The color of the chosen section is kept until the next call.
std::string TExcelMask::Format(double value, double* shownDate) {
  const TMaskSection* sec = &FSections[0];
  double v = value;
  if (FSections[1].Tokens && value < 0) {
    sec = &FSections[1];
    v = std::fabs(value);
  } else if (value == 0 && FSections[2].Tokens) {
    sec = &FSections[2];
  }
  FLastColor = sec->Color;
  return RenderSection(*sec, v, shownDate);
}

std::string TExcelMask::RenderSection(const TMaskSection& sec, double v, double* shownDate) const {
  // An absent or empty section falls back to the general number text.
  if (!sec.Tokens || sec.Tokens->GetCount() == 0) return FloatToText(v);
  if (sec.Flags & msfText) {
    std::string out;
    for (int k = 0; k < sec.Tokens->GetCount(); ++k)
      if ((*sec.Tokens)[k].Kind == mkChar) out += (*sec.Tokens)[k].Text;
    return out + FloatToText(v);
  }
  if (sec.Flags & msfDateTime) return RenderDateTime(sec, v, shownDate);
  if (sec.Flags & msfScientific) return RenderScientific(sec, v);
  if (sec.FractionSlash >= 0) return RenderFraction(sec, v);
  return RenderNumber(sec, v);
}

// Fixes the digits once, then walks the tokens twice: leftwards from the point for the integer
// part, so digits line up with placeholders from the right, and rightwards from the point for the
// fraction. With 1234 under "0", the placeholder takes the 4 and the number start writes 123
// before it.
std::string TExcelMask::RenderNumber(const TMaskSection& sec, double v) const {
  static constexpr double kThousands[] = {1, 1e3, 1e6, 1e9, 1e12};
  const TMaskDataList& toks = *sec.Tokens;
  // The integer digits (grouped when the section asks) and fraction digits.
  TFixedDigits d;
  // Room for every integer digit plus one separator for each three of them.
  char grouped[sizeof d.Int * 4 / 3 + 1];
  const char* intText = d.Int;
  int intLen = 0;
  bool negative = false;
  if (!(sec.Flags & msfZero)) {
    double x = v;
    // Scaling and percent come before rounding, so the decimals shown belong to the number shown:
    // 0.125 under "0.0%" is rounded as 12.5.
    if (sec.ScalingCommas > 0) x /= kThousands[sec.ScalingCommas];
    if (sec.Flags & msfPercent) x *= 100;
    FixedDigits(x, sec.DecimalPlaces, d);
    intLen = d.IntLen;
    if (x < 0) {
      // The minus is kept only if a nonzero digit survives rounding, so -0.004 under "0.00" shows
      // 0.00.
      negative = !(d.IntLen == 1 && d.Int[0] == '0');
      for (int i = 0; i < d.FracLen && !negative; ++i) negative = d.Frac[i] != '0';
    }
    if (sec.Flags & msfThousands) {
      const char separator = XLSFormatSettings().ThousandSeparator;
      int n = 0;
      for (int i = 0; i < d.IntLen; ++i) {
        // A separator goes before a digit when the count of digits still to come, this one
        // included, is a multiple of three: in 1234567 that is before the 2 and before the 5.
        if (i > 0 && (d.IntLen - i) % 3 == 0) grouped[n++] = separator;
        grouped[n++] = d.Int[i];
      }
      intText = grouped;
      intLen = n;
    }
  } else {
    // No digits were produced, so the fraction loop must take none from d; a "0" still prints its
    // own zero and a "#" prints nothing.
    d.FracLen = 0;
  }
  // Integer part, laid out right to left: each piece goes in backwards, so
  // reversing the whole restores the pieces' bytes. A section's literals
  // come from a format of fewer than 256 characters.
  char rev[sizeof grouped + 512];
  int n = 0;
  int left = intLen;
  // Starts at the point itself, which this loop passes over; the fraction loop writes it.
  const int last = sec.DecPointIndex >= 0 ? sec.DecPointIndex : toks.GetCount() - 1;
  for (int k = last; k >= 0; --k) {
    const TMaskData& t = toks[k];
    switch (t.Kind) {
      case mkChar:
      case mkText:
        for (auto it = t.Text.rbegin(); it != t.Text.rend(); ++it) rev[n++] = *it;
        break;
      case mkDigitOrNothing:
        if (left > 0) rev[n++] = intText[--left];
        break;
      case mkDigitOrBlank: rev[n++] = left > 0 ? intText[--left] : ' '; break;
      case mkDigitOrZero: rev[n++] = left > 0 ? intText[--left] : '0'; break;
      case mkPercent: rev[n++] = '%'; break;
      case mkNumberStart:
        while (left > 0) rev[n++] = intText[--left];
        // Written after the remaining digits in this backward walk, so it ends up directly before
        // the number and after a literal prefix: "$0" with -5 gives "$-5".
        if (negative) rev[n++] = '-';
        break;
      default: break;
    }
  }
  std::reverse(rev, rev + n);
  if (sec.DecPointIndex < 0) return std::string(rev, static_cast<size_t>(n));
  // Fraction part, left to right; unused trailing digits of "#" and "?" go.
  const std::vector<uint8_t>& fracKinds = sec.FractionKinds;
  // With 1.5 under "0.0##" the digits are 500; the two zeros under "#" are dropped and one digit
  // is left. A "0" placeholder stops the trimming, so zeros before it stay.
  size_t used = std::min(static_cast<size_t>(d.FracLen), fracKinds.size());
  while (used > 0 && d.Frac[used - 1] == '0' && fracKinds[used - 1] != mkDigitOrZero) --used;
  size_t pos = 0;
  for (int k = sec.DecPointIndex; k < toks.GetCount(); ++k) {
    const TMaskData& t = toks[k];
    switch (t.Kind) {
      case mkDecimalPoint: rev[n++] = XLSFormatSettings().DecimalSeparator; break;
      case mkChar:
      case mkText:
        std::memcpy(rev + n, t.Text.data(), t.Text.size());
        n += static_cast<int>(t.Text.size());
        break;
      case mkPercent: rev[n++] = '%'; break;
      case mkDigitOrNothing:
      case mkDigitOrBlank:
      case mkDigitOrZero:
        if (pos < used)
          rev[n++] = d.Frac[pos];
        else if (t.Kind == mkDigitOrBlank)
          rev[n++] = ' ';
        else if (t.Kind == mkDigitOrZero)
          rev[n++] = '0';
        ++pos;
        break;
      default: break;
    }
  }
  return std::string(rev, static_cast<size_t>(n));
}

// Shows the value as a whole part and a fraction, or as an improper fraction when the only
// placeholders before the slash are the numerator's: 2.5 gives "2 1/2" under "# ?/?" and "5/2"
// under "?/?". Tokens fall into integer group, numerator, denominator and tail, found by walking
// outwards from the slash.
std::string TExcelMask::RenderFraction(const TMaskSection& sec, double v) const {
  const TMaskDataList& toks = *sec.Tokens;
  const int slash = sec.FractionSlash;
  int numStart = slash;
  while (numStart > 0 && IsPlaceholder(toks[numStart - 1].Kind)) --numStart;
  int denEnd = slash + 1;
  bool fixed = true;
  std::string fixedText;
  // Literal digits give a fixed denominator, as in "# ?/8"; one placeholder among them makes the
  // denominator a matter of search.
  while (denEnd < toks.GetCount() && (IsPlaceholder(toks[denEnd].Kind) || IsDigitChar(toks[denEnd]))) {
    if (IsPlaceholder(toks[denEnd].Kind)) fixed = false;
    else fixedText += static_cast<char>(toks[denEnd].Char);
    ++denEnd;
  }
  int denDigits = denEnd - slash - 1;
  bool hasInt = false;
  for (int k = 0; k < numStart; ++k)
    if (IsPlaceholder(toks[k].Kind)) hasInt = true;

  double a = std::fabs(v);
  bool negative = v < 0;
  double whole = hasInt ? std::floor(a) : 0.0;
  double frac = a - whole;
  int64_t num = 0, den = 1;
  if (fixed && std::atoll(fixedText.c_str()) > 0) {
    den = std::atoll(fixedText.c_str());
    num = std::llround(frac * static_cast<double>(den));
  } else {
    // Reached also for a literal denominator of zero, which cannot divide; the flag is cleared so
    // that the later output uses the denominator found here.
    fixed = false;
    int64_t maxDen = 1;
    for (int k = 0; k < std::min(denDigits, 5); ++k) maxDen *= 10;
    // The largest number with that many digits, at most 99999, which bounds the search below.
    maxDen -= 1;
    double bestErr = 2;
    for (int64_t d = 1; d <= maxDen; ++d) {
      int64_t n = std::llround(frac * static_cast<double>(d));
      double err = std::fabs(frac - static_cast<double>(n) / static_cast<double>(d));
      // A larger denominator must be better by a clear margin, so 1/2 is not replaced by 2/4. For
      // 3.14159 under "# ?/?" the error shrinks up to 1/7 and neither 8 nor 9 improves it, which
      // gives "3 1/7".
      if (err < bestErr - 1e-12) {
        bestErr = err;
        num = n;
        den = d;
        if (err == 0) break;
      }
    }
  }
  // Rounding can fill the fraction: 2.99 under "# ?/?" finds 1/1, which becomes 3 with no
  // fraction.
  if (hasInt && num == den) {
    whole += 1;
    num = 0;
  }
  bool blankFraction = hasInt && num == 0;

  std::string wholeText;
  if (hasInt) {
    // The fixed denominator has already been read from fixedText, so it can serve as scratch for
    // the fraction digits that are not needed.
    FixedDigits(whole, 0, wholeText, fixedText);
    // A zero whole part is left out when a fraction follows, so 0.5 shows no leading 0; with
    // nothing else to show the 0 stays.
    if (wholeText == "0" && !blankFraction) wholeText.clear();
  }
  std::string numText = std::to_string(num);
  std::string denText = std::to_string(den);
  std::string out;
  std::string fractionPart;
  // Placeholders of a group filled right-aligned (integer, numerator) or
  // left-aligned (denominator).
  auto fillRight = [&](int from, int to, const std::string& digits) {
    std::vector<std::string> pieces;
    size_t leftCount = digits.size();
    int firstPlaceholder = -1;
    for (int k = from; k < to; ++k)
      if (IsPlaceholder(toks[k].Kind)) { firstPlaceholder = k; break; }
    for (int k = to - 1; k >= from; --k) {
      const TMaskData& t = toks[k];
      if (IsPlaceholder(t.Kind)) {
        std::string p;
        if (leftCount > 0) p.assign(1, digits[--leftCount]);
        else if (t.Kind == mkDigitOrBlank) p = " ";
        else if (t.Kind == mkDigitOrZero) p = "0";
        if (k == firstPlaceholder && leftCount > 0) {
          p.insert(0, digits.substr(0, leftCount));
          leftCount = 0;
        }
        pieces.push_back(p);
      } else if (t.Kind == mkChar || t.Kind == mkText) {
        pieces.push_back(t.Text);
      } else if (t.Kind == mkNumberStart) {
        pieces.push_back(negative ? "-" : "");
      } else if (t.Kind == mkPercent) {
        pieces.push_back("%");
      }
    }
    std::string s;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) s += *it;
    return s;
  };
  int intEnd = numStart;
  if (hasInt) {
    // The integer group ends at its last placeholder; what follows up to the
    // numerator is literal text.
    int lastInt = -1;
    for (int k = 0; k < numStart; ++k)
      if (IsPlaceholder(toks[k].Kind)) lastInt = k;
    intEnd = lastInt + 1;
    out += fillRight(0, intEnd, wholeText);
    for (int k = intEnd; k < numStart; ++k)
      if (toks[k].Kind == mkChar || toks[k].Kind == mkText) out += toks[k].Text;
  } else {
    for (int k = 0; k < numStart; ++k) {
      const TMaskData& t = toks[k];
      if (t.Kind == mkChar || t.Kind == mkText) out += t.Text;
      else if (t.Kind == mkNumberStart && negative) out += '-';
    }
  }
  fractionPart += fillRight(numStart, slash, numText);
  fractionPart += '/';
  if (fixed) {
    for (int k = slash + 1; k < denEnd; ++k) fractionPart += toks[k].Text;
  } else {
    size_t pos = 0;
    for (int k = slash + 1; k < denEnd; ++k) {
      if (pos < denText.size()) fractionPart += denText[pos];
      else if (toks[k].Kind == mkDigitOrBlank) fractionPart += ' ';
      else if (toks[k].Kind == mkDigitOrZero) fractionPart += '0';
      ++pos;
    }
    if (pos < denText.size()) fractionPart += denText.substr(pos);
  }
  // Spaces of the same width replace the fraction of a whole number, which keeps the numbers of a
  // column aligned.
  if (blankFraction) fractionPart.assign(fractionPart.size(), ' ');
  out += fractionPart;
  for (int k = denEnd; k < toks.GetCount(); ++k) {
    const TMaskData& t = toks[k];
    if (t.Kind == mkChar || t.Kind == mkText) out += t.Text;
    else if (t.Kind == mkPercent) out += '%';
  }
  return out;
}

// Writes a mantissa, the exponent letter and an exponent. The number of integer placeholders sets
// the step of the exponent: under "##0.0E+0" it is a multiple of 3, so 12345 has exponent 4, which
// steps down to 3 and gives "12.3E+3".
std::string TExcelMask::RenderScientific(const TMaskSection& sec, double v) const {
  const TMaskDataList& toks = *sec.Tokens;
  int expIndex = -1;
  for (int k = 0; k < toks.GetCount(); ++k)
    if (toks[k].Kind == mkExponent) { expIndex = k; break; }
  int intCount = 0, fracCount = 0, expCount = 0, firstPh = -1, lastPh = -1;
  for (int k = 0; k < toks.GetCount(); ++k) {
    if (!IsPlaceholder(toks[k].Kind)) continue;
    if (firstPh < 0) firstPh = k;
    lastPh = k;
    // Placeholders are counted again here because DecimalPlaces also includes those of the
    // exponent, which come after the point.
    if (k > expIndex) ++expCount;
    else if (sec.DecPointIndex >= 0 && k > sec.DecPointIndex) ++fracCount;
    else ++intCount;
  }
  intCount = std::max(intCount, 1);
  double a = std::fabs(v);
  int exponent = 0;
  std::string ip, fp;
  if (a != 0 && std::isfinite(a)) {
    char digits[15];
    exponent = FloatDigits15(a, digits);
    int step = intCount > 1 ? intCount : 1;
    int e = exponent;
    // Rounded down, not toward zero, so that the mantissa does not fall below 1: exponent -4 with
    // step 3 gives -6, and 0.00012 becomes 120E-6.
    if (step > 1) e = static_cast<int>(std::floor(static_cast<double>(exponent) / step)) * step;
    for (int attempt = 0; attempt < 2; ++attempt) {
      FixedDigits(a / std::pow(10.0, e), fracCount, ip, fp);
      // Rounding may widen the mantissa: 9.996 under "0.00E+00" first gives 10.00, so the exponent
      // goes up by one step and the second pass gives 1.00E+01.
      if (static_cast<int>(ip.size()) > step) {
        e += step;
        continue;
      }
      break;
    }
    exponent = e;
  } else {
    FixedDigits(0, fracCount, ip, fp);
  }
  std::string out;
  // Literals before the first placeholder come before the minus sign. In a section without
  // placeholders the loop at the end writes the literals instead.
  for (int k = 0; k < firstPh && k < toks.GetCount(); ++k)
    if (toks[k].Kind == mkChar || toks[k].Kind == mkText) out += toks[k].Text;
  if (v < 0) out += '-';
  out += ip;
  if (sec.DecPointIndex >= 0 && sec.DecPointIndex < expIndex) {
    out += XLSFormatSettings().DecimalSeparator;
    out += fp;
  }
  out += expIndex >= 0 ? toks[expIndex].Text : std::string("E");
  // A negative exponent shows its sign in both forms; a plus appears only if the format spelled
  // "E+".
  if (exponent < 0) out += '-';
  else if (expIndex >= 0 && toks[expIndex].Char == '+') out += '+';
  std::string ed = std::to_string(std::abs(exponent));
  if (static_cast<int>(ed.size()) < expCount) ed.insert(0, static_cast<size_t>(expCount) - ed.size(), '0');
  out += ed;
  for (int k = lastPh + 1; k < toks.GetCount(); ++k)
    if (toks[k].Kind == mkChar || toks[k].Kind == mkText) out += toks[k].Text;
  return out;
}

// Splits the value once at the precision the section needs, then writes each token from the split.
// When shownDate is given it receives the serial of the date-time as displayed, cut to the units
// shown; it is left alone when the value cannot be split.
std::string TExcelMask::RenderDateTime(const TMaskSection& sec, double v, double* shownDate) const {
  const TMaskDataList& toks = *sec.Tokens;
  const auto& fs = XLSFormatSettings();
  // Rounding only where the section shows the unit it rounds to: elapsed
  // units round to the finest unit shown, fractional seconds to the digits
  // shown. Everything else is split at the millisecond and shown truncated,
  // so 23:59:59.999 stays on its day.
  int64_t units = kMillisecondsPerDay;
  if (sec.HasElapsed || sec.SecondDecimals > 0) units = sec.TimeUnitsPerDay;
  if (units == 0) units = 86400;
  TSplitTime t;
  // Values outside the date range show as plain numbers.
  if (!SplitTime(v, units, Date1904, t)) return FloatToText(v);
  // Converts the rounded total to whole units of the field: 1.5 under "[h]:mm" is 2160 minutes,
  // and 2160 * 24 / 1440 gives 36 hours. The product is formed in 128 bits because a late date in
  // milliseconds times 86400 exceeds 64 bits.
  auto elapsed = [&](int64_t perDay) {
    return std::to_string(static_cast<int64_t>(static_cast<__int128>(t.Total) * perDay / t.UnitsPerDay));
  };
  // The date-time the section shows: the day when it shows a date field,
  // the clock down to the finest unit shown. An elapsed time is the moment
  // a date format showing the same units gives the serial: its day counted
  // in the calendar, as any date of the sheet. A time alone falls on
  // kTimeOfDayDay in both date systems.
  if (shownDate && (sec.ShowsDate || sec.TimeUnitsPerDay > 0)) {
    TSplitTime ms;
    const TSplitTime* at = &t;
    // The text of an elapsed format was rounded to its finest unit; the date reported is split
    // again at the millisecond, so that rounding does not enter it.
    if (sec.HasElapsed) at = SplitTime(v, kMillisecondsPerDay, Date1904, ms) ? &ms : nullptr;
    if (at) {
      const int64_t perDay = at->UnitsPerDay;
      const int64_t shownUnits = sec.TimeUnitsPerDay;  // the finest clock unit shown, 0 for none
      double clock = 0;
      // Integer arithmetic cuts the clock to the finest shown unit before it becomes a fraction of
      // a day: 0.52 under "hh:mm" is 748.8 minutes and counts as 748/1440.
      if (shownUnits > 0)
        clock = static_cast<double>(at->Total % perDay * shownUnits / perDay) / static_cast<double>(shownUnits);
      *shownDate = (sec.ShowsDate || sec.HasElapsed ? static_cast<double>(at->CalendarDays) : kTimeOfDayDay) + clock;
    }
  }
  std::string out;
  for (int k = 0; k < toks.GetCount(); ++k) {
    const TMaskData& tk = toks[k];
    switch (tk.Kind) {
      case mkChar:
        // Unquoted slashes and colons take the separators of the settings; quoted text is another
        // kind and keeps its own.
        if (tk.Char == '/') out += fs.DateSeparator;
        else if (tk.Char == ':') out += fs.TimeSeparator;
        else out += tk.Text;
        break;
      case mkText: out += tk.Text; break;
      case mkYear2: AppendPad2(out, t.Year % 100); break;
      case mkYear4: {
        std::string y = std::to_string(t.Year);
        if (y.size() < 4) y.insert(0, 4 - y.size(), '0');
        out += y;
        break;
      }
      case mkMonth: AppendInt(out, t.Month); break;
      case mkMonth2: AppendPad2(out, t.Month); break;
      case mkMonthShort: out += fs.ShortMonthNames[static_cast<size_t>(t.Month - 1)]; break;
      case mkMonthLong: out += fs.LongMonthNames[static_cast<size_t>(t.Month - 1)]; break;
      case mkMonthLetter: out += fs.ShortMonthNames[static_cast<size_t>(t.Month - 1)].substr(0, 1); break;
      case mkDay: AppendInt(out, t.Day); break;
      case mkDay2: AppendPad2(out, t.Day); break;
      case mkDayShort: out += fs.ShortDayNames[static_cast<size_t>(t.DayOfWeek)]; break;
      case mkDayLong: out += fs.LongDayNames[static_cast<size_t>(t.DayOfWeek)]; break;
      case mkHour: AppendInt(out, t.Hour); break;
      case mkHour2: AppendPad2(out, t.Hour); break;
      case mkHour12: AppendInt(out, Hour12(t.Hour)); break;
      case mkHour12_2: AppendPad2(out, Hour12(t.Hour)); break;
      case mkElapsedHours: out += elapsed(24); break;
      case mkElapsedMinutes: out += elapsed(1440); break;
      case mkElapsedSeconds: out += elapsed(86400); break;
      case mkMinute: AppendInt(out, t.Minute); break;
      case mkMinute2: AppendPad2(out, t.Minute); break;
      case mkSecond: AppendInt(out, t.Second); break;
      case mkSecond2: AppendPad2(out, t.Second); break;
      // The markers of a format are fixed texts, unlike those of the fixed time format, which come
      // from the settings.
      case mkAMPM: out += t.Hour < 12 ? "AM" : "PM"; break;
      case mkampm: out += t.Hour < 12 ? "am" : "pm"; break;
      case mkap: out += t.Hour < 12 ? "a" : "p"; break;
      case mkDecimalPoint: {
        int n = 0;
        int j = k + 1;
        for (; j < toks.GetCount() && toks[j].Kind == mkDigitOrZero; ++j) ++n;
        n = std::min(n, 3);
        if (n > 0) {
          // SubSecond counts units of 1/(UnitsPerDay/86400) second.
          int64_t perSecond = t.UnitsPerDay / 86400;
          int64_t ms = perSecond > 0 ? t.SubSecond * 1000 / perSecond : 0;
          std::string digits = std::to_string(ms);
          // Padded to three digits before cutting, so leading zeros survive: 5 hundredths are 50
          // ms, "050", and two digits show "05".
          digits.insert(0, 3 - std::min<size_t>(3, digits.size()), '0');
          out += fs.DecimalSeparator;
          out += digits.substr(0, static_cast<size_t>(n));
        }
        // Moves past the zeros just used, which would otherwise be visited as tokens; zeros beyond
        // the third are passed over without output.
        k = j - 1;
        break;
      }
      default: break;
    }
  }
  return out;
}

namespace {

// The fixed text of ids 14 (date), 20 (time) and 22 (date and time), and
// the date-time it shows: the day, the clock to the second (on
// kTimeOfDayDay), or both.
std::string FixedDateText(double value, int formatId, bool date1904, double* shownDate) {
  TSplitTime t;
  // Splitting at the millisecond and printing whole seconds means that the seconds are cut, not
  // rounded up.
  if (!SplitTime(value, kMillisecondsPerDay, date1904, t)) return FloatToText(value);
  if (shownDate) {
    const double day = static_cast<double>(t.CalendarDays);
    const double clock = (t.Hour * 3600 + t.Minute * 60 + t.Second) / 86400.0;
    *shownDate = formatId == 14 ? day : formatId == 20 ? kTimeOfDayDay + clock : day + clock;
  }
  char buf[96];
  char* end = buf;
  if (formatId != 20) end = WriteShortDate(end, t);
  // Format 22 leaves the clock out at exactly midnight, judged by the seconds shown; format 20
  // always shows it.
  if (formatId == 20 || (formatId == 22 && (t.Hour != 0 || t.Minute != 0 || t.Second != 0))) {
    if (formatId == 22) *end++ = ' ';
    end = WriteTime12(end, t);
  }
  return std::string(buf, end);
}

}  // namespace

std::string XLSDateToStr(double value, bool date1904) { return FixedDateText(value, 14, date1904, nullptr); }

std::string XLSTimeToStr(double value, bool date1904) { return FixedDateText(value, 20, date1904, nullptr); }

std::string XLSDateTimeToStr(double value, bool date1904) { return FixedDateText(value, 22, date1904, nullptr); }

std::string TXLSNumberRenderer::Render(double value, int formatId, const std::string& formatString, bool date1904) {
  return Render(value, formatId, formatString, date1904, nullptr);
}

// The date formats 14, 20 and 22 are decided by id alone and ignore the format string. Other ids
// depend on the string, and an empty one gives the general number text.
std::string TXLSNumberRenderer::Render(double value, int formatId, const std::string& formatString, bool date1904,
                                       double* shownDate) {
  // NaN tells the caller that no date was shown; set first, it holds for every path that does not
  // store a date.
  if (shownDate) *shownDate = std::nan("");
  if (formatId == 14 || formatId == 20 || formatId == 22) return FixedDateText(value, formatId, date1904, shownDate);
  if (formatString.empty()) return FloatToText(value);
  TExcelMask* mask = MaskFor(formatString);
  // Masks are shared between calls with the same format string, so the date system must be set
  // before each use.
  mask->Date1904 = date1904;
  return mask->Format(value, shownDate);
}

// Finds the prepared mask in two steps: a small table indexed by the address of the caller's
// string, then the map keyed by its text. The map owns the masks. The returned pointer lasts only
// until a later call empties the map, so it is to be used at once.
TExcelMask* TXLSNumberRenderer::MaskFor(const std::string& formatString) {
  TRecent& recent = FRecent[(reinterpret_cast<uintptr_t>(&formatString) >> 4) % kRecent];
  // The address alone proves nothing, since a string can change or another can take its place, so
  // the text is compared too.
  if (recent.Format == &formatString && recent.Mask->GetMask() == formatString) return recent.Mask;
  auto it = FMasks.find(formatString);
  if (it == FMasks.end()) {
    auto mask = std::make_unique<TExcelMask>();
    // Prepared before it enters the map, so a format that throws leaves no half-built mask behind.
    mask->Prepare(formatString);
    if (FMasks.size() >= 256) {
      FMasks.clear();
      // The recent entries point into masks that clearing the map has just destroyed, so they must
      // be emptied with it.
      for (TRecent& r : FRecent) r = TRecent{};
    }
    it = FMasks.emplace(formatString, std::move(mask)).first;
  }
  recent.Format = &formatString;
  recent.Mask = it->second.get();
  return recent.Mask;
}
