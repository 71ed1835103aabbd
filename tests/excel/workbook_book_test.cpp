// The workbook component and the built-in Excel back end over the XLS
// fixtures: cell access, the choice of reader by the first bytes, the
// component's properties, and the sheets, headers, cells and warnings the
// back end hands the Excel source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "TestSupport.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UNativeExcelObject.h"
#include "excel/model/UXlsxServices.h"
#include "core/UFloatText.h"
#include "excel/book/XLSBook5.h"
#include "excel/model/XLSCellMMU5.h"
#include "excel/model/Xw12DataWorksheet5.h"

namespace fs = std::filesystem;

namespace {

fs::path Fixture(const std::string& name) { return testsupport::SourceDir() / "tests" / "excel" / "fixtures" / name; }
fs::path ImportFixture(const std::string& name) { return Fixture("import/" + name); }

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

class TempDir {
 public:
  TempDir() {
    Path = fs::temp_directory_path() / ("brindlecast_book_" + std::to_string(::getpid()));
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TempDir() { fs::remove_all(Path); }
  fs::path Copy(const fs::path& from, const std::string& name) const {
    fs::copy_file(from, Path / name, fs::copy_options::overwrite_existing);
    return Path / name;
  }
  fs::path Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path / name, std::ios::binary) << bytes;
    return Path / name;
  }
  fs::path Path;
};

class WorkbookBook : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetXlsxServices();
    RegisterXlsxReader();
  }
  void TearDown() override { ResetXlsxServices(); }
};

// ------------------------------------------------------------- cell access

TEST_F(WorkbookBook, CellAccessTable) {
  TXLSBook5 book;
  ASSERT_EQ(book.GetCount(), 1);
  TXLSWorksheet* sheet = book.GetItems(0);
  TXLSCellMMU& cells = *sheet->Cells();
  cells.StoreBlank(1, 0, 0);
  cells.StoreBoolean(2, 0, true, 0);
  cells.StoreBoolean(3, 0, false, 0);
  const TXw12CellError errors[] = {errNull, errDiv0, errValue, errRef, errName, errNum, errNA, errGettingData};
  for (int i = 0; i < 8; ++i) cells.StoreError(i, 1, errors[i], 0);
  cells.StoreString(0, 2, "text", 0);
  cells.StoreFloat(1, 2, 0.1, 0);
  cells.StoreFloat(2, 2, 1e20, 0);
  cells.StoreFloat(3, 2, 1e-6, 0);
  cells.StoreFloat(4, 2, 123456789012345678.0, 0);
  TXLSFormulaHelper& f = *cells.FormulaHelper();
  f.Clear();
  f.Col = 0, f.Row = 3;
  f.SetText("SUM(A1:A2)");
  f.ResultType = xctFloatFormula;
  f.Number = 3;
  cells.StoreFormula();
  const uint8_t tokens[] = {0x1E, 0x05, 0x00};
  f.Clear();
  f.Col = 1, f.Row = 3;
  f.SetPtgs(tokens);
  f.PtgsSize = 3;
  f.ResultType = xctFloatFormula;
  f.Number = 5;
  cells.StoreFormula();

  const char* kWrongType = "Cell is missing/is of wrong type";
  struct Case {
    int Col, Row;
    const char* Text;
    TVarType Type;
    const char* VariantText;  // the variant as text
    const char* Formula;      // text or the error message
  } cases[] = {
      {0, 0, "", varDouble, "0", kWrongType},           // missing
      {1, 0, "", varDouble, "0", kWrongType},           // blank
      {2, 0, "TRUE", varBoolean, "True", kWrongType},
      {3, 0, "FALSE", varBoolean, "False", kWrongType},
      {0, 1, "#NULL!", varOleStr, "#NULL!", kWrongType},
      {1, 1, "#DIV/0!", varOleStr, "#DIV/0!", kWrongType},
      {2, 1, "#VALUE!", varOleStr, "#VALUE!", kWrongType},
      {3, 1, "#REF!", varOleStr, "#REF!", kWrongType},
      {4, 1, "#NAME?", varOleStr, "#NAME?", kWrongType},
      {5, 1, "#NUM!", varOleStr, "#NUM!", kWrongType},
      {6, 1, "#N/A", varOleStr, "#N/A", kWrongType},
      {7, 1, "#GETTING_DATA", varOleStr, "#GETTING_DATA", kWrongType},
      {0, 2, "text", varOleStr, "text", kWrongType},
      {1, 2, "0.1", varDouble, "0.1", kWrongType},
      {2, 2, "1E20", varDouble, "1E20", kWrongType},
      {3, 2, "1E-6", varDouble, "1E-6", kWrongType},
      {4, 2, "1.23456789012346E17", varDouble, "1.23456789012346E17", kWrongType},
      {0, 3, "3", varDouble, "3", "SUM(A1:A2)"},
      {1, 3, "5", varDouble, "5", "Formula is compiled"},
      {0, 5, "", varDouble, "0", kWrongType},  // beyond the store
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Col) + "," + std::to_string(c.Row));
    EXPECT_EQ(sheet->GetAsString(c.Col, c.Row), c.Text);
    EXPECT_EQ(sheet->GetAsFmtString(c.Col, c.Row), c.Text);
    TVariant v = sheet->GetAsVariant(c.Col, c.Row);
    EXPECT_EQ(v.VarType(), c.Type);
    if (c.Type == varBoolean) EXPECT_EQ(v.ToBool() ? "True" : "False", std::string(c.VariantText));
    else if (c.Type == varOleStr) EXPECT_EQ(v.ToString(), c.VariantText);
    else EXPECT_EQ(FloatToText(v.ToDouble()), c.VariantText);
    std::string formula;
    try {
      formula = sheet->GetAsFormula(c.Col, c.Row);
    } catch (const Exception& e) {
      formula = e.Message();
    }
    EXPECT_EQ(formula, c.Formula);
  }
  EXPECT_EQ(sheet->GetAsString(-1, -1), "");
  book.ShowFormulas = true;
  EXPECT_EQ(sheet->GetAsString(0, 3), "SUM(A1:A2)");
  book.ShowFormulas = false;
}

