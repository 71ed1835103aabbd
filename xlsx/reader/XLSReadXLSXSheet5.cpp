// Worksheet parts: cells, rows, columns, merged cells and hyperlinks are
// handed over one by one while the part is parsed (one reused element object
// each) and written straight into the sheet's cell store and lists; the
// sheet-level elements follow once the part is parsed.
//
// One odd cell never rejects the workbook: a value that does not convert to
// its cell type is kept as text, a position that does not parse skips the
// cell, a format outside the cell formats gives format 0, each with a
// warning. Only a missing or damaged part ends the load.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/UDateTimeUtil.h"
#include "excel/model/XLSFormulaHandler5.h"
#include "xbdDocXLSX.h"
#include "XLSReadXLSX5.h"

// --- shared formulas and formula areas --------------------------------------

TXLSSharedFormula* TXLSSharedFormulaList::AddFormula(int32_t si, int32_t row, int32_t col, const uint8_t* tokens,
                                                     int32_t tokensLen, const TXLSAreaRec& area,
                                                     std::string_view text) {
  auto master = std::make_unique<TXLSSharedFormula>();
  master->Row = row;
  master->Col = col;
  master->Area = area;
  master->Text = std::string(text);
  if (tokens && tokensLen > 0) master->Tokens.assign(tokens, tokens + tokensLen);
  TXLSSharedFormula* result = master.get();
  FItems[si] = std::move(master);
  return result;
}

TXLSSharedFormula* TXLSSharedFormulaList::Items(int32_t si) const {
  const auto it = FItems.find(si);
  return it == FItems.end() ? nullptr : it->second.get();
}

void TXLSXFormulaAreaIndex::Added(int index) {
  FPending.emplace(FAreas.GetItems(index)->GetRow1(), index);
  FDirty = true;
}

void TXLSXFormulaAreaIndex::Clear() {
  FPending.clear();
  FActive.clear();
  FByCol.clear();
  FRow = -1;
  FDirty = false;
}

// Cells come row by row, so the areas are taken up once each as their first
// row is reached and dropped after their last; a row that goes back starts
// over from every area.
void TXLSXFormulaAreaIndex::MoveTo(int32_t row) {
  if (row < FRow) {
    FPending.clear();
    FActive.clear();
    for (int i = 0; i < FAreas.Count(); ++i) FPending.emplace(FAreas.GetItems(i)->GetRow1(), i);
  }
  while (!FPending.empty() && FPending.begin()->first <= row) {
    FActive.push_back(FPending.begin()->second);
    FPending.erase(FPending.begin());
  }
  std::erase_if(FActive, [&](int i) { return FAreas.GetItems(i)->GetRow2() < row; });
  std::sort(FActive.begin(), FActive.end());
  FByCol.clear();
  for (int i : FActive) FByCol.emplace(FAreas.GetItems(i)->GetCol1(), i);  // the first added wins
  FRow = row;
  FDirty = false;
}

int TXLSXFormulaAreaIndex::Find(int32_t col, int32_t row) {
  if (FAreas.Count() == 0) return -1;
  if (row != FRow || FDirty) MoveTo(row);
  auto it = FByCol.upper_bound(col);
  if (it == FByCol.begin()) return -1;
  --it;
  return FAreas.GetItems(it->second)->CellInArea(col, row) ? it->second : -1;
}

