#pragma once
// The source set of one item: it wraps the source options of that item.
#include <string>

#include "core/USourceSetOptions.h"

class T1ItemSourceSetOptions : public TSourceSetOptions {
 public:
  T1ItemSourceSetOptions(TConvertSessionObjectFactory& factory, const std::string& sourceType);

  // The source options' keys.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The source options' keys, then their Refresh.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void ConfigItem(int32_t) override {}
  int32_t GetItemCount() override { return 1; }
  // The source options' GetSourceDesc.
  std::string GetItemDesc() const override;
};
