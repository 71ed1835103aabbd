#include "core/ULogonBatchFileCreator.h"

#include "core/ULog.h"
#include "core/URttiUtil.h"

void TLogonBatchFileCreator::ExecuteForSession(const std::string& sessionFileName) {
  if (!TRttiUtil::IsRegistered(DialogClassName)) {
    TLog::GetGlobalLogger().Debug("No batch file dialog in this run; session " + sessionFileName);
    return;
  }
  std::unique_ptr<IBatchFileDlg> dialog = TRttiUtil::CreateAs<IBatchFileDlg>(DialogClassName);
  dialog->SetSourceLogonOption(FSourceLogonOption);
  dialog->SetTargetLogonOption(FTargetLogonOption);
  dialog->SetSessionFile(sessionFileName);
  dialog->Execute();
}
