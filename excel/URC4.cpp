#include "excel/URC4.h"

#include <cstring>
#include <utility>

void TRC4::SetKey(const void* key, size_t keyLength) {
  const auto* k = static_cast<const uint8_t*>(key);
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint32_t j = 0;
  size_t at = 0;  // the key byte, counted round without a division
  for (int i = 0; i < 256; ++i) {
    const uint8_t kb = keyLength ? k[at] : 0;
    if (++at >= keyLength) at = 0;
    const uint8_t si = s[i];
    j = (j + si + kb) & 0xFF;
    s[i] = s[j];
    s[j] = si;
  }
  std::memcpy(FS, s, sizeof s);
  FI = 0;
  FJ = 0;
}

void TRC4::Apply(const void* source, void* target, size_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(target);
  // A local copy of the state: the output pointer cannot alias it, so the
  // compiler keeps the loop free of reloads.
  uint8_t s[256];
  std::memcpy(s, FS, sizeof s);
  uint32_t i = FI, j = FJ;
  for (size_t n = 0; n < count; ++n) {
    i = (i + 1) & 0xFF;
    const uint32_t si = s[i];
    j = (j + si) & 0xFF;
    const uint32_t sj = s[j];
    s[i] = static_cast<uint8_t>(sj);
    s[j] = static_cast<uint8_t>(si);
    out[n] = in[n] ^ s[(si + sj) & 0xFF];
  }
  std::memcpy(FS, s, sizeof s);
  FI = static_cast<uint8_t>(i);
  FJ = static_cast<uint8_t>(j);
}

void TRC4::Apply(void* data, size_t count) { Apply(data, data, count); }

void TRC4::Skip(size_t count) {
  uint8_t i = FI, j = FJ;
  for (size_t n = 0; n < count; ++n) {
    i = static_cast<uint8_t>(i + 1);
    const uint8_t si = FS[i];
    j = static_cast<uint8_t>(j + si);
    FS[i] = FS[j];
    FS[j] = si;
  }
  FI = i;
  FJ = j;
}
