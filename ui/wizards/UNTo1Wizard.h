#pragma once
// Every file of a folder into one collection: folder page, (first-file
// page,) destination page, summary, run. The folder and first-file steps are
// shared with the many-collections wizard.
#include "core/USourceSetOptions.h"
#include "ui/framework/UStepControllers.h"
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

 private:
  // The folder's first file not empty and its index; false when the folder
  // went away (the error box said so). Nothing for a set of other items.
  bool FirstItem(TSourceSetOptions& set, int32_t& index, std::string& file);
  // The first-file page's controller (none for items that are not files).
  TSourceController* FirstFileController() const;
  // Where the first-file page reads its file off the window's thread, the
  // page shows first and reads it, then the options take that read. True
  // when this took Next's work over (whatever came of it).
  bool ReadFirstFileOnPage(TSourceSetOptions& set);
  // Back from the first-file page lets go of what it read.
  void SourceFirstDlgBack(TWizardDlg* page);

 public:

 protected:
  void CreateSourceDialogs() override;
  void CreateItemMapDialog() override {}
  void FillStepNames() override;
  void BindUIPackage() override;
  // All files write into the one collection; only the first prepares it.
  void AfterCreateSession() override;
  void DestDlgNext(TWizardDlg* page) override;
  void AfterCreateUIPackage() override;
  // Each run takes the folder as it is then, as a run from the command line
  // does: a run again after Back finds the files that came since and not
  // those the last run moved away.
  void BeforeRun() override;
  // The first-file step's name and the set's captions.
  virtual void FillSourceStepNames(const char* firstName, const char* firstCaption);
  // Binds the source set's packages: its choice to the folder page, its
  // source to the first-file page.
  void BindSourceSetPackages();

  bool FHasFirstFileDlg = false;
  TWizardDlg* FSourceSetDlg = nullptr;
  TWizardDlg* FSourceFirstDlg = nullptr;
};
