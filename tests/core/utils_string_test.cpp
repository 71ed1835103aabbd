// Text helpers and the locale-free number helpers.
#include <gtest/gtest.h>

#include <clocale>

#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "core/UUnicodeCase.h"

// Checks the text, number and letter-case helpers, mostly through tables of inputs with their
// expected results. The loops use EXPECT checks, so one wrong row is reported and the remaining
// rows still run. The two tests that switch the process to a German locale first copy the name of
// the current one and set it back at their end, because the locale is shared by the whole process.
// The fold table is checked by one function that two tests call, once under the locale they start
// with and once under the German one.
TEST(StringUtil, SplitString) {
  struct Case {
    std::string text, delimiter;
    TStringList expected;
  };
  // Blanks at the two ends of the whole text go, but blanks next to a delimiter stay: "\t x | y
  // \r\n" gives "x " and " y". A delimiter at the end yields an empty last piece, and an empty
  // text yields one empty piece, not an empty list.
  const std::vector<Case> cases = {
      {"  a|b  ", "|", {"a", "b"}},
      {"a||b", "|", {"a", "", "b"}},
      {"a|b|", "|", {"a", "b", ""}},
      {"", "|", {""}},
      {"\t x | y \r\n", "|", {"x ", " y"}},  // pieces keep their blanks
      {"one, two, three", ", ", {"one", "two", "three"}},
      {"no delimiter", ";", {"no delimiter"}},
  };
  for (const Case& c : cases) {
    // The list starts with a stale entry, so the comparison fails if SplitString appends to the
    // list instead of replacing its content.
    TStringList list{"old entry"};
    SplitString(c.text, c.delimiter, list);
    EXPECT_EQ(list, c.expected) << "[" << c.text << "]";
  }
}

TEST(StringUtil, DequoteString) {
  struct Case {
    std::string text, expected;
  };
  // A quote at just one end is dropped too, so ab" and "ab both give ab, while a quote in the
  // middle of an unquoted text stays. Four quotes in a row are an outer pair around one doubled
  // quote, which leaves a single quote.
  const std::vector<Case> cases = {
      {"\"ab\"", "ab"},
      {"ab\"", "ab"},
      {"\"ab", "ab"},
      {"\"\"", ""},
      {"ab", "ab"},
      {"", ""},
      {"\"a\"\"b\"", "a\"b"},      // a doubled quote stands for one
      {"\"ab\" tail", "ab"},       // text after the closing quote is dropped
      {"a\"b", "a\"b"},            // a quote inside only
      {"\"\"\"\"", "\""},
  };
  for (const Case& c : cases) EXPECT_EQ(DequoteString(c.text, '"'), c.expected) << c.text;
  EXPECT_EQ(DequoteString("'it''s'", '\''), "it's");
}

TEST(StringUtil, SearchHelpers) {
  // Matches do not overlap: "aa" starts at four places in "aaaaa", but each match uses up two
  // characters, so the count is 2 and one "a" is left over.
  EXPECT_EQ(CountSubString("aa", "aaaaa"), 2);
  EXPECT_EQ(CountSubString("x", "abc"), 0);
  EXPECT_EQ(CountSubString("", "abc"), 0);
  // Positions count from 1: the last dot of "a.b.c" is the fourth character. -1 means that the
  // character does not occur.
  EXPECT_EQ(LastIndexOfChar('.', "a.b.c"), 4);
  EXPECT_EQ(LastIndexOfChar('.', "abc"), -1);
  EXPECT_EQ(LastIndexOfChar('.', ""), -1);
  EXPECT_EQ(LastIndexOfChar('.', "\xC3\xA4\xC3\xB6.x"), 3);  // code points
  EXPECT_EQ(TextAfterLastChar("a/b/c.txt", '/'), "c.txt");
  // Without the separator this helper returns the whole text, whereas TextAfter and TextBefore
  // return an empty one. Callers cannot swap them freely.
  EXPECT_EQ(TextAfterLastChar("abc", '/'), "abc");
  // The cut is made at the first "=", so the second one remains part of the result.
  EXPECT_EQ(TextAfter("key=value=x", "="), "value=x");
  EXPECT_EQ(TextAfter("abc", "="), "");
  EXPECT_EQ(TextBefore("key=value", "="), "key");
  EXPECT_EQ(TextBefore("abc", "="), "");
  EXPECT_EQ(TextBetween("ISODate(\"2018\")", "(\"", "\")"), "2018");
  EXPECT_EQ(TextBetween("abc", "(", ")"), "");
  EXPECT_EQ(RemoveTrailingChar("path/", '/'), "path");
  EXPECT_EQ(RemoveTrailingChar("path", '/'), "path");
  EXPECT_EQ(RemoveTrailingChar("", '/'), "");
}

