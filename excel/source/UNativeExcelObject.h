#pragma once
// The built-in workbook back end of the Excel source: one workbook component
// reads the workbook, and the back end hands out its sheets, their row
// counts, header texts and cells. Header texts are plain cell texts; data
// cells are read as their number formats show them.
//
// A sheet's rows here are its rows that hold a value, in order (row 1 is
// the first of them), and its columns run to the last column that holds a
// value: rows and columns that carry only formats, down to the sheet's
// last row, are not read.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "excel/source/UExcelObject.h"
#include "excel/book/XLSBook5.h"

class TNativeExcelObject : public TExcelObject {
 public:
  TNativeExcelObject();
  ~TNativeExcelObject() override;

  // Reads the workbook named by FileName. A workbook read before from the
  // same path with the same size and modification time is kept, with its
  // load warnings. A failure reads "Can not read file "<name>" as Excel
  // file: <message>".
  void OpenFile() override;
  // A new empty workbook component in place of the one read.
  void ReleaseWorkbook() override;
  bool IsSheetDropped(int32_t index) override;
  // A sheet the workbook marks hidden or very hidden.
  bool IsSheetHidden(int32_t index) override;
  void LoadSheetNames() override;
  int32_t GetSheetRowCount(int32_t index) override;
  TStringList GetSheetHeaders(int32_t index) override;
  void SelectSheet(int32_t index) override;
  void OpenSheet() override {}
  void CloseSheet() override {}
  TVariant GetCellValue(int32_t row, int32_t col) override;
  std::string GetCellText(int32_t row, int32_t col) override;
  std::string GetCellFmtText(int32_t row, int32_t col) override;
  // A stored text as it lies in the workbook, any other made in a buffer.
  std::string_view GetCellFmtView(int32_t row, int32_t col) override;
  // Answered from the last GetCellFmtText of the same cell, else rendered.
  bool GetCellDate(int32_t row, int32_t col, double& value) override;
  bool KnowsCellDates() const override { return true; }
  // The sheet row (from 1) of a row counted among the rows that hold values;
  // past the last of them the rows below it, one by one.
  int32_t SheetRowNumber(int32_t index, int32_t row) override;

  TXLSBook5* Book() const { return FBook.get(); }

 private:
  struct TValueArea {
    std::vector<int32_t> Rows;  // sheet rows (0-based) that hold a value
    int32_t LastCol = -1;
  };
  // The selected sheet; the lookup runs when the selection changed.
  TXLSWorksheet* Current() {
    if (FCurrentFor == FCurrentSheetIndex && FCurrent) [[likely]]
      return FCurrent;
    return FindCurrent();
  }
  TXLSWorksheet* FindCurrent();
  const TValueArea& ValueArea(TXLSWorksheet* sheet);
  // The sheet row (0-based) of a row counted from 1 in the sheet's rows that
  // hold values; -1 past the last.
  int32_t SheetRow(TXLSWorksheet* sheet, int32_t row) {
    if (FCurrentArea.first != sheet) [[unlikely]]
      FCurrentArea = {sheet, &ValueArea(sheet)};
    const std::vector<int32_t>& rows = FCurrentArea.second->Rows;
    if (row < 1 || static_cast<size_t>(row) > rows.size()) return -1;
    return rows[static_cast<size_t>(row) - 1];
  }

  std::unique_ptr<TXLSBook5> FBook;
  TXLSWorksheet* FCurrent = nullptr;
  std::unordered_map<const TXLSWorksheet*, TValueArea> FValueAreas;
  std::pair<const TXLSWorksheet*, const TValueArea*> FCurrentArea{};  // the last one asked for
  // The cell GetCellFmtText rendered last and the date-time its text shows.
  int32_t FShownRow = -1, FShownCol = -1;
  const TXLSWorksheet* FShownSheet = nullptr;
  double FShownDate = 0;
  int32_t FCurrentFor = -1;
  // The identity of the workbook the component holds.
  bool FLoaded = false;
  std::string FLoadedPath;
  int64_t FLoadedSize = -1;
  int64_t FLoadedMTimeNs = -1;
};

// Makes TNativeExcelObject the built-in back end of new adaptive readers.
void RegisterNativeExcelObject();
