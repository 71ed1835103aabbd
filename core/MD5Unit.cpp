/*
 * Hashes a text through its UTF-16LE bytes and returns upper-case hex.
 */
#include "core/MD5Unit.h"

#include <cctype>

#include "core/UCharsetUtil.h"
#include "core/UCrypto.h"


namespace MD5Unit {

std::string MD5Hex(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size() * 2);
  for (char16_t u : units) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  // For "abcd" the eight bytes 61 00 62 00 63 00 64 00 are cut to 61 00 62 00.
  bytes.resize(units.size());
  std::string hex = HexLower(MD5(bytes));
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace MD5Unit
