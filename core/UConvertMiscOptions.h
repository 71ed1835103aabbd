#pragma once
// The error limit of an item's run and the run log file.
#include <cstdint>
#include <string>

#include "core/UDataConvertModel.h"

class TConvertMiscOptions : public TDataConvertModel {
 public:
  // The run of an item stops once more records than this have failed; 0 or
  // less means no limit.
  int32_t ErrorsToAllow = 50;
  // The run log; empty for none.
  std::string LogFile;

  // "ErrorsToAllow" (default 50), "LogFile".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};
