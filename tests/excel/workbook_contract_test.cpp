// The operations the XLSX reader calls on the workbook model, used exactly
// as the reader will use them: a two-sheet workbook is filled through them
// (styles overwriting the default items, number formats, shared strings,
// cells of every kind, formulas with cached results, row headers, dimension,
// merged cells, hyperlinks, defined names, sheet entries and the per-sheet
// lists) and read back through the model.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/USysUtils.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/XLSFormulaHandler5.h"
#include "excel/model/Xw12Common5.h"
#include "excel/model/Xw12Manager5.h"

namespace {

// Folds the outcome of f into one string, so a single EXPECT_EQ checks both that an Exception was
// thrown and what it says. A normal return gives "(no exception)", which differs from the expected
// messages and so fails the comparison in a readable way. Types not derived from Exception are not
// caught here and reach the test framework.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// Shorthand for a parsed reference. Nothing is checked after the parse, so a mistyped literal
// shows up only in a later comparison. ReadNotesSheet passes an empty text on purpose and expects
// a default TXLSAreaRec back.
TXLSAreaRec AreaOf(std::string_view text) {
  TXLSAreaRec a;
  RefStrToArea(text, a);
  return a;
}

// What the reader stores for one cell, and how it reads back.
struct TCellCase {
  // Parsed twice, once before store and once before check, into zero-based numbers: "D3" gives
  // column 3, row 2.
  const char* ref;
  // The type expected at the read-back. It is not handed to store, so the callback itself must
  // produce a cell of this kind.
  TXLSCellType type;
  std::function<void(TXLSCellMMU&, int col, int row, TXw12DataSST&)> store;
  // Gets the cell store as well as the found cell: GetString is called on the store, while the
  // numeric, boolean, error and formula getters are static and work from the reference alone.
  std::function<void(TXLSCellMMU&, const TXLSCellRef&)> check;
};

// The model of one workbook component, filled as the XLSX reader fills it.
class ContractFill : public ::testing::Test {
 protected:
  // errors and factory stay declared before manager: its initializer takes their addresses, and
  // members are destroyed in reverse order, so both outlive it.
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  TXw12Manager manager{&factory, &errors};
  TXLSFormulaHandler formulas;
  // Filled by ReadStyles. ReadSharedStrings uses it as a font index, so it must no longer be -1 by
  // then.
  int boldFontIndex = -1;
  int dateXF = -1, boldXF = -1;
  // Indexes returned by the shared string table, set by ReadSharedStrings and used by the
  // callbacks for cells A2, B2 and C2.
  int32_t sstPlain = -1, sstEmpty = -1, sstRich = -1;

  // Leaves the manager in the state a reader starts from: parts created, emptied, version set and
  // reading begun. AfterRead, called by the test itself, ends that phase.
  void SetUp() override {
    manager.CreateModel();
    manager.Clear();
    manager.SetVersion(xvExcel2007);
    manager.BeginRead();
  }

