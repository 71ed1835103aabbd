/*
 * Reads worksheet cells as plain text, formatted text, variants or formulas, and keeps the
 * workbook's list of sheet objects over the manager's data sheets. A read first finds the cell in
 * the sheet's cell store, then branches on its type; formatted reads send numbers to the
 * workbook's renderer with the cell's number format and fall back to the plain text for other
 * types. The workbook's ShowFormulas switch is shared by its sheets and makes the text reads give
 * formulas instead of results. Init has to run before sheets are added or built, since it sets the
 * manager and creates the list.
 */
#include "excel/book/XLSSheetData5.h"

#include <algorithm>
#include <cmath>

#include "core/UFloatText.h"
#include "core/UUnicodeCase.h"
#include "excel/model/XLSCellMMU5.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Manager5.h"
#include "excel/model/Xw12Utils5.h"

namespace {

// A code past the end of the table gives entry 0 rather than reading out of bounds.
std::string ErrorText(uint8_t error) {
  return error < Xw12ErrorTexts.size() ? Xw12ErrorTexts[error] : Xw12ErrorTexts[0];
}

}  // namespace

// The data must be non-null and outlive the sheet: the sheet keeps plain pointers to it and to its
// cell store, both taken once here. The helper objects receive this sheet while it is still being
// constructed.
TXLSWorksheet::TXLSWorksheet(TXLSWorkbook* workbook, TXw12Manager* manager, TXw12DataWorksheet* data)
    : FWorkbook(workbook),
      FManager(manager),
      FData(data),
      FCells(data->Cells.get()),
      FRows(std::make_unique<TXLSRows>(this)),
      FColumns(std::make_unique<TXLSColumns>(this)),
      FComments(std::make_unique<TXLSComments>(this)),
      FDrawing(std::make_unique<TXLSDrawing>(this)),
      FPrintSettings(std::make_unique<TXLSPrintSettings>(this)),
      FPane(std::make_unique<TXLSPane>(this)),
      FProtection(std::make_unique<TXLSSheetProtection>(this)),
      FSelectedAreas(std::make_unique<TXLSSelectedAreas>(this)),
      FCellAreas(std::make_unique<TXLSCellAreasApi>(this)),
      FCell(std::make_unique<TXLSCell>(this)),
      FFmtCell(std::make_unique<TXLSFmtCell>(this)),
      FRange(std::make_unique<TXLSRange>(this)) {
  // A sheet view is made when the data has none.
  if (FData->SheetViews && FData->SheetViews->Count() == 0) FSheetView = std::make_unique<TXLSSheetViewApi>(this);
}

TXLSWorksheet::~TXLSWorksheet() = default;

std::string TXLSWorksheet::GetName() const { return FData->Name; }

int32_t TXLSWorksheet::GetLastRow() const { return FCells->UsedArea().Row2; }

int32_t TXLSWorksheet::GetLastCol() const { return FCells->UsedArea().Col2; }

bool TXLSWorksheet::Find(int col, int row, TXLSCellRef& ref) const { return FCells->FindCell(col, row, ref); }

// A missing link anywhere in the chain counts as false, so a sheet without workbook properties
// uses the 1900 date system.
bool TXLSWorksheet::Date1904() const {
  return FManager && FManager->Workbook && FManager->Workbook->WorkbookPr && FManager->Workbook->WorkbookPr->Date1904;
}

std::string TXLSWorksheet::GetAsString(int col, int row) const {
  TXLSCellRef ref;
  if (!Find(col, row, ref)) return {};
  return PlainText(ref, col, row);
}

