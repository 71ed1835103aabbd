// XLS and XLSX workbooks imported through the real executable into the local
// server, read back with pymongo: cell texts by number format with their BSON
// types, a failing row in the bad-rows file, all sheets into one collection,
// a folder of workbooks, an RC4 workbook, encrypted workbooks that do not
// open, the 1904 date system, a date column of differently formatted dates,
// load warnings in the run log, hidden sheets passed over by "All", folder
// runs that move their workbooks, a blank header cell, sheets formatted to their last row, a
// damaged sheet part, rows named and skipped as they stand in the sheet, one
// long text stored or refused whole, and memory running out while a row is
// read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ImportRun.h"
#include "TestSupport.h"
#include "core/USysUtils.h"

namespace fs = std::filesystem;

namespace {

using TKeys = std::vector<std::pair<std::string, std::string>>;

fs::path Fixture(const std::string& name) {
  return testsupport::SourceDir() / "tests" / "excel" / "fixtures" / name;
}

std::string Session(const TKeys& import, const testsupport::ServerInfo& server, const std::string& database,
                    const std::string& rows = "LoadRowsType=All\r\nLoadRows=0\r\nSkipRows=0\r\n") {
  std::string text = "[Import]\r\n";
  for (const auto& [k, v] : import) text += k + "=" + v + "\r\n";
  text += "ErrorsToAllow=0\r\n" + rows + "MapColumns=0\r\n\r\n";
  text += "[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\nDBType=Mongo\r\nHost=" + server.host +
          "\r\nPort=" + std::to_string(server.port) + "\r\nDatabase=" + database + "\r\nUsername=\r\n";
  return text;
}

struct TRun {
  fixtures::TProcessResult Process;
  std::string Log;
};

TRun RunSession(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
  const fs::path session = dir / name;
  testsupport::WriteFile(session, text);
  const fs::path log = dir / (name + ".log");
  TRun run;
  run.Process = fixtures::RunProgram({fixtures::Executable().string(), "session=" + session.string(),
                                      "logfile=" + log.string()});
  run.Log = fs::exists(log) ? testsupport::ReadFile(log) : std::string();
  return run;
}

TKeys OneSheet(const fs::path& file, const std::string& sheet, const std::string& collection,
               const std::string& fields) {
  return {{"ConvertType", "FileToMongoCollection"},
          {"SourceType", "Excel"},
          {"DestType", "MongoCollection"},
          {"SourceFile", file.string()},
          {"Sheet", sheet},
          {"Header", "-1"},
          {"Collection", collection},
          {"LoadType", "Replace"},
          {"DestFields", fields}};
}

TEST(ExcelBookImport, OneSheetArrivesAsTheWorkbookShowsIt) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  fixtures::TImportSource source{"Excel", "", "types.xls", "types", "Data", "-1", true};
  const fixtures::TImport result = fixtures::Import(server, dir, source, testsupport::ReadFile(Fixture("import/types.xls")),
                                                    "Id|Amount|Day|Iso|Pct|Frac|Code|Label|45366");
  EXPECT_EQ(result.Run.ExitCode, 2) << result.Run.Output << result.Log;
  // Date cells are dates whatever their format: id 14 (shown "3/15/2024",
  // the day alone) as well as "yyyy-mm-dd".
  EXPECT_EQ(result.Documents,
            (std::vector<std::string>{
                "Id:Int64=1\tAmount:float=1234.5\tDay:datetime=2024-03-15 00:00:00\t"
                "Iso:datetime=2024-03-15 00:00:00\tPct:str=12.5%\tFrac:str=1 1/2\t"
                "Code:str=00123\tLabel:str=first\t45366:str=00007",
                "Id:Int64=2\tAmount:float=-0.25\tDay:datetime=2024-03-16 00:00:00\t"
                "Iso:datetime=2023-03-15 00:00:00\tPct:str=100.0%\tFrac:str= 3/4\t"
                "Code:str=007\tLabel:str=second\t45366:str=00014",
                "Id:Int64=3\tAmount:float=1000000.0\tDay:datetime=2000-01-01 00:00:00\t"
                "Iso:datetime=2000-01-01 00:00:00\tPct:str=0.1%\tFrac:str=3 1/4\t"
                "Code:str=00000\tLabel:str=third\t45366:str=00021",
            }));
  // The failing row lands in the bad-rows file as it was read.
  EXPECT_EQ(testsupport::ReadFile(dir / "types_bad.csv"),
            "\xEF\xBB\xBF\"Id\",\"Amount\",\"Day\",\"Iso\",\"Pct\",\"Frac\",\"Code\",\"Label\",\"45366\"\r\n"
            "\"4\",\"NumberInt(n/a)\",\"3/15/2024\",\"2024-03-15\",\"50.0%\",\"2    \",\"042\",\"bad row\",\"00028\"\r\n");
}

