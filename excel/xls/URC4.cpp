/*
 * Mixes a key into a 256-entry table of byte values and XORs data with the bytes drawn from it.
 * SetKey has to run before Apply or Skip, which then advance the same table and two indexes, so
 * splitting a buffer over several calls gives the same output as one call. KeyStreamPair uses no
 * object and keeps two tables on the stack.
 */
#include "excel/xls/URC4.h"

#include <cstring>
#include <utility>

namespace {

// The key bytes repeated to the 256 bytes the key schedule takes.
void RepeatKey(const void* key, size_t keyLength, uint8_t (&out)[256]) {
  const auto* k = static_cast<const uint8_t*>(key);
  // A short key wraps round: with 5 bytes, out[5] is k[0] again. A length of zero is tested first
  // because the modulo would divide by zero.
  for (size_t i = 0; i < 256; ++i) out[i] = keyLength ? k[i % keyLength] : 0;
}

}  // namespace

void TRC4::SetKey(const void* key, size_t keyLength) {
  uint8_t k[256];
  RepeatKey(key, keyLength, k);
  uint32_t* s = FS;
  for (uint32_t i = 0; i < 256; ++i) s[i] = i;
  uint32_t j = 0;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t si = s[i];
    j = (j + si + k[i]) & 0xFF;
    s[i] = s[j];
    s[j] = si;
  }
  // A reused object must start again at the first keystream byte.
  FI = 0;
  FJ = 0;
}

// The state is kept in 32-bit slots: byte-sized slots make every swap a
// partial store that the next load waits for.
void TRC4::Apply(const void* source, void* target, size_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(target);
  uint32_t* s = FS;
  uint32_t i = FI, j = FJ;
  for (size_t n = 0; n < count; ++n) {
    i = (i + 1) & 0xFF;
    const uint32_t si = s[i];
    j = (j + si) & 0xFF;
    const uint32_t sj = s[j];
    s[i] = sj;
    s[j] = si;
    // The sum si + sj indexes the table after the swap. in[n] is read before out[n] is written, so
    // source and target may be the same buffer.
    out[n] = static_cast<uint8_t>(in[n] ^ s[(si + sj) & 0xFF]);
  }
  FI = i;
  FJ = j;
}

void TRC4::Apply(void* data, size_t count) { Apply(data, data, count); }

// Makes the same swaps as Apply, since later keystream bytes depend on them.
void TRC4::Skip(size_t count) {
  uint32_t* s = FS;
  uint32_t i = FI, j = FJ;
  for (size_t n = 0; n < count; ++n) {
    i = (i + 1) & 0xFF;
    const uint32_t si = s[i];
    j = (j + si) & 0xFF;
    s[i] = s[j];
    s[j] = si;
  }
  FI = i;
  FJ = j;
}

void TRC4::KeyStreamPair(const void* key1, size_t keyLength1, const void* key2, size_t keyLength2, uint8_t* out1,
                         uint8_t* out2, size_t length) {
  uint8_t k1[256], k2[256];
  RepeatKey(key1, keyLength1, k1);
  RepeatKey(key2, keyLength2, k2);
  uint32_t a[256], b[256];
  for (uint32_t i = 0; i < 256; ++i) a[i] = b[i] = i;
  uint32_t ja = 0, jb = 0;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t sa = a[i], sb = b[i];
    ja = (ja + sa + k1[i]) & 0xFF;
    jb = (jb + sb + k2[i]) & 0xFF;
    a[i] = a[ja];
    a[ja] = sa;
    b[i] = b[jb];
    b[jb] = sb;
  }
  // One i serves both ciphers, which step it alike.
  ja = jb = 0;
  uint32_t i = 0;
  // Unrolled, the steps of both ciphers overlap across iterations too.
#pragma GCC unroll 4
  for (size_t n = 0; n < length; ++n) {
    i = (i + 1) & 0xFF;
    const uint32_t sa = a[i], sb = b[i];
    ja = (ja + sa) & 0xFF;
    jb = (jb + sb) & 0xFF;
    const uint32_t ta = a[ja], tb = b[jb];
    a[i] = ta;
    a[ja] = sa;
    b[i] = tb;
    b[jb] = sb;
    out1[n] = static_cast<uint8_t>(a[(sa + ta) & 0xFF]);
    out2[n] = static_cast<uint8_t>(b[(sb + tb) & 0xFF]);
  }
}
