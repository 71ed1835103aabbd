/*
 * Folds UTF-8 text one unit at a time, a unit being either a code point or a single malformed
 * byte. FoldCase chains NextUnit, FoldUnit and AppendUnit into a new string, while SameTextFold
 * decodes two texts side by side and compares the folded units without building either string.
 * Malformed bytes travel above the code point range, so folding passes them through and they come
 * out unchanged.
 */
#include "core/UUnicodeCase.h"

#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>

namespace {

// Marks a byte that starts no well-formed sequence; above every code point,
// so it never equals one.
constexpr uint32_t cRawByte = 0x110000;

// Decodes the unit at pos: a code point, or cRawByte + the byte when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates and
// values above U+10FFFF included). Advances pos.
uint32_t NextUnit(std::string_view s, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t length;
  uint32_t cp;
  uint32_t minimum;
  // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1Fu, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0Fu, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07u, minimum = 0x10000;
  } else {
    ++pos;
    return cRawByte + b0;
  }
  if (s.size() - pos < length) {
    ++pos;
    return cRawByte + b0;
  }
  for (size_t i = 1; i < length; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0u) != 0x80u) {
      ++pos;
      return cRawByte + b0;
    }
    // Each continuation byte adds six bits: C3 89 gives 3, then 3 * 64 + 9 = 0xC9.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // ED A0 80 decodes to the surrogate 0xD800 and is refused; only ED is consumed, so the next call
  // starts at A0.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return cRawByte + b0;
  }
  pos += length;
  return cp;
}

uint32_t FoldUnit(uint32_t unit) {
  if (unit >= cRawByte) return unit;
  return static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(unit), U_FOLD_CASE_DEFAULT));
}

void AppendUnit(std::string& out, uint32_t unit) {
  if (unit >= cRawByte) {
    out += static_cast<char>(unit - cRawByte);
  } else if (unit < 0x80) {
    out += static_cast<char>(unit);
  } else if (unit < 0x800) {
    out += static_cast<char>(0xC0 | (unit >> 6));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else if (unit < 0x10000) {
    out += static_cast<char>(0xE0 | (unit >> 12));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (unit >> 18));
    out += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (unit & 0x3F));
  }
}

}  // namespace

std::string FoldCase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUnit(out, FoldUnit(NextUnit(text, pos)));
  return out;
}

bool SameTextFold(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldUnit(NextUnit(a, i)) != FoldUnit(NextUnit(b, j))) return false;
  }
  // When one text is a prefix of the other the loop ends early, and only this check tells them
  // apart.
  return i == a.size() && j == b.size();
}
