#pragma once
// One import from its first page to the run: the wizard asks the session
// object factory for its pages, its UI parts, its session and its step
// controllers, wires Back, Next and Close of every page, gives every page
// the step list and runs the import from the summary page. The subclasses
// fix the page sequence of each import mode.
//
// While a run or a download is under way nothing leaves the wizard: the
// close box, Escape, Back, Next, Cancel and Close do nothing; Stop stays live.
#include <memory>
#include <string>
#include <vector>

#include "core/UConvertSession.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UConvertTypeOptions.h"
#include "core/UStringList.h"
#include "ui/framework/UWizardDlg.h"
#include "ui/framework/UWizardHost.h"
#include "ui/wizards/UConvertSessionViewConfiguration.h"
#include "ui/wizards/UConvertUIPackage.h"

class TConvertWizard : public TObject {
 public:
  explicit TConvertWizard(std::unique_ptr<TConvertTypeOptions> options);
  ~TConvertWizard() override;
  // Builds the wizard (pages, parts, session, controllers, steps); the
  // creators call it once the object is complete.
  void Create();

  // Shows the first page modally; returns when the wizard closes.
  virtual void Run();
  // Reads the session file into the pages and shows the summary page (or
  // what the mode shows for a loaded session) modally.
  virtual void LoadSession(const std::string& fileName);

  // Tests and scenes drive the pages without a modal loop.
  bool Modal = true;
  // The factory that makes the pages, parts and session (the process's
  // when not set before Create).
  TConvertSessionObjectFactory* Factory = nullptr;

  // ---- page events
  void DlgBack(TWizardDlg* page);
  void DlgClose(TWizardDlg* page, TCloseAction& action);
  void SummaryNext(TWizardDlg* page);
  void Convert();
  void BeginConvert();
  void EndConvert();
  void ConvertDlgStop(TWizardDlg* page);
  void ConvertDlgSaveSession(TWizardDlg* page);
  void ConvertDlgCloseQuery(TWizardDlg* page, bool& mayClose);
  void ConvertDlgView(TWizardDlg* page);

  // A run or a download is under way.
  virtual bool Busy() const { return FConverting; }

  TConvertSession& Session() const { return *FSession; }
  TConvertUIPackage& UIPackage() const { return *FUIPackage; }
  TConvertSessionViewConfiguration& ViewConfiguration() const { return *FViewConfiguration; }
  const TStringList& Steps() const { return FSteps; }
  const std::vector<std::unique_ptr<TWizardDlg>>& Pages() const { return FPages; }
  TWizardDlg* DestDlg() const { return FDestDlg; }
  TSummaryDlg* SummaryDlg() const { return FSummaryDlg; }
  TConvertDlg* ConvertDlg() const { return FConvertDlg; }
  TWizardHost& Host() const { return *FHost; }
  TWizardDlg* CurrentPage() const { return FHost->CurrentPage(); }
  bool Closed() const { return FClosed; }

 protected:
  virtual void CreateSourceDialogs() = 0;
  virtual void CreateItemMapDialog() = 0;
  virtual void FillStepNames() = 0;
  virtual void BindUIPackage() = 0;
  virtual void AfterCreateSession() {}
  virtual void AfterCreateUIPackage() {}
  virtual void DestDlgNext(TWizardDlg* page) = 0;
  virtual void ShowSessionSummary();
  // Run when the target page of a loaded session first shows: what the
  // target holds now, read off the window's thread (the collection's fields
  // for the page's choices). False when the wait was given up.
  bool ReadSessionDest();
  // Asked by Next on the summary page before the run starts; false stays on
  // the summary page.
  virtual bool MayStartRun() { return true; }
  // Called as each run starts, once the pages were saved into the session.
  virtual void BeforeRun() {}

  void CreateDialogs();
  void CreateDestDialog();
  void CreateSummaryDialog();
  void CreateConvertDialog();
  void FillStepCaptions();
  // Appends a page to the page list.
  template <class T>
  T* AddPage(std::unique_ptr<TObject> made);
  TWizardDlg* AddPage(std::unique_ptr<TWizardDlg> page);
  // Shows the page in the wizard window (in place of the one shown).
  void ShowPage(TWizardDlg* page);
  // Shows the page and runs the wizard window modally when Modal is set.
  void RunFrom(TWizardDlg* page);
  // Wraps a Next handler: nothing while busy.
  TWizardDlg::TSenderEvent NextHandler(void (TConvertWizard::*handler)(TWizardDlg*));
  template <class W>
  TWizardDlg::TSenderEvent NextOf(W* self, void (W::*handler)(TWizardDlg*)) {
    return [self, handler](TWizardDlg* page) {
      if (!self->Busy()) (self->*handler)(page);
    };
  }
  // The page's own kind; the item type of a set type ("CsvSet" gives "Csv").
  static std::string ItemTypeOf(const std::string& setType);
  void AddStep(const std::string& name, const std::string& caption) { FSteps.push_back(name + "=" + caption); }

  std::unique_ptr<TConvertTypeOptions> FOptionsHold;
  TConvertTypeOptions* FOptions = nullptr;  // the session's once it exists
  std::unique_ptr<TConvertSession> FSession;
  std::unique_ptr<TConvertUIPackage> FUIPackage;
  std::unique_ptr<TConvertSessionViewConfiguration> FViewConfiguration;
  TStringList FSteps;
  TWizardDlg* FDestDlg = nullptr;
  TSummaryDlg* FSummaryDlg = nullptr;
  TConvertDlg* FConvertDlg = nullptr;
  std::vector<std::unique_ptr<TWizardDlg>> FPages;
  std::unique_ptr<TWizardHost> FHost;
  bool FClosing = false;
  bool FClosed = false;
  bool FSessionDestPending = false;  // a loaded session's target not read yet
  bool FConverting = false;
};
