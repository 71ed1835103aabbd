/*
 * Creates, resets and tears down the parts of one workbook model, and carries the cell event used
 * while reading. CreateModel must run before Clear, AfterRead or FindTable, which use the parts
 * without a null check. Parts refer to one another by plain pointers, so the order of creation and
 * destruction matters. The manager has a single EventCell, so a handler must copy what it wants to
 * keep.
 */
#include "excel/model/Xw12Manager5.h"

#include "excel/model/XLSFormatSettings5.h"

void TXLSEventCell::Clear() {
  // With the default FirstCol of 0 this is -1, so one step forward lands on the first column. The
  // value fields keep their old contents; CellType marks them as not set.
  Col = FirstCol - 1;
  Row = FirstRow;
  Reserved1 = Reserved2 = -1;
  CellType = xctNone;
  IsFormula = false;
  FormulaText.clear();
  Reserved3 = 0;
}

bool TXLSEventCell::SetRef(std::string_view reference) {
  int c = 0, r = 0;
  if (!RefStrToColRow(reference, c, r)) return false;
  Col = c;
  Row = r;
  return true;
}

void TXLSEventCell::SetBoolean(bool value) {
  BooleanValue = value;
  // The type is fixed at this moment, so SetFormula has to come first: followed by SetBoolean it
  // gives xctBooleanFormula, while the reverse order leaves xctBoolean. IsFormula stays on until
  // Clear.
  CellType = IsFormula ? xctBooleanFormula : xctBoolean;
}

void TXLSEventCell::SetError(TXw12CellError value) {
  ErrorValue = value;
  CellType = IsFormula ? xctErrorFormula : xctError;
}

void TXLSEventCell::SetFloat(double value) {
  NumberValue = value;
  CellType = IsFormula ? xctFloatFormula : xctFloat;
}

void TXLSEventCell::SetString(std::string_view value) {
  StringValue = std::string(value);
  CellType = IsFormula ? xctStringFormula : xctString;
}

void TXLSEventCell::SetFormula(std::string_view text) {
  FormulaText = std::string(text);
  IsFormula = true;
}

TXw12Manager::TXw12Manager(TXLSClassFactory* classFactory, TXLSErrorManager* errors)
    : Errors(errors), ClassFactory(classFactory) {
  const TXLSFormatSettings& fs = XLSFormatSettings();
  DefaultPaperSize = fs.DefaultPaperSize;
  // With a decimal comma, a comma separator would be ambiguous, so the backslash is used.
  FormulaSeparator = fs.DecimalSeparator == ',' ? u'\\' : u',';
  ListSeparator = static_cast<char16_t>(fs.ListSeparator);
  ChartSeriesPrefix = "Series";
  EventCell = std::make_unique<TXLSEventCell>();
}

TXw12Manager::~TXw12Manager() {
  // Users go before what they use: the worksheets hold plain pointers to the shared strings and
  // the style sheet, and the shared strings were built on the style sheet.
  XLinks.reset();
  Worksheets.reset();
  Workbook.reset();
  SST.reset();
  StyleSheet.reset();
  DocProps.reset();  // refers to the file data's tree
  FileData.reset();
  EventCell.reset();
  GraphicManager.reset();
}

void TXw12Manager::CreateModel() {
  FileData = NewXw12FileData(this);
  StyleSheet = std::make_unique<TXw12DataStyleSheet>();
  SST = std::make_unique<TXw12DataSST>(StyleSheet.get());
  Workbook = std::make_unique<TXw12DataWorkbook>(ClassFactory);
  Worksheets = std::make_unique<TXw12DataWorksheets>(ClassFactory, StyleSheet.get(), SST.get());
  XLinks = std::make_unique<TXw12DataXLinks>();
  GraphicManager = std::make_unique<TXw12GraphicManager>(Errors);
  DocProps = std::make_unique<TXw12DocProps>(FileData->DocProps());
}

void TXw12Manager::Clear() {
  XLinks->Clear();
  Worksheets->Clear();
  Workbook->Clear();
  SST->Clear();
  StyleSheet->Clear();
  FileData->Clear();
  GraphicManager->Clear();
  // Both lists belong to the BIFF object of the last read, which is freed
  // after this: neither may outlive it here.
  InternalNames = nullptr;
  ExternalNames = nullptr;
}

void TXw12Manager::AfterRead() {
  Loading = false;
  StyleSheet->AfterRead();
  SST->AfterRead();
  // Comes last, so the handler sees Loading off and both after-read steps done.
  if (OnAfterRead) OnAfterRead(this);
}

void TXw12Manager::SetVersion(TExcelVersion version) {
  Version = version;
  if (SST) SST->NoEscape = version < xvExcel2007;
}

void TXw12Manager::FireReadCell() {
  if (OnReadCell) OnReadCell(ReadCellSender, *EventCell);
}

int TXw12Manager::FindTable(std::string_view name, TXw12Tables*& tables, int& sheetIndex) const {
  for (int s = 0; s < Worksheets->Count(); ++s) {
    TXw12Tables* t = Worksheets->GetItems(s)->Tables.get();
    const int i = t->Find(name);
    // Index 0 is a hit: the first table of the third sheet returns 0 with sheetIndex 2.
    if (i >= 0) {
      tables = t;
      sheetIndex = s;
      return i;
    }
  }
  tables = nullptr;
  sheetIndex = -1;
  return -1;
}
