#include "ui/shell/UConvertFormManager.h"

#include "ui/framework/UQtUIServices.h"
#include "ui/shell/ULogViewerForm.h"

void TConvertFormManager::ShowTaskList() {
  QtUIServices().ShowError("\"Scheduled Tasks\" is not in this build.");
}

void TConvertFormManager::ShowLog() {
  TLogViewerForm form(FMainWindow);
  form.ShowDebugLog();
  QtUIServices().RunModal(form);
}
