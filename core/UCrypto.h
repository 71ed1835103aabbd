#pragma once
// Message digests, HMAC, PBKDF2 and base64 of our own (no external crypto
// library). Digests are returned as raw bytes in a std::string; HexLower
// turns them into the usual lower-case hex text.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(ECryptoError, Exception);

// Incremental digests: Update any number of times, then Final once (the
// object may be Reset and reused).
class TMD5 {
 public:
  static constexpr size_t DigestSize = 16;
  TMD5() { Reset(); }
  void Reset();
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  std::string Final();

 private:
  void Block(const uint8_t* p);
  uint32_t FState[4];
  uint64_t FLength;
  uint8_t FBuffer[64];
  size_t FUsed;
};

class TSHA1 {
 public:
  static constexpr size_t DigestSize = 20;
  static constexpr size_t BlockSize = 64;
  TSHA1() { Reset(); }
  void Reset();
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  std::string Final();

 private:
  void Block(const uint8_t* p);
  uint32_t FState[5];
  uint64_t FLength;
  uint8_t FBuffer[64];
  size_t FUsed;
};

class TSHA256 {
 public:
  static constexpr size_t DigestSize = 32;
  static constexpr size_t BlockSize = 64;
  TSHA256() { Reset(); }
  void Reset();
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  std::string Final();

 private:
  void Block(const uint8_t* p);
  uint32_t FState[8];
  uint64_t FLength;
  uint8_t FBuffer[64];
  size_t FUsed;
};

// One-shot digests (raw bytes).
std::string MD5(std::string_view data);
std::string SHA1(std::string_view data);
std::string SHA256(std::string_view data);

// Lower-case hex of bytes, e.g. HexLower(MD5("")) == "d41d8cd98f00b204e9800998ecf8427e".
std::string HexLower(std::string_view bytes);
// MD5 as lower-case hex text.
std::string MD5Hex(std::string_view data);

// HMAC (RFC 2104), raw bytes.
std::string HMACSHA1(std::string_view key, std::string_view data);
std::string HMACSHA256(std::string_view key, std::string_view data);

// PBKDF2 (RFC 8018) over HMAC-SHA-1 / HMAC-SHA-256; keyLength 0 means the
// digest size. Raises ECryptoError when iterations is 0.
std::string PBKDF2SHA1(std::string_view password, std::string_view salt, uint32_t iterations,
                       size_t keyLength = 0);
std::string PBKDF2SHA256(std::string_view password, std::string_view salt, uint32_t iterations,
                         size_t keyLength = 0);

// Standard base64 with "=" padding (RFC 4648).
std::string Base64Encode(std::string_view bytes);
// Decodes standard base64; white space is skipped, padding may be left out.
// Raises ECryptoError("invalid base64 text") on any other character or a
// malformed length.
std::string Base64Decode(std::string_view text);