TEST(StringUtil, RegexFirstMatch) {
  EXPECT_EQ(RegexFirstMatch("order 1234 of 99", "\\d+"), "1234");
  EXPECT_EQ(RegexFirstMatch("key: value", "(\\w+): (\\w+)"), "key: value");  // whole match
  EXPECT_EQ(RegexFirstMatch("nothing here", "\\d+"), "");
  // Each \w has to take a whole two-byte letter. A match made byte by byte could not return these
  // four bytes for two pattern characters.
  EXPECT_EQ(RegexFirstMatch("\xC3\xA4\xC3\xA4x", "\\w\\w"), "\xC3\xA4\xC3\xA4");
  EXPECT_THROW(RegexFirstMatch("x", "(unclosed"), EConvertError);
}

TEST(StringUtil, TrimTrailingBlankLines) {
  // Only the run of blank lines at the end goes, where blank includes spaces and tabs. The empty
  // line between "a" and "b" must survive.
  TStringList list{"a", "", "b", "  ", "\t", ""};
  TrimTrailingBlankLines(list);
  EXPECT_EQ(list, (TStringList{"a", "", "b"}));
  TStringList blank{" ", ""};
  TrimTrailingBlankLines(blank);
  EXPECT_TRUE(blank.empty());
}

TEST(SysUtils, IntegersAndFloats) {
  EXPECT_EQ(StrToInt(" 42 "), 42);
  EXPECT_EQ(StrToInt("-7"), -7);
  // Both hexadecimal prefixes are accepted: 0x1F is 16 + 15 = 31, and $10 is 16.
  EXPECT_EQ(StrToInt("0x1F"), 31);
  EXPECT_EQ(StrToInt("$10"), 16);
  EXPECT_EQ(StrToIntDef("x", 5), 5);
  // The digits are well formed but exceed the 32-bit range, which ends at 2147483647, so the
  // default is returned rather than a wrapped number.
  EXPECT_EQ(StrToIntDef("99999999999", 5), 5);
  try {
    StrToInt("12a");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'12a' is not a valid integer value");
  }
  // The lowest 64-bit value has no positive counterpart, so a parser that reads the digits as a
  // signed number and negates afterwards would overflow here.
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.30000000000000004");  // reads back the same value
  EXPECT_EQ(FloatToStr(100), "100");
  EXPECT_EQ(FloatToStr(1e20), "1E20");
  EXPECT_DOUBLE_EQ(StrToFloat(" 2.25 "), 2.25);
  EXPECT_THROW(StrToFloat("2,25"), EConvertError);
}

TEST(SysUtils, NumbersIgnoreTheProcessLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the pointer
  // refers to.
  std::string saved = old ? old : "C";
  // A failed setlocale leaves the locale as it was, so the skip can return without restoring
  // anything.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(Format("%.3f", 2.0), "2.000");
  EXPECT_DOUBLE_EQ(StrToFloat("2.5"), 2.5);
  std::setlocale(LC_ALL, saved.c_str());
}

