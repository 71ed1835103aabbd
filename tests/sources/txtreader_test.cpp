// The delimited-text reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UDebugHelper.h"
#include "core/UException.h"
#include "helpers/TextFixtures.h"
#include "sources/UTxtReader.h"

using fixtures::Enc;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The defaults describe a plain comma file without a header. StartRow counts from 1. A ColumnCount
// of 0 leaves the number of expected fields to the first record.
struct Options {
  char32_t Delimiter = U',';
  char32_t Quote = U'"';
  bool Header = false;
  bool MultiLine = false;
  int32_t ColumnCount = 0;
  int32_t StartRow = 1;
  std::string Encoding = "Auto Detect";
};

// Hands over all settings and must run before Open. Close clears the column count again (see
// ReopenForgetsTheColumnCount), so a reader that is opened a second time needs it set anew.
void Configure(TTxtReader& reader, const std::string& file, const Options& o) {
  reader.SetFileName(file);
  reader.SetEncodingName(o.Encoding);
  reader.SetStartRow(o.StartRow);
  reader.SetMultiLine(o.MultiLine);
  reader.SetDelimiter(o.Delimiter);
  reader.SetQuoteChar(o.Quote);
  reader.SetHasHeader(o.Header);
  reader.SetColumnCount(o.ColumnCount);
}

// Every record as the converter reads it: Open, GotoIndex 1, then HasNext,
// every column, Next.
// every column: ColumnCount, or `columns` when given.
Rows ReadRecords(TTxtReader& reader, int32_t columns = -1) {
  Rows rows;
  // The reader is left open at the end, so callers can still ask for the column names or go back
  // with GotoIndex.
  reader.Open();
  reader.GotoIndex(1);
  // Asked after Open, because the number of columns comes from the header or the first record.
  if (columns < 0) columns = reader.ColumnCount();
  while (reader.HasNext()) {
    std::vector<std::string> row;
    for (int32_t c = 0; c < columns; ++c) row.emplace_back(reader.ColumnValue(c));
    rows.push_back(row);
    reader.Next();
  }
  return rows;
}

// Reads a whole file with a reader of its own. Passing `columns` reads a fixed number of values
// per record instead of ColumnCount, which the padding tests use to look at columns that have no
// name.
Rows ReadFile(const std::string& file, const Options& o, TStringList* names = nullptr, int32_t columns = -1) {
  TTxtReader reader;
  Configure(reader, file, o);
  Rows rows = ReadRecords(reader, columns);
  // Taken while the reader is still open, before Close.
  if (names) *names = reader.ColumnNames();
  reader.Close();
  return rows;
}

// GoogleTest builds a new fixture object for each test, so each has its own directory. Within a
// test, Fixture may reuse a name for one case after another, as the loops below do.
class TxtReaderTest : public testing::Test {
 protected:
  std::string Fixture(const std::string& name, const std::string& bytes) {
    std::string file = (FDir / name).string();
    fixtures::Write(file, bytes);
    return file;
  }
  testsupport::TempDir FDir;
};

TEST_F(TxtReaderTest, HeaderAndRecords) {
  std::string file = Fixture("orders.csv", "\r\n  \r\nId,Name,Amount\r\n1,\"Smith, John\",10.5\r\n\r\n2,Doe,7\r\n");
  Options o;
  o.Header = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.Open();
  EXPECT_EQ(reader.ColumnNames(), (TStringList{"Id", "Name", "Amount"}));
  EXPECT_EQ(reader.ColumnCount(), 3);
  EXPECT_EQ(reader.ColumnName(1), "Name");
  // Six physical lines, less the header line, give 5.
  EXPECT_EQ(reader.RowCount(), 5);  // physical lines, blank ones included
  reader.GotoIndex(1);
  EXPECT_EQ(reader.RecNo(), 1);
  EXPECT_EQ(reader.PositionText(), " Line 2");
  EXPECT_EQ(reader.ColumnValue(1), "Smith, John");
  reader.Next();
  EXPECT_TRUE(reader.HasNext());
  EXPECT_EQ(reader.RecNo(), 2);
  EXPECT_EQ(reader.ColumnValue(2), "7");
  reader.Next();
  EXPECT_FALSE(reader.HasNext());
  reader.Close();
  EXPECT_EQ(ReadFile(file, o), (Rows{{"1", "Smith, John", "10.5"}, {"2", "Doe", "7"}}));
}

