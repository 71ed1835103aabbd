#pragma once
// The workbook back end over OLE DB (the Jet and ACE providers for Excel).
// Those providers exist only on Windows with an Office or provider
// installation, so here the back end cannot open a workbook: OpenFile raises
// "OLE DB back end is not available on this platform. Excel file: " + the
// file name. The adaptive reader owns one all the same, and the sheet rules
// of this back end live in UAdoExcelUtil.
#include "excel/source/UExcelObject.h"

class TAdoExcelObject : public TExcelObject {
 public:
  void OpenFile() override;
  // The drop rule of UAdoExcelUtil over the kept row counts and headers.
  bool IsSheetDropped(int32_t index) override;
  // The filter of UAdoExcelUtil over the sheet list.
  void FilterSheetNames() override;
  void SelectSheet(int32_t index) override;
  // No query is ever open.
  void CloseSheet() override;
  // These need an open workbook, which this back end never has; they raise
  // the OpenFile message.
  void LoadSheetNames() override;
  int32_t GetSheetRowCount(int32_t index) override;
  TStringList GetSheetHeaders(int32_t index) override;
  void OpenSheet() override;
  TVariant GetCellValue(int32_t row, int32_t col) override;
  std::string GetCellText(int32_t row, int32_t col) override;
  std::string GetCellFmtText(int32_t row, int32_t col) override;

 private:
  [[noreturn]] void RaiseNotAvailable() const;
};
