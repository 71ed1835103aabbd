// Delimited-text format detection: the delimiter, header and quote rules as
// tables, and the parse page's sequences of user changes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UException.h"
#include "helpers/TextFixtures.h"
#include "sources/UHeaderGuess.h"
#include "sources/UTxtParseUtil.h"
#include "sources/UTxtReadParser.h"

namespace {

std::string WriteLines(const testsupport::TempDir& dir, const std::vector<std::string>& lines,
                       const std::string& name = "sample.txt") {
  const std::string file = (dir / name).string();
  testsupport::WriteFile(file, fixtures::JoinLines(lines, "\r\n"));
  return file;
}

// The parse page: hands its settings to the detector and shows the results
// in its controls (without parsing again).
struct Page {
  TTxtReadParser parser;
  TTxtParseParams params;

  explicit Page(std::string file, char32_t delimiter = U',', char32_t quote = U'"') {
    params.FileName = std::move(file);
    params.EncodingName = "Auto Detect";
    params.StartRow = 1;
    params.Delimiter = delimiter;
    params.QuoteChar = quote;
  }
  void Parse() {
    parser.Parse(params);
    params.Header = parser.DetectedHeader;
    params.Delimiter = parser.DetectedDelimiter;
    params.QuoteChar = parser.DetectedQuote;
    if (parser.DetectedColumnCount > 0) params.ColumnCount = parser.DetectedColumnCount;
  }
};

TEST(TxtDetectTest, DelimiterRules) {
  struct Case {
    char32_t pageDelimiter;
    const char* line;
    char32_t delimiter;
    int32_t columns;
  };
  const Case cases[] = {
      {U',', "a,b;c", U';', 2},          // a semicolon wins over the comma
      {U',', "1;2,5;3,75", U';', 3},     // decimal commas
      {U',', "one two three", U' ', 3},  // words and single spaces
      {U',', "abc", U',', 1},            // nothing to split at
      {0, "abc", U',', 1},
      {0, "a|b|c", U'|', 3},
      {0, "a#b#c", U'#', 3},
      {0, "a\tb\tc", U'\t', 3},
      {0, "x|y#z", U'|', 2},             // "|" before "#"
      {0, "x#y\tz", U'#', 2},            // "#" before the tab
      {U',', "a,b,c", U',', 3},
      {U',', "a b,c d", U',', 2},        // the page's delimiter splits: kept
      {0, "a b,c d", U' ', 3},           // else the space before the comma
      {U'\t', "x\ty|z", U'\t', 2},
      {U'|', "x|y,z", U'|', 2},
      {U';', "a,b", U',', 2},
      // A delimiter inside a quoted value does not count.
      {U',', "\"id\",\"a;b\",\"c\"", U',', 3},
      {U'\t', "\"id\",\"a;b\",\"c\"", U',', 3},
      {0, "\"id\",\"a;b\",\"c\"", U',', 3},
      {0, "\"a b\",\"c d\"", U',', 2},
      {0, "a|\"x,y;z\"|b", U'|', 3},
      {U',', "\"say \"\"a;b\"\"\",c", U',', 2},  // doubled quotes inside
      {U',', "\"open;value", U',', 1},            // a quote left open takes the rest
      {U',', "5\";x,y", U';', 2},                 // a quote inside a field opens nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testsupport::TempDir dir;
    Page page(WriteLines(dir, {c.line, "next"}), c.pageDelimiter, 0);
    page.parser.Parse(page.params);
    EXPECT_EQ(DelimiterToStr(page.parser.DetectedDelimiter), DelimiterToStr(c.delimiter));
    EXPECT_EQ(page.parser.DetectedColumnCount, c.columns);
  }
}

TEST(TxtDetectTest, DelimiterStepsAreData) {
  // The order in which candidates are tried.
  std::string order;
  for (const auto& step : txtdetect::DelimiterSteps) order += DelimiterToStr(step.Candidate) + " ";
  EXPECT_EQ(order, ", | TAB | # TAB ; WHITESPACE , ");
}

// The name rule, where the kinds of the values tell nothing (text over text).
TEST(TxtDetectTest, HeaderRules) {
  struct Case {
    const char* line;
    bool header;
  };
  const Case cases[] = {
      {"CustomerID,Name,OrderDate", true},
      {"id,value", true},
      {"first,last_name", true},
      {"region,TotalSum", true},
      {"\"Row Count\",\"x\"", true},
      {"'total_sum',x", true},
      {"UpdateDate,x", true},
      {"a,b,c", false},
      {"1,2,3", false},
      {"1,ISODate(\"2020-01-01T00:00:00Z\"),x", false},
      {"Identity,x", false},
      {"nameless,x", false},
      {"counter,x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testsupport::TempDir dir;
    Page page(WriteLines(dir, {c.line, "x,y,z"}));
    page.parser.Parse(page.params);
    EXPECT_EQ(page.parser.DetectedHeader, c.header);
  }
}

// The sample line against the lines below it, column by column: text over
// numbers or dates counts for a header, a number or a date like those below
// counts against; the names decide only where the kinds tell nothing.
TEST(TxtDetectTest, HeaderByTheKindsOfTheValuesThenByTheNames) {
  struct Case {
    const char* What;
    std::vector<std::string> Lines;
    bool Header;
  };
  const Case cases[] = {
      {"no name rule word, numbers and dates below", {"code,label,qty,day", "001,alpha,1,2024-01-01"}, true},
      {"a person whose name ends in ID", {"David,London,42", "Eve,Paris,37"}, false},
      {"text over text: the names", {"id,name", "a1,Ann", "b2,Bob"}, true},
      {"text over text without a column name", {"a,b", "x,y", "z,w"}, false},
      {"names over dates", {"name,joined", "Ann,2024-01-15", "Bob,15.02.2024"}, true},
      {"one line named", {"id,name"}, true},
      {"one line", {"a,b"}, false},
      {"one line of a person", {"Eve,Paris,37"}, false},
      {"quoted names over quoted numbers", {"\"Product\",\"Price\"", "\"pen\",\"1.5\"", "\"ink\",\"2\""}, true},
      {"dates over dates", {"2024-01-01,5", "2024-01-02,6"}, false},
      {"times below", {"start,end", "10:00:00,11:30:00"}, true},
      {"numbers over text", {"1,2", "a,b"}, false},
      {"most values below decide", {"item,qty", "pen,1", "ink,2", "total,n/a", "note,see below"}, true},
      {"blank lines passed over", {"code,qty", "", "x,5"}, true},
      {"votes that cancel leave it to the names", {"OrderDate,2023", "2024-01-01,5"}, true},
      {"ISODate values are dates", {"1,ISODate(\"2020-01-01T00:00:00Z\")", "2,ISODate(\"2020-01-02T00:00:00Z\")"},
       false},
      // A placeholder tells nothing: the names decide.
      {"a dash over numbers", {"Ann,-", "Bob,25", "Cy,40"}, false},
      {"N/A over numbers", {"Ann,N/A", "Bob,25", "Cy,40"}, false},
      {"null over dates", {"Ann,null", "Bob,2024-01-15", "Cy,2024-02-15"}, false},
      {"placeholders over numbers beside a name", {"name,--", "Bob,25", "Cy,40"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    testsupport::TempDir dir;
    Page page(WriteLines(dir, c.Lines));
    page.parser.Parse(page.params);
    EXPECT_EQ(page.parser.DetectedHeader, c.Header);
  }
}

// What each pair of kinds does to the guess: a column's first value over the
// kind most values below it have; and how a value's kind is told from its
// text.
TEST(TxtDetectTest, HeaderKindRules) {
  using enum headerguess::TValueKind;
  using headerguess::TValueKind;
  struct Case {
    const char* What;
    std::vector<std::pair<TValueKind, std::vector<TValueKind>>> Columns;  // first, below
    std::optional<bool> Header;
  };
  const Case cases[] = {
      {"text over numbers", {{Text, {Number, Number}}}, true},
      {"text over dates", {{Text, {Date}}}, true},
      {"numbers over numbers", {{Number, {Number}}}, false},
      {"a number over dates", {{Number, {Date, Date}}}, false},
      {"dates over dates", {{Date, {Date}}}, false},
      {"a date over numbers", {{Date, {Number}}}, false},
      {"text over text", {{Text, {Text}}}, std::nullopt},
      {"a number over text", {{Number, {Text, Text}}}, std::nullopt},
      {"a date over text", {{Date, {Text}}}, std::nullopt},
      {"empty over numbers", {{Empty, {Number, Number}}}, std::nullopt},
      {"text over nothing", {{Text, {Empty, Empty}}}, std::nullopt},
      {"text over as many texts as numbers", {{Text, {Number, Text}}}, std::nullopt},
      {"more numbers than texts below", {{Text, {Number, Text, Number}}}, true},
      {"more dates than numbers below", {{Number, {Date, Date, Number}}}, false},
      {"votes cancel", {{Text, {Number}}, {Date, {Date}}}, std::nullopt},
      {"votes add up", {{Text, {Number}}, {Text, {Date}}, {Number, {Number}}}, true},
      {"votes add up against", {{Text, {Number}}, {Number, {Number}}, {Date, {Date}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    headerguess::THeaderEvidence evidence(c.Columns.size());
    for (size_t i = 0; i < c.Columns.size(); ++i) {
      evidence.SetFirst(i, c.Columns[i].first);
      for (TValueKind below : c.Columns[i].second) evidence.AddBelow(i, below);
    }
    EXPECT_EQ(evidence.IsHeader(), c.Header);
  }
  const std::pair<const char*, TValueKind> kinds[] = {
      {"", Empty},         {" N/A ", Empty},    {"n/a", Empty},      {"NA", Empty},
      {"-", Empty},        {" -- ", Empty},     {"null", Empty},     {"NULL", Empty},
      {"\"-\"", Empty},    {"\t", Empty},       {"Na", Text},        {"---", Text},
      {"nullable", Text},  {"001", Number},     {"-1.5e3", Number},  {"'42'", Number},
      {"2024-01-01", Date}, {"Jan 15, 2024", Date}, {"10:30:00", Date}, {"day", Text},
      {"ISODate", Text},   {"1,234", Text},     {"David", Text},
  };
  for (const auto& [text, kind] : kinds) EXPECT_EQ(int(headerguess::KindOfText(text)), int(kind)) << text;
  const std::string longDigits(headerguess::LongestTypedText + 1, '7');
  EXPECT_EQ(int(headerguess::KindOfText(longDigits)), int(TValueKind::Text));
  EXPECT_EQ(int(headerguess::KindOfText(longDigits.substr(1))), int(TValueKind::Number));
}

TEST(TxtDetectTest, QuoteRules) {
  // A sample without quotes keeps the quote the page held (the double quote
  // when it held none): the lines below the sample may still quote.
  struct Case {
    const char* line;
    char32_t held;
    char32_t quote;
  };
  const Case cases[] = {
      {"'a','b'", U'"', U'\''},
      {"\"a\",\"b\"", U'\'', U'"'},
      {"a,\"b\"", U'"', U'"'},
      {"a,\"b\"", U'\'', U'"'},
      {"a,b", U'"', U'"'},
      {"a,b", U'\'', U'\''},
      {"a,b", 0, U'"'},
      {"a,it's", U'"', U'"'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testsupport::TempDir dir;
    Page page(WriteLines(dir, {c.line, c.line}), U',', c.held);
    page.parser.Parse(page.params);
    EXPECT_EQ(page.parser.DetectedQuote, c.quote);
  }
}

TEST(TxtDetectTest, HeaderOverApostropheQuotedDataFindsTheApostrophe) {
  testsupport::TempDir dir;
  Page page(WriteLines(dir, {"CustomerID,Name", "'1','Ann, Jr'"}));
  page.parser.Parse(page.params);
  EXPECT_TRUE(page.parser.DetectedHeader);
  EXPECT_EQ(page.parser.DetectedQuote, U'\'');
}

TEST(TxtDetectTest, HeaderOverQuotedDataTurnsTheHeaderOnAndFindsTheQuote) {
  testsupport::TempDir dir;
  Page page(WriteLines(dir, {"CustomerID,Name,City", "\"1\",\"Ann, Jr\",\"Oslo\"", "\"2\",\"Bo\",\"Rome\""}),
            U',', 0);
  page.parser.Parse(page.params);
  EXPECT_TRUE(page.parser.DetectedHeader);
  EXPECT_TRUE(page.parser.Params.Header);
  EXPECT_EQ(page.parser.DetectedQuote, U'"');
  EXPECT_EQ(page.parser.DetectedDelimiter, U',');
  EXPECT_EQ(page.parser.DetectedColumnCount, 3);
  EXPECT_EQ(page.parser.Fields, (TStringList{"CustomerID", "Name", "City"}));
  EXPECT_EQ(page.parser.Params.ColumnCount, 3);
}

TEST(TxtDetectTest, UserChoicesStayAndOnlyTheColumnCountFollows) {
  testsupport::TempDir dir;
  const std::string file = WriteLines(dir, {"OrderID;Total,Net;Day", "1;2,5;Mon", "2;3,0;Tue"});
  Page page(file);
  page.Parse();
  EXPECT_TRUE(page.parser.DetectedHeader);
  EXPECT_EQ(page.parser.DetectedDelimiter, U';');
  EXPECT_EQ(page.parser.DetectedColumnCount, 3);
  // The column names are collected with the settings the page gave.
  EXPECT_EQ(page.parser.Fields, (TStringList{"OrderID;Total", "Net;Day"}));
  page.Parse();  // nothing changed: the names now follow the shown settings
  EXPECT_EQ(page.parser.Fields, (TStringList{"OrderID", "Total,Net", "Day"}));
  EXPECT_EQ(page.parser.Params.ColumnCount, 3);

  // The user picks the comma: kept, the column count follows it.
  page.params.Delimiter = U',';
  page.Parse();
  EXPECT_EQ(page.parser.DetectedDelimiter, U',');
  EXPECT_FALSE(page.parser.DelimiterPending);
  EXPECT_EQ(page.parser.DetectedColumnCount, 2);

  // Another change does not bring the detected delimiter back.
  page.params.MultiLine = true;
  page.Parse();
  page.params.MultiLine = false;
  page.Parse();
  EXPECT_EQ(page.parser.DetectedDelimiter, U',');
  EXPECT_EQ(page.parser.DetectedColumnCount, 2);

  // A column count set by the user stays.
  page.params.ColumnCount = 5;
  page.Parse();
  EXPECT_EQ(page.parser.DetectedColumnCount, 5);
  EXPECT_FALSE(page.parser.ColumnCountPending);
  // A changed quote is kept and has the column count detected again.
  page.params.QuoteChar = U'\'';
  page.Parse();
  EXPECT_EQ(page.parser.DetectedQuote, U'\'');
  EXPECT_EQ(page.parser.DetectedColumnCount, 2);

  // A new file starts every detection again.
  const std::string other = WriteLines(dir, {"a|b|c|d", "e|f|g|h"}, "other.txt");
  page.params.FileName = other;
  page.Parse();
  EXPECT_EQ(page.parser.DetectedDelimiter, U'|');
  EXPECT_EQ(page.parser.DetectedColumnCount, 4);
  // No quote in its sample: the quote the user chose stays.
  EXPECT_EQ(page.parser.DetectedQuote, U'\'');
  EXPECT_FALSE(page.parser.DetectedHeader);
}

TEST(TxtDetectTest, HeaderSwitchedOffStaysOff) {
  testsupport::TempDir dir;
  Page page(WriteLines(dir, {"OrderID;Total;Day", "1;2;Mon"}));
  page.Parse();
  ASSERT_TRUE(page.parser.DetectedHeader);
  page.params.Header = false;
  page.Parse();
  EXPECT_FALSE(page.parser.DetectedHeader);
  EXPECT_FALSE(page.parser.HeaderPending);
  // Without a header the names are the first record's values.
  EXPECT_EQ(page.parser.Fields, (TStringList{"OrderID", "Total", "Day"}));
  page.params.MultiLine = true;
  page.Parse();
  EXPECT_FALSE(page.parser.DetectedHeader);
}

TEST(TxtDetectTest, StartRowPicksTheSampleLine) {
  testsupport::TempDir dir;
  const std::string file = WriteLines(dir, {"report of the day", "", "ItemID|Count", "1|2"});
  Page page(file);
  page.params.StartRow = 3;
  page.Parse();
  page.Parse();
  EXPECT_EQ(page.parser.SampleLine, "ItemID|Count");
  EXPECT_EQ(page.parser.NextLine, "1|2");
  EXPECT_EQ(page.parser.DetectedDelimiter, U'|');
  EXPECT_TRUE(page.parser.DetectedHeader);
  EXPECT_EQ(page.parser.Fields, (TStringList{"ItemID", "Count"}));

  // Beyond the end of the file nothing changes.
  page.params.StartRow = 9;
  page.Parse();
  EXPECT_EQ(page.parser.SampleLine, "ItemID|Count");
  EXPECT_EQ(page.parser.DetectedDelimiter, U'|');
  EXPECT_TRUE(page.parser.DetectedHeader);
  EXPECT_EQ(page.parser.Fields, (TStringList{"ItemID", "Count"}));
}

TEST(TxtDetectTest, MultiLineWithHeaderSkipsHeaderDetection) {
  testsupport::TempDir dir;
  Page page(WriteLines(dir, {"a,b", "1,2"}));
  page.params.MultiLine = true;
  page.params.Header = true;
  page.parser.Parse(page.params);
  EXPECT_FALSE(page.parser.DetectedHeader);
  EXPECT_EQ(page.parser.Fields, (TStringList{"a", "b"}));
}

TEST(TxtDetectTest, UnicodeFilesAreReadInTheirEncoding) {
  testsupport::TempDir dir;
  const std::string file = (dir / "wide.txt").string();
  testsupport::WriteFile(file, fixtures::Encode("Städte\tEinwohnerCount\r\nWien\t2\r\n",
                                                fixtures::Enc::Utf16LE, true));
  Page page(file);
  page.Parse();
  page.Parse();
  EXPECT_EQ(page.parser.DetectedDelimiter, U'\t');
  EXPECT_TRUE(page.parser.DetectedHeader);
  EXPECT_EQ(page.parser.Fields, (TStringList{"Städte", "EinwohnerCount"}));
}

TEST(TxtDetectTest, MissingAndEmptyFilesAreReported) {
  testsupport::TempDir dir;
  const std::string missing = (dir / "missing.txt").string();
  const std::string empty = (dir / "empty.txt").string();
  testsupport::WriteFile(empty, "");
  for (const auto& [file, message] :
       {std::pair{missing, "Can not find file: " + missing}, std::pair{empty, "The file is empty: " + empty}}) {
    Page page(file);
    try {
      page.Parse();
      ADD_FAILURE() << "no failure for " << file;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace
