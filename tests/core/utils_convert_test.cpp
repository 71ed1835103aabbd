// Elapsed-time texts, file-name date tags, MongoDB-flavoured date texts,
// numeric field types, provider names and the general text of a float.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/UConvertUtil.h"
#include "core/UFloatText.h"
#include "core/USysUtils.h"

// The time is rounded to whole seconds before it is split into hours, minutes and seconds.
// Splitting first would turn 59600 ms into a minute with 60 seconds instead of 00:01:00. Hours
// have at least two digits and no upper limit of 24 or 99.
TEST(ConvertUtil, FormatElapsedTime) {
  struct Case {
    double ms;
    std::string text;
  };
  // The cap of 2500000000000000 hours is 9e18 seconds, just under the largest signed 64-bit value
  // of about 9.22e18. 1e30 ms and infinity both end there.
  const std::vector<Case> cases = {
      {0, "00:00:00"},
      {3723000, "01:02:03"},
      {360000000, "100:00:00"},
      {59600, "00:01:00"},      // the rounded 60th second is carried
      {3599600, "01:00:00"},
      {59499, "00:00:59"},
      {500, "00:00:00"},        // halves go to the even neighbour
      {1500, "00:00:02"},
      {2500, "00:00:02"},
      {-1000, "00:00:00"},      // never negative
      {1e30, "2500000000000000:00:00"},  // an absurd remaining time is capped, not garbage
      {std::numeric_limits<double>::infinity(), "2500000000000000:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatElapsedTime(c.ms), c.text) << c.ms;
}

TEST(ConvertUtil, EstimateRemainingTime) {
  // 25 of 100 took 10000 ms, so each unit costs 400 ms and the 75 left need 30000 ms.
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(25, 100, 10000), 30000);
  // With nothing done there is no rate to project from, and the answer is 0 rather than a division
  // by zero. A total of 0 is answered the same way.
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(0, 100, 10000), 0);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(25, 0, 10000), 0);
  EXPECT_DOUBLE_EQ(EstimateRemainingTime(100, 100, 10000), 0);
}

