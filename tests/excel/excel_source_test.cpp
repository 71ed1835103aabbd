// The Excel source over an in-memory workbook back end: choosing sheets,
// all-sheets mode, positions, warnings, the source options and their session
// keys, the OLE DB rules and the adaptive choice of back end.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UConvertItem.h"
#include "core/UDebugHelper.h"
#include "core/UGridDataConverter.h"
#include "core/ULog.h"
#include "core/URegUtil.h"
#include "core/USystemUtil.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UAdoExcelObject.h"
#include "excel/source/UAdoExcelUtil.h"
#include "excel/source/UExcelSourceOptions.h"
#include "helpers/MemoryExcelObject.h"
#include "sources/UXmlSourceOptions.h"

namespace {

// Runs f and reports the outcome as text, so a table can hold an expected error and an expected
// success in the same string field. A normal return gives "(no error)", the literal that callers
// compare with. Only Exception is caught; another exception type passes through and fails the
// test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// The messages of the debug log since it was last cleared.
std::vector<std::string> DebugLines() {
  std::vector<std::string> lines;
  for (const std::string& line : TDebugHelper::DebugLog().Lines()) {
    // The marker is 9 characters long (tab, "[debug]", tab), so the message starts at tab + 9.
    // Lines without the marker, such as those of other levels, are left out.
    const size_t tab = line.find("\t[debug]\t");
    if (tab != std::string::npos) lines.push_back(line.substr(tab + 9));
  }
  return lines;
}

// Compares whole lines: a debug line that merely contains the text does not count.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Collects the warn-level lines of "Global" during one test.
class TWarnLines : public TLogAppender {
 public:
  // The logger is handed a pointer to this object, so the destructor has to take it out again
  // before the object goes. Only lines logged while the object lives are collected, which is why a
  // test creates it before it calls Open.
  TWarnLines() {
    SetThreshold(LOG_LEVEL_WARN);
    TLog::GetGlobalLogger().AddAppender(this);
  }
  ~TWarnLines() override { TLog::GetGlobalLogger().RemoveAppender(this); }
  // The view is copied into a string, because the logger's text need not outlive the call. The
  // text arrives with its level in front, as "[warn]\t" and then the message.
  void Append(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

// Workbook files on disk (the reader wants an existing, non-empty file) whose
// sheets the memory back end holds.
class ExcelSourceTest : public ::testing::Test {
 protected:
  // The creator captures a copy of the shared pointer, not of the map. Workbooks that AddBook
  // enters after SetUp are therefore visible to every back end object created later.
  void SetUp() override {
    SetNativeExcelObjectCreator([books = Books] { return std::make_unique<TMemoryExcelObject>(books); });
  }
  // The creator is global state. Without this reset the next test would start with a creator that
  // still serves the workbooks of this one.
  void TearDown() override { SetNativeExcelObjectCreator(nullptr); }

  // Registers a workbook in two places: a placeholder file on disk and its sheets in Books under
  // the same full path. The reader must be given exactly the returned path. Using a name again
  // replaces the sheets, as the loop in GuessHasHeader does with "guess.xlsx".
  std::string AddBook(const std::string& name, std::vector<TMemorySheet> sheets) {
    const std::string file = (dir / name).string();
    testsupport::WriteFile(file, "workbook");
    (*Books)[file].Sheets = std::move(sheets);
    return file;
  }
  // Returns a configured reader that has loaded nothing yet; the caller decides whether Open,
  // LoadFile or SelectFirstSheet comes first.
  std::unique_ptr<TAdaptiveExcelReader> Reader(const std::string& file, const std::string& sheet, bool header) {
    auto reader = std::make_unique<TAdaptiveExcelReader>();
    reader->SetFileName(file);
    reader->SetSheetName(sheet);
    reader->SetHasHeader(header);
    return reader;
  }
  // Every record from GotoIndex(1) on: position and the values of every column.
  static std::vector<std::string> ReadAll(TDataReader& reader) {
    std::vector<std::string> rows;
    // Starting at index 1 makes the result independent of where the reader stood before. A source
    // without records accepts index 1 as well and then has no next record, so the result is empty.
    reader.GotoIndex(1);
    while (reader.HasNext()) {
      std::string row = reader.PositionText() + ":";
      // The brackets keep an empty value visible: a missing third cell shows as " []" instead of
      // vanishing from the line.
      for (int32_t i = 0; i < reader.ColumnCount(); ++i) row += " [" + std::string(reader.ColumnValue(i)) + "]";
      rows.push_back(row);
      reader.Next();
    }
    return rows;
  }

  testsupport::TempDir dir;
  // Keyed by the full file path. The map is shared with the creator set in SetUp and with the back
  // ends it makes, so changes made here reach them.
  std::shared_ptr<TMemoryWorkbooks> Books = std::make_shared<TMemoryWorkbooks>();
};

// A sheet is found without regard to letter case, with or without the "$" that a listed name may
// carry. "Summary$$" loses one "$" and becomes "Summary$", which is not listed, so it fails, while
// "A$B$" becomes "AB$" and is found. An empty name takes the first sheet.
TEST_F(ExcelSourceTest, ChoosingASheet) {
  const std::string book = AddBook("book.xlsx", {TextSheet("Data$", {{"a"}, {"1"}}),
                                                 TextSheet("Summary", {{"s"}, {"2"}}),
                                                 TextSheet("AB$", {{"ab"}, {"3"}}),
                                                 TextSheet("\xC3\x9C" "bersicht", {{"u"}, {"4"}})});
  const std::string empty = AddBook("empty.xlsx", {});
  struct Case {
    std::string file, name;
    bool all;
    std::string sheet;  // the sheet made current, or the error
  } cases[] = {
      {book, "all", true, "Data$"},
      {book, "All", true, "Data$"},
      {book, "ALL", true, "Data$"},
      {book, "Data", false, "Data$"},
      {book, "data$", false, "Data$"},
      {book, "Summary$", false, "Summary"},
      {book, "A$B$", false, "AB$"},  // only the first "$" goes
      {book, "\xC3\xBC" "bersicht", false, "\xC3\x9C" "bersicht"},
      {book, "", false, "Data$"},
      {book, "X", false, "No Sheet \"X\" in " + book},
      {book, "Summary$$", false, "No Sheet \"Summary$$\" in " + book},
      {empty, "", false, "No sheet in " + empty},
      {empty, "ALL", false, "No sheet in " + empty},
  };
  for (const Case& c : cases) {
    auto reader = Reader(c.file, c.name, true);
    const std::string error = ErrorOf([&] { reader->Open(); });
    // For a failing case the sheet field holds the message, and the reader has no current sheet to
    // look at, so the remaining checks are skipped.
    if (error != "(no error)") {
      EXPECT_EQ(error, c.sheet) << c.name;
      continue;
    }
    // In all-sheets mode Open replaces the name "ALL" by that of the first sheet; from then on
    // only AllSheets() tells that every sheet is read.
    EXPECT_EQ(reader->SheetName(), c.sheet) << c.name;
    EXPECT_EQ(reader->AllSheets(), c.all) << c.name;
    EXPECT_EQ(reader->GetDesc(), "From File: " + book + " Sheet " + c.sheet) << c.name;
  }
}

// Record indexes run on across the sheets, while the position text counts rows within a sheet,
// header included, and drops the "$" of the name. S1 gives indexes 1 and 2, S2 has only its header
// and gives none, so index 3 is row 2 of S3.
TEST_F(ExcelSourceTest, AllSheetsReadsEverySheetInOrder) {
  const std::string book = AddBook("three.xlsx", {TextSheet("S1$", {{"k", "v"}, {"a", "1"}, {"b", "2"}}),
                                                  TextSheet("S2$", {{"k", "v"}}),
                                                  TextSheet("S3$", {{"k", "v"}, {"c", "3"}, {"d", "4"}, {"e", "5"}})});
  auto reader = Reader(book, "ALL", true);
  reader->Open();
  EXPECT_EQ(reader->RowCount(), 5);
  EXPECT_EQ(reader->ColumnCount(), 2);
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{
                                  " Sheet S1 Row 2: [a] [1]",
                                  " Sheet S1 Row 3: [b] [2]",
                                  " Sheet S3 Row 2: [c] [3]",
                                  " Sheet S3 Row 3: [d] [4]",
                                  " Sheet S3 Row 4: [e] [5]",
                              }));
  // Index 3 is the first record of S3 and index 2 the last of S1, so these two jumps cross the
  // sheet boundary forwards and then backwards, over the sheet without records.
  reader->GotoIndex(3);
  EXPECT_EQ(reader->PositionText(), " Sheet S3 Row 2");
  EXPECT_EQ(reader->ColumnValue(0), "c");
  reader->GotoIndex(2);
  EXPECT_EQ(reader->PositionText(), " Sheet S1 Row 3");
  // Five records exist, so 6 is the first index beyond the end. The total in the message covers
  // all sheets, not the current one.
  EXPECT_EQ(ErrorOf([&] { reader->GotoIndex(6); }), "Index out range. Index: 6, Total: 5");

