/*
 * Computes MD5, SHA-1 and SHA-256 digests, HMAC and PBKDF2 on top of them, and hex and base64
 * text. Each digest class supplies only its start values and its 64-byte Block step; Feed cuts the
 * input into blocks and Pad closes the message. Update may be called repeatedly, then Final
 * returns the raw digest and resets the object for the next message. Hmac and Pbkdf2 are templates
 * over the digest class and rely on its 64-byte block and, in Pbkdf2, on copying a partly fed
 * object.
 */
#include "core/UCrypto.h"

#include <algorithm>
#include <cstring>

namespace {

// n must stay within 1 to 31 in both rotations, because a shift by 32 is undefined. The callers
// here use constants from 1 to 30.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t Ror(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Built byte by byte, so neither the byte order of the machine nor the alignment of p matters. The
// bytes 01 02 03 04 load as 0x04030201 here and as 0x01020304 in LoadBE.
inline uint32_t LoadLE(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t LoadBE(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void StoreLE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void StoreBE(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}

// Shared block buffering of the three Merkle-Damgard digests.
template <typename Digest>
void Feed(Digest& d, uint8_t* buffer, size_t& used, uint64_t& length, const void* data,
          size_t size) {
  // An empty input may come with a null pointer, which must not reach memcpy.
  if (size == 0) return;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  length += size;
  // A partly filled buffer is completed first to keep the bytes in order. With 60 bytes waiting
  // and 100 arriving, 4 complete the block, 64 are hashed directly and 32 are left in the buffer.
  if (used) {
    size_t take = std::min(size, size_t(64) - used);
    std::memcpy(buffer + used, p, take);
    used += take; p += take; size -= take;
    // The input ran out before the block was full; hashing now would take in stale bytes.
    if (used < 64) return;
    d(buffer);
    used = 0;
  }
  // Whole blocks are read straight from the caller's memory without a copy.
  while (size >= 64) {
    d(p);
    p += 64; size -= 64;
  }
  if (size) {
    std::memcpy(buffer, p, size);
    used = size;
  }
}

// Pads the final block; the bit length goes little-endian (MD5) or big-endian.
template <typename Digest>
void Pad(Digest& d, uint8_t* buffer, size_t used, uint64_t length, bool bigEndian) {
  // length counts message bytes only; it is taken before padding, which must not be included.
  uint64_t bits = length * 8;
  // There is always room for this byte, since Feed never leaves a full buffer behind.
  buffer[used++] = 0x80;
  // The last 8 bytes of the final block are kept for the length. A 55-byte rest still fits with
  // its marker, while a 56-byte rest reaches 57 and needs an extra block.
  if (used > 56) {
    std::memset(buffer + used, 0, 64 - used);
    d(buffer);
    used = 0;
  }
  std::memset(buffer + used, 0, 56 - used);
  // A 3-byte message has 24 bits: the 0x18 lands in byte 63 when big-endian and in byte 56 when
  // little-endian.
  for (int i = 0; i < 8; ++i)
    buffer[56 + i] = bigEndian ? uint8_t(bits >> (56 - 8 * i)) : uint8_t(bits >> (8 * i));
  d(buffer);
}

// One constant for each step of TMD5::Block, picked by the step index, so the order matters as
// much as the values.
const uint32_t kMD5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation for each step: a row serves one round of 16 steps and repeats its four amounts.
const int kMD5S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

const uint32_t kSHA256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

template <typename H>
std::string Hmac(std::string_view key, std::string_view data) {
  uint8_t k[64] = {};
  // Brings the key to exactly one block. A longer key is replaced by its digest, a key of 64 bytes
  // is used as it is, and the rest of k stays zero from its initializer.
  if (key.size() > 64) {
    H h;
    h.Update(key);
    std::string d = h.Final();
    std::memcpy(k, d.data(), d.size());
  } else {
    std::memcpy(k, key.data(), key.size());
  }
  uint8_t ipad[64], opad[64];
  // The same key block gives two different prefixes, one for the inner and one for the outer hash.
  for (int i = 0; i < 64; ++i) {
    ipad[i] = k[i] ^ 0x36;
    opad[i] = k[i] ^ 0x5c;
  }
  H inner;
  inner.Update(ipad, 64);
  inner.Update(data);
  std::string ih = inner.Final();
  // The outer hash covers the raw inner digest, not its hex text.
  H outer;
  outer.Update(opad, 64);
  outer.Update(ih);
  return outer.Final();
}

template <typename H>
std::string Pbkdf2(std::string_view password, std::string_view salt, uint32_t iterations,
                   size_t keyLength) {
  if (iterations == 0) throw ECryptoError("PBKDF2: iteration count must be at least 1");
  // A length of 0 asks for one whole digest: 20 bytes with SHA-1, 32 with SHA-256.
  if (keyLength == 0) keyLength = H::DigestSize;
  // Keyed pads computed once; each iteration then costs two block updates.
  uint8_t k[64] = {};
  // The same key preparation as in Hmac, repeated here so that the padded states can be kept.
  if (password.size() > 64) {
    H h;
    h.Update(password);
    std::string d = h.Final();
    std::memcpy(k, d.data(), d.size());
  } else {
    std::memcpy(k, password.data(), password.size());
  }
  uint8_t ipad[64], opad[64];
  for (int i = 0; i < 64; ++i) {
    ipad[i] = k[i] ^ 0x36;
    opad[i] = k[i] ^ 0x5c;
  }
  // Each base object has taken in exactly one pad block. The lambda below works on copies, so the
  // bases must not be updated or finalized after this point.
  H innerBase, outerBase;
  innerBase.Update(ipad, 64);
  outerBase.Update(opad, 64);
  // Takes the message in two parts, so the salt and the block number need not be joined into a new
  // string.
  auto mac = [&](std::string_view msg, std::string_view msg2) {
    H inner = innerBase;
    inner.Update(msg);
    inner.Update(msg2);
    std::string ih = inner.Final();
    H outer = outerBase;
    outer.Update(ih);
    return outer.Final();
  };
  std::string out;
  out.reserve(keyLength + H::DigestSize);
  // Block numbers start at 1. A 50-byte key with SHA-256 takes two blocks, 64 bytes, of which the
  // last 14 are cut off below.
  for (uint32_t block = 1; out.size() < keyLength; ++block) {
    // The block number goes in big-endian, as PBKDF2 requires; block 1 is 00 00 00 01.
    char be[4] = {char(block >> 24), char(block >> 16), char(block >> 8), char(block)};
    std::string u = mac(salt, std::string_view(be, 4));
    std::string t = u;
    // Starts at 1 because the first round is already in u and t, so an iteration count of 1 skips
    // the loop. Each round hashes the previous u, while t gathers the XOR of them all.
    for (uint32_t i = 1; i < iterations; ++i) {
      u = mac(u, {});
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    out += t;
  }
  out.resize(keyLength);
  return out;
}

}  // namespace

// ---- MD5 ----

void TMD5::Reset() {
  FState[0] = 0x67452301; FState[1] = 0xefcdab89; FState[2] = 0x98badcfe; FState[3] = 0x10325476;
  FLength = 0;
  FUsed = 0;
}

// p must point to 64 readable bytes. Only FState changes; the length and the buffer belong to Feed
// and Pad.
void TMD5::Block(const uint8_t* p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) m[i] = LoadLE(p + 4 * i);
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each round of 16 steps has its own mixing function and its own order of reading the message
    // words. Step 16 reads word (5 * 16 + 1) & 15 = 1, and step 32 reads word (3 * 32 + 5) & 15 =
    // 5.
    if (i < 16) { f = (b & c) | (~b & d); g = i; }
    else if (i < 32) { f = (d & b) | (~d & c); g = (5 * i + 1) & 15; }
    else if (i < 48) { f = b ^ c ^ d; g = (3 * i + 5) & 15; }
    else { f = c ^ (b | ~d); g = (7 * i) & 15; }
    // d is overwritten before a can take it, so its old value is saved here.
    uint32_t tmp = d;
    d = c;
    c = b;
    // Unsigned arithmetic wraps at 32 bits, which the algorithm depends on. a is still the old
    // value at this point.
    b = b + Rol(a + f + kMD5K[i] + m[g], kMD5S[i]);
    a = tmp;
  }
  // The result is added to the state from before the block, not stored over it; this chains the
  // blocks together.
  FState[0] += a; FState[1] += b; FState[2] += c; FState[3] += d;
}

void TMD5::Update(const void* data, size_t size) {
  auto blk = [this](const uint8_t* p) { Block(p); };
  // How the input is split over calls does not affect the digest, as Feed carries the rest over in
  // FBuffer.
  Feed(blk, FBuffer, FUsed, FLength, data, size);
}

std::string TMD5::Final() {
  auto blk = [this](const uint8_t* p) { Block(p); };
  // MD5 is the one digest here with a little-endian length and little-endian output words.
  Pad(blk, FBuffer, FUsed, FLength, false);
  std::string out(DigestSize, '\0');
  for (int i = 0; i < 4; ++i) StoreLE(reinterpret_cast<uint8_t*>(&out[4 * i]), FState[i]);
  // Padding has used up the state, so without this reset the next message would start from the old
  // one.
  Reset();
  return out;
}

// ---- SHA-1 ----

void TSHA1::Reset() {
  FState[0] = 0x67452301; FState[1] = 0xEFCDAB89; FState[2] = 0x98BADCFE;
  FState[3] = 0x10325476; FState[4] = 0xC3D2E1F0;
  FLength = 0;
  FUsed = 0;
}

void TSHA1::Block(const uint8_t* p) {
  uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE(p + 4 * i);
  // Each new word depends on earlier ones, so they must be filled in rising order: w[16] comes
  // from w[13], w[8], w[2] and w[0].
  for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3], e = FState[4];
  for (int i = 0; i < 80; ++i) {
    uint32_t f, k;
    // The function and the constant change every 20 steps; the second and fourth ranges share the
    // function and differ only in k.
    if (i < 20) { f = (b & c) | (~b & d); k = 0x5A827999; }
    else if (i < 40) { f = b ^ c ^ d; k = 0x6ED9EBA1; }
    else if (i < 60) { f = (b & c) | (b & d) | (c & d); k = 0x8F1BBCDC; }
    else { f = b ^ c ^ d; k = 0xCA62C1D6; }
    // Computed before the registers move, because it needs the old a and e.
    uint32_t t = Rol(a, 5) + f + e + k + w[i];
    e = d; d = c; c = Rol(b, 30); b = a; a = t;
  }
  FState[0] += a; FState[1] += b; FState[2] += c; FState[3] += d; FState[4] += e;
}

