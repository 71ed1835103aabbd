// The INI rules that session files rely on.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/UCharsetUtil.h"
#include "core/UException.h"
#include "core/UMyIniFile.h"
#include "core/USysUtils.h"

namespace {
// The order of the lines matters: the second source key and the second [import] section come after
// the first ones, so a reader that lets the last one win gives different values.
const char* kSession =
    "; comment line\r\n"
    "[Import]\r\n"
    "Source = orders.csv \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "Count=12\r\n"
    "Hex=0x1F\r\n"
    "Flag=-1\r\n"
    "Bad=12a\r\n"
    "source=second occurrence\r\n"
    "\r\n"
    "[import]\r\n"
    "Other=from the second section\r\n"
    "[TargetDB]\r\n"
    "Host=localhost\r\n";
}  // namespace

TEST(IniFile, ReadRules) {
  testsupport::TempDir dir;
  std::string file = (dir / "s.mlf").string();
  testsupport::WriteFile(file, kSession);
  TMyIniFile ini(file);
  struct Case {
    std::string section, key, expected;
  };
  // The default is a text no line holds, so a key that was not found can be told from one that is
  // there with nothing after its equals sign.
  const std::vector<Case> cases = {
      {"Import", "Source", "orders.csv"},       // blanks around the value removed
      {"IMPORT", "source", "orders.csv"},       // names without regard to case; first key wins
      {"Import", "Quoted", "  padded  "},       // a matching quote pair removed
      {"Import", "Single", "x"},
      {"Import", "Mixed", "\"x'"},              // no matching pair: kept
      {"Import", "Lone", "\""},
      {"Import", "Empty", ""},
      {"Import", "Other", "(default)"},         // the first matching section counts
      {"targetdb", "HOST", "localhost"},
      {"Import", "Missing", "(default)"},
      {"Missing", "Source", "(default)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(ini.ReadInteger("Import", "Count", 0), 12);
  // A 0x prefix is read as hexadecimal: 1F is 31.
  EXPECT_EQ(ini.ReadInteger("Import", "Hex", 0), 31);
  // The whole text has to be a number. 12a gives the default 7, not the 12 it starts with.
  EXPECT_EQ(ini.ReadInteger("Import", "Bad", 7), 7);
  EXPECT_EQ(ini.ReadInteger("Import", "Empty", 7), 7);
  // -1 counts as true, although WriteBool itself writes 1.
  EXPECT_TRUE(ini.ReadBool("Import", "Flag", false));
  EXPECT_TRUE(ini.ReadBool("Import", "Missing", true));
  EXPECT_FALSE(ini.ReadBool("Import", "Missing", false));
  EXPECT_TRUE(ini.SectionExists("TARGETDB"));
  EXPECT_FALSE(ini.SectionExists("SourceDB"));
  EXPECT_TRUE(ini.ValueExists("import", "count"));
  EXPECT_EQ(ini.ReadSections(), (TStringList{"Import", "TargetDB"}));
  // The later source line is not listed again, and Other is absent because it stands in the second
  // section of that name.
  EXPECT_EQ(ini.ReadSection("Import"), (TStringList{"Source", "Quoted", "Single", "Mixed", "Lone",
                                                    "Empty", "Count", "Hex", "Flag", "Bad"}));
  // A file that does not exist reads as defaults.
  TMyIniFile missing((dir / "none.mlf").string());
  EXPECT_EQ(missing.ReadString("Import", "Source", "d"), "d");
}

TEST(IniFile, SectionAndKeyListsNameEachOnceInFirstSpelling) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.ini").string();
  testsupport::WriteFile(file, "[A]\nk=1\nK=2\nx=3\n[b]\n[a]\nk=4\n[B]\n[c]\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadSections(), (TStringList{"A", "b", "c"}));
  // Only the first [A] is read. K repeats k there and is dropped, and the k under [a] does not
  // count.
  EXPECT_EQ(ini.ReadSection("a"), (TStringList{"k", "x"}));
  // Many sections and keys (once quadratic to list): every one, in order.
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "[s" + std::to_string(i) + "]\nk" + std::to_string(i) + "=v\n";
  text += "[keys]\n";
  for (int i = 0; i < 40000; ++i) text += "K" + std::to_string(i) + "=v\n";
  testsupport::WriteFile(file, text);
  const TStringList sections = ini.ReadSections();
  // An assertion that stops the test, since the lines below index into the list. The count is the
  // 40000 numbered sections plus [keys].
  ASSERT_EQ(sections.size(), 40001u);
  EXPECT_EQ(sections[12345], "s12345");
  EXPECT_EQ(sections.back(), "keys");
  const TStringList keys = ini.ReadSection("KEYS");
  ASSERT_EQ(keys.size(), 40000u);
  EXPECT_EQ(keys[39999], "K39999");
}

TEST(IniFile, WritesInPlaceAndAppends) {
  testsupport::TempDir dir;
  std::string file = (dir / "s.mlf").string();
  testsupport::WriteFile(file, "[A]\r\nOne=1\r\nTwo=2\r\n\r\n[B]\r\nX=x\r\n");
  TIniFile ini(file);
  // The line keeps its place but takes the caller's spelling of the key, so One becomes ONE in the
  // file.
  ini.WriteString("a", "ONE", "uno");      // replaced in its place
  ini.WriteString("A", "Three", "3");      // appended to its section, before the blank line
  ini.WriteString("C", "New", "value");    // section appended
  // Section C already follows B by now, so the new keys must go in at the end of B and not at the
  // end of the file.
  ini.WriteInteger("B", "N", -5);
  ini.WriteBool("B", "On", true);
  // The file is read while ini still exists and without any flush call, so each write must have
  // reached the file by the time it returned.
  EXPECT_EQ(testsupport::ReadFile(file),
            "[A]\r\nONE=uno\r\nTwo=2\r\nThree=3\r\n\r\n[B]\r\nX=x\r\nN=-5\r\nOn=1\r\n[C]\r\nNew=value\r\n");
  ini.DeleteKey("A", "two");
  // Erasing takes the heading and its keys. The blank line above [B] counts as part of [A] and
  // stays.
  ini.EraseSection("b");
  EXPECT_EQ(testsupport::ReadFile(file), "[A]\r\nONE=uno\r\nThree=3\r\n\r\n[C]\r\nNew=value\r\n");

  // A new file is created.
  std::string fresh = (dir / "new.mlf").string();
  // A new file is written as UTF-8 without a byte-order mark.
  TIniFile(fresh).WriteString("Import", "Key", "\xC3\xA4");
  EXPECT_EQ(testsupport::ReadFile(fresh), "[Import]\r\nKey=\xC3\xA4\r\n");
  // Only the file is created, not the folders above it.
  EXPECT_THROW(TIniFile((dir / "no" / "such" / "x.ini").string()).WriteString("a", "b", "c"), Exception);
}

TEST(IniFile, LineBreaksInNamesAreRefusedAndChangeNothing) {
  testsupport::TempDir dir;
  std::string file = (dir / "s.mlf").string();
  const std::string before = "[Import]\r\nSourceFile=/data/a.csv\r\n";
  testsupport::WriteFile(file, before);
  struct Case {
    std::string section, key;
  };
  // A lone LF, a lone CR and the pair are each enough for a refusal, in a key as well as in a
  // section name.
  const std::vector<Case> cases = {
      {"Import", "Key\nOther"},
      {"Import", "Key\rOther"},
      {"Imp\r\nort", "Key"},
  };
  TIniFile ini(file);
  for (const Case& c : cases) {
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must name
    // the file and the cause.
    try {
      ini.WriteString(c.section, c.key, "v");
      ADD_FAILURE() << "written: " << c.section << "/" << c.key;
    } catch (const EInOutError& e) {
      EXPECT_NE(e.Message().find(file), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("line break"), std::string::npos) << e.Message();
    }
    // The refusal must come before anything is written, so the file is compared byte for byte.
    EXPECT_EQ(testsupport::ReadFile(file), before);
  }
}

// A value holding a line break stays on its line, escaped, and reads back
// as it was: it never becomes keys or sections of its own.
TEST(IniFile, ValuesWithLineBreaksReadBackAsWritten) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.mlf").string();
  // Once a value has a line break, the whole of it is escaped and enclosed in double quotes.
  // Backslashes are doubled: without that, the \n in C:\new would read back as a break. Blanks and
  // quotes at the ends become \x20, \x22 or \x27, other control characters also take the \x form,
  // and non-ASCII text stays as it is.
  struct Case {
    std::string value, line;
  } cases[] = {
      {"Order\nDate", "K=\"Order\\nDate\""},
      {"Order\r\nDate", "K=\"Order\\r\\nDate\""},
      {"/data/a\r\n[TargetDB]\r\nHost=elsewhere", "K=\"/data/a\\r\\n[TargetDB]\\r\\nHost=elsewhere\""},
      {"tab\tand\nbreak", "K=\"tab\\tand\\nbreak\""},
      {"C:\\new\nline", "K=\"C:\\\\new\\nline\""},
      {" lead\n", "K=\"\\x20lead\\n\""},
      {"\"q\nq\"", "K=\"\\x22q\\nq\\x22\""},
      {"'s\n'", "K=\"\\x27s\\n\\x27\""},
      {"\n", "K=\"\\n\""},
      {"bell\x07\r", "K=\"bell\\x07\\r\""},
      {"\xC3\x84rger\n\xE5\x90\x8D", "K=\"\xC3\x84rger\\n\xE5\x90\x8D\""},
  };
  for (const Case& c : cases) {
    // The section after the key shows whether a value spills over its line, above all the one that
    // itself contains [TargetDB] and Host=.
    testsupport::WriteFile(file, "[Import]\r\nK=old\r\n[TargetDB]\r\nHost=localhost\r\n");
    TIniFile(file).WriteString("Import", "K", c.value);
    EXPECT_EQ(testsupport::ReadFile(file), "[Import]\r\n" + c.line + "\r\n[TargetDB]\r\nHost=localhost\r\n")
        << c.line;
    TMyIniFile ini(file);
    EXPECT_EQ(ini.ReadString("Import", "K", "(default)"), c.value) << c.line;
    EXPECT_EQ(ini.ReadListString("Import", "K", "(default)"), c.value) << c.line;
    EXPECT_EQ(ini.ReadSections(), (TStringList{"Import", "TargetDB"})) << c.line;
    EXPECT_EQ(ini.ReadString("TargetDB", "Host", ""), "localhost") << c.line;
  }
  // Lines of today's files that look alike read as they always did: no line
  // break among their escapes, an escape that is none, no enclosing pair.
  struct Old {
    std::string line, value, list;
  } olds[] = {
      {"K=\"tab\\t\"", "tab\\t", "\"tab\\t\""},
      {"K=\"C:\\Users\\new\"", "C:\\Users\\new", "\"C:\\Users\\new\""},
      {"K=\"a\\nb\\q\"", "a\\nb\\q", "\"a\\nb\\q\""},
      {"K=a\\nb", "a\\nb", "a\\nb"},
      {"K=\" a\\n \"", " a\\n ", " a\\n "},
  };
  for (const Old& o : olds) {
    testsupport::WriteFile(file, "[Import]\r\n" + o.line + "\r\n");
    EXPECT_EQ(TMyIniFile(file).ReadString("Import", "K", "(default)"), o.value) << o.line;
    EXPECT_EQ(TMyIniFile(file).ReadListString("Import", "K", "(default)"), o.list) << o.line;
  }
}

TEST(IniFile, LongValuesAreReadWhole) {
  testsupport::TempDir dir;
  std::string file = (dir / "long.mlf").string();
  // Different first and last characters make a cut at either end visible. The key written after it
  // checks that the long line is carried over whole when the file is changed, and that reading
  // goes on properly behind it.
  std::string value(400000, 'v');
  value[0] = 'A';
  value.back() = 'Z';
  TIniFile(file).WriteString("Import", "Columns", value);
  TIniFile(file).WriteString("Import", "After", "tail");
  TMyIniFile ini(file);
  std::string read = ini.ReadString("Import", "Columns", "");
  EXPECT_EQ(read.size(), 400000u);
  EXPECT_EQ(read, value);
  EXPECT_EQ(ini.ReadString("Import", "After", ""), "tail");
}

TEST(IniFile, Utf16FilesStayUtf16) {
  testsupport::TempDir dir;
  std::string file = (dir / "u16.ini").string();
  // Little-endian UTF-16 with its mark. Values still go in and come out as UTF-8, while the file
  // must keep its mark and encoding after a write.
  testsupport::WriteFile(file, "\xFF\xFE" + Utf8ToUtf16Bytes("[S]\r\nK=\xC3\xA4\r\n", false));
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("S", "K", ""), "\xC3\xA4");
  ini.WriteString("S", "L", "\xE2\x82\xAC");
  EXPECT_EQ(testsupport::ReadFile(file),
            "\xFF\xFE" + Utf8ToUtf16Bytes("[S]\r\nK=\xC3\xA4\r\nL=\xE2\x82\xAC\r\n", false));
}

