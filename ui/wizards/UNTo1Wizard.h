#pragma once
// Every file of a folder into one collection: folder page, (first-file
// page,) destination page, summary, run. The folder and first-file steps are
// shared with the many-collections wizard.
#include "core/USourceSetOptions.h"
#include "ui/wizards/UConvertWizard.h"

class TNTo1Wizard : public TConvertWizard {
 public:
  using TConvertWizard::TConvertWizard;
  bool HasFirstFileDlg() const { return FHasFirstFileDlg; }
  TWizardDlg* SourceSetDlg() const { return FSourceSetDlg; }
  TWizardDlg* SourceFirstDlg() const { return FSourceFirstDlg; }

  void SourceSetDlgNext(TWizardDlg* page);
  void SourceFirstDlgNext(TWizardDlg* page);
  // The source options read the folder's first file (the one the
  // configuration page shows). A folder that went away or a file that
  // cannot be read shows the error box naming it; false then, and the
  // folder page stays.
  bool ConfigFirstItem(TSourceSetOptions& set);

 protected:
  void CreateSourceDialogs() override;
  void CreateItemMapDialog() override {}
  void FillStepNames() override;
  void BindUIPackage() override;
  // All files write into the one collection; only the first prepares it.
  void AfterCreateSession() override;
  void DestDlgNext(TWizardDlg* page) override;
  // The first-file step's name and the set's captions.
  virtual void FillSourceStepNames(const char* firstName, const char* firstCaption);
  // Binds the source set's packages: its choice to the folder page, its
  // source to the first-file page.
  void BindSourceSetPackages();

  bool FHasFirstFileDlg = false;
  TWizardDlg* FSourceSetDlg = nullptr;
  TWizardDlg* FSourceFirstDlg = nullptr;
};
