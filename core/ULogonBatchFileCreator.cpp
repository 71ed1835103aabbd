/*
 * Creates the batch-file dialog by its registered class name, gives it both logon options and runs
 * it, so this code does not depend on the dialog's own class. Each call uses a fresh dialog; with
 * none registered, a debug line is logged instead.
 */
#include "core/ULogonBatchFileCreator.h"

#include "core/ULog.h"
#include "core/URttiUtil.h"

std::unique_ptr<IBatchFileDlg> TLogonBatchFileCreator::CreateDialog() const {
  if (!TRttiUtil::IsRegistered(DialogClassName)) return nullptr;
  std::unique_ptr<IBatchFileDlg> dialog = TRttiUtil::CreateAs<IBatchFileDlg>(DialogClassName);
  dialog->SetSourceLogonOption(FSourceLogonOption);
  dialog->SetTargetLogonOption(FTargetLogonOption);
  return dialog;
}

void TLogonBatchFileCreator::Execute() {
  std::unique_ptr<IBatchFileDlg> dialog = CreateDialog();
  if (!dialog) {
    TLog::GetGlobalLogger().Debug("No batch file dialog in this run");
    return;
  }
  dialog->Execute();
}

void TLogonBatchFileCreator::ExecuteForSession(const std::string& sessionFileName) {
  std::unique_ptr<IBatchFileDlg> dialog = CreateDialog();
  if (!dialog) {
    TLog::GetGlobalLogger().Debug("No batch file dialog in this run; session " + sessionFileName);
    return;
  }
  // Must precede Execute, which returns only after the dialog has closed.
  dialog->SetSessionFile(sessionFileName);
  dialog->Execute();
}
