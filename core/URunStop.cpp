/*
 * Carries a stop request from a signal or another thread to the thread that runs an import. The
 * request is an atomic flag in a TRunStop; a thread-local pointer chooses which run a thread asks
 * about, the process's own when none is bound. The run's thread calls PollRunStop, which runs the
 * registered action once, while waits ask RunStopOverdue or WaitCancelled. The scope classes save
 * the previous pointer, action or signal disposition and put it back, so nested ones must be
 * destroyed in reverse order.
 */
#include "core/URunStop.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

TRunStop GProcessRun;
thread_local TRunStop* GThreadRun = nullptr;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;  // never 0
}
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

thread_local const std::atomic<bool>* GWaitCancel = nullptr;

constexpr int StopSignals[] = {SIGTERM, SIGINT};

}  // namespace

void OnRunStopSignal(int signalNumber) noexcept {
  // Either signal counts as the second, and so does one that follows a Request made by code,
  // unless Clear came between.
  if (GProcessRun.FRequested.exchange(true)) {
    // The second one: what the signal does by default (the process ends).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    // Both stop signals are blocked while the handler runs, so the raised one takes effect when it
    // returns.
    raise(signalNumber);
  }
}

namespace {
extern "C" void OnStopSignal(int signalNumber) { OnRunStopSignal(signalNumber); }
}  // namespace

void TRunStop::Clear() noexcept {
  FRequested.store(false);
  FActedOn.store(false);
  FSeenAtMs.store(0);
}

bool TRunStop::Overdue() noexcept {
  if (!FRequested.load(std::memory_order_relaxed)) return false;
  const int64_t now = NowMs();
  int64_t seen = 0;
  // The first caller swaps 0 for its own time; a later one gets the stored time in seen. A request
  // first seen at 1000 is overdue from 1700 on.
  if (FSeenAtMs.compare_exchange_strong(seen, now)) seen = now;
  return now - seen >= RunStopGraceMs;
}

TRunStop& ProcessRunStop() noexcept { return GProcessRun; }

TRunStopScope::TRunStopScope(TRunStop& run) noexcept : FPrevious(GThreadRun) { GThreadRun = &run; }

TRunStopScope::~TRunStopScope() { GThreadRun = FPrevious; }

TRunStop& CurrentRunStop() noexcept { return GThreadRun ? *GThreadRun : GProcessRun; }

void RequestRunStop() noexcept { CurrentRunStop().Request(); }

bool RunStopRequested() noexcept { return CurrentRunStop().Requested(); }

void ClearRunStopRequest() noexcept { CurrentRunStop().Clear(); }

bool RunStopOverdue() noexcept { return CurrentRunStop().Overdue(); }

TWaitCancelScope::TWaitCancelScope(const std::atomic<bool>& cancel) noexcept : FPrevious(GWaitCancel) {
  GWaitCancel = &cancel;
}

TWaitCancelScope::~TWaitCancelScope() { GWaitCancel = FPrevious; }

bool WaitCancelled() noexcept { return GWaitCancel && GWaitCancel->load(); }

void PollRunStop() {
  TRunStop& run = CurrentRunStop();
  if (!run.FRequested.load(std::memory_order_relaxed)) return;
  // The action is tested first, so a request noticed while none is registered stays pending for
  // one set later.
  if (!run.FAction || run.FActedOn.exchange(true)) return;
  run.FAction();
}

TRunStopAction::TRunStopAction(std::function<void()> stop)
    : FRun(CurrentRunStop()), FPrevious(std::exchange(FRun.FAction, std::move(stop))) {}

TRunStopAction::~TRunStopAction() { FRun.FAction = std::move(FPrevious); }

struct TRunStopSignals::TSaved {
  struct sigaction Previous[std::size(StopSignals)];
};

TRunStopSignals::TRunStopSignals() : FSaved(std::make_unique<TSaved>()) {
  struct sigaction handler {};
  handler.sa_handler = OnStopSignal;
  sigemptyset(&handler.sa_mask);
  for (int s : StopSignals) sigaddset(&handler.sa_mask, s);
  // Interrupted reads and writes of files go on; the flag is looked at
  // between rows, and by every wait on a server or a download.
  handler.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(StopSignals); ++i) sigaction(StopSignals[i], &handler, &FSaved->Previous[i]);
}

TRunStopSignals::~TRunStopSignals() {
  for (size_t i = 0; i < std::size(StopSignals); ++i) sigaction(StopSignals[i], &FSaved->Previous[i], nullptr);
}
