#include "excel/URC4.h"

#include <cstring>
#include <utility>

void TRC4::SetKey(const void* key, size_t keyLength) {
  const auto* k = static_cast<const uint8_t*>(key);
  uint32_t* s = FS;
  for (uint32_t i = 0; i < 256; ++i) s[i] = i;
  uint32_t j = 0;
  size_t at = 0;  // the key byte, counted round without a division
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t kb = keyLength ? k[at] : 0;
    if (++at >= keyLength) at = 0;
    const uint32_t si = s[i];
    j = (j + si + kb) & 0xFF;
    s[i] = s[j];
    s[j] = si;
  }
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
    out[n] = static_cast<uint8_t>(in[n] ^ s[(si + sj) & 0xFF]);
  }
  FI = i;
  FJ = j;
}

void TRC4::Apply(void* data, size_t count) { Apply(data, data, count); }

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
