#pragma once
// A sink of one result row per item of a run (the per-item grid of the
// many-file wizards implements it).
#include <cstdint>
#include <string>

#include "core/UObject.h"

class TBatchOutputer : public TObject {
 public:
  virtual void SelectItem(const std::string& sourceName) = 0;
  // "Success", "Partly" or "Failed".
  virtual void SetStatus(const std::string& status) = 0;
  virtual void SetRows(int32_t rows) = 0;
  virtual void SetDest(const std::string& destName) = 0;
  virtual void Reset() = 0;
  virtual void SetItemCount(int32_t count) = 0;
  virtual void SetTotalRecords(int32_t count) = 0;
  virtual void Notify(const std::string& text) = 0;
};
