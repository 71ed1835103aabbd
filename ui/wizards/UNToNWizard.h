#pragma once
// Every file of a folder into a collection of its own: folder page,
// (first-file page,) collection-list page, item map page, summary, run. The
// folder and first-file steps are those of the one-collection wizard.
#include "core/UStringList.h"
#include "ui/wizards/UNTo1Wizard.h"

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
  // A loaded session's collections are not read yet: Map Items keeps its
  // loaded rows against the first list read.
  bool FSessionCollectionsPending = false;
};
