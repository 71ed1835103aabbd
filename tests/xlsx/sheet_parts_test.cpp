// The settings of a worksheet besides its cells and the parts under a sheet
// (tables, drawings and their images, printer settings, VML drawings,
// comments, pivot tables, chartsheets), read from small packages through the
// whole load into the workbook model. Parts that are missing, damaged or
// beyond the inflate limit are skipped with warnings; the cells still load.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ULog.h"
#include "core/UStream.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/model/Xw12Manager5.h"
#include "xlsx/reader/XLSReadXLSX5.h"
#include "XlsxPackageFixture.h"
#include "XLSZipArchive.h"
#include "xbdSimpleDOM.h"

namespace {

// Each test loads one package through the base fixture's Read and then checks the workbook model
// behind manager, together with the warnings collected during the load. The helpers turn model
// values into something easy to compare: Area parses A1-style text, AreasText prints a list of
// areas, Number looks a cell up. Columns and rows in the model count from 0, so B4 is column 1,
// row 3. Several tests share periphery.xlsx, so a change to that package can affect many of them.
class SheetParts : public TXlsxPackageFixture {
 protected:
  SheetParts() : TXlsxPackageFixture("sheetparts/") {}

  // The inflate limit is a static default of the archive class, so a test that lowers it would
  // otherwise change the loads of later tests in the same process. GoogleTest runs TearDown after
  // a failed ASSERT too, so the reset does not depend on the test reaching its end.
  void TearDown() override {
    TXlsxPackageFixture::TearDown();
    TXLSZipArchive::SetDefaultInflateLimit(kXLSZipInflateLimit);
  }

