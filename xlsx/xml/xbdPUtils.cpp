/*
 * Turns XML text into booleans, numbers and date-times and back, hashes names and reports unknown
 * ones. The Try functions signal failure by their result and write the output value only after the
 * whole text has been accepted. Float and date-time reading without Try wraps them and falls back
 * to 0, integers fall back to the caller's default, and XmlStrToBool raises. Only TXbdPErrors
 * keeps state between calls.
 */
#include "xbdPUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only a is folded, so lowerB must already be in lower case; bytes outside A to Z compare as they
// are.
bool SameAscii(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != lowerB[i]) return false;
  return true;
}

// Control characters count as blanks too. The unsigned cast keeps UTF-8 bytes from 0x80 up,
// negative where char is signed, from being trimmed.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool ParseInt32(std::string_view text, int base, int32_t& value) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') {
    ++first;
    // from_chars takes a minus but no plus, so the plus is skipped by hand; without this test
    // "+-5" would then be read as -5.
    if (first == last || *first == '-' || *first == '+') return false;
  }
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, base);
  if (ec != std::errc() || ptr != last) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Takes exactly count digits and moves i only on success. A surplus digit is left for the caller's
// next test: in "2024-011" the month reads as 01 and the last "1" fails as a separator.
bool ParseDigits(std::string_view s, size_t& i, size_t count, int& value) {
  if (i + count > s.size()) return false;
  int v = 0;
  for (size_t k = 0; k < count; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  i += count;
  value = v;
  return true;
}

}  // namespace

bool XmlStrToBool(std::string_view text) {
  if (SameAscii(text, "true") || text == "1" || SameAscii(text, "t")) return true;
  if (SameAscii(text, "false") || text == "0" || SameAscii(text, "f")) return false;
  throw Exception("Invalid boolean value \"" + std::string(text) + "\"");
}

bool TryXmlStrToBool(std::string_view text, bool& value) {
  if (SameAscii(text, "true")) {
    value = true;
    return true;
  }
  if (SameAscii(text, "false")) {
    value = false;
    return true;
  }
  return false;
}

bool TryXmlStrToFloat(std::string_view text, double& value) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-') return false;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ptr != last) {
    // "INF", "-INF" and "NaN" of the XML float types.
    std::string_view rest(first, static_cast<size_t>(last - first));
    if (rest == "INF") v = std::numeric_limits<double>::infinity();
    else if (rest == "-INF") v = -std::numeric_limits<double>::infinity();
    else if (rest == "NaN") v = std::numeric_limits<double>::quiet_NaN();
    else return false;
  } else if (ec == std::errc::result_out_of_range) {
    // "1E999" is consumed to its end but fits no double: it is refused, not turned into infinity.
    return false;
  } else if (ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

double XmlStrToFloat(std::string_view text) {
  double v = 0;
  return TryXmlStrToFloat(text, v) ? v : 0.0;
}

std::string XmlFloatToStr(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Fifteen significant digits without trailing zeros: fixed notation while
  // the decimal exponent lies from -4 to 14, else scientific "1.5E20".
  char buf[64];
  // One digit before the point and 14 after it make the 15, already rounded: 0.1 + 0.2 is written
  // as "0.3". Doubles that need 16 or 17 digits therefore do not read back exactly.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = sci.find('e');
  int exponent = 0;
  // from_chars rejects a plus, so it is stepped over in "e+20"; the minus in "e-05" is read as
  // part of the number.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
  std::string digits;  // 15 significant digits without the point
  bool negative = sci[0] == '-';
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Returning before the sign is written makes negative zero "0" as well.
  if (digits == "0") return "0";
  std::string out = negative ? "-" : "";
  if (exponent >= 15 || exponent < -4) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    // 0.00125 has digits "125" and exponent -3, so two zeros go between the point and the digits.
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // 123.45 has digits "12345" and exponent 2: three digits go before the point. 1200 has only "12"
  // left after trimming and exponent 3, so two zeros are put back.
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += '.';
    out.append(digits, intDigits);
  }
  return out;
}

int32_t XmlStrToIntDef(std::string_view text, int32_t def) {
  int32_t v = 0;
  if (!text.empty() && text[0] == '#') {
    // Colours such as "#FF0000" are read as unsigned 32-bit hex.
    std::string_view hex = text.substr(1);
    if (hex.empty() || hex.size() > 8) return def;
    uint32_t u = 0;
    auto [ptr, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), u, 16);
    if (ec != std::errc() || ptr != hex.data() + hex.size()) return def;
    // The bit pattern is kept, so "#FF0000" gives 16711680 and "#FFFFFFFF" gives -1.
    return static_cast<int32_t>(u);
  }
  return ParseInt32(text, 10, v) ? v : def;
}

bool TryXmlStrToInt(std::string_view text, int32_t& value) { return ParseInt32(text, 10, value); }

// Accepts blanks around the number, which TryXmlStrToInt and XmlStrToIntDef refuse.
bool TryStrToIntSafe(std::string_view text, int32_t& value) { return ParseInt32(TrimBlanks(text), 10, value); }

