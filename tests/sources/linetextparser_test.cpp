// Splitting record texts into fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sources/ULineTextParser.h"

namespace {

using namespace std::string_literals;

struct SplitCase {
  std::string Text;
  char32_t Delimiter;
  char32_t Quote;
  std::vector<std::string> Fields;
};

TEST(LineTextParser, SplitRules) {
  const char32_t comma = U',', dq = U'"';
  const std::vector<SplitCase> cases = {
      {"a,b,c", comma, dq, {"a", "b", "c"}},
      {"a,b,", comma, dq, {"a", "b", ""}},           // trailing delimiter: empty last field
      {"a, ", comma, dq, {"a"}},                     // ...but not when blanks follow it
      {",a", comma, dq, {"", "a"}},
      {"a,,b", comma, dq, {"a", "", "b"}},
      {",,", comma, dq, {"", "", ""}},
      {"  a  ,b", comma, dq, {"a  ", "b"}},          // leading blanks dropped, trailing spaces kept
      {"\"a,b\",c", comma, dq, {"a,b", "c"}},
      {"\"a\"\"b\",c", comma, dq, {"a\"b", "c"}},    // doubled quote
      {"\"\"\"\"", comma, dq, {"\""}},
      {"\"\",x", comma, dq, {"", "x"}},
      {"\"ab\"cd,e", comma, dq, {"ab", "cd", "e"}},  // text after a closing quote
      {"\"ab\"  ,c", comma, dq, {"ab", "c"}},
      {"\"abc", comma, dq, {"abc"}},                 // unclosed: the rest of the text
      {"\"a\"\"bc,d", comma, dq, {"a\"bc,d"}},
      {"a\"b,c", comma, dq, {"a\"b", "c"}},          // a quote inside an unquoted field is data
      {"", comma, dq, {}},
      {"   ", comma, dq, {}},
      // Control characters and U+0000 are part of a value: only the
      // delimiter and the quote structure the text.
      {"a\x01" "b", comma, dq, {"a\x01" "b"}},
      {"1,a\vb,c", comma, dq, {"1", "a\vb", "c"}},
      {"1,a\fb\x1f" "c,d\x1e", comma, dq, {"1", "a\fb\x1f" "c", "d\x1e"}},
      {"1,a\0b,after"s, comma, dq, {"1", "a\0b"s, "after"}},
      {"\0,\0\0"s, comma, dq, {"\0"s, "\0\0"s}},
      {"\"a\0b\",c"s, comma, dq, {"a\0b"s, "c"}},
      {"a\0b\0c,d"s, 0, dq, {"a\0b\0c,d"s}},
      {"long value \x0b with a control byte past sixteen\0,x"s, comma, dq,
       {"long value \x0b with a control byte past sixteen\0"s, "x"}},
      {"a\x0b\tb\x1f;c", U';', dq, {"a\x0b\tb\x1f", "c"}},
      {"a\x0b b", U' ', dq, {"a\x0b", "b"}},
      {"a\tb,c", comma, dq, {"a\tb", "c"}},
      {"\"a\nb\",c", comma, dq, {"a\nb", "c"}},
      {"a b  c", U' ', dq, {"a", "b", "c"}},         // WHITESPACE
      {"  a  b  ", U' ', dq, {"a", "b"}},
      {"a\tb c", U' ', dq, {"a\tb", "c"}},
      {"\"x y\" z", U' ', dq, {"x y", "z"}},
      {"a\t\tb", U'\t', dq, {"a", "", "b"}},        // TAB
      {"a\tb\t", U'\t', dq, {"a", "b", ""}},
      {" a \tb", U'\t', dq, {"a ", "b"}},
      {"a,b c", 0, dq, {"a,b c"}},                   // no delimiter
      {"\"a,b\"", comma, 0, {"\"a", "b\""}},         // no quoting
      {"'a;b';c", U';', U'\'', {"a;b", "c"}},
      {"a¦b¦c", U'¦', dq, {"a", "b", "c"}},          // a delimiter outside ASCII
      {"a§b¦c", U'¦', dq, {"a§b", "c"}},
      {"«a,b»»c»,d", comma, U'»', {"«a", "b»»c»", "d"}},
      {"»a,b»»c»,d", comma, U'»', {"a,b»c", "d"}},
  };
  TLineTextParser parser;
  for (const SplitCase& c : cases) {
    parser.SetText(c.Text);
    parser.SetDelimiter(c.Delimiter);
    parser.SetQuoteChar(c.Quote);
    parser.Split();
    EXPECT_EQ(parser.Fields(), c.Fields) << "text: " << testing::PrintToString(c.Text);
    TStringList copy = {"old"};
    parser.CopyFieldsTo(copy);
    EXPECT_EQ(copy, c.Fields);
  }
}

// A record fed line by line splits as its whole text does.
TEST(LineTextParser, PiecewiseFeeding) {
  TLineTextParser parser;
  parser.SetDelimiter(U',');
  parser.SetQuoteChar(U'"');
  parser.BeginRecord();
  parser.AppendText("1,\"first");
  EXPECT_TRUE(parser.InQuotedField());
  EXPECT_EQ(parser.PendingFieldCount(), 2u);
  parser.AppendText("\r\n");
  parser.AppendText("second \"\"x\"\"");
  EXPECT_TRUE(parser.InQuotedField());
  parser.AppendText("\n");
  parser.AppendText("third\",4,");
  EXPECT_FALSE(parser.InQuotedField());
  EXPECT_EQ(parser.PendingFieldCount(), 4u);
  parser.FinishRecord();
  ASSERT_EQ(parser.FieldCount(), 4u);
  EXPECT_EQ(parser.Field(1), "first\r\nsecond \"x\"\nthird");
  EXPECT_EQ(parser.Field(2), "4");
  EXPECT_EQ(parser.Field(3), "");

  // An unquoted field and a trailing delimiter go on with the next piece.
  parser.BeginRecord();
  parser.AppendText("a,b");
  parser.AppendText("c,");
  EXPECT_EQ(parser.PendingFieldCount(), 3u);
  parser.AppendText("d");
  parser.FinishRecord();
  ASSERT_EQ(parser.FieldCount(), 3u);
  EXPECT_EQ(parser.Field(1), "bc");
  EXPECT_EQ(parser.Field(2), "d");
}

}  // namespace