// The reference must already be found; col and row serve just for the formula lookup, which finds
// the cell again.
std::string TXLSWorksheet::PlainText(const TXLSCellRef& ref, int col, int row) const {
  switch (TXLSCellMMU::CellType(ref.Code)) {
    case xctBlank: return {};
    case xctBoolean: return Xw12BoolText(TXLSCellMMU::GetBoolean(ref));
    case xctError: return ErrorText(TXLSCellMMU::GetError(ref));
    case xctString: return std::string(FCells->GetString(ref));
    case xctFloat: return FloatToText(TXLSCellMMU::GetFloat(ref));
    case xctFloatFormula:
    case xctStringFormula:
    case xctBooleanFormula:
    case xctErrorFormula:
      // Tested before the result type, so one check covers the four formula kinds.
      if (FWorkbook->ShowFormulas) return GetAsFormula(col, row);
      switch (TXLSCellMMU::CellType(ref.Code)) {
        case xctFloatFormula: return FloatToText(TXLSCellMMU::GetFormulaFloat(ref));
        case xctStringFormula: return std::string(TXLSCellMMU::GetFormulaString(ref));
        case xctBooleanFormula: return Xw12BoolText(TXLSCellMMU::GetFormulaBoolean(ref));
        default: return ErrorText(TXLSCellMMU::GetFormulaError(ref));
      }
    default: return {};
  }
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row) const { return GetAsFmtString(col, row, nullptr); }

// Gives string cells without building a std::string. The view then points at the cell's own text
// and the buffer is left untouched, so callers must read the returned view, never the buffer. In
// the other cases the view points into the buffer and lasts until that is changed or destroyed.
std::string_view TXLSWorksheet::GetAsFmtView(int col, int row, double* shownDate, std::string& buffer) const {
  // Set before any return, so missing cells and texts report NaN, meaning no date shown.
  if (shownDate) *shownDate = std::nan("");
  TXLSCellRef ref;
  if (!Find(col, row, ref)) {
    buffer.clear();
    return buffer;
  }
  switch (TXLSCellMMU::CellType(ref.Code)) {
    case xctString: return FCells->GetString(ref);
    case xctStringFormula:
      if (!FWorkbook->ShowFormulas) return TXLSCellMMU::GetFormulaString(ref);
      break;
    default: break;
  }
  buffer = FmtText(ref, col, row, shownDate);
  return buffer;
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row, double* shownDate) const {
  if (shownDate) *shownDate = std::nan("");
  TXLSCellRef ref;
  if (!Find(col, row, ref)) return {};
  return FmtText(ref, col, row, shownDate);
}

// Just numbers meet the number format. Strings, booleans and errors take the plain text, as does a
// numeric formula while ShowFormulas is on, which then yields its formula.
std::string TXLSWorksheet::FmtText(const TXLSCellRef& ref, int col, int row, double* shownDate) const {
  const TXLSCellType type = TXLSCellMMU::CellType(ref.Code);
  double value;
  if (type == xctFloat) {
    value = TXLSCellMMU::GetFloat(ref);
  } else if (type == xctFloatFormula && !FWorkbook->ShowFormulas) {
    value = TXLSCellMMU::GetFormulaFloat(ref);
  } else {
    return PlainText(ref, col, row);
  }
  int formatId = 0;
  // Static so that the pointer below has a lasting target. Passing the format by address also
  // matters to the renderer, which remembers recent masks by the address of their string.
  static const std::string kGeneral;
  const std::string* formatString = &kGeneral;
  TXw12DataStyleSheet* styles = FCells->StyleSheet();
  const int xf = TXLSCellMMU::GetXF(ref);
  // A format index outside the style sheet's list keeps format id 0 instead of failing.
  if (styles && styles->CellXFs && xf >= 0 && xf < styles->CellXFs->Count()) {
    if (TXw12NumberFormat* f = styles->CellXFs->GetItems(xf)->GetNumFmt()) {
      formatId = f->Index;
      formatString = &f->FormatString;
    }
  }
  return FWorkbook->Renderer().Render(value, formatId, *formatString, Date1904(), shownDate);
}