void TSHA1::Update(const void* data, size_t size) {
  auto blk = [this](const uint8_t* p) { Block(p); };
  Feed(blk, FBuffer, FUsed, FLength, data, size);
}

std::string TSHA1::Final() {
  auto blk = [this](const uint8_t* p) { Block(p); };
  Pad(blk, FBuffer, FUsed, FLength, true);
  std::string out(DigestSize, '\0');
  for (int i = 0; i < 5; ++i) StoreBE(reinterpret_cast<uint8_t*>(&out[4 * i]), FState[i]);
  Reset();
  return out;
}

// ---- SHA-256 ----

void TSHA256::Reset() {
  const uint32_t init[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(FState, init, sizeof init);
  FLength = 0;
  FUsed = 0;
}

void TSHA256::Block(const uint8_t* p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE(p + 4 * i);
  // Extends 16 message words to 64: w[16] is built from w[0], w[1], w[9] and w[14].
  for (int i = 16; i < 64; ++i) {
    // The last term of s0 and of s1 is a plain shift, not a rotation; the bits shifted out are
    // meant to drop.
    uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
  uint32_t e = FState[4], f = FState[5], g = FState[6], h = FState[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t S1 = Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25);
    uint32_t ch = (e & f) ^ (~e & g);
    uint32_t t1 = h + S1 + ch + kSHA256K[i] + w[i];
    uint32_t S0 = Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22);
    uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = S0 + maj;
    // Assigned from h upwards so that each register takes its neighbour's old value. t1 is used
    // twice, in the new e and the new a.
    h = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
  }
  FState[0] += a; FState[1] += b; FState[2] += c; FState[3] += d;
  FState[4] += e; FState[5] += f; FState[6] += g; FState[7] += h;
}

