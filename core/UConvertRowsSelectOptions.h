#pragma once
// Which records of the source are converted: all of them, or, when
// LoadRowsType is "part" in any letter case, LoadRows records after skipping
// SkipRows rows (counted as they stand in the source, blank workbook rows
// included).
#include <cstdint>
#include <string>

#include "core/UDataConvertModel.h"

class TConvertRowsSelectOptions : public TDataConvertModel {
 public:
  std::string LoadRowsType;  // "All" or "Part" as the user interface writes it
  int32_t LoadRows = 0;
  int32_t SkipRows = 0;

  bool IsPart() const;

  // "LoadRowsType", "LoadRows", "SkipRows".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};
