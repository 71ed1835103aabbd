/*
 * Converts a password between UTF-8 text and the hex text of its DES cipher. Encrypting narrows
 * each character to one byte, encrypts the bytes and writes two digits for each; decrypting runs
 * the same steps backwards. Both directions take the key from CipherKey, so changing it makes
 * already saved passwords unreadable.
 */
#include "core/UCryptUtil.h"

#include <cstdint>

#include "core/DESUnit.h"
#include "core/MD5Unit.h"
#include "core/UCharsetUtil.h"

namespace {

// Character codes 0..255 as UTF-8 text.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Two bytes hold every code from 0x80 to 0xFF: 0xE9 becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The DES key: the first eight characters of the MD5 text of "70869".
const std::string& CipherKey() {
  static const std::string key = MD5Unit::MD5Hex("70869").substr(0, 8);
  return key;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EncryptPassword(std::string_view text) {
  std::u16string chars = Utf8ToUtf16(text);
  // DecryptPassword strips trailing NUL characters as padding, so one that belonged to the
  // password would be lost on the way back.
  if (!chars.empty() && chars.back() == 0) throw Exception("Error: the last char is NULL char.");
  std::string bytes;
  bytes.reserve(chars.size());
  for (char16_t c : chars) {
    if (c > 0xFF)
      throw Exception("Error: the password holds a character above U+00FF, which cannot be saved.");
    bytes.push_back(static_cast<char>(c));
  }
  std::string cipher = DESEncryptText(bytes, CipherKey());
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(cipher.size() * 2);
  for (char ch : cipher) {
    // Made unsigned first, since a negative char would give a negative index into kDigits.
    unsigned char c = static_cast<unsigned char>(ch);
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 0xF]);
  }
  return hex;
}

std::string DecryptPassword(std::string_view hexText) {
  std::string bytes;
  bytes.reserve(hexText.size() / 2);
  for (size_t i = 0; i + 1 < hexText.size(); i += 2) {
    int hi = HexValue(hexText[i]);
    int lo = HexValue(hexText[i + 1]);
    if (hi < 0 || lo < 0) throw Exception("Error: not a Hex String");
    bytes.push_back(static_cast<char>((hi << 4) | lo));
  }
  std::string plain = DESDecryptText(bytes, CipherKey());
  while (!plain.empty() && plain.back() == '\0') plain.pop_back();
  // The decrypted bytes are character codes, not UTF-8, so codes from 0x80 up must be expanded
  // again.
  return Latin1ToUtf8(plain);
}
