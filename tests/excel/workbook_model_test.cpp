// The workbook model around the cell store: per-sheet records, worksheets,
// workbook data and defined names, the model manager with its event cell,
// the fixed format settings, the class factory and the seam the XLSX library
// plugs into.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

#include "core/USysUtils.h"
#include "excel/model/UXlsxServices.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/XLSFormatSettings5.h"
#include "excel/model/XLSFormulaHandler5.h"
#include "excel/model/Xw12Manager5.h"

namespace {

// Gives the exception's message, or a fixed text when nothing was thrown, so a missing exception
// fails like a wrong message. Derived classes such as EXlsxNotAvailable are caught too, which
// means the concrete type is not checked here.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// A model as the workbook component builds it.
struct Model {
  // Declared before manager, which keeps pointers to both and must be destroyed first.
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  TXw12Manager manager{&factory, &errors};
  // CreateModel builds the parts the tests reach through manager, such as Worksheets and Workbook.
  // Reading is not begun here; tests that need it call BeginRead themselves.
  Model() { manager.CreateModel(); }
};

// One row of a defaults table: a field's value and the one expected.
struct TDefault {
  // A template, so bools, integers, enums and floating values fit in one table. Both sides become
  // double and are compared exactly: 0.7 matches only a field of double precision, since a float
  // holding 0.7 would convert to a different value.
  template <class G, class W>
  TDefault(const char* w, G g, W e) : what(w), got(static_cast<double>(g)), want(static_cast<double>(e)) {}
  const char* what;
  double got, want;
};

// Rows come before columns here, the other way round from SetCell, IndexOfCell and the Store
// calls, which take the column first.
TXLSAreaRec Area(int row1, int row2, int col1, int col2) { return TXLSAreaRec{row1, row2, col1, col2}; }

}  // namespace

// ---------------------------------------------------------------------------
// Per-sheet records: one table of defaults per record group.

