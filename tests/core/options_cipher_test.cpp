// The saved-password cipher: DES and MD5 against published vectors, and the
// stored form of passwords.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/DESUnit.h"
#include "core/MD5Unit.h"
#include "core/UCryptUtil.h"

namespace {

// Reads two digits per step, so "4E6F" becomes the bytes 4E and 6F. The test i + 1 < size drops a
// single last digit, and text that does not begin with a hex digit makes std::stoi throw.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The loop variable is unsigned so that a byte such as 0x85 gives the indexes 8 and 5. As a signed
// char it would be negative, and the shift would index before the table.
std::string ToHex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(d[c >> 4]);
    out.push_back(d[c & 15]);
  }
  return out;
}

// Hex texts of 16 digits, which is one 8-byte DES block or key. The cipher text is compared as
// text, so it has to be in the upper case that ToHex writes.
struct DesVector {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Published single-DES known answers.
const DesVector kDesVectors[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
};

TEST(DESUnit, PublishedVectorsEncryptAndDecrypt) {
  for (const DesVector& v : kDesVectors) {
    std::string key = FromHex(v.key), plain = FromHex(v.plain);
    uint8_t out[8], back[8];
    DESEncryptBlock(reinterpret_cast<const uint8_t*>(key.data()),
                    reinterpret_cast<const uint8_t*>(plain.data()), out);
    // The length 8 is given because a block may hold zero bytes, where a string built from the
    // pointer alone would end.
    EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(out), 8)), v.cipher) << v.key << " " << v.plain;
    DESDecryptBlock(reinterpret_cast<const uint8_t*>(key.data()), out, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8), plain);
    EXPECT_EQ(ToHex(DESEncryptText(plain, key)), v.cipher);
    // Some plain blocks are all zero bytes and must come back as eight bytes, so DESDecryptText
    // does not strip the padding.
    EXPECT_EQ(DESDecryptText(FromHex(v.cipher), key), plain);
  }
}

TEST(DESUnit, TextPadsWithZeroBytesAndShortKeys) {
  // A short key is padded with zero bytes; a short text too.
  EXPECT_EQ(DESEncryptText("Now is t", std::string("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8)),
            FromHex("3FA40E8A984D4815"));
  // The explicit lengths keep the zero bytes in the literals. Without them both sides would be the
  // short "ab" and "k", and the check would prove nothing.
  EXPECT_EQ(DESEncryptText("ab", "k"), DESEncryptText(std::string("ab\0\0\0\0\0\0", 8), std::string("k\0\0\0\0\0\0\0", 8)));
  // No text means no block at all, not one block of padding.
  EXPECT_EQ(DESEncryptText("", "k"), "");
  // Decrypting drops a last partial block.
  std::string two = DESEncryptText("12345678abcdefgh", "key");
  // The input is 16 + 3 bytes, so two whole blocks are decrypted and "xyz" is left out.
  EXPECT_EQ(DESDecryptText(two + "xyz", "key"), "12345678abcdefgh");
}

TEST(MD5Unit, DigestOverTheUtf16FormCutToTheCharacterCount) {
  // An empty password leaves no bytes to hash, so this is the standard MD5 digest of the empty
  // message.
  EXPECT_EQ(MD5Unit::MD5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  // "70869": five characters, so the digest covers the bytes 37 00 30 00 38.
  EXPECT_EQ(MD5Unit::MD5Hex("70869"), "196C4E23EC1E30DC3455A1673570A93C");
}

struct CipherCase {
  const char* plain;
  const char* hex;
};

// Checks both directions against fixed texts, because a round trip alone would still pass if the
// stored form changed and saved passwords became unreadable. Nine characters need a second block,
// hence 32 digits for "abcdefghi".
TEST(UCryptUtil, StoredFormOfPasswords) {
  const CipherCase cases[] = {
      {"", ""},
      {"abcde", "3b33f2d1c68c272f"},
      {"password", "5bbe0ef753b69642"},
      {"abcdefghi", "de5d46581aac84ea4323e94f983556a6"},
  };
  for (const CipherCase& c : cases) {
    EXPECT_EQ(EncryptPassword(c.plain), c.hex) << c.plain;
    EXPECT_EQ(DecryptPassword(c.hex), c.plain) << c.hex;
  }
}

TEST(UCryptUtil, RoundTripsAndLengths) {
  // The lengths lie on both sides of the 8-character block limits, and the accented text holds
  // characters up to U+00FF that take two bytes each in UTF-8.
  const char* passwords[] = {"a", "abcde", "abcdefgh", "abcdefghi", "p@ss w0rd!", "caf\xC3\xA9 \xC3\xBF",
                             "exactly sixteen!"};
  for (const char* p : passwords) {
    std::string hex = EncryptPassword(p);
    size_t chars = 0;
    // Counts characters, not bytes: a UTF-8 continuation byte has the top bits 10 and is skipped.
    for (unsigned char c : std::string(p)) chars += (c & 0xC0) != 0x80;
    // Rounds up to whole blocks of 8 bytes, each written as 16 digits. Nine characters give (9 +
    // 7) / 8 = 2 blocks, so 32 digits.
    EXPECT_EQ(hex.size(), (chars + 7) / 8 * 16) << p;
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DecryptPassword(hex), p);
  }
}

TEST(UCryptUtil, UpperCaseHexAndOddLengthsDecrypt) {
  EXPECT_EQ(DecryptPassword("3BB13D58BB6974C5"), "abcde");
  EXPECT_EQ(DecryptPassword("3b30M9z0E26d198n"), "abcde");
  // A last single digit and a last partial block are ignored.
  EXPECT_EQ(DecryptPassword("3bfe25788bd1e8287"), "abcde");
  // Twenty digits are ten bytes: the first eight form the block, and the last two are dropped.
  EXPECT_EQ(DecryptPassword("3bea92df92ee09fb3a39"), "abcde");
}

TEST(UCryptUtil, Failures) {
  struct Case {
    // A std::string, since the first input ends in a zero byte that a plain C string would lose.
    std::string input;
    bool encrypt;
    const char* message;
  };
  const Case cases[] = {
      {std::string("abc\0", 4), true, "Error: the last char is NULL char."},
      {"\xE2\x82\xAC", true, "Error: the password holds a character above U+00FF, which cannot be saved."},
      {"3b33f2d1c68c272g", false, "Error: not a Hex String"},
      {"zz", false, "Error: not a Hex String"},
  };
  // A text ending in a zero byte could not be told from padding after decryption, so it is
  // refused. One bad digit at the very end is enough to refuse the whole hex text.
  for (const Case& c : cases) {
    try {
      if (c.encrypt) EncryptPassword(c.input);
      else DecryptPassword(c.input);
      // Reached only when neither call throws. ADD_FAILURE does not leave the test, so the
      // remaining cases still run.
      ADD_FAILURE() << "no failure for " << c.input;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