// Missing and blank cells give 0.0, so a caller can't tell them from a stored zero. ShowFormulas
// is not consulted: formula cells give their result here.
TVariant TXLSWorksheet::GetAsVariant(int col, int row) const {
  TXLSCellRef ref;
  if (!Find(col, row, ref)) return TVariant(0.0);
  switch (TXLSCellMMU::CellType(ref.Code)) {
    case xctBoolean: return TVariant(TXLSCellMMU::GetBoolean(ref));
    case xctError: return TVariant(ErrorText(TXLSCellMMU::GetError(ref)));
    case xctString: return TVariant(std::string(FCells->GetString(ref)));
    case xctFloat: return TVariant(TXLSCellMMU::GetFloat(ref));
    case xctFloatFormula: return TVariant(TXLSCellMMU::GetFormulaFloat(ref));
    case xctStringFormula: return TVariant(std::string(TXLSCellMMU::GetFormulaString(ref)));
    case xctBooleanFormula: return TVariant(TXLSCellMMU::GetFormulaBoolean(ref));
    case xctErrorFormula: return TVariant(ErrorText(TXLSCellMMU::GetFormulaError(ref)));
    default: return TVariant(0.0);
  }
}

// The comparison relies on the enum order: types from xctFloatFormula upward are taken as
// formulas, so a new plain type must be placed before it.
std::string TXLSWorksheet::GetAsFormula(int col, int row) const {
  TXLSCellRef ref;
  if (!Find(col, row, ref) || TXLSCellMMU::CellType(ref.Code) < xctFloatFormula)
    throw EXLSModelError("Cell is missing/is of wrong type");
  return TXLSCellMMU::GetFormulaText(ref);
}

// Asks for a stored cell, not a value. It moves the cell store's own iterator, so it must not be
// called in the middle of another walk over the same cells.
bool TXLSWorksheet::IsEmpty() const {
  if (!FCells->BeginIterate(0)) return true;
  return !FCells->NextCell();
}

// An empty string is no value, while a zero, a false or an error is one. A formula with an empty
// result counts when formulas are shown, because its text is then visible.
bool TXLSWorksheet::HoldsValue(const TXLSCellRef& ref) const {
  switch (TXLSCellMMU::CellType(ref.Code)) {
    case xctNone:
    case xctBlank: return false;
    case xctString: return !FCells->GetString(ref).empty();
    case xctStringFormula: return FWorkbook->ShowFormulas || !TXLSCellMMU::GetFormulaString(ref).empty();
    default: return true;
  }
}

void TXLSWorksheet::ValueRows(std::vector<int32_t>& rows, int32_t& lastCol) const {
  rows.clear();
  lastCol = -1;
  const TXLSAreaRec extent = FCells->CellExtent();
  // Rows 2 to 9 reserve 8 entries. The guard keeps an empty or negative extent from becoming a
  // huge unsigned size.
  if (extent.Row2 >= extent.Row1 && extent.Row1 >= 0) rows.reserve(static_cast<size_t>(extent.Row2 - extent.Row1) + 1);
  // Only the stored cells are visited, and of each row only those up to its
  // first value: rows and columns that carry formats alone cost little.
  FCells->ForEachRowHolding([this](const TXLSCellRef& ref) { return HoldsValue(ref); },
                            [&rows](int row) { rows.push_back(row); });
  // Sheets formatted far below their values keep only what they hold.
  if (rows.capacity() > 2 * rows.size() + 1024) rows.shrink_to_fit();
  if (rows.empty()) return;
  // The last column that holds a value, sought from the last stored column
  // down over the rows that hold values: usually the first column looked at
  // answers. When blank columns keep it searching long, every stored cell
  // is walked once instead.
  int64_t budget = 4 * static_cast<int64_t>(rows.size()) + 4096;
  for (int col = FCells->CellExtent().Col2; col >= 0; --col) {
    for (const int32_t row : rows) {
      TXLSCellRef ref;
      if (FCells->FindCell(col, row, ref) && HoldsValue(ref)) {
        lastCol = col;
        return;
      }
      if (--budget < 0) break;
    }
    // The break above leaves just the inner loop; this one ends the search.
    if (budget < 0) break;
  }
  if (budget >= 0) return;
  // lastCol is still -1 here, so the maximum is built from scratch. Comparing columns first spares
  // the value test for cells that can't raise it.
  for (bool more = FCells->BeginIterate(0); more; more = FCells->NextRow())
    while (FCells->NextCell())
      if (FCells->IterCol() > lastCol && HoldsValue(FCells->IterCell())) lastCol = FCells->IterCol();
}

