#pragma once
// Worksheet access of the workbook component: the workbook keeps one
// worksheet object per sheet of the model, and each worksheet gives its
// name, its used area and every cell as plain text, as a value and as the
// text its number format shows.
//
// The component's API objects (rows, columns, comments, drawing, print
// settings, pane, protection, selections, ranges, names, options, clipboard,
// format command) are kept as empty holders: the import reads none of them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/UObject.h"
#include "core/UVariant.h"
#include "excel/book/XLSMask5.h"
#include "excel/model/XLSUtils5.h"

class TXw12Manager;
class TXw12DataWorksheet;
class TXLSCellMMU;
class TXLSWorkbook;

// A holder of the component's API: created and freed, holding nothing.
class TXLSApiObject : public TIndexObject {
 public:
  explicit TXLSApiObject(TObject* owner = nullptr) : Owner(owner) {}
  TObject* Owner;
};
class TXLSRows : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSColumns : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSPrintSettings : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSPane : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSSheetProtection : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSSelectedAreas : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSCellAreasApi : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSCell : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSFmtCell : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSRange : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSSheetViewApi : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSWorkbookNames : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSOptions : public TXLSApiObject {
 public:
  using TXLSApiObject::TXLSApiObject;
  void Reset() {}
};
class TXLSWorkbookDataApi : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };
class TXLSFormatCommand : public TXLSApiObject {
 public:
  using TXLSApiObject::TXLSApiObject;
  void Reset() {}
};
class TXLSClipboard : public TXLSApiObject { using TXLSApiObject::TXLSApiObject; };

// A picture handed to a drawing, with its anchor.
struct TXLSDrawingPicture {
  std::string Name;
  std::vector<uint8_t> Data;
  int Col1 = 0, Col1Offset = 0, Row1 = 0, Row1Offset = 0;
  int Col2 = 0, Col2Offset = 0, Row2 = 0, Row2Offset = 0;
};

// The drawing holder of a sheet: it keeps what is handed to it (the BIFF
// sheet's drawing objects and pictures) and nothing reads it.
class TXLSDrawing : public TXLSApiObject {
 public:
  using TXLSApiObject::TXLSApiObject;
  std::vector<TXLSDrawingPicture> Pictures;
  int DrawingObjectCount = 0;
};

// The comments holder of a sheet: the BIFF notes as plain texts.
class TXLSComments : public TXLSApiObject {
 public:
  using TXLSApiObject::TXLSApiObject;
  std::vector<std::string> Texts;
};

class TXLSWorksheet : public TIndexObject, public TObject {
 public:
  // workbook: the workbook that holds the sheet (never null).
  TXLSWorksheet(TXLSWorkbook* workbook, TXw12Manager* manager, TXw12DataWorksheet* data);
  ~TXLSWorksheet() override;

  std::string GetName() const;
  // Last row and column of the used area; -1 when the sheet has none.
  int32_t GetLastRow() const;
  int32_t GetLastCol() const;
  // All cell operations take column, row (0-based).
  std::string GetAsString(int col, int row) const;
  std::string GetAsFmtString(int col, int row) const;
  // The same; shownDate receives the date-time the text shows when the cell
  // is a number shown as a date or time, NaN otherwise.
  std::string GetAsFmtString(int col, int row, double* shownDate) const;
  // The same as a view: a text the cell stores (a string, a formula's text
  // result) is handed out as it lies in the workbook, any other text is made
  // in buffer. Valid until the buffer or the workbook changes.
  std::string_view GetAsFmtView(int col, int row, double* shownDate, std::string& buffer) const;
  TVariant GetAsVariant(int col, int row) const;
  // The stored text of a formula kept as text; "Formula is compiled" for a
  // compiled one; "Cell is missing/is of wrong type" for any other cell.
  std::string GetAsFormula(int col, int row) const;
  bool IsEmpty() const;
  // The rows that hold a value, in order, and the last column that holds
  // one (-1 when none does). A blank cell, one that only carries a format,
  // and an empty text hold no value.
  void ValueRows(std::vector<int32_t>& rows, int32_t& lastCol) const;
  TIndexObject* RequestObject(const std::type_info& classRef) override;