TEST_F(WorkbookBook, SheetNamesAndWorkbookLists) {
  TXLSBook5 book;
  book.Reset(3);
  ASSERT_EQ(book.GetCount(), 3);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Sheet0");
  EXPECT_EQ(book.GetItems(2)->GetName(), "Sheet2");
  EXPECT_EQ(book.FindSheet("sHEET1"), book.GetItems(1));
  EXPECT_EQ(book.FindSheet("Sheet9"), nullptr);
  EXPECT_EQ(ErrorOf([&] { book.GetItems(3); }), "List index out of bounds (3)");
  EXPECT_TRUE(book.GetItems(0)->IsEmpty());
  EXPECT_EQ(book.GetItems(0)->GetLastRow(), -1);
  EXPECT_FALSE(book.TXLSWorkbook::AddPicture(0, {}));
}

// ------------------------------------------------------- choosing the reader

TEST_F(WorkbookBook, ReaderChosenByFirstBytes) {
  TempDir dir;
  const std::string xlsb = XLSBNotSupportedMessage;
  struct Case {
    fs::path File;
    const char* Error;  // "" when it reads
  } cases[] = {
      // A ZIP package goes to the XLSX reader, whatever its extension.
      {dir.Copy(Fixture("empty_biff8.zip"), "package.xls"), "Can not find file [Content_Types].xml in ZIP"},
      {dir.Copy(ImportFixture("types.xls"), "biff.xlsx"), ""},
      {dir.Copy(ImportFixture("three_sheets.xls"), "compound.dat"), ""},
      {dir.Copy(Fixture("plain_biff4.xls"), "plain.bin"), ""},
      {dir.Copy(Fixture("empty_biff8.zip"), "book.xlsb"), XLSBNotSupportedMessage},
      {dir.Copy(ImportFixture("xlsb_entry.xlsx"), "binary.xlsx"), XLSBNotSupportedMessage},
      {dir.Write("text.xls", "Name;Value\r\nA;1\r\n"), NotAnExcelWorkbookMessage},
      {dir.Write("empty.xls", ""), NotAnExcelWorkbookMessage},
      {dir.Copy(Fixture("encrypted_package.xlsx"), "locked.xlsx"), "Password-protected XLSX workbooks are not supported"},
  };
  for (const Case& c : cases) {
    TXLSBook5 book;
    EXPECT_EQ(ErrorOf([&] { book.ReadFile(c.File.string()); }), c.Error) << c.File.filename();
  }
  // Without the ZIP unpacking a package cannot even be looked into.
  ResetXlsxServices();
  TXLSBook5 book;
  EXPECT_EQ(ErrorOf([&] { book.ReadFile(cases[0].File.string()); }), XlsxNotAvailableMessage);
}

// ----------------------------------------------------------- the component

TEST_F(WorkbookBook, ComponentProperties) {
  TXLSBook5 book;
  EXPECT_EQ(book.GetComponentVersion(), "5.20.46");
  book.SetComponentVersion("1.0");
  EXPECT_EQ(book.GetComponentVersion(), "5.20.46");
  book.SetOnFunction([](TObject*, const std::string&, double&) {});
  EXPECT_FALSE(book.GetOnFunction());
  EXPECT_EQ(book.GetVersion(), xvExcel2007);
  book.SetFilename(ImportFixture("three_sheets.xls").string());
  book.Read();
  EXPECT_EQ(book.GetVersion(), xvExcel97);
  EXPECT_EQ(book.GetCount(), 3);
}

