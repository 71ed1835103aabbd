#pragma once
// The run page's displays as a run on a worker thread reaches them: each
// call is handed to the window thread (TWindowThreadRelay) and made there on
// the page's own monitor, output box or batch outputer, in order.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UBatchOutputer.h"
#include "core/UOutputer.h"
#include "core/UProgressMonitor.h"
#include "ui/framework/UWindowThreadRelay.h"

class TRelayProgressMonitor : public TProgressMonitor {
 public:
  TRelayProgressMonitor(TWindowThreadRelay& relay, TProgressMonitor& target) : FRelay(relay), FTarget(target) {}
  void SetMax(int32_t total) override;
  // Only the steps the target would show are handed over.
  void Step(int32_t done) override;
  void Finish(int32_t done) override;
  void Reset() override;
  void SetNotify(const std::string& text) override;
  void SetMessage(const std::string& text) override;

 private:
  // The clock and interval the run set here go with each call.
  void Post(std::function<void(TProgressMonitor&)> call);
  TWindowThreadRelay& FRelay;
  TProgressMonitor& FTarget;
};

class TRelayOutputMemo : public IOutputMemo {
 public:
  TRelayOutputMemo(TWindowThreadRelay& relay, IOutputMemo& target) : FRelay(relay), FTarget(target) {}
  void AddLine(std::string_view line) override;
  void Clear() override;

 private:
  TWindowThreadRelay& FRelay;
  IOutputMemo& FTarget;
};

// An item's result reaches the window at its pace, with what came
// meanwhile. The first item's result of a run, and then one at most every
// ResultWaitMs, shows before the next item starts: the destination, the last
// of an item's calls, waits until the window has shown it (a Stop pressed at
// that moment holds before the next item). A run of many small files thus
// waits on the window about once a second, not once a file.
class TRelayBatchOutputer : public TBatchOutputer {
 public:
  TRelayBatchOutputer(TWindowThreadRelay& relay, TBatchOutputer& target) : FRelay(relay), FTarget(target) {}
  void SelectItem(const std::string& sourceName) override;
  void SetStatus(const std::string& status) override;
  void SetRows(int32_t rows) override;
  void SetDest(const std::string& destName) override;
  void Reset() override;
  void SetItemCount(int32_t count) override;
  void SetTotalRecords(int32_t count) override;
  void Notify(const std::string& text) override;
  TBatchOutputer& Target() const { return FTarget; }
  static constexpr double ResultWaitMs = 1000;

 private:
  TWindowThreadRelay& FRelay;
  TBatchOutputer& FTarget;
  // Steady-clock milliseconds when the window last showed an item's result
  // (worker thread).
  double FShownMs = -1e18;
};