  TXw12DataWorksheet* Data() const { return FData; }
  TXLSCellMMU* Cells() const { return FCells; }
  // Whether a stored cell holds a value (see ValueRows).
  bool HoldsValue(const struct TXLSCellRef& ref) const;
  TXLSDrawing* Drawing() const { return FDrawing.get(); }
  TXLSComments* Comments() const { return FComments.get(); }

 private:
  bool Find(int col, int row, struct TXLSCellRef& ref) const;
  // The plain text of a cell found (col and row for the formula text).
  std::string PlainText(const struct TXLSCellRef& ref, int col, int row) const;
  // The text a found cell shows under its number format.
  std::string FmtText(const struct TXLSCellRef& ref, int col, int row, double* shownDate) const;
  bool Date1904() const;

  TXLSWorkbook* FWorkbook;
  TXw12Manager* FManager;
  TXw12DataWorksheet* FData;
  TXLSCellMMU* FCells;
  std::unique_ptr<TXLSRows> FRows;
  std::unique_ptr<TXLSColumns> FColumns;
  std::unique_ptr<TXLSComments> FComments;
  std::unique_ptr<TXLSDrawing> FDrawing;
  std::unique_ptr<TXLSPrintSettings> FPrintSettings;
  std::unique_ptr<TXLSPane> FPane;
  std::unique_ptr<TXLSSheetProtection> FProtection;
  std::unique_ptr<TXLSSelectedAreas> FSelectedAreas;
  std::unique_ptr<TXLSCellAreasApi> FCellAreas;
  std::unique_ptr<TXLSCell> FCell;
  std::unique_ptr<TXLSFmtCell> FFmtCell;
  std::unique_ptr<TXLSRange> FRange;
  std::unique_ptr<TXLSSheetViewApi> FSheetView;
};

class TXLSWorkbook : public TObject {
 public:
  explicit TXLSWorkbook(TObject* owner = nullptr) : Owner(owner) {}
  ~TXLSWorkbook() override;

  int32_t GetCount() const { return FSheets ? FSheets->Count() : 0; }
  // "List index out of bounds (i)" outside 0 … count − 1.
  TXLSWorksheet* GetItems(int index) const;
  // Called by the component's constructor once its model manager exists.
  void Init(TXw12Manager* manager);
  // Adds a data worksheet with a unique name to the model and wraps it.
  TXLSWorksheet* AddWorksheet();
  // "Sheet" + n for the first free n; "Can not create unique worksheet name".
  std::string UniqueSheetName() const;
  // First worksheet whose name equals Name without regard to case; nil.
  TXLSWorksheet* FindSheet(const std::string& name) const;
  // One worksheet object per data worksheet, in model order.
  void BuildSheets();
  // Frees the worksheet objects and resets the options and format command.
  virtual void ClearSheets();
  // The drawing API's picture hand-over; nothing here.
  virtual bool AddPicture(int sheetIndex, const TXLSDrawingPicture& picture);

  // Cell texts read the cell's formula instead of its result (never set by
  // the import).
  bool ShowFormulas = false;
  TObject* Owner;

  // The number renderer the worksheets share (masks cached per format).
  TXLSNumberRenderer& Renderer() const { return FRenderer; }

 protected:
  TXw12Manager* FManager = nullptr;
  std::unique_ptr<TIndexObjectList> FSheets;
  std::string FNamePrefix = "Sheet";
  uint8_t FDefaultPaperSize = 1;
  std::unique_ptr<TXLSWorkbookNames> FNames;
  std::unique_ptr<TXLSOptions> FOptions;
  std::unique_ptr<TXLSWorkbookDataApi> FWorkbookData;
  std::unique_ptr<TXLSFormatCommand> FFormatCommand;
  std::unique_ptr<TXLSClipboard> FClipboard;
  mutable TXLSNumberRenderer FRenderer;
};
