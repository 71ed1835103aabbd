// Recognition of date and time texts by their shape.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/UDateFormatDetector.h"
#include "core/UDateFormatMatcher.h"
#include "core/UDateFormatParser.h"

namespace {

// Mask holds either a format mask or one of the fixed answers, such as "Excel Date" or "Cannot
// Detect".
struct DetectCase {
  const char* Value;
  const char* Mask;
};

// Where several masks fit the shape, the ranges of the parts decide: 13 cannot be a month, so
// "13/04/2015" is read day first, and "201503" cannot be yymmdd because its month would be 15.
// Outer blanks and quotes do not hinder recognition, and "2015-13-45" fits no mask at all.
TEST(DateFormatDetector, RecognisesShapes) {
  const DetectCase cases[] = {
      {"2015-03-04", "yyyy-mm-dd"},
      {"03/04/2015", "mm/dd/yyyy"},  // month first wins
      {"13/04/2015", "dd/mm/yyyy"},
      {"3/4/15", "mm/dd/yy"},
      {"20150304", "yyyymmdd"},
      {"201503", "yyyymm"},
      {"150304", "yymmdd"},
      {"40000", "Excel Date"},
      {"4000000", "Cannot Detect"},
      {"0.5", "Excel Time"},
      {"1.5", "Excel DateTime"},
      {"2015-03-04T10:11:12.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
      {"2015-03-04t10:11:12z", "yyyy-mm-ddThh24:mi:ssZ"},
      {"2015-03-04T10:11:12", "yyyy-mm-ddThh24:mi:ss"},
      {"2015-03-04 10:11:12", "yyyy-mm-dd hh24:mi:ss"},
      {"2015-03-04 10:11:12.123", "yyyy-mm-dd hh24:mi:ss.fff"},
      {"2015-03-04 10:11:12.12", "yyyy-mm-dd hh24:mi:ss.ff"},
      {"2015-03-04 10:11:12.123456", "yyyy-mm-dd hh24:mi:ss.ffffff"},
      {"ISODate(\"2015-03-04T10:11:12Z\")", "ISODate"},
      {"Mar 4, 2015", "mon dd, yyyy"},
      {"04 Mar 2015", "dd mon yyyy"},
      {"04-Mar-15", "dd-mon-yy"},
      {"10:11:12 PM", "hh24:mi:ss AM"},
      {"10:11:12", "hh24:mi:ss"},
      {"15-03-04 10:11", "dd-mm-yy hh24:mi"},
      {"04/Mar/2015:10:11:12 +0100", "dd/mon/yyyy:hh24:mi:ss TZR"},
      {"Tue, 04 Mar 2015 10:11:12 +0100", "dy, dd mon yyyy hh24:mi:ss TZR"},
      {"  '2015-03-04'  ", "yyyy-mm-dd"},
      {"\"2015-03-04\"", "yyyy-mm-dd"},
      {"hello", "Cannot Detect"},
      {"", "Cannot Detect"},
      {"12.5 kg", "Cannot Detect"},
      {"2015-13-45", "Cannot Detect"},
  };
  // One detector serves the whole table, so a value's result must not depend on the values before
  // it.
  TDateFormatDetector detector;
  for (const DetectCase& c : cases) EXPECT_EQ(detector.Detect(c.Value), c.Mask) << "value: " << c.Value;
}

TEST(DateFormatDetector, TableHasOneExpressionPerMask) {
  const auto& rows = DateFormatRows();
  // This stops the test on a wrong size, because rows 0 and 58 are indexed below.
  ASSERT_EQ(rows.size(), 88u);
  std::set<std::string> masks;
  for (const auto& row : rows) {
    // The second member of insert's result is false when the mask is already in the set, so a
    // duplicate fails here.
    EXPECT_TRUE(masks.insert(row.Mask).second) << row.Mask;
    EXPECT_EQ(row.Expression.front(), '^') << row.Mask;
  }
  EXPECT_EQ(rows[0].Expression,
            "^([1|2][0-9]|3[0-1]|0?[0-9])/([^\\d\\s\\-\\\\]*)/(\\d{4}):(2[0-4]|1[0-9]|0?[0-9]):"
            "([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\\s+[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$");
  // The fixed positions 0, 40 and 58 pin the order of the table: a row inserted ahead of them
  // shifts them and fails this test. This expression has no closing "$", so it leaves the text
  // after the word unchecked.
  EXPECT_EQ(rows[58].Expression, "^ISODATE");
  // A zone offset gives two parenthesised parts: its hour and its minute.
  EXPECT_EQ(rows[0].GroupTexts.size(), 8u);
  // The lookup ignores letter case and returns a position counted from 0, with -1 for an unknown
  // mask.
  EXPECT_EQ(FindDateFormatRow("YYYY-MM-DD"), 40);
  EXPECT_EQ(FindDateFormatRow("no such mask"), -1);
}

TEST(DateFormatParser, ColumnFormats) {
  TDateFormatParser parser;
  const TDateFormatParser::TRows rows = {
      {"1", "2015-03-04", "x"},
      {"2", "03/04/2015", ""},
      {"3", "N/A", ""},
  };
  // The last value that is no placeholder decides.
  EXPECT_EQ(parser.DetectColumnDateFormat(rows, 1), "mm/dd/yyyy");
  // The blanks in this column are skipped, which leaves "x" to decide. A value that was tried and
  // not recognised gives "Cannot Detect" in mixed case.
  EXPECT_EQ(parser.DetectColumnDateFormat(rows, 2), "Cannot Detect");
  for (const char* placeholder : {"", "  ", "N/A", "NA", "n/a", "-", "--", "null", "NULL", " - ", "#N/A", "#VALUE!", "#REF!",
                                     "#DIV/0!", "#NUM!", "#NAME?", "#NULL!"}) {
    SCOPED_TRACE(placeholder);
    const TDateFormatParser::TRows column = {{"2015-03-04"}, {placeholder}};
    EXPECT_EQ(parser.DetectColumnDateFormat(column, 0), "yyyy-mm-dd");
    EXPECT_EQ(parser.GetColumnDateFormat(column, 0), "yyyy-mm-dd");
  }
  // These look like placeholders but count as ordinary values, so they decide the column in spite
  // of the date before them. Letter case matters: "NA" is skipped, "Na" is not.
  for (const char* value : {"Na", "---", "none", "nil"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(parser.DetectColumnDateFormat({{"2015-03-04"}, {value}}, 0), "Cannot Detect");
  }
  // The answer in capitals means that there was no value to try: the cells are blank, the column
  // lies beyond the row, or there are no rows. Code comparing the answer must allow for both
  // spellings.
  EXPECT_EQ(parser.DetectColumnDateFormat({{"1", "2015-03-04", ""}}, 2), "CANNOT DETECT");
  EXPECT_EQ(parser.DetectColumnDateFormat(rows, 7), "CANNOT DETECT");
  EXPECT_EQ(parser.DetectColumnDateFormat({}, 0), "CANNOT DETECT");
  // ...but not for the column format, which falls back to the default mask.
  EXPECT_EQ(parser.GetColumnDateFormat(rows, 1), "mm/dd/yyyy");
  EXPECT_EQ(parser.GetColumnDateFormat(rows, 2), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser.GetColumnDateFormat(rows, 7), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser.DetectFormatOrDefault("hello"), "yyyy-mm-dd hh24:mi:ss");
  EXPECT_EQ(parser.DetectFormatOrDefault("2015-03-04"), "yyyy-mm-dd");
  const auto& list = parser.FormatList();
  // The 88 masks of the table follow the "Auto Detect" entry, which makes 89 and puts the mask of
  // table row 0 at list position 1.
  ASSERT_EQ(list.size(), 89u);
  EXPECT_EQ(list.front(), "Auto Detect");
  EXPECT_EQ(list[1], "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(list.back(), "Excel DateTime");
}

class DateFieldMatcher : public TDateFormatMatcher {
 public:
  // The parser is stored as a plain pointer, so it must outlive the matcher; the test below
  // declares it first for that reason.
  explicit DateFieldMatcher(TDateFormatParser* parser) { FParser = parser; }
  bool IsEnabled() override { return true; }
  // The search is case-sensitive and matches anywhere in the name: "OrderDate" is a date field,
  // "Update" is not.
  bool IsDateField(const std::string& name) override { return name.find("Date") != std::string::npos; }
};

TEST(DateFormatMatcher, BaseIsOffAndDescendantsDecide) {
  const TDateFormatParser::TRows rows = {{"2015-03-04", "x"}};
  TDateFormatMatcher base;
  // The base matcher has no parser here and still returns an empty mask and an empty list instead
  // of failing.
  EXPECT_EQ(base.MatchDateFormat("OrderDate", 0, rows), "");
  EXPECT_TRUE(base.GetDateFormatList().empty());

  TDateFormatParser parser;
  DateFieldMatcher matcher(&parser);
  EXPECT_EQ(matcher.MatchDateFormat("OrderDate", 0, rows), "yyyy-mm-dd");
  // Column 0 holds a date, yet the result is empty, because the field name is tested before the
  // values count.
  EXPECT_EQ(matcher.MatchDateFormat("Name", 0, rows), "");
  EXPECT_EQ(matcher.GetDateFormatList().size(), 89u);
}

}  // namespace
