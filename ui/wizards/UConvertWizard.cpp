/*
 * Carries one import from building its pages to the end of the run. Create must come first; Run or
 * LoadSession then opens a page through RunFrom, and page events move on from there. Next on the
 * summary page leads to Convert, which saves the pages into the session and executes it between
 * BeginConvert and EndConvert. The flag these two set feeds Busy, which the page handlers ask
 * before they leave a page or close the wizard.
 */
#include "ui/wizards/UConvertWizard.h"

#include <QApplication>
#include <QTimer>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UDestOptions.h"
#include "core/UDestSetOptions.h"
#include "core/ULog.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/mongo/UMongoServerWait.h"

namespace {
template <class T>
std::unique_ptr<T> Take(std::unique_ptr<TObject> made) {
  auto* typed = dynamic_cast<T*>(made.get());
  if (!typed)
    throw EInvalidCast("Cast Error: TObject to " + TypeNameOf<T>() +
                       ", Real type: " + (made ? made->ClassName() : std::string("nil")));
  (void)made.release();
  return std::unique_ptr<T>(typed);
}
}  // namespace

TConvertWizard::TConvertWizard(std::unique_ptr<TConvertTypeOptions> options)
    : FOptionsHold(std::move(options)), FOptions(FOptionsHold.get()) {}

// The order matters. Pages exist before the parts are bound to them, and the UI package is made
// while FOptionsHold still owns the options. Making the session empties that holder, so FOptions
// is pointed at the session's options at once. The view configuration needs both session and
// package, and the captions need the step names.
void TConvertWizard::Create() {
  if (!Factory) Factory = SessionObjectFactory();
  if (!Factory) throw Exception("No session object factory");
  FHost = std::make_unique<TWizardHost>();
  TConvertSessionObjectFactory& factory = *Factory;
  CreateDialogs();
  FUIPackage = Take<TConvertUIPackage>(factory.NewConvertUIPackage(*FOptions));
  AfterCreateUIPackage();
  BindUIPackage();
  FSession = factory.NewSession(std::move(FOptionsHold));
  FOptions = FSession->ConvertTypeOptions();
  AfterCreateSession();
  FViewConfiguration =
      Take<TConvertSessionViewConfiguration>(factory.NewViewConfiguration(FSession.get(), FUIPackage.get()));
  FSteps.clear();
  FillStepNames();
  FillStepCaptions();
}

TConvertWizard::~TConvertWizard() {
  // The controllers point into the session's models and the parts' controls:
  // they go first, then the parts, the session, the window and the pages.
  FViewConfiguration.reset();
  FUIPackage.reset();
  FSession.reset();
  FHost.reset();
  FPages.clear();
}

TWizardDlg* TConvertWizard::AddPage(std::unique_ptr<TWizardDlg> page) {
  TWizardDlg* p = page.get();
  FPages.push_back(std::move(page));
  FHost->AddPage(p);
  return p;
}

template <class T>
T* TConvertWizard::AddPage(std::unique_ptr<TObject> made) {
  auto* typed = dynamic_cast<T*>(made.get());
  if (!typed)
    throw EInvalidCast("Cast Error: TObject to " + TypeNameOf<T>() +
                       ", Real type: " + (made ? made->ClassName() : std::string("nil")));
  (void)made.release();
  AddPage(std::unique_ptr<TWizardDlg>(typed));
  return typed;
}

// The template body lives in this source file, so this instantiation lets other source files link
// against AddPage for TWizardDlg.
template TWizardDlg* TConvertWizard::AddPage<TWizardDlg>(std::unique_ptr<TObject>);

std::string TConvertWizard::ItemTypeOf(const std::string& setType) {
  // The length test keeps a bare "Set" whole instead of cutting it to an empty name. The match is
  // case-sensitive.
  if (setType.size() > 3 && setType.compare(setType.size() - 3, 3, "Set") == 0)
    return setType.substr(0, setType.size() - 3);
  return setType;
}

void TConvertWizard::CreateDialogs() {
  CreateSourceDialogs();
  CreateDestDialog();
  CreateItemMapDialog();
  CreateSummaryDialog();
  CreateConvertDialog();
  FDestDlg->OnNext = NextOf(this, &TConvertWizard::DestDlgNext);
  FSummaryDlg->OnNext = NextOf(this, &TConvertWizard::SummaryNext);
  for (auto& page : FPages) {
    page->OnBack = [this](TWizardDlg* p) { DlgBack(p); };
    page->OnClose = [this](TWizardDlg* p, TCloseAction& a) { DlgClose(p, a); };
  }
  FConvertDlg->OnStop = [this](TWizardDlg* p) { ConvertDlgStop(p); };
  FConvertDlg->OnSaveSession = [this](TWizardDlg* p) { ConvertDlgSaveSession(p); };
  FConvertDlg->OnCloseQuery = [this](TWizardDlg* p, bool& may) { ConvertDlgCloseQuery(p, may); };
  FConvertDlg->OnView = [this](TWizardDlg* p) { ConvertDlgView(p); };
}

void TConvertWizard::CreateDestDialog() {
  // ItemTypeOf changes a name only when it ends in "Set", so a difference marks a set type.
  // "CsvSet" into a plain target type still gets the "Dest" page; both sides must be sets for
  // "DestSet".
  const bool set = ItemTypeOf(FOptions->SourceType) != FOptions->SourceType &&
                   ItemTypeOf(FOptions->DestType) != FOptions->DestType;
  FDestDlg = AddPage<TWizardDlg>(Factory->NewDlg(FOptions->DestType, set ? "DestSet" : "Dest"));
}

