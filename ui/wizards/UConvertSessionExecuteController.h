#pragma once
// Starts and stops the run of a session from the run page: the session
// executor runs the items, the windowed outputer feeds the page's progress
// display and output box (and the run log).
#include <memory>

#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UOutputer.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/wizards/UConvertExecuteUIPackage.h"
#include "ui/wizards/UGUIProgressMonitor.h"

// Hands the outputer's monitor the bar and the three labels, in this order,
// and the outputer an output box over the memo (kept in `memo`).
void SetControls(TProgressConvertOutputer& outputer, QProgressBar* bar, QLabel* message, QLabel* notify,
                 QLabel* percent, QPlainTextEdit* memoEdit, std::unique_ptr<IOutputMemo>& memo);

class TWizardDlg;

class TConvertSessionExecuteController : public TDataConvertController {
 public:
  TConvertSessionExecuteController();
  ~TConvertSessionExecuteController() override;

  void InitUI() override;
  void SetSession(TConvertSession* session);
  virtual void Execute();
  void RunExecutor();
  // The executor's Stop; the run page's caption becomes
  // "BrindlecastConvert Stop" (no other window's title changes).
  virtual void Stop();
  // Every line the run wrote into the output box (it keeps lines that come
  // fast).
  void FlushMemo();

  TConvertSession* Session() const { return FSession; }
  TConvertSessionExecutor& Executor() { return *FExecutor; }
  TProgressConvertOutputer& Outputer() { return *FOutputer; }
  TGUIProgressMonitor& Monitor() { return *FMonitor; }

 protected:
  TConvertSession* FSession = nullptr;  // not owned
  std::unique_ptr<TConvertSessionExecutor> FExecutor;
  std::unique_ptr<TProgressConvertOutputer> FOutputer;
  TGUIProgressMonitor* FMonitor = nullptr;  // the outputer's
  std::unique_ptr<IOutputMemo> FMemo;

 private:
  // The page that holds the bound run controls; null before InitUI.
  TWizardDlg* RunPage() const;
};