// A long value quoted in a log line keeps its head and its tail, each cut
// between whole characters, around a mark that says how long it was.
TEST(SysUtils, ALongQuotedTextIsCutBetweenWholeCharacters) {
  struct Case {
    const char* name;
    std::string text;
    size_t maxBytes;
    std::string cut;
  };
  const std::string euro = "\xE2\x82\xAC";      // 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // 4 bytes
  // The mark gives the length of the whole text, not of the part removed. With a two-digit length
  // it is 30 bytes long; more digits make it longer and leave less room for head and tail.
  auto mark = [](int bytes) { return " ...[cut: " + std::to_string(bytes) + " bytes in all]... "; };
  // With 40 bytes and a mark of 30 the room is 10: 8 for the head, 2 for the tail.
  const std::vector<Case> cases = {
      {"empty", "", 40, ""},
      {"short", "abc", 40, "abc"},
      {"exactly the limit", std::string(40, 'x'), 40, std::string(40, 'x')},
      {"ASCII one over", std::string(41, 'x'), 40, std::string(8, 'x') + mark(41) + "xx"},
      {"ASCII long", std::string(50, 'a') + "END", 40, std::string(8, 'a') + mark(53) + "ND"},
      // The head would end inside the euro sign (bytes 7-9): it ends before it.
      {"multi-byte at the head's cut", "abcdefg" + euro + std::string(35, 'z'), 40, "abcdefg" + mark(45) + "zz"},
      // The tail would start inside the face (bytes 40-43): it starts after it.
      {"multi-byte at the tail's cut", std::string(40, 'a') + face + "z", 40, std::string(8, 'a') + mark(45) + "z"},
      // Two whole signs fit the head; the tail's 2 bytes hold no whole one.
      {"only multi-byte characters", [&] {
         // Fifteen signs make 45 bytes. The head's 8 bytes hold two signs (6 bytes), since a third
         // would need 9.
         std::string t;
         for (int i = 0; i < 15; ++i) t += euro;
         return t;
       }(),
       40, euro + euro + mark(45)},
      {"no room beside the mark", std::string(20, 'x'), 8, mark(20)},
  };
  // In the last row the limit of 8 is smaller than the mark itself. The mark is then returned
  // alone and whole, so a result can be longer than maxBytes.
  for (const Case& c : cases) EXPECT_EQ(CutLongText(c.text, c.maxBytes), c.cut) << c.name;
  // The default keeps a few KiB of a 20 MiB value.
  const std::string huge(20 << 20, 'v');
  const std::string cut = CutLongText(huge);
  // The size meets the limit exactly because each character is one byte; with longer characters a
  // cut may fall short of it.
  EXPECT_EQ(cut.size(), QuotedTextBytes);
  EXPECT_NE(cut.find("[cut: 20971520 bytes in all]"), std::string::npos);
}

TEST(SysUtils, CaseAndTrim) {
  EXPECT_TRUE(SameText("Global", "gLOBAL"));
  EXPECT_FALSE(SameText("Global", "Globals"));
  EXPECT_TRUE(ContainsText("Microsoft SQL Server", "sql server"));
  // The fragment comes first and the text to search second, here and in EndsText and ContainsText.
  EXPECT_TRUE(StartsText("ab", "ABC"));
  EXPECT_TRUE(EndsText(".CSV", "x.csv"));
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  // The last argument makes the search ignore case, so #YYYY# is replaced as well as #yyyy#.
  EXPECT_EQ(StringReplaceAll("#YYYY#-#yyyy#", "#yyyy#", "2018", true), "2018-2018");
  EXPECT_EQ(Utf8Length("a\xC3\xA4\xE2\x82\xAC"), 3u);
  // The last two characters take 2 + 3 = 5 bytes, so the count is in characters and not in bytes.
  EXPECT_EQ(Utf8Right("a\xC3\xA4\xE2\x82\xAC", 2), "\xC3\xA4\xE2\x82\xAC");
}

