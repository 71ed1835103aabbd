/*
 * Resets per-sheet records to their starting values and adds items to some of their lists. Several
 * starting values are not zero, so zeroing a record is no substitute for its Clear. A record that
 * contains others passes the reset down, as a pivot selection does to its pivot area and that to
 * its references. Data validations and auto filters come from the class factory.
 */
#include "excel/model/Xw12SheetRecords5.h"

#include "excel/model/Xw12DataStyleSheet5.h"

TXw12InputCell* Tx12InputCells::AddRef(std::string_view reference) {
  TXw12InputCell* cell = Add();
  int col = 0, row = 0;
  // The cell is already in the list here, so a text that is not a reference still adds one, with
  // the position Add gave it.
  if (RefStrToColRow(reference, col, row)) {
    cell->Col = col;
    cell->Row = row;
  }
  return cell;
}

void TXw12Selection::Clear() {
  Pane = 3;
  SetCellArea(0, 0, ActiveCell);
  ActiveCellId = 0;
  Sqref.Clear();
  // The emptied list gets one area back, so a cleared selection covers the first cell, the same
  // one as ActiveCell.
  Sqref.Add(0, 0, 0, 0);
}

void TXw12PivotAreaReference::Clear() {
  Field = 0;
  Selected = true;
  ByPosition = Relative = DefaultSubtotal = SumSubtotal = CountASubtotal = AvgSubtotal = MaxSubtotal =
      MinSubtotal = ProductSubtotal = CountSubtotal = StdDevSubtotal = StdDevPSubtotal = VarSubtotal =
          VarPSubtotal = false;
  Indexes.Clear();
}

void TXw12PivotArea::Clear() {
  Field = 0;
  Type = 1;
  // This flag and Outline start as true; the other flags start as false.
  DataOnly = true;
  LabelOnly = GrandRow = GrandCol = CacheIndex = false;
  Outline = true;
  ClearCellArea(Offset);
  CollapsedLevelsAreSubtotals = false;
  Axis = 4;
  FieldPosition = 0;
  References.Clear();
}

void TXw12PivotSelection::Clear() {
  Pane = 3;
  ShowHeader = Label = Data = Extendable = false;
  Count = 0;
  Axis = 4;
  Dimension = Start = Min = Max = ActiveRow = ActiveCol = PreviousRow = PreviousCol = Click = 0;
  RId.clear();
  PivotArea.Clear();
}

// Takes ownership of the stream but keeps only a memory copy, rewound so that reading starts at
// its first byte; the source is freed on return. Null removes the settings. The old settings are
// replaced last, so they survive if copying throws.
void TXw12PageSetup::SetPrinterSettings(std::unique_ptr<TStream> stream) {
  if (!stream) {
    PrinterSettings.reset();
    return;
  }
  auto copy = std::make_unique<TMemoryStream>();
  stream->SetPosition(0);
  copy->CopyFrom(*stream, 0);
  copy->SetPosition(0);
  PrinterSettings = std::move(copy);
}

TXw12CustomSheetView::TXw12CustomSheetView(TXLSClassFactory* factory) : Factory(factory) {
  AutoFilter = CreateFactoryObject<TXw12AutoFilter>(Factory, xckAutofilter, nullptr);
  AutoFilter->Factory = Factory;
}

void TXw12CustomSheetView::Clear() {
  // Assigns a default-built base part over this object, so a field added to
  // TXw12CustomSheetViewAttrs is reset without a change here. Members of the derived class are not
  // touched by it: Factory is kept, and the records below need their own Clear.
  static_cast<TXw12CustomSheetViewAttrs&>(*this) = TXw12CustomSheetViewAttrs();
  Pane.Clear();
  Selection.Clear();
  RowBreaks.Clear();
  ColBreaks.Clear();
  PageMargins.Clear();
  PrintOptions.Clear();
  PageSetup.Clear();
  HeaderFooter.Clear();
  if (AutoFilter) AutoFilter->Clear();
}

void TXw12IgnoredError::Clear() {
  Sqref.Clear();
  EvalError = TwoDigitTextYear = NumberStoredAsText = Formula = FormulaRange = UnlockedFormula =
      EmptyCellReference = ListDataValidation = CalculatedColumn = false;
}

void TXw12WebPublishItem::Clear() {
  Id = 0;
  DivId.clear();
  SourceType = 0;
  SourceRef.Clear();
  SourceObject.clear();
  DestinationFile.clear();
  Title.clear();
  AutoRepublish = false;
}

void TXw12DataValidation::Clear() {
  Type = ErrorStyle = ImeMode = Operator = 0;
  AllowBlank = ShowDropDown = ShowInputMessage = ShowErrorMessage = false;
  ErrorTitle.clear();
  Error.clear();
  PromptTitle.clear();
  Prompt.clear();
  Sqref.Clear();
  Formula1.clear();
  Formula2.clear();
}

TXw12DataValidation* TXw12DataValidations::Add() {
  auto item = CreateFactoryObject<TXw12DataValidation>(Factory, xckDataValidation, this);
  return static_cast<TXw12DataValidation*>(Append(std::move(item)));
}

TXw12DataValidation* TXw12DataValidations::AddItem() { return Add(); }

const TXw12Color& TXw12Colors::GetItems(int index) const {
  // Checked before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)];
}

void TXw12DataBar::Clear() {
  MinLength = 10;
  MaxLength = 90;
  ShowValue = true;
  Color = TXw12Color{0, 0, ctUnassigned, 0, 0};
  Cfvo1.Clear();
  Cfvo2.Clear();
}

void TXw12CfRule::Clear() {
  // The four arrays run in parallel, one slot per formula, so they are reset together.
  for (int i = 0; i < 3; ++i) {
    Formulas[i].clear();
    Ptgs[i].clear();
    PtgsSz[i] = 0;
    Values[i] = 0;
  }
  Type = 255;
  DXF = nullptr;
  Priority = 0;
  StopIfTrue = false;
  AboveAverage = true;
  Percent = Bottom = false;
  Operator = 255;
  Text.clear();
  TimePeriod = 255;
  Rank = 0;
  StdDev = 0;
  EqualAverage = false;
  ColorScale.Clear();
  DataBar.Clear();
  IconSet.Clear();
}

void TXw12CfRule::SerFormulas(int index, std::string_view text) {
  // Accepts 0 to 2, the three slots that Clear resets.
  if (index < 0 || index > 2) throw EXLSModelError("Index out of range");
  Formulas[static_cast<size_t>(index)] = std::string(text);
  // The slot's Ptgs and size belong to the former text, so both are dropped and stay in step with
  // each other. Values and the other two slots are unchanged.
  Ptgs[static_cast<size_t>(index)].clear();
  Ptgs[static_cast<size_t>(index)].shrink_to_fit();
  PtgsSz[static_cast<size_t>(index)] = 0;
}

TXw12ConditionalFormatting* TXw12ConditionalFormattings::AddItem() {
  // The list owns the new item after Append; the caller gets a borrowed pointer.
  return static_cast<TXw12ConditionalFormatting*>(Append(NewItem()));
}
