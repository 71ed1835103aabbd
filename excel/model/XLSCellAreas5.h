#pragma once
// Lists of cell areas and single cell references, shared by the workbook
// model and the readers: merged cells, hyperlink areas, the area lists of
// selections, validations and conditional formats, and the readers' own
// array-formula areas.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"
#include "excel/model/Xw12Utils5.h"

// An area of cells, 0-based. The area accessors are virtual: a derived class
// decides where the four values live.
class TCellArea : public TObject {
 public:
  virtual int32_t GetCol1() const = 0;
  virtual int32_t GetRow1() const = 0;
  virtual int32_t GetCol2() const = 0;
  virtual int32_t GetRow2() const = 0;
  virtual void SetCol1(int32_t value) = 0;
  virtual void SetRow1(int32_t value) = 0;
  virtual void SetCol2(int32_t value) = 0;
  virtual void SetRow2(int32_t value) = 0;

  bool CellInArea(int32_t col, int32_t row) const {
    return col >= GetCol1() && col <= GetCol2() && row >= GetRow1() && row <= GetRow2();
  }
  void SetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
  void SetArea(const TXLSAreaRec& area) { SetArea(area.Col1, area.Row1, area.Col2, area.Row2); }
  TXLSAreaRec Area() const;
  // "A1" for one cell, "A1:B2" for more.
  std::string AsText() const;
};

// An area that holds its four values itself.
class TCellAreaImpl : public TCellArea {
 public:
  TCellAreaImpl() = default;
  TCellAreaImpl(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
      : Col1(col1), Row1(row1), Col2(col2), Row2(row2) {}
  int32_t GetCol1() const override { return Col1; }
  int32_t GetRow1() const override { return Row1; }
  int32_t GetCol2() const override { return Col2; }
  int32_t GetRow2() const override { return Row2; }
  void SetCol1(int32_t value) override { Col1 = value; }
  void SetRow1(int32_t value) override { Row1 = value; }
  void SetCol2(int32_t value) override { Col2 = value; }
  void SetRow2(int32_t value) override { Row2 = value; }
  // The area becomes that one cell.
  void SetCell(int32_t col, int32_t row) { SetArea(col, row, col, row); }

  int32_t Col1 = -1;
  int32_t Row1 = -1;
  int32_t Col2 = -1;
  int32_t Row2 = -1;
};

// An owning list of areas. Each item may carry one attached object, owned
// with it.
class TBaseCellAreas : public TObject {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // "List index out of bounds (i)" outside the list.
  TCellArea* GetItems(int index) const;
  TCellArea* operator[](int index) const { return GetItems(index); }
  // Appends an area and returns it.
  TCellArea* Add(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
  TCellArea* Add(const TXLSAreaRec& area) { return Add(area.Col1, area.Row1, area.Col2, area.Row2); }
  // Appends the area of a reference text ("B3", "A1:C4", "Sheet1!A:B");
  // nil, and nothing appended, when the text is not a reference.
  TCellArea* AddRef(std::string_view text);
  // Empties the list, then appends each area of a blank-separated list;
  // texts that are not references are skipped. Returns the number added.
  int AddAreasText(std::string_view text);
  // The index of the first area that holds the cell, -1 when none.
  int IndexOfCell(int32_t col, int32_t row) const;
  // The areas as a blank-separated text.
  std::string AsText() const;
  void Delete(int index);
  virtual void Clear() { FItems.clear(); }

  // The object attached to item i (nil when none); attaching replaces and
  // frees an earlier one.
  TObject* GetAttached(int index) const;
  void Attach(int index, std::unique_ptr<TObject> object);

 protected:
  // Creates the list's kind of item (a bare TCellAreaImpl here).
  virtual std::unique_ptr<TCellArea> CreateItem() { return std::make_unique<TCellAreaImpl>(); }
  // Appends an item made elsewhere.
  TCellArea* AppendItem(std::unique_ptr<TCellArea> item);

 private:
  struct TEntry {
    std::unique_ptr<TCellArea> Area;
    std::unique_ptr<TObject> Attached;
  };
  void CheckIndex(int index) const;
  std::vector<TEntry> FItems;
};

// Areas that may overlap (hyperlinks, selections, validations).
class TCellAreas : public TBaseCellAreas {
 public:
  // The last area, nil when the list is empty.
  TCellArea* Last() const { return Count() == 0 ? nullptr : GetItems(Count() - 1); }
};

// Areas that never overlap (merged cells).
class TSolidCellAreas : public TBaseCellAreas {};

// One cell reference, 0-based; -1 when none.
class TCellRef : public TObject {
 public:
  // False, and the reference emptied, when the text is not a cell reference.
  bool SetRef(std::string_view text);
  void Clear() { Col = Row = -1; }
  bool IsEmpty() const { return Col < 0 || Row < 0; }
  // "B3"; empty for no reference.
  std::string AsText() const;

  int32_t Col = -1;
  int32_t Row = -1;
};

// An owning list of cell references (a sheet's cell watches).
class TCellRefs : public TObject {
 public:
  TCellRef* Add();
  TCellRef* Add(int32_t col, int32_t row);
  int Count() const { return static_cast<int>(FItems.size()); }
  // "List index out of bounds (i)" outside the list.
  TCellRef* GetItems(int index) const;
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TCellRef>> FItems;
};

// Base of the lists whose items can be moved and copied with their cells
// (validations and conditional formats): an owning list of items.
class TXLSMoveCopyItem : public TObject {};

class TXLSMoveCopyList : public TObject {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  // "List index out of bounds (i)" outside the list.
  TXLSMoveCopyItem* GetItem(int index) const;
  void Delete(int index);
  virtual void Clear() { FItems.clear(); }

 protected:
  TXLSMoveCopyItem* Append(std::unique_ptr<TXLSMoveCopyItem> item);

 private:
  std::vector<std::unique_ptr<TXLSMoveCopyItem>> FItems;
};