// --- value texts --------------------------------------------------------------

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A finite decimal number with "." as the separator, whatever the locale.
bool ParseNumber(std::string_view text, double& value) {
  std::string_view s = Trim(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(value);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// true, false, 1, 0, t, f in any letter case.
bool ParseBoolean(std::string_view text, bool& value) {
  const std::string_view s = Trim(text);
  for (const char* t : {"true", "1", "t"})
    if (EqualsNoCase(s, t)) return value = true, true;
  for (const char* f : {"false", "0", "f"})
    if (EqualsNoCase(s, f)) return value = false, true;
  return false;
}

bool ParseIndex(std::string_view text, int32_t& value) {
  const std::string_view s = Trim(text);
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && value >= 0;
}

// Digits at s[i..i+n) as a number; false when they are not all digits.
bool Digits(std::string_view s, size_t i, size_t n, int& value) {
  if (i + n > s.size()) return false;
  value = 0;
  for (size_t k = i; k < i + n; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    value = value * 10 + (s[k] - '0');
  }
  return true;
}

// "hh:mm[:ss[.fff]]" at s[i..], as a fraction of a day; i moves past it.
bool ParseTime(std::string_view s, size_t& i, double& fraction) {
  int h = 0, m = 0, sec = 0;
  if (!Digits(s, i, 2, h) || i + 2 >= s.size() || s[i + 2] != ':' || !Digits(s, i + 3, 2, m)) return false;
  i += 5;
  double seconds = 0;
  if (i < s.size() && s[i] == ':') {
    if (!Digits(s, i + 1, 2, sec)) return false;
    i += 3;
    seconds = sec;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
      size_t k = i + 1;
      double scale = 0.1;
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') {
        seconds += (s[k] - '0') * scale;
        scale /= 10;
        ++k;
      }
      if (k == i + 1) return false;
      i = k;
    }
  }
  if (h > 24 || m > 59 || seconds >= 60 || (h == 24 && (m > 0 || seconds > 0))) return false;
  fraction = (h * 3600.0 + m * 60.0 + seconds) / 86400.0;
  return true;
}

// An ISO 8601 date, time or date-time as a serial number of the workbook's
// date system; a zone ("Z", "+01:00") is accepted and not applied: the
// workbook shows wall-clock times.
bool ParseIsoDate(std::string_view text, bool date1904, double& serial) {
  const std::string_view s = Trim(text);
  size_t i = 0;
  double days = 0;
  bool hasDate = false;
  int y = 0, mo = 0, d = 0;
  if (s.size() >= 10 && s[4] == '-' && Digits(s, 0, 4, y) && Digits(s, 5, 2, mo) && s[7] == '-' &&
      Digits(s, 8, 2, d)) {
    TDateTime value = 0;
    if (!TryEncodeDate(y, mo, d, value)) return false;
    days = value;
    hasDate = true;
    i = 10;
    if (i < s.size() && (s[i] == 'T' || s[i] == ' ')) ++i;
    else if (i != s.size()) return false;
  }
  double fraction = 0;
  if (i < s.size()) {
    if (!ParseTime(s, i, fraction)) return false;
    if (i < s.size() && s[i] == 'Z') {
      ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      int zh = 0, zm = 0;
      if (!Digits(s, i + 1, 2, zh)) return false;
      i += 3;
      if (i < s.size() && s[i] == ':') ++i;
      if (i < s.size() && !Digits(s, i, 2, zm)) return false;
      if (i < s.size()) i += 2;
    }
    if (i != s.size()) return false;
  } else if (!hasDate) {
    return false;
  }
  if (hasDate) {
    if (date1904) {
      days -= 1462;  // 1 January 1904
      if (days < 0) return false;
    } else {
      // The 1900 system counts a 29 February 1900; days before March are one
      // less than the calendar gives (1900-01-01 is serial 1, 1900-02-28
      // serial 59, 1900-03-01 serial 61), as the cell texts read them back.
      if (days < 61) days -= 1;
      if (days < 1) return false;
    }
  }
  serial = days + fraction;
  return true;
}

}  // namespace

struct TXLSReadXLSX::TCellValue {
  enum TKind : uint8_t { None, Boolean, Number, Error, SharedString, Text };
  TKind Kind = None;
  bool BooleanValue = false;
  double NumberValue = 0;
  TXw12CellError ErrorValue = errUnknown;
  int32_t Index = 0;
  std::string_view TextValue;
  // The block TextValue views when the store may take it over (an inline
  // string's text).
  TTextBlock* TextBlock = nullptr;
};

// --- the worksheet part ---------------------------------------------------------

void TXLSReadXLSX::ReadWorksheet(std::string_view rId) {
  FPart.clear();
  std::string path;
  std::unique_ptr<TStream> stream = Package->OpenWorksheet(rId, path);
  ReadWorksheetPart(*stream, path);
  ReadSheetPivotTables(rId);
  stream.reset();
  Package->CloseSheet();
  ReadComments(rId);
}

