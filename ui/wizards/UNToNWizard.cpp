#include "ui/wizards/UNToNWizard.h"

#include "core/UDestSetOptions.h"
#include "core/ULog.h"
#include "core/UUIServices.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/mongo/UItemMapDlg.h"
#include "ui/mongo/UMongoCollectionsContainController.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/wizards/UConvertExecuteUIPackage.h"

void TNToNWizard::CreateItemMapDialog() {
  auto page = std::make_unique<TItemMapDlg>();
  FItemMapDlg = AddPage(std::move(page));
  FItemMapDlg->OnNext = NextOf(this, &TNToNWizard::MapDlgNext);
}

void TNToNWizard::FillStepNames() {
  FillSourceStepNames("Config Source", "Config Source Set");
  AddStep("Target", "Set Target Set");
  AddStep("Map", "Map Items");
  AddStep("Summary", "Summary");
  AddStep("Convert", "Convert Data");
}

void TNToNWizard::BindUIPackage() {
  TConvertUIPackage& p = UIPackage();
  BindSourceSetPackages();
  p.DestAreaPackage->Bind(FDestDlg);
  p.FieldMapPackage->Bind(FDestDlg);
  p.ItemMapPackage->Bind(FItemMapDlg);
  p.RowsSelectPackage->Bind(FSummaryDlg);
  p.MiscPackage->Bind(FSummaryDlg);
  p.ExecutePackage->Bind(FConvertDlg);
}

void TNToNWizard::AfterCreateUIPackage() {
  TNTo1Wizard::AfterCreateUIPackage();
  if (auto* execute = dynamic_cast<TConvertExecuteUIPackage*>(UIPackage().ExecutePackage.get()))
    execute->SetViewLastCaption();
}

void TNToNWizard::DestDlgNext(TWizardDlg*) {
  TConvertSessionViewConfiguration& v = ViewConfiguration();
  if (!v.DestSetController->CheckSessionOptions()) return;
  if (!v.FieldMapController->CheckSessionOptions()) return;
  v.FieldMapController->CommitSessionOptions();
  // The import type into the model, the collections read again.
  v.DestSetController->SaveSessionOptions();
  TDestSetOptions* dest = Session().DestSetOptions();
  const std::string database = dest ? dest->GetItemDesc() : std::string();
  if (dest && !GuardServerWait(FDestDlg, "Collections of " + database, [&] { dest->Refresh(); })) return;
  // Map Items takes the collections when it is first shown and whenever
  // they changed; otherwise its rows and maps (edited or loaded) stay.
  const TStringList names = ContainerCollectionNames(Session());
  if (FSessionCollectionsPending) {
    // A loaded session whose collections were not read as it opened: these
    // are the ones its maps were loaded against.
    FMapCollections = names;
    FSessionCollectionsPending = false;
  }
  if (!FMapCollectionsTaken || names != FMapCollections) {
    v.ItemMapController->DestChanged();
    FMapCollections = names;
    FMapCollectionsTaken = true;
  }
  ShowPage(FItemMapDlg);
}

void TNToNWizard::LoadSession(const std::string& fileName) {
  TLog::GetGlobalLogger().Debug("Load session file: " + fileName);
  ViewConfiguration().LoadSession(fileName);
  FMapCollections.clear();
  FMapCollectionsTaken = true;
  // The collections are read where a page needs them (Next on the
  // collection list, Next on the summary for "Replace").
  FSessionCollectionsPending = true;
  ShowSessionSummary();
}

bool TNToNWizard::MayStartRun() {
  ViewConfiguration().SaveSessionOptions();
  TStringList names;
  if (!ExistingCollectionsToReplace(Session(), names)) return false;
  if (names.empty()) return true;
  return UIServices().Confirm(ReplaceQuestion(names), "Confirm");
}

void TNToNWizard::MapDlgNext(TWizardDlg*) {
  if (!ViewConfiguration().ItemMapController->CheckSessionOptions()) return;
  FSummaryDlg->ShowSummary(Session());
  ShowPage(FSummaryDlg);
}
