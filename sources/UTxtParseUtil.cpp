/*
 * Turns delimiter and quote settings into code points and back. Both delimiter functions search
 * the same name table first and take the plain character only when no entry fits, so a new name
 * added there works in both directions. Code point 0 and the empty text stand for each other.
 */
#include "sources/UTxtParseUtil.h"

#include "sources/ULineTextParser.h"

namespace {

struct TNamedDelimiter {
  const char* Name;
  char32_t Delimiter;
};
constexpr TNamedDelimiter NamedDelimiters[] = {
    {"TAB", U'\t'},
    {"WHITESPACE", U' '},
};

// Windows-1252 code points of the bytes 0x80 to 0x9F.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t FirstCodePoint(std::string_view text) {
  if (text.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return b0;
  size_t len = b0 >= 0xF0 && b0 < 0xF5 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
  if (len != 0 && text.size() >= len) {
    // Keeps the payload bits of the lead byte. For C3 A9 that is 3, and the loop makes it 3 * 64 +
    // 0x29 = 0xE9.
    char32_t c = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    bool ok = true;
    for (size_t i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    // Refuses overlong forms: E0 80 80 decodes to 0, which is below 0x800, so the lead byte alone
    // is taken.
    const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) return c;
  }
  // From 0xA0 up a Windows-1252 byte equals its code point, so the table ends at 0x9F.
  return b0 < 0xA0 ? Cp1252High[b0 - 0x80] : b0;
}

char32_t StrToDelimiter(std::string_view text) {
  for (const TNamedDelimiter& named : NamedDelimiters)
    if (text == named.Name) return named.Delimiter;
  return FirstCodePoint(text);
}

std::string DelimiterToStr(char32_t delimiter) {
  for (const TNamedDelimiter& named : NamedDelimiters)
    if (delimiter == named.Delimiter) return named.Name;
  return CodePointToUtf8(delimiter);
}

char32_t StrToQuoteChar(std::string_view text) { return FirstCodePoint(text); }

std::string QuoteCharToStr(char32_t quote) { return CodePointToUtf8(quote); }
