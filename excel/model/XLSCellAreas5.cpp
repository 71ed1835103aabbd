/*
 * Implements lists of cell areas and cell references that own their items and hand out plain
 * pointers to them. Areas are read and written through virtual accessors, so the same code serves
 * areas that keep their values elsewhere. Reference texts are parsed before anything is appended,
 * and an index outside a list raises the list index error.
 */
#include "excel/model/XLSCellAreas5.h"

#include "core/USysUtils.h"

void TCellArea::SetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  SetCol1(col1);
  SetRow1(row1);
  SetCol2(col2);
  SetRow2(row2);
}

TXLSAreaRec TCellArea::Area() const {
  TXLSAreaRec a;
  a.Row1 = GetRow1();
  a.Row2 = GetRow2();
  a.Col1 = GetCol1();
  a.Col2 = GetCol2();
  return a;
}

// Coordinates are 0-based: column 1, row 2 in both corners gives "B3", and corners (0, 0) and (2,
// 3) give "A1:C4".
std::string TCellArea::AsText() const {
  if (GetCol1() == GetCol2() && GetRow1() == GetRow2()) return ColRowToRefStr(GetCol1(), GetRow1());
  return ColRowToRefStr(GetCol1(), GetRow1()) + ":" + ColRowToRefStr(GetCol2(), GetRow2());
}

void TBaseCellAreas::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

TCellArea* TBaseCellAreas::GetItems(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].Area.get();
}

TCellArea* TBaseCellAreas::AppendItem(std::unique_ptr<TCellArea> item) {
  // The pointer is taken before the move empties item. It stays valid while the list grows,
  // because only the owning pointers move, not the areas.
  TCellArea* p = item.get();
  FItems.push_back(TEntry{std::move(item), nullptr});
  return p;
}

TCellArea* TBaseCellAreas::Add(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // CreateItem is virtual, so a derived list gets its own kind of area here.
  TCellArea* a = AppendItem(CreateItem());
  a->SetArea(col1, row1, col2, row2);
  return a;
}

TCellArea* TBaseCellAreas::AddRef(std::string_view text) {
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (!AreaStrToColRow(text, c1, r1, c2, r2)) return nullptr;
  return Add(c1, r1, c2, r2);
}

int TBaseCellAreas::AddAreasText(std::string_view text) {
  Clear();
  int added = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    // Repeated blanks give an empty piece, which is passed over: "A1:B2  C3" with two blanks adds
    // two areas.
    if (end > pos && AddRef(text.substr(pos, end - pos))) ++added;
    pos = end + 1;
  }
  return added;
}

int TBaseCellAreas::IndexOfCell(int32_t col, int32_t row) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].Area->CellInArea(col, row)) return static_cast<int>(i);
  return -1;
}

std::string TBaseCellAreas::AsText() const {
  std::string s;
  for (const TEntry& e : FItems) {
    if (!s.empty()) s += ' ';
    s += e.Area->AsText();
  }
  return s;
}

void TBaseCellAreas::Delete(int index) {
  CheckIndex(index);
  // Frees the area together with its attached object; later items move down one index.
  FItems.erase(FItems.begin() + index);
}

TObject* TBaseCellAreas::GetAttached(int index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)].Attached.get();
}

void TBaseCellAreas::Attach(int index, std::unique_ptr<TObject> object) {
  CheckIndex(index);
  FItems[static_cast<size_t>(index)].Attached = std::move(object);
}

bool TCellRef::SetRef(std::string_view text) {
  int c = 0, r = 0;
  if (!RefStrToColRow(text, c, r)) {
    // A failed parse drops the earlier reference too, so the old cell is not mistaken for the new
    // one.
    Clear();
    return false;
  }
  Col = c;
  Row = r;
  return true;
}

std::string TCellRef::AsText() const { return IsEmpty() ? std::string() : ColRowToRefStr(Col, Row); }

TCellRef* TCellRefs::Add() {
  // The new reference is empty (-1, -1) until the caller fills it.
  FItems.push_back(std::make_unique<TCellRef>());
  return FItems.back().get();
}

TCellRef* TCellRefs::Add(int32_t col, int32_t row) {
  TCellRef* r = Add();
  r->Col = col;
  r->Row = row;
  return r;
}

TCellRef* TCellRefs::GetItems(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

TXLSMoveCopyItem* TXLSMoveCopyList::GetItem(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TXLSMoveCopyList::Delete(int index) {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  FItems.erase(FItems.begin() + index);
}

TXLSMoveCopyItem* TXLSMoveCopyList::Append(std::unique_ptr<TXLSMoveCopyItem> item) {
  TXLSMoveCopyItem* p = item.get();
  FItems.push_back(std::move(item));
  return p;
}