TEST_F(WorkbookBook, VersionSetter) {
  {
    TXLSBook5 fresh;
    fresh.SetVersion(xvExcel97);
    EXPECT_EQ(fresh.GetErrors()->WarningCount(), 0);
    EXPECT_EQ(fresh.GetVersion(), xvExcel97);
    ASSERT_EQ(fresh.GetCount(), 1);
    EXPECT_TRUE(fresh.GetItems(0)->IsEmpty());
  }
  TXLSBook5 book;
  book.ReadFile(ImportFixture("three_sheets.xls").string());
  book.SetVersion(xvExcel2007);
  EXPECT_EQ(book.GetVersion(), xvExcel2007);
  EXPECT_EQ(book.GetCount(), 3);
  book.SetVersion(xvExcel97);
  ASSERT_FALSE(book.GetErrors()->Messages().empty());
  EXPECT_EQ(book.GetErrors()->Messages().back().second, 6003);
  EXPECT_EQ(book.GetErrors()->Messages().back().first.substr(0, 6), "W6003:");
  EXPECT_EQ(book.GetVersion(), xvExcel97);
  ASSERT_EQ(book.GetCount(), 1);
  EXPECT_TRUE(book.GetItems(0)->IsEmpty());
}

TEST_F(WorkbookBook, DirectReadHandsEachCellOnce) {
  TXLSBook5 book;
  std::vector<std::string> seen;
  book.SetDirectRead(true);
  book.SetOnReadCell([&](TObject* sender, TXLSEventCell& cell) {
    EXPECT_EQ(sender, &book);
    seen.push_back(std::to_string(cell.Col) + ":" + std::to_string(cell.Row));
  });
  book.ReadFile(ImportFixture("three_sheets.xls").string());
  const std::vector<std::string> expected = {"0:0", "1:0", "0:1", "1:1", "0:0", "0:1", "0:2"};
  EXPECT_EQ(seen, expected);
  for (int i = 0; i < book.GetCount(); ++i) EXPECT_TRUE(book.GetItems(i)->IsEmpty()) << i;
}

TEST_F(WorkbookBook, PasswordEvent) {
  const std::string rc4 = Fixture("rc4.xls").string();
  {
    TXLSBook5 book;
    book.SetOnPassword([](TObject*, std::string& password) { password = "VelvetSweatshop"; });
    EXPECT_EQ(ErrorOf([&] { book.ReadFile(rc4); }), "");
    EXPECT_GE(book.GetCount(), 1);
  }
  TXLSBook5 book;
  book.SetOnPassword([](TObject*, std::string& password) { password = "secret"; });
  const std::string error = ErrorOf([&] { book.ReadFile(rc4); });
  EXPECT_NE(error.find("1004"), std::string::npos) << error;
}

TEST_F(WorkbookBook, PictureHandOverAndSecondRead) {
  TXLSBook5 book;
  TXLSDrawingPicture picture;
  picture.Name = "Pict1_1.png";
  EXPECT_FALSE(book.AddPicture(0, picture));  // no BIFF read yet
  book.ReadFile(ImportFixture("three_sheets.xls").string());
  EXPECT_TRUE(book.AddPicture(0, picture));
  EXPECT_EQ(book.GetItems(0)->Drawing()->Pictures.size(), 1u);
  EXPECT_FALSE(book.AddPicture(7, picture));

  book.ReadFile(ImportFixture("other.xls").string());
  ASSERT_EQ(book.GetCount(), 2);
  EXPECT_EQ(book.GetItems(0)->GetName(), "Alpha");
  EXPECT_EQ(book.GetItems(1)->GetName(), "Beta");
  EXPECT_TRUE(book.GetItems(0)->Drawing()->Pictures.empty());
  EXPECT_EQ(book.FindSheet("Third"), nullptr);
  EXPECT_EQ(book.GetItems(1)->GetAsString(0, 1), "beta row");
  EXPECT_EQ(book.GetItems(1)->GetAsString(0, 2), "");
}

// ----------------------------------------------------------- the back end

TEST_F(WorkbookBook, BackEndSheetsHeadersAndCells) {
  TNativeExcelObject excel;
  excel.Open(ImportFixture("three_sheets.xls").string());
  EXPECT_EQ(excel.SheetList(), (TStringList{"First", "Third"}));
  EXPECT_EQ(excel.SheetHeaders("First"), (TStringList{"A", "B"}));
  EXPECT_EQ(excel.SheetRowCount("Third"), 3);
  excel.SelectSheet(1);
  EXPECT_EQ(excel.GetCellText(2, 1), "third sheet");
  EXPECT_EQ(excel.GetCellFmtText(3, 1), "3");
  EXPECT_EQ(excel.GetCellValue(3, 1).ToDouble(), 3.0);
  EXPECT_EQ(excel.GetCellValue(2, 1).ToString(), "third sheet");
  EXPECT_EQ(excel.GetCellValue(9, 9).VarType(), varDouble);  // blank: a numeric 0
  EXPECT_TRUE(excel.TakeWarnings().empty());
}