TEST(ExcelBookImport, AllSheetsAndAFolderOfWorkbooks) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("xlsbook");
  const fs::path people = Fixture("../../../demo/data/people.xls");

  TKeys all = OneSheet(people, "ALL", "members", "Name|Joined|Share|Code");
  TRun run = RunSession(dir, "all.mlf", Session(all, server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  EXPECT_EQ(fixtures::ReadBack(server, db, "members", false, true),
            (std::vector<std::string>{
                "Name:str=Ada\tJoined:datetime=2024-03-15 00:00:00\tShare:str=25.0%\tCode:str=007",
                "Name:str=Linus\tJoined:datetime=2023-03-15 00:00:00\tShare:str=50.0%\tCode:str=042",
                "Name:str=Grace\tJoined:datetime=2000-01-01 00:00:00\tShare:str=12.5%\tCode:Int64=100",
                "Name:str=Core\tJoined:datetime=2020-06-18 00:00:00\tShare:str=100.0%\tCode:str=001",
            }));

  // A folder, one collection per workbook; other.xls has no sheet "People"
  // and is read from its first sheet.
  fs::create_directories(dir / "books");
  fs::copy_file(people, dir / "books" / "people.xls");
  fs::copy_file(Fixture("import/other.xls"), dir / "books" / "other.xls");
  TKeys each = {{"ConvertType", "FileSetToMongoCollectionSet"},
                {"SourceType", "ExcelSet"},
                {"DestType", "MongoCollectionSet"},
                {"SourceFile", (dir / "books" / "people.xls").string()},
                {"DataFolder", (dir / "books").string()},
                {"Filter", "*.xls"},
                {"Recursive", "0"},
                {"Sheet", "People"},
                {"Header", "-1"},
                {"LoadType", "Replace"},
                {"SelectedFiles", "people.xls,other.xls"},
                {"CollectionMaps", "-1#people.xls#To Be Created|-1#other.xls#To Be Created"}};
  const std::string db2 = testsupport::UniqueName("xlsbook");
  run = RunSession(dir, "each.mla", Session(each, server, db2));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  EXPECT_NE(run.Log.find("From File: " + (dir / "books" / "other.xls").string() + " Sheet Alpha"), std::string::npos)
      << run.Log;
  EXPECT_NE(run.Log.find("To Collection: people\r\n"), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("] 3 records"), std::string::npos) << run.Log;
  EXPECT_EQ(fixtures::ReadBack(server, db2, "other", false, true),
            (std::vector<std::string>{"Name:str=one\tCount:Int64=1"}));
}

// All sheets with their header rows: each sheet's columns are found by
// their header names, as a folder run finds each file's; names that differ
// in letter case and blanks only are the same names where each stands for
// one column. A sheet that names none of the first sheet's columns (as a
// sheet without its header line does) is not read: the log names it with
// both name lists, the other sheets are imported, exit 2.
TEST(ExcelBookImport, SheetsThatNameTheirColumnsOtherwiseAreSaid) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  for (const fs::path& book :
       {Fixture("import/sheet_headers.xls"), Fixture("../../xlsx/fixtures/fidelity/sheet_headers.xlsx")}) {
    SCOPED_TRACE(book.filename().string());
    const std::string db = testsupport::UniqueName("xlsheaders");
    const TRun run = RunSession(dir, "headers.mlf", Session(OneSheet(book, "ALL", "animals", "name|age"), server, db));
    EXPECT_EQ(run.Process.ExitCode, 2) << run.Process.Output << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "animals", false, true),
              (std::vector<std::string>{"name:str=Ann\tage:Int64=30", "name:str=Cy\tage:Int64=25"}));
    for (const std::string& line :
         {"Sheet \"Pets\" of \"" + book.string() + "\" has none of the columns of the first sheet \"People\": its "
          "columns are named \"species\", \"legs\", the first sheet's \"name\", \"age\". Nothing of it was imported "
          "(2 rows).",
          std::string("2 records held values that were not imported")})
      EXPECT_NE(run.Log.find(line), std::string::npos) << line << "\n" << run.Log;
    EXPECT_EQ(run.Log.find("they are stored under their own names"), std::string::npos) << run.Log;
    EXPECT_EQ(run.Log.find("names its columns"), std::string::npos) << run.Log;
    EXPECT_EQ(run.Log.find("Sheet \"Staff\""), std::string::npos) << run.Log;
  }
}

// A folder run whose workbook lacks the chosen sheet reads its first visible
// sheet, not a hidden lookup table before it.
TEST(ExcelBookImport, AWorkbookWithoutTheSheetIsReadFromItsFirstVisibleSheet) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  for (const fs::path& book :
       {Fixture("import/hidden_first.xls"), Fixture("../../xlsx/fixtures/fidelity/hidden_first.xlsx")}) {
    SCOPED_TRACE(book.filename().string());
    testsupport::TempDir dir;
    const std::string name = book.filename().string();
    fs::create_directories(dir / "books");
    fs::copy_file(book, dir / "books" / name);
    const TKeys each = {{"ConvertType", "FileSetToMongoCollectionSet"},
                        {"SourceType", "ExcelSet"},
                        {"DestType", "MongoCollectionSet"},
                        {"SourceFile", (dir / "books" / name).string()},
                        {"DataFolder", (dir / "books").string()},
                        {"Filter", "*" + book.extension().string()},
                        {"Recursive", "0"},
                        {"Sheet", "People"},
                        {"Header", "-1"},
                        {"LoadType", "Replace"},
                        {"SelectedFiles", name},
                        {"CollectionMaps", "-1#" + name + "#To Be Created"}};
    const std::string db = testsupport::UniqueName("xlshidden");
    const TRun run = RunSession(dir, "each.mla", Session(each, server, db));
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
    EXPECT_NE(run.Log.find("From File: " + (dir / "books" / name).string() + " Sheet Orders"), std::string::npos)
        << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "hidden_first", false, true),
              (std::vector<std::string>{"id:Int64=1\titem:str=pen", "id:Int64=2\titem:str=ink"}));
  }
}

