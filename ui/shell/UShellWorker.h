#pragma once
// Network work of the shell (the update check, the exception report) off the
// user-interface thread: RunOffUIThread runs `work` on a worker thread and
// hands its result to `done` on the user-interface thread. A job started
// before the windowed application exists keeps its result until
// StartShellWorkers has run on the user-interface thread. `work` gets a flag
// that is set when the work is abandoned (AbandonShellWork, or its own
// ticket): it must end soon after.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

using TShellWork = std::function<std::function<void()>(const std::atomic<bool>& abandon)>;

// Returned to the caller: set Abandon to give up this one job (its `done`
// then does not run).
struct TShellTicket {
  std::atomic<bool> Abandon{false};
};

// `work` returns the continuation to run on the user-interface thread.
std::shared_ptr<TShellTicket> RunOffUIThread(TShellWork work);

// Called on the user-interface thread once the QApplication exists (the
// main window does): results that arrived earlier are delivered now.
void StartShellWorkers();
// Abandons every running job and waits (at most 2 s) until their threads
// have ended; results not yet delivered are dropped. Called when the main
// window goes and on quitting.
void AbandonShellWork();
// Jobs still running (for tests).
int RunningShellWork();

// A call of a window to the server (the tree's collection list, a drop, the
// database information) on a worker thread: the calling window thread goes
// on answering (a local event loop) and returns when the call has ended,
// raising what it raised. One at a time, since the windows share one
// connection: while one waits, ShellServerWaiting() is true, and a window
// starts no other call to the server (a second one raises). Without a
// windowed application, or off its thread, `work` runs right here.
void WaitOffUIThread(const std::function<void()>& work);
bool ShellServerWaiting();
// Ends the wait under way at once: the window is closing. The call then
// returns without its answer and raises nothing.
void CancelShellServerWait();
// Told true when a wait starts and false when it has ended, on the
// user-interface thread (the main window shows that it waits).
void SetShellServerWaitHook(std::function<void(bool waiting)> hook);
