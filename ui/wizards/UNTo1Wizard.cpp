#include "ui/wizards/UNTo1Wizard.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/UDestSetOptions.h"
#include "core/ULog.h"
#include "core/USourceSetOptions.h"
#include "core/UUIServices.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/mongo/UMongoCollectionsContainController.h"
#include "ui/mongo/UItemMapDlg.h"
#include "ui/wizards/UConvertExecuteUIPackage.h"

void TNTo1Wizard::CreateSourceDialogs() {
  TConvertSessionObjectFactory& factory = *Factory;
  FSourceSetDlg = AddPage<TWizardDlg>(factory.NewDlg(FOptions->SourceType, "SourceSet"));
  FHasFirstFileDlg = TConvertSessionObjectFactory::IsFileItemType(ItemTypeOf(FOptions->SourceType));
  FSourceSetDlg->OnNext = NextOf(this, &TNTo1Wizard::SourceSetDlgNext);
  if (FHasFirstFileDlg) {
    FSourceFirstDlg = AddPage<TWizardDlg>(factory.NewDlg(FOptions->SourceType, "SourceFirst"));
    FSourceFirstDlg->OnNext = NextOf(this, &TNTo1Wizard::SourceFirstDlgNext);
  }
}

void TNTo1Wizard::FillSourceStepNames(const char* firstName, const char* firstCaption) {
  AddStep("Open Source", "Open Source Set");
  if (FHasFirstFileDlg) AddStep(firstName, firstCaption);
}

void TNTo1Wizard::FillStepNames() {
  FillSourceStepNames("Source Config", "Config Source");
  AddStep("Target", "Set Target");
  AddStep("Summary", "Summary");
  AddStep("Convert", "Convert Data");
}

void TNTo1Wizard::BindUIPackage() {
  TConvertUIPackage& p = UIPackage();
  if (auto* set = dynamic_cast<TNItemSourceSetUIPackage*>(p.SourceAreaPackage.get())) {
    if (set->ChoicePackage()) set->ChoicePackage()->Bind(FSourceSetDlg);
    if (set->SourcePackage() && FSourceFirstDlg) set->SourcePackage()->Bind(FSourceFirstDlg);
  } else {
    p.SourceAreaPackage->Bind(FSourceSetDlg);
  }
  p.DestAreaPackage->Bind(FDestDlg);
  p.FieldMapPackage->Bind(FDestDlg);
  p.MiscPackage->Bind(FSummaryDlg);
  p.RowsSelectPackage->Bind(FSummaryDlg);
  p.PreviewPackage->Bind(FSummaryDlg);
  p.ExecutePackage->Bind(FConvertDlg);
}

void TNTo1Wizard::AfterCreateSession() {
  if (TDestSetOptions* dest = Session().DestSetOptions())
    if (TDestOptions* options = dest->DestOptions()) options->SetSharedDest(true);
}

void TNTo1Wizard::SourceSetDlgNext(TWizardDlg*) {
  TConvertSessionViewConfiguration& v = ViewConfiguration();
  auto* files = dynamic_cast<TNItemSourceSetController*>(v.SourceSetController);
  // The choice goes into the options first; the configuration page gets
  // the first file only once it was read, so a file that cannot be read is
  // reported once.
  if (files) {
    TDataConvertController& choice = *files->ChoiceController();
    choice.SaveSessionOptions();
    if (choice.Options()) choice.Options()->Refresh();
  }
  if (!v.SourceSetController->CheckSessionOptions()) return;
  if (TSourceSetOptions* set = Session().SourceSetOptions())
    if (!ConfigFirstItem(*set)) return;
  if (files) files->CommitChoice();
  v.SourceSetController->CommitSessionOptions();
  ShowPage(FSourceFirstDlg ? FSourceFirstDlg : FDestDlg);
}

bool TNTo1Wizard::ConfigFirstItem(TSourceSetOptions& set) {
  auto* files = dynamic_cast<TNItemSourceSetOptions*>(&set);
  if (!files || !files->ChoiceOptions()) {
    set.ConfigItem(0);
    return true;
  }
  TSourceSetChoiceOptions& choice = *files->ChoiceOptions();
  // A folder that went away since the preview.
  const std::string folder = choice.GetFolder();
  if (!GuardUserInput(folder, [&] { choice.GetFileCount(); })) return false;
  // The file the configuration page shows: the first one that is not
  // empty (an empty file has no columns to configure).
  const std::string first = choice.GetFirstFile();
  int32_t index = first.empty() ? -1 : choice.IndexOfItem(first);
  if (index < 0) index = 0;
  std::string file = first;
  if (file.empty()) {
    const TStringList names = choice.GetItemNames();
    file = names.empty() ? folder : choice.ToFileName(names.front());
  }
  return GuardUserInput(file, [&] { set.ConfigItem(index); });
}

void TNTo1Wizard::SourceFirstDlgNext(TWizardDlg*) {
  if (!ViewConfiguration().SourceSetController->CheckSessionOptions()) return;
  ShowPage(FDestDlg);
}

void TNTo1Wizard::DestDlgNext(TWizardDlg*) {
  TConvertSessionViewConfiguration& v = ViewConfiguration();
  if (!v.DestSetController->CheckSessionOptions()) return;
  if (!v.FieldMapController->CheckSessionOptions()) return;
  v.FieldMapController->CommitSessionOptions();
  // The summary names the collection the page shows, also one typed just
  // before Next.
  v.DestSetController->SaveSessionOptions();
  FSummaryDlg->ShowSummary(Session());
  ShowPage(FSummaryDlg);
}

// ---- N files into N collections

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
  if (auto* set = dynamic_cast<TNItemSourceSetUIPackage*>(p.SourceAreaPackage.get())) {
    if (set->ChoicePackage()) set->ChoicePackage()->Bind(FSourceSetDlg);
    if (set->SourcePackage() && FSourceFirstDlg) set->SourcePackage()->Bind(FSourceFirstDlg);
  } else {
    p.SourceAreaPackage->Bind(FSourceSetDlg);
  }
  p.DestAreaPackage->Bind(FDestDlg);
  p.FieldMapPackage->Bind(FDestDlg);
  p.ItemMapPackage->Bind(FItemMapDlg);
  p.RowsSelectPackage->Bind(FSummaryDlg);
  p.MiscPackage->Bind(FSummaryDlg);
  p.ExecutePackage->Bind(FConvertDlg);
}

void TNToNWizard::AfterCreateUIPackage() {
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
  if (dest && !GuardUserInput("Collections of " + database, [&] { dest->Refresh(); })) return;
  // Map Items takes the collections when it is first shown and whenever
  // they changed; otherwise its rows and maps (edited or loaded) stay.
  const TStringList names = ContainerCollectionNames(Session());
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
  FMapCollections = ContainerCollectionNames(Session());
  FMapCollectionsTaken = true;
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