// "All" reads the sheets a user sees: a hidden sheet (a lookup table kept
// out of sight) is passed over and the log names it; the names come from
// the first visible sheet. A workbook whose sheets are all hidden is read
// whole, each sheet's columns by their names: a sheet naming none of the
// first one's is not read and the run ends with status 2.
TEST(ExcelBookImport, AllSheetsPassOverHiddenSheets) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const fs::path xlsx = Fixture("../../xlsx/fixtures/fidelity");
  const std::vector<std::string> visible = {"id:Int64=1\titem:str=pen", "id:Int64=2\titem:str=ink"};
  const std::vector<std::string> allHidden = {"code:str=A\tlabel:str=Alpha"};
  const struct {
    fs::path Book;
    const char* Fields;
    std::vector<std::string> Docs;
    bool LookupSaid;  // the log names "Lookup" as passed over
    int ExitCode;
  } cases[] = {
      {Fixture("import/hidden_first.xls"), "id|item", visible, true, 0},
      {xlsx / "hidden_first.xlsx", "id|item", visible, true, 0},
      {Fixture("import/all_hidden.xls"), "code|label", allHidden, false, 2},
      {xlsx / "all_hidden.xlsx", "code|label", allHidden, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Book.filename().string());
    testsupport::TempDir dir;
    const std::string db = testsupport::UniqueName("xlshidden");
    const TRun run = RunSession(dir, "all.mlf", Session(OneSheet(c.Book, "All", "orders", c.Fields), server, db));
    EXPECT_EQ(run.Process.ExitCode, c.ExitCode) << run.Process.Output << run.Log;
    const std::string refused = "Sheet \"Orders\" of \"" + c.Book.string() + "\" has none of the columns";
    EXPECT_EQ(run.Log.find(refused) != std::string::npos, c.ExitCode == 2) << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "orders", false, true), c.Docs) << run.Log;
    const std::string line = "Sheet \"Lookup\" of \"" + c.Book.string() + "\" is hidden: its rows are not read.";
    EXPECT_EQ(run.Log.find(line) != std::string::npos, c.LookupSaid) << run.Log;
    EXPECT_EQ(run.Log.find("\"Orders\" of \"" + c.Book.string() + "\" is hidden"), std::string::npos) << run.Log;
  }
}

// Folder runs of workbooks with "move processed files": every row stored,
// each workbook moved once into the move-to folder (also with all its
// sheets read), exit 0; a second run finds nothing to import again.
TEST(ExcelBookImport, FolderRunsMoveTheirWorkbooks) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const fs::path xlsx = Fixture("../../xlsx/fixtures/fidelity/hidden_first.xlsx");
  const std::vector<std::string> rows = {"id:Int64=1\titem:str=pen", "id:Int64=2\titem:str=ink"};
  const struct {
    const char* ConvertType;
    const char* Sheet;
  } cases[] = {
      {"FileSetToMongoCollection", "Orders"},
      {"FileSetToMongoCollection", "All"},
      {"FileSetToMongoCollectionSet", "Orders"},
      {"FileSetToMongoCollectionSet", "All"},
  };
  for (const auto& c : cases) {
    const bool each = std::string(c.ConvertType) == "FileSetToMongoCollectionSet";
    SCOPED_TRACE(std::string(c.ConvertType) + " sheet " + c.Sheet);
    testsupport::TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "done");
    fs::copy_file(Fixture("import/hidden_first.xls"), dir / "in" / "b1.xls");
    fs::copy_file(xlsx, dir / "in" / "b2.xlsx");
    TKeys keys = {{"ConvertType", c.ConvertType},
                  {"SourceType", "ExcelSet"},
                  {"DestType", each ? "MongoCollectionSet" : "MongoCollection"},
                  {"DataFolder", (dir / "in").string()},
                  {"Filter", "*.*"},
                  {"Recursive", "0"},
                  {"MoveFiles", "1"},
                  {"MoveToFolder", (dir / "done").string()},
                  {"Sheet", c.Sheet},
                  {"Header", "-1"},
                  {"LoadType", "Replace"}};
    if (each) {
      keys.push_back({"SelectedFiles", "b1.xls,b2.xlsx"});
      keys.push_back({"CollectionMaps", "-1#b1.xls#b1|-1#b2.xlsx#b2"});
    } else {
      keys.push_back({"Collection", "orders"});
      keys.push_back({"DestFields", "id|item"});
    }
    const std::string db = testsupport::UniqueName("xlsmove");
    const std::string name = each ? "each.mla" : "many.mlm";
    const TRun run = RunSession(dir, name, Session(keys, server, db));
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
    EXPECT_EQ(run.Log.find("Can not move file"), std::string::npos) << run.Log;
    for (const char* book : {"b1.xls", "b2.xlsx"}) {
      EXPECT_FALSE(fs::exists(dir / "in" / book)) << book;
      EXPECT_TRUE(fs::exists(dir / "done" / book)) << book;
    }
    if (each) {
      EXPECT_EQ(fixtures::ReadBack(server, db, "b1", false, true, true), rows);
      EXPECT_EQ(fixtures::ReadBack(server, db, "b2", false, true), rows);
    } else {
      std::vector<std::string> both = rows;
      both.insert(both.end(), rows.begin(), rows.end());
      EXPECT_EQ(fixtures::ReadBack(server, db, "orders", false, true), both);
    }
  }
}

