#include "ui/wizards/UConvertSessionExecuteController.h"

#include <QApplication>

#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UWizardDlg.h"

#include "core/UConvertMiscOptions.h"

void SetControls(TProgressConvertOutputer& outputer, QProgressBar* bar, QLabel* message, QLabel* notify,
                 QLabel* percent, QPlainTextEdit* memoEdit, std::unique_ptr<IOutputMemo>& memo) {
  if (auto* monitor = dynamic_cast<TGUIProgressMonitor*>(&outputer.ProgressMonitor()))
    monitor->SetControls(bar, message, notify, percent);
  memo = memoEdit ? std::make_unique<TPlainTextOutputMemo>(memoEdit) : nullptr;
  outputer.SetOutputMemo(memo.get());
}

TConvertSessionExecuteController::TConvertSessionExecuteController() {
  auto monitor = std::make_unique<TGUIProgressMonitor>();
  FMonitor = monitor.get();
  FOutputer = std::make_unique<TProgressConvertOutputer>(std::move(monitor));
  FExecutor = std::make_unique<TConvertSessionExecutor>();
  FExecutor->SetOutputer(FOutputer.get());
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() {
  FOutputer->SetOutputMemo(nullptr);
  FExecutor->SetOutputer(nullptr);
  FOutputer.reset();
  FExecutor.reset();
}

void TConvertSessionExecuteController::InitUI() {
  auto& part = CheckedCast<TConvertExecuteUIPackage>(*UIPart());
  TOutputUIPackage& out = *part.OutputPackage;
  SetControls(*FOutputer, out.pbConvert, out.lblMessage, out.lblNotify, out.lblPercent, out.memOutput, FMemo);
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
  FSession = session;
  FExecutor->SetSession(session);
}

void TConvertSessionExecuteController::Execute() { RunExecutor(); }

void TConvertSessionExecuteController::RunExecutor() {
  FOutputer->SetLogFile(FSession && FSession->ConvertMiscOptions() ? FSession->ConvertMiscOptions()->LogFile
                                                                    : std::string());
  FOutputer->Clear();
  FOutputer->Output("Converting...");
  // The run waits on the server as an import does (BRINDLECAST_SOCKET_TIMEOUT_MS);
  // the windows' own time-out comes back when it ends.
  TMongoConnection* connection = TargetMongoObjectFactory ? &TargetMongoObjectFactory->Connection() : nullptr;
  const int32_t windowTimeout = connection ? connection->ReceiveTimeout() : 0;
  if (connection) connection->SetReceiveTimeout(0);
  try {
    FExecutor->Execute();
  } catch (...) {
    if (connection) connection->SetReceiveTimeout(windowTimeout);
    throw;
  }
  if (connection) connection->SetReceiveTimeout(windowTimeout);
  FMonitor->EndRun();
  FlushMemo();
}

void TConvertSessionExecuteController::FlushMemo() {
  if (auto* memo = dynamic_cast<TPlainTextOutputMemo*>(FMemo.get())) memo->Flush();
}

void TConvertSessionExecuteController::Stop() {
  FExecutor->Stop();
  FlushMemo();
  // The run page's caption only: an application display name would follow
  // the title of every window of the process until it ends.
  if (TWizardDlg* page = RunPage()) page->SetCaption("BrindlecastConvert Stop");
}

TWizardDlg* TConvertSessionExecuteController::RunPage() const {
  auto* part = dynamic_cast<TConvertExecuteUIPackage*>(UIPart());
  if (!part || !part->OutputPackage || !part->OutputPackage->pbConvert) return nullptr;
  for (QWidget* w = part->OutputPackage->pbConvert; w; w = w->parentWidget())
    if (auto* page = qobject_cast<TWizardDlg*>(w)) return page;
  return nullptr;
}
