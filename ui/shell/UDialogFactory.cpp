/*
 * Opens the shell's dialogs, each built afresh for one modal run.
 */
#include "ui/shell/UDialogFactory.h"

#include "ui/app/model/UAppSettings.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/shell/UAboutBox.h"
#include "ui/shell/UNotifyUpdateDlg.h"
#include "ui/shell/UStartTaskDlg.h"
#include "ui/shell/model/USiteSettings.h"

void TDialogFactory::ShowStartTask() {
  TStartTaskDlg dialog(FMainForm);
  QtUIServices().RunModal(dialog);
}

void TDialogFactory::ShowStartTaskOnce() {
  // The flag is set before the modal run, so a call arriving while the launcher is open returns at
  // once. While ShowLaunch is off the flag stays false, and a later call can still show it.
  if (!TAppSettings::ShowLaunch || FLauncherShown) return;
  FLauncherShown = true;
  ShowStartTask();
}

void TDialogFactory::CheckUpdate() { TNotifyUpdateDlg::CheckUpdate(); }

void TDialogFactory::ShowAbout() {
  TAboutBoxDialog about;
  about.ProductName = "Brindlecast";
  about.Copyright = "Copyright (c) 2026 Quenlark. All rights reserved.";
  about.Comments = "Imports text, Excel, XML and JSON files into MongoDB collections.";
  about.HyperType = "Support:";
  about.URL = TSiteSettings::SupportEmail();
  about.Execute();
}
