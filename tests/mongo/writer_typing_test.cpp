// The shape rules by which the MongoDB writer types cell texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "UMongoValueTyper.h"

namespace {

using R = TMongoValueRule;

// One row of the scalar table. Rows are filled by position, so a Double row has to spell out an
// integer 0 to reach `real`, and a Boolean row two zeros to reach `boolean`. The value fields that
// a row's rule does not use keep their defaults and are not compared.
struct ScalarCase {
  std::string text;
  R rule;
  int64_t integer = 0;
  double real = 0;
  bool boolean = false;
};

// Built once, on the first call, and shared by both scalar tests, so exactly the same rows run
// under the starting locale and under the German one.
const std::vector<ScalarCase>& ScalarCases() {
  static const std::vector<ScalarCase> cases = {
      // integers, up to the 64-bit edges
      {"12", R::Int64, 12},
      {"0", R::Int64, 0},
      {"-0", R::Int64, 0},
      {"+5", R::Int64, 5},
      {"-17", R::Int64, -17},
      {"2147483647", R::Int64, 2147483647},
      {"2147483648", R::Int64, 2147483648LL},
      {"-2147483649", R::Int64, -2147483649LL},
      {"9007199254740993", R::Int64, 9007199254740993LL},
      {"9223372036854775807", R::Int64, INT64_MAX},
      {"-9223372036854775808", R::Int64, INT64_MIN},
      // beyond 64 bits the digits would be lost in a double
      {"9223372036854775808", R::String},
      {"-9223372036854775809", R::String},
      {"123456789012345678901234567890", R::String},
      // leading zeros keep the text
      {"007", R::String},
      {"01234", R::String},
      {"-01", R::String},
      {"+00", R::String},
      {"00.5", R::String},
      // decimals
      {"0.5", R::Double, 0, 0.5},
      {"-0.25", R::Double, 0, -0.25},
      {"3.5", R::Double, 0, 3.5},
      {"1e3", R::Double, 0, 1000},
      {"1.5E-2", R::Double, 0, 0.015},
      {"-2.5e+3", R::Double, 0, -2500},
      {".5", R::Double, 0, 0.5},
      {"5.", R::Double, 0, 5},
      {"0e0", R::Double, 0, 0},
      {"1e999", R::String},
      // not numbers
      {"3,5", R::String},
      {"1,000", R::String},
      {"1.2.3", R::String},
      {"nan", R::String},
      {"NaN", R::String},
      {"inf", R::String},
      {"-Infinity", R::String},
      {"0x1A", R::String},
      {"$1A", R::String},
      {" 12", R::String},
      {"12 ", R::String},
      {"1e", R::String},
      {"e5", R::String},
      {"-", R::String},
      {"+", R::String},
      {".", R::String},
      {"12abc", R::String},
      // Booleans
      {"true", R::Boolean, 0, 0, true},
      {"TRUE", R::Boolean, 0, 0, true},
      {"False", R::Boolean, 0, 0, false},
      {"yes", R::String},
      {"truex", R::String},
      {" true", R::String},
      // text
      {"", R::String},
      {"hello", R::String},
  };
  return cases;
}

// Uses only non-fatal checks, so one wrong row does not hide the rows after it.
void CheckScalars() {
  for (const auto& c : ScalarCases()) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    TMongoTypedText t = TMongoValueTyper::ClassifyScalar(c.text);
    EXPECT_EQ(static_cast<int>(t.Rule), static_cast<int>(c.rule));
    // The branch follows the expected rule, so a wrong rule shows up together with the value it
    // spoiled. The exact integer compare matters for 9007199254740993, which is 2^53 + 1: a detour
    // through a double would give 9007199254740992.
    if (c.rule == R::Int64) {
      EXPECT_EQ(t.Integer, c.integer);
    } else if (c.rule == R::Double) {
      EXPECT_DOUBLE_EQ(t.Float, c.real);
    } else if (c.rule == R::Boolean) {
      EXPECT_EQ(t.Boolean, c.boolean);
    }
  }
}

TEST(WriterTyping, ScalarsByShape) { CheckScalars(); }

// German writes the decimal point as a comma. A parser that follows the process locale would stop
// at the point in "0.5" and take "3,5" for a number, so the table must give the same results here.
TEST(WriterTyping, ScalarsIgnoreTheProcessLocale) {
  const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
  // Systems spell the codeset differently. A failed setlocale returns null and leaves the locale
  // as it was, so the assertion below can leave the test with nothing to restore.
  if (!set) set = std::setlocale(LC_ALL, "de_DE.utf8");
  ASSERT_NE(set, nullptr) << "the de_DE.UTF-8 locale is not installed";
  CheckScalars();
  // The locale belongs to the whole process, so without this reset the tests that run later would
  // inherit the German one.
  std::setlocale(LC_ALL, "C");
}

