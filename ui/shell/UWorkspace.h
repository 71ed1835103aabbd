#pragma once
// Holds the main window's form manager (not owned).
#include "ui/shell/UFormManager.h"

class TWorkspace {
 public:
  explicit TWorkspace(TFormManager* formManager) : FFormManager(formManager) {}
  TFormManager* FormManager() const { return FFormManager; }

 private:
  TFormManager* FFormManager;
};
