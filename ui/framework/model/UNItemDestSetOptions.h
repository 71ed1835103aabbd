#pragma once
// The destination set of many items: a container (a database) that fills the
// destination options of one item at a time. Per-item settings live in the
// item map, so the destination options themselves are not saved.
#include <memory>
#include <string>

#include "core/UDestSetOptions.h"
#include "ui/framework/model/UDestSetContainOptions.h"

class TNItemDestSetOptions : public TDestSetOptions {
 public:
  // The container comes from the factory's "DestSetContainOptions" kind.
  TNItemDestSetOptions(TConvertSessionObjectFactory& factory, const std::string& itemDestType);
  ~TNItemDestSetOptions() override;

  TDestSetContainOptions* ContainOptions() const { return FContainOptions.get(); }

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void Refresh() override;
  // The container fills the destination options, which then refresh.
  void ConfigItem(const TReferableItems& items) override;
  // The container's name.
  std::string GetItemDesc() const override;

 private:
  std::unique_ptr<TDestSetContainOptions> FContainOptions;
};
