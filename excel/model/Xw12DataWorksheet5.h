#pragma once
// The model of one sheet: its name and identity, its cell store, declared
// dimension, column formats, merged cells, hyperlinks and the per-sheet
// records; and the ordered list of sheets of a workbook.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/UObject.h"
#include "excel/model/UXlsxServices.h"
#include "excel/model/XLSCellAreas5.h"
#include "excel/model/XLSCellMMU5.h"
#include "excel/model/XLSClassFactory5.h"
#include "excel/model/Xw12Containers5.h"
#include "excel/model/Xw12DataSST5.h"
#include "excel/model/Xw12DataStyleSheet5.h"
#include "excel/model/Xw12SheetRecords5.h"

// The format of a range of columns.
class TXw12Column : public TXw12Data {
 public:
  void Clear() {
    Min = Max = 0;
    Width = 0;
    XF = nullptr;
    OutlineLevel = 0;
    Options = 0;
  }
  void Assign(const TXw12Column& source) {
    Min = source.Min;
    Max = source.Max;
    Width = source.Width;
    XF = source.XF;
    OutlineLevel = source.OutlineLevel;
    Options = source.Options;
  }
  int32_t Min = 0;  // first column, 0-based
  int32_t Max = 0;  // last column, 0-based
  double Width = 0;  // characters of the default font's digit width
  TXw12XF* XF = nullptr;
  int32_t OutlineLevel = 0;
  uint8_t Options = 0;  // hidden 1, best fit 2, custom width 4, phonetic 8, collapsed 16
};

// Column formats in file order; ranges are neither merged nor sorted.
class TXw12Columns : public TXw12ObjectList<TXw12Column> {
 public:
  // A cleared column format with that cell format (the caller counts its
  // usage).
  TXw12Column* Add(TXw12XF* xf) {
    TXw12Column* c = TXw12ObjectList::Add();
    c->XF = xf;
    return c;
  }
};

// A merged area.
class TXw12MergedCell : public TCellArea {
 public:
  int32_t GetCol1() const override { return Col1; }
  int32_t GetRow1() const override { return Row1; }
  int32_t GetCol2() const override { return Col2; }
  int32_t GetRow2() const override { return Row2; }
  void SetCol1(int32_t v) override { Col1 = v; }
  void SetRow1(int32_t v) override { Row1 = v; }
  void SetCol2(int32_t v) override { Col2 = v; }
  void SetRow2(int32_t v) override { Row2 = v; }
  int32_t Row1 = 0;
  int32_t Row2 = 0;
  int32_t Col1 = 0;
  int32_t Col2 = 0;
};

class TXw12MergedCells : public TSolidCellAreas {
 public:
  explicit TXw12MergedCells(TXLSClassFactory* factory = nullptr) : Factory(factory) {}
  // The factory's merged cell (kind 3), appended, covering the area.
  TXw12MergedCell* Add(const TXLSAreaRec& area);
  TXw12MergedCell* GetItems(int index) const {
    return static_cast<TXw12MergedCell*>(TSolidCellAreas::GetItems(index));
  }
  TXLSClassFactory* Factory;

 protected:
  std::unique_ptr<TCellArea> CreateItem() override { return std::make_unique<TXw12MergedCell>(); }
};

class TXw12Hyperlinks;

// A hyperlink and the area it covers. The component's class gives the area
// accessors; here they read and write Ref.
class TXw12Hyperlink : public TCellArea {
 public:
  explicit TXw12Hyperlink(TXw12Hyperlinks* owner = nullptr) : Owner(owner) {}
  int32_t GetCol1() const override { return Ref.Col1; }
  int32_t GetRow1() const override { return Ref.Row1; }
  int32_t GetCol2() const override { return Ref.Col2; }
  int32_t GetRow2() const override { return Ref.Row2; }
  void SetCol1(int32_t v) override { Ref.Col1 = v; }
  void SetRow1(int32_t v) override { Ref.Row1 = v; }
  void SetCol2(int32_t v) override { Ref.Col2 = v; }
  void SetRow2(int32_t v) override { Ref.Row2 = v; }
  // Called after every change of Address.
  virtual void AddressChanged() {}
  void SetAddress(std::string_view text) {
    Address = std::string(text);
    AddressChanged();
  }
  void Clear() {
    HyperlinkType = 0;
    Display.clear();
    Address.clear();
    Location.clear();
    ClearCellArea(Ref);
    Tooltip.clear();
  }

  TXw12Hyperlinks* Owner;
  uint8_t HyperlinkType = 0;  // 1..4 from an XLS file's link kind
  std::string Display;
  std::string Address;   // the target
  std::string Location;  // the place inside the workbook
  TXLSAreaRec Ref;
  std::string Tooltip;
};

class TXw12Hyperlinks : public TCellAreas {
 public:
  explicit TXw12Hyperlinks(TXLSClassFactory* factory = nullptr) : Factory(factory) {}
  // The factory's hyperlink (kind 5, given this list), cleared, appended.
  TXw12Hyperlink* Add();
  TXw12Hyperlink* GetItems(int index) const { return static_cast<TXw12Hyperlink*>(TCellAreas::GetItems(index)); }
  TXLSClassFactory* Factory;

