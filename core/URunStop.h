#pragma once
// A request to stop a running import that comes from outside its own flow:
// the windows' Stop for a run on a worker thread, SIGTERM or SIGINT sent to
// a command-line run (a scheduler ending it at its time-out, Ctrl+C). The
// request belongs to one run (TRunStop): the threads bound to that run
// (TRunStopScope) notice it where the windows notice their Stop button
// (pending messages between records, the start of each item) and then stop
// through the same Stop, so the run ends with "Stopped", its totals and
// "End Convert" in the log; a URL download of the run in progress is
// abandoned at its next progress point, and a wait of the run on a server
// gives up (RunStopOverdue). Other threads (a query tab's, another run's)
// never see it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The stop request of one run.
class TRunStop {
 public:
  TRunStop() = default;
  TRunStop(const TRunStop&) = delete;
  TRunStop& operator=(const TRunStop&) = delete;

  // From any thread; async-signal-safe.
  void Request() noexcept { FRequested.store(true); }
  bool Requested() const noexcept { return FRequested.load(std::memory_order_relaxed); }
  // Forgets a request (and that it was acted on).
  void Clear() noexcept;
  // For waits on something outside the process (a server's answer, a
  // connection): true once a request is older than the grace that lets an
  // answer already on its way arrive (the rows sent before the stop are then
  // still acknowledged). The first call that sees the request starts the
  // grace, so every later wait of the run ends at once.
  bool Overdue() noexcept;

 private:
  friend class TRunStopAction;
  friend void PollRunStop();
  friend void OnRunStopSignal(int) noexcept;
  std::atomic<bool> FRequested{false};
  std::atomic<bool> FActedOn{false};
  // Steady-clock milliseconds when a wait first saw the request (0: none has).
  std::atomic<int64_t> FSeenAtMs{0};
  // Called by the run's own thread only (PollRunStop).
  std::function<void()> FAction;
};
constexpr int RunStopGraceMs = 700;

// The run of the process itself: the one a signal asks to stop
// (TRunStopSignals), and the run of every thread not bound to another.
TRunStop& ProcessRunStop() noexcept;

// Binds the calling thread to `run` while the scope lives (a windowed run's
// worker thread); scopes nest, the innermost one holds.
class TRunStopScope {
 public:
  explicit TRunStopScope(TRunStop& run) noexcept;
  ~TRunStopScope();
  TRunStopScope(const TRunStopScope&) = delete;
  TRunStopScope& operator=(const TRunStopScope&) = delete;

 private:
  TRunStop* FPrevious;
};
// The run the calling thread belongs to: its innermost TRunStopScope's, else
// the process's.
TRunStop& CurrentRunStop() noexcept;

// The calling thread's run (CurrentRunStop): request, ask, forget.
void RequestRunStop() noexcept;
bool RunStopRequested() noexcept;
void ClearRunStopRequest() noexcept;
// The calling thread's run is overdue (TRunStop::Overdue).
bool RunStopOverdue() noexcept;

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

// When the calling thread's run has a request pending and not yet acted on,
// runs its registered stop action once. Cheap when there is none: one
// atomic load.
void PollRunStop();

// The action a noticed request of the calling thread's run calls (the
// executor's Stop) while the object lives; one per run at a time. Made and
// destroyed on the run's thread.
class TRunStopAction {
 public:
  explicit TRunStopAction(std::function<void()> stop);
  ~TRunStopAction();
  TRunStopAction(const TRunStopAction&) = delete;
  TRunStopAction& operator=(const TRunStopAction&) = delete;

 private:
  TRunStop& FRun;
  std::function<void()> FPrevious;
};

// While the object lives, SIGTERM and SIGINT request a stop of the process's
// run (ProcessRunStop); a second one ends the process at once, as the signal
// would have without the handler. The previous dispositions come back when
// it goes.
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