TEST_F(WorkbookBook, BackEndFormattedTexts) {
  TNativeExcelObject excel;
  excel.Open(ImportFixture("types.xls").string());
  const TStringList headers = excel.SheetHeaders("Data");
  ASSERT_EQ(headers.size(), 9u);
  EXPECT_EQ(headers[8], "45366");  // a date header shows its serial
  excel.SelectSheet(0);
  const TStringList row2 = {"1", "1234.50", "3/15/2024", "2024-03-15", "12.5%", "1 1/2", "00123", "first", "00007"};
  const TStringList row3 = {"2", "-0.25", "3/16/2024", "2023-03-15", "100.0%", " 3/4", "007", "second", "00014"};
  for (int col = 1; col <= 9; ++col) {
    EXPECT_EQ(excel.GetCellFmtText(2, col), row2[static_cast<size_t>(col - 1)]) << col;
    EXPECT_EQ(excel.GetCellFmtText(3, col), row3[static_cast<size_t>(col - 1)]) << col;
  }
  EXPECT_EQ(excel.GetCellText(2, 3), "45366");
}

TEST_F(WorkbookBook, FormulaResultsAndBooleans) {
  TNativeExcelObject excel;
  excel.Open(ImportFixture("formulas.xls").string());
  excel.SelectSheet(0);
  const TStringList expected[] = {{"2.50", "text result", "TRUE", "#DIV/0!"}, {"FALSE", "TRUE", "", ""}};
  for (int row = 1; row <= 2; ++row)
    for (int col = 1; col <= 4; ++col)
      EXPECT_EQ(excel.GetCellFmtText(row, col), expected[row - 1][static_cast<size_t>(col - 1)]) << row << "," << col;
  EXPECT_EQ(excel.GetCellText(1, 1), "2.5");
  EXPECT_EQ(excel.GetCellValue(1, 3).VarType(), varBoolean);
}

TEST_F(WorkbookBook, DateSystemsGiveTheSameTexts) {
  TNativeExcelObject a, b;
  a.Open(ImportFixture("dates1900.xls").string());
  b.Open(ImportFixture("dates1904.xls").string());
  a.SelectSheet(0);
  b.SelectSheet(0);
  EXPECT_EQ(a.GetCellFmtText(2, 1), "3/15/2024 6:00:00 PM");
  EXPECT_EQ(a.GetCellFmtText(2, 5), "15-Mar-24");
  for (int row = 2; row <= 4; ++row)
    for (int col = 1; col <= 5; ++col) EXPECT_EQ(a.GetCellFmtText(row, col), b.GetCellFmtText(row, col)) << row << "," << col;
}

TEST_F(WorkbookBook, AreasBeyondTheDeclaredOnesAreReadWithWarnings) {
  TNativeExcelObject excel;
  const std::string file = ImportFixture("areas.xls").string();
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first open" : "kept workbook");
    excel.Open(file);
    EXPECT_EQ(excel.SheetList(), (TStringList{"Beyond", "NoDim"}));
    EXPECT_EQ(excel.SheetRowCount("Beyond"), 3);
    EXPECT_EQ(excel.SheetRowCount("NoDim"), 2);
    excel.SelectSheet(0);
    EXPECT_EQ(excel.GetCellFmtText(3, 1), "beyond");
    const TStringList warnings = excel.TakeWarnings();
    ASSERT_EQ(warnings.size(), 3u) << ::testing::PrintToString(warnings);
    EXPECT_NE(warnings[0].find("HLINK"), std::string::npos) << warnings[0];
    EXPECT_EQ(warnings[1], "W1006: XLS: sheet \"Beyond\" declares the area A1:B2, the area read is A1:B3");
    EXPECT_EQ(warnings[2], "W1006: XLS: sheet \"NoDim\" declares the area none, the area read is A1:A2");
    EXPECT_TRUE(excel.TakeWarnings().empty());
  }
}

TEST_F(WorkbookBook, FailuresNameTheFile) {
  TempDir dir;
  const fs::path text = dir.Write("notes.xls", "just text");
  TNativeExcelObject excel;
  EXPECT_EQ(ErrorOf([&] { excel.Open(text.string()); }),
            "Can not read file \"" + text.string() + "\" as Excel file: The file is not an Excel workbook");
  const std::string missing = (dir.Path / "missing.xls").string();
  EXPECT_EQ(ErrorOf([&] { excel.Open(missing); }).rfind("Can not read file \"" + missing + "\" as Excel file: ", 0), 0u);
}

// ------------------------------------------------- XLSX through the source

fs::path XlsxFixture(const std::string& name) {
  return testsupport::SourceDir() / "tests" / "xlsx" / "fixtures" / name;
}

