/*
 * Turns a double into decimal text in two steps: FloatDigits15 yields 15 rounded digits and a
 * decimal exponent, and FloatToText strips trailing zeros and places the point. Mid-range values
 * take an exact integer route through ScaledRound; the others, and those it refuses, go through
 * std::to_chars. FloatToText deals with NaN, infinity, zero and the sign first, because the digit
 * step expects a positive finite value.
 */
#include "core/UFloatText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// v = mantissa * 2^-shift scaled by 10^k, rounded to an integer with halves
// to even; false when the exact product does not fit the arithmetic.
bool ScaledRound(uint64_t mantissa, int shift, int k, uint64_t& out) {
  // A 53-bit mantissa times at most 10^19 stays below 2^117, so the product is exact in 128 bits.
  if (k < 0 || k > 19 || shift < 0 || shift > 120) return false;
  const unsigned __int128 product = static_cast<unsigned __int128>(mantissa) * kPow10[k];
  unsigned __int128 q = shift == 0 ? product : product >> shift;
  if (shift > 0) {
    const unsigned __int128 rest = product - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // On a tie only an odd q goes up: 5/2 gives 2, 7/2 gives 4.
    if (rest > half || (rest == half && (q & 1))) ++q;
  }
  if (q >> 64) return false;
  out = static_cast<uint64_t>(q);
  return true;
}

}  // namespace

int FloatDigits15(double value, char digits[15]) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7FF;
  if (biased != 0 && value >= 1e-5 && value < 1e15) {
    // value = mantissa * 2^-shift exactly.
    const uint64_t mantissa = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits; for the values admitted above,
    // shift lies between 3 and 69.
    const int shift = 1075 - biased;
    // floor(log10(value)), or one below it.
    int exponent = ((biased - 1023) * 78913) >> 18;
    static constexpr double kPow10Up[] = {1e-4, 1e-3, 1e-2, 1e-1, 1,    1e1,  1e2,  1e3,  1e4,  1e5,
                                          1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Entry exponent + 5 is the next higher power of ten. For 12 the estimate is 0, and 12 >= 10
    // corrects it to 1.
    if (exponent >= -5 && exponent <= 14 && value >= kPow10Up[exponent + 5]) ++exponent;
    for (int attempt = 0; attempt < 3; ++attempt) {
      uint64_t n = 0;
      // Just above 1e-5 the estimate can be -6; the scale 20 is then refused and to_chars takes
      // over.
      if (!ScaledRound(mantissa, shift, 14 - exponent, n)) break;
      if (n >= kPow10[15]) {
        if (n == kPow10[15]) {  // rounded up to the next power of ten
          // 9.999999999999999 scales to 10^15 after rounding, so it becomes 1 followed by 14 zeros
          // with exponent 1.
          n = kPow10[14];
          ++exponent;
        } else {
          ++exponent;
          continue;
        }
      } else if (n < kPow10[14]) {
        --exponent;
        continue;
      }
      static constexpr char kPairs[] =
          "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
          "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
          "8081828384858687888990919293949596979899";
      // Seven pairs fill digits 14 down to 1, which leaves a single digit in n for the front.
      for (int i = 13; i >= 1; i -= 2) {
        const uint64_t pair = n % 100;
        n /= 100;
        digits[i] = kPairs[2 * pair];
        digits[i + 1] = kPairs[2 * pair + 1];
      }
      digits[0] = static_cast<char>('0' + n);
      return exponent;
    }
  }
  // The text has the form d.dddddddddddddde±xx: 14 decimals start at index 2 and the exponent's
  // sign is at 17.
  char sci[32];
  const auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 14);
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 14);
  const char* exp = sci + 17;
  // from_chars accepts a minus sign but no plus.
  if (*exp == '+') ++exp;
  int exponent = 0;
  std::from_chars(exp, res.ptr, exponent);
  return exponent;
}

std::string FloatToText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Also catches negative zero, which thus loses its sign.
  if (value == 0) return "0";
  const bool negative = value < 0;
  char digits[15];
  const int exponent = FloatDigits15(std::fabs(value), digits);
  size_t count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  char out[48];
  size_t n = 0;
  if (negative) out[n++] = '-';
  // The rounded exponent decides the upper limit: 999999999999999.875 rounds to 10^15 and gives
  // "1E15".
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
    // 0.00123 has exponent -3, so two zeros go between the point and "123".
    std::memset(out + n, '0', static_cast<size_t>(-exponent - 1));
    n += static_cast<size_t>(-exponent - 1);
    std::memcpy(out + n, digits, count);
    n += count;
    return std::string(out, n);
  }
  const size_t intDigits = static_cast<size_t>(exponent) + 1;
  // 1200 keeps the digits "12" and needs 4 integer places, so two zeros are added; 1234.5 has 5
  // digits and is split after the fourth.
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
