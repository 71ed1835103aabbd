/*
 * Runs each tool window as a local object with FMainWindow as its parent, so it lasts just for its
 * modal run.
 */
#include "ui/shell/UConvertFormManager.h"

#include "ui/framework/UQtUIServices.h"
#include "ui/shell/ULogViewerForm.h"
#include "ui/shell/UTaskListForm.h"

void TConvertFormManager::ShowTaskList() {
  TTaskListForm form(FMainWindow);
  form.Execute();
}

void TConvertFormManager::ShowLog() {
  TLogViewerForm form(FMainWindow);
  form.ShowDebugLog();
  QtUIServices().RunModal(form);
}
