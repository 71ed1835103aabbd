/*
 * Stands in for the OLE DB back end by raising one error, with the file name in it, from each
 * operation that needs a provider. The inherited Open calls OpenFile, which logs the connection
 * string and raises, so LoadSheetInfo is not reached that way. Only the sheet rules do real work,
 * handing the inherited lists to the free functions of UAdoExcelUtil.
 */
#include "excel/source/UAdoExcelObject.h"

#include "core/ULog.h"
#include "excel/source/UAdoExcelUtil.h"

void TAdoExcelObject::RaiseNotAvailable() const {
  throw Exception("OLE DB back end is not available on this platform. Excel file: " + FFileName);
}

void TAdoExcelObject::OpenFile() {
  TLog::GetGlobalLogger().Debug("ConnectionString: " + BuildConnectionString(FFileName));
  RaiseNotAvailable();
}

bool TAdoExcelObject::IsSheetDropped(int32_t index) {
  if (index < 0 || size_t(index) >= FSheetList.size()) return false;
  const std::string& name = FSheetList[size_t(index)];
  const int32_t firstHeaders = FSheetList.empty() ? 0 : int32_t(SheetHeaders(FSheetList.front()).size());
  // The leading :: is needed because the member of the same name hides the free function.
  return ::IsSheetDropped(index, SheetRowCount(name), int32_t(SheetHeaders(name).size()), firstHeaders);
}

void TAdoExcelObject::FilterSheetNames() { ::FilterSheetNames(FSheetList); }

void TAdoExcelObject::SelectSheet(int32_t index) {
  // The index is stored before OpenSheet raises, so it stays changed after the failure.
  FCurrentSheetIndex = index;
  OpenSheet();
}

void TAdoExcelObject::CloseSheet() {}

void TAdoExcelObject::LoadSheetNames() { RaiseNotAvailable(); }
int32_t TAdoExcelObject::GetSheetRowCount(int32_t) { RaiseNotAvailable(); }
TStringList TAdoExcelObject::GetSheetHeaders(int32_t) { RaiseNotAvailable(); }
void TAdoExcelObject::OpenSheet() { RaiseNotAvailable(); }
TVariant TAdoExcelObject::GetCellValue(int32_t, int32_t) { RaiseNotAvailable(); }
std::string TAdoExcelObject::GetCellText(int32_t, int32_t) { RaiseNotAvailable(); }
std::string TAdoExcelObject::GetCellFmtText(int32_t, int32_t) { RaiseNotAvailable(); }