  // Without a header row every row is data: 3 + 1 + 4.
  auto plain = Reader(book, "all", false);
  plain->Open();
  EXPECT_EQ(plain->RowCount(), 8);
  // S1 now gives three records, its header line among them, so index 4 is the first row of S2.
  // That row is the header line "k", "v", read as data.
  plain->GotoIndex(4);
  EXPECT_EQ(plain->PositionText(), " Sheet S2 Row 1");
  EXPECT_EQ(plain->ColumnValue(1), "v");
  EXPECT_TRUE(reader->TakeWarnings().empty());  // sheets of one width
}

// The columns of the run are the union over the sheets: "a", "b", "c" from Wide and "d" from
// Wider. Each sheet fills the ones it has and reads empty in the others, so even the first sheet's
// row has an empty fourth value.
TEST_F(ExcelSourceTest, AllSheetsReadsNarrowerSheetsWithEmptyCellsAndWarns) {
  const std::string book = AddBook("widths.xlsx", {TextSheet("Wide", {{"a", "b", "c"}, {"1", "2", "3"}}),
                                                   TextSheet("Narrow", {{"a", "b"}, {"4", "5"}, {"6", "7"}}),
                                                   TextSheet("Wider", {{"a", "b", "c", "d"}, {"8", "9", "10", "11"}})});
  // Has to be attached before Open, which logs the column warnings while it compares the sheets.
  TWarnLines warnLog;
  auto reader = Reader(book, "ALL", true);
  reader->Open();
  EXPECT_EQ(reader->RowCount(), 4);
  // The first sheet's columns, then the one only a later sheet has.
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{
                                  " Sheet Wide Row 2: [1] [2] [3] []",
                                  " Sheet Narrow Row 2: [4] [5] [] []",
                                  " Sheet Narrow Row 3: [6] [7] [] []",
                                  " Sheet Wider Row 2: [8] [9] [10] [11]",
                              }));
  // Index 2 is the first row of Narrow, which has no third column. The value is empty, but the
  // name still comes from the joined column list, not from the current sheet.
  reader->GotoIndex(2);
  EXPECT_EQ(reader->ColumnValue(2), "");
  EXPECT_EQ(reader->ColumnName(2), "c");
  EXPECT_EQ(reader->ColumnName(3), "d");
  const TStringList expected = {
      "Sheet \"Narrow\" lacks columns of the first sheet \"Wide\": \"c\"; they are read as empty values.",
      "Sheet \"Wider\" has columns that the first sheet \"Wide\" lacks: \"d\"; they are stored under their own "
      "names.",
  };
  // Taking the warnings also empties the list, so a second call returns nothing.
  EXPECT_EQ(reader->TakeWarnings(), expected);
  EXPECT_TRUE(reader->TakeWarnings().empty());
  // The log got each warning once, although the reads above went over the sheets again.
  ASSERT_EQ(warnLog.Lines.size(), 2u);
  EXPECT_EQ(warnLog.Lines[0], "[warn]\t" + expected[0]);

  // A narrower sheet chosen after the wider first one was shown still
  // delivers its rows.
  reader->SetSheetName("Narrow");
  // Opening a single sheet gives up the joined columns: the rows below have the two columns of
  // Narrow, without the empty third and fourth values seen before.
  reader->Open();
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{" Sheet Narrow Row 2: [4] [5]",
                                                         " Sheet Narrow Row 3: [6] [7]"}));
}