TEST(ConvertUtil, ExpandFileNameDateTags) {
  // A TDateTime counts days, with the time of day as the fraction, so a date and a time are joined
  // by adding them.
  TDateTime when = EncodeDate(2018, 3, 5) + EncodeTime(14, 7, 9, 0);
  struct Case {
    std::string name, expanded;
  };
  // Tags match without regard to case, so month and minute differ by their letters alone: #MM#
  // gives 03 and #MI# gives 07. An unknown tag stays with both of its # signs.
  const std::vector<Case> cases = {
      {"log_#YYYY##mm#.txt", "log_201803.txt"},
      {"#yyyy#-#MM#-#dd# #hh#.#MI#.#ss#", "2018-03-05 14.07.09"},
      {"plain.txt", "plain.txt"},
      {"#unknown#.txt", "#unknown#.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandFileNameDateTags(c.name, when), c.expanded) << c.name;
  // Without a second argument the moment is not under the test's control, so only what holds for
  // any moment is checked: untouched text and a year of four digits.
  EXPECT_EQ(ExpandFileNameDateTags("no tags"), "no tags");
  EXPECT_EQ(ExpandFileNameDateTags("#yyyy#").size(), 4u);
}

TEST(ConvertUtil, DateArgsToDateTime) {
  EXPECT_EQ(DateArgsToDateTime("2018 , 3 , 5"), EncodeDate(2018, 3, 5));
  EXPECT_EQ(DateArgsToDateTime("2018,12,31"), EncodeDate(2018, 12, 31));
  // Both too few and too many parts are refused, as is a day the calendar does not have.
  for (const char* bad : {"2018, x, 5", "2018,3", "", "2018,2,30", "2018,3,5,1"})
    EXPECT_THROW(DateArgsToDateTime(bad), EConvertError) << bad;
}

TEST(ConvertUtil, ISODateToDateTime) {
  TDateTime day = EncodeDate(2018, 3, 5);
  struct Case {
    std::string text;
    TDateTime expected;
  };
  // Digits after the seconds are a decimal fraction, not a count of milliseconds: .5 is 500 ms and
  // .25 is 250 ms. Seconds that are left out count as 0.
  const std::vector<Case> cases = {
      {"ISODate(\"2018-03-05\")", day},
      {"ISODate(\"2018-03-05T14:07:09.123Z\")", day + EncodeTime(14, 7, 9, 123)},
      {"ISODate(\"2018-03-05T14:07:09Z\")", day + EncodeTime(14, 7, 9, 0)},
      {"ISODate(\"2018-03-05T14:07:09+08:00\")", day + EncodeTime(14, 7, 9, 0)},  // offset ignored
      {"ISODate(\"2018-03-05T14:07:09.5+08:00\")", day + EncodeTime(14, 7, 9, 500)},  // tenths
      {"ISODate(\"2018-03-05T14:07:09.25Z\")", day + EncodeTime(14, 7, 9, 250)},
      {"ISODate(\"2018-03-05T14:07\")", day + EncodeTime(14, 7, 0, 0)},
  };
  // The tolerance of 1e-9 day is about 0.09 ms. It absorbs floating-point noise but still catches
  // a result that is one millisecond off.
  for (const Case& c : cases) EXPECT_NEAR(ISODateToDateTime(c.text), c.expected, 1e-9) << c.text;
  for (const char* bad : {"ISODate(\"20x8-03-05\")", "2018-03-05", "ISODate(\"2018-02-30\")"})
    EXPECT_THROW(ISODateToDateTime(bad), EConvertError) << bad;
}

TEST(ConvertUtil, NumericFieldTypes) {
  for (TFieldType t : {ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint, ftShortint})
    EXPECT_TRUE(IsNumericFieldType(t)) << FieldTypeName(t);
  // Several types that hold numbers, such as ftFMTBcd and ftSingle, are expected to answer false.
  // Adding one to the accepted set changes behaviour and fails here.
  for (TFieldType t : {ftFMTBcd, ftLongWord, ftByte, ftExtended, ftSingle, ftString, ftDate, ftBoolean, ftUnknown})
    EXPECT_FALSE(IsNumericFieldType(t)) << FieldTypeName(t);
}

TEST(ConvertUtil, ProviderNames) {
  struct Case {
    std::string provider, name;
  };
  // The provider is recognised by a text it contains, so SQLite3 is found despite its version
  // digit.
  const std::vector<Case> cases = {
      {"Microsoft SQL Server", "MsSql"},
      {"PostgreSQL", "Postgres"},
      {"MySQL", "Mysql"},
      {"SQLite3", "Sqlite"},
      {"dBase DBF files", "DBF"},
      {"Oracle", "Oracle"},
      {"PostgreSQL via MySQL bridge", "Postgres"},  // the first in the search order wins
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeDBProviderName(c.provider), c.name) << c.provider;
  // The normalised name goes into both halves: U + MsSql + DBHelper for the unit, T + MsSql +
  // DBHelper for the class.
  EXPECT_EQ(GetDBHelperClassName("Microsoft SQL Server", "DBHelper"), "UMsSqlDBHelper.TMsSqlDBHelper");
}

namespace {

TEST(FloatText, GeneralTexts) {
  // At most fifteen significant digits are kept and trailing zeros dropped, so 2/3 ends in a
  // rounded 7. Exponent form starts at 1E15 and below 0.00001, and a positive exponent has no plus
  // sign.
  const struct {
    double Value;
    const char* Text;
  } cases[] = {
      {0.1, "0.1"},           {100, "100"},
      {-2.5, "-2.5"},         {1e20, "1E20"},
      {1.5e-6, "1.5E-6"},     {0.00001, "0.00001"},
      {1e15, "1E15"},         {999999999999999, "999999999999999"},
      {123456789012345678.0, "1.23456789012346E17"},
      {2.0 / 3, "0.666666666666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.Value), c.Text) << c.Value;
}

// The digits come from exact integer arithmetic; they must be those of the
// correctly rounded scientific text, ties included.
TEST(FloatText, FifteenDigitsAsTheScientificText) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 random(20);
  auto check = [](double v) {
    char expected[32];
    // Fourteen digits after the point plus the one before it make the fifteen that are compared.
    const auto res = std::to_chars(expected, expected + sizeof expected, v, std::chars_format::scientific, 14);
    char digits[15];
    // FloatDigits15 fills the array with no terminating zero and returns the decimal exponent of
    // the first digit. 0.1 gives a 1, fourteen zeros and -1, which is put together as
    // 1.00000000000000e-01.
    const int exponent = FloatDigits15(v, digits);
    std::string text(1, digits[0]);
    text += '.';
    text.append(digits + 1, 14);
    text += 'e';
    text += exponent < 0 ? '-' : '+';
    // to_chars writes an exponent of at least two digits, so a single digit gets a leading zero.
    if (std::abs(exponent) < 10) text += '0';
    text += std::to_string(std::abs(exponent));
    EXPECT_EQ(text, std::string(expected, res.ptr)) << v;
  };
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = random();
    double v = 0;
    // Four shapes of value: short decimals scaled down by up to 1e20, full 53-bit mantissas scaled
    // by 2^-100 to 2^39, integers plus a half, and multiples of 1.25 moved by 0.005.
    switch (i % 4) {
      case 0: v = static_cast<double>(bits % 2000000001) / std::pow(10.0, static_cast<double>(random() % 21)); break;
      case 1: v = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(random() % 140) - 100); break;
      case 2: v = static_cast<double>(bits % 1000000000000000ULL) + 0.5; break;  // ties at the 16th digit
      default: v = static_cast<double>(bits % 100000) * 1.25 + 0.005; break;
    }
    // The first two shapes can yield zero, which has no leading digit to normalise on.
    if (v > 0) check(v);
  }
  // 999999999999999.5 is a tie that rounds to even and carries through all fifteen digits, giving
  // 1.00000000000000e+15. 5e-324 is the smallest positive double.
  for (double v : {1e-5, 9.99999999999999e14, 999999999999999.5, 0.1, 1e300, 5e-324}) check(v);
}

}  // namespace
