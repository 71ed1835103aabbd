/*
 * Leads one source file into one destination: it builds the source pages, ties the pages' controls
 * to the UI packages and decides when Next may go on. FUrlDlg is set just for a "Url" source, and
 * whether it is null steers the steps, the Back button and the start of a run. FFetchOnRun tells
 * whether a run must download the file again: opening a session at the summary sets it, passing
 * the URL page clears it, and MayStartRun reads it.
 */
#include "ui/wizards/U1To1Wizard.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/USourceSetOptions.h"
#include "core/UUIServices.h"

bool T1To1Wizard::Busy() const { return TConvertWizard::Busy() || (FUrlDlg && FUrlDlg->Downloading()); }

void T1To1Wizard::CreateSourceDialogs() {
  if (FOptions->SourceStoreType == "Url") {
    auto url = std::make_unique<TOpenUrlDlg>();
    url->SourceType = FOptions->SourceType;
    url->HideBackButton();
    FUrlDlg = url.get();
    AddPage(std::move(url));
    // Busy also counts a running download, so the download is tested first; otherwise Next would
    // do nothing and say nothing.
    FUrlDlg->OnNext = [this](TWizardDlg* page) {
      // Next waits for a running download; it says so.
      if (FUrlDlg->Downloading()) UIServices().ShowMessage(TOpenUrlDlg::DownloadRunningText);
      else if (!Busy()) UrlDlgNext(page);
    };
  }
  FSourceDlg = AddPage<TWizardDlg>(Factory->NewDlg(FOptions->SourceType, "Source"));
  if (!FUrlDlg) FSourceDlg->HideBackButton();
  FSourceDlg->OnNext = NextOf(this, &T1To1Wizard::SourceDlgNext);
}

void T1To1Wizard::FillStepNames() {
  if (FUrlDlg) AddStep("Url", "Open Url");
  AddStep("Source", FUrlDlg ? "Config Source" : "Open Source");
  AddStep("Target", "Set Target");
  AddStep("Summary", "Summary");
  AddStep("Convert", "Convert Data");
}

void T1To1Wizard::BindUIPackage() {
  TConvertUIPackage& p = UIPackage();
  p.SourceAreaPackage->Bind(FSourceDlg);
  p.DestAreaPackage->Bind(FDestDlg);
  p.FieldMapPackage->Bind(FDestDlg);
  p.RowsSelectPackage->Bind(FSummaryDlg);
  p.MiscPackage->Bind(FSummaryDlg);
  p.PreviewPackage->Bind(FSummaryDlg);
  p.ExecutePackage->Bind(FConvertDlg);
}

void T1To1Wizard::UrlDlgNext(TWizardDlg*) {
  if (!FUrlDlg->Validate()) return;
  // The file the page fetched is the run's.
  FFetchOnRun = false;
  ShowPage(FSourceDlg);
  const std::string url = FUrlDlg->GetUrl();
  const std::string file = FUrlDlg->GetSaveToFileName();
  TSourceSetOptions* set = Session().SourceSetOptions();
  TSourceOptions* source = set ? set->SourceOptions() : nullptr;
  // Address and file must both match: the same address saved under another file name counts as a
  // new source and takes the path below.
  if (source && !url.empty() && source->GetSourceParam("Url") == url && source->GetSourceFile() == file) {
    // The address the session already reads, fetched again: the pages keep
    // their choices unless its columns changed.
    ViewConfiguration().SourceReadAgain();
    return;
  }
  ViewConfiguration().SourceSetController->SetSourceFile(file);
  // Stored for the comparison above, which looks for it when Next is pressed again.
  if (source) source->SetSourceParam("Url", url);
}

void T1To1Wizard::SourceDlgNext(TWizardDlg*) {
  if (!ViewConfiguration().SourceSetController->CheckSessionOptions()) return;
  ShowPage(FDestDlg);
}

void T1To1Wizard::DestDlgNext(TWizardDlg*) {
  TConvertSessionViewConfiguration& v = ViewConfiguration();
  if (!v.DestSetController->CheckSessionOptions()) return;
  if (!v.FieldMapController->CheckSessionOptions()) return;
  // The commit follows both checks, so a refused page leaves the field map uncommitted, and it
  // precedes ShowSummary, which is given the session.
  v.FieldMapController->CommitSessionOptions();
  FSummaryDlg->ShowSummary(Session());
  ShowPage(FSummaryDlg);
}

void T1To1Wizard::ShowSessionSummary() {
  if (!FUrlDlg) {
    TConvertWizard::ShowSessionSummary();
    return;
  }
  TSourceOptions* source = Session().SourceSetOptions() ? Session().SourceSetOptions()->SourceOptions() : nullptr;
  if (source) {
    FUrlDlg->SetUrl(source->GetSourceParam("Url"));
    FUrlDlg->SetSaveToFileName(source->GetSourceParam("DataFile"));
  }
  // At the summary, as a file session opens, every choice as saved; the run
  // fetches the address again first.
  FFetchOnRun = true;
  TConvertWizard::ShowSessionSummary();
}

bool T1To1Wizard::MayStartRun() {
  if (!FUrlDlg || !FFetchOnRun) return true;
  // Refused input skips the download. FFetchOnRun stays set, so a second run fetches again.
  return FUrlDlg->CheckInput() && FUrlDlg->SaveFile();
}
