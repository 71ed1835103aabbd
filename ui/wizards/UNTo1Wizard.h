#pragma once
// Every file of a folder into one collection, and every file into a
// collection of its own: folder page, (first-file page,) destination page,
// (item map page,) summary, run.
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

  bool FHasFirstFileDlg = false;
  TWizardDlg* FSourceSetDlg = nullptr;
  TWizardDlg* FSourceFirstDlg = nullptr;
};

class TNToNWizard : public TNTo1Wizard {
 public:
  using TNTo1Wizard::TNTo1Wizard;
  TWizardDlg* ItemMapDlg() const { return FItemMapDlg; }
  void MapDlgNext(TWizardDlg* page);
  // Map Items keeps the loaded rows and maps.
  void LoadSession(const std::string& fileName) override;

 protected:
  void CreateItemMapDialog() override;
  void FillStepNames() override;
  void BindUIPackage() override;
  void AfterCreateSession() override {}
  // The run page's View reads "View Last".
  void AfterCreateUIPackage() override;
  // The page's checks, the import type saved and the collections read
  // again; Map Items takes them when first shown and when they changed.
  void DestDlgNext(TWizardDlg* page) override;
  // "Replace" into collections that exist asks first; No starts nothing.
  bool MayStartRun() override;

 private:
  TWizardDlg* FItemMapDlg = nullptr;
  bool FMapCollectionsTaken = false;
  TStringList FMapCollections;
};