// A header row with a blank cell between two names: the column is named
// "field" + its number, as a blank after the last name is, and its values
// are stored under that name.
TEST(ExcelBookImport, ABlankHeaderCellNamesItsColumnByItsNumber) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  for (const fs::path& book :
       {Fixture("import/blank_header.xls"), Fixture("../../xlsx/fixtures/fidelity/blank_header.xlsx")}) {
    SCOPED_TRACE(book.filename().string());
    testsupport::TempDir dir;
    const std::string db = testsupport::UniqueName("xlsblank");
    // A session that names no fields takes the sheet's names.
    const TRun run = RunSession(dir, "blank.mlf", Session(OneSheet(book, "Data", "data", ""), server, db));
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "data", false, true),
              (std::vector<std::string>{"id:Int64=1\tfield2:str=x\tw:Int64=2",
                                        "id:Int64=2\tfield2:str=y\tw:Int64=3"}))
        << run.Log;
  }
}

TEST(ExcelBookImport, EncryptedAnd1904Workbooks) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("xlsbook");

  TRun run = RunSession(dir, "rc4.mlf", Session(OneSheet(Fixture("rc4.xls"), "Sheet1", "rc4", "Name|Value|Note|Extra"), server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  const std::vector<std::string> rc4 = fixtures::ReadBack(server, db, "rc4", false, true);
  ASSERT_FALSE(rc4.empty());
  EXPECT_EQ(rc4.front().substr(0, rc4.front().find("\tNote")), "Name:str=text 0\tValue:float=1.5");

  const std::string fields = "When|Day|Time|Iso|Short";
  run = RunSession(dir, "d1900.mlf", Session(OneSheet(Fixture("import/dates1900.xls"), "Dates", "d1900", fields), server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  const std::string db1904 = testsupport::UniqueName("xlsbook");
  run = RunSession(dir, "d1904.mlf",
                   Session(OneSheet(Fixture("import/dates1904.xls"), "Dates", "d1904", fields), server, db1904));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  const std::vector<std::string> d1900 = fixtures::ReadBack(server, db, "d1900", false, true);
  ASSERT_EQ(d1900.size(), 3u);
  EXPECT_NE(d1900[0].find("Iso:datetime=2024-03-15 00:00:00"), std::string::npos) << d1900[0];
  EXPECT_EQ(fixtures::ReadBack(server, db1904, "d1904", false, true), d1900);
}

TEST(ExcelBookImport, LoadWarningsReachTheRunLog) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("xlsbook");
  TRun run = RunSession(dir, "areas.mlf", Session(OneSheet(Fixture("import/areas.xls"), "Beyond", "areas", "Key|Value"), server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  EXPECT_NE(run.Log.find("W1006: XLS: HLINK (01B8) in sheet \"Beyond\": hyperlink dropped"), std::string::npos) << run.Log;
  EXPECT_NE(run.Log.find("W1006: XLS: sheet \"Beyond\" declares the area A1:B2, the area read is A1:B3"),
            std::string::npos)
      << run.Log;
  EXPECT_EQ(fixtures::ReadBack(server, db, "areas", false, true),
            (std::vector<std::string>{"Key:str=a\tValue:Int64=1", "Key:str=beyond\tValue:Int64=2"}));
}

// The openpyxl workbook: one sheet with header, then every sheet into one
// collection. Numbers stay numbers, dates under date formats become dates,
// leading zeros stay, formulas openpyxl wrote without cached values arrive
// empty, booleans arrive as booleans and "#SPILL!" as text, with its warning
// in the run log. Over every sheet, the one-cell sheet "Notes" names none of
// the columns of "Orders" (a row without a header line reads the same): it
// is not read, the log says so, and the run ends with status 2.
TEST(ExcelBookImport, XlsxOfOpenpyxlOneSheetThenAllSheets) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("xlsxbook");
  const fs::path book = Fixture("../../xlsx/fixtures/realistic/reader_openpyxl.xlsx");
  const std::string fields = "Item|Amount|Day|Time|Code|Paid|Double|Check";

  TRun run = RunSession(dir, "orders.mlf", Session(OneSheet(book, "Orders", "orders", fields), server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  const std::vector<std::string> orders = {
      "Item:str=apple\tAmount:float=1.5\tDay:datetime=2024-01-02 00:00:00\tTime:datetime=2024-01-02 13:45:30\t"
      "Code:str=007\tPaid:bool=True\tDouble:str=\tCheck:str=#SPILL!",
      "Item:str=pear\tAmount:Int64=42\tDay:datetime=2024-02-03 00:00:00\tTime:datetime=2024-02-03 08:05:00\t"
      "Code:str=0042\tPaid:bool=False\tDouble:str=\tCheck:str=",
      "Item:str=merged\tAmount:str=\tDay:str=\tTime:str=\tCode:str=\tPaid:str=\tDouble:str=\tCheck:str=",
      "Item:str=site\tAmount:str=\tDay:str=\tTime:str=\tCode:str=\tPaid:str=\tDouble:str=\tCheck:str=",
  };
  EXPECT_EQ(fixtures::ReadBack(server, db, "orders", false, true), orders);
  const size_t warning =
      run.Log.find("W2002: XLSX: error text \"#SPILL!\" kept as text (xl/worksheets/sheet1.xml, cell H2)");
  EXPECT_NE(warning, std::string::npos) << run.Log;
  // The sheet's fourth row holds no value and imports no document.
  EXPECT_LT(warning, run.Log.find("] 4 records")) << run.Log;

  const std::string db2 = testsupport::UniqueName("xlsxbook");
  run = RunSession(dir, "all.mlf", Session(OneSheet(book, "ALL", "orders", fields), server, db2));
  EXPECT_EQ(run.Process.ExitCode, 2) << run.Process.Output << run.Log;
  EXPECT_NE(run.Log.find("Sheet \"Notes\" of \"" + book.string() +
                         "\" has none of the columns of the first sheet \"Orders\": its columns are named \"note\", the "
                         "first sheet's \"Item\", \"Amount\", \"Day\", \"Time\", \"Code\", \"Paid\", \"Double\", "
                         "\"Check\". Nothing of it was imported (1 row)."),
            std::string::npos)
      << run.Log;
  EXPECT_EQ(fixtures::ReadBack(server, db2, "orders", false, true), orders);
  for (const std::string& line : orders) EXPECT_EQ(line.find("\t\t"), std::string::npos);
}

// A sheet formatted down to its last row and column imports its rows that
// hold values only; sheets that hold none import nothing.
TEST(ExcelBookImport, RowsAndColumnsOfFormatsOnlyImportNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const fs::path book = Fixture("../../xlsx/fixtures/fidelity/trailing_formats.xlsx");
  const std::vector<std::string> expected = {"Name:str=apple\tNote:Int64=1", "Name:str=pear\tNote:Int64=2"};
  for (const char* sheet : {"Trailing", "ALL"}) {
    SCOPED_TRACE(sheet);
    const std::string db = testsupport::UniqueName("trailing");
    TRun run = RunSession(dir, "trailing.mlf", Session(OneSheet(book, sheet, "rows", "Name|Note"), server, db));
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "rows", false, true), expected);
    EXPECT_EQ(run.Log.find("declares the area"), std::string::npos) << run.Log;
  }
}

// A workbook whose second sheet part is damaged: a run over all its sheets
// fails (exit code 2) with the workbook and the part named, and imports
// nothing.
TEST(ExcelBookImport, DamagedSheetPartFailsTheRun) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  for (const char* name : {"damaged_empty.xlsx", "damaged_text.xlsx"}) {
    SCOPED_TRACE(name);
    const fs::path book = Fixture(std::string("../../xlsx/fixtures/fidelity/") + name);
    const std::string db = testsupport::UniqueName("damaged");
    TRun run = RunSession(dir, "damaged.mlf", Session(OneSheet(book, "ALL", "rows", "Name|Note"), server, db));
    EXPECT_EQ(run.Process.ExitCode, 2) << run.Process.Output << run.Log;
    const std::string all = run.Process.Output + run.Log;
    EXPECT_NE(all.find(book.filename().string()), std::string::npos) << all;
    EXPECT_NE(all.find("Part \"xl/worksheets/sheet2.xml\" holds no worksheet"), std::string::npos) << all;
    EXPECT_TRUE(fixtures::ReadBack(server, db, "rows", false, true).empty());
  }
}

// One date column whose later cells show a date-time, an elapsed time, a
// date with a two-digit year first ("YY-MM-DD") and a European date: every
// row is stored, each cell as the date it shows.
TEST(ExcelBookImport, ADateColumnStoresEachCellAsTheDateItShows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("xlsbook");
  const TRun run = RunSession(
      dir, "mixed.mlf", Session(OneSheet(Fixture("import/mixed_dates.xls"), "Mixed", "mixed", "When|Shown"), server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  EXPECT_EQ(fixtures::ReadBack(server, db, "mixed", false, true),
            (std::vector<std::string>{
                "When:datetime=2024-03-15 00:00:00\tShown:str=a date",
                "When:datetime=2024-03-15 18:00:30\tShown:str=a date-time",
                "When:datetime=1900-01-01 12:00:00\tShown:str=an elapsed time",
                "When:datetime=2008-07-25 00:00:00\tShown:str=08-07-25, year first",
                "When:datetime=2024-03-15 00:00:00\tShown:str=a European date",
            }));
}

// Each cell says what it is, in an XLS and an XLSX workbook: a date cell is
// stored as a date whatever its format's shape and whatever the cells above
// it hold (blank cells, with and without Skip Rows; m/d/yyyy, dd/mm/yyyy,
// d-mmm-yy, mmmm d, yyyy, the built-in m/d/yy, a 12-hour date-time); a
// time of day (a serial below 1) falls on 31 December 1899, the day before
// serial 1; a text cell is stored as its text and a number as a number,
// even among date cells, and text cells that read as dates stay texts.
// Every row is stored.
TEST(ExcelBookImport, EachCellSaysWhetherItIsADate) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string blank = "Day:str=";
  const std::vector<std::string> notes = {
      "When:datetime=2024-03-15 00:00:00\tShown:str=a date",
      "When:datetime=1899-12-31 10:10:10\tShown:str=a time of day",
      "When:str=10:10:10\tShown:str=a text",
      "When:str=This workbook contains datetime in ISO 8601\tShown:str=a note",
      "When:datetime=1899-12-31 06:00:00\tShown:str=a time of day, built-in format",
      "When:datetime=1899-12-31 12:00:00\tShown:str=a time of day under a date format",
      "When:Int64=12\tShown:str=a number",
      "When:datetime=2024-03-16 00:00:00\tShown:str=a date after them",
  };
  struct TCase {
    const char* Sheet;
    const char* Fields;
    int Skip;
    std::vector<std::string> Documents;
  };
  const TCase cases[] = {
      {"Blank first", "Id|Day", 0,
       {"Id:Int64=1\t" + blank, "Id:Int64=2\t" + blank, "Id:Int64=3\tDay:datetime=2024-02-01 00:00:00",
        "Id:Int64=4\tDay:datetime=2024-03-01 00:00:00"}},
      {"Blank first", "Id|Day", 1,
       {"Id:Int64=2\t" + blank, "Id:Int64=3\tDay:datetime=2024-02-01 00:00:00",
        "Id:Int64=4\tDay:datetime=2024-03-01 00:00:00"}},
      {"Formats", "When|Format", 0,
       {"When:datetime=1971-01-01 00:00:00\tFormat:str=m/d/yyyy",
        "When:datetime=2024-03-15 00:00:00\tFormat:str=dd/mm/yyyy",
        "When:datetime=2024-03-16 00:00:00\tFormat:str=d-mmm-yy",
        "When:datetime=2024-03-17 00:00:00\tFormat:str=mmmm d, yyyy",
        "When:datetime=2024-03-18 00:00:00\tFormat:str=m/d/yy",
        "When:datetime=2024-03-19 18:00:00\tFormat:str=mm/dd/yy hh:mm AM/PM"}},
      {"Notes", "When|Shown", 0, notes},
      // Text cells that read as dates are texts, and so is the placeholder
      // below them: no date mask is taken from the first of them.
      {"Texts first", "Id|Day", 0,
       {"Id:Int64=1\tDay:str=2024-01-15", "Id:Int64=2\tDay:str=n/a", "Id:Int64=3\tDay:str=2024-02-01"}},
  };
  const fs::path books[] = {Fixture("import/cell_dates.xls"), Fixture("../../xlsx/fixtures/fidelity/cell_dates.xlsx")};
  for (const fs::path& book : books) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(book.filename().string() + ", sheet " + c.Sheet + ", SkipRows=" + std::to_string(c.Skip));
      const std::string db = testsupport::UniqueName("celldates");
      const TRun run =
          RunSession(dir, "cells.mlf",
                     Session(OneSheet(book, c.Sheet, "cells", c.Fields), server, db,
                             "LoadRowsType=Part\r\nLoadRows=100\r\nSkipRows=" + std::to_string(c.Skip) + "\r\n"));
      EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
      EXPECT_EQ(fixtures::ReadBack(server, db, "cells", false, true), c.Documents);
    }
  }
}

// Rows as they stand in the sheet, in an XLS and an XLSX workbook: a bad
// value after two blank rows is named by its row in the sheet, in the log,
// and lands in the bad-rows file; Skip Rows counts blank rows too (a title,
// a blank row, a header, data with a blank row, with and without header); a
// sheet without values, or with only empty texts, fails naming the sheet
// and the workbook; a serial under an elapsed-time format is the moment the
// same serial shows under a date-time format.
TEST(ExcelBookImport, WorkbookRowsAsTheyStandInTheSheet) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const fs::path books[] = {Fixture("import/sheet_rows.xls"), Fixture("../../xlsx/fixtures/fidelity/sheet_rows.xlsx")};
  for (const fs::path& fixture : books) {
    SCOPED_TRACE(fixture.filename().string());
    const fs::path book = dir / fixture.filename();
    fs::copy_file(fixture, book, fs::copy_options::overwrite_existing);
    const fs::path bad = dir / "sheet_rows_bad.csv";

    std::string db = testsupport::UniqueName("sheetrows");
    TRun run = RunSession(dir, "gaps.mlf", Session(OneSheet(book, "Gaps", "gaps", "Id|Amount"), server, db));
    EXPECT_EQ(run.Process.ExitCode, 2) << run.Process.Output << run.Log;
    EXPECT_NE(run.Log.find("Set Value Error, at  Sheet Gaps Row 4, Col: 1 [Amount], Value: NumberInt(n/a)"),
              std::string::npos)
        << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "gaps", false, true),
              (std::vector<std::string>{"Id:Int64=2\tAmount:float=5.5", "Id:Int64=3\tAmount:float=7.25"}));
    ASSERT_TRUE(fs::exists(bad));
    EXPECT_EQ(testsupport::ReadFile(bad), "\xEF\xBB\xBF\"Id\",\"Amount\"\r\n\"1\",\"NumberInt(n/a)\"\r\n");

    // Title row 1, blank row 2, header row 3, data rows 4, 5 and 7.
    const std::string title = "Title:str=Title\tNote:str=Note", header = "Title:str=Name\tNote:str=Count";
    const std::string apple = "Title:str=apple\tNote:Int64=1", pear = "Title:str=pear\tNote:Int64=2",
                      plum = "Title:str=plum\tNote:Int64=3";
    struct Case {
      const char* Header;
      int Skip;
      std::vector<std::string> Documents;
    };
    const Case cases[] = {
        {"0", 0, {title, header, apple, pear, plum}},
        {"0", 2, {header, apple, pear, plum}},
        {"0", 3, {apple, pear, plum}},
        {"-1", 0, {header, apple, pear, plum}},
        {"-1", 2, {apple, pear, plum}},
        {"-1", 3, {pear, plum}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("Header=") + c.Header + ", SkipRows=" + std::to_string(c.Skip));
      TKeys keys = OneSheet(book, "Titled", "titled", "Title|Note");
      for (auto& [k, v] : keys)
        if (k == "Header") v = c.Header;
      db = testsupport::UniqueName("sheetrows");
      run = RunSession(dir, "titled.mlf",
                       Session(keys, server, db,
                               "LoadRowsType=Part\r\nLoadRows=100\r\nSkipRows=" + std::to_string(c.Skip) + "\r\n"));
      EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
      EXPECT_EQ(fixtures::ReadBack(server, db, "titled", false, true), c.Documents);
    }

    for (const char* sheet : {"Empty", "Blanks"}) {
      SCOPED_TRACE(sheet);
      db = testsupport::UniqueName("sheetrows");
      run = RunSession(dir, "empty.mlf", Session(OneSheet(book, sheet, "empty", "A|B"), server, db));
      EXPECT_EQ(run.Process.ExitCode, 2) << run.Process.Output << run.Log;
      EXPECT_NE(run.Log.find("Sheet \"" + std::string(sheet) + "\" of \"" + book.string() + "\" holds no rows."),
                std::string::npos)
          << run.Log;
      EXPECT_TRUE(fixtures::ReadBack(server, db, "empty", false, true).empty());
    }

    db = testsupport::UniqueName("sheetrows");
    run = RunSession(dir, "times.mlf", Session(OneSheet(book, "Times", "times", "When|Shown"), server, db));
    EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "times", false, true),
              (std::vector<std::string>{
                  "When:datetime=1900-01-10 15:10:04\tShown:str=date and time",
                  "When:datetime=1900-01-10 15:10:04\tShown:str=elapsed",
                  "When:datetime=1900-04-09 06:00:00\tShown:str=date and time",
                  "When:datetime=1900-04-09 06:00:00\tShown:str=elapsed",
              }));
  }
}