void TConvertWizard::CreateSummaryDialog() {
  FSummaryDlg = AddPage<TSummaryDlg>(Factory->NewDlg(FOptions->DestType, "Summary"));
}

void TConvertWizard::CreateConvertDialog() {
  FConvertDlg = AddPage<TConvertDlg>(Factory->NewDlg(FOptions->SourceType, "Convert"));
}

void TConvertWizard::FillStepCaptions() {
  for (size_t i = 0; i < FPages.size(); ++i) FPages[i]->SetSteps(FSteps, int(i));
}

void TConvertWizard::ShowPage(TWizardDlg* page) {
  FHost->ShowPage(page);
  if (page != FDestDlg || !FSessionDestPending) return;
  // A loaded session's target, asked off the window's thread once the page
  // shows: the page says that it waits; Back and Cancel give the wait up,
  // and the page asks again when it shows next.
  FSessionDestPending = false;
  QTimer::singleShot(0, FDestDlg, [this] {
    if (!ReadSessionDest()) FSessionDestPending = true;
  });
}

void TConvertWizard::RunFrom(TWizardDlg* page) {
  FClosed = false;
  ShowPage(page);
  if (Modal) {
    QtUIServices().RunModal(*FHost);
    FClosed = true;
  } else {
    FHost->show();
  }
}

void TConvertWizard::Run() { RunFrom(FPages.front().get()); }

void TConvertWizard::LoadSession(const std::string& fileName) {
  TLog::GetGlobalLogger().Debug("Load session file: " + fileName);
  FViewConfiguration->LoadSession(fileName);
  // The target is asked when the target page shows (the summary and the run
  // need nothing of it here).
  FSessionDestPending = true;
  // The pending flag is set before this call because, in modal mode, it returns only after the
  // wizard has closed.
  ShowSessionSummary();
}

bool TConvertWizard::ReadSessionDest() {
  TDestSetOptions* set = FSession->DestSetOptions();
  TDestOptions* dest = set ? set->DestOptions() : nullptr;
  if (!dest || dest->GetDestName().empty()) return true;
  bool failed = true;
  if (!GuardUserInput("Collection " + dest->GetDestName(), [&] {
        failed = false;
        if (!TMongoServerWait::Run(FDestDlg, [dest] { dest->Refresh(); })) failed = true;
      }))
    return true;  // said; the name asks again when it changes
  // Reached with failed set only when the wait was given up; an error the guard caught has already
  // returned true above.
  if (failed) return false;
  // The target page offers the fields the collection holds; the session's
  // own map stays as it was loaded.
  if (FViewConfiguration->FieldMapController) FViewConfiguration->FieldMapController->FillDestFields();
  return true;
}

void TConvertWizard::ShowSessionSummary() {
  FSummaryDlg->ShowSummary(*FSession);
  RunFrom(FSummaryDlg);
}

void TConvertWizard::DlgBack(TWizardDlg* page) {
  if (Busy()) return;
  // Starts at 1 because the first page has nothing before it. The page at index 3 goes back to
  // index 2.
  for (size_t i = 1; i < FPages.size(); ++i) {
    if (FPages[i].get() != page) continue;
    ShowPage(FPages[i - 1].get());
    return;
  }
}

void TConvertWizard::DlgClose(TWizardDlg* page, TCloseAction& action) {
  if (Busy()) {
    action = TCloseAction::caNone;
    // The run goes on; the close box says why nothing happens.
    if (FConverting) QtUIServices().ShowMessage("An import is running. Press Stop first.");
    return;
  }
  if (FClosing) return;
  // Closing the other pages raises this handler again for them; the flag makes those nested calls
  // return at once.
  FClosing = true;
  for (auto& other : FPages)
    if (other.get() != page && !other->Closed()) other->Close();
  FClosing = false;
  FClosed = true;
  // The window ends with the page, whichever page it shows.
  if (FHost->isVisible() && FHost->CurrentPage() != page) FHost->done(QDialog::Rejected);
}

void TConvertWizard::SummaryNext(TWizardDlg*) {
  if (!MayStartRun()) return;
  ShowPage(FConvertDlg);
  Convert();
}

void TConvertWizard::Convert() {
  FViewConfiguration->SaveSessionOptions();
  BeforeRun();
  BeginConvert();
  std::string failure;
  try {
    FViewConfiguration->Execute();
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Unknown exception";
  }
  // Runs after success and failure alike: the error is kept as text until the busy flag is
  // cleared, since a flag left set would block Back and closing for good.
  EndConvert();
  if (!failure.empty()) HandleUIException(failure);
}

void TConvertWizard::BeginConvert() {
  FConverting = true;
  FConvertDlg->BeginConvert();
}

void TConvertWizard::EndConvert() {
  FConverting = false;
  FConvertDlg->EndConvert();
  // Called without a null check, so the view configuration must supply an item map controller in
  // every mode.
  FViewConfiguration->ItemMapController->AfterConvert();
}

void TConvertWizard::ConvertDlgStop(TWizardDlg*) { FViewConfiguration->Stop(); }

void TConvertWizard::ConvertDlgSaveSession(TWizardDlg*) {
  if (Busy()) return;
  FViewConfiguration->SaveSession();
}

void TConvertWizard::ConvertDlgCloseQuery(TWizardDlg*, bool& mayClose) {
  // While busy, the view configuration is not asked at all.
  mayClose = !Busy() && FViewConfiguration->CloseQuery();
}

void TConvertWizard::ConvertDlgView(TWizardDlg*) {
  if (Busy()) return;
  FViewConfiguration->ViewDest();
}
