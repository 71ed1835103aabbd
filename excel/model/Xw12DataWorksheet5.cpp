/*
 * Builds a worksheet with its sub-objects in place and keeps the workbook's list of sheets.
 * TXw12DataWorksheets::Add passes its factory, style sheet and shared strings to the new sheet,
 * which hands the last two on to its cell store. These are plain pointers shared by the sheets, so
 * the objects behind them must outlive the list. Clearing the list also empties the shared strings
 * and the style sheet.
 */
#include "excel/model/Xw12DataWorksheet5.h"

#include "core/UUnicodeCase.h"

// The corners are copied as given, so ordering them is up to the caller. The list takes ownership
// at the append; the returned pointer is only borrowed.
TXw12MergedCell* TXw12MergedCells::Add(const TXLSAreaRec& area) {
  auto item = CreateFactoryObject<TXw12MergedCell>(Factory, xckMergedCell, this);
  item->Row1 = area.Row1;
  item->Row2 = area.Row2;
  item->Col1 = area.Col1;
  item->Col2 = area.Col2;
  return static_cast<TXw12MergedCell*>(AppendItem(std::move(item)));
}

std::unique_ptr<TCellArea> TXw12Hyperlinks::CreateItem() {
  return CreateFactoryObject<TXw12Hyperlink>(Factory, xckHyperlink, this, this);
}

TXw12Hyperlink* TXw12Hyperlinks::Add() {
  auto item = CreateFactoryObject<TXw12Hyperlink>(Factory, xckHyperlink, this, this);
  // Cleared before the append, so the list receives a link with type 0 and empty texts; CreateItem
  // leaves this step out.
  item->Clear();
  return static_cast<TXw12Hyperlink*>(AppendItem(std::move(item)));
}

TXw12DataWorksheet::TXw12DataWorksheet(TXLSClassFactory* factory, TXw12DataStyleSheet* styleSheet,
                                       TXw12DataSST* sst, int index)
    : Factory(factory), SST(sst), StyleSheet(styleSheet) {
  Index = index;
  Cells = std::make_unique<TXLSCellMMU>(index, styleSheet, sst);
  Columns = std::make_unique<TXw12Columns>();
  Comments = std::make_unique<TXw12Comments>();
  Tables = std::make_unique<TXw12Tables>();
  Drawing = CreateFactoryObject<TXBDDocXLSXDrawing>(factory, xckDrawing, this);
  ExtensionDOM = NewXbdSimpleDOM();
  VmlDrawing = NewXbdSimpleDOM();
  Hyperlinks = CreateFactoryObject<TXw12Hyperlinks>(factory, xckHyperlinks, this, factory);
  MergedCells = CreateFactoryObject<TXw12MergedCells>(factory, xckMergedCells, this, factory);
  AutoFilter = CreateFactoryObject<TXw12AutoFilter>(factory, xckAutofilter, this);
  AutoFilter->Factory = factory;
  CustomSheetViews = std::make_unique<TXw12CustomSheetViews>(factory);
  SheetViews = std::make_unique<TXw12SheetViews>();
  PivotTables = NewXLSPivotTables();
  SheetPr = std::make_unique<TXw12SheetPr>();
  SheetFormatPr = std::make_unique<TXw12SheetFormatPr>();
  SheetCalcPr = std::make_unique<TXw12SheetCalcPr>();
  SheetProtection = std::make_unique<TXw12SheetProtection>();
  ProtectedRanges = std::make_unique<TXw12ProtectedRanges>();
  Scenarios = std::make_unique<TXw12Scenarios>();
  SortState = std::make_unique<TXw12SortState>();
  DataConsolidate = std::make_unique<TXw12DataConsolidate>();
  PhoneticPr = std::make_unique<TXw12PhoneticPr>();
  ConditionalFormats = CreateFactoryObject<TXw12ConditionalFormattings>(factory, xckConditionalFormats, this, factory);
  ConditionalFormats->Worksheet = this;
  DataValidations = CreateFactoryObject<TXw12DataValidations>(factory, xckDataValidations, this, factory);
  PrintOptions = std::make_unique<TXw12PrintOptions>();
  PageMargins = std::make_unique<TXw12PageMargins>();
  PageSetup = std::make_unique<TXw12PageSetup>();
  HeaderFooter = std::make_unique<TXw12HeaderFooter>();
  RowBreaks = std::make_unique<TXw12PageBreaks>();
  ColBreaks = std::make_unique<TXw12PageBreaks>();
  CustomProperties = std::make_unique<TXw12CustomProperties>();
  CellWatches = std::make_unique<TCellRefs>();
  IgnoredErrors = std::make_unique<TXw12IgnoredErrors>();
  SmartTags = std::make_unique<TXw12SmartTags>();
  OleObjects = std::make_unique<TXw12OleObjects>();
  Controls = std::make_unique<TXw12Controls>();
  WebPublishItems = std::make_unique<TXw12WebPublishItems>();
  // Needs SheetViews from above; it gives a new sheet one view from the start.
  AddSheetView();
}

TXw12DataWorksheet::~TXw12DataWorksheet() = default;

void TXw12DataWorksheet::SetDimension(const TXLSAreaRec& area) { Cells->SetDimension(area); }

void TXw12DataWorksheet::GetDimension(TXLSAreaRec& area) const { area = Cells->Dimension(); }

// Tests byte by byte, so one space, underscore or byte of a non-ASCII letter is enough to quote:
// Sheet1 stays as it is, My Sheet becomes 'My Sheet'. An empty name skips the loop and comes back
// empty.
void TXw12DataWorksheet::QuotedName(std::string& text) const {
  bool plain = true;
  for (const char c : Name) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      plain = false;
      break;
    }
  }
  text = plain ? Name : "'" + Name + "'";
}

TXw12DataWorksheet* TXw12DataWorksheets::Add(int32_t sheetId) {
  // Taken before the append, so it is the new 0-based position: with 3 sheets and sheetId -1, the
  // index is 3 and SheetId 4. A sheetId of 0 is kept as given.
  const int index = Count();
  auto sheet = std::make_unique<TXw12DataWorksheet>(Factory, StyleSheet, SST, index);
  sheet->SheetId = sheetId < 0 ? index + 1 : sheetId;
  TXw12DataWorksheet* p = sheet.get();
  AddObject(std::move(sheet));
  return p;
}

int32_t TXw12DataWorksheets::Find(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextFold(GetItems(i)->Name, name)) return i;
  return -1;
}

void TXw12DataWorksheets::Clear() {
  // The sheets go first because their column formats hold plain pointers to cell formats.
  ClearItems();
  SST->Clear();
  StyleSheet->Clear();
}
