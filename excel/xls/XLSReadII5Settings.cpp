// The record reader's handlers of workbook and sheet settings: calculation
// and workbook properties, protection, views, panes and selections, sheet
// options, headers and footers, page setup, margins, print options and page
// breaks. None of them reaches the rows of an import; a field missing at the
// end of a record reads as zero.
#include <algorithm>
#include <cstring>

#include "excel/xls/BIFF5.h"
#include "excel/xls/BIFF_Utils5.h"
#include "excel/xls/XLSReadII5.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Manager5.h"
#include "excel/model/Xw12Utils5.h"

namespace {
// Hands out the sheet's first view and creates it if there is none yet, so the window, pane and
// selection records share one view whichever of them comes first.
TXw12SheetView* FirstView(TXw12DataWorksheet* ws) {
  if (ws->SheetViews->Count() == 0) return ws->SheetViews->Add();
  return ws->SheetViews->GetItems(0);
}
}  // namespace

// Applies the record in FBuf to the model, chosen by its id. FCurrWS decides the target: sheet
// records are dropped while it is null, and some workbook records are dropped or go elsewhere
// while it is set. Fields come through W, B, D and F, so a short record yields zeros instead of
// failing.
bool TXLSReadII::RecSetting() {
  TXw12DataWorkbook* wb = FManager->Workbook.get();
  TXw12DataWorksheet* ws = FCurrWS;
  const TExcelVersion v = FXLS->Version;
  // Worked out once for all on/off records. Only the exact value 1 counts as on; an empty record
  // reads as 0 and so as off.
  const bool flag = W(0) == 1;
  switch (FHeader.RecID) {
    case 0x000C: wb->CalcPr->IterateCount = W(0); break;
    case 0x000D:
      // The signed cast turns the stored 0xFFFF into -1. Any value other than -1, 0 or 1 leaves
      // CalcMode as it was.
      switch (static_cast<int16_t>(W(0))) {
        case -1: wb->CalcPr->CalcMode = 2; break;
        case 0: wb->CalcPr->CalcMode = 0; break;
        case 1: wb->CalcPr->CalcMode = 1; break;
        default: break;
      }
      break;
    case 0x000E: wb->CalcPr->FullPrecision = flag; break;
    case 0x000F: wb->CalcPr->RefMode = W(0) == 0 ? 1 : 0; break;
    case 0x0010: wb->CalcPr->IterateDelta = F(0); break;
    case 0x0011: wb->CalcPr->Iterate = flag; break;
    case 0x005F: wb->CalcPr->CalcOnSave = flag; break;
    case 0x0022: wb->WorkbookPr->Date1904 = flag; break;
    case 0x0040: wb->WorkbookPr->BackupFile = flag; break;
    case 0x00DA:
      // Bit 0 means "do not save", hence the negation; bits 5 and 6 hold the update mode. For
      // 0x0041 the values are not saved and UpdateLinks is (0x41 >> 5) & 3 = 2.
      wb->WorkbookPr->SaveExternalLinkValues = !(W(0) & 1);
      wb->WorkbookPr->UpdateLinks = static_cast<uint8_t>((W(0) >> 5) & 3);
      break;
    case 0x01B7: wb->WorkbookPr->RefreshAllConnections = flag; break;
    case 0x0019: wb->WorkbookProtection->LockWindows = flag; break;
    case 0x0013:
      // Workbook and sheet passwords use the same record id, so only the current sheet tells them
      // apart.
      if (ws) ws->SheetProtection->Password = W(0);
      else wb->WorkbookProtection->WorkbookPassword = W(0);
      break;
    case 0x005C: {
      if (v >= xvExcel97) {
        const uint32_t count = W(0);
        if (Size() >= 3) {
          // The character count is doubled for 16-bit text and then capped by the data present:
          // count 112 with 8-bit text in a 112-byte record gives 109 bytes. The size test above
          // keeps Size() - 3 from wrapping. The view passed on starts at the flag byte, hence 1 +
          // bytes.
          const uint32_t bytes = std::min<uint32_t>(count * ((B(2) & 1) ? 2u : 1u), Size() - 3);
          wb->WriteAccessUser = StringBodyToText(
              std::string_view(reinterpret_cast<const char*>(Data() + 2), 1 + bytes), static_cast<int>(count));
        }
      } else {
        // The older form has a one-byte length and code page text. An empty record gives length 0.
        const uint32_t count = std::min<uint32_t>(B(0), Size() > 0 ? Size() - 1 : 0);
        wb->WriteAccessUser = Ansi(std::string_view(reinterpret_cast<const char*>(Data() + 1), count));
      }
      while (!wb->WriteAccessUser.empty() && wb->WriteAccessUser.back() == ' ') wb->WriteAccessUser.pop_back();
      break;
    }
    case 0x003D: {
      if (v < xvExcel97 || ws) break;
      if (wb->BookViews->Count() == 0) wb->BookViews->Add();
      TXw12BookView* bv = wb->BookViews->GetItems(0);
      bv->XWindow = W(0), bv->YWindow = W(2), bv->WindowWidth = W(4), bv->WindowHeight = W(6);
      bv->TabRatio = W(16), bv->ActiveTab = W(10), bv->FirstSheet = W(12);
      const uint8_t o = B(8);
      bv->Visibility = (o & 1) ? 1 : 0;
      bv->Minimized = o & 2;
      bv->ShowHorizontalScroll = o & 8;
      bv->ShowVerticalScroll = o & 0x10;
      bv->ShowSheetTabs = o & 0x20;
      break;
    }
    case 0x023E: {
      if (v < xvExcel50 || !ws) break;
      // Before BIFF8 these bytes are not used as zoom values. Clearing them makes the reads below
      // give 0 for the layout zoom and the default of 100 for the normal one.
      if (v < xvExcel97)
        for (uint32_t i = 10; i < 16 && i < Size(); ++i) FBuf[i] = 0;
      TXw12SheetView* view = FirstView(ws);
      const uint16_t o = W(0);
      view->TopLeftCell = TXLSAreaRec{W(2), W(2), W(4), W(4)};
      view->ColorId = D(6);
      view->ZoomScale = W(12) ? W(12) : 100;
      view->ZoomScaleSheetLayoutView = W(10);
      view->ShowFormulas = o & 1;
      view->ShowGridLines = o & 2;
      view->ShowRowColHeaders = o & 4;
      view->ShowZeros = o & 0x10;
      view->DefaultGridColor = o & 0x20;
      view->RightToLeft = o & 0x40;
      view->ShowOutlineSymbols = o & 0x80;
      view->TabSelected = o & 0x200;
      // The frozen state is only set here, and the pane record does not touch it, so the two
      // records may come in either order.
      if (o & 8) view->Pane.State = 1;  // frozen
      if (o & 0x800) ws->CustomSheetViews->Add()->ShowPageBreaks = true;
      break;
    }
    case 0x0041: {
      if (!ws) break;
      TXw12Pane& pane = FirstView(ws)->Pane;
      pane.HasPane = true;
      pane.ActivePane = B(8);
      pane.XSplit = W(0) / 20.0;
      pane.YSplit = W(2) / 20.0;
      pane.TopLeftCell = TXLSAreaRec{W(4), W(4), W(6), W(6)};
      break;
    }
    case 0x001D: {
      if (v < xvExcel50 || !ws) break;
      TXw12SheetView* view = FirstView(ws);
      TXw12Selection* sel = view->Selections.Add();
      sel->Pane = B(0);
      sel->ActiveCell = TXLSAreaRec{W(1), W(1), W(3), W(3)};
      sel->ActiveCellId = W(5);
      // Ranges of 6 bytes follow a 9-byte head. A 20-byte record has room for (20 - 9) / 6 = 1
      // range, whatever count it claims.
      const uint32_t available = Size() >= 9 ? (Size() - 9) / 6 : 0;
      const uint32_t count = std::min<uint32_t>(W(7), available);
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = 9 + 6 * i;
        const int r1 = W(at), r2 = W(at + 2), c1 = B(at + 4), c2 = B(at + 5);
        // The initial Sqref is cleared only once a real range is at hand, so a record without
        // ranges keeps it.
        if (i == 0) sel->Sqref.Clear();
        sel->Sqref.Add(c1, r1, c2, r2);
      }
      break;
    }
    case 0x0081: {
      if (v < xvExcel50 || !ws) break;
      const uint8_t b0 = B(0), b1 = B(1);
      ws->SheetPr->PageSetUpPr.AutoPageBreaks = b0 & 1;
      ws->SheetPr->PageSetUpPr.FitToPage = b1 & 1;
      ws->SheetPr->OutlinePr.ApplyStyles = b0 & 0x20;
      ws->SheetPr->OutlinePr.SummaryBelow = b0 & 0x40;
      ws->SheetPr->OutlinePr.SummaryRight = b0 & 0x80;
      break;
    }
    case 0x0862:
      // Without the size test a missing colour would read as index 0 and be applied as if it were
      // real.
      if (ws && Size() >= 20) SetIndexColor(static_cast<int>(D(16) & 0x7F), ws->SheetPr->TabColor, FManager->StyleSheet->Palette);
      break;
    case 0x0867:
      if (ws && W(12) == 2) {
        const uint32_t o = static_cast<uint32_t>(B(19)) | static_cast<uint32_t>(B(20)) << 8;
        TXw12SheetProtection& p = *ws->SheetProtection;
        // The array order is the bit order of the option word, so entries must not be rearranged.
        // With o = 5, Objects and FormatCells become true and the other thirteen false.
        bool* bits[] = {&p.Objects, &p.Scenarios, &p.FormatCells, &p.FormatColumns, &p.FormatRows,
                        &p.InsertColumns, &p.InsertRows, &p.InsertHyperlinks, &p.DeleteColumns, &p.DeleteRows,
                        &p.SelectLockedCells, &p.Sort, &p.AutoFilter, &p.PivotTables, &p.SelectUnlockedCells};
        for (int i = 0; i < 15; ++i) *bits[i] = (o >> i) & 1;
      }
      break;
    case 0x0055:
      if (v >= xvExcel50 && ws) ws->SheetFormatPr->DefaultColWidth = W(0);
      break;
    case 0x0225:
      if (v >= xvExcel50 && ws) ws->SheetFormatPr->DefaultRowHeight = W(2);
      break;
    case 0x0014:
    case 0x0015: {
      if (v < xvExcel97 || !ws || Size() < 3) break;
      const uint32_t count = W(0);
      // The same cap as for the user name: count 10 of 16-bit text in a 15-byte record gives
      // min(20, 12) = 12 bytes.
      const uint32_t bytes = std::min<uint32_t>(count * ((B(2) & 1) ? 2u : 1u), Size() - 3);
      const std::string text =
          StringBodyToText(std::string_view(reinterpret_cast<const char*>(Data() + 2), 1 + bytes), static_cast<int>(count));
      if (FHeader.RecID == 0x0014) ws->HeaderFooter->OddHeader = text;
      else ws->HeaderFooter->OddFooter = text;
      break;
    }
    case 0x00A1: {
      if (!ws) break;
      TXw12PageSetup& ps = *ws->PageSetup;
      const uint16_t o = W(10);
      ps.PaperSize = W(0), ps.Scale = W(2), ps.FirstPageNumber = W(4), ps.FitToWidth = W(6), ps.FitToHeight = W(8);
      ps.HorizontalDpi = W(12), ps.VerticalDpi = W(14), ps.Copies = W(32);
      ws->PageMargins->Header = F(16);
      ws->PageMargins->Footer = F(24);
      ps.PageOrder = o & 1;
      ps.Orientation = (o & 2) ? 1 : 2;
      ps.BlackAndWhite = o & 8;
      ps.Draft = o & 0x10;
      // Bit 0x200 matters only together with 0x20: 0x220 gives 2, 0x20 gives 1, and 0x200 alone
      // gives 0.
      ps.CellComments = (o & 0x20) ? ((o & 0x200) ? 2 : 1) : 0;
      ps.Errors = static_cast<uint8_t>((o >> 10) & 3);
      // This bit marks the printer fields as not set, so defaults replace them. It has to come
      // after the assignments above, which would otherwise overwrite the defaults; the fit, first
      // page and margin values stay as read.
      if (o & 4) {
        ps.PaperSize = 9, ps.Scale = 100, ps.HorizontalDpi = 600, ps.VerticalDpi = 600, ps.Copies = 1;
        ps.Orientation = 1;
      }
      break;
    }
    case 0x0026:
    case 0x0027:
    case 0x0028:
    case 0x0029: {
      if (v < xvExcel50 || !ws) break;
      // Ordered by record id, which serves as the index: 0x0028 - 0x0026 = 2 picks Top.
      double* m[] = {&ws->PageMargins->Left, &ws->PageMargins->Right, &ws->PageMargins->Top, &ws->PageMargins->Bottom};
      *m[FHeader.RecID - 0x0026] = F(0);
      break;
    }
    case 0x002A: if (ws) ws->PrintOptions->Headings = flag; break;
    case 0x002B: if (ws) ws->PrintOptions->GridLines = flag; break;
    case 0x0083: if (ws) ws->PrintOptions->HorizontalCentered = flag; break;
    case 0x0084: if (ws) ws->PrintOptions->VerticalCentered = flag; break;
    case 0x0082: if (ws) ws->PrintOptions->GridLinesSet = flag; break;
    case 0x001B:
    case 0x001A: {
      if (!ws || v < xvExcel50) break;
      TXw12PageBreaks* breaks = FHeader.RecID == 0x001B ? ws->RowBreaks.get() : ws->ColBreaks.get();
      // From BIFF8 on an entry has a position and an extent, three words; earlier it has the
      // position alone. The entry size also limits the count: 14 bytes hold two entries of 6 or
      // six of 2.
      const uint32_t size = v >= xvExcel97 ? 6u : 2u;
      const uint32_t available = Size() >= 2 ? (Size() - 2) / size : 0;
      const uint32_t count = std::min<uint32_t>(W(0), available);
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = 2 + size * i;
        TXw12Break* b = breaks->Add();
        // The test for zero keeps the subtraction from wrapping: 5 becomes 4, and 0 stays 0.
        b->Id = W(at) > 0 ? W(at) - 1u : 0;
        if (v >= xvExcel97) {
          b->Min = W(at + 2) > 0 ? W(at + 2) - 1u : 0;
          b->Max = W(at + 4) > 0 ? W(at + 4) - 1u : 0;
        } else {
          // The older entry has no extent, so the break spans the full range.
          b->Min = 0, b->Max = 0xFFFF;
        }
        b->Man = true;
      }
      break;
    }
    // Kept undecoded; the explicit length preserves zero bytes inside the data.
    case 0x005B: FXLS->FileSharing.assign(reinterpret_cast<const char*>(Data()), Size()); break;
    // Only an id not listed above gives false. A record dropped for its version, its size or the
    // lack of a sheet still counts as handled.
    default: return false;
  }
  return true;
}
