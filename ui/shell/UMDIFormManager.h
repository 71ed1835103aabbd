#pragma once
// Document windows as sub-windows of the main window's document area, each
// with its tab.
#include <QMdiArea>
#include <QTabBar>
#include <QWidget>

#include "ui/shell/UFormManager.h"
#include "ui/shell/UMDIPager.h"

class TMDIFormManager : public TFormManager {
 public:
  TMDIFormManager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabBar);
  ~TMDIFormManager() override;
  void SetActiveIndex(int index) override { FPager->SetActivePageIndex(index); }
  int GetFormCount() override { return FPager->GetPageCount(); }
  void CloseAll() override { FPager->CloseAll(); }
  TMDIPager& Pager() const { return *FPager; }

 protected:
  QWidget* FMainWindow;
  TMDIPager* FPager;  // a child of the main window
};
