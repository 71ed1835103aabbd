// The delimited-text file writer: exact bytes per encoding, quoting and
// escaping of values and column names, the backup of an existing file, and
// the one empty line of a writer that writes nothing.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "core/UTableStruct.h"
#include "core/USysUtils.h"
#include "core/UTxtWriter.h"

namespace {

// A literal with embedded zero bytes.
#define BYTES(lit) std::string(lit, sizeof(lit) - 1)

// Compares the bytes that the delimited-text writer leaves on disk with literal strings.
// WriteTable() goes through a run in order: settings first, BeforeWork() to open the file, then
// BeginRecord(), SetValue() and Write() for each row, and AfterWork() before the file is read
// back. An empty row list still makes a complete run. Tests that need other settings, or an open
// that fails, drive the writer themselves.
std::string WriteTable(const std::string& file, const std::string& encoding, bool header,
                       const TStringList& columns, const std::vector<TStringList>& rows) {
  TTxtWriter writer;
  writer.SetEncoding(encoding);
  writer.SetFileName(file);
  writer.SetHasHeader(header);
  writer.SetColumns(columns);
  writer.BeforeWork();
  for (const TStringList& row : rows) {
    writer.BeginRecord();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(int32_t(i), row[i]);
    writer.Write();
  }
  writer.AfterWork();
  return testsupport::ReadFile(file);
}

TEST(SessionTxtWriterTest, ExactBytesPerEncoding) {
  testsupport::TempDir dir;
  // The folder "sub" is not created by the test, so the writer has to make it.
  const std::string file = (dir / "sub" / "out.csv").string();
  // The u with two dots is C3 BC in UTF-8 and the unit 00FC in UTF-16, written FC 00 or 00 FC by
  // byte order. BYTES keeps the zero bytes, at which a string built from a plain pointer would
  // stop. The literals are split before "1" because \01 would be read as one octal escape.
  struct Case {
    std::string encoding;
    bool header;
    std::string bytes;
  } cases[] = {
      {"UTF-8 + BOM", true, "\xEF\xBB\xBF\"id\",\"name\"\r\n\"1\",\"J\xC3\xBCrgen\"\r\n"},
      {"UTF-8", false, "\"1\",\"J\xC3\xBCrgen\"\r\n"},
      {"ANSI", false, "\"1\",\"J\xC3\xBCrgen\"\r\n"},
      {"Unicode", false, BYTES("\xFF\xFE\"\0" "1\0\"\0,\0\"\0J\0\xFC\0r\0g\0e\0n\0\"\0\r\0\n\0")},
      {"Unicode Big Endian", false, BYTES("\xFE\xFF\0\"\0" "1\0\"\0,\0\"\0J\0\xFC\0r\0g\0e\0n\0\"\0\r\0\n")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteTable(file, c.encoding, c.header, {"id", "name"}, {{"1", "J\xC3\xBCrgen"}}), c.bytes)
        << c.encoding;
  // "ANSI" is written as UTF-8, so characters beyond any code page survive.
  EXPECT_EQ(WriteTable(file, "ANSI", false, {"v"}, {{"\xE4\xB8\xAD \xE2\x82\xAC \xF0\x9F\x98\x80"}}),
            "\"\xE4\xB8\xAD \xE2\x82\xAC \xF0\x9F\x98\x80\"\r\n");
}

// A quote inside a value or a column name is doubled, and a line break becomes one space, so each
// record stays on one line. An empty value is still written as a pair of quotes.
TEST(SessionTxtWriterTest, ValuesAndNamesAreQuotedAndEscaped) {
  testsupport::TempDir dir;
  const std::string file = (dir / "out.csv").string();
  const std::string bytes = WriteTable(file, "UTF-8", true, {"say \"hi\"", "two\r\nlines"},
                                       {{"a \"b\"", "x\r\ny"}, {"", "plain"}});
  EXPECT_EQ(bytes,
            "\"say \"\"hi\"\"\",\"two lines\"\r\n"
            "\"a \"\"b\"\"\",\"x y\"\r\n"
            "\"\",\"plain\"\r\n");
}

TEST(SessionTxtWriterTest, NumbersStayBareWhenNotQuotingAll) {
  testsupport::TempDir dir;
  TTableStruct table;
  table.SetFieldNames({"n", "s"});
  // The sample decides the quoting: "1" makes n an integer, written bare as 42, while s is a
  // string and keeps its quotes.
  table.ReadSourceSampleForFieldTypes({{"1", "x"}});
  TTxtWriter writer;
  writer.SetEncoding("UTF-8");
  writer.SetFileName((dir / "n.txt").string());
  writer.InitBySourceTableStruct(table);
  writer.SetQuoteAll(false);
  writer.SetDelimiter(";");
  // The delimiter then also follows the last value, which gives the second semicolon in the
  // expected line.
  writer.SetDelimiterAtLineEnd(true);
  writer.BeforeWork();
  writer.BeginRecord();
  writer.SetValue(0, "42");
  writer.SetValue(1, "x");
  writer.Write();
  writer.AfterWork();
  EXPECT_EQ(testsupport::ReadFile(dir / "n.txt"), "42;\"x\";\r\n");
  EXPECT_EQ(writer.GetDesc(), "To File: " + (dir / "n.txt").string());
}

// The existing file is moved to ".bak" and replaces the backup already there, so only one earlier
// version is kept.
TEST(SessionTxtWriterTest, AnEmptyRunLeavesOneEmptyLineAndTheOldFileAsBackup) {
  testsupport::TempDir dir;
  const std::string file = (dir / "out.txt").string();
  testsupport::WriteFile(file, "old content");
  testsupport::WriteFile(file + ".bak", "older content");
  EXPECT_EQ(WriteTable(file, "ANSI", false, {"a"}, {}), "\r\n");
  EXPECT_EQ(testsupport::ReadFile(file + ".bak"), "old content");
}

TEST(SessionTxtWriterTest, AFileThatCannotBeBackedUpIsNeverOverwritten) {
  testsupport::TempDir dir;
  const std::string file = (dir / "out.txt").string();
  testsupport::WriteFile(file, "earlier rows");
  // A folder (not empty) where the backup should go.
  testsupport::WriteFile(dir / "out.txt.bak" / "keep", "x");
  TTxtWriter writer;
  writer.SetFileName(file);
  try {
    // A file cannot be renamed onto a folder that has content, so the backup fails, and
    // BeforeWork() must raise before it opens the target.
    writer.BeforeWork();
    FAIL() << "the file was opened over its old content";
  } catch (const EInOutError& e) {
    // Only the start is compared, because the system's own reason follows it and varies by
    // platform.
    EXPECT_EQ(e.Message().rfind("Cannot move \"" + file + "\" to \"" + file + ".bak\". ", 0), 0u) << e.Message();
  }
  EXPECT_EQ(testsupport::ReadFile(file), "earlier rows");
}

// The template keeps its tag while FileName() has it replaced. The year depends on the day of the
// run, so the test checks only that no "#" is left.
TEST(SessionTxtWriterTest, DateTagsInTheFileName) {
  TTxtWriter writer;
  writer.SetFileName("/tmp/log_#yyyy#.txt");
  EXPECT_EQ(writer.FileNameTemplate(), "/tmp/log_#yyyy#.txt");
  EXPECT_EQ(writer.FileName().find('#'), std::string::npos) << writer.FileName();
}

}  // namespace