namespace {

// An area or a single cell; false for a text that is neither.
bool ParseArea(std::string_view text, TXLSAreaRec& area) {
  if (text.find(':') != std::string_view::npos)
    return AreaStrToColRow(text, area.Col1, area.Row1, area.Col2, area.Row2) && area.Col1 <= area.Col2 &&
           area.Row1 <= area.Row2;
  if (!RefStrToColRow(text, area.Col1, area.Row1)) return false;
  area.Col2 = area.Col1;
  area.Row2 = area.Row1;
  return true;
}

}  // namespace

void TXLSReadXLSX::ClearFormulaAreas() {
  FormulaAreas->Clear();
  FormulaAreaKinds.clear();
  FAreaIndex->Clear();
}

void TXLSReadXLSX::ReadWorksheetPart(TStream& stream, std::string_view partPath) {
  FPart = std::string(partPath);
  SharedFormulas->Clear();
  ClearFormulaAreas();
  FNextRow = 0;
  FNextCol = 0;
  TXBDDocXLSX doc;
  doc.Errors().SetOnError([this](TXbdPErrors& errors) { XmlError(errors); });
  TCT_Worksheet& ws = doc.Worksheet();
  doc.OnCol = [this](TCT_Col& col) { ReadCol(col); };
  ws.sheetData.OnRow = [this](TCT_Row& row) { ReadRow(row); };
  ws.sheetData.row.OnCell = [this](TCT_Cell& cell) { ReadCell(cell); };
  ws.mergeCells.OnMergeCell = [this](TCT_MergeCell& mergeCell) { ReadMergeCell(mergeCell); };
  ws.hyperlinks.OnHyperlink = [this](TCT_Hyperlink& hyperlink) { ReadHyperlink(hyperlink); };
  FRow = &ws.sheetData.row;
  try {
    doc.LoadFromStream(stream);
  } catch (...) {
    FRow = nullptr;
    throw;
  }
  FRow = nullptr;
  // A part of no XML (empty, only blanks, plain text) or of another root is
  // a damaged sheet, not an empty one.
  if (!ws.Present()) throw EXLSXPartError("Part \"" + FPart + "\" holds no worksheet");

  // The declared dimension as the file gives it; all -1 when it is missing,
  // empty or does not parse. The area read follows the cells (the model's
  // rule).
  TXLSAreaRec dimension;
  if (ws.dimension.Present() && !ws.dimension.ref.empty() && !ParseArea(ws.dimension.ref, dimension)) {
    Skips.Skip("dimension", FPart, [&] { return "dimension \"" + ws.dimension.ref + "\" not read"; });
    dimension = TXLSAreaRec{};
  }
  Worksheet->SetDimension(dimension);
  ReadSheetSettings(ws);
  SharedFormulas->Clear();
  ClearFormulaAreas();
  Skips.EndPart(FPart);
}

// --- cells ----------------------------------------------------------------------

template <class F>
void TXLSReadXLSX::CellSkip(std::string_view kind, int col, int row, F&& what) {
  Skips.SkipAt(kind, FPart, what, [&] { return ColRowToRefStr(col, row); });
}

// The cell's position from r, else the cell after the previous one of its
// row; false (and a warning) when there is none on the sheet.
bool TXLSReadXLSX::CellPosition(const TCT_Cell& cell, int& col, int& row) {
  if (!cell.r.empty()) {
    if (!RefStrToColRow(cell.r, col, row)) {
      Skips.Skip("cell reference", FPart, [&] { return "cell with the reference \"" + cell.r + "\" skipped"; });
      return false;
    }
  } else {
    row = FRow && FRow->r > 0 ? FRow->r - 1 : FNextRow;
    col = FNextCol;
    if (row > XLS_MAXROW || col > XLS_MAXCOL) {
      Skips.Skip("cell reference", FPart, [&] {
        return "cell without reference beyond the sheet (row " + std::to_string(row + 1) + ", column " +
               std::to_string(col + 1) + ") skipped";
      });
      FNextCol = col + 1;
      return false;
    }
  }
  FNextCol = col + 1;
  return true;
}