TEST(IniFile, EveryValueWrittenReadsBackAsGiven) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.mlf").string();
  // Values the read rules would change are enclosed in one more pair of
  // double quotes; every other value is written as it is.
  struct Case {
    std::string value, line;
  } cases[] = {
      {"plain", "K=plain"},
      {"in ner", "K=in ner"},
      {" lead", "K=\" lead\""},
      {"trail ", "K=\"trail \""},
      {"\ttab", "K=\"\ttab\""},
      {"\"q\"", "K=\"\"q\"\""},
      {"'s'", "K=\"'s'\""},
      {"\"a\",\"b\"", "K=\"\"a\",\"b\"\""},
      {"\"open", "K=\"open"},
      {"close\"", "K=close\""},
      {"\"x'", "K=\"x'"},
      {"\"", "K=\""},
      {"\"\"", "K=\"\"\"\""},
      {"", "K="},
      {"\xC3\x84rger ", "K=\"\xC3\x84rger \""},
  };
  // Written bare, "q" would lose its quotes on reading, so it is stored as ""q"" and the outer
  // pair is removed again. "open has no matching quote at its end, which reading leaves alone, so
  // it needs no pair. From the second case on, the write replaces the line of the case before.
  for (const Case& c : cases) {
    TIniFile(file).WriteString("Import", "K", c.value);
    EXPECT_EQ(testsupport::ReadFile(file), "[Import]\r\n" + c.line + "\r\n") << c.value;
    EXPECT_EQ(TMyIniFile(file).ReadString("Import", "K", "(default)"), c.value) << c.line;
    EXPECT_EQ(TMyIniFile(file).ReadListString("Import", "K", "(default)"), c.value) << c.line;
  }
}