bool TryXmlStrToDateTime(std::string_view text, TDateTime& value) {
  text = TrimBlanks(text);
  size_t i = 0;
  bool negativeYear = false;
  if (i < text.size() && text[i] == '-') {
    negativeYear = true;
    ++i;
  }
  size_t yearStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i - yearStart < 4 || i - yearStart > 5 || negativeYear) return false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  size_t y = yearStart;
  // A cursor of its own, because i already stands behind the year's digits.
  if (!ParseDigits(text, y, i - yearStart, year)) return false;
  if (i >= text.size() || text[i] != '-') return false;
  ++i;
  if (!ParseDigits(text, i, 2, month)) return false;
  if (i >= text.size() || text[i] != '-') return false;
  ++i;
  if (!ParseDigits(text, i, 2, day)) return false;
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(year, month, day, date)) return false;
  if (i < text.size() && (text[i] == 'T' || text[i] == 't' || text[i] == ' ')) {
    ++i;
    if (!ParseDigits(text, i, 2, hour)) return false;
    if (i >= text.size() || text[i] != ':') return false;
    ++i;
    if (!ParseDigits(text, i, 2, minute)) return false;
    if (i < text.size() && text[i] == ':') {
      ++i;
      if (!ParseDigits(text, i, 2, second)) return false;
      if (i < text.size() && text[i] == '.') {
        ++i;
        size_t fracStart = i;
        // The first fraction digit counts hundreds of milliseconds: ".25" gives 200 + 50 = 250.
        // Digits past the third add less than one and are cut off by the cast.
        double scale = 100;
        double frac = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
          frac += (text[i] - '0') * scale;
          scale /= 10;
          ++i;
        }
        if (i == fracStart) return false;
        ms = static_cast<int>(frac);
        // A long row of nines can round up to 1000 in the sum.
        if (ms > 999) ms = 999;
      }
    }
    if (hour == 24 && minute == 0 && second == 0 && ms == 0) {
      // "24:00:00" is the end of the day.
      date += date < 0 ? -1 : 1;
      hour = 0;
    }
    if (!TryEncodeTime(hour, minute, second, ms, time)) return false;
  }
  if (i < text.size() && (text[i] == 'Z' || text[i] == 'z')) ++i;
  else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // A zone offset is accepted and, like "Z", not applied: values are kept
    // as the file writes them.
    ++i;
    int zh = 0, zm = 0;
    if (!ParseDigits(text, i, 2, zh)) return false;
    if (i < text.size() && text[i] == ':') ++i;
    if (!ParseDigits(text, i, 2, zm)) return false;
  }
  // Anything left over refuses the whole text. A zone may follow a bare date, as in "2024-01-05Z".
  if (i != text.size()) return false;
  // In a negative TDateTime the fraction still counts forward from midnight, so day -2 at 06:00 is
  // -2.25, not -1.75.
  value = date < 0 ? date - time : date + time;
  return true;
}

TDateTime XmlStrToDateTime(std::string_view text) {
  TDateTime v = 0;
  return TryXmlStrToDateTime(text, v) ? v : 0.0;
}

std::string XmlDateTimeToStr(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char buf[64];
  // Milliseconds are not written, so a fraction read from a file is lost here.
  std::snprintf(buf, sizeof buf, "%d-%.2d-%.2dT%.2d:%.2d:%.2dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
  return buf;
}

// The result views the caller's text and lives no longer than it does.
std::string_view StripPrefix(std::string_view text) {
  const size_t p = text.find(':');
  return p == std::string_view::npos ? text : text.substr(p + 1);
}

std::string CollapseLineBreaks(std::string_view text) {
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') continue;
    if (c == '\r' || c == '\n') {
      // Only two different characters form a pair: CR LF gives one blank, LF LF gives two.
      if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
      out += ' ';
      continue;
    }
    out += c;
  }
  return out;
}

// Order does not count: "ab" and "ba" both give 195, so equal sums do not prove equal names.
// TXbdReadXML builds the same sum while scanning and subtracts a prefix's share from it, so the
// formula cannot change here alone.
int32_t HashA(std::string_view text) {
  int32_t sum = 0;
  for (unsigned char c : text) sum += c;
  return sum;
}

uint32_t HashB(std::string_view text) {
  uint32_t hash = 0, multiplier = 63689;
  for (unsigned char c : text) {
    // The multiplier changes with each byte, which makes the hash depend on order.
    hash = hash * multiplier + c;
    multiplier *= 378551u;
  }
  return hash;
}

void TXbdPErrors::Error(int kind, std::string_view name, int row) {
  // Nobody listening: nothing is formatted.
  if (!FOnError) return;
  std::string message;
  if (kind == xekUnknownAttribute)
    message = "Unknown Attribute \"" + std::string(name) + "\"";
  else if (kind == xekUnknownElement)
    message = "Unknown Element \"" + std::string(name) + "\"";
  else
    message = FMessage;
  // Stored before the handler runs, since the handler gets only this object and reads the text
  // through Message().
  FMessage = "Row " + std::to_string(row) + ": " + message;
  FOnError(*this);
}