  // The index counts worksheets and chartsheets together, in the order of the model's list. In
  // periphery.xlsx index 2 is a chartsheet. There is no range check here, so a test must use an
  // index that its package really has.
  TXw12DataWorksheet& Sheet(int index) { return *manager->Worksheets->GetItems(index); }
  // Finds the text anywhere inside a warning, so a test can give only the stable beginning or
  // middle of a message. It also means that a short text may match a warning it was not meant for.
  bool Warned(const std::string& text) const {
    for (const std::string& w : Warnings())
      if (w.find(text) != std::string::npos) return true;
    return false;
  }
  static TXLSAreaRec Area(const char* text) {
    TXLSAreaRec area;
    RefStrToArea(text, area);
    return area;
  }
  // Writes each area as "col1,row1:col2,row2", counted from 0 and separated by spaces. A3:B4
  // followed by C4 gives "0,2:1,3 2,3:2,3"; a single cell repeats its corner. The order of the
  // areas is part of the result.
  static std::string AreasText(const TCellAreas& areas) {
    std::string out;
    for (int i = 0; i < areas.Count(); ++i) {
      const TCellArea& a = *areas.GetItems(i);
      out += (i ? " " : "") + std::to_string(a.GetCol1()) + "," + std::to_string(a.GetRow1()) + ":" +
             std::to_string(a.GetCol2()) + "," + std::to_string(a.GetRow2());
    }
    return out;
  }
  double Number(TXw12DataWorksheet& sheet, int col, int row) {
    TXLSCellRef ref;
    // A missing cell fails the test without ending it, so GetFloat still runs on the reference.
    // The column and row in the message show which lookup failed.
    EXPECT_TRUE(sheet.Cells->FindCell(col, row, ref)) << col << "," << row;
    return TXLSCellMMU::GetFloat(ref);
  }
};

// One long pass over the first sheet, which carries every kind of setting checked here. The
// ASSERTs on counts and pointers stand before the element accesses they protect: a failure there
// ends the test instead of reading past a list.
TEST_F(SheetParts, EverySettingOfTheWorksheetReachesTheModel) {
  Read("periphery.xlsx");
  TXw12DataWorksheet& s = Sheet(0);
  ASSERT_EQ(s.Name, "Full");
  // B4 holds 7. This shows that the cells were loaded along with the settings around them.
  EXPECT_EQ(Number(s, 1, 3), 7);

  EXPECT_EQ(s.SheetPr->CodeName, "Sheet1");
  EXPECT_TRUE(s.SheetPr->FilterMode);
  EXPECT_FALSE(s.SheetPr->Published);
  EXPECT_EQ(s.SheetPr->SyncRef, Area("B2"));
  // Tab colours carry an alpha byte on top, here FF, unlike the comment fill colours further down,
  // which are plain RGB.
  EXPECT_EQ(s.SheetPr->TabColor.RGB, 0xFF00B050u);
  EXPECT_FALSE(s.SheetPr->OutlinePr.SummaryBelow);
  EXPECT_TRUE(s.SheetPr->PageSetUpPr.FitToPage);

  ASSERT_EQ(s.SheetViews->Count(), 1);
  const TXw12SheetView& v = *s.SheetViews->GetItems(0);
  EXPECT_TRUE(v.TabSelected);
  EXPECT_FALSE(v.ShowGridLines);
  EXPECT_EQ(v.ZoomScale, 85u);
  EXPECT_EQ(v.TopLeftCell, Area("A2"));
  EXPECT_EQ(v.Pane.XSplit, 1.5);
  EXPECT_EQ(v.Pane.YSplit, 2);
  EXPECT_EQ(v.Pane.TopLeftCell, Area("B3"));
  EXPECT_EQ(v.Pane.ActivePane, 0);  // bottomRight
  EXPECT_EQ(v.Pane.State, 1);       // frozen
  ASSERT_EQ(v.Selections.Count(), 2);
  EXPECT_EQ(v.Selections[1]->ActiveCell, Area("C4"));
  // The id is the position of the area that holds the active cell: C4 lies in the second area of
  // Sqref, so it is 1.
  EXPECT_EQ(v.Selections[1]->ActiveCellId, 1u);
  EXPECT_EQ(AreasText(v.Selections[1]->Sqref), "0,2:1,3 2,3:2,3");
  ASSERT_EQ(v.PivotSelections.Count(), 1);
  const TXw12PivotSelection& ps = *v.PivotSelections[0];
  EXPECT_EQ(ps.Count, 2u);
  EXPECT_EQ(ps.RId, "rId9");
  EXPECT_EQ(ps.PivotArea.Field, 1);
  EXPECT_EQ(ps.PivotArea.Offset, Area("A1:B2"));
  ASSERT_EQ(ps.PivotArea.References.Count(), 1);
  EXPECT_FALSE(ps.PivotArea.References[0]->Selected);
  ASSERT_EQ(ps.PivotArea.References[0]->Indexes.Count(), 2);
  // The second index is checked because its value differs from its position, so a reader that
  // stored positions instead of values would fail.
  EXPECT_EQ(ps.PivotArea.References[0]->Indexes[1], 7);

  EXPECT_EQ(s.SheetFormatPr->BaseColWidth, 10u);
  EXPECT_EQ(s.SheetFormatPr->DefaultColWidth, 12.5);
  // A twip is a twentieth of a point, so 315 stands for a height of 15.75 points.
  EXPECT_EQ(s.SheetFormatPr->DefaultRowHeight, 315);  // twips
  EXPECT_TRUE(s.SheetFormatPr->CustomHeight);
  EXPECT_EQ(s.SheetFormatPr->OutlineLevelRow, 2);
  EXPECT_TRUE(s.SheetCalcPr->FullCalcOnLoad);

  // The password is compared as a number, so the reader has to convert the text of the attribute
  // and not just keep it.
  EXPECT_EQ(s.SheetProtection->Password, 0xCC3D);
  EXPECT_TRUE(s.SheetProtection->Sheet);
  EXPECT_TRUE(s.SheetProtection->Objects);
  EXPECT_FALSE(s.SheetProtection->FormatCells);
  EXPECT_TRUE(s.SheetProtection->SelectLockedCells);
  ASSERT_EQ(s.ProtectedRanges->Count(), 1);
  EXPECT_EQ(s.ProtectedRanges->GetItems(0)->Name, "Inputs");
  EXPECT_EQ(s.ProtectedRanges->GetItems(0)->Password, 0xA1B2u);
  // This is A1:A4 followed by the single cell C1, two areas that must stay separate.
  EXPECT_EQ(AreasText(s.ProtectedRanges->GetItems(0)->Sqref), "0,0:0,3 2,0:2,0");

  ASSERT_EQ(s.Scenarios->Count(), 1);
  const TXw12Scenario& sc = *s.Scenarios->GetItems(0);
  EXPECT_EQ(sc.Name, "High");
  EXPECT_TRUE(sc.Locked);
  EXPECT_EQ(sc.User, "Ann");
  ASSERT_EQ(sc.InputCells.Count(), 1);
  EXPECT_EQ(sc.InputCells[0]->Col, 1);
  EXPECT_EQ(sc.InputCells[0]->Row, 1);
  // The input value stays text, while the number format beside it is a number. The cell it belongs
  // to is B2, column 1 and row 1.
  EXPECT_EQ(sc.InputCells[0]->Val, "10");
  EXPECT_EQ(sc.InputCells[0]->NumFmtId, 3u);

  EXPECT_EQ(s.SortState->Ref, Area("A1:B4"));
  EXPECT_TRUE(s.SortState->ColumnSort);
  ASSERT_EQ(s.SortState->Conditions.Count(), 1);
  EXPECT_EQ(s.SortState->Conditions[0]->CustomList, "a,b");

  EXPECT_EQ(s.DataConsolidate->Function, 0);  // average
  EXPECT_TRUE(s.DataConsolidate->LeftLabels);
  EXPECT_TRUE(s.DataConsolidate->Link);
  ASSERT_EQ(s.DataConsolidate->DataRefs.Count(), 1);
  EXPECT_EQ(s.DataConsolidate->DataRefs[0]->Ref, Area("A1:B2"));
  EXPECT_EQ(s.DataConsolidate->DataRefs[0]->Sheet, "Other");

  ASSERT_EQ(s.CustomSheetViews->Count(), 1);
  // A custom view holds its own copies of the page settings, filter and breaks. Its values differ
  // from those of the sheet where it matters: the header is "View" against "&CFruit", the filter
  // covers A1:A4 against A1:B4, and the scale is 75 against a zoom of 85. Values that land in the
  // wrong owner are therefore noticed.
  const TXw12CustomSheetView& cv = *s.CustomSheetViews->GetItems(0);
  EXPECT_EQ(cv.Guid, "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(cv.Scale, 75u);
  EXPECT_FALSE(cv.ShowGridLines);
  EXPECT_EQ(cv.TopLeftCell, Area("B2"));
  EXPECT_EQ(cv.Pane.YSplit, 1);
  EXPECT_EQ(cv.Selection.ActiveCell, Area("A2"));
  ASSERT_EQ(cv.RowBreaks.Count(), 1);
  EXPECT_EQ(cv.ColBreaks.Count(), 0);
  EXPECT_EQ(cv.PageMargins.Header, 0.5);
  EXPECT_TRUE(cv.PrintOptions.GridLines);
  EXPECT_EQ(cv.PageSetup.Orientation, 2);  // landscape
  EXPECT_EQ(cv.HeaderFooter.OddHeader, "View");
  EXPECT_EQ(cv.AutoFilter->Ref, Area("A1:A4"));

  EXPECT_EQ(s.PhoneticPr->FontId, 1u);

  ASSERT_EQ(s.DataValidations->Count(), 1);
  EXPECT_TRUE(s.DataValidations->DisablePrompts);
  const TXw12DataValidation& dv = *s.DataValidations->GetItems(0);
  EXPECT_EQ(dv.Type, 3);  // list
  EXPECT_EQ(dv.ErrorStyle, 1);  // warning
  EXPECT_TRUE(dv.AllowBlank);
  EXPECT_EQ(dv.Error, "Pick one");
  EXPECT_EQ(dv.Prompt, "Choose");
  // The quotes belong to the formula: a literal list is stored as a string constant, and the
  // reader must not strip them.
  EXPECT_EQ(dv.Formula1, "\"pear,fig,plum\"");
  EXPECT_EQ(AreasText(dv.Sqref), "0,1:0,3");

  EXPECT_TRUE(s.PrintOptions->HorizontalCentered);
  EXPECT_TRUE(s.PrintOptions->Headings);
  EXPECT_EQ(s.PageMargins->Left, 0.5);
  EXPECT_EQ(s.PageMargins->Footer, 0.25);
  EXPECT_EQ(s.PageSetup->PaperSize, 9u);
  EXPECT_EQ(s.PageSetup->Scale, 80u);
  EXPECT_EQ(s.PageSetup->Copies, 2u);
  // The settings hang on the page setup as a pointer, so this has to hold before Data is called.
  // The content is compared byte for byte with the part in the package.
  ASSERT_NE(s.PageSetup->PrinterSettings, nullptr);
  EXPECT_EQ(s.PageSetup->PrinterSettings->Data(),
            PartBytes("periphery.xlsx", "xl/printerSettings/printerSettings1.bin"));
  EXPECT_TRUE(s.HeaderFooter->DifferentFirst);
  EXPECT_EQ(s.HeaderFooter->OddHeader, "&CFruit");
  EXPECT_EQ(s.HeaderFooter->FirstFooter, "Page &P");
  ASSERT_EQ(s.RowBreaks->Count(), 2);
  EXPECT_EQ(s.RowBreaks->GetItems(1)->Id, 3u);
  ASSERT_EQ(s.ColBreaks->Count(), 1);
  EXPECT_TRUE(s.ColBreaks->GetItems(0)->Pt);
  // 1048575 is the last of the 1048576 rows counted from 0, so this column break runs down the
  // whole sheet.
  EXPECT_EQ(s.ColBreaks->GetItems(0)->Max, 1048575u);

  ASSERT_EQ(s.CustomProperties->Count(), 1);
  EXPECT_EQ(s.CustomProperties->GetItems(0)->RId, "rId8");
  ASSERT_EQ(s.CellWatches->Count(), 1);
  EXPECT_EQ(s.CellWatches->GetItems(0)->AsText(), "B3");
  ASSERT_EQ(s.IgnoredErrors->Count(), 1);
  EXPECT_TRUE(s.IgnoredErrors->GetItems(0)->NumberStoredAsText);
  ASSERT_EQ(s.SmartTags->Count(), 1);
  EXPECT_EQ(s.SmartTags->GetItems(0)->R.AsText(), "A2");
  // Smart tags nest three deep: the cell, its tags, and the properties of each tag. The value "v"
  // is read from the innermost level.
  ASSERT_EQ(s.SmartTags->GetItems(0)->Count(), 1);
  EXPECT_TRUE(s.SmartTags->GetItems(0)->GetItems(0)->Deleted);
  EXPECT_EQ(s.SmartTags->GetItems(0)->GetItems(0)->GetItems(0)->Val, "v");
  ASSERT_EQ(s.OleObjects->Count(), 1);
  EXPECT_EQ(s.OleObjects->GetItems(0)->ShapeId, 1025u);
  ASSERT_EQ(s.Controls->Count(), 1);
  EXPECT_EQ(s.Controls->GetItems(0)->Name, "Button 1");
  ASSERT_EQ(s.WebPublishItems->Count(), 1);
  EXPECT_EQ(s.WebPublishItems->GetItems(0)->DestinationFile, "out.htm");
  EXPECT_EQ(s.WebPublishItems->GetItems(0)->SourceRef.AsText(), "B2");
}

// The filter has eight columns, and each one exercises a different kind or variant of filter.
// Besides checking the kind that is there, the test checks on the first column that kinds it lacks
// stay marked as absent.
TEST_F(SheetParts, AutoFilterColumnsAndTheirOneSortState) {
  Read("periphery.xlsx");
  const TXw12AutoFilter& f = *Sheet(0).AutoFilter;
  EXPECT_EQ(f.Ref, Area("A1:B4"));
  ASSERT_EQ(f.ColumnCount(), 8);
  const TXw12AutoFilterColumn& values = *f.Columns(0);
  EXPECT_TRUE(values.Blank);
  // The blank entry is a flag of its own and the date group a separate list, so Filters holds just
  // the two plain values, in file order.
  EXPECT_EQ(values.Filters, (std::vector<std::string>{"pear", "fig"}));
  ASSERT_EQ(values.DateGroupItems.Count(), 1);
  EXPECT_EQ(values.DateGroupItems[0]->Year, 2024u);
  EXPECT_EQ(values.DateGroupItems[0]->Month, 2u);
  EXPECT_EQ(values.DateGroupItems[0]->DateTimeGrouping, 1);  // month

  // A top-10 record only where the column has one.
  EXPECT_FALSE(values.Top10.Present);
  const TXw12AutoFilterColumn& top = *f.Columns(1);
  EXPECT_TRUE(top.HiddenButton);
  EXPECT_TRUE(top.Top10.Present);
  EXPECT_FALSE(top.Top10.Top);
  EXPECT_TRUE(top.Top10.Percent);
  EXPECT_EQ(top.Top10.Val, 10);
  EXPECT_EQ(top.Top10.FilterVal, 3);

  const TXw12CustomFilters& custom = f.Columns(2)->CustomFilters;
  EXPECT_TRUE(custom.Present);
  EXPECT_TRUE(custom.And);
  ASSERT_EQ(custom.Count, 2);
  EXPECT_EQ(custom.Filters[0].Val, "2");
  EXPECT_EQ(custom.Filters[1].Val, "9");
  // The two operators are compared only with each other. This catches a reader that ignores the
  // attribute or applies one operator to both conditions, without fixing their numeric codes here.
  EXPECT_NE(custom.Filters[0].Operator, custom.Filters[1].Operator);
  EXPECT_FALSE(values.CustomFilters.Present);

  // Colour filters: the style sheet's DXF 0; none without dxfId (no
  // warning); none for an index past the DXFs, with a warning.
  EXPECT_TRUE(f.Columns(3)->ColorFilter.Present);
  // The pointers are compared, so the filter must refer to the style sheet's own format object and
  // not to a copy of equal content.
  EXPECT_EQ(f.Columns(3)->ColorFilter.DXF, manager->StyleSheet->DXFs->GetItems(0));
  EXPECT_FALSE(f.Columns(3)->ColorFilter.CellColor);
  EXPECT_TRUE(f.Columns(4)->ColorFilter.Present);
  EXPECT_EQ(f.Columns(4)->ColorFilter.DXF, nullptr);
  // The model looks the same as for the column without dxfId: Present with a null DXF. Only the
  // warning tells a bad index from an absent one.
  EXPECT_EQ(f.Columns(5)->ColorFilter.DXF, nullptr);
  EXPECT_TRUE(Warned("colour filter dxfId 3 names none of the 1 differential formats (kept without one) "
                     "(xl/worksheets/sheet1.xml)"));
  // An absent dxfId must not be treated as an index of -1 and reported as out of range.
  EXPECT_FALSE(Warned("dxfId -1"));

  // 255 marks a dynamic filter type that was not given, as the check on the first column below
  // shows. A real type must therefore differ from it.
  EXPECT_NE(f.Columns(6)->DynamicFilter.Type, 255);
  EXPECT_EQ(f.Columns(6)->DynamicFilter.Val, 4.5);
  EXPECT_EQ(values.DynamicFilter.Type, 255);
  EXPECT_TRUE(f.Columns(7)->IconFilter.Present);
  EXPECT_EQ(f.Columns(7)->IconFilter.IconId, 2u);

  // This sort state belongs to the filter and starts at A2, below the header row of A1:B4. The
  // sheet has another one of its own, with Ref A1:B4 and ColumnSort set, and the two must not
  // overwrite each other.
  EXPECT_EQ(f.SortState.Ref, Area("A2:B4"));
  ASSERT_EQ(f.SortState.Conditions.Count(), 1);
  EXPECT_TRUE(f.SortState.Conditions[0]->Descending);
  EXPECT_EQ(f.SortState.Conditions[0]->Ref, Area("B2:B4"));
}

TEST_F(SheetParts, ConditionalFormatsKeepThreeFormulasAndTheirValueObjects) {
  Read("periphery.xlsx");
  TXw12ConditionalFormattings& formats = *Sheet(0).ConditionalFormats;
  ASSERT_EQ(formats.Count(), 2);
  TXw12ConditionalFormatting& first = *formats.GetItems(0);
  EXPECT_EQ(AreasText(first.Sqref), "1,1:1,3 3,0:3,0");
  ASSERT_EQ(first.Rules.Count(), 2);
  const TXw12CfRule& expression = *first.Rules[0];
  // Formulas is an array of fixed size three, so the comparison covers every slot and the order in
  // which they are filled.
  EXPECT_EQ(expression.Formulas, (std::array<std::string, 3>{"B2>1", "B2>2", "B2>3"}));
  EXPECT_EQ(expression.DXF, manager->StyleSheet->DXFs->GetItems(0));
  EXPECT_TRUE(expression.StopIfTrue);
  EXPECT_EQ(expression.Priority, 1);
  EXPECT_EQ(expression.Operator, 255);  // none given
  const TXw12CfRule& between = *first.Rules[1];
  EXPECT_EQ(between.DXF, nullptr);
  // 255 means that no operator was given, as for the expression rule above. Here one is present,
  // and the test only requires that it was recognised.
  EXPECT_NE(between.Operator, 255);
  // The rule with the bad index stays in the list with a null DXF, so one wrong index costs the
  // rule its format but not its place.
  EXPECT_TRUE(Warned("conditional format rule dxfId 9 names none of the 1 differential formats"));

  TXw12ConditionalFormatting& second = *formats.GetItems(1);
  ASSERT_EQ(second.Rules.Count(), 3);
  const TXw12ColorScale& scale = second.Rules[0]->ColorScale;
  ASSERT_EQ(scale.Cfvos.Count(), 3);
  EXPECT_EQ(scale.Cfvos[1]->Val, "50");
  EXPECT_FALSE(scale.Cfvos[1]->Gte);
  // Value objects and colours are two lists matched by position, so a three-point scale needs
  // three of each.
  ASSERT_EQ(scale.Colors.Count(), 3);
  EXPECT_EQ(scale.Colors.GetItems(0).RGB, 0xFFF8696Bu);
  const TXw12DataBar& bar = second.Rules[1]->DataBar;
  EXPECT_EQ(bar.MinLength, 5u);
  EXPECT_FALSE(bar.ShowValue);
  EXPECT_EQ(bar.Color.RGB, 0xFF638EC6u);
  // The ends of the bar are stored in two separate fields. Different types show that the second
  // one did not overwrite the first or get lost.
  EXPECT_NE(bar.Cfvo1.Type, bar.Cfvo2.Type);
  const TXw12IconSet& icons = second.Rules[2]->IconSet;
  EXPECT_TRUE(icons.Reverse);
  ASSERT_EQ(icons.Cfvos.Count(), 3);
  EXPECT_EQ(icons.Cfvos[2]->Val, "67");
}

TEST_F(SheetParts, AWorksheetWithoutProtectionGetsTheStartValues) {
  Read("periphery.xlsx");
  const TXw12SheetProtection& p = *Sheet(1).SheetProtection;
  // A freshly constructed object supplies the expected values, so the test follows the defaults of
  // the class instead of repeating them.
  const TXw12SheetProtection start;
  EXPECT_EQ(p.Password, start.Password);
  EXPECT_EQ(p.Sheet, start.Sheet);
  EXPECT_EQ(p.Objects, start.Objects);
  EXPECT_EQ(p.FormatCells, start.FormatCells);
  EXPECT_EQ(p.InsertRows, start.InsertRows);
  EXPECT_EQ(p.DeleteRows, start.DeleteRows);
  EXPECT_EQ(p.Sort, start.Sort);
  EXPECT_EQ(p.SelectLockedCells, start.SelectLockedCells);
  EXPECT_EQ(p.SelectUnlockedCells, start.SelectUnlockedCells);
  // Fixes one default outright. Without it the comparisons above would also pass if both objects
  // simply had every flag cleared. The first sheet has FormatCells false, so the flag is shown to
  // take both values.
  EXPECT_TRUE(p.FormatCells);
}

TEST_F(SheetParts, TableWithItsFilterColumnsStyleAndQueryTable) {
  Read("periphery.xlsx");
  ASSERT_EQ(Sheet(0).Tables->Count(), 1);
  const TXw12Table& t = *Sheet(0).Tables->GetItems(0);
  EXPECT_EQ(t.RId, "rId1");
  EXPECT_EQ(t.Id, 3u);
  EXPECT_EQ(t.Name, "Table1");
  EXPECT_EQ(t.DisplayName, "Fruit");
  EXPECT_EQ(t.Comment, "c");
  EXPECT_EQ(t.Ref, Area("A1:B4"));
  EXPECT_FALSE(t.TotalsRowShown);
  // Table format ids stay text, unlike the rules and filters above, which are resolved to format
  // objects.
  EXPECT_EQ(t.HeaderRowDxfId, "0");
  EXPECT_EQ(t.ConnectionId, 1u);
  EXPECT_EQ(t.AutoFilter->Ref, Area("A1:B4"));
  // The table has a filter of its own with a single column. The sheet's filter covers the same
  // range but has eight, so the counts tell the two apart.
  ASSERT_EQ(t.AutoFilter->ColumnCount(), 1);
  EXPECT_EQ(t.AutoFilter->Columns(0)->Filters, (std::vector<std::string>{"3"}));
  ASSERT_EQ(t.SortState.Conditions.Count(), 1);
  ASSERT_EQ(t.Columns.Count(), 2);
  EXPECT_EQ(t.Columns[0]->TotalsRowLabel, "Total");
  EXPECT_FALSE(t.Columns[0]->CalculatedColumnFormula.Present);
  const TXw12TableColumn& amount = *t.Columns[1];
  EXPECT_EQ(amount.Name, "Amount");
  EXPECT_EQ(amount.DataDxfId, "0");
  EXPECT_NE(amount.TotalsRowFunction, 0);
  EXPECT_EQ(amount.CalculatedColumnFormula.Text, "Table1[[#This Row],[Amount]]*2");
  // The array flag is stored per formula: false for the calculated column and true for the totals
  // row of the same table column.
  EXPECT_FALSE(amount.CalculatedColumnFormula.Array);
  EXPECT_TRUE(amount.TotalsRowFormula.Array);
  EXPECT_EQ(amount.TotalsRowFormula.Text, "SUM(B2:B4)");
  EXPECT_TRUE(t.StyleInfo.Present);
  EXPECT_EQ(t.StyleInfo.Name, "TableStyleMedium2");
  EXPECT_TRUE(t.StyleInfo.ShowRowStripes);
  // The model holds the query table through an interface that does not show the document. The test
  // casts to the implementing class to reach the root node.
  auto* query = dynamic_cast<TXbdSimpleDOMImpl*>(t.QueryTable.get());
  ASSERT_NE(query, nullptr);
  ASSERT_NE(query->Root(), nullptr);
  EXPECT_EQ(query->Root()->QName(), "queryTable");
  EXPECT_EQ(*query->Root()->Attribute("name"), "Query1");
}

TEST_F(SheetParts, DrawingImagesGoToTheWorkbookWithTheirBytes) {
  Read("periphery.xlsx");
  TXw12GraphicImages& images = manager->GraphicManager->Images;
  // Two of the full sheet; the chartsheet's drawing has none.
  ASSERT_EQ(images.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TXw12GraphicImage& image = *images[i];
    // Image and relationship numbers count from 1 and the list from 0: item 0 is image1.png with
    // rId1, item 1 is image2.png with rId2.
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(image.Bytes, PartBytes("periphery.xlsx", "xl/media/image" + n + ".png"));
    EXPECT_EQ(image.Extension, "png");
    EXPECT_EQ(image.RId, "rId" + n);
    // Both images share this id, while RId changes from image to image. The two ids must not be
    // mixed up.
    EXPECT_EQ(image.SheetRId, "rId1");
    // The path stays relative, as "../media/image1.png", and is not resolved to the full part name
    // used to fetch the bytes above.
    EXPECT_EQ(image.Path, "../media/image" + n + ".png");
  }
  EXPECT_EQ(Sheet(0).Drawing->Bytes, PartBytes("periphery.xlsx", "xl/drawings/drawing1.xml"));
  EXPECT_NE(manager->GraphicManager->Package, nullptr);
}

TEST_F(SheetParts, CommentsWithAuthorsRunsAndTheirShapes) {
  Read("periphery.xlsx");
  TXw12Comments& comments = *Sheet(0).Comments;
  EXPECT_EQ(comments.Authors, (std::vector<std::string>{"Ann", "Bob"}));
  ASSERT_EQ(comments.Count(), 3);

  const TXw12Comment& bob = *comments[0];
  EXPECT_EQ(bob.Col(), 0);
  EXPECT_EQ(bob.Row(), 1);
  EXPECT_EQ(bob.AuthorId, 1);
  // The name comes from the author list by position: AuthorId 1 selects "Bob", although his
  // comment is the first one.
  EXPECT_EQ(bob.Author, "Bob");
  EXPECT_EQ(bob.Text, "Bob: ripe");
  ASSERT_EQ(bob.FontRuns.size(), 2u);
  ASSERT_NE(bob.FontRuns[0].Font, nullptr);
  // The text of the runs is joined into one string and each run keeps its start in it. "Bob:"
  // takes positions 0 to 3, so the run with " ripe" starts at 4.
  EXPECT_EQ(bob.FontRuns[1].Index, 4);
  EXPECT_EQ(bob.FontRuns[1].Font, nullptr);  // "Nofont" is not in the styles part
  EXPECT_EQ(comments[2]->Guid, "{AAAA}");
  EXPECT_EQ(comments[2]->Author, "Ann");

  // Fill colour and anchor from the shape, each number with its default
  // where the shape lacks it.
  struct TCase {
    // The default box starts one column right of and one row above the cell, and ends three
    // columns right of and three rows below it. For B4, column 1 and row 3, that gives Col1 2,
    // Row1 2, Col2 4 and Row2 6. In the case with anchor "2, x" just the first number can be read;
    // the other seven come from the default.
    int index;
    uint32_t fill;
    TXw12CommentAnchor anchor;
  } cases[] = {
      {0, 0xCCFFCC, {1, 15, 0, 2, 3, 15, 4, 16}},
      {1, 0xFFFFE1, {2, 15, 1, 10, 3, 31, 5, 9}},  // "infoBackground [80]"; anchor "2, x"
      {2, 0xFFFFE1, {2, 15, 2, 10, 4, 31, 6, 9}},  // no anchor at B4
  };
  for (const TCase& c : cases) {
    const TXw12Comment& comment = *comments[c.index];
    EXPECT_EQ(comment.FillColor, c.fill) << c.index;
    const TXw12CommentAnchor& a = comment.Anchor;
    // The anchors are compared as lists of eight numbers, so a failure prints both boxes in full
    // and shows which number is off.
    EXPECT_EQ((std::vector<int>{a.Col1, a.Col1Offset, a.Row1, a.Row1Offset, a.Col2, a.Col2Offset, a.Row2,
                                a.Row2Offset}),
              (std::vector<int>{c.anchor.Col1, c.anchor.Col1Offset, c.anchor.Row1, c.anchor.Row1Offset,
                                c.anchor.Col2, c.anchor.Col2Offset, c.anchor.Row2, c.anchor.Row2Offset}))
        << c.index;
    // Each comment owns its shape as a small document whose root is the v:shape element, even
    // where the shape has no anchor.
    auto* shape = dynamic_cast<TXbdSimpleDOMImpl*>(comment.Shape.get());
    ASSERT_NE(shape, nullptr) << c.index;
    ASSERT_NE(shape->Root(), nullptr) << c.index;
    EXPECT_EQ(shape->Root()->QName(), "v:shape");
  }

  // The drawing keeps what is no comment's shape: the layout and the shape
  // of F10, which has no comment.
  auto* vml = dynamic_cast<TXbdSimpleDOMImpl*>(Sheet(0).VmlDrawing.get());
  ASSERT_NE(vml, nullptr);
  ASSERT_NE(vml->Root(), nullptr);
  std::vector<std::string> left;
  for (int i = 0; i < vml->Root()->ChildCount(); ++i) {
    const TXbdSimpleDOMNode& child = *vml->Root()->Child(i);
    // Nodes are listed as the name, plus "#" and the id where there is one. The layout has no id
    // and appears by its name alone.
    left.push_back(child.QName() + (child.Attribute("id") ? "#" + *child.Attribute("id") : ""));
  }
  EXPECT_EQ(left, (std::vector<std::string>{"o:shapelayout", "v:shape#_x0000_s1027"}));
}

TEST_F(SheetParts, UnreadableVmlIsSkippedAndItsCommentsKeepTheDefaultBox) {
  Read("periphery.xlsx");
  TXw12DataWorksheet& sheet = Sheet(4);
  ASSERT_EQ(sheet.Name, "BadVml");
  EXPECT_EQ(Number(sheet, 1, 1), 2);
  // The drawing object still exists after the failed load, but it has no root. Code that uses
  // VmlDrawing must allow for this state.
  EXPECT_EQ(dynamic_cast<TXbdSimpleDOMImpl*>(sheet.VmlDrawing.get())->Root(), nullptr);
  ASSERT_EQ(sheet.Comments->Count(), 1);
  const TXw12Comment& c = *sheet.Comments->GetItems(0);
  EXPECT_EQ(c.Text, "kept");
  EXPECT_EQ(c.Author, "Ann");
  EXPECT_EQ(c.FillColor, 0xFFFFE1u);
  // With no shape to read, the numbers are the default box for a comment at B2: Col1 is 1 + 1,
  // Row1 is 1 - 1, Col2 is 1 + 3 and Row2 is 1 + 3.
  const TXw12CommentAnchor& a = c.Anchor;
  EXPECT_EQ((std::vector<int>{a.Col1, a.Col1Offset, a.Row1, a.Row1Offset, a.Col2, a.Col2Offset, a.Row2, a.Row2Offset}),
            (std::vector<int>{2, 15, 0, 10, 4, 31, 4, 9}));
  // The text is matched character for character, including the part that comes from the XML
  // reader, so rewording that message means changing it here as well.
  EXPECT_TRUE(Warned("VML drawing rId1 skipped: Unexcpected end of file in XML (xl/drawings/vmlDrawing2.vml)"))
      << testing::PrintToString(Warnings());
}

TEST_F(SheetParts, PivotTablesAreLinkedToTheirCache) {
  Read("periphery.xlsx");
  auto* tables = dynamic_cast<TXLSPivotTablesImpl*>(Sheet(0).PivotTables.get());
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl*>(manager->Workbook->PivotCaches.get());
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(caches, nullptr);
  ASSERT_EQ(tables->Count(), 2);
  ASSERT_EQ(caches->Count(), 1);
  EXPECT_EQ(*tables->Items(0)->Table->Root()->Attribute("name"), "Pivot1");
  // Compares pointers: the table must refer to the cache object in the workbook's list, not to one
  // of its own.
  EXPECT_EQ(tables->Items(0)->CacheDefinition, caches->Items(0));
  // Of the two tables just Pivot1 found its cache. The count would be 2 if the unmatched table
  // were counted too.
  EXPECT_EQ(caches->Items(0)->UseCount, 1);
  // cacheId 99 matches no cache: the table is kept without one.
  EXPECT_EQ(*tables->Items(1)->Table->Root()->Attribute("name"), "Pivot2");
  EXPECT_EQ(tables->Items(1)->CacheDefinition, nullptr);
}

TEST_F(SheetParts, MissingPartsAndABadAuthorAreWarningsAndTheCellsLoad) {
  Read("periphery.xlsx");
  // The relationships of this sheet lead to parts that are not in the package. Each one costs its
  // own object and a warning, while the comments part, which does exist, is still read.
  TXw12DataWorksheet& bare = Sheet(1);
  EXPECT_EQ(Number(bare, 0, 0), 1);
  EXPECT_EQ(bare.Tables->Count(), 0);
  EXPECT_TRUE(bare.Drawing->Bytes.empty());
  EXPECT_EQ(dynamic_cast<TXbdSimpleDOMImpl*>(bare.VmlDrawing.get())->Root(), nullptr);
  ASSERT_EQ(bare.Comments->Count(), 1);
  const TXw12Comment& c = *bare.Comments->GetItems(0);
  EXPECT_EQ(c.Text, "whose?");
  // With two authors the valid ids are 0 and 1. The 5 from the file is replaced by -1, so it
  // cannot be used later as an index into the authors.
  EXPECT_EQ(c.AuthorId, -1);
  EXPECT_TRUE(c.Author.empty());
  EXPECT_EQ(c.FillColor, 0xFFFFE1u);
  // Column 0 plus 3, the default box again, since the VML part that could hold an anchor is
  // missing.
  EXPECT_EQ(c.Anchor.Col2, 3);
  EXPECT_EQ(c.Shape, nullptr);
  // Each message must give the object, its id and the cause, and end with the part it concerns, so
  // the tail is compared as well.
  for (const char* text : {
           "table rId1 skipped: Can not find file xl/tables/gone.xml in ZIP (xl/tables/gone.xml)",
           "drawing rId2 skipped: Can not find file xl/drawings/gone.xml in ZIP (xl/drawings/gone.xml)",
           "VML drawing rId3 skipped: Can not find file xl/drawings/gone.vml in ZIP (xl/drawings/gone.vml)",
           "comment authorId 5 names none of the 2 authors (kept without author) (xl/comments2.xml, cell A1)"})
    EXPECT_TRUE(Warned(text)) << text;
}

TEST_F(SheetParts, RelationshipsThatNameNoPartAreWarnings) {
  Read("periphery.xlsx");
  // Index 3 belongs to sheet3.xml because the chartsheet takes index 2 in the list. Here the
  // relationships themselves are missing, not the parts they lead to. With no target to name, the
  // warnings end with the path of the worksheet.
  TXw12DataWorksheet& sheet = Sheet(3);
  ASSERT_EQ(sheet.Name, "NoRels");
  EXPECT_EQ(Number(sheet, 0, 0), 1);
  EXPECT_EQ(sheet.Tables->Count(), 0);
  EXPECT_EQ(sheet.Comments->Count(), 0);
  for (const char* text : {"table rId1 skipped: Can not find Table in OPC (xl/worksheets/sheet3.xml)",
                           "drawing rId2 skipped: Can not find Drawing in OPC (xl/worksheets/sheet3.xml)",
                           "VML drawing rId3 skipped: Can not find VmlDrawing rId3 in OPC (xl/worksheets/sheet3.xml)"})
    EXPECT_TRUE(Warned(text)) << text << testing::PrintToString(Warnings());
}

TEST_F(SheetParts, ChartsheetCopiesItsViewsProtectionAndMarginsOnly) {
  Read("periphery.xlsx");
  TXw12DataWorksheet& chart = Sheet(2);
  EXPECT_TRUE(chart.IsChartSheet);
  EXPECT_EQ(chart.SheetPr->CodeName, "Chart1");
  EXPECT_EQ(chart.SheetPr->TabColor.RGB, 0xFFFF0000u);
  ASSERT_EQ(chart.SheetViews->Count(), 1);
  EXPECT_EQ(chart.SheetViews->GetItems(0)->ZoomScale, 90u);
  EXPECT_TRUE(chart.SheetViews->GetItems(0)->ZoomToFit);
  EXPECT_EQ(chart.SheetProtection->Password, 0x83AF);
  EXPECT_TRUE(chart.SheetProtection->Objects);
  EXPECT_EQ(chart.PageMargins->Footer, 0.6);
  EXPECT_EQ(chart.HeaderFooter->OddFooter, "Chart");
  // Neither the page setup nor the custom views are copied.
  EXPECT_EQ(chart.PageSetup->PaperSize, TXw12PageSetup().PaperSize);
  EXPECT_EQ(chart.PageSetup->Orientation, TXw12PageSetup().Orientation);
  EXPECT_EQ(chart.CustomSheetViews->Count(), 0);
  EXPECT_EQ(chart.Drawing->Bytes, PartBytes("periphery.xlsx", "xl/drawings/drawing2.xml"));
}

TEST_F(SheetParts, ImagesBeyondTheInflateLimitAreSkippedAndTheCellsLoad) {
  // The limit has to be lowered before Read, because it is a default that the archive picks up.
  // TearDown puts the normal value back.
  TXLSZipArchive::SetDefaultInflateLimit(450000);
  Read("big_images.xlsx");
  EXPECT_EQ(Number(Sheet(0), 0, 0), 42);
  ASSERT_EQ(manager->GraphicManager->Images.Count(), 1);
  // The first image, with 300008 bytes, fits under the limit of 450000 and is kept whole. The
  // second is dropped, so the list has one entry and no empty placeholder.
  EXPECT_EQ(manager->GraphicManager->Images[0]->Bytes.size(), 300008u);
  // The match stops after the colon, leaving the stated cause open.
  EXPECT_TRUE(Warned("image rId2 skipped: ")) << testing::PrintToString(Warnings());
}

// Workbooks of real spreadsheet programs (make_reader_realistic_fixtures.sh).
TEST_F(SheetParts, OpenpyxlTableFormatsValidationPanesPrintSettingsAndChartsheet) {
  Read("realistic/periphery_openpyxl.xlsx");
  // The count includes the chartsheet, which is found at index 1 below.
  ASSERT_EQ(manager->Worksheets->Count(), 2);
  TXw12DataWorksheet& fruit = Sheet(0);
  EXPECT_EQ(Number(fruit, 1, 3), 7);
  ASSERT_EQ(fruit.Tables->Count(), 1);
  EXPECT_EQ(fruit.Tables->GetItems(0)->DisplayName, "Fruit");
  EXPECT_EQ(fruit.Tables->GetItems(0)->Columns.Count(), 2);
  EXPECT_EQ(fruit.Tables->GetItems(0)->StyleInfo.Name, "TableStyleMedium9");
  ASSERT_EQ(fruit.ConditionalFormats->Count(), 1);
  ASSERT_EQ(fruit.ConditionalFormats->GetItems(0)->Rules.Count(), 2);
  EXPECT_NE(fruit.ConditionalFormats->GetItems(0)->Rules[0]->DXF, nullptr);
  EXPECT_EQ(fruit.ConditionalFormats->GetItems(0)->Rules[1]->ColorScale.Colors.Count(), 2);
  ASSERT_EQ(fruit.DataValidations->Count(), 1);
  EXPECT_EQ(fruit.DataValidations->GetItems(0)->Formula1, "\"pear,fig,plum\"");
  EXPECT_EQ(fruit.SheetViews->GetItems(0)->Pane.YSplit, 1);
  EXPECT_EQ(fruit.SheetViews->GetItems(0)->Pane.State, 1);  // frozen
  EXPECT_EQ(fruit.PageSetup->PaperSize, 9u);
  EXPECT_EQ(fruit.PageSetup->Orientation, 2);  // landscape
  EXPECT_EQ(fruit.PageMargins->Left, 0.5);
  EXPECT_TRUE(fruit.PrintOptions->GridLines);
  EXPECT_EQ(fruit.HeaderFooter->OddHeader, "&CFruit");
  EXPECT_TRUE(Sheet(1).IsChartSheet);
  EXPECT_EQ(Sheet(1).Name, "Chart");
  EXPECT_FALSE(Sheet(1).Drawing->Bytes.empty());
  // An ordinary workbook must load without a single warning. This also catches a part that is
  // skipped although the model values checked above look right.
  EXPECT_TRUE(Warnings().empty()) << testing::PrintToString(Warnings());
}

TEST_F(SheetParts, LibreOfficeCommentsWithTheirShapesAndAnAutofilter) {
  Read("realistic/periphery_libreoffice.xlsx");
  TXw12DataWorksheet& fruit = Sheet(0);
  EXPECT_EQ(Number(fruit, 1, 2), 5);
  EXPECT_EQ(fruit.AutoFilter->Ref, Area("A1:B4"));
  TXw12Comments& comments = *fruit.Comments;
  ASSERT_EQ(comments.Count(), 2);
  EXPECT_EQ(comments[0]->Text, "ripe");
  EXPECT_EQ(comments[0]->Author, "Ann");
  EXPECT_EQ(comments[1]->Text, "checked");
  EXPECT_EQ(comments[1]->Author, "Bob");
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(comments[i]->Shape, nullptr) << i;
    // This colour differs from the default 0xFFFFE1, so it must have been read from the shape.
    EXPECT_EQ(comments[i]->FillColor, 0xFFFFC0u) << i;
  }
  // The default offset is 15, so 23 shows that the anchor was read from the shape too.
  EXPECT_EQ(comments[0]->Anchor.Col1Offset, 23);
  auto* vml = dynamic_cast<TXbdSimpleDOMImpl*>(fruit.VmlDrawing.get());
  ASSERT_NE(vml, nullptr);
  ASSERT_NE(vml->Root(), nullptr);
  // Both shapes belong to comments and were moved to them, so no v:shape may remain in the
  // drawing.
  for (int i = 0; i < vml->Root()->ChildCount(); ++i) EXPECT_NE(vml->Root()->Child(i)->QName(), "v:shape");
  EXPECT_TRUE(Warnings().empty()) << testing::PrintToString(Warnings());
}

}  // namespace