// The cell format, or format 0 with a warning. What names the item ("cell",
// "row", "column"); rows and columns add their 1-based Number.
int TXLSReadXLSX::CheckedXF(int32_t xf, const char* what, int number, int col, int row) {
  const int count = Manager->StyleSheet->CellXFs->Count();
  if (xf >= 0 && xf < count) return xf;
  auto text = [&] {
    return std::string(what) + (number > 0 ? " " + std::to_string(number) : std::string()) + " format " +
           std::to_string(xf) + " is not one of the " + std::to_string(count) + " cell formats; format 0 used";
  };
  if (col >= 0)
    CellSkip("cell format", col, row, text);
  else
    Skips.Skip("cell format", FPart, text);
  return 0;
}

// The cell's value by its type. A value that does not convert becomes text
// with a warning; a cell without value gives None. In a formula cell a
// shared string is resolved to its text.
void TXLSReadXLSX::ResolveValue(TCT_Cell& cell, bool formula, int col, int row, TCellValue& value) {
  value.Kind = TCellValue::None;
  const std::string_view v = cell.v;
  auto asText = [&](std::string_view kind, const char* typeName) {
    CellSkip(kind, col, row, [&] {
      return std::string(typeName) + " value \"" + std::string(v) + "\" does not convert, kept as text";
    });
    value.Kind = TCellValue::Text;
    value.TextValue = v;
  };
  auto decoded = [&](std::string_view text) -> std::string_view {
    if (!XLSXNeedsDecoding(text)) return text;
    FText = XLSXDecodeText(text);
    return FText;
  };
  switch (cell.t) {
    case 0:  // b, and any type the binding does not know
      if (v.empty()) return;
      if (ParseBoolean(v, value.BooleanValue)) {
        value.Kind = TCellValue::Boolean;
      } else {
        asText("boolean value", "boolean");
      }
      return;
    case 2:  // d
      if (v.empty()) return;
      if (ParseIsoDate(v, Manager->Workbook->WorkbookPr->Date1904, value.NumberValue)) {
        value.Kind = TCellValue::Number;
      } else {
        asText("date value", "date");
      }
      return;
    case 3:  // e
      if (v.empty()) return;
      value.ErrorValue = ErrorTextToCellError(v);
      if (value.ErrorValue != errUnknown) {
        value.Kind = TCellValue::Error;
      } else {
        CellSkip("error text", col, row, [&] { return "error text \"" + std::string(v) + "\" kept as text"; });
        value.Kind = TCellValue::Text;
        value.TextValue = v;
      }
      return;
    case 4: {  // s
      if (v.empty()) return;
      const TXw12DataSST& sst = *Manager->SST;
      if (!ParseIndex(v, value.Index) || value.Index >= sst.Count()) {
        CellSkip("shared string index", col, row, [&] {
          return "shared string index \"" + std::string(v) + "\" is not one of the " + std::to_string(sst.Count()) +
                 " shared strings; cell left blank";
        });
        return;
      }
      if (formula) {
        value.Kind = TCellValue::Text;
        value.TextValue = sst.Item(value.Index) ? sst.ItemText(value.Index) : std::string_view();
      } else {
        value.Kind = TCellValue::SharedString;
      }
      return;
    }
    case 5:  // str
      if (v.empty()) return;
      value.Kind = TCellValue::Text;
      value.TextValue = decoded(v);
      return;
    case 6: {  // inlineStr: the text of is, its runs joined when it has runs
      if (!cell.is.Present()) {
        if (v.empty()) return;
        value.Kind = TCellValue::Text;
        value.TextValue = decoded(v);
        return;
      }
      value.Kind = TCellValue::Text;
      if (cell.is.r.Count() == 0) {
        // Decoded where it stands, so that the string table can take the
        // text's block over (a long text is held once).
        if (XLSXNeedsDecoding(cell.is.t)) XLSXDecodeTextInPlace(cell.is.t);
        value.TextValue = cell.is.t;
        value.TextBlock = &cell.is.t;
        return;
      }
      // The plain text before the first run starts the value.
      std::string joined(cell.is.t.View());
      for (int i = 0; i < cell.is.r.Count(); ++i) joined += cell.is.r.Items(i)->t.View();
      FText = XLSXDecodeText(joined);
      value.TextValue = FText;
      return;
    }
    default:  // n
      if (v.empty()) return;
      if (ParseNumber(v, value.NumberValue)) {
        value.Kind = TCellValue::Number;
      } else {
        asText("number value", "number");
      }
      return;
  }
}

