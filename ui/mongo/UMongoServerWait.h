#pragma once
// A call to the server made for a window (a collection's fields, the
// database's collections) runs on a thread of its own while the window
// thread keeps the window's events going. The wizard page that shows says
// that it waits for the server ("lblServerWait" beside its buttons), its
// work area takes no input meanwhile, Next waits, and Back or Cancel give
// the wait up at once (the call's socket waits end, TWaitCancelScope) and
// take effect once it has ended (TWizardDlg::BeginWork).
//
// A wait that no page shows (a wizard being made, a saved session being
// opened) shows in a small box of its own once it has lasted a moment
// ("ServerWaitDlg": the same text, Cancel; Escape gives the wait up too).
//
// One such call runs at a time: the calls share the logon's connection, so
// a call started while another waits (from another window) runs after it.
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class QDialog;
class TWizardDlg;

class TMongoServerWait {
 public:
  // "Waiting for the server host:port …"
  static QString WaitingText(const std::string& server);

  // Runs `work` (which must not touch any control) on a thread of its own
  // and answers once it has ended; `control` is any control of the window
  // that asks (null: none). False when the wait was given up (Back, Cancel,
  // the program quitting); raises what `work` raised otherwise. Away from
  // the window thread, `work` simply runs.
  static bool Run(QWidget* control, const std::function<void()>& work);
  // A wait runs now.
  static bool Waiting();
  // The waiting box on the screen now, if any.
  static QDialog* WaitBox();
  // The page that shows the wait for `control`: the current page of the
  // wizard window that shows (the control's page need not be that one);
  // null when no page shows.
  static TWizardDlg* ShownPage(QWidget* control);
};

// One step of the user that makes several calls (a wizard making its
// pages, a saved session opened), on the window thread: once a wait in it is
// given up, the calls after it in the step are given up at once too, and
// the step knows that the user gave it up.
class TServerWaitStep {
 public:
  TServerWaitStep();
  ~TServerWaitStep();
  TServerWaitStep(const TServerWaitStep&) = delete;
  TServerWaitStep& operator=(const TServerWaitStep&) = delete;
  bool GivenUp() const { return FGivenUp; }

 private:
  friend class TMongoServerWait;
  TServerWaitStep* FOuter;
  bool FGivenUp = false;
};

// Held by every call of a window to the logon's connection while it runs
// (the pages' calls here, the main window's in UShellWorker), so that no two
// threads use the one link together.
std::timed_mutex& LogonConnectionCallLock();
// Runs `work` holding that lock; a call that waits for another to end is
// given up (raises) once `cancel` is set, as its own wait would be.
void CallOnLogonConnection(const std::function<void()>& work, const std::atomic<bool>& cancel);

// GuardUserInput around TMongoServerWait::Run: false when the work failed
// (the error box says what + ": " + the failure) or the wait was given up
// (nothing is said).
bool GuardServerWait(QWidget* control, const std::string& what, const std::function<void()>& work);
