/*
 * Error raising, trimming, ASCII case handling, number conversion, formatting and UTF-8 cutting on
 * plain byte strings. Parsing is layered: the Try functions do the work and report failure as
 * false, while the StrTo functions wrap them and raise EConvertError or return a default. Searches
 * that ignore case share FindNoCase and LowerAscii, which leave bytes outside A to Z untouched.
 * Functions that return a string_view point into the caller's bytes, so those bytes must outlive
 * the result.
 */
#include "core/USysUtils.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <vector>

void RaiseListIndexError(int64_t index) {
  throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

std::string SysErrorMessage(int err) {
  char buffer[256];
  // GNU strerror_r returns the message pointer.
  const char* text = strerror_r(err, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("Unknown error ") + std::to_string(err);
}

// The caller passes the errno value it saved at the failure, since later calls may overwrite errno
// before the message is built.
void RaiseFileOpenError(std::string_view fileName, int err) {
  throw EFOpenError("Cannot open file \"" + std::string(fileName) + "\". " + SysErrorMessage(err));
}

std::string FileCreateErrorMessage(std::string_view fileName, int err) {
  return "Cannot create file \"" + std::string(fileName) + "\". " + SysErrorMessage(err);
}

void RaiseFileCreateError(std::string_view fileName, int err) {
  // The text comes from FileCreateErrorMessage so that raised and merely reported failures read
  // the same.
  throw EFCreateError(FileCreateErrorMessage(fileName, err));
}

void RaiseInOutError(std::string_view fileName, int err) {
  throw EInOutError("I/O error on file \"" + std::string(fileName) + "\". " +
                    SysErrorMessage(err));
}

std::string_view TrimView(std::string_view s) {
  // Bytes are compared as unsigned below, because with a signed char the bytes of UTF-8 sequences
  // would be negative and count as blanks. In an all-blank text b reaches e and the result is
  // empty.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

// Works without the locale, unlike tolower. Every byte of a multi-byte UTF-8 sequence is 0x80 or
// above, so such characters pass through whole.
static inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
static inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LowerAscii(c);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding ASCII letters never changes the length, so texts of different sizes cannot be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Returns the byte offset of the first match at or after from, or npos. An empty part matches at
// from itself, which makes ContainsText true for it.
static size_t FindNoCase(std::string_view text, std::string_view part, size_t from = 0) {
  if (part.empty()) return from <= text.size() ? from : std::string_view::npos;
  if (part.size() > text.size()) return std::string_view::npos;
  // The bound is written as a sum because text.size() - part.size() could wrap for unsigned sizes.
  // A part of 3 bytes in a text of 5 is tried at offsets 0 to 2.
  for (size_t i = from; i + part.size() <= text.size(); ++i) {
    size_t j = 0;
    while (j < part.size() && LowerAscii(text[i + j]) == LowerAscii(part[j])) ++j;
    if (j == part.size()) return i;
  }
  return std::string_view::npos;
}

bool ContainsText(std::string_view text, std::string_view part) {
  return FindNoCase(text, part) != std::string_view::npos;
}

bool StartsText(std::string_view prefix, std::string_view text) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsText(std::string_view suffix, std::string_view text) {
  // The size test must come first: with a longer suffix the subtraction would wrap and substr
  // would throw.
  return text.size() >= suffix.size() &&
         SameText(text.substr(text.size() - suffix.size()), suffix);
}

size_t Pos(std::string_view part, std::string_view text) {
  if (part.empty()) return 0;
  size_t p = text.find(part);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string StringReplaceAll(std::string_view text, std::string_view from, std::string_view to,
                             bool ignoreCase) {
  // An empty search text would match at every step without moving pos, so the text is returned as
  // it is.
  if (from.empty()) return std::string(text);
  std::string r;
  r.reserve(text.size());
  size_t pos = 0;
  while (true) {
    size_t p = ignoreCase ? FindNoCase(text, from, pos) : text.find(from, pos);
    if (p == std::string_view::npos) break;
    r.append(text.substr(pos, p - pos));
    r.append(to);
    // The search goes on behind the match in the source, so inserted text is not replaced again:
    // "a" to "aa" turns "aba" into "aabaa".
    pos = p + from.size();
  }
  r.append(text.substr(pos));
  return r;
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Reads the sign, then the base prefix, then an unsigned magnitude whose range is checked last.
// The value is written only on success, so a caller's preset survives a failure.
bool TryStrToInt64(std::string_view text, int64_t& value) {
  std::string_view s = TrimView(text);
  if (s.empty()) return false;
  bool negative = false;
  // The sign stands before the base prefix, so "-$1F" is read as -31.
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // from_chars stops at the first byte it cannot use, so the end pointer must be checked to reject
  // "12a". For an unsigned target it accepts no minus, which rejects "--5".
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  if (negative) {
    // The negative range reaches one further than the positive one. INT64_MIN is assigned directly
    // because its magnitude does not fit in an int64_t that could then be negated.
    if (magnitude > uint64_t(INT64_MAX) + 1) return false;
    value = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
  } else {
    if (magnitude > uint64_t(INT64_MAX)) return false;
    value = int64_t(magnitude);
  }
  return true;
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  int64_t v = 0;
  // Hexadecimal text gets no special treatment as a bit pattern: "$FFFFFFFF" is 4294967295, which
  // is out of range and fails.
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = int32_t(v);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t v = 0;
  if (!TryStrToInt(text, v))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int64_t StrToInt64(std::string_view text) {
  int64_t v = 0;
  if (!TryStrToInt64(text, v))
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return v;
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
  int32_t v = 0;
  // The default also stands in for numbers outside the 32-bit range.
  return TryStrToInt(text, v) ? v : def;
}

std::string FloatToStr(double value) {
  // NaN must leave here, since it compares unequal to everything and would defeat the read-back
  // test below.
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buffer[64];
  // Fifteen significant digits, then the shortest form that reads back the
  // same value when fifteen do not.
  auto [end15, ec15] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::general, 15);
  std::string s(buffer, end15);
  double back = 0;
  std::from_chars(s.data(), s.data() + s.size(), back);
  // 0.1 passes with fifteen digits. The sum 0.1 + 0.2 prints as 0.3, which reads back as another
  // value, so the shortest exact form 0.30000000000000004 is used.
  if (back != value) {
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    s.assign(buffer, ptr);
  }
  // Exponent as "E" + sign only when negative + digits without leading zeros.
  size_t e = s.find_first_of("eE");
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool neg = !exponent.empty() && exponent[0] == '-';
    // Skips the sign, then the zeros, but keeps the last digit. "1e-07" becomes "1E-7" and "1e+20"
    // becomes "1E20".
    size_t i = (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) ? 1 : 0;
    while (i + 1 < exponent.size() && exponent[i] == '0') ++i;
    s = mantissa + "E" + (neg ? "-" : "") + exponent.substr(i);
  }
  return s;
}

bool TryStrToFloat(std::string_view text, double& value) {
  std::string_view s = TrimView(text);
  if (s.empty()) return false;
  // from_chars does not accept a leading plus, so it is removed first.
  if (s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}

double StrToFloat(std::string_view text) {
  double v = 0;
  if (!TryStrToFloat(text, v))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

std::string Format(const char* fmt, ...) {
  // Created on the first call and kept for the life of the process, so it is never freed.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  // Switches the locale of the calling thread only. It has to be restored before returning, or
  // later locale-dependent calls on this thread would change their behaviour.
  locale_t old = uselocale(cLocale);
  va_list args;
  va_start(args, fmt);
  // The text is formatted twice, once to measure and once to write, and an argument list cannot be
  // reused after vsnprintf has consumed it.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string r;
  if (n > 0) {
    // One byte more than the text for the terminating null, which the second resize takes off
    // again.
    r.resize(size_t(n) + 1);
    std::vsnprintf(r.data(), r.size(), fmt, args);
    r.resize(size_t(n));
  }
  va_end(args);
  uselocale(old);
  return r;
}

size_t Utf8Length(std::string_view s) {
  // Counts the bytes that are not continuation bytes (10xxxxxx). "aé" is 61 C3 A9 and gives 2.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

size_t Utf8Offset(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Tested before counting, so n is 0-based: in "aéb" index 2 is the b at byte offset 3.
      if (count == n) return i;
      ++count;
    }
  }
  return s.size();
}

std::string_view Utf8Right(std::string_view s, size_t n) {
  size_t total = Utf8Length(s);
  // Also keeps total - n from wrapping below zero.
  if (n >= total) return s;
  return s.substr(Utf8Offset(s, total - n));
}

std::string_view Utf8Head(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[end] is the first byte left out. While it is a continuation byte the cut would split a
  // character, so end moves back: "aé" limited to 2 bytes gives "a".
  size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string CutLongText(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  const std::string mark = " ...[cut: " + std::to_string(text.size()) + " bytes in all]... ";
  // For 10000 bytes and a limit of 4096 the mark takes 33 bytes and leaves 4063: up to 3048 for
  // the head and 1015 for the tail.
  const size_t room = maxBytes > mark.size() ? maxBytes - mark.size() : 0;
  const std::string_view head = Utf8Head(text, room - room / 4);
  // The tail's start moves forward to a character boundary, so the tail can only get shorter and
  // the limit holds.
  size_t from = text.size() - room / 4;
  while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
  const std::string_view tail = text.substr(from);
  std::string cut;
  cut.reserve(head.size() + mark.size() + tail.size());
  cut.append(head).append(mark).append(tail);
  return cut;
}

int CharPos(char ch, std::string_view text) {
  size_t p = text.find(ch);
  return p == std::string_view::npos ? -1 : static_cast<int>(p + 1);
}

int LastCharPos(char ch, std::string_view text) {
  size_t p = text.rfind(ch);
  return p == std::string_view::npos ? -1 : static_cast<int>(p + 1);
}

void SplitAtChar(char ch, std::string& text, std::string& head) {
  size_t p = text.find(ch);
  if (p == std::string::npos) {
    head = std::move(text);
    // A moved-from string has an unspecified value, so it is cleared explicitly.
    text.clear();
    return;
  }
  head.assign(text, 0, p);
  // Removes the separator too, and only the first one: "k=v=w" cut at "=" gives head "k" and
  // leaves "v=w".
  text.erase(0, p + 1);
}

std::string SplitAtChar(char ch, std::string& text) {
  std::string head;
  SplitAtChar(ch, text, head);
  return head;
}
