#include "ui/wizards/UConvertSessionExecuteController.h"

#include <QApplication>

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
  FExecutor->Execute();
  FlushMemo();
}

void TConvertSessionExecuteController::FlushMemo() {
  if (auto* memo = dynamic_cast<TPlainTextOutputMemo*>(FMemo.get())) memo->Flush();
}

void TConvertSessionExecuteController::Stop() {
  FExecutor->Stop();
  FlushMemo();
  QApplication::setApplicationDisplayName("BrindlecastConvert Stop");
}