// Matches the exact class, not a base or derived one. The returned object is not handed over: the
// caller must not delete it.
TIndexObject* TXLSWorksheet::RequestObject(const std::type_info& classRef) {
  if (classRef == typeid(TXw12DataWorksheet)) return FData;
  if (classRef == typeid(TXLSSelectedAreas)) return FSelectedAreas.get();
  if (classRef == typeid(TXLSColumns)) return FColumns.get();
  if (classRef == typeid(TXLSRows)) return FRows.get();
  return nullptr;
}

TXLSWorkbook::~TXLSWorkbook() = default;

// The unchecked cast holds because AddWorksheet and BuildSheets put nothing but TXLSWorksheet
// objects in the list.
TXLSWorksheet* TXLSWorkbook::GetItems(int index) const {
  if (!FSheets) RaiseListIndexError(index);
  return static_cast<TXLSWorksheet*>(FSheets->GetObject(index));
}

// A null manager is accepted here, with paper size 1, but AddWorksheet and BuildSheets need a real
// one. A second call replaces the list and drops its sheets.
void TXLSWorkbook::Init(TXw12Manager* manager) {
  FManager = manager;
  FSheets = std::make_unique<TIndexObjectList>();
  FNamePrefix = "Sheet";
  ShowFormulas = false;
  FNames = std::make_unique<TXLSWorkbookNames>(this);
  FOptions = std::make_unique<TXLSOptions>(this);
  FWorkbookData = std::make_unique<TXLSWorkbookDataApi>(this);
  FFormatCommand = std::make_unique<TXLSFormatCommand>(this);
  FClipboard = std::make_unique<TXLSClipboard>(this);
  FDefaultPaperSize = manager ? manager->DefaultPaperSize : 1;
}

TXLSWorksheet* TXLSWorkbook::AddWorksheet() {
  // Chosen before the data sheet is added, because the numbering starts from the count of data
  // sheets.
  std::string name = UniqueSheetName();
  TXw12DataWorksheet* data = FManager->Worksheets->Add(-1);
  data->Name = name;
  auto sheet = std::make_unique<TXLSWorksheet>(this, FManager, data);
  TXLSWorksheet* p = sheet.get();
  FSheets->AddObject(std::move(sheet));
  return p;
}

// With three sheets the first try is the prefix with 3, then 4, and so on for 1001 tries before
// giving up. Names are compared without regard to case, against the manager's data rather than the
// sheet objects.
std::string TXLSWorkbook::UniqueSheetName() const {
  const int dataCount = FManager && FManager->Worksheets ? FManager->Worksheets->Count() : 0;
  for (int i = 0; i <= 1000; ++i) {
    std::string name = FNamePrefix + std::to_string(i + dataCount);
    bool taken = false;
    for (int k = 0; k < dataCount && !taken; ++k) taken = SameTextFold(FManager->Worksheets->GetItems(k)->Name, name);
    if (!taken) return name;
  }
  throw EXLSModelError("Can not create unique worksheet name");
}

TXLSWorksheet* TXLSWorkbook::FindSheet(const std::string& name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameTextFold(GetItems(i)->GetName(), name)) return GetItems(i);
  return nullptr;
}

// Rebuilds in the manager's order, so an index means the same sheet in both lists. Sheet pointers
// obtained earlier must not be used afterwards.
void TXLSWorkbook::BuildSheets() {
  FSheets->ClearItems();
  for (int i = 0; i < FManager->Worksheets->Count(); ++i)
    FSheets->AddObject(std::make_unique<TXLSWorksheet>(this, FManager, FManager->Worksheets->GetItems(i)));
}

// The null checks let this run before Init. The manager's data sheets stay as they are, and the
// emptied list remains ready for BuildSheets.
void TXLSWorkbook::ClearSheets() {
  if (FSheets) FSheets->ClearItems();
  if (FOptions) FOptions->Reset();
  if (FFormatCommand) FFormatCommand->Reset();
}

bool TXLSWorkbook::AddPicture(int /*sheetIndex*/, const TXLSDrawingPicture& /*picture*/) { return false; }
