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
  // A URL session starts at the URL page, filled in, so the file is fetched
  // again.
  void ShowSessionSummary() override;

 private:
  TOpenUrlDlg* FUrlDlg = nullptr;
  TWizardDlg* FSourceDlg = nullptr;
};
