#include "ui/wizards/UNTo1Wizard.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/UDestSetOptions.h"
#include "core/USourceSetOptions.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"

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

void TNTo1Wizard::BindSourceSetPackages() {
  TConvertUIPackage& p = UIPackage();
  if (auto* set = dynamic_cast<TNItemSourceSetUIPackage*>(p.SourceAreaPackage.get())) {
    if (set->ChoicePackage()) set->ChoicePackage()->Bind(FSourceSetDlg);
    if (set->SourcePackage() && FSourceFirstDlg) set->SourcePackage()->Bind(FSourceFirstDlg);
  } else {
    p.SourceAreaPackage->Bind(FSourceSetDlg);
  }
}

void TNTo1Wizard::BindUIPackage() {
  TConvertUIPackage& p = UIPackage();
  BindSourceSetPackages();
  p.DestAreaPackage->Bind(FDestDlg);
  p.FieldMapPackage->Bind(FDestDlg);
  p.MiscPackage->Bind(FSummaryDlg);
  p.RowsSelectPackage->Bind(FSummaryDlg);
  p.PreviewPackage->Bind(FSummaryDlg);
  p.ExecutePackage->Bind(FConvertDlg);
}

void TNTo1Wizard::AfterCreateUIPackage() {
  if (FSourceFirstDlg) FSourceFirstDlg->OnBack = [this](TWizardDlg* page) { SourceFirstDlgBack(page); };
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
  TSourceSetOptions* set = Session().SourceSetOptions();
  if (set && ReadFirstFileOnPage(*set)) return;
  if (set && !ConfigFirstItem(*set)) return;
  if (files) files->CommitChoice();
  v.SourceSetController->CommitSessionOptions();
  ShowPage(FSourceFirstDlg ? FSourceFirstDlg : FDestDlg);
}

void TNTo1Wizard::BeforeRun() {
  if (auto* files = dynamic_cast<TNItemSourceSetOptions*>(Session().SourceSetOptions())) files->Refresh();
}

bool TNTo1Wizard::FirstItem(TSourceSetOptions& set, int32_t& index, std::string& file) {
  index = 0;
  file.clear();
  auto* files = dynamic_cast<TNItemSourceSetOptions*>(&set);
  if (!files || !files->ChoiceOptions()) return true;
  TSourceSetChoiceOptions& choice = *files->ChoiceOptions();
  // A folder that went away since the preview.
  const std::string folder = choice.GetFolder();
  if (!GuardUserInput(folder, [&] { choice.GetFileCount(); })) return false;
  // The file the configuration page shows: the first one that is not
  // empty (an empty file has no columns to configure).
  const std::string first = choice.GetFirstFile();
  index = first.empty() ? -1 : choice.IndexOfItem(first);
  if (index < 0) index = 0;
  file = first;
  if (file.empty()) {
    const TStringList names = choice.GetItemNames();
    file = names.empty() ? folder : choice.ToFileName(names.front());
  }
  return true;
}

bool TNTo1Wizard::ConfigFirstItem(TSourceSetOptions& set) {
  int32_t index = 0;
  std::string file;
  if (!FirstItem(set, index, file)) return false;
  if (file.empty()) {
    set.ConfigItem(0);
    return true;
  }
  return GuardUserInput(file, [&] { set.ConfigItem(index); });
}

TSourceController* TNTo1Wizard::FirstFileController() const {
  auto* files = dynamic_cast<TNItemSourceSetController*>(ViewConfiguration().SourceSetController);
  return files ? files->ItemSourceController() : nullptr;
}

bool TNTo1Wizard::ReadFirstFileOnPage(TSourceSetOptions& set) {
  TSourceController* page = FirstFileController();
  auto* files = dynamic_cast<TNItemSourceSetController*>(ViewConfiguration().SourceSetController);
  auto* choice = dynamic_cast<TNItemSourceSetOptions*>(&set);
  if (!FSourceFirstDlg || !page || !files || !page->ReadsFileOffThread() || !choice || !choice->ChoiceOptions())
    return false;
  // A folder of empty files only: the page has no file to read.
  if (choice->ChoiceOptions()->GetFirstFile().empty()) return false;
  int32_t index = 0;
  std::string file;
  if (!FirstItem(set, index, file)) return true;
  // The page shows while it reads the file (its progress, Back and Cancel);
  // the source options then take the page's read.
  ShowPage(FSourceFirstDlg);
  files->CommitChoice();
  files->ShowFirstFile();
  switch (page->LastFileLoad()) {
    case TSourceController::TFileLoad::Stopped:
      // Back or Cancel take effect now.
      return true;
    case TSourceController::TFileLoad::Failed:
      // The page said why; the files are chosen again.
      page->ReleaseFile();
      ShowPage(FSourceSetDlg);
      return true;
    case TSourceController::TFileLoad::Read:
      break;
  }
  if (!GuardUserInput(file, [&] { set.ConfigItem(index); })) {
    page->ReleaseFile();
    ShowPage(FSourceSetDlg);
    return true;
  }
  ViewConfiguration().SourceSetController->CommitSessionOptions();
  return true;
}

void TNTo1Wizard::SourceFirstDlgBack(TWizardDlg* page) {
  // The first file is read again on the way forward: what was read of it
  // goes now.
  if (TSourceController* controller = FirstFileController()) controller->ReleaseFile();
  DlgBack(page);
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