// The records of the Excel source over the built-in back end: "sheet row:
// [value]..." after a line of the headers and the counts.
std::vector<std::string> SourceRecords(const fs::path& file, const std::string& sheet) {
  TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
  reader.SetFileName(file.string());
  reader.SetSheetName(sheet);
  reader.SetHasHeader(true);
  reader.Open();
  std::vector<std::string> out;
  std::string head = std::to_string(reader.RowCount()) + " rows, " + std::to_string(reader.ColumnCount()) + " columns:";
  for (int32_t i = 0; i < reader.ColumnCount(); ++i) head += " " + reader.ColumnName(i);
  out.push_back(head);
  reader.GotoIndex(1);
  while (reader.HasNext()) {
    std::string row = reader.PositionText() + ":";
    for (int32_t i = 0; i < reader.ColumnCount(); ++i) row += " [" + std::string(reader.ColumnValue(i)) + "]";
    out.push_back(row);
    reader.Next();
  }
  reader.Close();
  return out;
}

// Rows as they stand in the sheet: a blank row makes no record, yet a
// record is named by its row in the sheet and skipped rows count the blank
// ones, from the row below the header (from the first row without one),
// sheet after sheet over all sheets. A sheet that holds no value (no cells,
// or only empty texts) is refused naming itself and the workbook.
TEST_F(WorkbookBook, BlankRowsKeepTheirPlaceInTheSheet) {
  for (const fs::path& book : {ImportFixture("sheet_rows.xls"), XlsxFixture("fidelity/sheet_rows.xlsx")}) {
    SCOPED_TRACE(book.filename().string());
    EXPECT_EQ(SourceRecords(book, "Gaps"), (std::vector<std::string>{
                                               "3 rows, 2 columns: Id Amount",
                                               " Sheet Gaps Row 4: [1] [NumberInt(n/a)]",
                                               " Sheet Gaps Row 5: [2] [5.5]",
                                               " Sheet Gaps Row 7: [3] [7.25]",
                                           }));
    struct Case {
      const char* Sheet;
      bool Header;
      int32_t Skip;
      int32_t RowsToSkip;
      const char* First;  // the first record after the skipped rows
    };
    const Case cases[] = {
        {"Titled", false, 0, 7, " Sheet Titled Row 1"},
        {"Titled", false, 1, 7, " Sheet Titled Row 3"},
        {"Titled", false, 2, 7, " Sheet Titled Row 3"},
        {"Titled", false, 3, 7, " Sheet Titled Row 4"},
        {"Titled", false, 5, 7, " Sheet Titled Row 7"},
        {"Titled", true, 0, 6, " Sheet Titled Row 3"},
        {"Titled", true, 2, 6, " Sheet Titled Row 4"},
        {"Titled", true, 3, 6, " Sheet Titled Row 5"},
        {"Titled", true, 4, 6, " Sheet Titled Row 7"},
        {"Gaps", true, 1, 6, " Sheet Gaps Row 4"},
        {"Gaps", true, 3, 6, " Sheet Gaps Row 5"},
        // Gaps (7 rows), Titled (7), Times (5).
        {"ALL", false, 5, 19, " Sheet Gaps Row 7"},
        {"ALL", false, 7, 19, " Sheet Titled Row 1"},
        {"ALL", false, 9, 19, " Sheet Titled Row 3"},
        {"ALL", false, 14, 19, " Sheet Times Row 1"},
        {"ALL", false, 18, 19, " Sheet Times Row 5"},
        // With the header flag Titled and Times name none of Gaps' columns:
        // they are not read, and their rows are not skipped rows.
        {"ALL", true, 5, 6, " Sheet Gaps Row 7"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Sheet) + (c.Header ? " with header, skip " : " without header, skip ") +
                   std::to_string(c.Skip));
      TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
      reader.SetFileName(book.string());
      reader.SetSheetName(c.Sheet);
      reader.SetHasHeader(c.Header);
      reader.Open();
      EXPECT_EQ(reader.RowsToSkip(), c.RowsToSkip);
      reader.GotoIndex(reader.FirstRecordAfterRows(c.Skip));
      ASSERT_TRUE(reader.HasNext());
      EXPECT_EQ(reader.PositionText(), c.First);
    }
    TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
    reader.SetFileName(book.string());
    reader.SetSheetName("Titled");
    reader.Open();
    EXPECT_EQ(reader.FirstRecordAfterRows(7), reader.RowCount() + 1);  // every row skipped
    for (const char* sheet : {"Empty", "blanks", "Blanks$"}) {
      SCOPED_TRACE(sheet);
      reader.SetSheetName(sheet);
      const std::string name = std::string(sheet) == "Empty" ? "Empty" : "Blanks";
      EXPECT_EQ(ErrorOf([&] { reader.Open(); }), "Sheet \"" + name + "\" of \"" + book.string() + "\" holds no rows.");
    }
    reader.SetSheetName("Gone");
    EXPECT_EQ(ErrorOf([&] { reader.Open(); }), "No Sheet \"Gone\" in " + book.string());
  }
  const std::string empty = ImportFixture("empty_only.xls").string();
  for (const char* sheet : {"", "ALL", "Blank"}) {
    SCOPED_TRACE(sheet);
    TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
    reader.SetFileName(empty);
    reader.SetSheetName(sheet);
    EXPECT_EQ(ErrorOf([&] { reader.Open(); }), "Sheet \"Blank\" of \"" + empty + "\" holds no rows.");
  }
}

