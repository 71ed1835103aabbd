#pragma once
// The workbook back end of the Excel source: it opens one workbook, lists its
// sheets, keeps every listed sheet's row count and header texts (its first
// row), and gives the cells of the selected sheet. Rows and columns are
// counted from 1 here.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"
#include "core/UVariant.h"

class TExcelObject : public TObject {
 public:
  ~TExcelObject() override;

  // Forgets the earlier workbook (sheet list, row counts, headers and load
  // warnings), stores the file name, OpenFile, then LoadSheetInfo.
  void Open(const std::string& fileName);
  // LoadSheetNames and FilterSheetNames; the row counts and headers of every
  // listed sheet (a header keeps at most kShownTextBytes of its text; a
  // blank one is named "field" + its number, UnnamedColumnName); then the
  // dropped sheets leave the list (their row counts and headers stay) and
  // the total row count is summed over the rest.
  void LoadSheetInfo();
  // SelectSheet(current sheet index + 1).
  void NextSheet();
  // The sheet list's entry at the current sheet index.
  std::string CurrentSheetName() const;
  // The first-row texts and the row count kept for CurrentSheetName (empty
  // and 0 for a name without entries).
  const TStringList& CurrentSheetHeaders() const;
  int32_t CurrentSheetRowCount() const;
  // Whether the current sheet's first row names its columns: False without
  // headers; else the cells' own types decide, the first row against the
  // rows below it (text cells over number or date cells make a header,
  // numbers or dates like those below make none); where they tell nothing
  // (every cell text, or a sheet of one row), True when one header text
  // upper-cased ends with "ID", "NAME" or "DATE".
  bool GuessHasHeader();

  const std::string& FileName() const { return FFileName; }
  // Names of the listed sheets in workbook order.
  const TStringList& SheetList() const { return FSheetList; }
  int32_t TotalRowCount() const { return FTotalRowCount; }
  int32_t CurrentSheetIndex() const { return FCurrentSheetIndex; }
  // Row count and headers kept for a sheet name (names compared exactly).
  int32_t SheetRowCount(const std::string& name) const;
  const TStringList& SheetHeaders(const std::string& name) const;
  // Every sheet of the workbook in workbook order, those left out of the
  // sheet list included.
  const TStringList& SheetsFound() const { return FSheetsFound; }
  // Whether a sheet (by its name as listed) is hidden in the workbook.
  bool SheetHidden(const std::string& name) const { return FHiddenSheets.count(name) > 0; }

  // Load warnings of the last Open (one line each), handed over once.
  virtual TStringList TakeWarnings();
  // Lets go of the workbook read (the next Open reads it again); nothing
  // here.
  virtual void ReleaseWorkbook() {}

  // The back end's operations.
  // Opens the workbook named by FileName; raises on failure.
  virtual void OpenFile() = 0;
  // True when listed sheet index is to be left out.
  virtual bool IsSheetDropped(int32_t index) = 0;
  // Appends the workbook's sheet names to the sheet list.
  virtual void LoadSheetNames() = 0;
  // Removes unwanted names from the sheet list; nothing here.
  virtual void FilterSheetNames();
  // True when listed sheet index (in workbook order, before any sheet is
  // dropped) is hidden from the workbook's user; false here.
  virtual bool IsSheetHidden(int32_t index);
  // Rows of the sheet, its header row included.
  virtual int32_t GetSheetRowCount(int32_t index) = 0;
  // Texts of the sheet's first row, one per column.
  virtual TStringList GetSheetHeaders(int32_t index) = 0;
  // Makes a listed sheet current.
  virtual void SelectSheet(int32_t index) = 0;
  // Readies the current sheet for cell reads, and ends them.
  virtual void OpenSheet() = 0;
  virtual void CloseSheet() = 0;
  // A cell of the current sheet: as a value (varEmpty, varBoolean, varDouble
  // or varOleStr), as plain text, and as formatted text.
  virtual TVariant GetCellValue(int32_t row, int32_t col) = 0;
  virtual std::string GetCellText(int32_t row, int32_t col) = 0;
  virtual std::string GetCellFmtText(int32_t row, int32_t col) = 0;
  // The formatted text as a view, valid until the next cell is read: a back
  // end that keeps the workbook's texts hands those out without a copy; this
  // one keeps GetCellFmtText's text in a buffer of its own.
  virtual std::string_view GetCellFmtView(int32_t row, int32_t col);
  // The date-time (days since 30 December 1899) a cell's formatted text
  // shows, where the back end knows the cell is a date or time under its
  // number format; false where it does not.
  virtual bool GetCellDate(int32_t row, int32_t col, double& value);
  // True where GetCellDate answers for every cell, so that a cell it does
  // not call a date is none; false by default.
  virtual bool KnowsCellDates() const { return false; }
  // The number a row of listed sheet index has in the sheet as its user
  // sees it, where a back end hands out only some of the sheet's rows;
  // the row itself here.
  virtual int32_t SheetRowNumber(int32_t index, int32_t row);

 protected:
  // Adds a load warning of the workbook being opened.
  void AddWarning(std::string line) { FWarnings.push_back(std::move(line)); }

  std::string FFileName;
  // The last text made for GetCellFmtView.
  std::string FCellText;
  int32_t FCurrentSheetIndex = 0;
  TStringList FSheetList;
  TStringList FSheetsFound;
  int32_t FTotalRowCount = 0;
  std::map<std::string, int32_t> FRowCounts;
  std::map<std::string, TStringList> FHeaderLists;
  std::set<std::string> FHiddenSheets;

 private:
  TStringList FWarnings;
};

// The index of name in list, compared without regard to case over all of
// Unicode; -1 when absent.
int32_t IndexOfSheetName(const TStringList& list, const std::string& name);
