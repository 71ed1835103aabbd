#pragma once
// Owning containers of the parts of a workbook that the import never reads:
// cell comments, tables (list objects), sort state, external links, the
// graphic manager and the drawing document of a sheet. The readers fill them
// as far as they need; they exist so that every object a reader fills is
// there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"
#include "excel/XLSUtils5.h"
#include "excel/Xw12SheetRecords5.h"

// A cell comment: its cell, author and plain text.
struct TXw12Comment {
  TXLSAreaRec Ref;
  std::string Author;
  std::string Text;
  void Clear() { *this = TXw12Comment(); }
};

class TXw12Comments : public TXw12ObjectList<TXw12Comment> {
 public:
  // The index of an author, added when new.
  int AddAuthor(std::string_view author);
  void Clear() override {
    TXw12ObjectList::Clear();
    Authors.clear();
  }
  std::vector<std::string> Authors;
};

// A table (list object) of a sheet.
struct TXw12Table {
  uint32_t Id = 0;
  std::string Name;
  std::string DisplayName;
  TXLSAreaRec Ref;
  std::string RId;
  void Clear() { *this = TXw12Table(); }
};

class TXw12Tables : public TXw12ObjectList<TXw12Table> {
 public:
  // The first table whose name equals Name without regard to case; -1 when
  // none.
  int Find(std::string_view name) const;
};

// A sort condition of a sheet's sort state.
struct TXw12SortCondition {
  bool Descending = false;
  TXLSAreaRec Ref;
  void Clear() { *this = TXw12SortCondition(); }
};

class TXw12SortState {
 public:
  void Clear() {
    ColumnSort = CaseSensitive = false;
    ClearCellArea(Ref);
    Conditions.Clear();
  }
  bool ColumnSort = false;
  bool CaseSensitive = false;
  TXLSAreaRec Ref;
  TXw12ObjectList<TXw12SortCondition> Conditions;
};

// An external workbook a formula refers to.
struct TXw12DataXLink {
  std::string RId;
  std::string Target;
  std::vector<std::string> SheetNames;
  void Clear() { *this = TXw12DataXLink(); }
};
class TXw12DataXLinks : public TXw12ObjectList<TXw12DataXLink> {};

// The drawing document of a sheet (class factory, kind 12): it keeps the
// bytes of the part it is given and nothing else.
class TXBDDocXLSXDrawing : public TObject {
 public:
  void SetBytes(std::string_view bytes) { Bytes = std::string(bytes); }
  void Clear() { Bytes.clear(); }
  std::string Bytes;
};

// The VML document of a sheet (comment shapes, form controls), kept as the
// bytes of its part.
class TXw12VmlDocument {
 public:
  void SetBytes(std::string_view bytes) { Bytes = std::string(bytes); }
  void Clear() { Bytes.clear(); }
  std::string Bytes;
};

// Images of the workbook, by part name, kept as their bytes.
struct TXw12Image {
  std::string Name;
  std::string Bytes;
  void Clear() { *this = TXw12Image(); }
};

class TXw12GraphicManager {
 public:
  explicit TXw12GraphicManager(TXLSErrorManager* errors) : Errors(errors) {}
  void Clear() { Images.Clear(); }
  TXLSErrorManager* Errors;
  TXw12ObjectList<TXw12Image> Images;
};