// Workbooks as openpyxl and LibreOffice Calc write them, every cell as the
// Excel source hands it on: numbers, leading zeros, dates and date-times by
// their formats, booleans, formulas with and without cached values, error
// texts.
TEST_F(WorkbookBook, XlsxWorkbooksOfRealWritersThroughTheExcelSource) {
  const fs::path openpyxl = XlsxFixture("realistic/reader_openpyxl.xlsx");
  const fs::path libreoffice = XlsxFixture("realistic/reader_libreoffice.xlsx");
  {
    TNativeExcelObject excel;
    excel.Open(openpyxl.string());
    EXPECT_EQ(excel.SheetList(), (TStringList{"Orders", "Hidden", "Notes"}));
    EXPECT_EQ(excel.SheetHeaders("Orders"),
              (TStringList{"Item", "Amount", "Day", "Time", "Code", "Paid", "Double", "Check"}));
    // The sheet's fourth row holds no value: it is no row here, and the
    // rows below it keep their numbers in the sheet.
    EXPECT_EQ(excel.SheetRowCount("Orders"), 5);
  }
  EXPECT_EQ(SourceRecords(openpyxl, "Orders"),
            (std::vector<std::string>{
                "4 rows, 8 columns: Item Amount Day Time Code Paid Double Check",
                " Sheet Orders Row 2: [apple] [1.5] [2024-01-02] [2024-01-02 13:45:30] [007] [TRUE] [] [#SPILL!]",
                " Sheet Orders Row 3: [pear] [42] [2024-02-03] [2024-02-03 08:05:00] [0042] [FALSE] [] []",
                " Sheet Orders Row 5: [merged] [] [] [] [] [] [] []",
                " Sheet Orders Row 6: [site] [] [] [] [] [] [] []",
            }));
  EXPECT_EQ(SourceRecords(libreoffice, "Orders"),
            (std::vector<std::string>{
                "5 rows, 7 columns: Item Amount Day Time Code Paid Double",
                " Sheet Orders Row 2: [apple] [1.5] [2024-01-02] [2024-01-02 13:45:30] [007] [TRUE] [3]",
                " Sheet Orders Row 3: [pear] [42] [2024-02-03] [2024-02-03 08:05:00] [0042] [FALSE] [84]",
                " Sheet Orders Row 5: [merged] [] [] [] [] [] []",
                " Sheet Orders Row 6: [site] [] [] [] [] [] []",
                " Sheet Orders Row 7: [plain and bold] [] [] [] [] [] []",
            }));
  // Every sheet one after the other; the hidden sheet and the notes hold a
  // header only.
  const std::vector<std::string> all = SourceRecords(openpyxl, "ALL");
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "4 rows, 8 columns: Item Amount Day Time Code Paid Double Check");
  EXPECT_EQ(all.size(), 5u) << ::testing::PrintToString(all);
}

