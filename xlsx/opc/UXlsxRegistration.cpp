// The xlsx library's factories in the workbook model's registry.
#include "XLSReadXLSX5.h"
#include "Xw12FileData.h"
#include "XLSZipUnpacking.h"
#include "excel/model/UXlsxServices.h"
#include "xbdSimpleDOM.h"

// Gives the workbook model its means of creating xlsx objects without naming their classes: each
// slot gets a captureless lambda that builds an implementation and hands it over as an owning
// pointer to the type the slot declares. The reader itself is registered last, through its own
// function.
void RegisterXlsxReader() {
  TXlsxServices& services = XlsxServices();
  services.NewFileData = [](TXw12Manager* manager) -> std::unique_ptr<TXw12FileData> {
    return std::make_unique<TXw12FileDataImpl>(manager);
  };
  services.NewSimpleDOM = []() -> std::unique_ptr<TXbdSimpleDOM> { return std::make_unique<TXbdSimpleDOMImpl>(); };
  services.NewPivotTables = []() -> std::unique_ptr<TXLSPivotTables> {
    return std::make_unique<TXLSPivotTablesImpl>();
  };
  services.NewPivotCacheDefinitions = []() -> std::unique_ptr<TXLSPivotCacheDefinitions> {
    return std::make_unique<TXLSPivotCacheDefinitionsImpl>();
  };
  services.NewZipArchive = []() -> std::unique_ptr<TXLSZipUnpacking> { return NewXLSZipUnpacking(); };
  RegisterXLSReadXLSX();
}
