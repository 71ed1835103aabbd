// What the xlsx library hands the workbook model at start-up: the ZIP
// unpacking, the package holders (file data, element trees, pivot holders)
// and the XLSX reader.
#include <memory>

#include "XLSReadXLSX5.h"
#include "XLSZipArchive.h"
#include "Xw12FileData.h"
#include "excel/UXlsxServices.h"
#include "xbdSimpleDOM.h"

namespace {

// Adapter that gives the model's unpacking interface a zip archive of its own. SaveToStream hands
// its index straight to FArchive, so an index is a position in the vector GetItems returned for
// the same loaded stream.
class TXLSZipUnpackingImpl : public TXLSZipUnpacking {
 public:
  void LoadFromStream(TStream& stream) override { FArchive.LoadFromStream(stream); }
  std::vector<std::string> GetItems() override {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(FArchive.Count()));
    // Keeps archive order and skips nothing: dropping or sorting names here would make
    // SaveToStream write a different item than the caller picked.
    for (int i = 0; i < FArchive.Count(); ++i) names.push_back(FArchive.GetItems(i).Name());
    return names;
  }
  void SaveToStream(int index, TStream& target) override { FArchive.GetItems(index).SaveToStream(target); }

 private:
  TXLSZipArchive FArchive;
};

}  // namespace

// Must run before the slots of the services object are called. Each call of a factory makes a new
// object, owned by the caller through its unique_ptr.
void RegisterXlsxReader() {
  TXlsxServices& services = XlsxServices();
  services.NewZipArchive = [] { return std::unique_ptr<TXLSZipUnpacking>(new TXLSZipUnpackingImpl()); };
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
  RegisterXLSReadXLSX();
}