// `rule` and `integer` count only when `applies` is true; rows for ordinary text leave them at
// their defaults.
struct MarkupCase {
  std::string text;
  bool applies;
  R rule = R::String;
  int64_t integer = 0;
};

// ClassifyMarkup has three outcomes: true with the result filled in, false for ordinary text, and
// an exception for broken markup. The first two are covered here.
TEST(WriterTyping, MarkupRules) {
  const std::vector<MarkupCase> cases = {
      {"{\"x\":1}", true, R::JsonDocument},
      {"{}", true, R::JsonDocument},
      {"{not json}", true, R::JsonDocument},  // parsed later, fails there
      {"[1,2]", true, R::JsonArray},
      {"[]", true, R::JsonArray},
      {"[[1],[2]]", true, R::JsonArray},
      {"[\"a]\", {\"b\": [\"]\"]}]", true, R::JsonArray},
      {"NumberInt(7)", true, R::NumberInt, 7},
      {"NumberInt( -7 ) ", true, R::NumberInt, -7},
      {"NumberInt (2147483647)", true, R::NumberInt, 2147483647},
      {"NumberInt(\"12\")", true, R::NumberInt, 12},
      {"NumberLong(9007199254740993)", true, R::NumberLong, 9007199254740993LL},
      {"NumberLong(\"-9223372036854775808\")", true, R::NumberLong, INT64_MIN},
      {"ISODate(\"2018-03-05T14:07:09.123Z\")", true, R::ISODate},
      // look-alikes that are ordinary text
      {"NumberInteger(5)", false},
      {"NumberInt", false},
      {"ISODates are dates", false},
      {"numberint(5)", false},
      {" {\"x\":1}", false},
      {"{\"x\":1} ", false},
      {"[1", false},
      {"{", false},
      {"]", false},
      {"{01234567-89AB-CDEF-0123-456789abcdef}", false},  // a GUID
      {"12", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    TMongoTypedText t;
    bool applies = TMongoValueTyper::ClassifyMarkup(c.text, t);
    EXPECT_EQ(applies, c.applies);
    // A disagreement is already reported above, and without a match on both sides there is no
    // typed result to compare.
    if (!applies || !c.applies) continue;
    EXPECT_EQ(static_cast<int>(t.Rule), static_cast<int>(c.rule));
    if (c.rule == R::NumberInt || c.rule == R::NumberLong) {
      EXPECT_EQ(t.Integer, c.integer);
    }
  }
}

// These texts start like markup but cannot be completed as one value, so they must throw rather
// than pass as text. "[1],[2]" begins and ends with the right brackets, yet its first array closes
// at the third character. 2147483648 is one more than a 32-bit integer holds.
TEST(WriterTyping, MalformedMarkupFails) {
  const std::vector<std::string> texts = {
      "[1], \"_id\": [2]",
      "[1],[2]",
      "[\"]\"], [3]",
      "NumberInt(abc)",
      "NumberInt()",
      "NumberInt(2147483648)",
      "NumberInt(7",
      "NumberInt(7)x",
      "NumberInt(1.5)",
      "NumberLong(9223372036854775808)",
      "NumberLong(0x10)",
      "ISODate(\"2018-03-05\"",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE("text \"" + text + "\"");
    TMongoTypedText t;
    try {
      TMongoValueTyper::ClassifyMarkup(text, t);
      ADD_FAILURE() << "no error";
    } catch (const EMongoValueError& e) {
      // Only the first five characters are looked for, such as "[1],[", so the rest of the wording
      // stays free.
      EXPECT_NE(e.Message().find(text.substr(0, 5)), std::string::npos)
          << "the message names the value: " << e.Message();
    }
  }
}

// The accepted masks hold day, month and year joined by hyphens, in either order, with or without
// a time after them. "yyyy-mm" fails for lack of a day, "mm/dd/yyyy" for its slashes.
TEST(WriterTyping, DateMasksThatMakeDateFields) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"yyyy-mm-dd", true},
      {"dd-mon-yy", true},
      {"dd-mm-yyyy", true},
      {"yyyy-mm-dd AM hh:mi:ss", true},
      {"yyyy-mm-ddThh24:mi:ss.fffZ", true},
      {"mm/dd/yyyy", false},
      {"yyyymmdd", false},
      {"yyyy-mm", false},
      {"hh24:mi:ss", false},
      {"Excel Date", false},
      {"ISODate", false},
      {"Cannot Detect", false},
      {"", false},
  };
  for (const auto& [mask, isDate] : cases) {
    SCOPED_TRACE("mask \"" + mask + "\"");
    EXPECT_EQ(TMongoValueTyper::IsDateMask(mask), isDate);
  }
}

}  // namespace