  // styles.xml: default items are overwritten in place, the rest appended.
  void ReadStyles() {
    TXw12DataStyleSheet& ss = *manager.StyleSheet;
    // The final colour checks read this entry back through the model's palette, so index 0 must
    // keep this value.
    ss.Palette.Set(0, 0x00112233);  // an indexedColors entry, written from index 0
    ss.IndexedColors->Add()->SetRGB(0xFF332211);
    TXw12Color mru;
    SetRGBColor(0xFF00FF00, mru);
    ss.MRUColors->AddColor(mru);

    // Formats are addressed by id, not by position: the date format below fetches this one with
    // GetItems(164). The C++ literal holds yyyy\-mm\-dd, with single backslashes.
    ss.NumFmts->SetFormatAt("yyyy\\-mm\\-dd", 164);
    ss.NumFmts->SetFormatAt("0.0%", 10);  // a built-in id replaced

    // Two fonts in the file; one default font in the list.
    ASSERT_EQ(CountDefaultItems(*ss.Fonts), 1);
    for (int i = 0; i < 2; ++i) {
      // With one default item, pass 0 overwrites font 0 and pass 1 appends font 1. Appending both
      // would leave three fonts where the read-back expects two.
      TXw12Font* f = i < CountDefaultItems(*ss.Fonts) ? ss.Fonts->GetItems(i) : ss.Fonts->Add();
      // An overwritten item still carries its default values. Clearing it first keeps them from
      // showing through where the file gives none.
      f->Clear();
      f->SetName(i == 0 ? "Calibri" : "Arial");
      f->SetSize(i == 0 ? 11 : 10);
      f->SetFamily(2);
      f->SetCharset(0);
      f->SetScheme(i == 0 ? 2 : 0);
      TXw12Color c;
      SetThemeColor(1, 0, c);
      f->SetColor(c);
      if (i == 1) {
        // The bit is added to the existing style, so other style bits are kept.
        f->SetStyle(f->GetStyle() | xfsBold);
        f->SetUnderline(xulSingle);
        f->SetSubSuperscript(xssNone);
        // The index is taken from the font itself. The bold cell format, the second run of the
        // rich string and the UseFont probe all depend on it.
        boldFontIndex = f->Index;
      }
    }
    // Three fills; two defaults.
    ASSERT_EQ(CountDefaultItems(*ss.Fills), 2);
    for (int i = 0; i < 3; ++i) {
      // The same rule with two defaults: passes 0 and 1 overwrite, pass 2 appends the gradient
      // fill at index 2.
      TXw12Fill* f = i < CountDefaultItems(*ss.Fills) ? ss.Fills->GetItems(i) : ss.Fills->Add();
      f->Clear();
      if (i == 1) f->SetPatternType(efpGray125);
      if (i == 2) {
        f->SetIsGradient(true);
        TXw12GradientFill* g = f->GetGradientFill();
        g->SetGradientType(0);
        g->SetDegree(90);
        g->SetLeft(0.1);
        g->SetRight(0.2);
        g->SetTop(0.3);
        g->SetBottom(0.4);
        TXw12Color c;
        SetIndexColor(10, c, ss.Palette);
        // Two stops of one colour are enough, because the read-back only counts them.
        g->GetStops()->AddStop(c, 0);
        g->GetStops()->AddStop(c, 1);
      }
    }
    ASSERT_EQ(CountDefaultItems(*ss.Borders), 1);
    TXw12Border* b = ss.Borders->GetItems(0);
    b->Clear();
    // Appended behind the cleared default, so it gets index 1, which the date format refers to;
    // the bold format uses border 0.
    TXw12Border* thin = ss.Borders->Add();
    thin->SetOptions(thin->GetOptions() | 4);
    thin->Bottom->Style = cbsThin;
    SetAutoColor(0, thin->Bottom->Color);

    // Cell formats: one default, two appended.
    ASSERT_EQ(CountDefaultItems(*ss.CellXFs), 1);
    ASSERT_EQ(CountDefaultItems(*ss.StyleXFs), 1);
    TXw12XF* styleXF = ss.StyleXFs->GetItems(0);
    TXw12XF* x0 = ss.CellXFs->GetItems(0);
    x0->SetFont(ss.Fonts->GetItems(0));
    x0->SetNumFmt(ss.NumFmts->GetItems(0));
    x0->SetStyleXF(styleXF);
    // Appended after the one default, this format gets index 1 and the bold one index 2. The list
    // then holds three, which is why the test expects GetItems(3) to throw.
    TXw12XF* date = ss.CellXFs->Add();
    date->SetNumFmt(ss.NumFmts->GetItems(164));
    date->SetFont(ss.Fonts->GetItems(0));
    date->SetFill(ss.Fills->GetItems(0));
    date->SetBorder(ss.Borders->GetItems(1));
    // The flags form a bit set. This format sets 1 and 8 (9 together), the bold one 2, 4, 16 and
    // 32 (54 together), so the two cover the six low bits without overlap.
    date->SetApply(1 | 8);
    date->SetStyleXF(styleXF);
    dateXF = date->Index;
    TXw12XF* bold = ss.CellXFs->Add();
    bold->SetNumFmt(ss.NumFmts->GetItems(0));
    bold->SetFont(ss.Fonts->GetItems(boldFontIndex));
    bold->SetFill(ss.Fills->GetItems(2));
    bold->SetBorder(ss.Borders->GetItems(0));
    bold->GetAlignment()->SetHorizAlignment(2);
    bold->GetAlignment()->SetVertAlignment(1);
    bold->GetAlignment()->SetRotation(45);
    // Adds one option bit and keeps those the alignment already has.
    bold->GetAlignment()->SetOptions(bold->GetAlignment()->GetOptions() | 1);
    bold->GetAlignment()->SetIndent(1);
    bold->GetAlignment()->SetRelativeIndent(0);
    bold->GetAlignment()->SetReadingOrder(1);
    bold->SetProtection(1 | 2);
    bold->SetQuotePrefix(true);
    bold->SetPivotButton(false);
    bold->SetApply(2 | 4 | 16 | 32);
    boldXF = bold->Index;

    TXw12CellStyle* normal = ss.CellStyles->FindOrAdd("Normal");
    normal->SetBuiltinId(0);
    normal->SetCustomBuiltin(false);
    normal->SetHidden(false);
    normal->SetLevel(0);
    normal->SetXF(styleXF);
    // Compares pointers, so the style has to refer to the very object the cell formats use; an
    // equal copy would fail.
    EXPECT_EQ(normal->GetXF(), styleXF);

    TXw12DXF* dxf = ss.DXFs->Add();
    dxf->AddFont()->SetStyle(xfsItalic);
    dxf->AddNumFmt()->SetFormatString("0.00");
    dxf->AddFill()->SetPatternType(efpSolid);
    dxf->AddAlignment()->SetHorizAlignment(3);
    dxf->AddBorder()->SetOptions(0);
    TXw12TableStyle* ts = ss.TableStyles->Add();
    ts->SetName("Plain");
    ts->SetPivot(false);
    ts->SetTable(true);
    TXw12TableStyleElement* el = ts->GetElements()->Add();
    el->SetElementType(1);
    el->SetSize(1);
    // The element refers to the differential format created above, so that one has to exist first.
    el->SetDXF(dxf);

    // The reader counts the usage of a font it found by comparison.
    TXw12Font probe(nullptr);
    // The probe is a separate object with the same attribute values. UseFont must therefore find
    // the list's font by content and return the list's own item, not the probe.
    probe.Assign(*ss.Fonts->GetItems(boldFontIndex));
    EXPECT_EQ(ss.XFEditor->UseFont(probe), ss.Fonts->GetItems(boldFontIndex));
    // The list holds sizes 11 and 10 only, so this probe matches nothing and UseFont has to throw.
    probe.SetSize(99);
    EXPECT_EQ(MessageOf([&] { ss.XFEditor->UseFont(probe); }), "Can not find font");
    ss.XFEditor->UseXFByIndex(dateXF);
    // date and dateXF name the same format, so this release pairs with the use above.
    // ReadDataSheet takes the format again for its column before the test asks for a Usage above
    // 0.
    ss.XFEditor->ReleaseXF(date);
  }