TEST(IniFile, AListValueOfAnOlderFileReadsAsItWasWritten) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.mlf").string();
  // Lists written bare, before values were enclosed: the quotes of the first
  // and last names are the list's own.
  struct Case {
    // ReadListString removes an enclosing pair only if the text inside would have needed one. For
    // "a b","c d" the inside starts with a and ends with d, so the quotes stay. For " a|b " the
    // inside has blanks at its ends, so the pair goes.
    std::string line, list;
  } cases[] = {
      {"L=\"a b\",\"c d\"", "\"a b\",\"c d\""},
      {"L=\" lead.csv\",b.csv", "\" lead.csv\",b.csv"},
      {"L=\"q\"|x|\"r\"", "\"q\"|x|\"r\""},
      {"L= a|b ", "a|b"},
      {"L=a|b", "a|b"},
      {"L=\" a|b \"", " a|b "},
  };
  for (const Case& c : cases) {
    testsupport::WriteFile(file, "[Import]\r\n" + c.line + "\r\n");
    EXPECT_EQ(TMyIniFile(file).ReadListString("Import", "L", ""), c.list) << c.line;
  }
  // With a test of the list's form, an enclosing pair is taken as such only
  // when what it encloses is a list of that form.
  testsupport::WriteFile(file, "[Import]\r\nL=\" lead.csv\",\"b.csv\"\r\n");
  // The test is given the text inside the pair. Here that starts with the blank before lead.csv
  // and not with a quote, so it is not such a list and the outer quotes are kept as part of the
  // names.
  const auto commaList = [](std::string_view text) { return text.front() == '"'; };
  EXPECT_EQ(TMyIniFile(file).ReadListString("Import", "L", "", commaList), "\" lead.csv\",\"b.csv\"");
  // Without the test, the blank at the start makes the quotes look like an enclosing pair, and the
  // first and last names lose theirs.
  EXPECT_EQ(TMyIniFile(file).ReadListString("Import", "L", ""), " lead.csv\",\"b.csv");
  EXPECT_EQ(TMyIniFile(file).ReadListString("Import", "Missing", "d"), "d");
}