// "All" with the header flag finds each sheet's columns by their header
// names, as a folder run finds each file's: a sheet that lists them in
// another order, repeats a name, or lacks one. Exact names decide first;
// names differing in letter case or blanks only pair the columns left over,
// where such a name stands for one column on each side. A later sheet
// sharing no name with the first (one without its header line) is not read,
// named with both name lists and its rows counted as left out. Without the
// header flag positions decide.
TEST_F(ExcelSourceTest, AllSheetsFindEachColumnByItsHeaderName) {
  // Builds the warning for a sheet that is left out. It fits only cases whose first sheet is "Jan"
  // with "id", "name" and "qty". "BOOK" stands for the file path, which is not known until the
  // loop below creates the workbook.
  const auto refused = [](const std::string& sheet, const std::string& names, const std::string& rows) {
    return "Sheet \"" + sheet + "\" of \"BOOK\" has none of the columns of the first sheet \"Jan\": its columns are "
           "named " + names + ", the first sheet's \"id\", \"name\", \"qty\". Nothing of it was imported (" + rows +
           ").";
  };
  // Rows lists the values in the joined column order, whatever order a sheet has. In the case of
  // the repeated name, Feb holds "b", "a", "a" with 5, 4, 6: its first "a" goes to the first "a"
  // of Jan and its second to the second, which gives 4, 5, 6.
  struct Case {
    const char* Name;
    std::vector<TMemorySheet> Sheets;
    bool Header;
    std::vector<std::string> Rows;
    TStringList Warnings;
    // With the header flag set, the first row of a refused sheet still counts as a left-out
    // record, since it holds data: NoHdr has two rows and counts 2, One has a single row and
    // counts 1. Cases that don't give a number expect 0.
    int32_t LeftOut = 0;
  } cases[] = {
      {"another order",
       {TextSheet("Jan", {{"id", "name"}, {"1", "Ann"}}), TextSheet("Feb", {{"name", "id"}, {"Bob", "2"}})}, true,
       {" Sheet Jan Row 2: [1] [Ann]", " Sheet Feb Row 2: [2] [Bob]"}, {}},
      {"letter case and blanks",
       {TextSheet("Jan", {{"id", "Full Name"}, {"1", "Ann"}}), TextSheet("Feb", {{"fullname ", "ID"}, {"Bob", "2"}})},
       true, {" Sheet Jan Row 2: [1] [Ann]", " Sheet Feb Row 2: [2] [Bob]"}, {}},
      {"a repeated name by its occurrence",
       {TextSheet("Jan", {{"a", "b", "a"}, {"1", "2", "3"}}), TextSheet("Feb", {{"b", "a", "a"}, {"5", "4", "6"}})},
       true, {" Sheet Jan Row 2: [1] [2] [3]", " Sheet Feb Row 2: [4] [5] [6]"}, {}},
      {"names differing by a blank, swapped",
       {TextSheet("Jan", {{"id", "a b", "ab"}, {"1", "x1", "y1"}}),
        TextSheet("Feb", {{"id", "ab", "a b"}, {"2", "y2", "x2"}})},
       true, {" Sheet Jan Row 2: [1] [x1] [y1]", " Sheet Feb Row 2: [2] [x2] [y2]"}, {}},
      {"names differing by letter case, swapped",
       {TextSheet("Jan", {{"id", "Name", "name"}, {"1", "N1", "n1"}}),
        TextSheet("Feb", {{"name", "id", "Name"}, {"n2", "2", "N2"}})},
       true, {" Sheet Jan Row 2: [1] [N1] [n1]", " Sheet Feb Row 2: [2] [N2] [n2]"}, {}},
      {"a loose name that could stand for two columns is no match",
       {TextSheet("Jan", {{"id", "a b"}, {"1", "x1"}}), TextSheet("Feb", {{"id", "AB", "ab"}, {"2", "y2", "z2"}})},
       true, {" Sheet Jan Row 2: [1] [x1] [] []", " Sheet Feb Row 2: [2] [] [y2] [z2]"},
       {"Sheet \"Feb\" lacks columns of the first sheet \"Jan\": \"a b\"; they are read as empty values.",
        "Sheet \"Feb\" has columns that the first sheet \"Jan\" lacks: \"AB\", \"ab\"; they are stored under their "
        "own names."}},
      {"a later sheet without its header line, of two rows",
       {TextSheet("Jan", {{"id", "name", "qty"}, {"1", "Ann", "10"}}),
        TextSheet("NoHdr", {{"6", "Fa", "60"}, {"7", "Gu", "70"}}),
        TextSheet("Mar", {{"qty", "id", "name"}, {"30", "3", "Cy"}})},
       true, {" Sheet Jan Row 2: [1] [Ann] [10]", " Sheet Mar Row 2: [3] [Cy] [30]"},
       {refused("NoHdr", "\"6\", \"Fa\", \"60\"", "2 rows")}, 2},
      {"a later sheet without its header line, of one row",
       {TextSheet("Jan", {{"id", "name", "qty"}, {"1", "Ann", "10"}}), TextSheet("One", {{"8", "Hu", "80"}})},
       true, {" Sheet Jan Row 2: [1] [Ann] [10]"}, {refused("One", "\"8\", \"Hu\", \"80\"", "1 row")}, 1},
      {"without the header flag",
       {TextSheet("Jan", {{"1", "Ann"}}), TextSheet("Feb", {{"Bob", "2"}})}, false,
       {" Sheet Jan Row 1: [1] [Ann]", " Sheet Feb Row 1: [Bob] [2]"}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The running number gives each case its own file, so no case meets the workbook of the one
    // before.
    const std::string book = AddBook("order" + std::to_string(n++) + ".xlsx", c.Sheets);
    auto reader = Reader(book, "ALL", c.Header);
    reader->Open();
    // Counts the records that are delivered. The rows of a refused sheet are not among them: with
    // NoHdr left out, Jan and Mar give 2, and LeftOutRecordCount gives the other 2.
    EXPECT_EQ(reader->RowCount(), int32_t(c.Rows.size()));
    EXPECT_EQ(ReadAll(*reader), c.Rows);
    TStringList warnings = reader->TakeWarnings();
    // Puts "BOOK" in place of the temporary path, so that the warnings can be compared with the
    // fixed texts of the table. Warnings about columns don't name the file and stay as they are.
    for (std::string& line : warnings)
      if (const size_t at = line.find(book); at != std::string::npos) line.replace(at, book.size(), "BOOK");
    EXPECT_EQ(warnings, c.Warnings);
    EXPECT_EQ(reader->LeftOutRecordCount(), c.LeftOut);
  }
}

// A sheet with a header and no data rows opens normally and has no records. A sheet without any
// row is different: it is dropped from the workbook's list, and asking for it is an error.
TEST_F(ExcelSourceTest, SheetsWithoutDataRowsAndWorkbooksWithoutSheets) {
  const std::string book = AddBook("heads.xlsx", {TextSheet("Head", {{"id", "name"}}), TextSheet("Also", {{"x"}})});
  for (const char* sheet : {"Head", "ALL"}) {
    auto reader = Reader(book, sheet, true);
    reader->Open();
    EXPECT_EQ(reader->RowCount(), 0) << sheet;
    // Index 1 is accepted even with no record, so a caller can start its loop without checking the
    // count first; HasNext then ends it at once. Index 2 is refused.
    reader->GotoIndex(1);
    EXPECT_FALSE(reader->HasNext()) << sheet;
    EXPECT_EQ(ErrorOf([&] { reader->GotoIndex(2); }), "Index out range. Index: 2, Total: 0") << sheet;
  }
  const std::string empty = AddBook("none.xlsx", {TextSheet("Blank", {})});  // its only sheet is dropped
  auto reader = Reader(empty, "", true);
  // The reader was not opened before; SelectFirstSheet gets at the workbook by itself. The message
  // names the dropped sheet, unlike the "No sheet in" given for a workbook that lists no sheet at
  // all.
  EXPECT_EQ(ErrorOf([&] { reader->SelectFirstSheet(); }), "Sheet \"Blank\" of \"" + empty + "\" holds no rows.");
  EXPECT_FALSE(reader->HasSheet("Blank"));
}

// Collects the records written.
class TRecordsWriter : public TDataWriter {
 public:
  // BeginRecord adds an empty record and SetValue appends to the last one, so a value must not
  // arrive before the first BeginRecord. The column index is ignored: the values stand in the
  // order of their arrival.
  std::vector<TStringList> Records;
  const TStringList& Columns() override { return FColumns; }
  void BeginRecord() override { Records.emplace_back(); }
  void SetValue(int32_t, std::string_view value) override { Records.back().emplace_back(value); }
  std::string GetDesc() override { return "To Records"; }

 private:
  // Three columns face sheets of two, under other names. The expected records hold just two
  // values, so the third column adds no value to a record.
  TStringList FColumns{"a", "b", "c"};
};

class TSourceItem : public TConvertItem {
 public:
  // Keeps bare pointers to objects that the test holds on its stack. They have to be declared
  // before the item, so that they outlive it.
  TSourceItem(TExcelSourceOptions* source, TDataWriter* writer) {
    FSourceOptions = source;
    FDataWriter = writer;
    FDestOptions = &FDest;
  }

 private:
  // FDestOptions of the base points at this member, so a copy of the item would still refer to the
  // options of the original.
  TDestOptions FDest;
};

TEST_F(ExcelSourceTest, ConverterRunsOverSheetsWithAndWithoutDataRows) {
  const std::string book = AddBook("run.xlsx", {TextSheet("Head", {{"id", "name"}}),
                                                TextSheet("Data", {{"id", "name"}, {"1", "Ann"}})});
  // Under "ALL" the first sheet supplies column names but no record; the run has to go on to the
  // second sheet instead of ending at the empty first one.
  struct Case {
    std::string sheet;
    std::vector<TStringList> records;
  } cases[] = {
      {"Head", {}},  // imports nothing and succeeds
      {"ALL", {{"1", "Ann"}}},
      {"Data", {{"1", "Ann"}}},
  };
  for (const Case& c : cases) {
    TExcelSourceOptions source;
    source.SetDataFile(book);
    source.SetSheet(c.sheet);
    source.Header = true;
    // Writer, item and converter are created in the order in which they refer to each other and go
    // away in reverse, so none of them is left holding a pointer to a destroyed object.
    TRecordsWriter writer;
    TSourceItem item(&source, &writer);
    TGridDataConverter converter;
    converter.SetConvertItem(&item);
    EXPECT_TRUE(converter.Execute()) << c.sheet;
    EXPECT_EQ(converter.ConvertStatus().ErrorCount, 0) << c.sheet;
    EXPECT_EQ(writer.Records, c.records) << c.sheet;
  }
}

TEST_F(ExcelSourceTest, PositionsNamesAndDescriptionsWithoutHeader) {
  const std::string book = AddBook("plain.xls", {TextSheet("Sheet1$", {{"Customer Id", "Name"}, {"7", "Ann"}})});
  auto reader = Reader(book, "Sheet1", false);
  reader->Open();
  EXPECT_EQ(reader->RowCount(), 2);
  EXPECT_EQ(reader->ColumnName(0), "Customer Id");  // the first row names columns anyway
  // Without the header flag index 1 is row 1 of the sheet, so the same text serves as the column
  // name and as the first value.
  reader->GotoIndex(1);
  EXPECT_EQ(reader->PositionText(), " Sheet Sheet1 Row 1");
  EXPECT_EQ(reader->ColumnValue(0), "Customer Id");
  reader->Next();
  EXPECT_EQ(reader->PositionText(), " Sheet Sheet1 Row 2");
  // The description keeps the sheet name as the workbook lists it, with "$", while the position
  // text above shows it without.
  EXPECT_EQ(reader->GetDesc(), "From File: " + book + " Sheet Sheet1$");
  EXPECT_FALSE(reader->NeedCountLines());
  EXPECT_FALSE(reader->NeedLogFilePreview());
  EXPECT_EQ(reader->GetSheetNames(), (TStringList{"Sheet1$"}));
  // The file for bad records lies in the folder of the source and takes its base name: "plain.xls"
  // leads to "plain_bad.csv".
  EXPECT_EQ(reader->GetBadFileName(), (dir / "plain_bad.csv").string());
  EXPECT_TRUE(reader->HasSheet("SHEET1$"));
  EXPECT_FALSE(reader->HasSheet("Sheet1"));  // HasSheet knows no "$" rules
  reader->Close();
  // Only the start of the message is compared, since the rest may carry details. With no error at
  // all the text would be "(no error)", and the check would fail too.
  EXPECT_EQ(ErrorOf([&] { reader->ColumnName(2); }).find("List index out of bounds"), 0u);
}

// A long first-row text names its column by its head (a whole UTF-8
// sequence at the end), and the sample keeps the same head; the reader
// still reads the cell whole.
TEST_F(ExcelSourceTest, ALongTextNamesItsColumnAndStandsInTheSampleByItsHead) {
  // One byte short of the limit, so the first byte of the two-byte character is the last that fits
  // and its second byte falls outside. A plain cut at the limit would leave half a character; the
  // expected result drops it whole and ends after the "a" run.
  const std::string head(kShownTextBytes - 1, 'a');
  const std::string text = head + "\xC3\xA9 and the rest of it";  // the 2-byte sequence straddles the limit
  const std::string book = AddBook("long.xlsx", {TextSheet("S", {{"id", text}, {"1", "short"}})});
  auto reader = Reader(book, "S", false);
  reader->Open();
  // Compared inside EXPECT_TRUE, with the size as the message, so a failure doesn't print the
  // whole long text.
  EXPECT_TRUE(reader->ColumnName(1) == head) << reader->ColumnName(1).size();
  EXPECT_EQ(reader->ColumnName(0), "id");
  reader->GotoIndex(1);
  EXPECT_TRUE(reader->ColumnValue(1) == text);
  reader->Close();

  TExcelSourceOptions options;
  options.SetDataFile(book);
  options.SetSheet("S");
  options.Header = false;
  // Refresh fills the column names and the sample from the file. As Header is false, the first row
  // is part of the sample too, which makes two sample rows out of two sheet rows.
  options.Refresh();
  ASSERT_EQ(options.ColumnNames.size(), 2u);
  EXPECT_TRUE(options.ColumnNames[1] == head);
  ASSERT_EQ(options.SampleRows.size(), 2u);
  EXPECT_TRUE(options.SampleRows[0][1] == head);
  EXPECT_EQ(options.SampleRows[1], (TStringList{"1", "short"}));
}

// One telling name is enough, as "Birth Date" next to "x" shows. "Identifier" begins with the
// letters of "Id" but is not taken for a header.
TEST_F(ExcelSourceTest, GuessHasHeader) {
  struct Case {
    std::vector<std::string> first;
    bool header;
  } cases[] = {
      {{"Customer Id"}, true},
      {{"Identifier"}, false},
      {{"amount", "full name"}, true},
      {{"x", "Birth Date"}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    const std::string book = AddBook("guess.xlsx", {TextSheet("S", {c.first, {"1"}})});
    // The reader is told that there is a header in every case. The cases that expect false
    // therefore show that the guess looks at the cells and doesn't hand back the flag.
    auto reader = Reader(book, "", true);
    reader->Open();
    EXPECT_EQ(reader->GuessHasHeader(), c.header) << (c.first.empty() ? "(none)" : c.first[0]);
  }
}

TEST_F(ExcelSourceTest, CellValuesPassUnchanged) {
  // The second row holds an empty value, a boolean, a number and a text outside ASCII, so a
  // conversion on the way would show up in one of them.
  TMemorySheet sheet{"Values", {{TVariant("h1"), TVariant("h2"), TVariant("h3"), TVariant("h4")},
                                {TVariant(), TVariant(true), TVariant(2.5), TVariant("gr\xC3\xBC\xC3\x9F")}}};
  const std::string book = AddBook("values.xlsx", {sheet});
  auto reader = Reader(book, "Values", true);
  reader->Open();
  // Asks the back end directly, past the reader. Its rows and columns count from 1, so row 2 is
  // Rows[1] and column col is element col - 1.
  TExcelObject& back = *reader->ExcelObject();
  for (int32_t col = 1; col <= 4; ++col) {
    const TVariant value = back.GetCellValue(2, col);
    // The type is checked next to the value, so a number that came back as equal-looking text
    // would be noticed.
    EXPECT_EQ(value.VarType(), sheet.Rows[1][size_t(col) - 1].VarType()) << col;
    EXPECT_EQ(value, sheet.Rows[1][size_t(col) - 1]) << col;
  }
  // Index 1 is the second sheet row here because of the header. Reader columns count from 0, so
  // column 2 is the 2.5 that the back end knows as column 3.
  reader->GotoIndex(1);
  EXPECT_EQ(reader->ColumnValue(2), "2.5");  // the reader reads formatted text
  EXPECT_EQ(reader->ColumnValue(3), "gr\xC3\xBC\xC3\x9F");
}

TEST_F(ExcelSourceTest, OpenHandsOverOnlyNewWarnings) {
  const std::string book = AddBook("warn.xlsx", {TextSheet("A", {{"a", "b"}, {"1", "2"}}), TextSheet("B", {{"a"}, {"3"}})});
  (*Books)[book].LoadWarnings = {"Cell B7: unknown number format"};
  auto reader = Reader(book, "ALL", true);
  reader->Open();
  // A preview and then the run open the same reader; Open leaves the name of
  // the sheet it made current, so the run names "ALL" again.
  EXPECT_EQ(reader->SheetName(), "A");
  reader->SetSheetName("ALL");
  // The second Open must not pile up the warnings of the first: the load warning and the column
  // warning are each expected once, the load warning ahead.
  reader->Open();
  const TStringList lines = reader->TakeWarnings();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Cell B7: unknown number format");
  // Searching backwards from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(lines[1].rfind("Sheet \"B\" lacks columns of the first sheet \"A\"", 0), 0u) << lines[1];
  EXPECT_TRUE(reader->TakeWarnings().empty());
  reader->SetSheetName("A");
  reader->Open();
  // Once the warnings are taken, the next Open reports the load warning anew. The one about sheet
  // B is absent, because only A is read now.
  EXPECT_EQ(reader->TakeWarnings(), (TStringList{"Cell B7: unknown number format"}));
}

// ---- source options

TEST_F(ExcelSourceTest, SessionKeysRoundTrip) {
  // The item name loses the quotes and every "$": "Q$1$" gives "Q1", although the sheet name
  // itself is stored and loaded unchanged. An empty itemName means that the item name is not
  // checked.
  struct Case {
    std::string sheet;
    bool header;
    std::string written;  // the "Sheet=" line
    std::string loaded;
    std::string itemName;
  } cases[] = {
      {"Orders", true, "Sheet=Orders", "Orders", "Orders"},
      {"'My Data$'", false, "Sheet=\"'My Data$'\"", "My Data$", "My Data"},
      {"ALL", true, "Sheet=ALL", "ALL", ""},
      {"Q$1$", false, "Sheet=Q$1$", "Q$1$", "Q1"},
  };
  for (const Case& c : cases) {
    const std::string file = (dir / "s.mlf").string();
    // The cases share one session file. Removing it keeps keys written by the previous case from
    // turning up in the text checked here.
    std::filesystem::remove(file);
    TExcelSourceOptions saved;
    saved.SetDataFile((dir / "book.xlsx").string());
    saved.SetSheet(c.sheet);
    saved.Header = c.header;
    saved.SaveToFile(file, "Import");
    const std::string text = testsupport::ReadFile(file);
    // The line end belongs to the search text, so a longer value that only starts like the
    // expected one doesn't match.
    EXPECT_NE(text.find(c.written + "\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("Header=") + (c.header ? "-1" : "0") + "\r\n"), std::string::npos) << text;

    TExcelSourceOptions loaded;
    loaded.LoadFromFile(file, "Import");
    EXPECT_EQ(loaded.Sheet, c.loaded) << c.sheet;
    EXPECT_EQ(loaded.Header, c.header) << c.sheet;
    EXPECT_EQ(loaded.HasHeader(), c.header) << c.sheet;
    if (!c.itemName.empty()) {
      EXPECT_EQ(loaded.ItemName, c.itemName) << c.sheet;
    }
    EXPECT_EQ(loaded.SourceFile, (dir / "book.xlsx").string());
  }
  testsupport::WriteFile(dir / "old.mlf", "[Import]\r\nSheet=Data\r\n");
  TExcelSourceOptions old;
  // Set to true first, so that the false expected after loading has to come from the load and not
  // from the initial value.
  old.Header = true;
  old.LoadFromFile((dir / "old.mlf").string(), "Import");
  EXPECT_FALSE(old.Header);  // a missing key reads as False
  EXPECT_EQ(old.Sheet, "Data");
  // A quoted name as files of before held it, inside one more pair of
  // single quotes.
  testsupport::WriteFile(dir / "old.mlf", "[Import]\r\nSheet=''My Data$''\r\n");
  // Loads into the same object again; both pairs of single quotes have to go, and the "$" stays.
  old.LoadFromFile((dir / "old.mlf").string(), "Import");
  EXPECT_EQ(old.Sheet, "My Data$");
}

TEST_F(ExcelSourceTest, EqualsAndDescription) {
  TExcelSourceOptions a, b;
  // Both objects start out equal. Below, one property of b is changed at a time and set back
  // before the next, so each inequality has a single cause.
  for (TExcelSourceOptions* o : {&a, &b}) {
    o->SetDataFile("/data/book.xlsx");
    o->SetSheet("Data");
  }
  EXPECT_TRUE(a.Equals(b));
  b.SetSheet("data");
  EXPECT_FALSE(a.Equals(b));  // the sheet's case counts
  b.SetSheet("Data");
  b.Header = true;
  EXPECT_FALSE(a.Equals(b));
  b.Header = false;
  b.SetDataFile("/data/other.xlsx");
  EXPECT_FALSE(a.Equals(b));  // the inherited comparison
  TXmlSourceOptions xml;
  // Options of another source type are a caller's error and raise an exception; they are not
  // reported as merely unequal.
  EXPECT_THROW(a.Equals(xml), Exception);

  EXPECT_EQ(a.GetSourceDesc(), "/data/book.xlsx sheet: Data");
  a.SetSheet("");
  EXPECT_EQ(a.GetSourceDesc(), "/data/book.xlsx");
  // With a URL set, the description shows the URL in place of the local file path.
  a.SourceUrl = "http://127.0.0.1/book.xlsx";
  EXPECT_EQ(a.GetSourceDesc(), "http://127.0.0.1/book.xlsx");
  EXPECT_NE(dynamic_cast<TAdaptiveExcelReader*>(a.CreateDataReader().get()), nullptr);
}

TEST_F(ExcelSourceTest, ConfigDataReaderBySetType) {
  const std::string book = AddBook("other.xlsx", {TextSheet("First", {{"id"}, {"1"}}), TextSheet("Second", {{"id"}, {"2"}}),
                                                  TextSheet("Empty", {})});
  const std::string noRows = "Sheet \"Empty\" of \"" + book + "\" holds no rows.";
  // The many-to-many rule reads the first visible sheet of a workbook that
  // lacks the chosen one, and the run's warnings say so.
  const std::string instead = "\"" + book + "\" has no sheet \"Missing\": its first visible sheet \"First\" is read.";
  // For a sheet that can't be read, opened holds the message instead of a name. A sheet that
  // exists without rows is no missing sheet: even "SetTypeNToN" refuses it and doesn't turn to
  // "First".
  struct Case {
    std::string setType, sheet;
    std::string opened;  // the sheet read, or the error of Open
    std::string itemName;
    std::string warning = std::string();  // the sheet read instead, said
  } cases[] = {
      {"SetTypeNToN", "Missing", "First", "First", instead},
      {"SetTypeNToN", "second", "Second", "second"},
      {"SetTypeNToN", "all", "First", "other"},  // "ALL" leaves the item name alone
      {"SetTypeNTo1", "Missing", "No Sheet \"Missing\" in " + book, "Missing"},
      {"SetType1To1", "Missing", "No Sheet \"Missing\" in " + book, "Missing"},
      {"SetType1To1", "Second", "Second", "Second"},
      // A sheet that holds no value is refused naming itself, in every mode.
      {"SetTypeNToN", "empty", noRows, "empty"},
      {"SetTypeNTo1", "Empty", noRows, "Empty"},
      {"SetType1To1", "Empty", noRows, "Empty"},
  };
  for (const Case& c : cases) {
    TExcelSourceOptions options;
    options.SetType = c.setType;
    options.SetDataFile(book);
    options.SetSheet(c.sheet);
    options.Header = true;
    // Passes the file, the sheet and the header flag to the reader, so it has to run before the
    // reader is used. The item name is checked ahead of Open: for the missing sheet it is by then
    // already "First", the sheet read in its place.
    options.ConfigDataReader();
    TExcelReader& reader = options.ExcelReader();
    EXPECT_TRUE(reader.HasHeader());
    EXPECT_EQ(options.ItemName, c.itemName) << c.setType << " " << c.sheet;
    const std::string error = ErrorOf([&] { reader.Open(); });
    EXPECT_EQ(error == "(no error)" ? reader.SheetName() : error, c.opened) << c.setType << " " << c.sheet;
    if (error != "(no error)") continue;
    const TStringList warnings = reader.TakeWarnings();
    // Both sides are booleans: the warning has to be present exactly when the case names one. An
    // empty expected text is not looked for as a warning but stands for "none".
    EXPECT_EQ(std::find(warnings.begin(), warnings.end(), c.warning) != warnings.end(), !c.warning.empty())
        << c.setType << " " << c.sheet;
    // Where no replacement is expected, a replacement message about some other sheet would be
    // wrong as well, so the warnings are searched for its fixed part.
    if (c.warning.empty())
      for (const std::string& w : warnings) EXPECT_EQ(w.find("has no sheet"), std::string::npos) << w;
  }
}

// A saved sheet the workbook no longer lists: the options read no columns
// (a session still opens) and never another sheet; the run's Open fails.
// The many-to-many rule still reads the first sheet.
TEST_F(ExcelSourceTest, RefreshOverASheetTheWorkbookLacks) {
  const std::string book =
      AddBook("gone.xlsx", {TextSheet("First", {{"id"}, {"1"}}), TextSheet("Sales$", {{"amount"}, {"2"}})});
  // In the "ALL" case the second sheet shares no column name with the first, so it adds none and
  // the columns stay at "id".
  struct Case {
    std::string setType, sheet;
    bool missing;
    TStringList columns;
  } cases[] = {
      {"SetType1To1", "Gone", true, {}},
      {"SetTypeNTo1", "Gone", true, {}},
      {"SetTypeNToN", "Gone", false, {"id"}},
      {"SetType1To1", "first", false, {"id"}},
      {"SetType1To1", "Sales", false, {"amount"}},
      {"SetType1To1", "ALL", false, {"id"}},  // "Sales" names none of the first sheet's columns
      {"SetType1To1", "", false, {"id"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setType + " " + c.sheet);
    TExcelSourceOptions options;
    options.SetType = c.setType;
    options.SetDataFile(book);
    options.SetSheet(c.sheet);
    options.Header = true;
    // Tells whether the options will read nothing for want of the sheet. It is false under
    // "SetTypeNToN" even for "Gone", because the first sheet is read then.
    EXPECT_EQ(options.IsSheetMissing(), c.missing);
    EXPECT_EQ(ErrorOf([&] { options.Refresh(); }), "(no error)");
    EXPECT_EQ(options.ColumnNames, c.columns);
    // Refresh leaves the chosen name as it was entered, letter case included, even when another
    // sheet was read for it. The user's choice thus survives being opened against a changed
    // workbook.
    EXPECT_EQ(options.Sheet, c.sheet);
    if (!c.missing) continue;
    EXPECT_TRUE(options.SampleRows.empty());
    options.ConfigDataReader();
    // Refresh tolerated the missing sheet, but a run must not import nothing without a word, so
    // Open raises the error. The name is fixed in the text because the missing cases all use
    // "Gone".
    EXPECT_EQ(ErrorOf([&] { options.ExcelReader().Open(); }), "No Sheet \"Gone\" in " + book);
  }
  // A workbook that cannot be found or read fails as before.
  TExcelSourceOptions unread;
  unread.SetDataFile((dir / "nowhere.xlsx").string());
  unread.SetSheet("Gone");
  // Only the missing sheet is tolerated by Refresh; a missing file still raises.
  EXPECT_NE(ErrorOf([&] { unread.Refresh(); }), "(no error)");
}

// ---- the OLE DB back end

TEST(AdoExcelUtil, ConnectionStrings) {
  const std::string ace = "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=";
  const std::string jet = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
  // The extension decides, without regard to its case: ".XLSX" is treated like ".xlsx". The newer
  // formats get the ACE provider, each with its own format word, while ".xls", an unrelated
  // extension and no extension all fall to Jet. HDR=NO makes the provider deliver the first row as
  // data.
  struct Case {
    std::string file, expected;
  } cases[] = {
      {"C:/in/Book.XLSX", ace + "C:/in/Book.XLSX;Extended Properties=\"Excel 12.0 Xml;HDR=NO;IMEX=1\""},
      {"/in/book.xls", jet + "/in/book.xls;Extended Properties=\"Excel 8.0;HDR=NO;IMEX=1\""},
      {"/in/book.csv", jet + "/in/book.csv;Extended Properties=\"Excel 8.0;HDR=NO;IMEX=1\""},
      {"/in/book", jet + "/in/book;Extended Properties=\"Excel 8.0;HDR=NO;IMEX=1\""},
      {"/in/book.xlsb", ace + "/in/book.xlsb;Extended Properties=\"Excel 12.0;HDR=NO;IMEX=1\""},
      {"/in/book.xlsm", ace + "/in/book.xlsm;Extended Properties=\"Excel 12.0 Macro;HDR=NO;IMEX=1\""},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildConnectionString(c.file), c.expected) << c.file;
}

TEST(AdoExcelUtil, SheetNameFilter) {
  // "Data$_" goes because "Data$" is listed too, while "Sales$_" stays next to "Sales_", as no
  // "Sales$" is there. A lone "$" is kept, although nothing remains of it without the sign.
  struct Case {
    TStringList listed, kept;
  } cases[] = {
      {{"Data$", "Data$_"}, {"Data$"}},
      {{"Data", "Data$"}, {"Data"}},            // a named range hides the sheet entry
      {{"data", "DATA$"}, {"data"}},            // looked up without regard to case
      {{"Sheet1$", "Sheet2$"}, {"Sheet1$", "Sheet2$"}},
      {{"Sales_", "Sales$_"}, {"Sales_", "Sales$_"}},
      {{"$"}, {"$"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The filter changes the list it is given, so it works on a copy and the case keeps the
    // original for the failure message.
    TStringList sheets = c.listed;
    FilterSheetNames(sheets);
    EXPECT_EQ(sheets, c.kept) << (c.listed.empty() ? "(none)" : c.listed[0]);
  }
}

TEST(AdoExcelUtil, DropRule) {
  // The first sheet is dropped only when it has no rows. A later one is dropped when it has at
  // most two rows and is no wider than the first: two rows with 3 headers against 3 go, two rows
  // with 4 against 3 stay, and a third row keeps even a narrow sheet.
  struct Case {
    int32_t index, rows, headers, firstHeaders;
    bool dropped;
  } cases[] = {
      {0, 0, 3, 3, true},   // a first sheet without rows
      {0, -1, 0, 0, true},
      {0, 1, 3, 3, false},
      {1, 2, 2, 3, true},   // short and narrower than the first
      {1, 2, 3, 3, true},   // short and as wide
      {1, 2, 4, 3, false},  // short but wider
      {1, 3, 1, 3, false},  // three rows stay
      {2, 0, 0, 3, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSheetDropped(c.index, c.rows, c.headers, c.firstHeaders), c.dropped)
        << c.index << " " << c.rows << " " << c.headers;
}

TEST(AdoExcelObject, CannotOpenWorkbooksHere) {
  TAdoExcelObject ado;
  EXPECT_EQ(ErrorOf([&] { ado.Open("/in/book.xlsx"); }),
            "OLE DB back end is not available on this platform. Excel file: /in/book.xlsx");
  // The failed Open leaves no sheets behind, and the object can still be asked for its list.
  EXPECT_TRUE(ado.SheetList().empty());
  ado.CloseSheet();  // nothing open, nothing to close
}

// ---- the adaptive reader

class AdaptiveExcelReaderTest : public ExcelSourceTest {
 protected:
  // Points both variables into a private directory, so settings found under them are neither the
  // user's own nor left over from another test. The base SetUp is still needed for the back end
  // creator.
  void SetUp() override {
    ExcelSourceTest::SetUp();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* v = std::getenv(name);
      // Copied before setenv runs, since that call may invalidate the pointer from getenv. An
      // unset variable is stored as an empty string, which TearDown takes as the sign to unset it
      // again.
      Saved.emplace_back(name, v ? v : "");
      setenv(name, (home.path() / name).c_str(), 1);
    }
    // Drops lines left by earlier tests, so that what DebugLines returns belongs to this test.
    TDebugHelper::ClearLog();
  }
  void TearDown() override {
    for (auto& [name, value] : Saved) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    ExcelSourceTest::TearDown();
  }
  // Returns the first line that reports the choice of back end, or "(none)", which then shows up
  // in the failed comparison.
  static std::string ChoiceLine(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
      if (line.rfind("OSArch: ", 0) == 0) return line;
    return "(none)";
  }

  testsupport::TempDir home;
  std::vector<std::pair<std::string, std::string>> Saved;
};

TEST_F(AdaptiveExcelReaderTest, WithoutExcelTheBuiltInBackEndReads) {
  const std::string book = AddBook("a.xlsx", {TextSheet("A", {{"x"}, {"1"}})});
  TAdaptiveExcelReader reader;
  EXPECT_EQ(reader.ExcelObject(), reader.AdoExcelObject());  // until a workbook is loaded
  EXPECT_FALSE(reader.ChooseAdo());
  // ChooseAdo logs what it decided on. Without an Excel installation the architecture is given as
  // x86 and the version is empty, so only the closing ". " follows "ExcelVersion: ".
  EXPECT_EQ(ChoiceLine(DebugLines()),
            "OSArch: " + GetOSArch() + ", AppArch: " + GetAppArch() + ", ExcelArch: x86, ExcelVersion: . ");
  reader.LoadFile(book);
  EXPECT_EQ(reader.ExcelObject(), reader.NativeExcelObject());
  EXPECT_TRUE(Contains(DebugLines(), "Use NativeExcelObject"));
  EXPECT_EQ(reader.GetSheetNames(), (TStringList{"A"}));
}

TEST_F(AdaptiveExcelReaderTest, AnExcelInstallationStillLeavesTheBuiltInBackEnd) {
  // The test program itself stands for a 64-bit Excel executable.
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "ExcelPath", exe);
  const std::string book = AddBook("b.xlsx", {TextSheet("B", {{"x"}, {"1"}})});
  TAdaptiveExcelReader reader;
  // The expected answer depends on the machine: with a 64-bit Excel, OLE DB is chosen for a 64-bit
  // program or on an x86 system. The expectation is therefore computed and not fixed.
  EXPECT_EQ(reader.ChooseAdo(), GetOSArch() == "x86" || GetAppArch() == "x64");
  const std::string line = ChoiceLine(DebugLines());
  EXPECT_EQ(line.rfind("OSArch: " + GetOSArch() + ", AppArch: " + GetAppArch() + ", ExcelArch: x64, ExcelVersion: ",
                       0),
            0u)
      << line;
  // Together with the prefix check above this proves that some version text was found, without
  // tying the test to a particular version.
  EXPECT_NE(line, "OSArch: " + GetOSArch() + ", AppArch: " + GetAppArch() + ", ExcelArch: x64, ExcelVersion: . ")
      << "a version text";
  EXPECT_EQ(line.substr(line.size() - 2), ". ");
  reader.LoadFile(book);
  // Holds whatever ChooseAdo answered: the OLE DB object can't open a workbook on this platform,
  // so the built-in back end does the reading in the end.
  EXPECT_EQ(reader.ExcelObject(), reader.NativeExcelObject());
  EXPECT_TRUE(Contains(DebugLines(), "Use NativeExcelObject"));
}

TEST_F(AdaptiveExcelReaderTest, FailuresOfTheBuiltInBackEndReachTheCaller) {
  const std::string missing = (dir / "missing.xlsx").string();
  TAdaptiveExcelReader reader;
  const std::string expected = "Can not read file \"" + missing + "\" as Excel file: no workbook";
  // The back end's own reason, "no workbook", is kept at the end of a message that names the file.
  // The same text goes to the debug log.
  EXPECT_EQ(ErrorOf([&] { reader.LoadFile(missing); }), expected);
  const std::vector<std::string> lines = DebugLines();
  EXPECT_TRUE(Contains(lines, expected));
  // A "failed, try" line would announce a switch to another back end. None may appear, since the
  // failure is that of the built-in one and goes to the caller.
  for (const std::string& line : lines) EXPECT_EQ(line.find("failed, try"), std::string::npos) << line;

  // A build without the workbook reader says so.
  SetNativeExcelObjectCreator(nullptr);
  // A new reader is used because the earlier one may still hold the back end it got from the
  // creator, which has just been removed.
  TAdaptiveExcelReader bare;
  EXPECT_EQ(ErrorOf([&] { bare.LoadFile(missing); }), "Reading Excel workbooks is not available in this build");
}

TEST_F(AdaptiveExcelReaderTest, ASecondWorkbookReplacesTheFirst) {
  const std::string first = AddBook("first.xlsx", {TextSheet("One", {{"x"}, {"1"}}), TextSheet("Two", {{"y"}, {"2"}})});
  const std::string second = AddBook("second.xlsx", {TextSheet("Three", {{"z"}, {"3"}, {"4"}})});
  auto reader = Reader(first, "Two", true);
  reader->Open();
  EXPECT_EQ(reader->GetSheetNames(), (TStringList{"One", "Two"}));
  reader->SetFileName(second);
  // Loading replaces the sheet list of the first workbook as a whole; nothing of "One" and "Two"
  // stays in it.
  reader->LoadFile(second);
  EXPECT_EQ(reader->GetSheetNames(), (TStringList{"Three"}));
  // The reader still carries "Two" from the first workbook, which the second one lacks. The empty
  // name makes Open take the first sheet instead.
  reader->SetSheetName("");
  reader->Open();
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{" Sheet Three Row 2: [3]", " Sheet Three Row 3: [4]"}));
  // The lookup goes to the workbook loaded last, and the error names that file.
  EXPECT_EQ(ErrorOf([&] { reader->SelectSheet("Two"); }), "No Sheet \"Two\" in " + second);
}

}  // namespace