TEST_F(TxtReaderTest, HeaderOnly) {
  std::string file = Fixture("header.csv", "a,b,c\n");
  Options o;
  o.Header = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.Open();
  EXPECT_EQ(reader.ColumnNames(), (TStringList{"a", "b", "c"}));
  EXPECT_FALSE(reader.HasNext());
  // With no record to stand on, RecNo is 0, and going to record 1 does not change that there is
  // nothing to read.
  EXPECT_EQ(reader.RecNo(), 0);
  reader.GotoIndex(1);
  EXPECT_FALSE(reader.HasNext());
}

TEST_F(TxtReaderTest, WithoutHeaderTheFirstRecordNamesTheColumns) {
  std::string file = Fixture("plain.csv", "x,y\n1,2\n");
  TStringList names;
  // Without a header the first line serves twice: it names the columns and is still delivered as a
  // record.
  EXPECT_EQ(ReadFile(file, Options(), &names), (Rows{{"x", "y"}, {"1", "2"}}));
  EXPECT_EQ(names, (TStringList{"x", "y"}));
}

// Fields after the last name of a header (or of a first record) that ends
// with a delimiter make columns named field4, field5, ...: a value there is
// kept, and a record whose field there is empty or missing holds nothing
// for that column. No record is a bad row for it.
TEST_F(TxtReaderTest, FieldsAfterTheLastNameAreColumnsOfTheirOwn) {
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Header;
    TStringList Names;
    // Per record: its values, "-" where it holds nothing for the column.
    Rows Records;
  };
  // A blank name is replaced by its position, counted from 1: "id,v, ," gives field3 and field4.
  // In such a column an unquoted blank counts as nothing, as in "4,g,h, ", while a quoted blank is
  // a value. The last case is the contrast: v has a name of its own, so "1," gives it an empty
  // value and not an absent one.
  const std::vector<Case> cases = {
      {"header ending with a delimiter", "id,v,w,\n1,a,b,note one\n2,c,d,\n3,e,f\n4,g,h, \n", true,
       {"id", "v", "w", "field4"},
       {{"1", "a", "b", "note one"}, {"2", "c", "d", "-"}, {"3", "e", "f", "-"}, {"4", "g", "h", "-"}}},
      {"two trailing delimiters and blanks", "id,v, ,\n1,a,,x\n2,b,y\n3,c\n", true,
       {"id", "v", "field3", "field4"}, {{"1", "a", "-", "x"}, {"2", "b", "y", "-"}, {"3", "c", "-", "-"}}},
      {"a quoted blank is a value", "id,\n1,\" \"\n", true, {"id", "field2"}, {{"1", " "}}},
      {"no header: the first record ends with a delimiter", "1,a,\n2,b,note\n", false, {"1", "a", "field3"},
       {{"1", "a", "-"}, {"2", "b", "note"}}},
      {"header without a trailing delimiter", "id,v\n1,\n", true, {"id", "v"}, {{"1", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Fixture("trail.csv", c.Bytes);
    Options o;
    o.Header = c.Header;
    TTxtReader reader;
    Configure(reader, file, o);
    reader.Open();
    EXPECT_EQ(reader.ColumnNames(), c.Names);
    reader.GotoIndex(1);
    Rows got;
    while (reader.HasNext()) {
      EXPECT_EQ(reader.RecordFault(), "");
      std::vector<std::string> row;
      for (int32_t i = 0; i < reader.ColumnCount(); ++i) {
        const std::string value(reader.ColumnValue(i));
        // An empty text alone does not say whether the record holds a value; ColumnIsAbsent makes
        // the difference, so a present empty value stays "" in the row.
        const bool absent = value.empty() && reader.ColumnIsAbsent(i);
        row.push_back(absent ? "-" : value);
      }
      got.push_back(row);
      reader.Next();
    }
    EXPECT_EQ(got, c.Records);
  }
  // Past the columns a value is out of range; the state stays.
  const std::string file = Fixture("trail.csv", "a,b,c,\n1,2,3\n");
  Options o;
  o.Header = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.Open();
  reader.GotoIndex(1);
  EXPECT_EQ(reader.ColumnCount(), 4);
  EXPECT_EQ(reader.ColumnValue(3), "");
  try {
    // With four columns the last valid index is 3. Index 3 gives "" although the record has three
    // fields, while index 4 throws.
    reader.ColumnValue(4);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Read Data, Out of index: 4");
  }
  EXPECT_EQ(reader.ColumnValue(0), "1");
}

TEST_F(TxtReaderTest, ShortRecordsArePadded) {
  std::string file = Fixture("short.csv", "1,2\n3\n");
  Options o;
  o.ColumnCount = 3;
  // The first record names two columns; the third is padding.
  EXPECT_EQ(ReadFile(file, o, nullptr, 3), (Rows{{"1", "2", ""}, {"3", "", ""}}));
  // Records with more fields than expected keep them.
  file = Fixture("long.csv", "a,b\n1,2,3\n");
  TTxtReader reader;
  Configure(reader, file, Options());
  reader.Open();
  reader.GotoIndex(2);
  // Index 2 lies past the two named columns but within the record's three fields, so the value is
  // returned.
  EXPECT_EQ(reader.ColumnValue(2), "3");
}

// A non-empty field beyond the columns makes the record a bad row (a comma
// inside an unquoted value shifts the row); empty ones (a trailing
// delimiter) and short rows do not.
TEST_F(TxtReaderTest, SurplusFieldsMakeABadRow) {
  struct Case {
    const char* Name;
    std::string Bytes;
    Options Opts;
    // Per record: its fault ("" for none) and its values beyond the columns.
    std::vector<std::pair<std::string, std::vector<std::string>>> Records;
  };
  Options header;
  header.Header = true;
  Options multiLine = header;
  multiLine.MultiLine = true;
  Options fromRow2 = header;
  fromRow2.StartRow = 2;
  // Tail of the message shared by the cases with four fields against three columns. The '#' before
  // it in the expected texts stands for the file path, which is known only once the fixture is
  // written.
  const std::string more = "\" has 4 fields, more than the 3 columns.";
  // The comma in "Jan 15, 2024" splits the date, so "2,Jan 15, 2024,y" has four fields and y is
  // left over. Surplus values start right after the last column and include empty ones: "1,a,b,,x"
  // gives "" and "x". If all of them are blank there is no fault and no surplus. The line in the
  // message is the physical one where the record begins, counting blank lines, the header and rows
  // skipped by StartRow.
  const std::vector<Case> cases = {
      {"shifted row", "id,v,w\n1,a,b\n2,Jan 15, 2024,y\n3,c,d\n", header,
       {{"", {}}, {"Line 3 of file \"#" + more, {"y"}}, {"", {}}}},
      {"trailing delimiters", "id,v,w\n1,a,b,\n2,c,d,,\n3,e,f, \t\n", header, {{"", {}}, {"", {}}, {"", {}}}},
      {"empty fields before a value", "id,v,w\n1,a,b,,x\n", header,
       {{"Line 2 of file \"#\" has 5 fields, more than the 3 columns.", {"", "x"}}}},
      {"short row", "id,v,w\n1\n", header, {{"", {}}}},
      {"header with a trailing delimiter", "id,v,w,\n1,a,b,\n2,a,b,c\n3,a,b,c,d\n", header,
       {{"", {}}, {"", {}}, {"Line 4 of file \"#\" has 5 fields, more than the 4 columns.", {"d"}}}},
      {"no header", "x,y\n1,2,3\n", Options(),
       {{"", {}}, {"Line 2 of file \"#\" has 3 fields, more than the 2 columns.", {"3"}}}},
      {"CR line ends", "id,v,w\r1,a,b\r2,a,b,c\r", header, {{"", {}}, {"Line 3 of file \"#" + more, {"c"}}}},
      {"record over two lines", "id,v,w\n\n\"a\nb\",c,d,e\n", multiLine,
       {{"Line 3 of file \"#" + more, {"e"}}}},
      {"start row", "title\nid,v,w\n1,2,3,4\n", fromRow2, {{"Line 3 of file \"#" + more, {"4"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Fixture("surplus.csv", c.Bytes);
    TTxtReader reader;
    Configure(reader, file, c.Opts);
    reader.Open();
    reader.GotoIndex(1);
    for (const auto& [fault, surplus] : c.Records) {
      ASSERT_TRUE(reader.HasNext());
      std::string want = fault;
      // Puts the real path in place of '#'; an empty expectation has none and stays empty.
      if (const size_t at = want.find('#'); at != std::string::npos) want.replace(at, 1, file);
      EXPECT_EQ(reader.RecordFault(), want);
      std::vector<std::string> values;
      for (int32_t i = 0; i < reader.SurplusCount(); ++i) values.emplace_back(reader.SurplusValue(i));
      EXPECT_EQ(values, surplus);
      // The columns read as before.
      for (int32_t i = 0; i < reader.ColumnCount(); ++i) EXPECT_NO_THROW(reader.ColumnValue(i));
      reader.Next();
    }
    EXPECT_FALSE(reader.HasNext());
    // Past the last record the fault is empty, so the one of the record before does not linger.
    EXPECT_EQ(reader.RecordFault(), "");
  }
}

// Only the delimiter, the quote and line ends structure a line: a NUL or
// another control character inside a value is part of it, in every
// encoding, and the fields after it are read.
TEST_F(TxtReaderTest, ControlBytesAndNulAreData) {
  using namespace std::string_literals;
  struct Case {
    const char* Name;
    std::string Text;
    bool MultiLine;
    Rows Records;
  };
  // The s suffix keeps the length of a literal; without it the text would end at its first NUL.
  // The literal is split after \x1f because a hex escape takes in as many hex digits as follow,
  // and the f would become part of it. In the case with missing fields, "1,a\0" has two of three
  // fields, so the next line is joined to it and continues the value.
  const std::vector<Case> cases = {
      {"NUL", "id,v,w\n1,a\0b,after\n2,\0,c\n"s, false, {{"1", "a\0b"s, "after"}, {"2", "\0"s, "c"}}},
      {"NUL, multi-line", "id,v,w\n1,a\0b,after\n2,\0,c\n"s, true, {{"1", "a\0b"s, "after"}, {"2", "\0"s, "c"}}},
      {"NUL in a quoted value over two lines", "id,v,w\n1,\"a\0\nb\",c\n"s, true, {{"1", "a\0\nb"s, "c"}}},
      {"NUL before a record's missing fields", "id,v,w\n1,a\0\nb,c\n"s, true, {{"1", "a\0b"s, "c"}}},
      {"VT, FF, US and RS", "id,v,w\n1,a\vb,c\n2,d\fe\x1f" "f,g\x1e\n", false,
       {{"1", "a\vb", "c"}, {"2", "d\fe\x1f" "f", "g\x1e"}}},
      {"a control character in a long value", "id,v,w\n1," + std::string(40, 'x') + "\x01" + std::string(40, 'y') + ",z\n",
       false, {{"1", std::string(40, 'x') + "\x01" + std::string(40, 'y'), "z"}}},
  };
  Options o;
  o.Header = true;
  for (const Case& c : cases) {
    for (Enc enc : {Enc::Utf8, Enc::Utf16LE}) {
      SCOPED_TRACE(std::string(c.Name) + " in " + fixtures::EncName(enc));
      // The UTF-16 file gets a byte order mark for Auto Detect to go by, the UTF-8 file does not.
      // In UTF-16LE plain ASCII text already has a zero in every second byte, so a NUL there is a
      // whole pair of zeros.
      const std::string file = Fixture("bytes.csv", fixtures::Encode(c.Text, enc, enc != Enc::Utf8));
      o.MultiLine = c.MultiLine;
      TTxtReader reader;
      Configure(reader, file, o);
      EXPECT_EQ(ReadRecords(reader), c.Records);
      EXPECT_EQ(reader.ColumnNames(), (TStringList{"id", "v", "w"}));
      // ReadRecords has run to the end; going back to record 1 checks the same open reader a
      // second time for faults.
      reader.GotoIndex(1);
      for (; reader.HasNext(); reader.Next()) EXPECT_EQ(reader.RecordFault(), "");
    }
  }
}

TEST_F(TxtReaderTest, QuotedLineBreaksStayInTheValue) {
  for (const char* lineBreak : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(lineBreak)));
    std::string nl = lineBreak;
    // The quoted value holds two breaks in a row, leading spaces and doubled quotes. Breaks must
    // come back as they stand in the file, CRLF as CRLF and a lone CR as CR, and the field after
    // the closing quote must still be found.
    std::string file = Fixture("multi.csv", "id,note,n" + nl + "1,\"first" + nl + "second" + nl + nl +
                                                 "  fourth \"\"q\"\"\",x" + nl + "2,plain,y" + nl);
    Options o;
    o.Header = true;
    o.MultiLine = true;
    EXPECT_EQ(ReadFile(file, o),
              (Rows{{"1", "first" + nl + "second" + nl + nl + "  fourth \"q\"", "x"}, {"2", "plain", "y"}}));
  }
}

TEST_F(TxtReaderTest, UnclosedQuoteAtTheEndOfTheFile) {
  std::string file = Fixture("open.csv", "a,b,c\n1,2,3\n4,\"five\nsix\n");
  Options o;
  o.Header = true;
  o.MultiLine = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.Open();
  reader.GotoIndex(2);
  ASSERT_TRUE(reader.HasNext());
  EXPECT_EQ(reader.ColumnValue(0), "4");
  EXPECT_EQ(reader.ColumnValue(1), "five\nsix");
  // Cleared so that the entry found below can only come from the next ColumnValue call.
  TDebugHelper::ClearLog();
  // The record ended with the file after two fields. A missing field within the columns gives ""
  // and a log entry, where an index past the columns throws.
  EXPECT_EQ(reader.ColumnValue(2), "");
  EXPECT_NE(TDebugHelper::GetLogText().find("DataList.Count: 2, ColumnCount: 3, column: 2"), std::string::npos);
  reader.Next();
  EXPECT_FALSE(reader.HasNext());
}

TEST_F(TxtReaderTest, MultiLineRecordAtTheEndIsKeptBeforeBlankLines) {
  std::string file = Fixture("end.csv", "a,b\n1,\"x\ny\"\n\n\n");
  Options o;
  o.MultiLine = true;
  EXPECT_EQ(ReadFile(file, o), (Rows{{"a", "b"}, {"1", "x\ny"}}));
  // The quote is never closed here, so the blank lines belong to the value instead of being
  // skipped: three breaks in the file leave two in the value.
  file = Fixture("end2.csv", "a,b\n1,\"x\n\n\n");
  // The file's final break ends the last line; it adds no line of its own.
  EXPECT_EQ(ReadFile(file, o), (Rows{{"a", "b"}, {"1", "x\n\n"}}));
}

TEST_F(TxtReaderTest, StrayQuoteInsideAnUnquotedFieldIsData) {
  // The quote after the 5 is not the first character of its field, so it opens nothing: the comma
  // behind it still ends the field, and the next line is not drawn in.
  std::string file = Fixture("stray.csv", "a,b,c\n1,5\" pipe,x\n2,y,z\n");
  Options o;
  o.Header = true;
  o.MultiLine = true;
  EXPECT_EQ(ReadFile(file, o), (Rows{{"1", "5\" pipe", "x"}, {"2", "y", "z"}}));
}

// With MultiLine on, a record with fewer fields than expected takes in the
// next line, joined without a break.
// An opening quote that is never closed would take in the rest of the file;
// past the size limit the record is its first line and reading goes on.
TEST_F(TxtReaderTest, UnclosedQuoteDoesNotSwallowTheFile) {
  std::string body = "id,note\n1,ok\n2,\"stray\n";
  Rows want = {{"1", "ok"}, {"2", "stray"}};
  for (int i = 3; i < 40; ++i) {
    body += std::to_string(i) + ",row " + std::to_string(i) + "\n";
    want.push_back({std::to_string(i), "row " + std::to_string(i)});
  }
  // A proper two-line record after the stray quote, well below the limit: giving up once must not
  // stop later records from spanning lines.
  body += "40,\"a\nb\"\n";
  want.push_back({"40", "a\nb"});
  std::string file = Fixture("stray.csv", body);
  Options o;
  o.Header = true;
  o.MultiLine = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.SetMaxRecordBytes(64);
  TDebugHelper::ClearLog();
  EXPECT_EQ(ReadRecords(reader), want);
  EXPECT_NE(TDebugHelper::GetLogText().find("[error]\tRecord 2 of " + file + " goes on for more than 64 bytes"),
            std::string::npos)
      << TDebugHelper::GetLogText();
  // Without the limit the record takes in the rest of the file.
  TTxtReader unlimited;
  Configure(unlimited, file, o);
  Rows all = ReadRecords(unlimited);
  // ASSERT, because the lines below index the second record.
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[1][1].substr(0, 12), "stray\n3,row ");
  EXPECT_NE(all[1][1].find("\n39,row 39\n40,"), std::string::npos);
}

TEST_F(TxtReaderTest, LinesReadAgainAfterAGiveUpAreJoinedAtMostOnceMore) {
  // Records that never complete within the size limit: a header of many
  // columns over one-field lines, so that each record would take in line
  // after line. Once quadratic: after each give-up the next record took in
  // the same lines again (the scaling is measured by bench/scaling_bench).
  // Every line's text arrives once, in order, whatever record it ends up in
  // (lines joined for missing fields continue the last field).
  std::string body = "c0";
  // 400 names against lines of a single field: a record would need hundreds of lines to fill up
  // and passes 64 bytes long before that.
  for (int c = 1; c < 400; ++c) body += ",c" + std::to_string(c);
  body += "\n";
  std::string lines;
  for (int i = 0; i < 3000; ++i) {
    lines += "v" + std::to_string(i);
    body += "v" + std::to_string(i) + "\n";
  }
  std::string file = Fixture("giveup.csv", body);
  Options o;
  o.Header = true;
  o.MultiLine = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.SetMaxRecordBytes(64);
  TDebugHelper::ClearLog();
  std::string seen;
  for (const auto& row : ReadRecords(reader))
    for (const auto& field : row) seen += field;
  // EXPECT_TRUE with a size message, since EXPECT_EQ would print two texts of almost 14,000 bytes
  // on failure.
  EXPECT_TRUE(seen == lines) << seen.size() << " bytes instead of " << lines.size();
  const std::string log = TDebugHelper::GetLogText();
  // Two ways of giving up are expected. Record 1 stops at the size limit; record 2 starts among
  // the lines handed back by it and stops where those lines end.
  EXPECT_NE(log.find("[error]\tRecord 1 of " + file + " goes on for more than 64 bytes"), std::string::npos);
  EXPECT_NE(log.find("[error]\tRecord 2 of " + file + " does not end among the lines read again"),
            std::string::npos);
}

TEST_F(TxtReaderTest, MissingFieldsJoinTheNextLine) {
  // "1,2," has an open third field, which the next line continues: joined, the two read "1,2,3,4".
  // "5,6,7,8" is complete and takes in nothing. "9,1" is short as well, but no line follows, so it
  // is padded with empty values.
  std::string file = Fixture("missing.csv", "a,b,c,d\n1,2,\n3,4\n5,6,7,8\n9,1\n");
  Options o;
  o.Header = true;
  o.MultiLine = true;
  EXPECT_EQ(ReadFile(file, o), (Rows{{"1", "2", "3", "4"}, {"5", "6", "7", "8"}, {"9", "1", "", ""}}));
}

TEST_F(TxtReaderTest, WithoutMultiLineEveryLineIsARecord) {
  // The open quote in the first line ends with that line, and its missing fields are padded rather
  // than taken from the next line.
  std::string file = Fixture("single.csv", "1,\"a\n2,b\n");
  Options o;
  o.ColumnCount = 3;
  EXPECT_EQ(ReadFile(file, o, nullptr, 3), (Rows{{"1", "a", ""}, {"2", "b", ""}}));
}

TEST_F(TxtReaderTest, SpaceAndTabDelimiters) {
  // A run of spaces separates fields just once, so "one  two" has two fields. Tabs do not merge:
  // "1\t\t3" keeps an empty field in the middle.
  std::string file = Fixture("space.txt", "one  two  three\n");
  Options o;
  o.Delimiter = U' ';
  EXPECT_EQ(ReadFile(file, o), (Rows{{"one", "two", "three"}}));
  file = Fixture("tab.tsv", "a\tb\tc\n1\t\t3\n");
  o.Delimiter = U'\t';
  EXPECT_EQ(ReadFile(file, o), (Rows{{"a", "b", "c"}, {"1", "", "3"}}));
}

TEST_F(TxtReaderTest, AccessLogTimeStampInBrackets) {
  // With a space as delimiter the time stamp would split before its zone. It is read as one value
  // and loses its brackets, while the "[1]" inside the quoted request stays.
  std::string file = Fixture(
      "access.log",
      "127.0.0.1 - - [04/Mar/2015:10:11:12 +0100] \"GET /index.html HTTP/1.1\" 200 512\n"
      "10.0.0.2 - bob [05/Mar/2015:01:02:03 -0500] \"POST /form [1] HTTP/1.1\" 404 0\n");
  Options o;
  o.Delimiter = U' ';
  EXPECT_EQ(ReadFile(file, o),
            (Rows{{"127.0.0.1", "-", "-", "04/Mar/2015:10:11:12 +0100", "GET /index.html HTTP/1.1", "200", "512"},
                  {"10.0.0.2", "-", "bob", "05/Mar/2015:01:02:03 -0500", "POST /form [1] HTTP/1.1", "404", "0"}}));
  // Brackets around anything else stay as they are.
  file = Fixture("brackets.txt", "[a] b\n[c] d\n");
  EXPECT_EQ(ReadFile(file, o), (Rows{{"[a]", "b"}, {"[c]", "d"}}));
}

TEST_F(TxtReaderTest, StartRowInEveryEncoding) {
  const std::string text = "title line\nskip me\nId;Name\n1;Ä\n2;€\n";
  for (Enc enc : {Enc::Utf16LE, Enc::Utf16BE, Enc::Utf8, Enc::Ansi}) {
    SCOPED_TRACE(fixtures::EncName(enc));
    // The ANSI text has no byte order mark, so its encoding is named below; the other three carry
    // one and are left to Auto Detect.
    std::string file = Fixture("start.txt", fixtures::Encode(text, enc, enc != Enc::Ansi));
    Options o;
    o.Delimiter = U';';
    o.Header = true;
    o.StartRow = 3;
    o.Encoding = enc == Enc::Ansi ? "Ansi" : "Auto Detect";
    TStringList names;
    EXPECT_EQ(ReadFile(file, o, &names), (Rows{{"1", "Ä"}, {"2", "€"}}));
    EXPECT_EQ(names, (TStringList{"Id", "Name"}));
    TTxtReader reader;
    Configure(reader, file, o);
    reader.Open();
    // The two skipped lines have 11 and 8 characters with their breaks, 19 in all. That is 2 + 38
    // = 40 bytes in UTF-16 with its mark, 3 + 19 = 22 in UTF-8, and 19 in ANSI.
    EXPECT_EQ(reader.StartOffset(), int64_t((enc == Enc::Utf16LE || enc == Enc::Utf16BE) ? 2 + 2 * 19
                                                                                          : (enc == Enc::Ansi ? 19 : 22)));
    EXPECT_EQ(reader.RowCount(), 2);
  }
  std::string file = Fixture("short.txt", "a\nb\n");
  Options o;
  // A start row beyond the last line gives no records and no error.
  o.StartRow = 9;
  EXPECT_EQ(ReadFile(file, o), Rows{});
}

// Records of every shape across several 4 MiB blocks, in UTF-8 and UTF-16.
TEST_F(TxtReaderTest, ManyBlocksOfMixedRecords) {
  Rows want;
  std::string csv = "a,b,c\r\n";
  // More than 9 MiB takes at least three blocks in UTF-8 and about twice the bytes in UTF-16. The
  // values of 4 to 2999 letters in case 4 vary the record lengths, so block ends can fall at
  // different places in a record. The number i is both the first and the last field, so a lost or
  // repeated record shows at once.
  for (int i = 0; csv.size() < 9u * 1024 * 1024; ++i) {
    std::string b, c = std::to_string(i);
    switch (i % 5) {
      case 0: b = "plain"; csv += c + ",plain," + c + "\r\n"; break;
      case 1: b = "with, comma"; csv += c + ",\"with, comma\"," + c + "\r\n"; break;
      case 2: b = "say \"x\""; csv += c + ",\"say \"\"x\"\"\"," + c + "\r\n"; break;
      case 3: b = "two\r\nlines é"; csv += c + ",\"two\r\nlines é\"," + c + "\r\n"; break;
      case 4: b = std::string(size_t(i % 3000), 'w'); csv += c + "," + b + "," + c + "\r\n\r\n"; break;
    }
    want.push_back({c, b, c});
  }
  for (Enc enc : {Enc::Utf8, Enc::Utf16LE}) {
    SCOPED_TRACE(fixtures::EncName(enc));
    std::string file = Fixture("mixed.csv", fixtures::Encode(csv, enc, true));
    Options o;
    o.Header = true;
    o.MultiLine = true;
    Rows got = ReadFile(file, o);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      // Stops at the first difference; after one lost record all the later ones would differ too.
      if (got[i] != want[i]) {
        ADD_FAILURE() << "record " << i + 1 << " differs";
        break;
      }
    }
  }
}

TEST_F(TxtReaderTest, GotoIndexPastTheEnd) {
  std::string file = Fixture("few.csv", "h\n1\n2\n");
  Options o;
  o.Header = true;
  TTxtReader reader;
  Configure(reader, file, o);
  reader.Open();
  // Going far past the end is no error; the reader just has nothing to read, and it can still go
  // back, first to record 2 and then to record 1.
  reader.GotoIndex(1000000);
  EXPECT_FALSE(reader.HasNext());
  reader.GotoIndex(2);
  ASSERT_TRUE(reader.HasNext());
  EXPECT_EQ(reader.ColumnValue(0), "2");
  reader.GotoIndex(1);
  EXPECT_EQ(reader.ColumnValue(0), "1");
}

TEST_F(TxtReaderTest, ExcelExportInWindows1252) {
  // Without a byte order mark Auto Detect has the bytes to go by: in Windows-1252 the ö is the
  // single byte F6, which is not valid UTF-8 before an l.
  std::string file = Fixture("export.csv", fixtures::Encode("Stadt;Preis\r\n\"Köln\";\"5 €\"\r\n", Enc::Ansi, false));
  Options o;
  o.Delimiter = U';';
  o.Header = true;
  EXPECT_EQ(ReadFile(file, o), (Rows{{"Köln", "5 €"}}));
}

TEST_F(TxtReaderTest, ReopenForgetsTheColumnCount) {
  std::string file = Fixture("reopen.csv", "a,b\n1\n");
  TTxtReader reader;
  Options o;
  o.ColumnCount = 5;
  Configure(reader, file, o);
  reader.Open();
  // The count that was set wins over the two names in the file.
  EXPECT_EQ(reader.ExpectedColumns(), 5);
  reader.Close();
  EXPECT_EQ(reader.ExpectedColumns(), 0);
  reader.Open();
  // After Close nothing is left of the 5, so the second Open takes the count from the first
  // record, "a,b".
  EXPECT_EQ(reader.ExpectedColumns(), 2);
}

}  // namespace
