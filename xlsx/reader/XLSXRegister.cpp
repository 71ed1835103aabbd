// What the xlsx library hands the workbook model at start-up. So far the ZIP
// unpacking; the XLSX reader and the package holders join it here.
#include <memory>

#include "XLSZipArchive.h"
#include "excel/UXlsxServices.h"

namespace {

class TXLSZipUnpackingImpl : public TXLSZipUnpacking {
 public:
  void LoadFromStream(TStream& stream) override { FArchive.LoadFromStream(stream); }
  std::vector<std::string> GetItems() override {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(FArchive.Count()));
    for (int i = 0; i < FArchive.Count(); ++i) names.push_back(FArchive.GetItems(i).Name());
    return names;
  }
  void SaveToStream(int index, TStream& target) override { FArchive.GetItems(index).SaveToStream(target); }

 private:
  TXLSZipArchive FArchive;
};

}  // namespace

void RegisterXlsxReader() {
  XlsxServices().NewZipArchive = [] { return std::unique_ptr<TXLSZipUnpacking>(new TXLSZipUnpackingImpl()); };
}
