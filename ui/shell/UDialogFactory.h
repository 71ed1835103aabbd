#pragma once
// The main window's opener of the launcher, the about box and the manual
// update check.
#include <QObject>

class TMainForm;

class TDialogFactory {
 public:
  explicit TDialogFactory(TMainForm& mainForm) : FMainForm(mainForm) {}
  void ShowStartTask();
  // Once per run, and only while the launcher is wanted at start-up.
  void ShowStartTaskOnce();
  void CheckUpdate();
  void ShowAbout();
  bool LauncherShown() const { return FLauncherShown; }

 private:
  TMainForm& FMainForm;
  bool FLauncherShown = false;
};
