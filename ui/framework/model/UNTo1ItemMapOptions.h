#pragma once
// Many files into one destination: every item reads its own file and writes
// through the one shared destination, prepared by the first item and
// finished by the last.
#include <cstdint>
#include <string>

#include "core/UItemMapOptions.h"

class TNTo1ItemMapOptions : public TItemMapOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel& other) const override;
  // The source set reads item index; the destination options are marked
  // shared, first (index 0, or a later index while no earlier item of the
  // run started the writer) and last (the last index). Index 0 starts a run
  // of the source options (TSourceOptions::StartRun).
  void ConfigOne(int32_t index) override;
};
