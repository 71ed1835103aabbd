#pragma once
// The item maps of one file into one destination and of many files into one
// destination.
#include <cstdint>
#include <string>

#include "core/UItemMapOptions.h"

class T1To1ItemMapOptions : public TItemMapOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel& other) const override;
  void ConfigOne(int32_t) override {}
};
