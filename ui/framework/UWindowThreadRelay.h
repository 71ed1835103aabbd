#pragma once
// Work that runs on a worker thread (an import, a logon) while the window
// answers: what the work shows or asks of the windows is handed to the
// window thread through a relay, which runs it there in the order it was
// handed over, when the window's event loop next runs. No widget is ever
// touched off the window thread.
//
// Progress comes often: a step that follows a step of the same display in
// the queue replaces it, and lines for an output box join the lines that
// wait for it, so a fast run costs the window one update per pass of its
// event loop, not one per row. A relay given a pace (a run's displays) wakes
// the window at most once per pace with what came meanwhile: the worker
// never waits for the window to take a step or a line, and the window shows
// the latest state a few times a second instead of waking with every item.
#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/UUIServices.h"

class TWindowThreadRelay : public QObject {
  Q_OBJECT
 public:
  // Created on the window thread; it runs what it is handed there.
  explicit TWindowThreadRelay(QObject* parent = nullptr);
  ~TWindowThreadRelay() override;
  TWindowThreadRelay(const TWindowThreadRelay&) = delete;
  TWindowThreadRelay& operator=(const TWindowThreadRelay&) = delete;

  // True on the thread of the windowed application (and when there is none).
  static bool OnWindowThread();

  // Runs `call` on the window thread: at once when called there (after what
  // waits), else queued.
  void Post(std::function<void()> call);
  // As Post; a step of the display `key` that follows another of the same
  // display in the queue takes its place.
  void PostStep(const void* key, std::function<void()> call);
  // A line for the output box `key`: it joins the lines waiting for it;
  // `sink` takes them on the window thread.
  void PostLine(const void* key, std::function<void(const std::vector<std::string>&)> sink, std::string_view line);
  // Runs `call` on the window thread and waits until it has run; an
  // exception it raised is raised here. At once on the window thread.
  void Call(const std::function<void()>& call);
  // Runs what waits, in order (window thread only).
  void Drain();
  // From now on nothing more is taken: what waits is dropped, and callers
  // waiting in Call go on as if it had run.
  void Close();
  // As Close, and a caller whose call runs on the window thread right now
  // goes on too: for the end of the process from within the window thread
  // (a lost display), which never returns to that call.
  void Abandon();
  // What is handed over off the window thread is run at most once every
  // `ms` milliseconds (0, the default: when the event loop next runs). A
  // Call, which its caller waits for, wakes the window at once.
  void SetPace(int ms);
  int Pace() const;

 private:
  enum class TKind { Call, Step, Lines };
  struct TWaiter {
    bool Done = false;
    std::exception_ptr Failure;
  };
  struct TEntry {
    TKind Kind = TKind::Call;
    const void* Key = nullptr;
    std::function<void()> Run;
    std::function<void(const std::vector<std::string>&)> Sink;
    std::vector<std::string> Lines;
    TWaiter* Waiter = nullptr;
  };
  // Queues the entry and wakes the window thread when nothing woke it yet
  // (under FLock).
  void Enqueue(TEntry entry);
  void Run(TEntry& entry);

  mutable std::mutex FLock;
  std::condition_variable FDone;
  std::deque<TEntry> FQueue;
  // The waiters of the calls that run on the window thread (a call may run
  // a box, and the box's loop the next call).
  std::vector<TWaiter*> FRunningWaiters;
  // A drain is asked for at the next pass of the event loop / after the
  // pace.
  bool FWakePending = false;
  bool FWakeLaterPending = false;
  bool FClosed = false;
  int FPaceMs = 0;
  // Steady-clock milliseconds of the last drain.
  double FLastDrainMs = 0;
};

// What engine code on a worker thread asks of the windows (boxes, the
// exception report) runs on the window thread while the worker waits for
// the answer; between rows only a stop request is looked for.
class TWindowThreadUIServices : public TUIServices {
 public:
  explicit TWindowThreadUIServices(TWindowThreadRelay& relay) : FRelay(relay) {}
  void ShowExceptionReport(std::string_view text) override;
  bool Confirm(std::string_view text, std::string_view caption) override;
  void ShowMessage(std::string_view text) override;
  void ProcessMessages() override;
  void NotifyUpdate() override;

 private:
  TWindowThreadRelay& FRelay;
};

// Runs `work` on a thread of its own, its socket waits given up once
// `cancel` is set (TWaitCancelScope), while the window thread goes on with
// its events in a local loop; answers what `work` raised. The loop also
// ends when the program quits: `cancel` is set then, and the thread is
// waited for all the same, after `giveUp` (when given) has told the work
// to end by its own means (a file read's watch, say).
std::exception_ptr RunWhileWindowAnswers(const std::function<void()>& work, std::atomic<bool>& cancel,
                                         const std::function<void()>& giveUp = {});