void TXLSReadXLSX::StorePlain(int col, int row, int xf, const TCellValue& value) {
  TXLSCellMMU& cells = *Worksheet->Cells;
  switch (value.Kind) {
    case TCellValue::None: cells.StoreBlank(col, row, xf); break;
    case TCellValue::Boolean: cells.StoreBoolean(col, row, value.BooleanValue, xf); break;
    case TCellValue::Number: cells.StoreFloat(col, row, value.NumberValue, xf); break;
    case TCellValue::Error: cells.StoreError(col, row, value.ErrorValue, xf); break;
    case TCellValue::SharedString:
      if (Manager->SST->Item(value.Index))
        cells.StoreStringIndex(col, row, value.Index, xf);
      else
        cells.StoreString(col, row, std::string_view(), xf);
      break;
    case TCellValue::Text:
      if (value.TextBlock)
        cells.StoreString(col, row, *value.TextBlock, xf);
      else
        cells.StoreString(col, row, value.TextValue, xf);
      break;
  }
}

// The area of an array or data-table master (the master cell alone when its
// ref does not parse), with the master's position attached.
TXLSAreaRec TXLSReadXLSX::AddFormulaArea(const TCT_CellFormula& f, int col, int row) {
  TXLSAreaRec a;
  if (!ParseArea(f.ref, a)) SetCellArea(col, row, a);
  FormulaAreas->Add(a);
  const int index = FormulaAreas->Count() - 1;
  FormulaAreas->Attach(index, std::make_unique<TCellAreaImpl>(col, row, col, row));
  FormulaAreaKinds.push_back(f.t == 1 ? 1 : 0);
  FAreaIndex->Added(index);
  return a;
}

