#include "excel/URC4.h"

#include <utility>

void TRC4::SetKey(const void* key, size_t keyLength) {
  const auto* k = static_cast<const uint8_t*>(key);
  for (int i = 0; i < 256; ++i) FS[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + FS[i] + (keyLength ? k[i % keyLength] : 0));
    std::swap(FS[i], FS[j]);
  }
  FI = 0;
  FJ = 0;
}

void TRC4::Apply(const void* source, void* target, size_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(target);
  uint8_t i = FI, j = FJ;
  for (size_t n = 0; n < count; ++n) {
    i = static_cast<uint8_t>(i + 1);
    const uint8_t si = FS[i];
    j = static_cast<uint8_t>(j + si);
    const uint8_t sj = FS[j];
    FS[i] = sj;
    FS[j] = si;
    out[n] = in[n] ^ FS[static_cast<uint8_t>(si + sj)];
  }
  FI = i;
  FJ = j;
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
