#include "core/URunStop.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <utility>

namespace {

std::atomic<bool> GRequested{false};
std::atomic<bool> GActedOn{false};
// Steady-clock milliseconds when a wait first saw the request (0: none has).
std::atomic<int64_t> GSeenAtMs{0};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() +
         1;  // never 0
}
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

thread_local const std::atomic<bool>* GWaitCancel = nullptr;

std::function<void()>& StopAction() {
  static std::function<void()> action;
  return action;
}

constexpr int StopSignals[] = {SIGTERM, SIGINT};

extern "C" void OnStopSignal(int signalNumber) {
  if (GRequested.exchange(true)) {
    // The second one: what the signal does by default (the process ends).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    raise(signalNumber);
  }
}

}  // namespace

void RequestRunStop() noexcept { GRequested.store(true); }

bool RunStopRequested() noexcept { return GRequested.load(std::memory_order_relaxed); }

void ClearRunStopRequest() noexcept {
  GRequested.store(false);
  GActedOn.store(false);
  GSeenAtMs.store(0);
}

bool RunStopOverdue() noexcept {
  if (!GRequested.load(std::memory_order_relaxed)) return false;
  const int64_t now = NowMs();
  int64_t seen = 0;
  if (GSeenAtMs.compare_exchange_strong(seen, now)) seen = now;
  return now - seen >= RunStopGraceMs;
}

TWaitCancelScope::TWaitCancelScope(const std::atomic<bool>& cancel) noexcept : FPrevious(GWaitCancel) {
  GWaitCancel = &cancel;
}

TWaitCancelScope::~TWaitCancelScope() { GWaitCancel = FPrevious; }

bool WaitCancelled() noexcept { return GWaitCancel && GWaitCancel->load(); }

void PollRunStop() {
  if (!GRequested.load(std::memory_order_relaxed)) return;
  std::function<void()>& action = StopAction();
  if (!action || GActedOn.exchange(true)) return;
  action();
}

TRunStopAction::TRunStopAction(std::function<void()> stop) : FPrevious(std::exchange(StopAction(), std::move(stop))) {}

TRunStopAction::~TRunStopAction() { StopAction() = std::move(FPrevious); }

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
