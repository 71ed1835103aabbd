/*
 * Hands the pager to the main window, which owns and deletes it.
 */
#include "ui/shell/UMDIFormManager.h"

TMDIFormManager::TMDIFormManager(QWidget* mainWindow, QMdiArea* area, QTabBar* tabBar)
    : FMainWindow(mainWindow), FPager(new TMDIPager(mainWindow, area, tabBar)) {}

TMDIFormManager::~TMDIFormManager() = default;
