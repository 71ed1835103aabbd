/*
 * Adapts TXLSZipArchive to the TXLSZipUnpacking interface, forwarding each call to one archive
 * member that must be loaded before entries are listed or extracted.
 */
#include "XLSZipUnpacking.h"

#include "XLSZipArchive.h"

namespace {

class TXLSZipUnpackingImpl : public TXLSZipUnpacking {
 public:
  void LoadFromStream(TStream& stream) override { FArchive.LoadFromStream(stream); }
  // Names keep archive order, so a name's position in the result is the index SaveToStream
  // expects.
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

std::unique_ptr<TXLSZipUnpacking> NewXLSZipUnpacking() { return std::make_unique<TXLSZipUnpackingImpl>(); }
