/*
 * Holds in memory the state of a worksheet that lies outside its cell grid, mostly as public
 * fields that callers fill in and read directly. Repeated records sit in owning lists built on
 * TXw12ObjectList, whose Add makes a record and lends out a pointer to it. Filter columns, the
 * filter of a custom view and data validations are made by a TXLSClassFactory instead, so their
 * owners carry a pointer to one. Simple structs clear themselves by assigning a fresh value, while
 * records with lists inside reset their parts one by one. Differential formats are only pointed
 * to; the style sheet has them.
 */
#pragma once
// The records a worksheet carries besides its cells: sheet properties,
// window views with panes and selections, print settings, protection,
// scenarios, consolidation, conditional formats, data validations, smart
// tags and the references to embedded objects and controls. Each record
// holds the attributes of its SpreadsheetML element in the schema's order,
// starting at the schema's defaults; Clear returns a record to them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/UObject.h"
#include "core/UStream.h"
#include "core/USysUtils.h"
#include "excel/model/XLSCellAreas5.h"
#include "excel/model/XLSClassFactory5.h"
#include "excel/model/Xw12Utils5.h"

// Only pointers to these two types are stored here, so forward declarations are enough and their
// full definitions need not be included.
class TXw12DXF;
class TXw12DataWorksheet;

// An owning list of records; Add creates a cleared record, appends and
// returns it.
template <class T>
class TXw12ObjectList {
 public:
  // The lists below derive from this class and some add fields of their own, so destruction
  // through a base pointer has to reach the derived part.
  virtual ~TXw12ObjectList() = default;
  TXw12ObjectList() = default;
  // Each record has one owner, the unique_ptr in FItems, so a list cannot be copied. The ban
  // spreads to a record that holds a list, which is why such records cannot be cleared with one
  // assignment of a fresh object.
  TXw12ObjectList(const TXw12ObjectList&) = delete;
  TXw12ObjectList& operator=(const TXw12ObjectList&) = delete;

