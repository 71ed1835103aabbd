#pragma once
// The form manager with the two modal tool windows of the product: the
// scheduled-task list and the log viewer.
#include "ui/shell/UMDIFormManager.h"

class TConvertFormManager : public TMDIFormManager {
 public:
  using TMDIFormManager::TMDIFormManager;
  // The scheduled-task list ("Task Scheduler"), modal.
  void ShowTaskList();
  // The log viewer with the debug log's text, modal.
  void ShowLog();
};
