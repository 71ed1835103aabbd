#include "core/UFloatText.h"

#include <charconv>
#include <cmath>
#include <cstring>

std::string FloatToText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // "[-]d.dddddddddddddde[+-]x…": 15 significant digits and the exponent.
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
  const char* p = sci;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  digits[0] = p[0];
  std::memcpy(digits + 1, p + 2, 14);
  const char* exp = p + 17;
  if (*exp == '+') ++exp;
  int exponent = 0;
  std::from_chars(exp, res.ptr, exponent);
  size_t count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  char out[48];
  size_t n = 0;
  if (negative) out[n++] = '-';
  if (exponent >= 15 || std::fabs(value) < 0.00001) {
    out[n++] = digits[0];
    if (count > 1) {
      out[n++] = '.';
      std::memcpy(out + n, digits + 1, count - 1);
      n += count - 1;
    }
    out[n++] = 'E';
    n = static_cast<size_t>(std::to_chars(out + n, out + sizeof out, exponent).ptr - out);
    return std::string(out, n);
  }
  if (exponent < 0) {
    out[n++] = '0';
    out[n++] = '.';
    std::memset(out + n, '0', static_cast<size_t>(-exponent - 1));
    n += static_cast<size_t>(-exponent - 1);
    std::memcpy(out + n, digits, count);
    n += count;
    return std::string(out, n);
  }
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  if (count <= intDigits) {
    std::memcpy(out + n, digits, count);
    n += count;
    std::memset(out + n, '0', intDigits - count);
    n += intDigits - count;
  } else {
    std::memcpy(out + n, digits, intDigits);
    n += intDigits;
    out[n++] = '.';
    std::memcpy(out + n, digits + intDigits, count - intDigits);
    n += count - intDigits;
  }
  return std::string(out, n);
}
