// Conversion of date texts by mask.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/UDateFormatParser.h"
#include "core/UDateLocaleTranslator.h"
#include "core/USysUtils.h"

namespace {

// One row of the conversion table: a text, the mask to read it by, and the parts the result must
// decode to.
struct ParseCase {
  const char* Value;
  const char* Mask;
  // The expected parts come after any zone offset has been applied, so they can differ from the
  // digits in Value. A mask that has only a time leaves the date at 1 January 1900.
  int Year, Month, Day, Hour, Minute, Second, Ms;
};

// An offset is subtracted from the written time: 10:30 at +05:30 gives 05:00, and 10:30 at -0930
// gives 20:00. Three offset digits are one for the hour and two for the minutes, so +200 is two
// hours. Fraction digits are read by place and cut to milliseconds, not rounded: .5 is 500, .45 is
// 450 and .987654321 is 987. With an AM or PM mark, 10 PM becomes 22, 12 PM stays 12 and 12 AM
// becomes 0.
const ParseCase kCases[] = {
    {"2015-03-04", "yyyy-mm-dd", 2015, 3, 4, 0, 0, 0, 0},
    {"04 Mar 2015", "dd mon yyyy", 2015, 3, 4, 0, 0, 0, 0},
    {"04-jun-15", "dd-mon-yy", 2015, 6, 4, 0, 0, 0, 0},
    {"Dec 31, 1999", "mon dd, yyyy", 1999, 12, 31, 0, 0, 0, 0},
    {"10:11:12 PM", "hh24:mi:ss AM", 1900, 1, 1, 22, 11, 12, 0},
    {"10:11:12 AM", "hh24:mi:ss AM", 1900, 1, 1, 10, 11, 12, 0},
    {"12:30:00 PM", "hh24:mi:ss AM", 1900, 1, 1, 12, 30, 0, 0},
    {"12:00:00 AM", "hh24:mi:ss AM", 1900, 1, 1, 0, 0, 0, 0},
    {"2015-03-04 PM 12:30:00", "yyyy-mm-dd AM hh:mi:ss", 2015, 3, 4, 12, 30, 0, 0},
    {"2015-03-04 PM 01:30:00", "yyyy-mm-dd AM hh:mi:ss", 2015, 3, 4, 13, 30, 0, 0},
    {"03/04/15 11:05 PM", "mm/dd/yy hh:mi AM", 2015, 3, 4, 23, 5, 0, 0},
    {"15-03-04 10:11", "dd-mm-yy hh24:mi", 2015, 3, 4, 10, 11, 0, 0},
    // A zone offset gives the instant in UTC.
    {"Tue, 04 Mar 2015 10:11:12 +0100", "dy, dd mon yyyy hh24:mi:ss TZR", 2015, 3, 4, 9, 11, 12, 0},
    {"2015-03-04 10:11:12.123", "yyyy-mm-dd hh24:mi:ss.fff", 2015, 3, 4, 10, 11, 12, 123},
    {"2015-03-04 10:11:12.5", "yyyy-mm-dd hh24:mi:ss.f", 2015, 3, 4, 10, 11, 12, 500},
    {"2015-03-04 10:11:12.45", "yyyy-mm-dd hh24:mi:ss.ff", 2015, 3, 4, 10, 11, 12, 450},
    {"2015-03-04 10:11:12.123456", "yyyy-mm-dd hh24:mi:ss.ffffff", 2015, 3, 4, 10, 11, 12, 123},
    {"2015-03-04 10:11:12.987654321", "yyyy-mm-dd hh24:mi:ss.fffffffff", 2015, 3, 4, 10, 11, 12, 987},
    {"2015-03-04t10:11:12.123z", "yyyy-mm-ddThh24:mi:ss.fffZ", 2015, 3, 4, 10, 11, 12, 123},
    {" '2015-03-04' ", "YYYY-MM-DD", 2015, 3, 4, 0, 0, 0, 0},
    {"04/Mar/2015:10:11:12 +0100", "dd/mon/yyyy:hh24:mi:ss TZR", 2015, 3, 4, 9, 11, 12, 0},
    {"2024-01-15T10:30:00+02:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 8, 30, 0, 0},
    {"2024-02-20T23:59:59-05:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 2, 21, 4, 59, 59, 0},
    {"2024-01-15T10:30:00+00:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15T10:30:00-00:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15T10:30:00Z", "yyyy-mm-ddThh24:mi:ssZ", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15 10:30:00 UTC", "yyyy-mm-dd hh24:mi:ss UTC", 2024, 1, 15, 10, 30, 0, 0},
    // The offset's forms: with or without a colon, hours alone, one digit.
    {"2024-01-15T10:30:00+0200", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 8, 30, 0, 0},
    {"2024-01-15T10:30:00+02", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 8, 30, 0, 0},
    {"2024-01-15T10:30:00+2", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 8, 30, 0, 0},
    {"2024-01-15T10:30:00+200", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 8, 30, 0, 0},
    {"2024-01-15T10:30:00+05:30", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 5, 0, 0, 0},
    {"2024-01-15T10:30:00-0930", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 20, 0, 0, 0},
    {"2024-01-15T10:30:00.250+01:00", "yyyy-mm-ddThh24:mi:ss.fffTZR", 2024, 1, 15, 9, 30, 0, 250},
    {"2024-01-15 10:30:00+01", "yyyy-mm-dd hh24:mi:ssTZR", 2024, 1, 15, 9, 30, 0, 0},
    {"2024:01:15 10:30:00-01:00", "yyyy:mm:dd hh24:mi:ssTZR", 2024, 1, 15, 11, 30, 0, 0},
    {"2024-01-15 10:30:00.123456+01:00", "yyyy-mm-dd hh24:mi:ss.ffffffTZR", 2024, 1, 15, 9, 30, 0, 123},
    {"2024-01-15 10:30:00.1234567 +01:00", "yyyy-mm-dd hh24:mi:ss.fffffff TZR", 2024, 1, 15, 9, 30, 0, 123},
    {"Mon Jan 15 2024 10:30:00 GMT+0200", "dy mon dd yyyy hh24:mi:ss GMTTZR", 2024, 1, 15, 8, 30, 0, 0},
    {"Mon Jan 15 2024 10:30:00 GMT-2", "dy mon dd yyyy hh24:mi:ss GMTTZR", 2024, 1, 15, 12, 30, 0, 0},
    {"Mon Jan 15 10:30:00 +0200 2024", "dy mon dd hh24:mi:ss TZR yyyy", 2024, 1, 15, 8, 30, 0, 0},
    // An offset without a sign after a blank is east of UTC.
    {"04/Mar/2015:10:11:12 0100", "dd/mon/yyyy:hh24:mi:ss TZR", 2015, 3, 4, 9, 11, 12, 0},
    // Day, month and year roll over, leap days included.
    {"2024-01-01T01:00:00+02:00", "yyyy-mm-ddThh24:mi:ssTZR", 2023, 12, 31, 23, 0, 0, 0},
    {"2023-12-31T22:30:00-03:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 1, 1, 30, 0, 0},
    {"2024-03-01T00:15:00+01:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 2, 29, 23, 15, 0, 0},
    {"2023-02-28T23:00:00-01:00", "yyyy-mm-ddThh24:mi:ssTZR", 2023, 3, 1, 0, 0, 0, 0},
    {"2024-04-30T20:00:00-0400", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 5, 1, 0, 0, 0, 0},
    // Under a mask with an offset, a text without one is read as it stands:
    // its last digits are seconds, not an offset.
    {"2024-01-15T10:30:45", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 10, 30, 45, 0},
    {"2024-01-15 10:30:45", "yyyy-mm-dd hh24:mi:ssTZR", 2024, 1, 15, 10, 30, 45, 0},
    // Under a mask with an offset, "Z" in the offset's place is +00:00.
    {"2024-01-15T10:30:00Z", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15t10:30:00.250z", "yyyy-mm-ddThh24:mi:ss.fffTZR", 2024, 1, 15, 10, 30, 0, 250},
    {"2024-01-15 10:30:00.123456Z", "yyyy-mm-dd hh24:mi:ss.ffffffTZR", 2024, 1, 15, 10, 30, 0, 123},
    {"04/Mar/2015:10:11:12 Z", "dd/mon/yyyy:hh24:mi:ss TZR", 2015, 3, 4, 10, 11, 12, 0},
    // ...and under a mask that ends with "Z", a signed offset is one.
    {"2024-01-15T10:30:00+02:00", "yyyy-mm-ddThh24:mi:ssZ", 2024, 1, 15, 8, 30, 0, 0},
    {"2024-01-15T10:30:00.250-0100", "yyyy-mm-ddThh24:mi:ss.fffZ", 2024, 1, 15, 11, 30, 0, 250},
    {"2024-01-15 10:30:00+01", "yyyy-mm-dd hh24:mi:ssZ", 2024, 1, 15, 9, 30, 0, 0},
    {"ISODate(\"2024-01-15T10:30:00+02:00\")", "ISODate", 2024, 1, 15, 8, 30, 0, 0},
    {"ISODate(\"2015-03-04T10:11:12.123Z\")", "ISODate", 2015, 3, 4, 10, 11, 12, 123},
    {"2016-02-29", "yyyy-mm-dd", 2016, 2, 29, 0, 0, 0, 0},
    // Exports drop a zero fraction of the seconds: a mask with a fraction
    // reads a value without one, a mask without one reads a fraction, and
    // another number of fraction digits is read too.
    {"2024-01-15T10:30:00Z", "yyyy-mm-ddThh24:mi:ss.fffZ", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15T10:30:00.500Z", "yyyy-mm-ddThh24:mi:ssZ", 2024, 1, 15, 10, 30, 0, 500},
    {"2024-01-15T10:30:00.250Z", "yyyy-mm-ddThh24:mi:ss.ffffffZ", 2024, 1, 15, 10, 30, 0, 250},
    {"2024-01-15T10:30:00", "yyyy-mm-ddThh24:mi:ss.fff", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15T10:30:00.125", "yyyy-mm-ddThh24:mi:ss", 2024, 1, 15, 10, 30, 0, 125},
    {"2024-01-15 10:30:00", "yyyy-mm-dd hh24:mi:ss.fff", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15 10:30:00.5", "yyyy-mm-dd hh24:mi:ss", 2024, 1, 15, 10, 30, 0, 500},
    {"2024-01-15 10:30:00.123456", "yyyy-mm-dd hh24:mi:ss.fff", 2024, 1, 15, 10, 30, 0, 123},
    {"2024-01-15T10:30:00+01:00", "yyyy-mm-ddThh24:mi:ss.fffTZR", 2024, 1, 15, 9, 30, 0, 0},
    {"2024-01-15T10:30:00Z", "yyyy-mm-ddThh24:mi:ss.fffTZR", 2024, 1, 15, 10, 30, 0, 0},
    {"2024-01-15T10:30:00.750+01:00", "yyyy-mm-ddThh24:mi:ssTZR", 2024, 1, 15, 9, 30, 0, 750},
    {"10:11:12", "hh24:mi:ss:fff", 1900, 1, 1, 10, 11, 12, 0},
};

// Checks with EXPECT, so a wrong row reports every part that differs and the caller goes on to the
// next row. The text is added to each message because a bare pair of numbers would not tell which
// row it belongs to.
void ExpectParts(const TDateTimeParts& p, const ParseCase& c) {
  EXPECT_EQ(p.Year, c.Year) << c.Value;
  EXPECT_EQ(p.Month, c.Month) << c.Value;
  EXPECT_EQ(p.Day, c.Day) << c.Value;
  EXPECT_EQ(p.Hour, c.Hour) << c.Value;
  EXPECT_EQ(p.Minute, c.Minute) << c.Value;
  EXPECT_EQ(p.Second, c.Second) << c.Value;
  EXPECT_EQ(p.MilliSecond, c.Ms) << c.Value;
}

// One parser converts the whole table, with masks in mixed order, so anything it keeps from one
// conversion and wrongly reuses in the next shows up as a wrong row.
TEST(DateFormatParser, ConvertsByMask) {
  TDateFormatParser parser;
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.Value);
    // Declared outside the macro because the assignment happens inside the macro's own block,
    // while the result is needed after it.
    TDateTime value = 0;
    // A throw ends the whole test here, as there would be no converted value to decode; the rows
    // after it are then not tried.
    ASSERT_NO_THROW(value = parser.StrToDateTimeByFormat(c.Value, c.Mask));
    // Comparing decoded parts lets the table hold plain numbers instead of the fractional day
    // counts that a TDateTime carries.
    ExpectParts(DecodeDateTime(value), c);
  }
}

// Excel serial numbers are days since 30 December 1899, as the engine's dates.
TEST(DateFormatParser, ExcelSerialNumbers) {
  TDateFormatParser parser;
  // The text is taken as the day count itself, with no calendar conversion, so the number comes
  // back unchanged.
  EXPECT_DOUBLE_EQ(parser.StrToDateTimeByFormat("40000", "Excel Date"), 40000.0);
  // The fraction is the part of the day that has passed: 0.5 is noon, and the .25 in the next
  // check is six in the morning.
  EXPECT_DOUBLE_EQ(parser.StrToDateTimeByFormat("0.5", "Excel Time"), 0.5);
  EXPECT_DOUBLE_EQ(parser.StrToDateTimeByFormat("40000.25", "Excel DateTime"), 40000.25);
  // A date alone must be a whole number of days; the half day in 1.5 is refused, not dropped.
  EXPECT_THROW(parser.StrToDateTimeByFormat("1.5", "Excel Date"), EConvertError);
}

// Each row must throw EConvertError with a message that shows the user both the text and the mask,
// so that a bad cell can be found in a large import.
TEST(DateFormatParser, ValuesThatDoNotConvertNameValueAndMask) {
  struct Bad {
    const char* Value;
    const char* Mask;
  };
  // Some rows fit the shape of their mask and fail only on their meaning. 0001-01-01 01:00 at
  // +02:00 would be 23:00 on the day before year 1 starts, and 9999-12-31 23:00 at -02:00 would be
  // 01:00 in year 10000.
  const Bad cases[] = {
      {"04-June-15", "dd-mon-yy"},          // not one of the twelve abbreviations
      {"04-Sept-15", "dd-mon-yy"},
      {"2015-02-31", "yyyy-mm-dd"},         // no such day
      {"2015-03-04 24:00:00", "yyyy-mm-dd hh24:mi:ss"},
      {"hello", "yyyy-mm-dd"},              // does not fit
      {"2015-03-04", "dd/mm/yyyy"},
      {"2015-03-04", "no such mask"},
      {"", "yyyy-mm-dd"},
      {"ISODate(\"soon\")", "ISODate"},
      {"2024-01-15T10:30:00+24:00", "yyyy-mm-ddThh24:mi:ssTZR"},  // no such offset
      {"0001-01-01T01:00:00+02:00", "yyyy-mm-ddThh24:mi:ssTZR"},  // before year 1 in UTC
      {"9999-12-31T23:00:00-02:00", "yyyy-mm-ddThh24:mi:ssTZR"},  // after year 9999 in UTC
      {"2024-01-15T10:30:00ZZ", "yyyy-mm-ddThh24:mi:ssTZR"},
      {"2024-01-15T10:30:00+02:00Z", "yyyy-mm-ddThh24:mi:ssTZR"},
      {"2024-01-15T10:30:00Z", "yyyy-mm-ddThh24:mi:ss"},  // a mask without an offset
      {"2024-01-15 10:30:00Z", "yyyy-mm-dd hh24:mi:ss"},
      {"2024-01-15T10:30:00", "yyyy-mm-ddThh24:mi:ssZ"},  // no offset under a "Z" mask
      {"2024-01-15T10:30:0002", "yyyy-mm-ddThh24:mi:ssZ"},
      {"2024-01-15T10:30:00.123456+01:00", "yyyy-mm-ddThh24:mi:ss.ffffffZ"},  // no such mask with TZR
      {"2024-01-15 10:30:00.500Z", "yyyy-mm-dd hh24:mi:ss.fff"},  // a fraction does not bring an offset
      {"2024-01-15T10:30:00.5x", "yyyy-mm-ddThh24:mi:ss.fffZ"},
      {"2024-01-15", "yyyy-mm-dd hh24:mi:ss.fff"},  // the seconds' fraction, not the time, may be left out
  };
  // The same parser is used after each refusal, so a failed conversion must leave it able to
  // handle the next text.
  TDateFormatParser parser;
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.Value);
    // A try block is used in place of EXPECT_THROW because the message has to be examined too. An
    // exception of another type is not caught here and fails the test.
    try {
      parser.StrToDateTimeByFormat(c.Value, c.Mask);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining rows are still tried.
      ADD_FAILURE() << "converted";
    } catch (const EConvertError& e) {
      // The search includes the surrounding double quotes, so the value must appear quoted and
      // complete, not merely as part of a longer text.
      EXPECT_NE(e.Message().find(std::string("\"") + c.Value + "\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.Mask), std::string::npos) << e.Message();
    }
  }
}

TEST(DateFormatParser, GroupTextsOfTheLastConversion) {
  TDateFormatParser parser;
  // The result is dropped on purpose: the call is made for the group texts it leaves in the
  // parser.
  parser.StrToDateTimeByFormat("2015-03-04", "yyyy-mm-dd");
  // The mask has one group each for year, month and day. The check is fatal because the next line
  // indexes the list.
  ASSERT_EQ(parser.GroupTexts().size(), 3u);
  EXPECT_EQ(parser.GroupTexts()[0], "(\\d{4})");
  // The anchors at both ends make the whole text count, so trailing characters do not match. The
  // day group accepts 31 in any month: 2015-02-31 fits this pattern, so its refusal has to come
  // from a calendar check and not from the expression.
  EXPECT_EQ(parser.MaskToRegex("yyyy-mm-dd"),
            "^(\\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])$");
  EXPECT_EQ(parser.MaskToRegex("nothing"), "");
}

TEST(DateLocaleTranslator, MonthWords) {
  TDateLocaleTranslator translator;
  EXPECT_EQ(translator.MonthNamesToNumbers("Mar"), "3");
  // Upper case and mixed case are both recognised, and the number has no leading zero.
  EXPECT_EQ(translator.MonthNamesToNumbers("DEC"), "12");
  // Only the three letters of the abbreviation are replaced and the rest of the word stays. "june"
  // thus becomes "6e", which is no month number, in line with "04-June-15" being refused above.
  EXPECT_EQ(translator.MonthNamesToNumbers("june"), "6e");
  EXPECT_EQ(translator.TranslateMonthNames("Oct"), "oct");
  // The list counts from 0, so index 4 is the fifth month.
  EXPECT_EQ(translator.EnglishMonths()[4], "may");
}

// The process locale changes nothing: month words stay English.
TEST(DateFormatParser, MonthWordsUnderGermanLocale) {
  // With a null locale, setlocale only reports the current setting. A later call may overwrite the
  // text it points to, so the next line copies it before the locale is changed.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  // A failed setlocale leaves the locale as it was, so leaving the test here needs no restoring.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the de_DE.UTF-8 locale is missing (scripts/setup.sh generates it)";
  // Both objects are created after the switch, so month names taken from the locale at
  // construction would be noticed as well.
  TDateFormatParser parser;
  TDateLocaleTranslator translator;
  EXPECT_EQ(translator.LocalMonths()[2], "Mar");
  // May is a telling month here, because German spells it "Mai"; the last check refuses that
  // spelling even while the German locale is active.
  EXPECT_EQ(translator.MonthNamesToNumbers("May"), "5");
  TDateTimeParts p = DecodeDateTime(parser.StrToDateTimeByFormat("04 May 2015", "dd mon yyyy"));
  EXPECT_EQ(p.Month, 5);
  p = DecodeDateTime(parser.StrToDateTimeByFormat("Oct 4, 2015", "mon dd, yyyy"));
  EXPECT_EQ(p.Month, 10);
  EXPECT_THROW(parser.StrToDateTimeByFormat("04 Mai 2015", "dd mon yyyy"), EConvertError);
  // The locale belongs to the whole process, so it is put back for the tests that run later. The
  // EXPECT checks above do not return on failure and so still lead here.
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
