#pragma once
// A workbook back end that holds its workbooks in memory: sheets as tables
// of values, found by the file name the reader opens. Formatted text is the
// value's text.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/UVariant.h"
#include "excel/source/UExcelObject.h"

struct TMemorySheet {
  std::string Name;
  std::vector<std::vector<TVariant>> Rows;  // row 0 is the first row
};

struct TMemoryWorkbook {
  std::vector<TMemorySheet> Sheets;
  TStringList LoadWarnings;  // passed after every open
};

// Workbooks by file name, shared by every memory back end of the test.
using TMemoryWorkbooks = std::map<std::string, TMemoryWorkbook>;

class TMemoryExcelObject : public TExcelObject {
 public:
  explicit TMemoryExcelObject(std::shared_ptr<TMemoryWorkbooks> workbooks) : FWorkbooks(std::move(workbooks)) {}

  // Open fails for a file without a workbook: "Can not read file "<name>" as
  // Excel file: no workbook".
  void OpenFile() override;
  // Like the built-in back end: sheets without rows are left out.
  bool IsSheetDropped(int32_t index) override;
  void LoadSheetNames() override;
  int32_t GetSheetRowCount(int32_t index) override;
  TStringList GetSheetHeaders(int32_t index) override;
  void SelectSheet(int32_t index) override { FCurrentSheetIndex = index; }
  void OpenSheet() override { ++OpenSheetCount; }
  void CloseSheet() override { ++CloseSheetCount; }
  TVariant GetCellValue(int32_t row, int32_t col) override;
  std::string GetCellText(int32_t row, int32_t col) override { return GetCellValue(row, col).ToString(); }
  std::string GetCellFmtText(int32_t row, int32_t col) override { return GetCellText(row, col); }

  int OpenSheetCount = 0, CloseSheetCount = 0;

 private:
  const TMemoryWorkbook& Book() const;
  std::shared_ptr<TMemoryWorkbooks> FWorkbooks;
};

// A sheet of texts.
TMemorySheet TextSheet(const std::string& name, const std::vector<std::vector<std::string>>& rows);
