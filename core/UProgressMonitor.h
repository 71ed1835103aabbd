#pragma once
// The progress display of a run: total, steps, finish, and two texts. The
// user interface supplies the one with a progress bar and labels;
// TMockProgressMonitor shows nothing.
#include <cstdint>
#include <string>

#include "core/UObject.h"

class TProgressMonitor : public TObject {
 public:
  // Tick count (monotonic milliseconds) when the run started.
  double StartTick = 0;
  // Show progress every n records (at least 1).
  int32_t UpdateInterval = 1;
  // The unit shown after counts ("records").
  std::string UnitText;

  // -1: the total is unknown.
  virtual void SetMax(int32_t total) = 0;
  virtual void Step(int32_t done) = 0;
  virtual void Finish(int32_t done) = 0;
  virtual void Reset() = 0;
  virtual void SetNotify(const std::string& text) = 0;
  virtual void SetMessage(const std::string& text) = 0;

  // 0 becomes 1.
  void SetUpdateInterval(int32_t n) { UpdateInterval = n == 0 ? 1 : n; }
};

class TMockProgressMonitor : public TProgressMonitor {
 public:
  void SetMax(int32_t) override {}
  void Step(int32_t) override {}
  void Finish(int32_t) override {}
  void Reset() override {}
  void SetNotify(const std::string&) override {}
  void SetMessage(const std::string&) override {}
};