// A formula cell (Area < 0) or a cell inside array or data-table area Area.
void TXLSReadXLSX::StoreFormulaCell(TCT_Cell& cell, int col, int row, int xf, int area) {
  TXLSFormulaHelper& h = *Worksheet->Cells->FormulaHelper();
  h.Clear();
  h.Col = col;
  h.Row = row;
  h.XF = xf;
  if (area >= 0) {
    const auto* master = static_cast<const TCellAreaImpl*>(FormulaAreas->GetAttached(area));
    h.MasterCol = static_cast<uint16_t>(master->Col1);
    h.MasterRow = master->Row1;
    h.FormulaType = FormulaAreaKinds[static_cast<size_t>(area)] == 1 ? xcftArrayChild : xcftDataTableChild;
  } else {
    TCT_CellFormula& f = cell.f;
    switch (f.t) {
      case 1:    // array
      case 2: {  // dataTable
        const uint8_t kind = f.t == 1 ? 1 : 0;
        const TXLSAreaRec a = AddFormulaArea(f, col, row);
        h.SetRefArea(a.Col1, a.Row1, a.Col2, a.Row2);
        h.SetText(f.Text);
        if (kind == 1) {
          h.FormulaType = xcftArray;
        } else {
          h.FormulaType = xcftDataTable;
          h.IsDataTable = true;
          h.DataTableFlags = static_cast<uint8_t>((f.del1 ? 1 : 0) | (f.del2 ? 2 : 0) | (f.dt2D ? 4 : 0) |
                                                  (f.dtr ? 8 : 0));
          if (!f.r1.empty()) {
            h.SetR1(f.r1);
            if (!f.r2.empty()) h.SetR2(f.r2);
          }
        }
        break;
      }
      case 3:  // shared
        if (!f.Text.empty()) {
          std::string text = f.Text;
          std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
          std::vector<uint8_t> tokens;
          if (FormulaHandler) FormulaHandler->EncodeFormula(text, tokens, Worksheet->TIndexObject::Index);
          TXLSAreaRec a;
          if (!ParseArea(f.ref, a)) SetCellArea(col, row, a);
          SharedFormulas->AddFormula(f.si, row, col, tokens.data(), static_cast<int32_t>(tokens.size()), a, text);
          if (!tokens.empty()) h.SetPtgsOwned(tokens.data(), static_cast<int>(tokens.size()));
          h.SetText(f.Text);
        } else if (const TXLSSharedFormula* master = SharedFormulas->Items(f.si)) {
          const TXLSAreaRec& a = master->Area;
          if (master->TokensLen() > 0 && col >= a.Col1 && col <= a.Col2 && row >= a.Row1 && row <= a.Row2) {
            std::vector<uint8_t> tokens = master->Tokens;
            if (FormulaHandler)
              FormulaHandler->AdjustSharedPtgs(tokens.data(), static_cast<int>(tokens.size()), row - master->Row,
                                               col - master->Col);
            h.SetPtgsOwned(tokens.data(), static_cast<int>(tokens.size()));
          }
        }
        break;
      default:  // normal
        h.SetText(f.Text);
        break;
    }
  }
  TCellValue value;
  ResolveValue(cell, true, col, row, value);
  switch (value.Kind) {
    case TCellValue::Boolean:
      h.ResultType = xctBooleanFormula;
      h.Boolean = value.BooleanValue;
      break;
    case TCellValue::Number:
      h.ResultType = xctFloatFormula;
      h.Number = value.NumberValue;
      break;
    case TCellValue::Error:
      h.ResultType = xctErrorFormula;
      h.SetError(value.ErrorValue);
      break;
    default:  // a text result, empty without a cached value
      h.ResultType = xctStringFormula;
      h.CachedString.assign(value.TextValue);
      break;
  }
  Worksheet->Cells->StoreFormula();
}

// Direct read: the cell goes to the read-cell event instead of the store.
void TXLSReadXLSX::FireCell(TCT_Cell& cell, int col, int row, bool formula, const TCellValue& value) {
  if (value.Kind == TCellValue::None && !formula) return;
  TXLSEventCell& c = *Manager->EventCell;
  c.Clear();
  c.SetCol(col);
  c.SetRow(row);
  if (formula) c.SetFormula(cell.f.Present() ? std::string_view(cell.f.Text) : std::string_view());
  switch (value.Kind) {
    case TCellValue::Boolean: c.SetBoolean(value.BooleanValue); break;
    case TCellValue::Number: c.SetFloat(value.NumberValue); break;
    case TCellValue::Error: c.SetError(value.ErrorValue); break;
    case TCellValue::SharedString: c.SetString(Manager->SST->ItemText(value.Index)); break;
    default: c.SetString(value.TextValue); break;
  }
  Manager->FireReadCell();
}

void TXLSReadXLSX::ReadCell(TCT_Cell& cell) {
  int col = 0, row = 0;
  if (!CellPosition(cell, col, row)) return;
  const int xf = CheckedXF(cell.s, "cell", 0, col, row);
  int area = -1;
  const bool formula = cell.f.Present() || (area = FAreaIndex->Find(col, row)) >= 0;
  if (Manager->DirectRead) {
    // The children of an array or data-table area are formula cells too.
    if (cell.f.Present() && (cell.f.t == 1 || cell.f.t == 2)) AddFormulaArea(cell.f, col, row);
    TCellValue value;
    ResolveValue(cell, formula, col, row, value);
    FireCell(cell, col, row, formula, value);
    return;
  }
  if (formula) {
    StoreFormulaCell(cell, col, row, xf, area);
    return;
  }
  TCellValue value;
  ResolveValue(cell, false, col, row, value);
  StorePlain(col, row, xf, value);
}

// --- rows, columns, merged cells, hyperlinks ---------------------------------