// Workbooks as other tools write them, through the Excel source.
// Rich text keeps its leading plain text and line ends are XML's; rows and
// columns that carry formats only are not read, down to the sheet's last
// row and column; no warning for what is usual (run fonts outside the
// styles part, a sheet without dimension); entry names with backslashes.
TEST_F(WorkbookBook, XlsxWorkbooksOfOtherTools) {
  EXPECT_EQ(SourceRecords(XlsxFixture("fidelity/texts.xlsx"), "Texts"),
            (std::vector<std::string>{
                "2 rows, 2 columns: Name Note",
                " Sheet Texts Row 2: [ARREST BOOKINGS for 01/30/17] [tvalrval1rval2]",
                " Sheet Texts Row 3: [x\r\ny] [ABC\r\nDEF]",
            }));
  {
    TNativeExcelObject excel;
    excel.Open(XlsxFixture("fidelity/texts.xlsx").string());
    EXPECT_TRUE(excel.TakeWarnings().empty());
  }
  {
    TNativeExcelObject excel;
    excel.Open(XlsxFixture("fidelity/backslash_names.xlsx").string());
    EXPECT_EQ(excel.SheetList(), (TStringList{"First"}));
    EXPECT_EQ(excel.SheetHeaders("First"), (TStringList{"Name", "Note"}));
  }

  struct TCase {
    const char* sheet;
    std::vector<std::string> records;
  };
  const TCase cases[] = {
      {"Trailing",
       {"2 rows, 2 columns: Name Note", " Sheet Trailing Row 2: [apple] [1]", " Sheet Trailing Row 3: [pear] [2]"}},
      // Both sheets hold no value: they import nothing.
      {"ALL",
       {"2 rows, 2 columns: Name Note", " Sheet Trailing Row 2: [apple] [1]", " Sheet Trailing Row 3: [pear] [2]"}},
  };
  const fs::path trailing = XlsxFixture("fidelity/trailing_formats.xlsx");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.sheet);
    EXPECT_EQ(SourceRecords(trailing, c.sheet), c.records);
  }
  TNativeExcelObject excel;
  excel.Open(trailing.string());
  EXPECT_EQ(excel.SheetList(), (TStringList{"Trailing"}));
  EXPECT_EQ(excel.SheetRowCount("Trailing"), 3);
  EXPECT_EQ(excel.SheetRowCount("Declared"), 0);
  EXPECT_EQ(excel.SheetRowCount("Corners"), 0);
  EXPECT_TRUE(excel.TakeWarnings().empty());
  // Blank columns up to the sheet's last one in a long sheet: its columns
  // run to the last one that holds a value, those without a header cell
  // named by their numbers.
  TNativeExcelObject wide;
  wide.Open(XlsxFixture("fidelity/wide_blanks.xlsx").string());
  EXPECT_EQ(wide.SheetRowCount("Wide"), 3000);
  EXPECT_EQ(wide.SheetHeaders("Wide"), (TStringList{"1", "field2", "field3"}));
  wide.SelectSheet(0);
  EXPECT_EQ(wide.GetCellText(1500, 3), "3");
}