void TSHA256::Update(const void* data, size_t size) {
  auto blk = [this](const uint8_t* p) { Block(p); };
  Feed(blk, FBuffer, FUsed, FLength, data, size);
}

std::string TSHA256::Final() {
  auto blk = [this](const uint8_t* p) { Block(p); };
  Pad(blk, FBuffer, FUsed, FLength, true);
  std::string out(DigestSize, '\0');
  for (int i = 0; i < 8; ++i) StoreBE(reinterpret_cast<uint8_t*>(&out[4 * i]), FState[i]);
  Reset();
  return out;
}

// ---- one-shot helpers ----

std::string MD5(std::string_view data) {
  // The one-shot helpers return raw bytes that may include zeros; HexLower makes printable text of
  // them.
  TMD5 h;
  h.Update(data);
  return h.Final();
}

std::string SHA1(std::string_view data) {
  TSHA1 h;
  h.Update(data);
  return h.Final();
}

std::string SHA256(std::string_view data) {
  TSHA256 h;
  h.Update(data);
  return h.Final();
}

std::string HexLower(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The loop variable is unsigned so that bytes from 0x80 up index the table correctly: 0xAF gives
  // "af".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string MD5Hex(std::string_view data) { return HexLower(MD5(data)); }

std::string HMACSHA1(std::string_view key, std::string_view data) { return Hmac<TSHA1>(key, data); }
std::string HMACSHA256(std::string_view key, std::string_view data) {
  return Hmac<TSHA256>(key, data);
}

std::string PBKDF2SHA1(std::string_view password, std::string_view salt, uint32_t iterations,
                       size_t keyLength) {
  return Pbkdf2<TSHA1>(password, salt, iterations, keyLength);
}

std::string PBKDF2SHA256(std::string_view password, std::string_view salt, uint32_t iterations,
                         size_t keyLength) {
  return Pbkdf2<TSHA256>(password, salt, iterations, keyLength);
}

// ---- base64 ----

std::string Base64Encode(std::string_view bytes) {
  static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started group of three bytes takes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form 24 bits, read as four groups of six: "Man" gives "TWFu".
    uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += table[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One byte fills two characters, the second ending in four zero bits: "M" gives "TQ==".
  if (rest == 1) {
    uint32_t v = uint32_t(p[i]) << 16;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    // Two bytes fill three characters, the last ending in two zero bits: "Ma" gives "TWE=".
    uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    out += table[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t acc = 0;
  int bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : text) {
    // White space is skipped anywhere, so text broken into lines decodes too.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // Padding adds no bits and is not required: "TQ" and "TQ==" both give "M". Once it is seen,
    // any further data character is an error.
    if (c == '=') {
      padding = true;
      continue;
    }
    int v = value(c);
    if (v < 0 || padding) throw ECryptoError("invalid base64 text");
    // Bits already written stay in acc above the pending ones; they shift out at the top, and the
    // mask below hides them.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    ++count;
    // For "TWFu" the count runs 6, 12, 10, 8: the last three characters each complete a byte and
    // leave 4, 2 and 0 bits.
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xff);
    }
  }
  // A single character left over holds six bits, too few for a byte, so no valid encoding ends
  // that way.
  if (count % 4 == 1) throw ECryptoError("invalid base64 text");
  return out;
}