namespace {

// Pairs of names and whether they match without regard to case.
struct TFoldPair {
  const char* a;
  const char* b;
  bool same;
};
// Some literals are split in two because a hex escape takes every hex digit that follows: in
// "\x9C" "bersicht" the b and e would otherwise join the escape. Simple folding maps one code
// point to one code point, which is why ß never equals SS.
const TFoldPair cFoldCases[] = {
    {"\xC3\xA4rger", "\xC3\x84RGER", true},                                   // ärger / ÄRGER
    {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",                              // ΣΟΦΟΣ
     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82", true},                       // σοφος (final sigma)
    {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3",                              // ΣΟΦΟΣ
     "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83", true},                       // σοφοσ
    {"\xE2\x84\xAA", "k", true},                                              // Kelvin sign
    {"\xC3\x9C" "bersicht", "\xC3\xBC" "bersicht", true},                     // Übersicht
    {"stra\xC3\x9F" "e", "STRASSE", false},                                   // simple folding keeps ß
    {"Data$", "data$", true},
    {"Data", "Data$", false},
    {"", "", true},
    {"a\xFF", "a\xFF", true},                                                 // malformed byte: itself
    {"a\xFF", "A\xFF", true},
    {"a\xFF", "a\xFE", false},
    {"\xC3", "\xC3\x84", false},                                              // cut sequence
    {"\xC1\x81", "A", false},                                                // overlong form of "A"
    {"\xC3" "A", "\xC3" "a", true},
};

void CheckFoldCases() {
  for (const TFoldPair& c : cFoldCases) {
    const std::string a = c.a, b = c.b;
    // Both argument orders are tried, and the folded texts must agree with the comparison. Code
    // that looks names up by their folded form then finds the same matches as SameTextFold.
    EXPECT_EQ(SameTextFold(a, b), c.same) << a << " / " << b;
    EXPECT_EQ(SameTextFold(b, a), c.same) << b << " / " << a;
    EXPECT_EQ(FoldCase(a) == FoldCase(b), c.same) << a << " / " << b;
  }
  EXPECT_EQ(FoldCase("\xC3\x84RGER \xE2\x84\xAA"), "\xC3\xA4rger k");
  EXPECT_EQ(FoldCase("x\xFFY"), "x\xFFy");  // malformed bytes kept
}

}  // namespace

TEST(UnicodeCase, SimpleFoldingMatchesNames) { CheckFoldCases(); }

TEST(UnicodeCase, TheProcessLocaleChangesNothing) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // Systems spell the name of this locale in different ways, so both forms are tried before the
  // test is skipped.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not generated";
  CheckFoldCases();
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(SysUtils, CharPositionsAndSplitting) {
  struct PosCase {
    char ch;
    std::string text;
    int first, last;
  };
  // Positions count from 1 here too, and -1 stands for not found, also in an empty text.
  const std::vector<PosCase> positions = {
      {'#', "a#b#c", 2, 4},
      {'#', "", -1, -1},
      {'#', "abc", -1, -1},
      {'#', "#", 1, 1},
      {':', "x:row", 2, 2},
  };
  for (const PosCase& c : positions) {
    EXPECT_EQ(CharPos(c.ch, c.text), c.first) << c.text;
    EXPECT_EQ(LastCharPos(c.ch, c.text), c.last) << c.text;
  }

  struct SplitCase {
    std::string text, head, rest;
  };
  const std::vector<SplitCase> splits = {
      {"a b c", "a", "b c"},
      {"abc", "abc", ""},
      {" a", "", "a"},
      {"a ", "a", ""},
      {"", "", ""},
  };
  for (const SplitCase& c : splits) {
    std::string text = c.text, head = "old";
    // SplitAtChar cuts at the first separator and shortens its text argument to the rest: "a b c"
    // leaves "b c" and puts "a" in head. Without a separator the whole text becomes the head and
    // the rest is empty.
    SplitAtChar(' ', text, head);
    EXPECT_EQ(head, c.head) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
    // The first call has changed the text, so it is filled again before the overload that returns
    // the head.
    text = c.text;
    EXPECT_EQ(SplitAtChar(' ', text), c.head) << c.text;
    EXPECT_EQ(text, c.rest) << c.text;
  }
}