TEST(SheetRecords, ViewDefaults) {
  TXw12SheetView view;
  TXw12Selection* sel = view.Selections.Add();
  const TDefault cases[] = {
      {"grid lines", view.ShowGridLines, 1},
      {"row and column headers", view.ShowRowColHeaders, 1},
      {"zeros", view.ShowZeros, 1},
      {"formulas", view.ShowFormulas, 0},
      {"zoom", static_cast<double>(view.ZoomScale), 100},
      {"colour id", static_cast<double>(view.ColorId), 64},
      {"view", view.View, 0},
      {"pane: active pane", view.Pane.ActivePane, 3},
      {"pane: x split", view.Pane.XSplit, 0},
      {"pane: y split", view.Pane.YSplit, 0},
      {"pane: state split", view.Pane.State, 0},
      {"pane: no PANE record", view.Pane.HasPane, 0},
      {"selection: pane", sel->Pane, 3},
      {"selection: areas", static_cast<double>(sel->Sqref.Count()), 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // -1 in all four fields means no cell is set, unlike the selection below, which starts on A1
  // with zeros.
  EXPECT_EQ(view.TopLeftCell, Area(-1, -1, -1, -1));
  EXPECT_EQ(sel->ActiveCell, Area(0, 0, 0, 0));
  EXPECT_EQ(sel->Sqref.GetItems(0)->Area(), Area(0, 0, 0, 0));
  EXPECT_EQ(sel->Sqref.AsText(), "A1");

  // Clear brings back the defaults after a reader changed them.
  view.ZoomScale = 75;
  view.ShowGridLines = false;
  view.Pane.ActivePane = 0;
  view.Pane.HasPane = true;
  sel->Sqref.AddAreasText("B2:C3 E5");
  view.Clear();
  EXPECT_EQ(view.ZoomScale, 100u);
  EXPECT_TRUE(view.ShowGridLines);
  EXPECT_EQ(view.Pane.ActivePane, 3);
  EXPECT_FALSE(view.Pane.HasPane);
  EXPECT_EQ(view.Selections.Count(), 0);
  // view.Clear has emptied the selection list, so sel may no longer be used. A selection of its
  // own shows what Clear does to the areas.
  TXw12Selection again;
  again.Sqref.AddAreasText("B2:C3 E5");
  again.Clear();
  // Clearing does not leave an empty list: a selection always goes back to the single area A1.
  EXPECT_EQ(again.Sqref.AsText(), "A1");
}

TEST(SheetRecords, PrintDefaults) {
  TXw12PageMargins margins;
  TXw12PageSetup setup;
  TXw12PrintOptions print;
  TXw12HeaderFooter hf;
  const TDefault cases[] = {
      {"left margin", margins.Left, 0.7},        {"right margin", margins.Right, 0.7},
      {"top margin", margins.Top, 0.75},         {"bottom margin", margins.Bottom, 0.75},
      {"header margin", margins.Header, 0.3},    {"footer margin", margins.Footer, 0.3},
      {"scale", static_cast<double>(setup.Scale), 100},
      {"horizontal dpi", static_cast<double>(setup.HorizontalDpi), 600},
      {"vertical dpi", static_cast<double>(setup.VerticalDpi), 600},
      {"copies", static_cast<double>(setup.Copies), 1},
      {"paper size", static_cast<double>(setup.PaperSize), 0},
      {"first page number", static_cast<double>(setup.FirstPageNumber), 1},
      {"fit to width", static_cast<double>(setup.FitToWidth), 1},
      {"printer defaults", setup.UsePrinterDefaults, 1},
      {"grid lines set", print.GridLinesSet, 1},
      {"grid lines", print.GridLines, 0},
      {"scale with document", hf.ScaleWithDoc, 1},
      {"align with margins", hf.AlignWithMargins, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(setup.PrinterSettings, nullptr);
}

TEST(SheetRecords, PropertyAndProtectionDefaults) {
  TXw12SheetPr pr;
  TXw12SheetFormatPr format;
  TXw12SheetProtection protection;
  TXw12DataConsolidate consolidate;
  TXw12PhoneticPr phonetic;
  TXw12PivotSelection pivotSel;
  TXw12CustomSheetView custom;
  TXw12DataValidation validation;
  TXw12IconSet icons;
  TXw12DataBar bar;
  const TDefault cases[] = {
      {"published", pr.Published, 1},
      {"format conditions calculation", pr.EnableFormatConditionsCalculation, 1},
      {"tab colour unassigned", pr.TabColor.ColorType, ctUnassigned},
      {"summary below", pr.OutlinePr.SummaryBelow, 1},
      {"auto page breaks", pr.PageSetUpPr.AutoPageBreaks, 1},
      {"base column width", static_cast<double>(format.BaseColWidth), 8},
      {"protection: sheet", protection.Sheet, 0},
      {"protection: format cells", protection.FormatCells, 1},
      {"protection: select locked", protection.SelectLockedCells, 0},
      {"protection: pivot tables", protection.PivotTables, 1},
      {"consolidate: sum", consolidate.Function, 8},
      {"phonetic type", phonetic.Type, 1},
      {"phonetic alignment", phonetic.Alignment, 1},
      {"pivot selection: pane", pivotSel.Pane, 3},
      {"pivot selection: axis absent", pivotSel.Axis, 4},
      {"pivot area: type", pivotSel.PivotArea.Type, 1},
      {"pivot area: axis absent", pivotSel.PivotArea.Axis, 4},
      {"custom view: scale", static_cast<double>(custom.Scale), 100},
      {"custom view: colour id", static_cast<double>(custom.ColorId), 64},
      {"custom view: page margins", custom.PageMargins.Left, 0.7},
      {"validation: type", validation.Type, 0},
      {"icon set: three traffic lights", icons.IconSet, 3},
      {"data bar: min length", static_cast<double>(bar.MinLength), 10},
      {"data bar: max length", static_cast<double>(bar.MaxLength), 90},
      {"data bar: colour unassigned", bar.Color.ColorType, ctUnassigned},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The filter object exists from construction, so a reader can fill it without creating it.
  EXPECT_NE(custom.AutoFilter, nullptr);
}

TEST(SheetRecords, ConditionalFormatRules) {
  TXw12CfRule rule;
  // The byte fields of a new rule start at 255, not 0, so a reader that skips them leaves a value
  // distinct from kind 0.
  EXPECT_EQ(rule.Type, 255);
  EXPECT_EQ(rule.Operator, 255);
  EXPECT_EQ(rule.TimePeriod, 255);
  EXPECT_TRUE(rule.AboveAverage);
  EXPECT_EQ(rule.DXF, nullptr);

  // A rule has three formula slots, 0 to 2. The bad values cover the first index past the end, a
  // negative one and one far outside.
  for (int bad : {3, -1, 100}) EXPECT_EQ(MessageOf([&] { rule.SerFormulas(bad, "A1>0"); }), "Index out of range");
  // Tokens are put into two slots by hand, so that the next call can be seen to clear its own slot
  // and no other.
  rule.Ptgs[0] = {0x1E, 0x01, 0x00};
  rule.PtgsSz[0] = 3;
  rule.Ptgs[1] = {0x1D, 0x01};
  rule.PtgsSz[1] = 2;
  rule.SerFormulas(0, "A1>0");
  EXPECT_EQ(rule.Formulas[0], "A1>0");
  // Setting a text drops the tokens of that slot and their size, so text and tokens cannot
  // describe different formulas.
  EXPECT_TRUE(rule.Ptgs[0].empty());
  EXPECT_EQ(rule.PtgsSz[0], 0);
  EXPECT_EQ(rule.Ptgs[1].size(), 2u);  // other slots keep theirs
  // Index 2 is the last valid slot, the edge next to the rejected 3.
  rule.SerFormulas(2, "B1");
  EXPECT_EQ(rule.Formulas[2], "B1");

  TXw12ConditionalFormattings formats;
  TXw12ConditionalFormatting* cf = formats.Add();
  cf->Sqref.AddAreasText("A1:A10 C1:C10");
  TXw12CfRule* r = cf->Rules.Add();
  r->ColorScale.Colors.Add(TXw12Color{0xFF, 0, ctRGB, 0, 0xFFFF0000});
  r->ColorScale.Cfvos.Add()->Val = "0";
  EXPECT_EQ(formats.Count(), 1);
  EXPECT_EQ(formats.GetItems(0)->Sqref.Count(), 2);
  EXPECT_EQ(r->ColorScale.Colors.GetItems(0).RGB, 0xFFFF0000u);
  EXPECT_EQ(MessageOf([&] { r->ColorScale.Colors.GetItems(1); }), "List index out of bounds (1)");
}

TEST(SheetRecords, PrinterSettingsAreCopiedWhole) {
  TXw12PageSetup setup;
  // The data contains a zero byte, so the length 4 must be given; a string built from the bare
  // literal would stop after two bytes.
  auto given = std::make_unique<TMemoryStream>(std::string("\x01\x02\x00\x03", 4));
  given->SetPosition(3);  // the copy takes the whole stream, wherever it stands
  setup.SetPrinterSettings(std::move(given));
  ASSERT_NE(setup.PrinterSettings, nullptr);
  EXPECT_EQ(setup.PrinterSettings->Data(), std::string("\x01\x02\x00\x03", 4));
  // Null is a valid argument and removes the settings stored before.
  setup.SetPrinterSettings(nullptr);
  EXPECT_EQ(setup.PrinterSettings, nullptr);
}

TEST(SheetRecords, ListsAddClearedRecords) {
  Tx12InputCells inputs;
  EXPECT_EQ(inputs.AddRef("C7")->Col, 2);
  EXPECT_EQ(inputs.GetItems(0)->Row, 6);
  // Dollar signs are ignored and columns count from 0: A to Z are 0 to 25, so AA is 26.
  EXPECT_EQ(inputs.AddRef("$AA$10")->Col, 26);

  TXw12Scenarios scenarios;
  scenarios.Current = 2;
  scenarios.Show = 1;
  scenarios.Add()->InputCells.AddRef("A2");
  // Resets the list together with its own fields, so Current and Show cannot point at scenarios
  // that are gone.
  scenarios.Clear();
  EXPECT_EQ(scenarios.Count(), 0);
  EXPECT_EQ(scenarios.Current, 0);
  EXPECT_EQ(scenarios.Show, 0);

  TXw12SmartTags tags;
  TXw12CellSmartTags* cellTags = tags.Add();
  cellTags->R.SetRef("B4");
  TXw12CellSmartTag* tag = cellTags->Add();
  tag->Type = 3;
  tag->Add()->Key = "k";
  EXPECT_EQ(cellTags->R.AsText(), "B4");
  // Clearing a tag drops its properties and type but leaves the tag in the cell's list; the outer
  // Clear further down also empties the cell reference.
  tag->Clear();
  EXPECT_EQ(tag->Count(), 0);
  EXPECT_EQ(tag->Type, 0u);
  cellTags->Clear();
  EXPECT_TRUE(cellTags->R.IsEmpty());

  TXw12DataValidations validations;
  validations.DisablePrompts = true;
  validations.Add()->Sqref.AddRef("A1:B2");
  // AddItem appends just as Add does, so both calls count.
  validations.AddItem();
  EXPECT_EQ(validations.Count(), 2);
  validations.Clear();
  EXPECT_EQ(validations.Count(), 0);
  EXPECT_FALSE(validations.DisablePrompts);

  TXw12PageBreaks breaks;
  breaks.Add()->Id = 5;
  EXPECT_EQ(breaks.GetItems(0)->Id, 5u);
  EXPECT_EQ(MessageOf([&] { breaks.GetItems(1); }), "List index out of bounds (1)");
}

// ---------------------------------------------------------------------------
// Cell-area lists.

TEST(CellAreas, ReferencesAndLookup) {
  TCellAreas areas;
  // Text that is no reference adds nothing and returns null, so four of the six rows count. A
  // sheet prefix and dollar signs are skipped, and "A:B" spans rows 0 to XLS_MAXROW.
  const struct {
    const char* text;
    bool added;
    TXLSAreaRec area;
  } refs[] = {
      {"B3", true, Area(2, 2, 1, 1)},
      {"A1:C4", true, Area(0, 3, 0, 2)},
      {"Sheet1!$D$2:$E$3", true, Area(1, 2, 3, 4)},
      {"A:B", true, Area(0, XLS_MAXROW, 0, 1)},
      {"", false, {}},
      {"not a ref", false, {}},
  };
  for (const auto& r : refs) {
    TCellArea* a = areas.AddRef(r.text);
    EXPECT_EQ(a != nullptr, r.added) << r.text;
    if (a) {
      EXPECT_EQ(a->Area(), r.area) << r.text;
    }
  }
  EXPECT_EQ(areas.Count(), 4);
  EXPECT_EQ(areas.Last()->Area(), Area(0, XLS_MAXROW, 0, 1));
  // Where areas overlap, the first match wins: B3 (column 1, row 2) lies in areas 0, 1 and 3 and
  // gives 0, while row 1000 is reached only by the whole columns of area 3. No match gives -1.
  const struct {
    int col, row, index;
  } cells[] = {{1, 2, 0}, {0, 0, 1}, {2, 3, 1}, {4, 2, 2}, {1, 1000, 3}, {5, 0, -1}};
  for (const auto& c : cells) EXPECT_EQ(areas.IndexOfCell(c.col, c.row), c.index) << c.col << "," << c.row;

  // Replaces the four areas from above and returns how many parts parsed. The double space and the
  // word "bad" are skipped, so three remain.
  EXPECT_EQ(areas.AddAreasText("A1  B2:C3 bad D4"), 3);
  EXPECT_EQ(areas.AsText(), "A1 B2:C3 D4");
  TCellAreas empty;
  EXPECT_EQ(empty.Last(), nullptr);

  auto impl = std::make_unique<TCellAreaImpl>();
  impl->SetCell(4, 9);
  // SetCell takes column 4, row 9; the area lists rows first, hence 9, 9, 4, 4.
  EXPECT_EQ(impl->Area(), Area(9, 9, 4, 4));
  areas.Attach(1, std::move(impl));
  // GetAttached returns a general object type, so the cast relies on what was attached just above.
  // Entries without an attachment give null.
  EXPECT_EQ(static_cast<TCellAreaImpl*>(areas.GetAttached(1))->Col2, 4);
  EXPECT_EQ(areas.GetAttached(0), nullptr);
}

// ---------------------------------------------------------------------------
// Worksheets.

TEST(Worksheets, AddFindAndDefaults) {
  Model m;
  TXw12DataWorksheets& sheets = *m.manager.Worksheets;
  sheets.Add(1)->Name = "Sales";
  // The literal is split because a hex escape takes every hex digit that follows: joined, the "b"
  // and "e" of the name would become part of \xBC.
  sheets.Add(5)->Name = "\xC3\xBC" "bersicht";  // übersicht
  TXw12DataWorksheet* third = sheets.Add(-1);
  // With -1 the sheet gets its one-based position as id: the third sheet becomes 3, even though id
  // 5 is already in use before it.
  EXPECT_EQ(third->SheetId, 3);
  EXPECT_EQ(third->Index, 2);
  EXPECT_EQ(sheets.GetItems(1)->SheetId, 5);
  third->Name = "stra\xC3\x9F" "e";  // straße

  // The lookup ignores case for non-ASCII letters too, but compares letter by letter, so "SS" does
  // not match the single ß. An empty name is never found.
  const struct {
    const char* name;
    int index;
  } finds[] = {
      {"sales", 0},
      {"SALES", 0},
      {"\xC3\x9C" "BERSICHT", 1},  // ÜBERSICHT
      {"STRASSE", -1},             // simple folding keeps ß
      {"STRA\xC3\x9F" "E", 2},
      {"missing", -1},
      {"", -1},
  };
  for (const auto& f : finds) EXPECT_EQ(sheets.Find(f.name), f.index) << f.name;

  // A new sheet comes with one default view; a reader that adds its own views has to clear the
  // list first.
  EXPECT_EQ(third->SheetViews->Count(), 1);
  EXPECT_EQ(third->SheetViews->GetItems(0)->ZoomScale, 100u);
  TXLSAreaRec dim;
  third->GetDimension(dim);
  // Before a dimension is set, all four fields are -1.
  EXPECT_EQ(dim, Area(-1, -1, -1, -1));
  third->SetDimension(Area(0, 9, 0, 3));
  third->GetDimension(dim);
  EXPECT_EQ(dim, Area(0, 9, 0, 3));
  // The sheet and its cell store must agree on the dimension, so setting it on the sheet has to
  // reach the store.
  EXPECT_EQ(third->Cells->Dimension(), Area(0, 9, 0, 3));
  EXPECT_EQ(third->ConditionalFormats->Worksheet, third);
  EXPECT_EQ(MessageOf([&] { sheets.GetItems(3); }), "List index out of bounds (3)");
}

TEST(Worksheets, QuotedName) {
  Model m;
  TXw12DataWorksheet* sheet = m.manager.Worksheets->Add(-1);
  // Only plain ASCII letters and digits go unquoted in these rows; a space, underscore, hyphen,
  // apostrophe or non-ASCII letter brings the quotes.
  const struct {
    const char* name;
    const char* quoted;
  } cases[] = {
      {"Sheet1", "Sheet1"},
      {"2024", "2024"},
      {"My Sheet", "'My Sheet'"},
      {"a_b", "'a_b'"},
      {"\xC3\xBC" "bersicht", "'\xC3\xBC" "bersicht'"},
      {"O'Brien", "'O'Brien'"},  // apostrophes inside are not doubled
      {"a-b", "'a-b'"},
  };
  // The same sheet is renamed for each row, so the quoted form has to be worked out from the
  // current name.
  for (const auto& c : cases) {
    sheet->Name = c.name;
    EXPECT_EQ(sheet->QuotedName(), c.quoted) << c.name;
  }
}

TEST(Worksheets, ColumnsMergedCellsAndHyperlinks) {
  Model m;
  TXw12DataWorksheet* sheet = m.manager.Worksheets->Add(-1);
  TXw12XF* xf = m.manager.StyleSheet->CellXFs->GetItems(0);
  TXw12Column* col = sheet->Columns->Add(xf);
  col->Min = 1;
  col->Max = 3;
  col->Width = 12.5;
  TXw12Column copy;
  copy.Assign(*col);
  // Assign copies the pointer, not the format: both columns refer to the same list item.
  EXPECT_EQ(copy.XF, xf);
  EXPECT_EQ(copy.Max, 3);
  EXPECT_EQ(copy.Width, 12.5);

  // As the readers add them: the area parsed from each mergeCell reference.
  for (const char* ref : {"A1:B2", "D4:D9"}) {
    TXLSAreaRec a;
    RefStrToArea(ref, a);
    sheet->MergedCells->Add(a);
  }
  EXPECT_EQ(sheet->MergedCells->Count(), 2);
  // The list hands out the base type; the cast shows that the item was made by the class factory.
  EXPECT_NE(dynamic_cast<TXLSMergedCell*>(sheet->MergedCells->GetItems(0)), nullptr);
  EXPECT_EQ(sheet->MergedCells->GetItems(1)->Area(), Area(3, 8, 3, 3));
  // Column 3, row 5 is D6, inside D4:D9, the second merged area.
  EXPECT_EQ(sheet->MergedCells->IndexOfCell(3, 5), 1);

  TXw12Hyperlink* link = sheet->Hyperlinks->Add();
  EXPECT_EQ(link->Ref, Area(-1, -1, -1, -1));
  EXPECT_EQ(link->HyperlinkType, 0);
  EXPECT_EQ(link->Owner, sheet->Hyperlinks.get());
  // The parser writes straight into the link's own area, replacing the -1 values it starts with.
  RefStrToArea("C3", link->Ref);
  link->SetAddress("https://example.org/");
  link->Location = "Sheet2!A1";
  link->Display = "example";
  EXPECT_EQ(sheet->Hyperlinks->Count(), 1);
  EXPECT_EQ(sheet->Hyperlinks->IndexOfCell(2, 2), 0);
  EXPECT_EQ(sheet->Hyperlinks->GetItems(0)->Address, "https://example.org/");
  EXPECT_EQ(sheet->Hyperlinks->Last()->AsText(), "C3");
}

// ---------------------------------------------------------------------------
// Workbook data and defined names.

TEST(Workbook, ClearRestoresDefaults) {
  Model m;
  TXw12DataWorkbook& wb = *m.manager.Workbook;
  EXPECT_EQ(wb.WorkbookPr->DefaultThemeVersion, 124226u);
  wb.WorkbookPr->Date1904 = true;
  wb.WorkbookPr->DefaultThemeVersion = 1;
  // Removes the default view, so the two views added next are the only ones and Clear has
  // something to undo.
  wb.BookViews->Reset(false);
  wb.BookViews->Add()->TabRatio = 900;
  wb.BookViews->Add();
  wb.Sheets->Add()->Name = "S";
  wb.DefinedNames->Add("Total", -1);
  wb.CalcPr->IterateCount = 5;
  wb.FunctionGroups->Add("Mine");
  wb.FileVersion->SetAppName("Calc");
  wb.WriteAccessUser = "someone";
  wb.Clear();

  EXPECT_FALSE(wb.WorkbookPr->Date1904);
  EXPECT_EQ(wb.WorkbookPr->DefaultThemeVersion, 124226u);
  // Clear does not leave the list empty: it puts back one default view with a tab ratio of 600,
  // although two views were there before.
  ASSERT_EQ(wb.BookViews->Count(), 1);
  EXPECT_EQ(wb.BookViews->GetItems(0)->TabRatio, 600u);
  EXPECT_EQ(wb.Sheets->Count(), 0);
  EXPECT_EQ(wb.DefinedNames->Count(), 0);
  EXPECT_EQ(wb.CalcPr->IterateCount, 100u);
  EXPECT_EQ(wb.CalcPr->IterateDelta, 0.001);
  EXPECT_EQ(wb.FunctionGroups->Names.size(), 0u);
  // Clearing removes the added names but not the count of built-in groups.
  EXPECT_EQ(wb.FunctionGroups->BuiltInGroupCount, 16u);
  EXPECT_EQ(wb.FileVersion->AppName, "xl");
  EXPECT_EQ(wb.WriteAccessUser, "");

  // An empty text does not blank the field but selects the default, "xl" here and "5246" for the
  // build number.
  wb.FileVersion->SetAppName("");
  wb.FileVersion->SetRupBuild("");
  EXPECT_EQ(wb.FileVersion->AppName, "xl");
  EXPECT_EQ(wb.FileVersion->RupBuild, "5246");
  wb.FileVersion->SetCodeName("ThisWorkbook");
  EXPECT_EQ(wb.FileVersion->CodeName, "ThisWorkbook");
  // A new sheet entry has id -1 until a reader sets the real one.
  EXPECT_EQ(wb.Sheets->Add()->SheetId, -1);
}

TEST(Workbook, DefinedNames) {
  Model m;
  TXw12DefinedNames& names = *m.manager.Workbook->DefinedNames;
  EXPECT_NE(dynamic_cast<TXLSNames*>(&names), nullptr);
  // The list positions of these rows matter below: "Total" is item 2 and the sheet's own "TOTAL"
  // item 5. A recognised built-in name is kept as a kind, with Name left empty.
  const struct {
    const char* name;
    int sheet;
    uint8_t builtIn;
    const char* kept;
  } adds[] = {
      {"_xlnm.Print_Area", 0, bnPrintArea, ""},
      {"_xlnm.print_area", 0, bnNone, ""},  // built-in texts match exactly
      {"Total", -1, bnNone, "Total"},
      {"_xlnm._FilterDatabase", 1, bnFilterDatabase, ""},
      {"Rate", 2, bnNone, "Rate"},
      {"TOTAL", 1, bnNone, "TOTAL"},
  };
  for (const auto& a : adds) {
    TXw12DefinedName* n = names.Add(a.name, a.sheet);
    EXPECT_EQ(n->BuiltIn, a.builtIn) << a.name;
    EXPECT_EQ(n->Name, a.kept) << a.name;
    EXPECT_EQ(n->LocalSheetId, a.sheet) << a.name;
    EXPECT_NE(dynamic_cast<TXLSName*>(n), nullptr);
  }
  names.GetItems(2)->SetContent("Sheet1!$B$10");
  EXPECT_EQ(names.GetItems(2)->GetContent(), "Sheet1!$B$10");

  // A name local to the given sheet comes first, then the workbook-wide one. A name local to
  // another sheet is not considered, so "rate" is found only when sheet 2 asks.
  const struct {
    const char* name;
    int sheet, found;
  } finds[] = {
      {"total", 2, 2},   // sheet 2 has no own "total": the workbook-wide one
      {"total", 1, 5},   // sheet 1 has its own
      {"total", -1, 2},
      {"RATE", 2, 4},
      {"rate", -1, -1},  // local to sheet 2 only
      {"rate", 0, -1},
      {"missing", 0, -1},
  };
  for (const auto& f : finds) EXPECT_EQ(names.Find(f.name, f.sheet), f.found) << f.name << " " << f.sheet;
  EXPECT_EQ(names.FindLocal("TOTAL", 1), 5);
  // FindLocal has no fallback: sheet 2 does not see the workbook-wide name that Find returned for
  // it.
  EXPECT_EQ(names.FindLocal("total", 2), -1);

  // The XLS reader's built-in form sets kind and sheet only.
  TXw12DefinedName* b = names.AddBuiltIn(bnPrintTitles, 3);
  EXPECT_EQ(b->BuiltIn, bnPrintTitles);
  EXPECT_EQ(b->LocalSheetId, 3);

  // A deleted item is reused by the next add and is no longer found.
  names.GetItems(2)->Deleted = true;
  // Deleted is a plain field, so the lookup does not learn of the change by itself and has to be
  // rebuilt before Find is asked.
  names.BuildLookup();
  EXPECT_EQ(names.Find("total", -1), -1);
  const int before = names.Count();
  TXw12DefinedName* reused = names.Add("Grand", -1);
  // The new name takes over the object at index 2, so other positions do not shift and the count
  // stays the same.
  EXPECT_EQ(reused, names.GetItems(2));
  EXPECT_FALSE(reused->Deleted);
  // Item 2 held "Sheet1!$B$10" before; a reused item must not bring its old content along.
  EXPECT_EQ(reused->Content, "");
  EXPECT_EQ(names.Count(), before);
  // Found without another BuildLookup, so Add keeps the lookup up to date, under the reused index.
  EXPECT_EQ(names.Find("GRAND", 0), 2);
}

// ---------------------------------------------------------------------------
// The model manager.

TEST(Manager, SecondFillLeavesNothingOfTheFirst) {
  Model m;
  TXw12Manager& mg = m.manager;
  // The checks come before the fill in each pass. The first pass shows that they hold for a new
  // model, the second that Clear removed what the first had put in.
  for (int fill = 0; fill < 2; ++fill) {
    mg.Clear();
    mg.SetVersion(xvExcel2007);
    mg.BeginRead();
    EXPECT_TRUE(mg.Loading);
    EXPECT_EQ(mg.Worksheets->Count(), 0) << fill;
    EXPECT_EQ(mg.SST->Count(), 0) << fill;
    EXPECT_EQ(mg.StyleSheet->Fonts->Count(), 1) << fill;
    EXPECT_EQ(mg.StyleSheet->CellXFs->Count(), 1) << fill;
    // Compared with a newly constructed palette instead of a written value, so the test follows
    // the default table.
    EXPECT_EQ(mg.StyleSheet->Palette.Get(10), TXw12Palette().Get(10)) << fill;
    EXPECT_EQ(mg.XLinks->Count(), 0) << fill;
    EXPECT_EQ(mg.GraphicManager->Images.Count(), 0) << fill;
    EXPECT_FALSE(mg.Workbook->WorkbookPr->Date1904) << fill;
    EXPECT_EQ(mg.Workbook->DefinedNames->Count(), 0) << fill;
    EXPECT_EQ(mg.InternalNames, nullptr) << fill;
    EXPECT_EQ(mg.ExternalNames, nullptr) << fill;

    // A fill.
    mg.StyleSheet->Fonts->Add()->SetName("Arial");
    mg.StyleSheet->CellXFs->Add();
    mg.StyleSheet->Palette.Set(10, 0x123456);
    mg.SST->AddString("first");
    TXw12DataWorksheet* s = mg.Worksheets->Add(-1);
    s->Name = "One";
    s->Cells->StoreString(0, 0, "x", 1);
    mg.XLinks->Add()->Target = "other.xlsx";
    mg.GraphicManager->Images.Add("png bytes", "png", "rId1", "rId1", "../media/image1.png");
    mg.Workbook->WorkbookPr->Date1904 = true;
    mg.Workbook->DefinedNames->Add("N", -1);
    // These are plain pointers to a list owned elsewhere, so Clear has to set them back to null
    // before the next fill; the top of the second pass checks that.
    mg.InternalNames = mg.Workbook->DefinedNames.get();  // as a BIFF read hands them over
    mg.ExternalNames = mg.Workbook->DefinedNames.get();
    mg.AfterRead();
    EXPECT_FALSE(mg.Loading);
  }
  // One sheet after two fills: the second fill did not add to the first.
  EXPECT_EQ(mg.Worksheets->Count(), 1);
}

TEST(Manager, VersionFindTableAndSeparators) {
  Model m;
  TXw12Manager& mg = m.manager;
  // The versions alternate, so the setting is seen to switch both ways and not just to turn on
  // once.
  const struct {
    TExcelVersion version;
    bool biff;
  } versions[] = {{xvExcel97, true}, {xvExcel2007, false}, {xvExcel50, true}, {xvExcel2007, false}};
  for (const auto& v : versions) {
    mg.SetVersion(v.version);
    EXPECT_EQ(mg.Version, v.version);
    EXPECT_EQ(mg.SST->NoEscape, v.biff) << int(v.version);
  }

  for (const char* name : {"First", "Second", "Third"}) mg.Worksheets->Add(-1)->Name = name;
  mg.Worksheets->GetItems(1)->Tables->Add()->Name = "Costs";
  mg.Worksheets->GetItems(2)->Tables->Add()->Name = "Other";
  mg.Worksheets->GetItems(2)->Tables->Add()->Name = "SALES";
  // tables and sheet are output arguments. The odd start value -5 makes sure the results checked
  // below were really written.
  TXw12Tables* tables = nullptr;
  int sheet = -5;
  // Returns the table's position within its sheet, ignoring case: "SALES" is the second table of
  // the third sheet, so the result is 1 with sheet 2.
  EXPECT_EQ(mg.FindTable("Sales", tables, sheet), 1);
  EXPECT_EQ(sheet, 2);
  EXPECT_EQ(tables, mg.Worksheets->GetItems(2)->Tables.get());
  EXPECT_EQ(mg.FindTable("costs"), 0);
  EXPECT_EQ(mg.FindTable("none", tables, sheet), -1);
  // On failure the outputs are overwritten as well, so no values from the previous search remain.
  EXPECT_EQ(sheet, -1);
  EXPECT_EQ(tables, nullptr);

  EXPECT_EQ(mg.FormulaSeparator, u',');
  EXPECT_EQ(mg.ListSeparator, u',');
  EXPECT_EQ(mg.DefaultPaperSize, 1);
  EXPECT_EQ(mg.ChartSeriesPrefix, "Series");
  ASSERT_NE(mg.DocProps, nullptr);
  // The properties work on the same tree the file data owns, not on a copy.
  EXPECT_EQ(mg.DocProps->DOM, mg.FileData->DocProps());
  EXPECT_TRUE(mg.DocProps->Flag);
}

TEST(Manager, AfterReadEventAndStyleSteps) {
  Model m;
  int fired = 0;
  m.manager.OnAfterRead = [&](TXw12Manager* sender) {
    EXPECT_EQ(sender, &m.manager);
    // The event comes after Loading is switched off, so a handler sees the model as finished.
    EXPECT_FALSE(sender->Loading);
    ++fired;
  };
  m.manager.BeginRead();
  m.manager.AfterRead();
  EXPECT_EQ(fired, 1);
}

// ---------------------------------------------------------------------------
// Direct read: the event cell and the read-cell event.

TEST(EventCell, ValueSettersPickPlainOrFormulaType) {
  TXLSEventCell cell;
  EXPECT_EQ(cell.FirstRow, 0);
  // The default range is the sheet size of the XLS format, 65536 rows by 256 columns.
  EXPECT_EQ(cell.LastRow, 65535);
  EXPECT_EQ(cell.FirstCol, 0);
  EXPECT_EQ(cell.LastCol, 255);
  EXPECT_EQ(cell.Col, 0);
  EXPECT_EQ(cell.Row, 0);

  // Gives Clear a formula and a value to remove; on a new cell the checks below would prove
  // little.
  cell.SetFormula("SUM(A1)");
  cell.SetFloat(1);
  cell.Clear();
  // A new cell starts at column 0, a cleared one at column -1, while the row is 0 in both cases.
  EXPECT_EQ(cell.Col, -1);
  EXPECT_EQ(cell.Row, 0);
  EXPECT_EQ(cell.CellType, xctNone);
  EXPECT_FALSE(cell.IsFormula);
  EXPECT_EQ(cell.FormulaText, "");
  EXPECT_EQ(cell.Reserved1, -1);
  EXPECT_EQ(cell.Reserved2, -1);
  EXPECT_EQ(cell.Reserved3, 0);

  EXPECT_TRUE(cell.SetRef("C7"));
  EXPECT_EQ(cell.Col, 2);
  EXPECT_EQ(cell.Row, 6);
  // A text that does not parse returns false and leaves the position alone, so column 2 from "C7"
  // stays.
  EXPECT_FALSE(cell.SetRef("7C"));
  EXPECT_EQ(cell.Col, 2);

  // Each setter runs twice, on a cleared cell and after SetFormula, and has to pick the matching
  // type.
  const struct {
    const char* what;
    std::function<void(TXLSEventCell&)> set;
    TXLSCellType plain, formula;
  } cases[] = {
      {"boolean", [](TXLSEventCell& c) { c.SetBoolean(true); }, xctBoolean, xctBooleanFormula},
      {"error", [](TXLSEventCell& c) { c.SetError(errDiv0); }, xctError, xctErrorFormula},
      {"float", [](TXLSEventCell& c) { c.SetFloat(2.5); }, xctFloat, xctFloatFormula},
      {"string", [](TXLSEventCell& c) { c.SetString("t"); }, xctString, xctStringFormula},
  };
  for (const auto& c : cases) {
    cell.Clear();
    c.set(cell);
    EXPECT_EQ(cell.CellType, c.plain) << c.what;
    cell.Clear();
    // The formula has to be set before the value, because the setters decide by it whether the
    // value is a cell's content or a cached result.
    cell.SetFormula("A1*2");
    c.set(cell);
    EXPECT_EQ(cell.CellType, c.formula) << c.what;
    EXPECT_TRUE(cell.IsFormula) << c.what;
    EXPECT_EQ(cell.FormulaText, "A1*2") << c.what;
  }
  // The string row runs last, so its value is the one left in the cell.
  EXPECT_EQ(cell.StringValue, "t");
  cell.SetRow(70);
  cell.SetCol(3);
  EXPECT_EQ(cell.Row, 70);
  EXPECT_EQ(cell.Col, 3);
}

TEST(EventCell, FireReadCellReachesAnAssignedHandlerOnly) {
  Model m;
  m.manager.FireReadCell();  // nothing assigned: nothing happens
  TXLSClassFactoryImpl sender;
  // Stores the addresses of sender and cell, so the test can compare identity and not just
  // content.
  std::vector<std::pair<TObject*, TXLSEventCell*>> calls;
  m.manager.OnReadCell = [&](TObject* s, TXLSEventCell& c) { calls.emplace_back(s, &c); };
  m.manager.ReadCellSender = &sender;
  m.manager.EventCell->SetRef("B2");
  m.manager.FireReadCell();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, &sender);
  // The handler gets the manager's own event cell by reference; what it changes there, the manager
  // sees.
  EXPECT_EQ(calls[0].second, m.manager.EventCell.get());
  EXPECT_FALSE(m.manager.DirectRead);
}

// ---------------------------------------------------------------------------
// Format settings: fixed, whatever the process locale.

namespace {
// Shared by the two tests below, so the same values are expected before and after a locale change.
// A new model is built each time because the manager takes its separators and paper size when it
// is created.
void CheckFormatSettings() {
  const TXLSFormatSettings& fs = XLSFormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.ListSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '/');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.DefaultPaperSize, 1);
  EXPECT_EQ(fs.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "h:mm:ss AM/PM");
  EXPECT_EQ(fs.ShortMonthNames[0], "Jan");
  EXPECT_EQ(fs.LongMonthNames[11], "December");
  EXPECT_EQ(fs.ShortDayNames[0], "Sun");
  EXPECT_EQ(fs.LongDayNames[6], "Saturday");
  Model m;
  EXPECT_EQ(m.manager.FormulaSeparator, u',');
  EXPECT_EQ(m.manager.ListSeparator, u',');
  EXPECT_EQ(m.manager.DefaultPaperSize, 1);
}
}  // namespace

TEST(FormatSettings, FixedUSEnglish) { CheckFormatSettings(); }

TEST(FormatSettings, TheProcessLocaleChangesNothing) {
  // With a null argument setlocale only reports the current setting. The returned buffer may be
  // overwritten by the next call, hence the copy in saved.
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  // Systems spell the name differently, so both forms are tried. A failed call changes nothing,
  // which is why the skip needs no restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "de_DE.UTF-8 is not generated";
  // German formatting uses a comma as decimal separator, so settings taken from the locale would
  // fail here.
  CheckFormatSettings();
  // The locale belongs to the whole process, so it has to be put back for the tests that follow.
  std::setlocale(LC_ALL, saved.c_str());
}

// ---------------------------------------------------------------------------
// The class factory.

TEST(ClassFactory, KindsGiveTheComponentClasses) {
  TXLSClassFactoryImpl factory;
  // Serves only as an address: kinds 5 and 10 must remember the owner they were given, the other
  // rows check the class alone.
  TXw12Hyperlinks owner;
  const struct {
    int kind;
    std::function<bool(TObject*)> is;
  } kinds[] = {
      {0, [](TObject* o) { return dynamic_cast<TXLSNames*>(o) != nullptr; }},
      {1, [](TObject* o) { return dynamic_cast<TXLSName*>(o) != nullptr; }},
      {2, [](TObject* o) { return dynamic_cast<TXLSMergedCells*>(o) != nullptr; }},
      {3, [](TObject* o) { return dynamic_cast<TXLSMergedCell*>(o) != nullptr; }},
      {4, [](TObject* o) { return dynamic_cast<TXLSHyperlinks*>(o) != nullptr; }},
      {5, [&](TObject* o) {
         auto* h = dynamic_cast<TXLSHyperlink*>(o);
         return h && h->Owner == &owner;
       }},
      {6, [](TObject* o) { return dynamic_cast<TXLSDataValidations*>(o) != nullptr; }},
      {7, [](TObject* o) { return dynamic_cast<TXLSDataValidation*>(o) != nullptr; }},
      {8, [](TObject* o) { return dynamic_cast<TXLSConditionalFormat*>(o) != nullptr; }},
      {9, [](TObject* o) { return dynamic_cast<TXLSConditionalFormats*>(o) != nullptr; }},
      {10, [&](TObject* o) {
         auto* f = dynamic_cast<TXLSAutofilter*>(o);
         return f && f->Owner == &owner;
       }},
      {11, [](TObject* o) { return dynamic_cast<TXLSAutofilterColumn*>(o) != nullptr; }},
      {12, [](TObject* o) { return dynamic_cast<TXBDDocXLSXDrawing*>(o) != nullptr; }},
  };
  for (const auto& k : kinds) {
    std::unique_ptr<TObject> made = factory.CreateObject(k.kind, &owner);
    EXPECT_TRUE(k.is(made.get())) << "kind " << k.kind;
  }
  // Numbers just outside 0 to 12 give null instead of an object.
  EXPECT_EQ(factory.CreateObject(13, nullptr), nullptr);
  EXPECT_EQ(factory.CreateObject(-1, nullptr), nullptr);

  // The component's conditional-format list takes its items from kind 8.
  Model m;
  // The same factory, now reached through the lists of a real sheet, which have to ask it for
  // their items.
  TXw12DataWorksheet* sheet = m.manager.Worksheets->Add(-1);
  EXPECT_NE(dynamic_cast<TXLSConditionalFormat*>(sheet->ConditionalFormats->Add()), nullptr);
  EXPECT_NE(dynamic_cast<TXLSDataValidation*>(sheet->DataValidations->Add()), nullptr);
  EXPECT_NE(dynamic_cast<TXLSHyperlink*>(sheet->Hyperlinks->Add()), nullptr);
  EXPECT_NE(dynamic_cast<TXLSAutofilter*>(sheet->AutoFilter.get()), nullptr);
  sheet->Drawing->SetBytes("<xdr:wsDr/>");
  EXPECT_EQ(sheet->Drawing->Bytes, "<xdr:wsDr/>");

  // A factory that answers with the wrong class is reported, not trusted.
  struct TWrongFactory : TXLSClassFactory {
    // Ignores the kind and always makes a name object, so asking for a merged cell gets the wrong
    // class.
    std::unique_ptr<TObject> CreateObject(int, TObject*) override { return std::make_unique<TXLSName>(); }
  } wrong;
  EXPECT_EQ(MessageOf([&] { TXw12MergedCells cells(&wrong); cells.Add(TXLSAreaRec{0, 0, 0, 0}); }),
            "Class factory gives no TXw12MergedCell for kind 3");
}

TEST(FormulaHandler, FormulasStayText) {
  TXLSFormulaHandler handler;
  // Starts with content, so the empty result shows that the handler cleared the vector.
  std::vector<uint8_t> ptgs = {1, 2, 3};
  EXPECT_EQ(handler.EncodeFormula("SUM(A1:A3)", ptgs, 0), 0);
  EXPECT_TRUE(ptgs.empty());
  uint8_t tokens[] = {0x44, 0x00, 0x00, 0x00, 0xC0};
  handler.AdjustSharedPtgs(tokens, 5, 3, 1);
  // Adjusting shared tokens leaves the data unchanged; the last byte is checked to show it.
  EXPECT_EQ(tokens[4], 0xC0);
}

// ---------------------------------------------------------------------------
// The seam to the XLSX library.

TEST(XlsxSeam, NothingRegistered) {
  // The registered services are shared by the whole process, so the test first removes whatever
  // another test may have set.
  ResetXlsxServices();
  Model m;
  // Without registered services the manager still makes holders of its own, so callers need no
  // null checks for these parts.
  ASSERT_NE(m.manager.FileData, nullptr);
  ASSERT_NE(m.manager.FileData->DocProps(), nullptr);
  m.manager.Clear();
  TXw12DataWorksheet* sheet = m.manager.Worksheets->Add(-1);
  EXPECT_NE(sheet->PivotTables, nullptr);
  EXPECT_NE(sheet->ExtensionDOM, nullptr);
  EXPECT_NE(m.manager.Workbook->PivotCaches, nullptr);
  EXPECT_NE(m.manager.Workbook->Connections, nullptr);
  m.manager.Clear();
  EXPECT_FALSE(XlsxReaderAvailable());
  TXLSFormulaHandler handler;
  EXPECT_EQ(MessageOf([&] { NewXLSReadXLSX(&m.manager, &handler); }),
            "Reading XLSX workbooks is not available in this build");
  EXPECT_EQ(MessageOf([&] { NewXLSZipArchive(); }), "Reading XLSX workbooks is not available in this build");
  // MessageOf catches the base class and cannot tell the type. Here a different exception type
  // would escape and fail the test.
  try {
    NewXLSReadXLSX(&m.manager, &handler);
  } catch (const EXlsxNotAvailable&) {
    SUCCEED();
  }
}

namespace {

// Kept outside the test because the registered functions capture nothing and the counting classes
// have no link to the test body.
struct TCalls {
  int fileData = 0, fileDataClear = 0, dom = 0, domClear = 0, pivotTables = 0, pivotCaches = 0,
      pivotCachesClear = 0;
  TXw12Manager* fileDataManager = nullptr;
  TXw12Manager* readerManager = nullptr;
  TXLSFormulaHandler* readerHandler = nullptr;
  std::string loaded;
};
TCalls calls;

class TCountingDOM : public TXbdSimpleDOM {
 public:
  void Clear() override { ++calls.domClear; }
};
class TCountingFileData : public TXw12FileData {
 public:
  void Clear() override { ++calls.fileDataClear; }
  // Returns the address of a member, so every call gives the same tree and the manager's pointer
  // to it can be compared.
  TXbdSimpleDOM* DocProps() override { return &FDom; }

 private:
  TCountingDOM FDom;
};
class TCountingPivotTables : public TXLSPivotTables {};
class TCountingPivotCaches : public TXLSPivotCacheDefinitions {
 public:
  void Clear() override { ++calls.pivotCachesClear; }
};
class TRecordingReader : public TXLSReadXLSXIntf {
 public:
  // Reads just two bytes, enough to show that the stream given by the caller arrived with its
  // position at the start.
  void LoadFromStream(TStream& stream) override {
    char buf[2] = {};
    stream.Read(buf, 2);
    calls.loaded.assign(buf, 2);
  }
};

}  // namespace

TEST(XlsxSeam, RegisteredHoldersAndReader) {
  // The counters are global, so they are reset before any service can run.
  calls = TCalls();
  // A reference to the shared table: the assignments take effect at once, and the model has to be
  // created after them to pick them up.
  TXlsxServices& s = XlsxServices();
  s.NewFileData = [](TXw12Manager* mg) -> std::unique_ptr<TXw12FileData> {
    ++calls.fileData;
    calls.fileDataManager = mg;
    return std::make_unique<TCountingFileData>();
  };
  s.NewSimpleDOM = []() -> std::unique_ptr<TXbdSimpleDOM> {
    ++calls.dom;
    return std::make_unique<TCountingDOM>();
  };
  s.NewPivotTables = []() -> std::unique_ptr<TXLSPivotTables> {
    ++calls.pivotTables;
    return std::make_unique<TCountingPivotTables>();
  };
  s.NewPivotCacheDefinitions = []() -> std::unique_ptr<TXLSPivotCacheDefinitions> {
    ++calls.pivotCaches;
    return std::make_unique<TCountingPivotCaches>();
  };
  s.NewReadXLSX = [](TXw12Manager* mg, TXLSFormulaHandler* h) -> std::unique_ptr<TXLSReadXLSXIntf> {
    calls.readerManager = mg;
    calls.readerHandler = h;
    return std::make_unique<TRecordingReader>();
  };
  {
    // Created in an inner block, so the model with its counting objects is destroyed before the
    // services are reset.
    Model m;
    EXPECT_EQ(calls.fileData, 1);
    EXPECT_EQ(calls.fileDataManager, &m.manager);
    EXPECT_NE(dynamic_cast<TCountingFileData*>(m.manager.FileData.get()), nullptr);
    EXPECT_EQ(m.manager.DocProps->DOM, m.manager.FileData->DocProps());
    EXPECT_EQ(calls.pivotCaches, 1);
    // The baseline for the count below: creating the model asks for one tree.
    EXPECT_EQ(calls.dom, 1);  // the workbook's connections tree
    EXPECT_NE(dynamic_cast<TCountingPivotCaches*>(m.manager.Workbook->PivotCaches.get()), nullptr);

    m.manager.Worksheets->Add(-1);
    m.manager.Worksheets->Add(-1);
    EXPECT_EQ(calls.pivotTables, 2);
    // One tree from the workbook plus two for each of the two sheets: 1 + 2 * 2 = 5.
    EXPECT_EQ(calls.dom, 5);  // an extension tree and a VML drawing per sheet

    m.manager.Clear();
    // Exactly 1 also means that creating the model did not clear these holders.
    EXPECT_EQ(calls.fileDataClear, 1);
    EXPECT_EQ(calls.pivotCachesClear, 1);

    TXLSFormulaHandler handler;
    EXPECT_TRUE(XlsxReaderAvailable());
    auto reader = NewXLSReadXLSX(&m.manager, &handler);
    // Manager and handler have to be passed through unchanged, so their addresses are compared.
    EXPECT_EQ(calls.readerManager, &m.manager);
    EXPECT_EQ(calls.readerHandler, &handler);
    // Four bytes are given and the reader takes two, so "PK" is all it records.
    TMemoryStream stream(std::string("PK\x03\x04", 4));
    reader->LoadFromStream(stream);
    EXPECT_EQ(calls.loaded, "PK");
    // The ZIP unpacking is still not registered.
    EXPECT_EQ(MessageOf([&] { NewXLSZipArchive(); }), "Reading XLSX workbooks is not available in this build");
  }
  // Removes the functions again, so later tests find the seam empty.
  ResetXlsxServices();
}
