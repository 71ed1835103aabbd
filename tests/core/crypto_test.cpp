/*
 * Compares the digest, HMAC, PBKDF2 and Base64 functions with fixed expected values. The one-shot
 * digests are checked against known hex, and the incremental classes are then checked against
 * those one-shot functions, so the second test leans on the first. SHA, HMAC and PBKDF2 results go
 * through HexLower before comparison, while MD5Hex yields hex itself. Refused input is expected to
 * raise ECryptoError. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/UCrypto.h"

namespace {

struct DigestCase {
  std::string input;
  const char* md5;
  const char* sha1;
  const char* sha256;
};

std::string Million(char c) { return std::string(1000000, c); }

TEST(Crypto, DigestsMatchPublishedVectors) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
       "c12252ceda8be8994d5fa0290a47231c1d16aae3",
       "f7846f55cf23e14eebeab5b4e1550cad5b509e3348fbc4efa3a1413d393cb650"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732",
       "f371bc4a311f2b009eef952dd83ca80e2b60026c8e935592d0f9c308453c813e"},
      {Million('a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // The label is cut to 40 characters so that a failure on the million-character input does not
    // print all of it.
    SCOPED_TRACE(c.input.substr(0, 40));
    EXPECT_EQ(MD5Hex(c.input), c.md5);
    EXPECT_EQ(HexLower(SHA1(c.input)), c.sha1);
    EXPECT_EQ(HexLower(SHA256(c.input)), c.sha256);
  }
}

TEST(Crypto, IncrementalUpdatesGiveTheSameDigest) {
  std::string text;
  // The letter depends on the position, so a lost, repeated or swapped piece changes the digest.
  // The 1000 bytes make 15 full blocks of 64 and a rest of 40, which leaves Final a partly filled
  // block.
  for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
  // Split points around the 64-byte block boundary.
  for (size_t split : {size_t(0), size_t(1), size_t(55), size_t(56), size_t(63), size_t(64),
                       size_t(65), size_t(128), size_t(999)}) {
    SCOPED_TRACE(split);
    // Each split needs fresh objects, because Update adds to whatever the object has already taken
    // in. Split 0 makes the first piece empty, 65 leaves one byte over after a full block, and 999
    // leaves one byte for the second piece.
    TMD5 m;
    TSHA1 s1;
    TSHA256 s2;
    m.Update(text.substr(0, split));
    m.Update(text.substr(split));
    s1.Update(text.substr(0, split));
    s1.Update(text.substr(split));
    s2.Update(text.substr(0, split));
    s2.Update(text.substr(split));
    EXPECT_EQ(m.Final(), MD5(text));
    EXPECT_EQ(s1.Final(), SHA1(text));
    EXPECT_EQ(s2.Final(), SHA256(text));
  }
}

TEST(Crypto, HmacMatchesRfc4231And2202) {
  struct Case {
    std::string key, data;
    const char* sha1;
    const char* sha256;
  };
  // These keys are 20, 4 and 20 bytes long, shorter than the 64-byte block, so HMAC pads them with
  // zeros instead of hashing them.
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "125d7342b9ac11cd91a39af48aa17b4f63f175d3",
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexLower(HMACSHA1(c.key, c.data)), c.sha1);
    EXPECT_EQ(HexLower(HMACSHA256(c.key, c.data)), c.sha256);
  }
  // Keys longer than a block are hashed first.
  EXPECT_EQ(HexLower(HMACSHA1(std::string(80, '\xaa'),
                              "Test Using Larger Than Block-Size Key - Hash Key First")),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112");
  EXPECT_EQ(HexLower(HMACSHA256(std::string(131, '\xaa'),
                                "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

TEST(Crypto, Pbkdf2MatchesPublishedVectors) {
  // RFC 6070 for SHA-1.
  EXPECT_EQ(HexLower(PBKDF2SHA1("password", "salt", 1)), "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6");
  // A count of 2 is the smallest that XORs a second HMAC round into the first, which a count of 1
  // never does.
  EXPECT_EQ(HexLower(PBKDF2SHA1("password", "salt", 2)), "ea600e44311f192490414fa62d3027f05da0c066");
  EXPECT_EQ(HexLower(PBKDF2SHA1("password", "salt", 4096)),
            "4b007901b765489abead49d926f721d065a429c1");
  // The 25 bytes asked for exceed one 20-byte SHA-1 digest, so a second block is derived and only
  // its first 5 bytes are used.
  EXPECT_EQ(HexLower(PBKDF2SHA1("passwordPASSWORDpassword",
                                "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25)),
            "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
  // The explicit lengths 9 and 5 keep the embedded zero bytes. Built from the bare literals, the
  // strings would end at "pass" and "sa".
  EXPECT_EQ(HexLower(PBKDF2SHA1(std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16)),
            "56fa6aa75548099dcc37d7f03425e0c3");
  // SHA-256 vectors as published alongside RFC 7914's test data.
  EXPECT_EQ(HexLower(PBKDF2SHA256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // With no length given, the result is one whole digest, here 32 bytes or 64 hex digits.
  EXPECT_EQ(HexLower(PBKDF2SHA256("password", "salt", 1)),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_THROW(PBKDF2SHA1("p", "s", 0), ECryptoError);
}

TEST(Crypto, Base64RoundTripsAndRejectsGarbage) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x01", 4), "//4AAQ=="},
  };
  // The last pair covers bytes that are not text, including a zero, and the "/" of the alphabet.
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Encode(plain), encoded);
    EXPECT_EQ(Base64Decode(encoded), plain);
  }
  EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy"), "foobar");
  // Missing padding is accepted: three characters carry 18 bits, enough for two bytes.
  EXPECT_EQ(Base64Decode("Zm8"), "fo");
  // In turn: a character outside the alphabet, a lone character whose 6 bits cannot fill a byte,
  // data after padding, and a lone character after a full group of four.
  for (const char* bad : {"Zm9v!", "Z", "Zm=9", "Zm9vY"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Base64Decode(bad), ECryptoError);
  }
}

}  // namespace
