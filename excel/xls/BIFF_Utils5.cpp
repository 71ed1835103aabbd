/*
 * Turns raw values of XLS records into numbers, error values and UTF-8 texts, and texts back into
 * string bodies. The functions keep no state, so they can be called in any order. The decoders of
 * two-byte text share Utf16LEToText, which cuts the count to the whole pairs present.
 */
#include "excel/xls/BIFF_Utils5.h"

#include <algorithm>
#include <cstring>

#include <unicode/ustring.h>

#include "core/UCharsetUtil.h"
#include "excel/model/Xw12Utils5.h"

// Example: 49383 has both low bits set; shifted right by 2 it is 12345, and divided by 100 it
// gives 123.45.
double DecodeRK(uint32_t value) {
  double d;
  if (value & 2u) {
    // The shift is done on the signed value, so negative integers keep their sign.
    d = static_cast<double>(static_cast<int32_t>(value) >> 2);
  } else {
    // The two flag bits are masked out, as they are not part of the number.
    const uint64_t bits = static_cast<uint64_t>(value & 0xFFFFFFFCu) << 32;
    std::memcpy(&d, &bits, sizeof d);
  }
  if (value & 1u) d /= 100;
  return d;
}

TXw12CellError ErrorCodeToCellError(uint8_t code) {
  switch (code) {
    case 0x00: return errNull;
    case 0x07: return errDiv0;
    case 0x0F: return errValue;
    case 0x17: return errRef;
    case 0x1D: return errName;
    case 0x24: return errNum;
    case 0x2A: return errNA;
    case 0x2B: return errGettingData;
    default: return errUnknown;
  }
}

std::string ErrorCodeToText(uint8_t code) {
  const TXw12CellError e = ErrorCodeToCellError(code);
  return e == errUnknown ? "#???" : Xw12ErrorTexts[e];
}

std::string ByteCharsToText(std::string_view bytes, int count) {
  std::string out;
  if (count <= 0) return out;
  const size_t n = std::min(bytes.size(), static_cast<size_t>(count));
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) AppendCodePointUtf8(out, static_cast<unsigned char>(bytes[i]));
  return out;
}

static std::string Utf16LEToText(std::string_view bytes, size_t chars) {
  chars = std::min(chars, bytes.size() / 2);
  std::u16string w(chars, u'\0');
  for (size_t i = 0; i < chars; ++i)
    w[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return Utf16ToUtf8(w);
}

std::string StringBodyToText(std::string_view body, int count) {
  if (count <= 0 || body.empty()) return {};
  const auto flags = static_cast<unsigned char>(body[0]);
  body.remove_prefix(1);
  if (flags == 1) return Utf16LEToText(body, static_cast<size_t>(count));
  return ByteCharsToText(body, count);
}

std::string ShortStringToText(std::string_view body, int count) {
  if (count <= 0 || body.empty()) return {};
  const auto flags = static_cast<unsigned char>(body[0]);
  const size_t n = static_cast<size_t>(count);
  if (flags == 1) return Utf16LEToText(body.substr(1), n);
  if (flags == 0) return AnsiToUtf8(body.substr(1, n));
  // The flags byte counts as a character here, hence n + 1: a count of 5 takes 6 bytes.
  return AnsiToUtf8(body.substr(0, n + 1));
}

std::string Utf16FieldToText(std::string_view bytes, int byteCount) {
  if (byteCount <= 0) return {};
  const size_t usable = std::min(bytes.size(), static_cast<size_t>(byteCount));
  // The byte count includes the closing NUL: 10 bytes are 5 units, of which at most 4 are text.
  size_t chars = static_cast<size_t>(byteCount) / 2;
  chars = chars > 0 ? chars - 1 : 0;
  chars = std::min(chars, usable / 2);
  for (size_t i = 0; i < chars; ++i)
    if (bytes[2 * i] == 0 && bytes[2 * i + 1] == 0) {
      chars = i;
      break;
    }
  return Utf16LEToText(bytes, chars);
}

std::string UpperText(std::string_view text) {
  const std::u16string w = Utf8ToUtf16(text);
  if (w.empty()) return {};
  // Full case mapping can lengthen a text ("ß" becomes "SS"), so there is room for three units for
  // each one given.
  std::u16string out(w.size() * 3 + 4, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  const int32_t n = u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                 reinterpret_cast<const UChar*>(w.data()), static_cast<int32_t>(w.size()), "root",
                                 &err);
  if (U_FAILURE(err)) return std::string(text);
  out.resize(static_cast<size_t>(n));
  return Utf16ToUtf8(out);
}

int ClampColorIndex(int index) { return index > 64 ? 64 : index; }

// False means the area lies wholly outside 256 columns by 65536 rows, and nothing is changed. An
// overlapping one is cut: columns 250 to 300 become 250 to 255.
bool ClampBIFFArea(int& col1, int& row1, int& col2, int& row2) {
  if (col1 > 255 || row1 > 65535 || col2 < 0 || row2 < 0) return false;
  if (col1 < 0) col1 = 0;
  if (row1 < 0) row1 = 0;
  if (col2 > 255) col2 = 255;
  if (row2 > 65535) row2 = 65535;
  return true;
}

// "A" gives the bytes 01 41 00. A character beyond U+FFFF becomes two units and so takes four
// bytes.
std::string TextToBIFFString16(std::string_view text) {
  std::string out(1, '\1');
  for (char16_t c : Utf8ToUtf16(text)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

std::string BytesToBIFFString8(uint8_t flags, std::string_view bytes) {
  std::string out(1, static_cast<char>(flags));
  out += bytes;
  return out;
}