// An encrypted workbook that the default password does not open fails with
// an error naming the file, whatever its kind of protection; nothing of it
// is imported.
TEST(ExcelBookImport, EncryptedWorkbooksThatDoNotOpenFailNamingTheFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  for (const char* name : {"rc4_password.xls", "rc4_verifier.xls", "xor.xls", "cryptoapi.xls", "xor_biff5.xls",
                           "xor_biff4.xls"}) {
    SCOPED_TRACE(name);
    const fs::path book = Fixture(std::string("biff/") + name);
    const std::string db = testsupport::UniqueName("xlsbook");
    const TRun run = RunSession(dir, "secret.mlf", Session(OneSheet(book, "ALL", "secret", "A|B"), server, db));
    EXPECT_NE(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
    EXPECT_NE(run.Log.find("Can not read file \"" + book.string() + "\" as Excel file: "), std::string::npos)
        << run.Log;
    EXPECT_NE(run.Log.find("encrypt"), std::string::npos) << run.Log;
    EXPECT_EQ(fixtures::ReadBack(server, db, "secret", false, true), (std::vector<std::string>{}));
  }
}

// A workbook of ten rows whose row 1 holds, in column C, a text of mib MiB
// (bench/xlsx_openpyxl_gen.py --long-text; 0 for a short one); answers the
// text.
const std::string kLongTextPiece = "plain text of the long cell, nothing in it needs decoding ....\n";

std::string LongTextBook(const fs::path& book, int mib) {
  const fixtures::TProcessResult made =
      fixtures::RunProgram({"python3", (testsupport::SourceDir() / "bench" / "xlsx_openpyxl_gen.py").string(),
                            "--long-text", "inline", "plain", std::to_string(mib), book.string()});
  EXPECT_EQ(made.ExitCode, 0) << made.Output;
  const std::string& piece = kLongTextPiece;
  std::string text;
  const size_t count = mib > 0 ? size_t(mib) * 1024 * 1024 / piece.size() : 1;
  text.reserve(count * piece.size());
  for (size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// The documents as pymongo reads them, by a: "a|b|length of c|text", where
// text is "long" when c is the content of the file longText, "" when empty
// and "other" otherwise.
std::vector<std::string> LongTextDocs(const testsupport::ServerInfo& server, const std::string& db,
                                      const std::string& collection, const fs::path& longText) {
  static const char* script = R"(
import sys
from pymongo import MongoClient
client = MongoClient(sys.argv[1], int(sys.argv[2]), serverSelectionTimeoutMS=10000)
expected = open(sys.argv[5], encoding="utf-8", newline="").read()
for d in client[sys.argv[3]][sys.argv[4]].find().sort("a", 1):
    c = d.get("c", "")
    print("%s|%s|%d|%s" % (d.get("a"), d.get("b"), len(c), "long" if c == expected else "" if c == "" else "other"))
)";
  const fixtures::TProcessResult r = fixtures::RunProgram(
      {"python3", "-c", script, server.host, std::to_string(server.port), db, collection, longText.string()});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> lines;
  for (size_t start = 0; start < r.Output.size();) {
    size_t end = r.Output.find('\n', start);
    if (end == std::string::npos) end = r.Output.size();
    lines.push_back(r.Output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> ShortRows(int from) {
  std::vector<std::string> rows;
  for (int r = from; r <= 10; ++r) rows.push_back(std::to_string(r) + "|row " + std::to_string(r) + "|0|");
  return rows;
}

TKeys LongTextSheet(const fs::path& book, const std::string& collection) {
  TKeys keys = OneSheet(book, "Data", collection, "a|b|c");
  for (auto& key : keys)
    if (key.first == "Header") key.second = "0";
  return keys;
}

// A text longer than what a message may copy at once is stored whole; one
// over the server's document size is refused with its row, which the
// bad-rows file holds whole and the run log quotes cut; the other rows are
// stored.
TEST(ExcelBookImport, ALongTextIsStoredWholeOrItsRowRefusedWhole) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("longtext");
  const std::string stored = LongTextBook(dir / "stored.xlsx", 2);
  TRun run = RunSession(dir, "stored.mlf", Session(LongTextSheet(dir / "stored.xlsx", "stored"), server, db));
  EXPECT_EQ(run.Process.ExitCode, 0) << run.Process.Output << run.Log;
  testsupport::WriteFile(dir / "stored.txt", stored);
  std::vector<std::string> expected = {"1|row 1|" + std::to_string(stored.size()) + "|long"};
  for (const std::string& row : ShortRows(2)) expected.push_back(row);
  EXPECT_EQ(LongTextDocs(server, db, "stored", dir / "stored.txt"), expected);

  const std::string refused = LongTextBook(dir / "refused.xlsx", 17);
  run = RunSession(dir, "refused.mlf", Session(LongTextSheet(dir / "refused.xlsx", "refused"), server, db));
  EXPECT_EQ(run.Process.ExitCode, 2) << run.Process.Output;
  EXPECT_EQ(LongTextDocs(server, db, "refused", dir / "stored.txt"), ShortRows(2));
  // The bad-rows file drops line feeds; the run log shows the value trimmed.
  std::string flat;
  for (char c : refused)
    if (c != '\n') flat += c;
  EXPECT_TRUE(testsupport::ReadFile(dir / "refused_bad.csv") == "\xEF\xBB\xBF\"1\",\"row 1\",\"" + flat + "\"\r\n")
      << "the bad-rows file does not hold the row";
  // The run log quotes the row with the long value cut to a few KiB, its
  // whole length, and the reason in plain words.
  const std::string shown = refused.substr(0, refused.size() - 1);
  EXPECT_NE(run.Log.find("Write Data Error, at:  Sheet Data Row 1\r\nCol: 0  Value: 1  Length: 1\r\n"
                         "Col: 1  Value: row 1  Length: 5\r\nCol: 2  Value: " +
                         CutLongText(shown) + "  Length: " + std::to_string(shown.size()) +
                         "\r\n\r\nThe row is too large for one document: it makes "),
            std::string::npos)
      << run.Log.substr(0, 20000);
  EXPECT_NE(run.Log.find(" bytes, more than the 16 MiB (16777216 bytes) the server accepts in one document"),
            std::string::npos);
  EXPECT_LT(run.Log.size(), size_t(1) << 20);
}

// The peak address space of a run of the executable, in KiB, as /proc shows
// it while the run goes on.
int64_t PeakAddressSpaceKb(const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int64_t peak = 0;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmPeak:", 0) == 0) peak = std::max<int64_t>(peak, std::stoll(line.substr(7)));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return peak;
}

#if defined(__SANITIZE_ADDRESS__)
#define BRINDLECAST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLECAST_ASAN 1
#endif
#endif

// Under a limit of the address space that the workbook's load fits in and
// its long row does not, the first workbook of a folder fails with a message
// naming the file and the row, and the next one is imported (exit code 2).
TEST(ExcelBookImport, OutOfMemoryNamesTheFileAndTheRowAndTheNextItemRuns) {
#ifdef BRINDLECAST_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit of this test allows";
#else
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::TempDir dir;
  const std::string db = testsupport::UniqueName("oom");
  fs::create_directories(dir / "books");
  constexpr int kMib = 40;
  LongTextBook(dir / "books" / "a_long.xlsx", kMib);
  LongTextBook(dir / "books" / "b_short.xlsx", 0);

  // The address space of a run over the short workbook, then room for the
  // long text about twice and a half: its load needs about one and a half
  // of it, its row about three.
  const fs::path calibrate = dir / "short.mlf";
  testsupport::WriteFile(calibrate, Session(LongTextSheet(dir / "books" / "b_short.xlsx", "calibrate"), server, db));
  const int64_t base = PeakAddressSpaceKb({fixtures::Executable().string(), "session=" + calibrate.string(),
                                           "logfile=" + (dir / "short.log").string()});
  ASSERT_GT(base, 0);
  const int64_t limit = base + int64_t(kMib) * 1024 * 5 / 2;

  const TKeys many = {{"ConvertType", "FileSetToMongoCollection"},
                      {"SourceType", "ExcelSet"},
                      {"DestType", "MongoCollection"},
                      {"DataFolder", (dir / "books").string()},
                      {"Filter", "*.xlsx"},
                      {"Recursive", "0"},
                      {"Sheet", "Data"},
                      {"Header", "0"},
                      {"Collection", "books"},
                      {"LoadType", "Replace"},
                      {"DestFields", "a|b|c"}};
  const fs::path session = dir / "many.mlm";
  const fs::path log = dir / "many.log";
  testsupport::WriteFile(session, Session(many, server, db));
  const fixtures::TProcessResult r = fixtures::RunProgram(
      {"/bin/sh", "-c", "ulimit -v " + std::to_string(limit) + " && exec \"$0\" \"$1\" \"$2\"",
       fixtures::Executable().string(), "session=" + session.string(), "logfile=" + log.string()});
  const std::string text = fs::exists(log) ? testsupport::ReadFile(log) : std::string();
  EXPECT_EQ(r.ExitCode, 2) << r.Output << text;
  EXPECT_NE(text.find("] Out of memory while importing " + (dir / "books" / "a_long.xlsx").string() +
                      " sheet: Data, at Sheet Data Row 1\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("bad_alloc"), std::string::npos) << text;
  // The short workbook's rows, row 1 with its short text.
  testsupport::WriteFile(dir / "short.txt", kLongTextPiece);
  std::vector<std::string> expected = {"1|row 1|" + std::to_string(kLongTextPiece.size()) + "|long"};
  for (const std::string& row : ShortRows(2)) expected.push_back(row);
  EXPECT_EQ(LongTextDocs(server, db, "books", dir / "short.txt"), expected);
#endif
}

}  // namespace
