#pragma once
// Starts and stops the run of a session from the run page: the session
// executor runs the items, the windowed outputer feeds the page's progress
// display and output box (and the run log).
//
// The run goes on a worker thread while the window answers (repaints, Stop,
// a box shown meanwhile); Execute returns when it has ended. What the run
// shows reaches the page through a relay to the window thread, and what it
// asks of the windows is asked there. Stop is a request the run takes up
// between rows, between items and in every wait on the server.
#include <atomic>
#include <memory>

#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/URunStop.h"
#include "core/UOutputer.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UWindowThreadRelay.h"
#include "ui/wizards/UConvertExecuteUIPackage.h"
#include "ui/wizards/UGUIProgressMonitor.h"

class TWizardDlg;

class TConvertSessionExecuteController : public TDataConvertController {
 public:
  TConvertSessionExecuteController();
  ~TConvertSessionExecuteController() override;

  void InitUI() override;
  void SetSession(TConvertSession* session);
  virtual void Execute();
  void RunExecutor();
  // The executor's Stop (during a run, a stop request the run takes up
  // where it is); the run page's caption becomes "BrindlecastConvert Stop"
  // until the next run starts (no other window's title changes).
  virtual void Stop();
  // A run is under way.
  bool Running() const { return FRunning; }
  // Every run under way in the windows (window thread).
  static bool AnyRunning();
  // Stop on every run under way (window thread).
  static void StopAll();
  // A run's thread is still at work (window thread): true from the start of
  // a run until its thread has ended, which may be before the run's own
  // event loop gives the window thread back (a box open over it).
  static bool AnyWorking();
  // The run is asked to stop and what it hands to the window is dropped
  // from now on, a call it waits for included (the window thread will not
  // come back to it: the process ends).
  void LetGoOfTheWindow();
  // Every line the run wrote into the output box (it keeps lines that come
  // fast).
  void FlushMemo();

  TConvertSession* Session() const { return FSession; }
  TConvertSessionExecutor& Executor() { return *FExecutor; }
  TProgressConvertOutputer& Outputer() { return *FOutputer; }
  TGUIProgressMonitor& Monitor() { return *FMonitor; }
  // How often the page takes up what the run shows: the latest step, the
  // lines and the items' results of that time at once.
  static constexpr int DisplayPaceMs = 200;

 protected:
  TWindowThreadRelay& Relay() { return *FRelay; }

  TConvertSession* FSession = nullptr;  // not owned
  std::unique_ptr<TWindowThreadRelay> FRelay;
  std::unique_ptr<TWindowThreadUIServices> FWorkerServices;
  // The page's monitor and output box; the outputer reaches them through
  // the relay.
  std::unique_ptr<TGUIProgressMonitor> FMonitorHold;
  TGUIProgressMonitor* FMonitor = nullptr;
  std::unique_ptr<IOutputMemo> FMemo;
  std::unique_ptr<IOutputMemo> FRelayMemo;
  std::unique_ptr<TConvertSessionExecutor> FExecutor;
  std::unique_ptr<TProgressConvertOutputer> FOutputer;
  bool FRunning = false;
  // The run's thread has ended (set by that thread).
  std::atomic<bool> FWorkerDone{true};
  // The stop request of the run on the worker thread.
  TRunStop FRunStop;

 private:
  // The executor's run on a worker thread, the window's events handled
  // until it ends (at once without a windowed application).
  void ExecuteOffWindowThread();
  // The page that holds the bound run controls; null before InitUI.
  TWizardDlg* RunPage() const;
  static constexpr const char* StopCaption = "BrindlecastConvert Stop";
  // The run page's caption before a Stop changed it.
  QString FCaptionBeforeStop;
};

// What a SIGTERM, SIGINT or SIGHUP does to the windowed program (window
// thread): every run under way stops as its Stop button stops it, so that
// its log ends with "Stopped", the totals and "End Convert"; once no run's
// thread is at work, or after QuitWaitMs, the program quits, whatever box or
// dialog is open (every event loop ends).
void StopRunsAndQuit();
inline constexpr int QuitWaitMs = 2000;
// What a lost display does to the windowed program (window thread, from
// within the exit() that ends it; TLostDisplayExit): every run under way is
// asked to stop and lets go of the window, so that its thread writes the
// log's end without it; returns once those threads have ended, or after
// `boundMs`.
void StopRunsWithoutWindows(int boundMs = 10000);