 protected:
  std::unique_ptr<TCellArea> CreateItem() override;
};

class TXw12DataWorksheet : public TIndexObject, public TObject {
 public:
  TXw12DataWorksheet(TXLSClassFactory* factory, TXw12DataStyleSheet* styleSheet, TXw12DataSST* sst, int index);
  ~TXw12DataWorksheet() override;

  // The declared used area {first row, last row, first column, last
  // column}, kept in the cell store.
  void SetDimension(const TXLSAreaRec& area);
  void GetDimension(TXLSAreaRec& area) const;
  // The name as a formula needs it: unchanged when it holds only ASCII
  // letters and digits, else between apostrophes.
  void QuotedName(std::string& text) const;
  std::string QuotedName() const {
    std::string s;
    QuotedName(s);
    return s;
  }
  TXw12SheetView* AddSheetView() { return SheetViews->Add(); }

  TXLSClassFactory* Factory;
  TXw12DataSST* SST;
  TXw12DataStyleSheet* StyleSheet;
  std::unique_ptr<TXLSCellMMU> Cells;
  std::unique_ptr<TXw12Columns> Columns;
  std::unique_ptr<TXw12Comments> Comments;
  std::unique_ptr<TXw12Hyperlinks> Hyperlinks;
  std::unique_ptr<TXw12MergedCells> MergedCells;
  std::unique_ptr<TXw12AutoFilter> AutoFilter;
  std::unique_ptr<TXw12CustomSheetViews> CustomSheetViews;
  std::unique_ptr<TXw12SheetViews> SheetViews;
  std::unique_ptr<TXLSPivotTables> PivotTables;
  std::unique_ptr<TXw12SheetPr> SheetPr;
  std::unique_ptr<TXw12SheetFormatPr> SheetFormatPr;
  std::unique_ptr<TXw12SheetCalcPr> SheetCalcPr;
  std::unique_ptr<TXw12SheetProtection> SheetProtection;
  std::unique_ptr<TXw12ProtectedRanges> ProtectedRanges;
  std::unique_ptr<TXw12Scenarios> Scenarios;
  std::unique_ptr<TXw12SortState> SortState;
  std::unique_ptr<TXw12DataConsolidate> DataConsolidate;
  std::unique_ptr<TXw12PhoneticPr> PhoneticPr;
  std::unique_ptr<TXw12ConditionalFormattings> ConditionalFormats;
  std::unique_ptr<TXw12DataValidations> DataValidations;
  std::unique_ptr<TXw12PrintOptions> PrintOptions;
  std::unique_ptr<TXw12PageMargins> PageMargins;
  std::unique_ptr<TXw12PageSetup> PageSetup;
  std::unique_ptr<TXw12HeaderFooter> HeaderFooter;
  std::unique_ptr<TXw12PageBreaks> RowBreaks;
  std::unique_ptr<TXw12PageBreaks> ColBreaks;
  std::unique_ptr<TXw12CustomProperties> CustomProperties;
  std::unique_ptr<TCellRefs> CellWatches;
  std::unique_ptr<TXw12IgnoredErrors> IgnoredErrors;
  std::unique_ptr<TXw12SmartTags> SmartTags;
  std::unique_ptr<TXw12OleObjects> OleObjects;
  std::unique_ptr<TXw12Controls> Controls;
  std::unique_ptr<TXw12WebPublishItems> WebPublishItems;
  std::unique_ptr<TXw12Tables> Tables;
  std::unique_ptr<TXBDDocXLSXDrawing> Drawing;
  std::unique_ptr<TXbdSimpleDOM> ExtensionDOM;
  std::unique_ptr<TXbdSimpleDOM> VmlDrawing;  // the VML drawing part (comment shapes, controls)
  std::string Name;
  int32_t SheetId = 0;
  uint8_t State = 0;  // 0 visible, 1 hidden, 2 very hidden
  std::string RId;
  bool IsChartSheet = false;
};

class TXw12DataWorksheets : public TIndexObjectList {
 public:
  TXw12DataWorksheets(TXLSClassFactory* factory, TXw12DataStyleSheet* styleSheet, TXw12DataSST* sst)
      : Factory(factory), SST(sst), StyleSheet(styleSheet) {}
  // A new worksheet at position Count; SheetId the given value, or Count + 1
  // (the new 1-based position) when it is negative.
  TXw12DataWorksheet* Add(int32_t sheetId);
  // The first worksheet whose name equals Name without regard to case; -1
  // when none.
  int32_t Find(std::string_view name) const;
  // Frees the worksheets, then empties the shared strings and the style
  // sheet.
  void Clear();
  // "List index out of bounds (i)" outside the list.
  TXw12DataWorksheet* GetItems(int index) const { return static_cast<TXw12DataWorksheet*>(GetObject(index)); }
  TXw12DataWorksheet* operator[](int index) const { return GetItems(index); }

  TXLSClassFactory* Factory;
  TXw12DataSST* SST;
  TXw12DataStyleSheet* StyleSheet;
};