  // sharedStrings.xml: plain, empty and rich strings.
  void ReadSharedStrings() {
    TXw12DataSST& sst = *manager.SST;
    sstPlain = sst.AddString("alpha");
    // An empty string also gets a usable index, so B2 is a string cell reading "" and not a blank
    // cell like A1.
    sstEmpty = sst.AddString("");
    // Each run is a start position and a font. "plain" fills characters 0 to 4, so the bold run
    // starts at 5. The font pointers come from the style sheet, hence ReadStyles has to run first.
    TXw12DynFontRunArray runs = {{0, manager.StyleSheet->Fonts->GetItems(0)},
                                 {5, manager.StyleSheet->Fonts->GetItems(boldFontIndex)}};
    manager.StyleSheet->XFEditor->UseFontRuns(runs);
    sstRich = sst.AddFormattedString("plainBOLD", runs);
  }

  // workbook.xml: file version, views, names and the sheet entries.
  void ReadWorkbook() {
    TXw12DataWorkbook& wb = *manager.Workbook;
    wb.FileVersion->SetAppName("xl");
    wb.FileVersion->SetLastEdited("7");
    wb.FileVersion->SetLowestEdited("7");
    wb.FileVersion->SetRupBuild("22228");
    // An empty code name is expected back as empty. The application name and build number behave
    // differently: there an empty text brings back the default.
    wb.FileVersion->SetCodeName("");
    wb.WorkbookPr->Date1904 = true;
    // A cleared workbook holds one default view. Reset(false) removes it, so the view added next
    // becomes item 0, where the read-back looks for ActiveTab 1.
    wb.BookViews->Reset(false);
    wb.BookViews->Add()->ActiveTab = 1;
    wb.FunctionGroups->Add("Custom");
    wb.CustomWorkbookViews->Add()->Name = "View";
    wb.SmartTagTypes->Add()->Name = "tag";
    wb.WebPublishObjects->Add()->Id = 1;
    wb.FileRecoveryPrs->Add()->RepairLoad = true;
    // Sheet -1 makes the name workbook-wide, 0 makes the next one local to the first sheet. The
    // read-back relies on this order: Total is item 0, the print area item 1.
    wb.DefinedNames->Add("Total", -1)->SetContent("Data!$B$3");
    wb.DefinedNames->Add("_xlnm.Print_Area", 0)->SetContent("Data!$A$1:$F$4");
    // Ids 1 and 3 leave a gap, so a mix-up of sheet id and list position would show.
    const struct {
      const char* name;
      int id;
      uint8_t state;
      const char* rid;
    } entries[] = {{"Data", 1, 0, "rId1"}, {"Notes", 3, 1, "rId2"}};
    for (const auto& e : entries) {
      TXw12Sheet* s = wb.Sheets->Add();
      s->Name = e.name;
      s->SheetId = e.id;
      s->State = e.state;
      s->RId = e.rid;
    }
    for (int i = 0; i < wb.Sheets->Count(); ++i) {
      const TXw12Sheet* e = wb.Sheets->GetItems(i);
      // Ids in the file start at 1 and the model's at 0 here, so 1 and 3 become 0 and 2. Passing
      // -1 instead would make Add choose the id itself.
      TXw12DataWorksheet* ws = manager.Worksheets->Add(e->SheetId - 1);
      ws->Name = e->Name;
      ws->State = e->State;
      ws->RId = e->RId;
    }
  }

