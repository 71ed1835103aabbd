#pragma once
// Owning containers of the parts of a workbook that the import never reads:
// cell comments, tables (list objects), external links, the images of the
// drawings and the drawing document of a sheet. The readers fill them as far
// as they need; they exist so that every object a reader fills is there.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"
#include "excel/model/UXlsxServices.h"
#include "excel/model/XLSUtils5.h"
#include "excel/model/Xw12DataStyleSheet5.h"
#include "excel/model/Xw12SheetRecords5.h"

// Where a comment's box sits: columns and rows (0-based) with offsets in
// pixels, as the VML shape anchors it.
struct TXw12CommentAnchor {
  int32_t Col1 = 0;
  int32_t Col1Offset = 0;
  int32_t Row1 = 0;
  int32_t Row1Offset = 0;
  int32_t Col2 = 0;
  int32_t Col2Offset = 0;
  int32_t Row2 = 0;
  int32_t Row2Offset = 0;
};

// A cell comment: its cell, author, text with font runs and the look of its
// box.
class TXw12Comment {
 public:
  int32_t Col() const { return Ref.Col1; }
  int32_t Row() const { return Ref.Row1; }
  TXLSAreaRec Ref;
  int32_t AuthorId = -1;  // index into the sheet's authors; -1 none
  std::string Author;     // the author's name, empty without one
  std::string Text;
  TXw12DynFontRunArray FontRuns;
  std::string Guid;
  uint32_t FillColor = 0xFFFFE1;  // RGB of the box
  TXw12CommentAnchor Anchor;
  // The comment's VML shape, taken out of the sheet's VML drawing (its root
  // element); nullptr when the drawing had none for the comment.
  std::unique_ptr<TXbdSimpleDOM> Shape;
};

class TXw12Comments : public TXw12ObjectList<TXw12Comment> {
 public:
  // The index of an author, added when new.
  int AddAuthor(std::string_view author);
  // The first comment at the cell, or nullptr.
  TXw12Comment* Find(int32_t col, int32_t row) const;
  void Clear() override {
    TXw12ObjectList::Clear();
    Authors.clear();
  }
  std::vector<std::string> Authors;
};

// A formula of a table column (calculated column or totals row).
struct TXw12TableFormula {
  bool Present = false;
  bool Array = false;
  std::string Text;
};

struct TXw12XmlColumnPr {
  bool Present = false;
  uint32_t MapId = 0;
  std::string XPath;
  bool Denormalized = false;
  uint8_t XmlDataType = 0;
};

struct TXw12TableColumn {
  uint32_t Id = 0;
  std::string UniqueName;
  std::string Name;
  uint8_t TotalsRowFunction = 0;  // none
  std::string TotalsRowLabel;
  uint32_t QueryTableFieldId = 0;
  std::string HeaderRowDxfId;
  std::string DataDxfId;
  std::string TotalsRowDxfId;
  std::string HeaderRowCellStyle;
  std::string DataCellStyle;
  std::string TotalsRowCellStyle;
  TXw12TableFormula CalculatedColumnFormula;
  TXw12TableFormula TotalsRowFormula;
  TXw12XmlColumnPr XmlColumnPr;
  void Clear() { *this = TXw12TableColumn(); }
};

struct TXw12TableStyleInfo {
  bool Present = false;
  std::string Name;
  bool ShowFirstColumn = false;
  bool ShowLastColumn = false;
  bool ShowRowStripes = false;
  bool ShowColumnStripes = false;
};

// A table (list object) of a sheet.
class TXw12Table {
 public:
  TXw12Table();
  uint32_t Id = 0;
  std::string Name;
  std::string DisplayName;
  std::string Comment;
  TXLSAreaRec Ref;
  uint8_t TableType = 0;  // worksheet
  uint32_t HeaderRowCount = 1;
  bool InsertRow = false;
  bool InsertRowShift = false;
  uint32_t TotalsRowCount = 0;
  bool TotalsRowShown = true;
  bool Published = false;
  std::string HeaderRowDxfId;
  std::string DataDxfId;
  std::string TotalsRowDxfId;
  std::string HeaderRowBorderDxfId;
  std::string TableBorderDxfId;
  std::string TotalsRowBorderDxfId;
  std::string HeaderRowCellStyle;
  std::string DataCellStyle;
  std::string TotalsRowCellStyle;
  uint32_t ConnectionId = 0;
  std::string RId;  // the sheet's relationship id of the table part
  std::unique_ptr<TXw12AutoFilter> AutoFilter;
  TXw12SortState SortState;
  TXw12ObjectList<TXw12TableColumn> Columns;
  TXw12TableStyleInfo StyleInfo;
  // The table's query-table part, when it has one.
  std::unique_ptr<TXbdSimpleDOM> QueryTable;
};

class TXw12Tables : public TXw12ObjectList<TXw12Table> {
 public:
  // The first table whose name equals Name without regard to case; -1 when
  // none.
  int Find(std::string_view name) const;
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

// An image of a drawing: its bytes, file extension (without the dot), the
// drawing's relationship id of it, the relationship id of the sheet the
// drawing belongs to, and its path as the relationship names it.
struct TXw12GraphicImage {
  std::string Bytes;
  std::string Extension;
  std::string RId;
  std::string SheetRId;
  std::string Path;
};

class TXw12GraphicImages : public TXw12ObjectList<TXw12GraphicImage> {
 public:
  TXw12GraphicImage* Add(std::string bytes, std::string_view extension, std::string_view rId,
                         std::string_view sheetRId, std::string_view path);
};

class TXw12FileData;

// The images of the workbook's drawings and the package the drawings come
// from (handed over while drawings are read; not owned, not read here).
class TXw12GraphicManager {
 public:
  explicit TXw12GraphicManager(TXLSErrorManager* errors) : Errors(errors) {}
  void Clear() {
    Images.Clear();
    Package = nullptr;
  }
  void SetPackage(TXw12FileData* package) { Package = package; }
  TXLSErrorManager* Errors;
  TXw12FileData* Package = nullptr;
  TXw12GraphicImages Images;
};
