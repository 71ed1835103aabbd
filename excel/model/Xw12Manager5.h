#pragma once
// The owner of the in-memory model of one workbook: package state, style
// sheet, shared strings, workbook data, worksheets, external links,
// graphics and document properties; and the reading state the readers
// consult (version, loading flag, direct-read switch, events) with the event
// cell through which a reader can hand each cell to an event instead of
// storing it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "excel/model/UXlsxServices.h"
#include "excel/model/XLSClassFactory5.h"
#include "excel/model/XLSUtils5.h"
#include "excel/model/Xw12Containers5.h"
#include "excel/model/Xw12DataSST5.h"
#include "excel/model/Xw12DataStyleSheet5.h"
#include "excel/model/Xw12DataWorkbook5.h"
#include "excel/model/Xw12DataWorksheet5.h"

// One cell handed to the read-cell event.
class TXLSEventCell {
 public:
  TXLSEventCell() = default;
  // Column first - 1, row first, no type, no formula.
  void Clear();
  // Column and row of an A1 reference; False, and nothing changed, for a
  // text that is not one.
  bool SetRef(std::string_view reference);
  void SetCol(int32_t col) { Col = col; }
  void SetRow(int32_t row) { Row = row; }
  // Each value setter picks the formula type when a formula was set first.
  void SetBoolean(bool value);
  void SetError(TXw12CellError value);
  void SetFloat(double value);
  void SetString(std::string_view value);
  void SetFormula(std::string_view text);

  int32_t Reserved1 = -1;
  int32_t Reserved2 = -1;
  int32_t Col = 0;
  int32_t Row = 0;
  int32_t FirstRow = 0;
  int32_t LastRow = 65535;
  int32_t FirstCol = 0;
  int32_t LastCol = 255;
  TXLSCellType CellType = xctNone;
  bool IsFormula = false;
  bool BooleanValue = false;
  TXw12CellError ErrorValue = errUnknown;
  double NumberValue = 0;
  std::string StringValue;
  std::string FormulaText;
  int32_t Reserved3 = 0;
};

// The document properties, over the file data's tree.
class TXw12DocProps {
 public:
  explicit TXw12DocProps(TXbdSimpleDOM* dom) : DOM(dom) {}
  TXbdSimpleDOM* DOM;  // owned by the file data
  bool Flag = true;
};

class TXw12Manager {
 public:
  using TCellReadWriteEvent = std::function<void(TObject* sender, TXLSEventCell& cell)>;
  using TNotifyEvent = std::function<void(TXw12Manager* sender)>;
  using TXLSProgressEvent = std::function<void(TXLSProgressType type, TXLSProgressState state, int percent)>;

  TXw12Manager(TXLSClassFactory* classFactory, TXLSErrorManager* errors);
  ~TXw12Manager();
  TXw12Manager(const TXw12Manager&) = delete;
  TXw12Manager& operator=(const TXw12Manager&) = delete;

  // Creates the model: file data, style sheet, shared strings, workbook,
  // worksheets, external links, graphic manager, document properties.
  void CreateModel();
  // Empties the model before a read.
  void Clear();
  void BeginRead() { Loading = true; }
  // Loading off, the style sheet's and the shared strings' after-read steps,
  // then OnAfterRead.
  void AfterRead();
  // The version; the shared strings work in BIFF mode below xvExcel2007.
  void SetVersion(TExcelVersion version);
  // Calls OnReadCell with ReadCellSender and the event cell, when assigned.
  void FireReadCell();
  // The first table of any worksheet, in sheet order, named Name without
  // regard to case: its index in its sheet's table list, with that list and
  // the sheet index; -1 when none.
  int FindTable(std::string_view name, TXw12Tables*& tables, int& sheetIndex) const;
  int FindTable(std::string_view name) const {
    TXw12Tables* t = nullptr;
    int s = -1;
    return FindTable(name, t, s);
  }

  TXLSErrorManager* Errors;
  TExcelVersion Version = xvExcel2007;
  std::string FileName;
  std::unique_ptr<TXw12FileData> FileData;
  std::unique_ptr<TXw12DataStyleSheet> StyleSheet;
  std::unique_ptr<TXw12DataSST> SST;
  std::unique_ptr<TXw12DataWorkbook> Workbook;
  std::unique_ptr<TXw12DataWorksheets> Worksheets;
  std::unique_ptr<TXw12DataXLinks> XLinks;
  std::unique_ptr<TXw12GraphicManager> GraphicManager;
  // Defined-name lists of a BIFF read (the BIFF object's, not owned);
  // Clear forgets both.
  TXw12DefinedNames* InternalNames = nullptr;
  TXw12DefinedNames* ExternalNames = nullptr;
  bool Loading = false;
  char16_t FormulaSeparator = u',';
  char16_t ListSeparator = u',';
  std::unique_ptr<TXLSEventCell> EventCell;
  TCellReadWriteEvent OnReadCell;
  TObject* ReadCellSender = nullptr;  // the object the read-cell event is called with
  TCellReadWriteEvent OnWriteCell;
  bool DirectRead = false;
  bool DirectWrite = false;
  uint8_t DefaultPaperSize = 1;
  TXLSClassFactory* ClassFactory;
  TXLSProgressEvent OnProgress;
  TNotifyEvent OnAfterRead;
  std::string ChartSeriesPrefix;
  std::unique_ptr<TXw12DocProps> DocProps;
};