  // sheet1.xml of "Data".
  void ReadDataSheet(const std::vector<TCellCase>& cases) {
    TXw12DataWorksheet* ws = manager.Worksheets->GetItems(0);
    ws->IsChartSheet = false;
    TXLSCellMMU& cells = *ws->Cells;
    // A row header: row 2 with a custom height and the bold format.
    cells.SelectRow(1);
    // Rows are kept in blocks of 256. SelectRow takes the sheet row, this call the row within its
    // block: row 1 stays 1, row 300 would be 44.
    uint8_t* header = cells.BlockManager()->GetOrAddRow(1 % 256);
    header[0] = 2;
    // Only the low byte of the format index goes here; boldXF is 2, so nothing is cut off.
    header[1] = static_cast<uint8_t>(boldXF);
    header[2] = 0;
    header[3] = 0;
    // The height is stored low byte first: 400 is 0x190, giving 0x90 here and 0x01 in the next
    // byte.
    header[4] = 400 & 0xFF;
    header[5] = 400 >> 8;
    for (const TCellCase& c : cases) {
      int col = 0, row = 0;
      ASSERT_TRUE(RefStrToColRow(c.ref, col, row)) << c.ref;
      c.store(cells, col, row, *manager.SST);
    }
    // Row 4 is declared although no case stores a cell there. The read-back must return this
    // declared range, not one worked out from the cells.
    ws->SetDimension(AreaOf("A1:F4"));

    TXw12Column* column = ws->Columns->Add(manager.StyleSheet->CellXFs->GetItems(dateXF));
    column->Min = 2;
    column->Max = 2;
    column->Width = 12;
    column->Options = 4;
    manager.StyleSheet->XFEditor->UseXF(column->XF);

    ws->MergedCells->Add(AreaOf("A4:B4"));
    TXw12Hyperlink* link = ws->Hyperlinks->Add();
    link->Ref = AreaOf("A3");
    link->SetAddress("https://example.org/");
    link->Location = "";
    link->Display = "example";
    link->Tooltip = "go";
    TXw12Hyperlink* inside = ws->Hyperlinks->Add();
    // Covers two cells, so the later lookup of C3 has to match inside a range and return this
    // second link, index 1.
    inside->Ref = AreaOf("B3:C3");
    inside->Location = "Notes!A1";
    // For a link within the workbook the location doubles as the address, so Location must be set
    // first.
    inside->SetAddress(inside->Location);

    // Per-sheet lists as the reader fills them.
    ws->SheetViews->Clear();
    // A new worksheet already has one view; without the Clear above, the count would be 2 at the
    // read-back.
    TXw12SheetView* view = ws->SheetViews->Add();
    view->TabSelected = true;
    TXw12Selection* sel = view->Selections.Add();
    sel->ActiveCell = AreaOf("B2");
    // Despite its name, AddAreasText replaces the areas already there: a new selection starts with
    // A1, yet the list reads back as "B2 D2:E3".
    sel->Sqref.AddAreasText("B2 D2:E3");
    TXw12PivotSelection* psel = view->PivotSelections.Add();
    psel->PivotArea.References.Add()->Indexes.Add(3);
    ws->CustomSheetViews->Add()->Guid = "{0}";
    TXw12CfRule* rule = ws->ConditionalFormats->Add()->Rules.Add();
    rule->SerFormulas(0, "B2>1");
    rule->ColorScale.Cfvos.Add()->Type = 1;
    TXw12Color red;
    SetRGBColor(0xFFFF0000, red);
    rule->ColorScale.Colors.Add(red);
    TXw12DataValidation* dv = ws->DataValidations->Add();
    dv->Sqref.AddAreasText("C1:C4");
    dv->Formula1 = "\"a,b\"";
    // The length is passed explicitly so the bytes are taken as binary data, not as a terminated
    // string. The page setup receives ownership of the stream.
    ws->PageSetup->SetPrinterSettings(std::make_unique<TMemoryStream>(std::string("\x10\x20", 2)));
    ws->RowBreaks->Add()->Id = 3;
    ws->ColBreaks->Add()->Id = 2;
    // Three levels deep: the sheet's list gives a cell's tags, those give one tag, and the tag
    // gives the property that has the key.
    ws->SmartTags->Add()->Add()->Add()->Key = "k";
    ws->WebPublishItems->Add()->SourceRef.SetRef("A1");
    ws->Controls->Add()->Name = "Button 1";
    ws->OleObjects->Add()->ProgId = "Package";
    ws->IgnoredErrors->Add()->Sqref.AddRef("A1:A4");
    ws->DataConsolidate->DataRefs.Add()->Name = "src";
    ws->Scenarios->Add()->InputCells.AddRef("B2");
    ws->CustomProperties->Add()->Name = "p";
    ws->ProtectedRanges->Add()->Sqref.AddRef("A1");
    ws->Comments->Add()->Author = ws->Comments->Authors.empty() ? "me" : "";
    ws->Comments->AddAuthor("me");
    ws->Tables->Add()->Name = "Sales";
    ws->CellWatches->Add(1, 1);
    ws->Drawing->SetBytes("<xdr:wsDr/>");
    ws->Comments->Add()->Text = "note";
  }