  // Clear is not called here: the new record is in its starting state only through T's member
  // initializers or constructor. A type used in this list therefore needs initializers that agree
  // with what its Clear sets.
  T* Add() { return Append(std::make_unique<T>()); }
  // "List index out of bounds (i)" outside the list.
  T* GetItems(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
  }
  T* operator[](int index) const { return GetItems(index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  virtual void Clear() { FItems.clear(); }

 protected:
  // The raw pointer is taken before the move, since item is empty afterwards. Callers may keep it
  // while the list grows, because a reallocation of FItems moves the unique_ptrs and not the
  // records. It goes stale on Clear or when the list is destroyed.
  T* Append(std::unique_ptr<T> item) {
    T* p = item.get();
    FItems.push_back(std::move(item));
    return p;
  }
  std::vector<std::unique_ptr<T>> FItems;
};

// ---------------------------------------------------------------------------
// Sort state and auto-filter (of a sheet, a custom view or a table).

struct TXw12SortCondition {
  bool Descending = false;
  uint8_t SortBy = 0;  // value
  TXLSAreaRec Ref;
  std::string CustomList;
  int32_t DxfId = -1;
  uint8_t IconSet = 0;  // three arrows
  uint32_t IconId = 0;
  // Assigning a freshly built value takes the defaults from the member initializers, so a field
  // added to the struct is covered without touching Clear. The same holds for the other structs
  // here that clear themselves this way.
  void Clear() { *this = TXw12SortCondition(); }
};

class TXw12SortState {
 public:
  // The Conditions list rules out assigning a fresh object, so the fields are reset by hand. A
  // default then stands in two places, here and in its initializer, and both have to change
  // together, such as the 2 of SortMethod.
  void Clear() {
    ColumnSort = CaseSensitive = false;
    SortMethod = 2;
    ClearCellArea(Ref);
    Conditions.Clear();
  }
  bool ColumnSort = false;
  bool CaseSensitive = false;
  uint8_t SortMethod = 2;  // none
  TXLSAreaRec Ref;
  TXw12ObjectList<TXw12SortCondition> Conditions;
};

// DateTimeGrouping tells how far down the date parts count. At its default, year, only Year
// matters; a month grouping uses Year and Month and ignores the finer parts.
struct TXw12DateGroupItem {
  uint32_t Year = 0;
  uint32_t Month = 0;
  uint32_t Day = 0;
  uint32_t Hour = 0;
  uint32_t Minute = 0;
  uint32_t Second = 0;
  uint8_t DateTimeGrouping = 0;  // year
  void Clear() { *this = TXw12DateGroupItem(); }
};

struct TXw12Top10 {
  bool Present = false;
  bool Top = true;
  bool Percent = false;
  double Val = 0;
  double FilterVal = 0;
};

struct TXw12CustomFilter {
  uint8_t Operator = 2;  // equal
  std::string Val;
};

struct TXw12CustomFilters {
  bool Present = false;
  // True asks for both filters to match, false for either one, so the flag matters only when Count
  // is 2. A range such as "at least 10 and at most 20" needs it on.
  bool And = false;
  // The array has two slots whatever is in use, so read only Filters[0] to Filters[Count - 1].
  int Count = 0;  // 1 or 2 filters given
  std::array<TXw12CustomFilter, 2> Filters;
};

struct TXw12DynamicFilter {
  // This filter has no Present flag; a Type of 255 is what marks it as absent.
  uint8_t Type = 255;  // none
  double Val = 0;
  double MaxVal = 0;
};

struct TXw12ColorFilter {
  bool Present = false;
  TXw12DXF* DXF = nullptr;  // a differential format of the style sheet
  bool CellColor = true;
};

struct TXw12IconFilter {
  bool Present = false;
  uint8_t IconSet = 0;
  uint32_t IconId = 0;
};

// One filtered column (the class factory's kind 11).
class TXw12AutoFilterColumn : public TObject {
 public:
  // Counted from the left edge of the auto-filter's area, as in SpreadsheetML: in a filter over
  // C1:F20 the value 1 means column D.
  uint32_t ColId = 0;
  bool HiddenButton = false;
  bool ShowButton = true;
  bool Blank = false;
  uint8_t CalendarType = 0;  // none
  // The filter kinds stand side by side in one column, and each has its own sign of being in use:
  // a non-empty list for Filters and DateGroupItems, Present for the top-10, custom, colour and
  // icon filters, and a Type other than 255 for the dynamic one.
  std::vector<std::string> Filters;
  TXw12ObjectList<TXw12DateGroupItem> DateGroupItems;
  TXw12Top10 Top10;
  TXw12CustomFilters CustomFilters;
  TXw12DynamicFilter DynamicFilter;
  TXw12ColorFilter ColorFilter;
  TXw12IconFilter IconFilter;
};

// The auto-filter (the class factory's kind 10): its area, its filtered
// columns and the sort state that goes with it.
class TXw12AutoFilter : public TObject {
 public:
  // Destroys the columns, so pointers from AddColumn or Columns are dead afterwards. Factory is
  // kept, and the filter can take new columns straight away.
  virtual void Clear() {
    ClearCellArea(Ref);
    FColumns.clear();
    SortState.Clear();
  }
  // A new column from the factory (kind 11), appended.
  TXw12AutoFilterColumn* AddColumn() {
    // Factory is null until the owner sets it and is used here as it stands, so set it before
    // adding the first column. FColumns owns the result, and the pointer returned stays valid
    // while further columns are added.
    FColumns.push_back(CreateFactoryObject<TXw12AutoFilterColumn>(Factory, xckAutofilterColumn, this));
    return FColumns.back().get();
  }
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  // "List index out of bounds (i)" outside the list.
  TXw12AutoFilterColumn* Columns(int index) const {
    if (index < 0 || index >= ColumnCount()) RaiseListIndexError(index);
    return FColumns[static_cast<size_t>(index)].get();
  }

  TXLSClassFactory* Factory = nullptr;
  TXLSAreaRec Ref;
  TXw12SortState SortState;

 private:
  std::vector<std::unique_ptr<TXw12AutoFilterColumn>> FColumns;
};

// ---------------------------------------------------------------------------
// Sheet properties.

struct TXw12OutlinePr {
  bool ApplyStyles = false;
  bool SummaryBelow = true;
  bool SummaryRight = true;
  bool ShowOutlineSymbols = true;
  void Clear() { *this = TXw12OutlinePr(); }
};

struct TXw12PageSetupPr {
  bool AutoPageBreaks = true;
  bool FitToPage = false;
  void Clear() { *this = TXw12PageSetupPr(); }
};

// The simple attributes have a base struct of their own so that TXw12SheetPr::Clear can reset them
// in one assignment. An attribute added here is reset without a change to Clear.
struct TXw12SheetPrAttrs {
  bool SyncHorizontal = false;
  bool SyncVertical = false;
  TXLSAreaRec SyncRef;
  bool TransitionEvaluation = false;
  bool TransitionEntry = false;
  bool Published = true;
  std::string CodeName;
  bool FilterMode = false;
  bool EnableFormatConditionsCalculation = true;
  // The initializer is positional with the colour type third, so it has to follow the field order
  // of TXw12Color. TXw12DataBar::Color relies on the same order.
  TXw12Color TabColor{0, 0, ctUnassigned, 0, 0};
};

class TXw12SheetPr : public TXw12SheetPrAttrs {
 public:
  void Clear() {
    // The cast narrows the assignment to the base part. OutlinePr and PageSetUpPr are not touched
    // by it and need the two calls that follow.
    static_cast<TXw12SheetPrAttrs&>(*this) = TXw12SheetPrAttrs();
    OutlinePr.Clear();
    PageSetUpPr.Clear();
  }
  TXw12OutlinePr OutlinePr;
  TXw12PageSetupPr PageSetUpPr;
};

struct TXw12SheetFormatPr {
  uint32_t BaseColWidth = 8;
  double DefaultColWidth = 0;
  // A row height of 15 points is stored as 300.
  double DefaultRowHeight = 0;  // twentieths of a point
  bool CustomHeight = false;
  bool ZeroHeight = false;
  bool ThickTop = false;
  bool ThickBottom = false;
  int32_t OutlineLevelRow = 0;
  int32_t OutlineLevelCol = 0;
  void Clear() { *this = TXw12SheetFormatPr(); }
};

struct TXw12SheetCalcPr {
  bool FullCalcOnLoad = false;
  void Clear() { *this = TXw12SheetCalcPr(); }
};

struct TXw12SheetProtection {
  uint16_t Password = 0;
  bool Sheet = false;
  bool Objects = false;
  bool Scenarios = false;
  // In SpreadsheetML true means that the action is locked while the sheet is protected. The
  // defaults therefore forbid formatting, inserting, deleting, sorting and filtering, while the
  // two selection flags start at false and leave cells selectable.
  bool FormatCells = true;
  bool FormatColumns = true;
  bool FormatRows = true;
  bool InsertColumns = true;
  bool InsertRows = true;
  bool InsertHyperlinks = true;
  bool DeleteColumns = true;
  bool DeleteRows = true;
  bool SelectLockedCells = false;
  bool Sort = true;
  bool AutoFilter = true;
  bool PivotTables = true;
  bool SelectUnlockedCells = false;
  void Clear() { *this = TXw12SheetProtection(); }
};

// ---------------------------------------------------------------------------
// Protected ranges, scenarios, consolidation.

class TXw12ProtectedRange {
 public:
  void Clear() {
    Password = 0;
    Sqref.Clear();
    Name.clear();
    SecurityDescriptor.clear();
  }
  uint32_t Password = 0;
  TCellAreas Sqref;
  std::string Name;
  std::string SecurityDescriptor;
};
class TXw12ProtectedRanges : public TXw12ObjectList<TXw12ProtectedRange> {};

struct TXw12InputCell {
  int32_t Row = 0;
  int32_t Col = 0;
  bool Deleted = false;
  bool Undone = false;
  std::string Val;
  uint32_t NumFmtId = 0;
  void Clear() { *this = TXw12InputCell(); }
};

class Tx12InputCells : public TXw12ObjectList<TXw12InputCell> {
 public:
  // An input cell at the cell of an A1 reference (nothing parsed: A1's
  // position is kept at 0, 0).
  TXw12InputCell* AddRef(std::string_view reference);
};

class TXw12Scenario {
 public:
  void Clear() {
    Name.clear();
    Locked = Hidden = false;
    // Count is a stored attribute and does not follow the list: an input cell added to InputCells
    // leaves it unchanged, so code that fills a scenario sets both.
    Count = 0;
    User.clear();
    Comment.clear();
    InputCells.Clear();
  }
  std::string Name;
  bool Locked = false;
  bool Hidden = false;
  int32_t Count = 0;
  std::string User;
  std::string Comment;
  Tx12InputCells InputCells;
};

class TXw12Scenarios : public TXw12ObjectList<TXw12Scenario> {
 public:
  void Clear() override {
    // The qualified call runs the base version and drops the scenarios; a plain Clear() would call
    // this override again without end. The attributes of the list itself follow, because the base
    // knows nothing of them.
    TXw12ObjectList::Clear();
    Current = Show = 0;
    Sqref.Clear();
  }
  int32_t Current = 0;
  int32_t Show = 0;
  TCellAreas Sqref;
};

struct TXw12DataRef {
  TXLSAreaRec Ref;
  std::string Name;
  std::string Sheet;
  std::string RId;
  void Clear() { *this = TXw12DataRef(); }
};
class TXw12DataRefs : public TXw12ObjectList<TXw12DataRef> {};

class TXw12DataConsolidate {
 public:
  void Clear() {
    Function = 8;
    StartLabels = LeftLabels = TopLabels = Link = false;
    DataRefs.Clear();
  }
  uint8_t Function = 8;  // sum
  bool StartLabels = false;
  bool LeftLabels = false;
  bool TopLabels = false;
  bool Link = false;
  TXw12DataRefs DataRefs;
};

struct TXw12PhoneticPr {
  uint32_t FontId = 0;
  uint8_t Type = 1;       // full-width katakana
  uint8_t Alignment = 1;  // left
  void Clear() { *this = TXw12PhoneticPr(); }
};

// ---------------------------------------------------------------------------
// Views: panes, selections, pivot selections.

struct TXw12Pane {
  // The unit of both splits depends on State, as in SpreadsheetML: twentieths of a point for a
  // split pane, a number of columns or rows for a frozen one. With frozen panes an XSplit of 2
  // keeps two columns in place.
  double XSplit = 0;
  double YSplit = 0;
  TXLSAreaRec TopLeftCell;
  uint8_t ActivePane = 3;  // top left
  uint8_t State = 0;       // split
  bool HasPane = false;    // an XLS PANE record gave this pane
  void Clear() { *this = TXw12Pane(); }
};

class TXw12Selection {
 public:
  // The starting state includes one area in Sqref, which the member initializers here do not
  // supply, so the constructor goes through Clear. A selection made by TXw12Selections::Add is
  // thus complete from the start.
  TXw12Selection() { Clear(); }
  // The cell A1: active cell and the one area of Sqref.
  void Clear();
  // The same code as the default TXw12Pane::ActivePane, top left, so an untouched selection
  // belongs to the pane that is active by default.
  uint8_t Pane = 3;
  TXLSAreaRec ActiveCell;
  uint32_t ActiveCellId = 0;
  TCellAreas Sqref;
};
class TXw12Selections : public TXw12ObjectList<TXw12Selection> {};

class TXw12PivotAreaReference {
 public:
  void Clear();
  uint32_t Field = 0;
  bool Selected = true;
  bool ByPosition = false;
  bool Relative = false;
  bool DefaultSubtotal = false;
  bool SumSubtotal = false;
  bool CountASubtotal = false;
  bool AvgSubtotal = false;
  bool MaxSubtotal = false;
  bool MinSubtotal = false;
  bool ProductSubtotal = false;
  bool CountSubtotal = false;
  bool StdDevSubtotal = false;
  bool StdDevPSubtotal = false;
  bool VarSubtotal = false;
  bool VarPSubtotal = false;
  TIntegerList Indexes;
};
class TXw12PivotAreaReferences : public TXw12ObjectList<TXw12PivotAreaReference> {};

class TXw12PivotArea {
 public:
  void Clear();
  int32_t Field = 0;
  uint8_t Type = 1;  // normal
  bool DataOnly = true;
  bool LabelOnly = false;
  bool GrandRow = false;
  bool GrandCol = false;
  bool CacheIndex = false;
  bool Outline = true;
  TXLSAreaRec Offset;
  bool CollapsedLevelsAreSubtotals = false;
  uint8_t Axis = 4;  // absent
  uint32_t FieldPosition = 0;
  TXw12PivotAreaReferences References;
};

class TXw12PivotSelection {
 public:
  void Clear();
  uint8_t Pane = 3;
  bool ShowHeader = false;
  bool Label = false;
  bool Data = false;
  bool Extendable = false;
  uint32_t Count = 0;
  uint8_t Axis = 4;  // absent
  uint32_t Dimension = 0;
  uint32_t Start = 0;
  uint32_t Min = 0;
  uint32_t Max = 0;
  uint32_t ActiveRow = 0;
  uint32_t ActiveCol = 0;
  uint32_t PreviousRow = 0;
  uint32_t PreviousCol = 0;
  uint32_t Click = 0;
  std::string RId;
  // Nests further lists, since References holds records that each carry their own Indexes. This is
  // why the pivot selection has no one-line Clear like the plain structs.
  TXw12PivotArea PivotArea;
};
class TXw12PivotSelections : public TXw12ObjectList<TXw12PivotSelection> {};

struct TXw12SheetViewAttrs {
  bool WindowProtection = false;
  bool ShowFormulas = false;
  bool ShowGridLines = true;
  bool ShowRowColHeaders = true;
  bool ShowZeros = true;
  bool RightToLeft = false;
  bool TabSelected = false;
  bool ShowRuler = true;
  bool ShowOutlineSymbols = true;
  bool DefaultGridColor = true;
  bool ShowWhiteSpace = true;
  uint8_t View = 0;  // normal
  TXLSAreaRec TopLeftCell;
  // Index 64 comes right after the 56 palette colours at 8 to 63 and is the system foreground
  // colour.
  uint32_t ColorId = 64;
  uint32_t ZoomScale = 100;
  uint32_t ZoomScaleNormal = 0;
  uint32_t ZoomScaleSheetLayoutView = 0;
  uint32_t ZoomScalePageLayoutView = 0;
  uint32_t WorkbookViewId = 0;
  bool ZoomToFit = false;  // chartsheets only
};

class TXw12SheetView : public TXw12SheetViewAttrs {
 public:
  void Clear() {
    // Pane and the two lists lie outside the attribute base and are not touched by this
    // assignment. After the calls below Selections is empty, so a cleared view has no A1 selection
    // until one is added.
    static_cast<TXw12SheetViewAttrs&>(*this) = TXw12SheetViewAttrs();
    Pane.Clear();
    Selections.Clear();
    PivotSelections.Clear();
  }
  TXw12Pane Pane;
  TXw12Selections Selections;
  TXw12PivotSelections PivotSelections;
};
class TXw12SheetViews : public TXw12ObjectList<TXw12SheetView> {};

// ---------------------------------------------------------------------------
// Printing.

struct TXw12PrintOptions {
  bool HorizontalCentered = false;
  bool VerticalCentered = false;
  bool Headings = false;
  bool GridLines = false;
  // In SpreadsheetML grid lines print only when GridLines and GridLinesSet are both on, so the
  // defaults, false and true, print none.
  bool GridLinesSet = true;
  void Clear() { *this = TXw12PrintOptions(); }
};

struct TXw12PageMargins {
  // The margins are in inches, as in SpreadsheetML; 0.7 is just under 18 mm.
  double Left = 0.7;
  double Right = 0.7;
  double Top = 0.75;
  double Bottom = 0.75;
  double Header = 0.3;
  double Footer = 0.3;
  void Clear() { *this = TXw12PageMargins(); }
};

struct TXw12PageSetupAttrs {
  uint32_t PaperSize = 0;
  uint32_t Scale = 100;
  uint32_t FirstPageNumber = 1;
  // These two count pages across and down. They take the place of Scale only when
  // TXw12PageSetupPr::FitToPage is on, and that starts as false.
  uint32_t FitToWidth = 1;
  uint32_t FitToHeight = 1;
  uint8_t PageOrder = 0;    // down then over
  uint8_t Orientation = 0;  // default
  bool UsePrinterDefaults = true;
  bool BlackAndWhite = false;
  bool Draft = false;
  uint8_t CellComments = 0;  // none
  bool UseFirstPageNumber = false;
  uint8_t Errors = 0;  // displayed
  uint32_t HorizontalDpi = 600;
  uint32_t VerticalDpi = 600;
  uint32_t Copies = 1;
};

class TXw12PageSetup : public TXw12PageSetupAttrs {
 public:
  void Clear() {
    static_cast<TXw12PageSetupAttrs&>(*this) = TXw12PageSetupAttrs();
    // The settings stream belongs to this record, so the reset frees it; a raw pointer taken from
    // PrinterSettings must not be used afterwards.
    PrinterSettings.reset();
  }
  // Keeps a memory copy of the whole stream (read from its start) and frees
  // the stream; none drops the stored settings.
  void SetPrinterSettings(std::unique_ptr<TStream> stream);
  // The binary printer-settings part, or nil.
  std::unique_ptr<TMemoryStream> PrinterSettings;
};

struct TXw12HeaderFooter {
  bool DifferentOddEven = false;
  bool DifferentFirst = false;
  bool ScaleWithDoc = true;
  bool AlignWithMargins = true;
  // The odd texts serve all pages by default. The even texts count only with DifferentOddEven on,
  // and the first-page texts only with DifferentFirst on.
  std::string OddHeader;
  std::string OddFooter;
  std::string EvenHeader;
  std::string EvenFooter;
  std::string FirstHeader;
  std::string FirstFooter;
  void Clear() { *this = TXw12HeaderFooter(); }
};

struct TXw12Break {
  uint32_t Id = 0;
  uint32_t Min = 0;
  uint32_t Max = 0;
  bool Man = false;
  bool Pt = false;
  void Clear() { *this = TXw12Break(); }
};
// Row breaks and column breaks alike.
class TXw12PageBreaks : public TXw12ObjectList<TXw12Break> {};

// A custom view of the sheet, with print settings of its own.
struct TXw12CustomSheetViewAttrs {
  std::string Guid;
  uint32_t Scale = 100;
  uint32_t ColorId = 64;
  bool ShowPageBreaks = false;
  bool ShowFormulas = false;
  bool ShowGridLines = true;
  bool ShowRowCol = true;
  bool OutlineSymbols = true;
  bool ZeroValues = true;
  bool FitToPage = false;
  bool PrintArea = false;
  bool Filter = false;
  bool ShowAutoFilter = false;
  bool HiddenRows = false;
  bool HiddenColumns = false;
  uint8_t State = 0;  // visible
  bool FilterUnique = false;
  uint8_t View = 0;  // normal
  bool ShowRuler = true;
  TXLSAreaRec TopLeftCell;
};

class TXw12CustomSheetView : public TXw12CustomSheetViewAttrs {
 public:
  explicit TXw12CustomSheetView(TXLSClassFactory* factory = nullptr);
  void Clear();
  TXLSClassFactory* Factory;
  TXw12Pane Pane;
  TXw12Selection Selection;
  TXw12PageBreaks RowBreaks;
  TXw12PageBreaks ColBreaks;
  TXw12PageMargins PageMargins;
  TXw12PrintOptions PrintOptions;
  TXw12PageSetup PageSetup;
  TXw12HeaderFooter HeaderFooter;
  std::unique_ptr<TXw12AutoFilter> AutoFilter;  // from the factory, kind 10
};

class TXw12CustomSheetViews : public TXw12ObjectList<TXw12CustomSheetView> {
 public:
  explicit TXw12CustomSheetViews(TXLSClassFactory* factory = nullptr) : Factory(factory) {}
  // Hides the base Add so that a new view gets this list's factory. Call it on this type: through
  // a TXw12ObjectList reference the base version runs and builds the view with a null factory.
  TXw12CustomSheetView* Add() { return Append(std::make_unique<TXw12CustomSheetView>(Factory)); }
  TXLSClassFactory* Factory;
};

// ---------------------------------------------------------------------------
// Other per-sheet lists.

struct TXw12CustomProperty {
  std::string Name;
  std::string RId;
  void Clear() { *this = TXw12CustomProperty(); }
};
class TXw12CustomProperties : public TXw12ObjectList<TXw12CustomProperty> {};

class TXw12IgnoredError {
 public:
  void Clear();
  TCellAreas Sqref;
  // A true flag silences that one check for the cells in Sqref. The flags start at false, so a new
  // record suppresses nothing.
  bool EvalError = false;
  bool TwoDigitTextYear = false;
  bool NumberStoredAsText = false;
  bool Formula = false;
  bool FormulaRange = false;
  bool UnlockedFormula = false;
  bool EmptyCellReference = false;
  bool ListDataValidation = false;
  bool CalculatedColumn = false;
};
class TXw12IgnoredErrors : public TXw12ObjectList<TXw12IgnoredError> {};

struct TXw12CellSmartTagPr {
  std::string Key;
  std::string Val;
  void Clear() { *this = TXw12CellSmartTagPr(); }
};

class TXw12CellSmartTag : public TXw12ObjectList<TXw12CellSmartTagPr> {
 public:
  void Clear() override {
    TXw12ObjectList::Clear();
    Type = 0;
    Deleted = XmlBased = false;
  }
  uint32_t Type = 0;
  bool Deleted = false;
  bool XmlBased = false;
};

// Smart tags nest three lists deep. TXw12SmartTags holds these groups, a group holds the tags of
// the cell R, and a tag is itself a list of key and value properties. Clearing one level destroys
// the levels below it.
class TXw12CellSmartTags : public TXw12ObjectList<TXw12CellSmartTag> {
 public:
  void Clear() override {
    TXw12ObjectList::Clear();
    R.Clear();
  }
  TCellRef R;
};
class TXw12SmartTags : public TXw12ObjectList<TXw12CellSmartTags> {};

struct TXw12OleObject {
  std::string ProgId;
  uint8_t DvAspect = 0;  // content
  std::string Link;
  uint8_t OleUpdate = 0;
  bool AutoLoad = false;
  uint32_t ShapeId = 0;
  std::string RId;
  void Clear() { *this = TXw12OleObject(); }
};
class TXw12OleObjects : public TXw12ObjectList<TXw12OleObject> {};

struct TXw12Control {
  uint32_t ShapeId = 0;
  std::string RId;
  std::string Name;
  void Clear() { *this = TXw12Control(); }
};
class TXw12Controls : public TXw12ObjectList<TXw12Control> {};

class TXw12WebPublishItem {
 public:
  void Clear();
  uint32_t Id = 0;
  std::string DivId;
  uint8_t SourceType = 0;
  TCellRef SourceRef;
  std::string SourceObject;
  std::string DestinationFile;
  std::string Title;
  bool AutoRepublish = false;
};
class TXw12WebPublishItems : public TXw12ObjectList<TXw12WebPublishItem> {};

// ---------------------------------------------------------------------------
// Data validations.

class TXw12DataValidation : public TXLSMoveCopyItem {
 public:
  void Clear();
  uint8_t Type = 0;        // none
  uint8_t ErrorStyle = 0;  // stop
  uint8_t ImeMode = 0;     // no control
  uint8_t Operator = 0;    // between
  bool AllowBlank = false;
  // In SpreadsheetML this flag works in reverse: true hides the arrow of a list validation, so the
  // default of false shows it.
  bool ShowDropDown = false;
  bool ShowInputMessage = false;
  bool ShowErrorMessage = false;
  std::string ErrorTitle;
  std::string Error;
  std::string PromptTitle;
  std::string Prompt;
  TCellAreas Sqref;
  std::string Formula1;
  // Needed only by operators with two bounds, such as the default, between; a comparison with a
  // single bound uses Formula1 alone.
  std::string Formula2;
};

class TXw12DataValidations : public TXLSMoveCopyList {
 public:
  explicit TXw12DataValidations(TXLSClassFactory* factory = nullptr) : Factory(factory) {}
  // Both take the item from the factory (kind 7) and append it.
  TXw12DataValidation* Add();
  virtual TXw12DataValidation* AddItem();
  // The cast is not checked at run time. It is right as long as the list holds nothing but
  // TXw12DataValidation items, so new ones should come in through Add or AddItem.
  TXw12DataValidation* GetItems(int index) const { return static_cast<TXw12DataValidation*>(GetItem(index)); }
  void Clear() override {
    // The base call drops the items, then the attributes of the list are reset. Factory is left
    // alone because Add needs it again.
    TXLSMoveCopyList::Clear();
    DisablePrompts = false;
    XWindow = YWindow = 0;
  }
  TXLSClassFactory* Factory;
  bool DisablePrompts = false;
  uint32_t XWindow = 0;
  uint32_t YWindow = 0;
};

// ---------------------------------------------------------------------------
// Conditional formats.

// A value object of a colour scale, data bar or icon set.
class TXw12Cfvo {
 public:
  void Clear() {
    Type = 0;
    Val.clear();
    Gte = true;
    // Val and Ptgs are two forms of one value and are cleared together; tokens left behind would
    // belong to a text that is gone.
    Ptgs.clear();
  }
  uint8_t Type = 0;  // num
  std::string Val;
  // Decides what happens at the threshold itself: with a value of 50, a cell holding exactly 50
  // reaches the step when this is true and misses it when false.
  bool Gte = true;
  std::vector<uint8_t> Ptgs;  // compiled tokens of the value (formula engine only)
};
class TXw12Cfvos : public TXw12ObjectList<TXw12Cfvo> {};

// Copies of colour records.
class TXw12Colors {
 public:
  void Add(const TXw12Color& color) { FItems.push_back(color); }
  // "List index out of bounds (i)" outside the list.
  const TXw12Color& GetItems(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TXw12Color> FItems;
};

class TXw12ColorScale {
 public:
  void Clear() {
    Cfvos.Clear();
    Colors.Clear();
  }
  // Colour i goes with value object i, so the two lists have to be filled in the same order and to
  // the same length.
  TXw12Cfvos Cfvos;
  TXw12Colors Colors;
};

class TXw12DataBar {
 public:
  void Clear();
  // The shortest and longest bar as percentages of the cell width: in a cell 200 pixels wide the
  // bars run from 20 to 180 pixels.
  uint32_t MinLength = 10;
  uint32_t MaxLength = 90;
  bool ShowValue = true;
  TXw12Color Color{0, 0, ctUnassigned, 0, 0};
  // A data bar has exactly two ends, the value of the shortest bar and that of the longest, so two
  // fixed members do the work of a list.
  TXw12Cfvo Cfvo1;
  TXw12Cfvo Cfvo2;
};

class TXw12IconSet {
 public:
  void Clear() {
    IconSet = 3;
    ShowValue = Percent = true;
    Reverse = false;
    Cfvos.Clear();
  }
  uint8_t IconSet = 3;  // three traffic lights
  bool ShowValue = true;
  bool Percent = true;
  bool Reverse = false;
  TXw12Cfvos Cfvos;
};

class TXw12CfRule {
 public:
  void Clear();
  // Stores formula Index (0..2) and drops its compiled tokens; "Index out of
  // range" for another index.
  void SerFormulas(int index, std::string_view text);

  // Formulas, Ptgs and PtgsSz share one index. Change a text through SerFormulas so that tokens
  // compiled from the old text do not outlive it.
  std::array<std::string, 3> Formulas;
  std::array<std::vector<uint8_t>, 3> Ptgs;  // compiled tokens (formula engine only)
  std::array<int32_t, 3> PtgsSz{};
  uint8_t Type = 255;
  // Borrowed: destroying the rule does not free the format, so the format has to live as long as
  // the rule is used.
  TXw12DXF* DXF = nullptr;  // a differential format of the style sheet
  // Lower numbers come first, as in SpreadsheetML, so where two rules conflict 1 wins over 2.
  int32_t Priority = 0;
  bool StopIfTrue = false;
  bool AboveAverage = true;
  bool Percent = false;
  bool Bottom = false;
  uint8_t Operator = 255;
  std::string Text;
  uint8_t TimePeriod = 255;
  // Works with Percent and Bottom in a top-or-bottom rule: 10 alone means the ten highest values,
  // with Percent the highest 10 percent, and Bottom turns either to the low end.
  uint32_t Rank = 0;
  int32_t StdDev = 0;
  bool EqualAverage = false;
  // The three graphic parts are built with every rule, so their existence says nothing about its
  // kind.
  TXw12ColorScale ColorScale;
  TXw12DataBar DataBar;
  TXw12IconSet IconSet;
  std::array<double, 3> Values{};
};
class TXw12CfRules : public TXw12ObjectList<TXw12CfRule> {};

class TXw12ConditionalFormatting : public TXLSMoveCopyItem {
 public:
  void Clear() {
    Pivot = false;
    Sqref.Clear();
    Rules.Clear();
  }
  bool Pivot = false;
  TCellAreas Sqref;
  TXw12CfRules Rules;
};

class TXw12ConditionalFormattings : public TXLSMoveCopyList {
 public:
  explicit TXw12ConditionalFormattings(TXLSClassFactory* factory = nullptr) : Factory(factory) {}
  // AddItem: the item from NewItem, appended.
  TXw12ConditionalFormatting* Add() { return AddItem(); }
  virtual TXw12ConditionalFormatting* AddItem();
  TXw12ConditionalFormatting* GetItems(int index) const {
    return static_cast<TXw12ConditionalFormatting*>(GetItem(index));
  }
  TXLSClassFactory* Factory;
  // Not owned, and null until set. The class adds no Clear of its own, so Factory and Worksheet
  // survive when the list is emptied.
  TXw12DataWorksheet* Worksheet = nullptr;

 protected:
  // The item constructor; the component's list takes it from the factory.
  virtual std::unique_ptr<TXw12ConditionalFormatting> NewItem() {
    return std::make_unique<TXw12ConditionalFormatting>();
  }
};
