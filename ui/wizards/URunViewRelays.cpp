/*
 * Hands a run's progress, output lines and batch results to the window thread by wrapping each
 * call in a lambda that repeats it on the target. The lambdas run later, so they copy their
 * arguments and hold only a pointer to the relay object, which must outlive whatever is still
 * queued. Only the batch destination may make the worker wait.
 */
#include "ui/wizards/URunViewRelays.h"

#include <chrono>
#include <utility>

namespace {
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void TRelayProgressMonitor::Post(std::function<void(TProgressMonitor&)> call) {
  // Clock and interval are copied here, on the calling thread, so the window thread doesn't read
  // fields the run may be changing.
  FRelay.Post([this, tick = StartTick, interval = UpdateInterval, call = std::move(call)] {
    FTarget.StartTick = tick;
    FTarget.UpdateInterval = interval;
    call(FTarget);
  });
}

void TRelayProgressMonitor::SetMax(int32_t total) {
  Post([total](TProgressMonitor& m) { m.SetMax(total); });
}

void TRelayProgressMonitor::Step(int32_t done) {
  // Called with every row: most are not shown, which one division tells.
  if (UpdateInterval > 1 && done % UpdateInterval != 0) return;
  // With an interval of 50, step 120 was dropped above and step 150 gets here. Finish isn't
  // filtered, so a last count of 170 still arrives.
  FRelay.PostStep(this, [this, tick = StartTick, interval = UpdateInterval, done] {
    FTarget.StartTick = tick;
    FTarget.UpdateInterval = interval;
    FTarget.Step(done);
  });
}

void TRelayProgressMonitor::Finish(int32_t done) {
  Post([done](TProgressMonitor& m) { m.Finish(done); });
}

void TRelayProgressMonitor::Reset() {
  Post([](TProgressMonitor& m) { m.Reset(); });
}

void TRelayProgressMonitor::SetNotify(const std::string& text) {
  Post([text](TProgressMonitor& m) { m.SetNotify(text); });
}

void TRelayProgressMonitor::SetMessage(const std::string& text) {
  Post([text](TProgressMonitor& m) { m.SetMessage(text); });
}

void TRelayOutputMemo::AddLine(std::string_view line) {
  FRelay.PostLine(
      this,
      [this](const std::vector<std::string>& lines) {
        // One delivery can bring several lines; they are added in vector order.
        for (const std::string& l : lines) FTarget.AddLine(l);
      },
      line);
}

void TRelayOutputMemo::Clear() {
  FRelay.Post([this] { FTarget.Clear(); });
}

void TRelayBatchOutputer::SelectItem(const std::string& sourceName) {
  FRelay.Post([this, sourceName] { FTarget.SelectItem(sourceName); });
}

void TRelayBatchOutputer::SetStatus(const std::string& status) {
  FRelay.Post([this, status] { FTarget.SetStatus(status); });
}

void TRelayBatchOutputer::SetRows(int32_t rows) {
  FRelay.Post([this, rows] { FTarget.SetRows(rows); });
}

void TRelayBatchOutputer::SetDest(const std::string& destName) {
  // An unpaced relay shows each item's result before the next item starts.
  if (FRelay.Pace() > 0 && NowMs() - FShownMs < ResultWaitMs) {
    FRelay.Post([this, destName] { FTarget.SetDest(destName); });
    return;
  }
  // The reference capture relies on Call returning only after the window has run the lambda; a
  // posted lambda needs its own copy, as above.
  FRelay.Call([this, &destName] { FTarget.SetDest(destName); });
  // Taken after the wait, so the time spent waiting doesn't count. Shown at 5000 ms, a result at
  // 5400 is posted and one at 6000 waits again.
  FShownMs = NowMs();
}

void TRelayBatchOutputer::Reset() {
  // A new run: its first item's result waits for the window.
  FShownMs = -1e18;
  FRelay.Post([this] { FTarget.Reset(); });
}

void TRelayBatchOutputer::SetItemCount(int32_t count) {
  FRelay.Post([this, count] { FTarget.SetItemCount(count); });
}

void TRelayBatchOutputer::SetTotalRecords(int32_t count) {
  FRelay.Post([this, count] { FTarget.SetTotalRecords(count); });
}

void TRelayBatchOutputer::Notify(const std::string& text) {
  FRelay.Post([this, text] { FTarget.Notify(text); });
}
