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

// One cached value of an external link: a cell of a linked workbook or a
// value of a DDE item.
enum TXw12XLinkValueType : uint8_t { xlvNone, xlvNil, xlvBoolean, xlvNumber, xlvError, xlvString };
struct TXw12XLinkValue {
  TXw12XLinkValueType Type = xlvNone;
  bool Boolean = false;
  double Number = 0;
  TXw12CellError Error = errUnknown;
  std::string Text;
};

// A cached cell of a linked workbook's sheet.
struct TXw12XLinkCell {
  int32_t Col = -1;
  int32_t Row = -1;
  int32_t Vm = 0;
  TXw12XLinkValue Value;
};

// The cached cells of one sheet of a linked workbook.
struct TXw12XLinkSheetData {
  int32_t SheetId = 0;
  bool RefreshError = false;
  std::vector<TXw12XLinkCell> Cells;
};

// A defined name of a linked workbook.
struct TXw12XLinkName {
  std::string Name;
  std::string RefersTo;
  int32_t SheetId = -1;
};

// An item of a DDE link with its values (Rows x Cols of them).
struct TXw12DdeItem {
  std::string Name;
  bool Ole = false;
  bool Advise = false;
  bool PreferPic = false;
  int32_t Rows = 1;
  int32_t Cols = 1;
  std::vector<TXw12XLinkValue> Values;
};

// An item of an OLE link.
struct TXw12OleItem {
  std::string Name;
  bool Icon = false;
  bool Advise = false;
  bool PreferPic = false;
};

enum TXw12XLinkKind : uint8_t { xlkNone, xlkExternalBook, xlkDde, xlkOle };

// An external workbook, DDE or OLE link that formulas refer to by position.
struct TXw12DataXLink {
  std::string RId;      // the workbook's relationship id of the link part
  std::string Target;   // the linked file (workbook or OLE link)
  TXw12XLinkKind Kind = xlkNone;
  std::vector<std::string> SheetNames;
  std::vector<TXw12XLinkName> Names;
  std::vector<TXw12XLinkSheetData> SheetData;
  std::string DdeService;
  std::string DdeTopic;
  std::vector<TXw12DdeItem> DdeItems;
  std::string ProgId;
  std::vector<TXw12OleItem> OleItems;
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
