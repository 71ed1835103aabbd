#pragma once
// One file into one collection: (URL page,) source page, destination page,
// summary, run.
#include "ui/source/UOpenUrlDlg.h"
#include "ui/wizards/UConvertWizard.h"

class T1To1Wizard : public TConvertWizard {
 public:
  using TConvertWizard::TConvertWizard;
  bool Busy() const override;
  TOpenUrlDlg* UrlDlg() const { return FUrlDlg; }
  TWizardDlg* SourceDlg() const { return FSourceDlg; }

  void UrlDlgNext(TWizardDlg* page);
  void SourceDlgNext(TWizardDlg* page);

 protected:
  void CreateSourceDialogs() override;
  void CreateItemMapDialog() override {}
  void FillStepNames() override;
  void BindUIPackage() override;
  void DestDlgNext(TWizardDlg* page) override;
  // A URL session opens at the summary with every saved choice; its URL
  // page is filled in for Back.
  void ShowSessionSummary() override;
  // A URL session opened at the summary fetches its address before each
  // run (as the command line does); false when the download failed.
  bool MayStartRun() override;

 private:
  bool FFetchOnRun = false;
  TOpenUrlDlg* FUrlDlg = nullptr;
  TWizardDlg* FSourceDlg = nullptr;
};
