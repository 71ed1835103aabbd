#pragma once
// A request to stop the running import that comes from outside its own flow:
// SIGTERM or SIGINT sent to a command-line run (a scheduler ending it at its
// time-out, Ctrl+C). The signal handler only sets a flag; the run notices it
// where the windows notice their Stop button (pending messages between
// records, the start of each item) and then stops through the same Stop, so
// it ends with "Stopped", its totals and "End Convert" in the log. A URL
// download in progress is abandoned at its next progress point, and a wait
// on a server gives up (RunStopOverdue).
#include <atomic>
#include <functional>
#include <memory>

// Async-signal-safe.
void RequestRunStop() noexcept;
bool RunStopRequested() noexcept;
// Forgets a request (and that it was acted on).
void ClearRunStopRequest() noexcept;
// For waits on something outside the process (a server's answer, a
// connection): true once a request is older than the grace that lets an
// answer already on its way arrive (the rows sent before the stop are then
// still acknowledged). The first call that sees the request starts the
// grace, so every later wait of the run ends at once.
bool RunStopOverdue() noexcept;
constexpr int RunStopGraceMs = 700;

// A wait of the calling thread on a server (a logon the user cancels) ends
// at once once `cancel` is set, while the scope lives. Scopes nest; the
// innermost one holds.
class TWaitCancelScope {
 public:
  explicit TWaitCancelScope(const std::atomic<bool>& cancel) noexcept;
  ~TWaitCancelScope();
  TWaitCancelScope(const TWaitCancelScope&) = delete;
  TWaitCancelScope& operator=(const TWaitCancelScope&) = delete;

 private:
  const std::atomic<bool>* FPrevious;
};
// Whether the calling thread's waits are cancelled (TWaitCancelScope).
bool WaitCancelled() noexcept;

// When a request is pending and not yet acted on, runs the registered stop
// action once. Cheap when there is none: one atomic load.
void PollRunStop();

// The action a noticed request calls (the executor's Stop) while the object
// lives; only one is registered at a time.
class TRunStopAction {
 public:
  explicit TRunStopAction(std::function<void()> stop);
  ~TRunStopAction();
  TRunStopAction(const TRunStopAction&) = delete;
  TRunStopAction& operator=(const TRunStopAction&) = delete;

 private:
  std::function<void()> FPrevious;
};

// While the object lives, SIGTERM and SIGINT request a stop; a second one
// ends the process at once, as the signal would have without the handler.
// The previous dispositions come back when it goes.
class TRunStopSignals {
 public:
  TRunStopSignals();
  ~TRunStopSignals();
  TRunStopSignals(const TRunStopSignals&) = delete;
  TRunStopSignals& operator=(const TRunStopSignals&) = delete;

 private:
  struct TSaved;
  std::unique_ptr<TSaved> FSaved;
};