  // sheet2.xml of "Notes": no dimension element.
  void ReadNotesSheet() {
    TXw12DataWorksheet* ws = manager.Worksheets->GetItems(1);
    ws->Cells->StoreString(0, 0, "note", 0);
    // What a reader passes when a sheet declares no dimension. It reads back as an empty
    // TXLSAreaRec even though A1 holds a cell.
    ws->SetDimension(AreaOf(""));
  }
};

}  // namespace

// The steps depend on each other: strings need the bold font, cells need string and format
// indexes, sheets need the workbook entries. All checks follow AfterRead, so they see the model as
// a user of a loaded workbook would.
TEST_F(ContractFill, TwoSheetWorkbookReadsBack) {
  ReadStyles();
  ReadSharedStrings();
  ReadWorkbook();

  // The shared formula list of the reader: areas from the master cell's ref,
  // with the reader's area object attached.
  TCellAreas sharedAreas;
  TCellArea* shared = sharedAreas.AddRef("F1:F3");
  ASSERT_NE(shared, nullptr);
  // The attached object has an area of its own, here just F1, while the list entry covers F1:F3.
  // The list takes ownership of it.
  auto master = std::make_unique<TCellAreaImpl>();
  master->SetCell(5, 0);
  sharedAreas.Attach(0, std::move(master));

  // One table drives both halves: ReadDataSheet runs the store callbacks, the loop after AfterRead
  // the checks. Expected values therefore stand beside the calls that wrote them.
  const std::vector<TCellCase> cases = {
      {"A1", xctBlank, [&](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreBlank(col, row, boldXF); },
       [&](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_EQ(TXLSCellMMU::GetXF(r), boldXF); }},
      {"B1", xctBoolean, [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreBoolean(col, row, true, 0); },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_TRUE(TXLSCellMMU::GetBoolean(r)); }},
      {"C1", xctError,
       [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) {
         c.StoreError(col, row, ErrorTextToCellError("#DIV/0!"), 0);
       },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_EQ(TXLSCellMMU::GetError(r), errDiv0); }},
      {"D1", xctFloat, [&](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreFloat(col, row, 45292, dateXF); },
       [&](TXLSCellMMU&, const TXLSCellRef& r) {
         // The value is whole, but the cell has to stay a float and keep its format index beside
         // the number.
         EXPECT_EQ(TXLSCellMMU::GetFloat(r), 45292);
         EXPECT_EQ(TXLSCellMMU::GetXF(r), dateXF);
       }},
      {"E1", xctFloat, [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreFloat(col, row, 0.1, 0); },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_EQ(TXLSCellMMU::GetFloat(r), 0.1); }},
      {"A2", xctString,
       [&](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreStringIndex(col, row, sstPlain, 0); },
       [](TXLSCellMMU& c, const TXLSCellRef& r) { EXPECT_EQ(c.GetString(r), "alpha"); }},
      {"B2", xctString,
       [&](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreStringIndex(col, row, sstEmpty, 0); },
       [](TXLSCellMMU& c, const TXLSCellRef& r) { EXPECT_EQ(c.GetString(r), ""); }},
      {"C2", xctString,
       [&](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreStringIndex(col, row, sstRich, boldXF); },
       [](TXLSCellMMU& c, const TXLSCellRef& r) { EXPECT_EQ(c.GetString(r), "plainBOLD"); }},
      {"D2", xctString,
       [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) { c.StoreString(col, row, "inline \xE2\x82\xAC", 0); },
       [](TXLSCellMMU& c, const TXLSCellRef& r) { EXPECT_EQ(c.GetString(r), "inline \xE2\x82\xAC"); }},
      {"F1", xctFloatFormula,
       [&](TXLSCellMMU& c, int col, int row, TXw12DataSST&) {
         // StoreFormula takes no arguments: position, format, text and result all travel through
         // this helper. It is cleared for each formula so nothing from the previous one remains.
         TXLSFormulaHelper& f = *c.FormulaHelper();
         f.Clear();
         f.Col = col;
         f.Row = row;
         f.XF = 0;
         std::vector<uint8_t> ptgs;
         // The handler returns 0 and gives no tokens, so the formula is handed over as text in the
         // next step.
         EXPECT_EQ(formulas.EncodeFormula("SUM(D1:E1)", ptgs, 0), 0);  // stays text
         f.SetText("SUM(D1:E1)");
         // Says which cached result belongs to the formula: Number here, CachedString, Boolean or
         // Error in the cases below.
         f.ResultType = xctFloatFormula;
         f.Number = 45292.1;
         c.StoreFormula();
       },
       [](TXLSCellMMU&, const TXLSCellRef& r) {
         // 45292.1 has no exact binary form, so an exact match means the double was kept without
         // rounding.
         EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(r), 45292.1);
         EXPECT_EQ(TXLSCellMMU::GetFormulaText(r), "SUM(D1:E1)");
       }},
      {"F2", xctStringFormula,
       [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) {
         TXLSFormulaHelper& f = *c.FormulaHelper();
         f.Clear();
         f.Col = col;
         f.Row = row;
         f.SetText("A2&\"!\"");
         f.ResultType = xctStringFormula;
         // The cached result is supplied, not calculated: A2 holds "alpha", so the formula A2&"!"
         // would give this text.
         f.CachedString = "alpha!";
         c.StoreFormula();
       },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_EQ(TXLSCellMMU::GetFormulaString(r), "alpha!"); }},
      {"F3", xctBooleanFormula,
       [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) {
         TXLSFormulaHelper& f = *c.FormulaHelper();
         f.Clear();
         f.Col = col;
         f.Row = row;
         f.SetText("B1");
         f.ResultType = xctBooleanFormula;
         f.Boolean = true;
         c.StoreFormula();
       },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_TRUE(TXLSCellMMU::GetFormulaBoolean(r)); }},
      {"E2", xctErrorFormula,
       [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) {
         TXLSFormulaHelper& f = *c.FormulaHelper();
         f.Clear();
         f.Col = col;
         f.Row = row;
         f.SetText("1/0");
         f.FormulaType = xcftArray;
         // An array formula also needs the range it fills, here E2:E3, while the cell itself is
         // E2.
         f.SetRef("E2:E3");
         f.ResultType = xctErrorFormula;
         f.Error = ErrorTextToCellError("#DIV/0!");
         c.StoreFormula();
       },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_EQ(TXLSCellMMU::GetFormulaError(r), errDiv0); }},
      {"D3", xctFloatFormula,
       [](TXLSCellMMU& c, int col, int row, TXw12DataSST&) {
         TXLSFormulaHelper& f = *c.FormulaHelper();
         f.Clear();
         f.Col = col;
         f.Row = row;
         // A data table is described by its input cells instead of a text. No ResultType is set
         // after Clear, and the cell still has to read back as a float formula.
         f.FormulaType = xcftDataTable;
         f.SetR1("A1");
         f.SetR2("B1");
         f.Number = 7;
         c.StoreFormula();
       },
       [](TXLSCellMMU&, const TXLSCellRef& r) { EXPECT_EQ(TXLSCellMMU::GetFormulaFloat(r), 7); }},
  };
  ReadDataSheet(cases);
  ReadNotesSheet();
  manager.Workbook->Sheets->Clear();  // the entries now live in the worksheets
  errors.Warning("unknown element", TXLSErrorManager::XMLReadWarning);
  manager.AfterRead();

  // --- read back through the model ---
  EXPECT_EQ(errors.WarningCount(), 0);  // XML read warnings are filtered
  EXPECT_EQ(manager.Version, xvExcel2007);
  EXPECT_FALSE(manager.DirectRead);
  EXPECT_TRUE(manager.Workbook->WorkbookPr->Date1904);
  EXPECT_EQ(manager.Workbook->FileVersion->RupBuild, "22228");
  EXPECT_EQ(manager.Workbook->FileVersion->CodeName, "");
  EXPECT_EQ(manager.Workbook->BookViews->GetItems(0)->ActiveTab, 1u);
  EXPECT_EQ(manager.Workbook->Sheets->Count(), 0);
  ASSERT_EQ(manager.Worksheets->Count(), 2);
  // The expected ids are the file's ids less one, 0 and 2. The empty record for Notes stands for
  // the missing dimension.
  const struct {
    const char* name;
    int sheetId;
    uint8_t state;
    const char* rid;
    TXLSAreaRec dim;
  } sheets[] = {{"Data", 0, 0, "rId1", AreaOf("A1:F4")}, {"Notes", 2, 1, "rId2", TXLSAreaRec{}}};
  for (int i = 0; i < 2; ++i) {
    const TXw12DataWorksheet* ws = manager.Worksheets->GetItems(i);
    EXPECT_EQ(ws->Name, sheets[i].name);
    EXPECT_EQ(ws->SheetId, sheets[i].sheetId);
    EXPECT_EQ(ws->State, sheets[i].state);
    EXPECT_EQ(ws->RId, sheets[i].rid);
    TXLSAreaRec dim;
    ws->GetDimension(dim);
    EXPECT_EQ(dim, sheets[i].dim) << ws->Name;
    // Find returns the list position, not the id: Notes has id 2 but is found at 1.
    EXPECT_EQ(manager.Worksheets->Find(sheets[i].name), i);
  }

  TXLSCellMMU& cells = *manager.Worksheets->GetItems(0)->Cells;
  for (const TCellCase& c : cases) {
    int col = 0, row = 0;
    RefStrToColRow(c.ref, col, row);
    TXLSCellRef ref;
    ASSERT_TRUE(cells.FindCell(col, row, ref)) << c.ref;
    EXPECT_EQ(TXLSCellMMU::CellType(ref.Code), c.type) << c.ref;
    c.check(cells, ref);
  }
  TXLSCellRef none;
  EXPECT_FALSE(cells.FindCell(5, 3, none));  // F4: declared, not stored

  // The row header the reader wrote.
  cells.SelectRow(1);
  // FindRow only looks, unlike GetOrAddRow, so a null result would mean the header was never
  // stored.
  const uint8_t* header = cells.BlockManager()->FindRow(1);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header[0], 2);
  EXPECT_EQ(header[1], boldXF);
  // The shift binds tighter than the OR, so this is 0x90 | 0x100, or 400.
  EXPECT_EQ(header[4] | header[5] << 8, 400);

  // Shared strings and styles.
  std::string text;
  manager.SST->GetItemText(sstEmpty, text);
  EXPECT_EQ(text, "");
  manager.SST->GetItemText(sstRich, text);
  EXPECT_EQ(text, "plainBOLD");
  // Count() is the first index past the end. The cell store applies the same limit when a string
  // index is stored, with the same message.
  EXPECT_EQ(MessageOf([&] { manager.SST->GetItemText(manager.SST->Count(), text); }), "Index out of range");
  EXPECT_EQ(MessageOf([&] { cells.StoreStringIndex(0, 10, manager.SST->Count(), 0); }), "Index out of range");
  TXw12DataStyleSheet& ss = *manager.StyleSheet;
  EXPECT_EQ(ss.Fonts->Count(), 2);
  EXPECT_EQ(ss.Fonts->GetItems(0)->Name(), "Calibri");
  EXPECT_EQ(ss.Fills->Count(), 3);
  EXPECT_EQ(ss.Fills->GetItems(1)->GetPatternType(), efpGray125);
  EXPECT_TRUE(ss.Fills->GetItems(2)->IsGradient());
  EXPECT_EQ(ss.Fills->GetItems(2)->GetGradientFill()->GetStops()->Count(), 2);
  EXPECT_EQ(ss.Borders->Count(), 2);
  EXPECT_EQ(ss.CellXFs->Count(), 3);
  EXPECT_EQ(ss.CellXFs->GetItems(dateXF)->GetNumFmt()->FormatString, "yyyy\\-mm\\-dd");
  EXPECT_EQ(ss.NumFmts->GetItems(10)->FormatString, "0.0%");
  EXPECT_EQ(ss.CellXFs->GetItems(boldXF)->GetFont()->GetStyle() & xfsBold, xfsBold);
  EXPECT_GT(ss.CellXFs->GetItems(dateXF)->Usage, 0);
  EXPECT_EQ(MessageOf([&] { ss.CellXFs->GetItems(3); }), "List index out of bounds (3)");

  // Colours: an automatic colour gives 0; an indexed one the model's palette.
  TXw12Color c;
  SetAutoColor(0x00ABCDEF, c);
  EXPECT_EQ(Xw12ColorToRGB(c, ss.Palette), 0u);
  SetIndexColor(0, c, ss.Palette);
  // The colour keeps only its index; the value comes from the palette passed at conversion. With
  // another palette the same colour must give something else.
  EXPECT_EQ(Xw12ColorToRGB(c, ss.Palette), 0x00112233u);
  TXw12Palette other;
  EXPECT_NE(Xw12ColorToRGB(c, other), 0x00112233u);

  // AreaStrToColRow hands out column 1, row 1, column 2, row 2.
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  ASSERT_TRUE(AreaStrToColRow("Data!B3:D7", c1, r1, c2, r2));
  // The sheet prefix is skipped and the numbers are zero-based: B3 is column 1, row 2 and D7 is
  // column 3, row 6.
  EXPECT_EQ(std::vector<int>({c1, r1, c2, r2}), std::vector<int>({1, 2, 3, 6}));

  // Merged cells, hyperlinks, names, the reader's own area list.
  const TXw12DataWorksheet* data = manager.Worksheets->GetItems(0);
  ASSERT_EQ(data->MergedCells->Count(), 1);
  EXPECT_EQ(data->MergedCells->GetItems(0)->Area(), AreaOf("A4:B4"));
  ASSERT_EQ(data->Hyperlinks->Count(), 2);
  EXPECT_EQ(data->Hyperlinks->GetItems(0)->Address, "https://example.org/");
  EXPECT_EQ(data->Hyperlinks->GetItems(1)->Address, "Notes!A1");
  EXPECT_EQ(data->Hyperlinks->IndexOfCell(2, 2), 1);
  EXPECT_EQ(data->Columns->GetItems(0)->XF, ss.CellXFs->GetItems(dateXF));
  // The lookup ignores case, and since sheet 0 has no local "Total" it falls back to the
  // workbook-wide one.
  EXPECT_EQ(manager.Workbook->DefinedNames->Find("TOTAL", 0), 0);
  EXPECT_EQ(manager.Workbook->DefinedNames->GetItems(1)->BuiltIn, bnPrintArea);
  EXPECT_EQ(manager.Workbook->DefinedNames->GetItems(0)->GetContent(), "Data!$B$3");
  EXPECT_EQ(sharedAreas.IndexOfCell(5, 2), 0);
  EXPECT_EQ(sharedAreas.Last(), shared);
  // The attached object still covers only the master cell in row 0, independent of the F1:F3 entry
  // it hangs on.
  EXPECT_EQ(static_cast<TCellAreaImpl*>(sharedAreas.GetAttached(0))->Row2, 0);
  EXPECT_EQ(data->SheetViews->Count(), 1);
  EXPECT_EQ(data->SheetViews->GetItems(0)->Selections.GetItems(0)->Sqref.AsText(), "B2 D2:E3");
  EXPECT_EQ(data->PageSetup->PrinterSettings->Data(), std::string("\x10\x20", 2));
  EXPECT_EQ(manager.FindTable("SALES"), 0);
}

// A new row header, before the reader fills its six bytes, is a copy of the
// store's default header (flags 0, format 0, outline 0, height 300).
TEST_F(ContractFill, NewRowHeaderStartsAsTheDefault) {
  TXw12DataWorksheet* ws = manager.Worksheets->Add(-1);
  // The block has to be selected before its manager is asked for a row; row 7 is new here, so
  // GetOrAddRow creates it.
  ws->Cells->SelectRow(7);
  const uint8_t* header = ws->Cells->BlockManager()->GetOrAddRow(7);
  EXPECT_EQ(std::memcmp(header, TXLSCellMMU::DefaultRowHeader, 6), 0);
}
