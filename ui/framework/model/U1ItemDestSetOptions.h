#pragma once
// The destination set of one item: it wraps that item's destination options.
#include <string>

#include "core/UDestSetOptions.h"

class T1ItemDestSetOptions : public TDestSetOptions {
 public:
  T1ItemDestSetOptions(TConvertSessionObjectFactory& factory, const std::string& destType);

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The destination options' keys; the destination itself is not asked.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void ConfigItem(const TReferableItems&) override {}
  // The destination options' GetDestDesc.
  std::string GetItemDesc() const override;
};
