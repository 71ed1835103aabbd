#pragma once
// xxHash32: the 32-bit hash of member names and unified strings.
#include <cstddef>
#include <cstdint>
#include <string_view>

uint32_t xxHash32(const void* data, size_t length, uint32_t seed = 0) noexcept;

inline uint32_t xxHash32(std::string_view text, uint32_t seed = 0) noexcept {
  return xxHash32(text.data(), text.size(), seed);
}
