/*
 * Computes the 32-bit xxHash of a byte range. Input is folded sixteen bytes at a time into four
 * accumulators, what is left goes in by fours and then singly, and a last mix of shifts and
 * multiplications spreads the bits. Words are read as little-endian, so the same bytes hash alike
 * on every host.
 */
#include "jsXXHash.h"

#include <cstring>

namespace {

constexpr uint32_t kPrime1 = 0x9E3779B1u;
constexpr uint32_t kPrime2 = 0x85EBCA77u;
constexpr uint32_t kPrime3 = 0xC2B2AE3Du;
constexpr uint32_t kPrime4 = 0x27D4EB2Fu;
constexpr uint32_t kPrime5 = 0x165667B1u;

// r must be 1 to 31, since a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Little-endian load whatever the host order.
inline uint32_t Read32(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t Round(uint32_t acc, uint32_t input) {
  acc += input * kPrime2;
  acc = Rotl(acc, 13);
  return acc * kPrime1;
}

}  // namespace

uint32_t xxHash32(const void* data, size_t length, uint32_t seed) noexcept {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  const unsigned char* const end = p + length;
  uint32_t acc;
  if (length >= 16) {
    uint32_t v1 = seed + kPrime1 + kPrime2;
    uint32_t v2 = seed + kPrime2;
    uint32_t v3 = seed;
    uint32_t v4 = seed - kPrime1;
    // Valid only because length is at least 16. Each pass needs 16 bytes left, so 35 bytes take
    // two passes and leave 3 for the byte loop.
    const unsigned char* const limit = end - 16;
    do {
      v1 = Round(v1, Read32(p));
      v2 = Round(v2, Read32(p + 4));
      v3 = Round(v3, Read32(p + 8));
      v4 = Round(v4, Read32(p + 12));
      p += 16;
    } while (p <= limit);
    acc = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
  } else {
    acc = seed + kPrime5;
  }
  acc += static_cast<uint32_t>(length);
  while (p + 4 <= end) {
    acc += Read32(p) * kPrime3;
    acc = Rotl(acc, 17) * kPrime4;
    p += 4;
  }
  while (p < end) {
    acc += (*p) * kPrime5;
    acc = Rotl(acc, 11) * kPrime1;
    ++p;
  }
  acc ^= acc >> 15;
  acc *= kPrime2;
  acc ^= acc >> 13;
  acc *= kPrime3;
  acc ^= acc >> 16;
  return acc;
}
