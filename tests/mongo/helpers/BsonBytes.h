#pragma once
// Hand-made BSON bytes for tests: documents put together element by element,
// so that codec tests compare against bytes written independently.
#include <cstdint>
#include <string>
#include <string_view>

namespace bsonbytes {

inline std::string I32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return std::string{char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
}

inline std::string I64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  std::string s;
  for (int i = 0; i < 8; ++i) s += char(u >> (8 * i));
  return s;
}

inline std::string CStr(std::string_view s) { return std::string(s) + '\0'; }

// A BSON string value: length, bytes, terminator.
inline std::string Str(std::string_view s) { return I32(static_cast<int32_t>(s.size() + 1)) + CStr(s); }

// One element: type byte, key, value bytes.
inline std::string El(uint8_t type, std::string_view key, const std::string& value) {
  return std::string(1, char(type)) + CStr(key) + value;
}

// A document (or array) of the given elements.
inline std::string Doc(const std::string& elements) {
  return I32(static_cast<int32_t>(elements.size() + 5)) + elements + '\0';
}

inline std::string Hex(std::string_view bytes) {
  static const char d[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

}  // namespace bsonbytes