// A sheet part that is no worksheet ends the load, naming the workbook and
// the part; so does a document type declaration in any part (nothing in it
// is expanded or read).
TEST_F(WorkbookBook, DamagedAndRefusedPartsEndTheLoad) {
  struct TCase {
    const char* file;
    const char* message;  // after "Can not read file "<path>" as Excel file: "
  };
  const TCase cases[] = {
      {"damaged_empty.xlsx", "Part \"xl/worksheets/sheet2.xml\" holds no worksheet"},
      {"damaged_blanks.xlsx", "Part \"xl/worksheets/sheet2.xml\" holds no worksheet"},
      {"damaged_text.xlsx", "Part \"xl/worksheets/sheet2.xml\" holds no worksheet"},
      {"damaged_other_root.xlsx", "Part \"xl/worksheets/sheet2.xml\" holds no worksheet"},
      {"doctype_sheet.xlsx", "Part \"xl/worksheets/sheet2.xml\": Document type declaration in XML refused"},
      {"doctype_sst.xlsx", "Part \"xl/sharedStrings.xml\": Document type declaration in XML refused"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = XlsxFixture(std::string("fidelity/") + c.file);
    TNativeExcelObject excel;
    std::string error;
    try {
      excel.Open(file.string());
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, "Can not read file \"" + file.string() + "\" as Excel file: " + c.message);
  }
}

// ------------------------------------------------------------- header guess

// One cell of a generated sheet: a text, a number, a date (a serial under a
// date format), or a blank.
struct TGuessCell {
  char Kind;  // 's', 'n', 'd', or 0 for a blank
  std::string Value;
};

// The sheets as JSON for the script below: [{"name":..,"rows":[[["s","x"],null,..],..]},..]
std::string GuessBooksJson(const std::vector<std::pair<std::string, std::vector<std::vector<TGuessCell>>>>& books) {
  std::string json = "[";
  for (size_t b = 0; b < books.size(); ++b) {
    json += (b ? "," : "") + std::string("{\"name\":\"") + books[b].first + "\",\"rows\":[";
    for (size_t r = 0; r < books[b].second.size(); ++r) {
      json += r ? ",[" : "[";
      const std::vector<TGuessCell>& row = books[b].second[r];
      for (size_t c = 0; c < row.size(); ++c) {
        json += c ? "," : "";
        json += row[c].Kind ? "[\"" + std::string(1, row[c].Kind) + "\",\"" + row[c].Value + "\"]" : "null";
      }
      json += "]";
    }
    json += "]}";
  }
  return json + "]";
}

// Writes each sheet as name.xls and name.xlsx with the repository's fixture
// writers (sheet "S"; dates under "yyyy-mm-dd").
const char* const kGuessBookScript = R"(
import json, os, sys
src, out, books = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
sys.path[:0] = [os.path.join(src, "tests", "excel", "fixtures"), os.path.join(src, "tests", "xlsx", "fixtures")]
import make_import_fixtures as xls
import make_xlsx_fixtures as xlsx
for book in books:
    sheet, rows = xls.Sheet("S"), []
    for r, row in enumerate(book["rows"]):
        cells = []
        for c, cell in enumerate(row):
            if cell is None:
                continue
            kind, value = cell
            ref = "%s%d" % (chr(65 + c), r + 1)
            if kind == "s":
                sheet.put(r, c, value)
                cells.append('<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, value))
            else:
                sheet.put(r, c, float(value), "iso" if kind == "d" else "general")
                cells.append('<c r="%s"%s><v>%s</v></c>' % (ref, ' s="1"' if kind == "d" else "", value))
        rows.append('<row r="%d">%s</row>' % (r + 1, "".join(cells)))
    base = os.path.join(out, book["name"])
    with open(base + ".xls", "wb") as f:
        f.write(xls.workbook([sheet]))
    with open(base + ".xlsx", "wb") as f:
        f.write(xlsx.with_zipfile(xlsx.workbook_with([("S", xlsx.worksheet("".join(rows)))])))
)";

// The Excel page's header guess over real XLS and XLSX workbooks: the cells'
// own types first (text cells over number or date cells make a header,
// numbers or dates like those below make none), the names where the types
// tell nothing.
TEST_F(WorkbookBook, HeaderGuessComparesTheFirstRowWithTheRowsBelow) {
  auto s = [](const char* v) { return TGuessCell{'s', v}; };
  auto n = [](const char* v) { return TGuessCell{'n', v}; };
  auto d = [](const char* v) { return TGuessCell{'d', v}; };
  const TGuessCell blank{0, ""};
  struct TCase {
    const char* Name;
    std::vector<std::vector<TGuessCell>> Rows;
    bool Header;
  };
  const std::vector<TCase> cases = {
      {"product", {{s("Product"), s("Price"), s("Qty")}, {s("pen"), n("1.5"), n("10")}, {s("ink"), n("2.25"), n("3")}},
       true},
      {"code", {{s("code"), s("label"), s("qty"), s("day")}, {s("001"), s("alpha"), n("1"), d("45292")}}, true},
      {"people", {{s("David"), s("London"), n("42")}, {s("Eve"), s("Paris"), n("37")}}, false},
      {"by_name", {{s("id"), s("name")}, {s("a1"), s("Ann")}, {s("b2"), s("Bob")}}, true},
      {"no_name", {{s("a"), s("b")}, {s("x"), s("y")}, {s("z"), s("w")}}, false},
      {"joined", {{s("name"), s("joined")}, {s("Ann"), d("45306")}, {s("Bob"), d("45323")}}, true},
      {"dates_over_dates", {{d("45292"), n("5")}, {d("45293"), n("6")}}, false},
      {"numbers", {{n("1"), n("2")}, {n("3"), n("4")}}, false},
      {"blanks_below", {{s("item"), s("qty"), s("note")}, {s("pen"), blank, s("x")}, {s("ink"), n("2"), blank}},
       true},
      {"one_row_named", {{s("id"), s("name")}}, true},
      {"one_row", {{s("a"), s("b")}}, false},
      // A text cell that is a placeholder tells nothing: the names decide.
      {"dash_over_numbers", {{s("Ann"), s("-")}, {s("Bob"), n("25")}, {s("Cy"), n("40")}}, false},
      {"na_over_dates", {{s("Ann"), s("N/A")}, {s("Bob"), d("45306")}, {s("Cy"), d("45323")}}, false},
  };
  testsupport::TempDir dir;
  std::vector<std::pair<std::string, std::vector<std::vector<TGuessCell>>>> books;
  for (const TCase& c : cases) books.emplace_back(c.Name, c.Rows);
  const fixtures::TProcessResult made = fixtures::RunProgram(
      {"python3", "-c", kGuessBookScript, testsupport::SourceDir().string(), dir.path().string(), GuessBooksJson(books)});
  ASSERT_EQ(made.ExitCode, 0) << made.Output;
  for (const TCase& c : cases) {
    for (const char* ext : {".xls", ".xlsx"}) {
      const std::string file = (dir / (std::string(c.Name) + ext)).string();
      SCOPED_TRACE(file);
      TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
      reader.SetFileName(file);
      reader.LoadFile(file);
      reader.SelectSheet("S");
      EXPECT_EQ(reader.GuessHasHeader(), c.Header);
    }
  }
}

// The warnings of an XLSX load reach the back end's warnings, each once.
TEST_F(WorkbookBook, XlsxLoadWarnings) {
  TNativeExcelObject excel;
  excel.Open(XlsxFixture("sheets/cells.xlsx").string());
  const TStringList warnings = excel.TakeWarnings();
  std::string all;
  for (const std::string& w : warnings) all += w + "\n";
  for (const char* text : {"W2002: XLSX: error text \"#SPILL!\" kept as text (xl/worksheets/sheet1.xml, cell F3)",
                           "number value \"1,5\" does not convert, kept as text (xl/worksheets/sheet1.xml, cell E1)",
                           "cell with the reference \"A0\" skipped (xl/worksheets/sheet3.xml)"})
    EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
  EXPECT_TRUE(excel.TakeWarnings().empty());
}

}  // namespace