void TXLSReadXLSX::ReadRow(TCT_Row& source) {
  const int row = source.r > 0 ? source.r - 1 : FNextRow;
  FNextRow = row + 1;
  FNextCol = 0;
  if (row > XLS_MAXROW) {
    Skips.Skip("row reference", FPart, [&] { return "row " + std::to_string(row + 1) + " beyond the sheet skipped"; });
    return;
  }
  TXw12DataStyleSheet& ss = *Manager->StyleSheet;
  const int xf = CheckedXF(source.s, "row", row + 1, -1, -1);
  TXLSCellMMU& cells = *Worksheet->Cells;
  cells.SelectRow(row);
  const int r = row % xlsmmu::RowsPerBlock;
  uint8_t* header = cells.BlockManager()->FindRow(r);
  if (header) {
    const int old = header[1] | header[2] << 8;
    if (old > 0 && old < ss.CellXFs->Count()) ss.XFEditor->ReleaseXF(ss.CellXFs->GetItems(old));
  } else {
    header = cells.BlockManager()->GetOrAddRow(r);
  }
  std::copy(std::begin(xlsmmu::DefaultRowHeader), std::end(xlsmmu::DefaultRowHeader), header);
  uint8_t flags = 0;
  if (source.hidden) flags |= 0x01;
  if (source.customHeight) flags |= 0x02;
  if (source.collapsed) flags |= 0x04;
  if (source.thickTop) flags |= 0x08;
  if (source.thickBot) flags |= 0x10;
  if (source.ph) flags |= 0x20;
  header[0] = flags;
  header[1] = static_cast<uint8_t>(xf);
  header[2] = static_cast<uint8_t>(xf >> 8);
  header[3] = static_cast<uint8_t>(std::clamp(source.outlineLevel, 0, 255));
  const double twips = std::round(source.ht * 20);
  const uint16_t height = source.ht > 0 && twips < 0xFFFF ? static_cast<uint16_t>(twips) : 0xFFFF;
  header[4] = static_cast<uint8_t>(height);
  header[5] = static_cast<uint8_t>(height >> 8);
  if (xf > 0) ss.XFEditor->UseXFByIndex(xf);
  source.Clear();
}

void TXLSReadXLSX::ReadCol(TCT_Col& source) {
  if (source.min < 1 || source.max < source.min || source.min > XLS_MAXCOL + 1) {
    Skips.Skip("column range", FPart, [&] {
      return "column range " + std::to_string(source.min) + ".." + std::to_string(source.max) + " skipped";
    });
    return;
  }
  TXw12DataStyleSheet& ss = *Manager->StyleSheet;
  const int xf = CheckedXF(source.style, "column", source.min, -1, -1);
  TXw12Column* col = Worksheet->Columns->Add(ss.CellXFs->GetItems(xf));
  ss.XFEditor->UseXF(col->XF);
  col->Min = source.min - 1;
  col->Max = std::min(source.max, XLS_MAXCOL + 1) - 1;
  col->Width = source.width;
  col->OutlineLevel = source.outlineLevel;
  uint8_t o = 0;
  if (source.hidden) o |= 0x01;
  if (source.bestFit) o |= 0x02;
  if (source.customWidth) o |= 0x04;
  if (source.phonetic) o |= 0x08;
  if (source.collapsed) o |= 0x10;
  col->Options = o;
}

void TXLSReadXLSX::ReadMergeCell(TCT_MergeCell& source) {
  TXLSAreaRec area;
  if (!ParseArea(source.ref, area)) {
    Skips.Skip("merged cells", FPart, [&] { return "merged area \"" + source.ref + "\" skipped"; });
    return;
  }
  Worksheet->MergedCells->Add(area);
}

void TXLSReadXLSX::ReadHyperlink(TCT_Hyperlink& source) {
  TXw12Hyperlink* link = Worksheet->Hyperlinks->Add();
  TXLSAreaRec area;
  if (ParseArea(source.ref, area)) link->Ref = area;
  if (!source.r_id.empty() && Package) {
    link->SetAddress(Package->HyperlinkTarget(Worksheet->RId, source.r_id));
  } else {
    link->SetAddress(source.location);
  }
  link->Location = source.location;
  link->Display = source.display;
  link->Tooltip = source.tooltip;
}
