// The step framework, the page forms and the set controllers: control
// lookup, event gates, load/save/check of nested controllers, the page
// frame and its run and summary pages, pages made through the registry, and
// the one-item and N-item sets over fake kinds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "NameSweep.h"
#include "ScriptedServices.h"
#include "core/ULog.h"
#include "core/URttiUtil.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UItemSetControllers.h"
#include "ui/framework/UPageRead.h"
#include "ui/framework/URadioGroup.h"
#include "ui/framework/UWizardHost.h"
#include "ui/source/UOpenFolderDlg.h"
#include "ui/source/UJsonSourceUIPackage.h"
#include "ui/source/UOpenTxtDlg.h"
#include "ui/source/UXmlSourceUIPackage.h"
#include "ui/wizards/UOutputDlgs.h"

namespace {

// Collects the error lines of "Global".
class TErrorLines : public TLogAppender {
 public:
  // The appender puts itself on the global logger for as long as it lives, so a test declares it
  // before the call whose errors it wants. The destructor has to take it off again, or the logger
  // would keep a pointer to a dead object.
  TErrorLines() {
    SetErrorThreshold();
    TLog::GetGlobalLogger().AddAppender(this);
  }
  ~TErrorLines() override { TLog::GetGlobalLogger().RemoveAppender(this); }
  void Append(std::string_view text) override {
    // What stands before the first tab is dropped, so tests compare the message alone: "x\tfile
    // gone" is kept as "file gone". A line without a tab is kept whole.
    const size_t tab = text.find('\t');
    Lines.emplace_back(tab == std::string_view::npos ? text : text.substr(tab + 1));
  }
  std::vector<std::string> Lines;
};

}  // namespace

// ---- names

TEST(NameSweep, EveryPageHoldsItsNamesAndButtons) {
  for (const TNameSweepEntry& entry : NameSweep()) {
    std::unique_ptr<TWizardDlg> page = NewPage(entry.ClassName);
    EXPECT_EQ(page->ClassName(), entry.ClassName);
    // The object name is the class name less its first letter, "TOpenXmlDlg" giving "OpenXmlDlg".
    // Lookup errors quote this name.
    EXPECT_EQ(page->objectName().toStdString(), entry.ClassName.substr(1));
    // Comparing with an empty list rather than testing a flag makes a failure print the names that
    // are missing.
    EXPECT_EQ(MissingNames(page.get(), entry), std::vector<std::string>()) << entry.ClassName;
    for (const std::string& absent : entry.AbsentButtons)
      EXPECT_EQ(FindComponentOrNil(page.get(), absent), nullptr) << entry.ClassName << " " << absent;
    EXPECT_EQ(page->Caption(), "Wizard Dlg");
  }
}

TEST(NameSweep, LookupIgnoresCaseAndNamesThePage) {
  std::unique_ptr<TWizardDlg> page = NewPage("TOpenXmlDlg");
  // Asked with a small "l", the lookup must still return the control that was named with a capital
  // one.
  EXPECT_EQ(FindComponentOrRaise(page.get(), "cbbSublevel")->objectName(), "cbbSubLevel");
  // The tree pages' packages look the sub-level box up as "cbbSublevel".
  TXmlSourceUIPackage xml;
  xml.Bind(page.get());
  ASSERT_NE(xml.SubLevel, nullptr);
  EXPECT_EQ(xml.SubLevel->objectName(), "cbbSubLevel");
  std::unique_ptr<TWizardDlg> jsonPage = NewPage("TOpenJsonDlg");
  TJsonSourceUIPackage json;
  json.Bind(jsonPage.get());
  ASSERT_NE(json.SubLevel, nullptr);
  EXPECT_EQ(json.SubLevel->objectName(), "cbbSubLevel");
  // Both pages have a box of this name, so the window check shows that the package bound to the
  // page it was given.
  EXPECT_EQ(json.SubLevel->window(), jsonPage.get());
  try {
    // The raising lookup reports the wanted name and the page's object name; the other lookup,
    // below, answers the same miss with null.
    FindComponentOrRaise(page.get(), "edtNothing");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find 'edtNothing' in 'OpenXmlDlg'");
  }
  EXPECT_EQ(FindComponentOrNil(page.get(), "edtNothing"), nullptr);
}

// ---- views and controllers

class TTestView : public TDataConvertView {
 public:
  // Tests clear this to play a view whose input is not acceptable.
  bool Valid = true;
  bool Validate() override { return Valid; }
};

// A controller over one edit; Log records the operations.
class TTestController : public TDataConvertController {
 public:
  // The log is held by reference, so it must outlive the controller. Several controllers share one
  // vector, which is what makes the order of calls between them visible.
  TTestController(std::string name, std::vector<std::string>& log) : FName(std::move(name)), FLog(log) {}
  std::string FailLoad;
  bool Valid = true;
  void AddSub(TTestController* sub) { AddSubController(sub); }
  void InitUI() override { SetView(std::make_unique<TTestView>()); }
  void SaveViewToOptions() override { FLog.push_back(FName + ".Save"); }
  // The call is recorded before the throw, so a load that fails still shows up in the log.
  void LoadOptionsToView() override {
    FLog.push_back(FName + ".Load");
    if (!FailLoad.empty()) throw Exception(FailLoad);
  }
  bool Validate() override {
    FLog.push_back(FName + ".Validate");
    return Valid;
  }
  // Normally hands the controller's own UI part to each sub-controller. With FInitSubs off it
  // falls through to the inherited method, which raises when there are sub-controllers to set up.
  void InitUIForSubControllers() override {
    if (FInitSubs)
      for (TDataConvertController* sub : SubControllers()) sub->Init(UIPart());
    else
      TDataConvertController::InitUIForSubControllers();
  }
  bool FInitSubs = true;

 private:
  std::string FName;
  std::vector<std::string>& FLog;
};

// A model that does nothing but count its refreshes. The set tests also use it as a model of the
// wrong class.
class TCountingModel : public TDataConvertModel {
 public:
  int Refreshes = 0;
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }
  void Refresh() override { ++Refreshes; }
};

// The inner error "file gone" is logged by the inner controller, which raises the general "Can not
// load session" in its place. The outer one logs that text and raises it again, so the cause is
// found in the log and not in the exception the caller gets. Both lines name the same class
// because both controllers are of it.
TEST(Controllers, NestedLoadFailureLogsEachLevel) {
  std::vector<std::string> log;
  TTestController outer("outer", log), inner("inner", log);
  outer.AddSub(&inner);
  inner.FailLoad = "file gone";
  TErrorLines errors;
  try {
    outer.LoadSessionOptions();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not load session");
  }
  EXPECT_EQ(errors.Lines, (std::vector<std::string>{"Class: TTestController.LoadSessionOptions, file gone",
                                                     "Class: TTestController.LoadSessionOptions, Can not load session"}));
  EXPECT_EQ(log, (std::vector<std::string>{"outer.Load", "inner.Load"}));
}

TEST(Controllers, SaveCheckAndCommitOrder) {
  std::vector<std::string> log;
  TTestController outer("outer", log), a("a", log), b("b", log);
  outer.AddSub(&a);
  outer.AddSub(&b);
  TPartUIPackage part;
  // Init gives each controller its view through InitUI. The check asks the view first, and the
  // cast to TTestView further down relies on that view being there.
  outer.Init(&part);
  outer.SaveSessionOptions();
  // The subs save in the order they were added and the parent saves last, so the parent can build
  // on what they have written.
  EXPECT_EQ(log, (std::vector<std::string>{"a.Save", "b.Save", "outer.Save"}));
  log.clear();
  a.Valid = false;
  EXPECT_FALSE(outer.CheckSessionOptions());
  // The parent validates before its subs, and the first refusal ends the check: "a" says no, so
  // "b" is not asked.
  EXPECT_EQ(log, (std::vector<std::string>{"outer.Validate", "a.Validate"}));
  static_cast<TTestView*>(outer.View())->Valid = false;
  log.clear();
  EXPECT_FALSE(outer.CheckSessionOptions());
  // A view that refuses ends the check before the controller's own Validate runs, which is why
  // nothing is logged.
  EXPECT_TRUE(log.empty());

  // Without OnChange a commit saves but does not refresh the model.
  TCountingModel model;
  outer.SetOptions(&model);
  outer.CommitSessionOptions();
  EXPECT_EQ(model.Refreshes, 0);
  int changes = 0;
  outer.OnChange = [&](QObject* sender) {
    // A commit has no control behind it, so handlers of OnChange must cope with a null sender.
    EXPECT_EQ(sender, nullptr);
    ++changes;
  };
  outer.CommitSessionOptions();
  // Two commits have been made by now, and the count of 1 belongs to the second, the one made with
  // OnChange set.
  EXPECT_EQ(model.Refreshes, 1);
  EXPECT_EQ(changes, 1);
}

// A controller that has sub-controllers must override InitUIForSubControllers. The message names
// the class of the object itself, so it points at the class that lacks the override.
TEST(Controllers, BaseSubControllerInitRaises) {
  std::vector<std::string> log;
  TTestController outer("outer", log), inner("inner", log);
  outer.AddSub(&inner);
  outer.FInitSubs = false;
  TPartUIPackage part;
  try {
    outer.Init(&part);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Should inherited InitUIForSubControllers for TTestController");
  }
}

// The second disable finds the control's handler already taken away. If it stored that empty
// handler as the one to restore, enabling would bring back nothing, so the first stored handler
// has to survive.
TEST(Views, DisableTwiceRestoresTheFirstHandler) {
  QComboBox box;
  box.setObjectName("cbbConvertRows");
  int fired = 0;
  SetControlEvent(&box, "OnChange", [&](QObject*) { ++fired; });
  TDataConvertView view;
  view.RegisterEvent(&box, "OnChange");
  // An event is registered under the control's object name and the event name joined by a dot, so
  // the control needs its object name before it is registered.
  EXPECT_EQ(view.RegisteredEvents().front().first, "cbbConvertRows.OnChange");
  view.DisableEvents();
  view.DisableEvents();
  EXPECT_TRUE(view.EventsOff());
  EXPECT_FALSE(GetControlEvent(&box, "OnChange"));
  view.EnableEvents();
  EXPECT_FALSE(view.EventsOff());
  ASSERT_TRUE(GetControlEvent(&box, "OnChange"));
  box.addItems({"All", "Part"});
  // The signal stands for a user's pick. Filling the empty box has just moved its index from -1 to
  // 0 with the handler live, and the final count of 1 shows that this move did not fire it.
  Q_EMIT box.activated(1);
  EXPECT_EQ(fired, 1);
  // Restoring an event that was not registered with the view is an error and is not passed over in
  // silence.
  EXPECT_THROW(view.RestoreEvent(&box, "OnClick"), Exception);
}

// Sets out which writes fire a control's event. A user's change fires it for all six kinds while
// the gate is open. A write from code does so too, except on the combo box. With the gate closed
// neither fires.
TEST(Views, EventRulesByControlKind) {
  QWidget page;
  auto* edit = new QLineEdit(&page);
  auto* spin = new QSpinBox(&page);
  auto* check = new QCheckBox(&page);
  auto* radio = new TRadioGroup("r", &page);
  radio->SetItems({"a", "b"});
  auto* tree = new QTreeWidget(&page);
  new QTreeWidgetItem(tree, QStringList("one"));
  new QTreeWidgetItem(tree, QStringList("two"));
  auto* combo = new QComboBox(&page);
  combo->addItems({"x", "y", "z"});
  edit->setObjectName("edt");
  spin->setObjectName("spn");
  check->setObjectName("chk");
  radio->setObjectName("rg");
  tree->setObjectName("tv");
  combo->setObjectName("cbb");
  // The page is shown so that focus, keys and clicks reach its controls as they would from a user.
  page.show();

  struct Case {
    const char* Kind;
    QObject* Control;
    const char* Event;
    std::function<void(int)> ProgramWrite;
    std::function<void()> UserWrite;
    // Tells whether a write from code fires the event while the gate is open; it is false for the
    // combo box alone.
    bool ProgramFires;
  };
  // The counter runs on through the cases, two writes to each, so that the open round writes a
  // value the control does not hold yet. The spin edit gets 3 + 1 = 4 in place of 0, and the tree
  // gets 9 % 2 = 1, its second item. A repeated value would change nothing and fire nothing.
  int n = 0;
  std::vector<Case> cases = {
      {"edit", edit, "OnChange", [&](int i) { edit->setText(QString::number(i)); },
       [&] {
         edit->setFocus();
         QTest::keyClick(edit, Qt::Key_A);
       },
       true},
      {"spin edit", spin, "OnChange", [&](int i) { spin->setValue(i + 1); },
       [&] {
         spin->setFocus();
         QTest::keyClick(spin, Qt::Key_Up);
       },
       true},
      {"check box", check, "OnClick", [&](int) { check->setChecked(!check->isChecked()); },
       [&] { QTest::mouseClick(check, Qt::LeftButton); }, true},
      {"radio group", radio, "OnClick", [&](int i) { radio->SetItemIndex(i % 2); },
       [&] { radio->SetItemIndex(radio->ItemIndex() == 0 ? 1 : 0); }, true},
      {"tree", tree, "OnChange", [&](int i) { tree->setCurrentItem(tree->topLevelItem(i % 2)); },
       [&] {
         tree->setFocus();
         // Takes the key that has somewhere to go: Down from row 0, otherwise Up. A key pressed at
         // the end of the list would change nothing, and the open round would count 0.
         QTest::keyClick(tree, tree->currentIndex().row() == 0 ? Qt::Key_Down : Qt::Key_Up);
       },
       true},
      {"combo box", combo, "OnChange", [&](int i) { combo->setCurrentIndex(i % 3); },
       [&] {
         combo->setFocus();
         // The same care with three items. The open round's write leaves index 11 % 3 = 2, the
         // last one, so the key has to be Up.
         QTest::keyClick(combo, combo->currentIndex() == 2 ? Qt::Key_Up : Qt::Key_Down);
       },
       false},
  };
  for (Case& c : cases) {
    int fired = 0;
    SetControlEvent(c.Control, c.Event, [&](QObject* sender) {
      EXPECT_EQ(sender, c.Control);
      ++fired;
    });
    TDataConvertView view;
    view.RegisterEvent(c.Control, c.Event);
    // The open round comes first and the closed one second, on the same control and view, so a
    // silent second round is owed to the gate and not to a handler that was missing.
    for (bool open : {true, false}) {
      if (!open) view.DisableEvents();
      fired = 0;
      c.ProgramWrite(++n);
      EXPECT_EQ(fired, open && c.ProgramFires ? 1 : 0) << c.Kind << " program write, gate " << open;
      // The count is reset between the two writes so that each is judged by itself.
      fired = 0;
      c.UserWrite();
      EXPECT_EQ(fired, open ? 1 : 0) << c.Kind << " user write, gate " << open;
      if (!open) view.EnableEvents();
    }
  }
}

// ---- the page frame

TEST(Frame, SetStepsSelectsAndNamesTheForm) {
  std::unique_ptr<TWizardDlg> page = NewPage("TOpenTxtDlg");
  // Each step is "name=comment", split at the equals sign, and a line break in the comment is
  // kept. The index counts from 0, so 2 selects "Three", whose name also becomes the page's
  // caption.
  page->SetSteps({"One=first", "Two=second", "Three=third\nline", "Four=fourth", "Five=fifth"}, 2);
  ASSERT_EQ(page->StepPicture()->Items().size(), 5u);
  EXPECT_EQ(page->StepPicture()->Selected(), 2);
  EXPECT_EQ(page->StepPicture()->Items()[2].Caption, "Three");
  EXPECT_EQ(page->StepPicture()->Items()[2].Comment, "third\nline");
  EXPECT_EQ(page->Caption(), "Three");
  TWizardHost host;
  host.AddPage(page.get());
  host.ShowPage(page.get());
  EXPECT_EQ(host.windowTitle(), "Three");
  page->SetSteps({"One=first", "Two=second"}, 1);
  // The page is already in the host here, so new steps must carry the new caption through to the
  // host's window title.
  EXPECT_EQ(host.windowTitle(), "Two");
  page->HideBackButton();
  // The host window is not shown in this test, so plain visibility would be false in any case.
  // isVisibleTo asks whether the button itself was hidden within its page.
  EXPECT_FALSE(FindControl<QPushButton>(page.get(), "btnBack")->isVisibleTo(page.get()));
}

// The program quits while a page reads its file: the read stops at its next
// step, and the page's wait ends with it (the read's thread never outlives
// the wait).
TEST(Frame, APageReadStopsWhenTheProgramQuits) {
  QLabel progress;
  TPageRead read;
  // Set by the thread that reads and polled by the thread that waits, hence atomic.
  std::atomic<bool> reading{false};
  // A timer of 0 fires once an event loop runs, so this waits until Run below is processing
  // events.
  QTimer::singleShot(0, [&] {
    // Quit once the read is under way.
    WaitUntil([&] { return reading.load(); }, 5000, "the read started");
    QCoreApplication::exit(0);
  });
  const auto started = std::chrono::steady_clock::now();
  // Run returns false when the read was stopped and did not reach its end. The 20 second limit in
  // the body keeps a broken stop from hanging the test: the read would then finish by itself and
  // the check on the result would fail.
  const bool finished = read.Run(nullptr, &progress, {}, [&](TReadWatch& watch) {
    reading = true;
    // A read far longer than the test: only a stop ends it early.
    for (int64_t at = 0; std::chrono::steady_clock::now() - started < std::chrono::seconds(20); ++at) {
      watch.Step(at);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  EXPECT_FALSE(finished);
  EXPECT_FALSE(read.Reading());
}

TEST(Frame, ButtonsRaiseTheWizardEvents) {
  std::unique_ptr<TWizardDlg> page = NewPage("TSetMongoCollectionDlg");
  std::vector<std::string> events;
  page->OnBack = [&](TWizardDlg* s) { events.push_back(s == page.get() ? "back" : "?"); };
  page->OnNext = [&](TWizardDlg*) { events.push_back("next"); };
  page->OnClose = [&](TWizardDlg*, TCloseAction& action) {
    events.push_back("close");
    // caNone turns the close down, so the page must still count as open after Cancel was clicked.
    action = TCloseAction::caNone;
  };
  for (const char* b : {"btnBack", "btnNext", "btnCancel"})
    QTest::mouseClick(FindControl<QPushButton>(page.get(), b), Qt::LeftButton);
  EXPECT_EQ(events, (std::vector<std::string>{"back", "next", "close"}));
  EXPECT_FALSE(page->Closed());
  EXPECT_TRUE(FindControl<QPushButton>(page.get(), "btnNext")->isDefault());
}

TEST(Frame, RunPageStatesStopAndClose) {
  for (const char* cls : {"TOutputDlg", "TOutputAllDlg"}) {
    std::unique_ptr<TWizardDlg> owned = NewPage(cls);
    auto* page = dynamic_cast<TOutputDlg*>(owned.get());
    ASSERT_NE(page, nullptr);
    auto enabled = [&](const char* name) { return FindControl<QPushButton>(page, name)->isEnabled(); };
    // One digit for each button, in the order Back, Stop, Close, SaveConfig, View, with 1 for
    // enabled. Before the run "10110" leaves Stop and View off, during it "01000" leaves Stop
    // alone on, and afterwards "10111" adds View to the first state.
    auto states = [&] {
      std::string s;
      for (const char* name : {"btnBack", "btnStop", "btnClose", "btnSaveConfig", "btnView"})
        s += enabled(name) ? '1' : '0';
      return s;
    };
    EXPECT_EQ(states(), "10110") << cls;
    EXPECT_EQ(FindControl<QPushButton>(page, "btnClose")->toolTip(), "Close wizard and see import results");
    page->BeginConvert();
    EXPECT_EQ(states(), "01000") << cls;
    // The run that is stopped says "Stopped" (once); the page adds nothing
    // of its own.
    int stops = 0;
    auto* memo = FindControl<QPlainTextEdit>(page, "memOutput");
    page->OnStop = [&](TWizardDlg*) {
      ++stops;
      memo->appendPlainText("Stopped");
    };
    QTest::mouseClick(FindControl<QPushButton>(page, "btnStop"), Qt::LeftButton);
    EXPECT_EQ(stops, 1);
    // Close is enabled as soon as Stop was clicked, before EndConvert has been called.
    EXPECT_TRUE(enabled("btnClose"));
    EXPECT_EQ(memo->toPlainText(), "Stopped");
    page->EndConvert();
    EXPECT_EQ(states(), "10111") << cls;
    // Stop after the run, with nothing listening: the page writes the line
    // and enables Close.
    page->OnStop = nullptr;
    // The method is called directly because Stop is disabled once the run has ended, and a click
    // on a disabled button would do nothing.
    page->btnStopClick();
    EXPECT_EQ(memo->toPlainText(), "Stopped\nStopped");

    // Close: without OnCloseQuery the page closes; with it, its answer holds.
    page->OnCloseQuery = [](TWizardDlg*, bool& mayClose) { EXPECT_FALSE(mayClose); };
    // The answer starts as false, so a handler that does not touch it keeps the page open.
    page->btnCloseClick();
    EXPECT_FALSE(page->Closed());
    page->OnCloseQuery = [](TWizardDlg*, bool& mayClose) { mayClose = true; };
    page->btnCloseClick();
    EXPECT_TRUE(page->Closed());
    // A fresh page is needed for the case without a handler, since the first one is closed by now.
    std::unique_ptr<TWizardDlg> other = NewPage(cls);
    static_cast<TOutputDlg*>(other.get())->btnCloseClick();
    EXPECT_TRUE(other->Closed());
  }
}

TEST(Frame, TextKindsAndFileFilters) {
  struct Case {
    const char* Kind;
    const char* Delimiter;
    const char* Ext;
    const char* Filter;
    // The form starts with ","; only TSV changes it.
  } cases[] = {{"Txt", ",", "txt", "Text file (*.txt)|*.txt|All files (*.*)|*.*"},
               {"Csv", ",", "csv", "CSV file (*.csv)|*.csv|All files (*.*)|*.*"},
               {"Tsv", "TAB", "tsv", "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*"},
               {"Json", ",", "", ""}};
  // Each kind sets the default extension and a filter of description and pattern pairs parted by
  // bars. "Json" is not one of the text kinds, so both stay empty and the delimiter stays as it
  // was.
  for (const Case& c : cases) {
    TOpenTxtDlg page;
    page.SetTextKind(c.Kind);
    auto* file = FindControl<TFilenameComboEdit>(&page, "edtDataFile");
    EXPECT_EQ(FindControl<QComboBox>(&page, "cbbDelimiter")->currentText().toStdString(), c.Delimiter) << c.Kind;
    EXPECT_EQ(file->DefaultExt, c.Ext) << c.Kind;
    EXPECT_EQ(file->Filter, c.Filter) << c.Kind;
  }
  struct Filters {
    const char* List;
    QStringList Items;
  } filters[] = {{"*.csv;*.*", {"*.csv", "*.*"}},
                 {"\"*.a;*.b\";*.c", {"*.a;*.b", "*.c"}},
                 {"\"say \"\"x\"\"\";*.*", {"say \"x\"", "*.*"}},
                 {"", {}}};
  // Semicolons part the items, quotes keep a semicolon inside one item, and a doubled quote within
  // quotes stands for a single one. So "*.a;*.b" in quotes followed by ;*.c gives two items, not
  // three.
  for (const Filters& f : filters) {
    TOpenFolderDlg page;
    page.SetFileFilters(f.List);
    auto* box = FindControl<QComboBox>(&page, "cbbFilter");
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    EXPECT_EQ(items, f.Items) << f.List;
    // The first filter is selected when there is one; an empty list leaves the box with no
    // selection, which Qt reports as -1.
    EXPECT_EQ(box->currentIndex(), f.Items.isEmpty() ? -1 : 0) << f.List;
  }
}

TEST(Frame, RegistryMakesTheRealPages) {
  TBrindlecastSessionObjectFactory factory;
  // The registry hands out a page that is already set up: "Tsv" gives the general text page with
  // its delimiter and file filter in place.
  std::unique_ptr<TObject> tsv = factory.NewDlg("Tsv", "Source");
  auto* txt = dynamic_cast<TOpenTxtDlg*>(tsv.get());
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(FindControl<QComboBox>(txt, "cbbDelimiter")->currentText(), "TAB");
  EXPECT_EQ(FindControl<TFilenameComboEdit>(txt, "edtDataFile")->Filter, "TSV file (*.tsv)|*.tsv|All files (*.*)|*.*");

  std::unique_ptr<TObject> json = factory.NewDlg("JsonSet", "SourceSet");
  auto* folder = dynamic_cast<TOpenFolderDlg*>(json.get());
  ASSERT_NE(folder, nullptr);
  auto* filter = FindControl<QComboBox>(folder, "cbbFilter");
  ASSERT_EQ(filter->count(), 3);
  EXPECT_EQ(filter->itemText(0), "*.json");
  EXPECT_EQ(filter->itemText(1), "*.dat");
  EXPECT_EQ(filter->itemText(2), "*.*");
  EXPECT_EQ(filter->currentIndex(), 0);

  struct Pair {
    const char* Item;
    const char* Role;
    const char* Class;
  } pairs[] = {{"Excel", "Source", "TOpenExcelDlg"},       {"XmlSet", "SourceFirst", "TOpenXmlDlg"},
               {"MongoCollection", "Dest", "TSetMongoCollectionDlg"},
               {"MongoCollectionSet", "DestSet", "TDestMongoCollectionListDlg"},
               {"Csv", "Summary", "TSimpleSummaryDlg"},    {"Table", "Summary", "TPreviewSummaryDlg"},
               {"Csv", "Convert", "TOutputDlg"},          {"CsvSet", "Convert", "TOutputAllDlg"}};
  for (const Pair& p : pairs) EXPECT_EQ(factory.NewDlg(p.Item, p.Role)->ClassName(), p.Class) << p.Item << p.Role;
  try {
    // "SourceFirst" is asked for a set above, as with "XmlSet". A single "Csv" has no such page,
    // and the error names both parts of the pair.
    factory.NewDlg("Csv", "SourceFirst");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error ItemType/DlgType: Csv/SourceFirst");
  }
  EXPECT_EQ(factory.CreateByClassName("TPartUIPackage", {})->ClassName(), "TPartUIPackage");
}

TEST(Frame, HostNeverFreesItsPages) {
  std::unique_ptr<TWizardDlg> a = NewPage("TOpenTxtDlg");
  std::unique_ptr<TWizardDlg> b = NewPage("TSimpleSummaryDlg");
  {
    TWizardHost host;
    host.AddPage(a.get());
    host.AddPage(b.get());
    host.ShowPage(b.get());
    EXPECT_EQ(host.CurrentPage(), b.get());
  }
  // The host must let go of its pages before it dies. Qt deletes the children of a dying widget,
  // and the unique pointers here would then free the same pages a second time.
  EXPECT_EQ(a->parent(), nullptr);
  EXPECT_EQ(b->parent(), nullptr);
  // Freeing a page that sits in a host takes it out of the stack.
  TWizardHost host;
  host.AddPage(a.get());
  a.reset();
  EXPECT_EQ(host.CurrentPage(), nullptr);
}

// ---- sets over fake kinds

static std::vector<std::string> GSourceFiles;

// These packages add nothing to their bases but a class name of their own, by which the fake
// factory can register them.
class TFakeSourceUIPackage : public TSourceUIPackage {};
class TFakeChoiceUIPackage : public TPartUIPackage {};
class TFakeContainUIPackage : public TPartUIPackage {};

class TFakeSourceController : public TSourceController {
 public:
  void InitUI() override { SetView(std::make_unique<TDataConvertView>()); }
  // Records the name and reads no file. The list is global because the set controllers make this
  // object through the factory, so a test has no chance to hand it a log; tests clear the list
  // before they look at it.
  void SetSourceFile(const std::string& fileName) override { GSourceFiles.push_back(fileName); }
};
class TFakeChoiceController : public TDataConvertController {
 public:
  void InitUI() override { SetView(std::make_unique<TDataConvertView>()); }
};
class TFakeDestController : public TDestController {
 public:
  void ViewData() override {}
};
class TFakeContainController : public TDestSetContainController {};

// Describes a choice of two files without touching the disk. The fixed first file is the name that
// must later arrive in GSourceFiles.
class TFakeChoiceOptions : public TSourceSetChoiceOptions {
 public:
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }
  std::string GetFirstFile() override { return "/data/first.csv"; }
  int32_t GetFileCount() override { return 2; }
  void ConfigItemSource(TSourceOptions&, int32_t) override {}
  int32_t IndexOfItem(const std::string&) override { return -1; }
  TStringList GetItemNames() override { return {}; }
  std::string GetFolder() const override { return "/data"; }
};

class TFakeFactory : public TConvertSessionObjectFactory {
 public:
  // Called from this constructor because virtual calls made during a base's construction would not
  // reach the overrides below, RegisterTypeClasses among them.
  TFakeFactory() { AfterConstruction(); }
  void RegisterFileExts() override {}
  void RegisterSessionFileSettings() override {}
  void RegisterForms() override {}
  void RegisterTypeClasses() override {
    // Both types get the same classes, a source package and a source controller included. Where
    // the tests see "Sql" treated differently from "Txt", the set classes decide it by the type
    // and not by what is registered.
    for (const char* type : {"Txt", "Sql"}) {
      // Classes are registered under their names without the leading T, so "FakeSourceUIPackage"
      // stands for TFakeSourceUIPackage.
      RegisterSourceTypeClass(type, "SourceUIPackage", "FakeSourceUIPackage");
      RegisterSourceTypeClass(type, "SourceOptions", "TxtSourceOptions");
      RegisterSourceTypeClass(type, "SourceController", "FakeSourceController");
      RegisterSourceTypeClass(type, "SourceSetChoiceUIPackage", "FakeChoiceUIPackage");
      RegisterSourceTypeClass(type, "SourceSetChoiceOptions", "FakeChoiceOptions");
      RegisterSourceTypeClass(type, "SourceSetChoiceController", "FakeChoiceController");
    }
    RegisterDestTypeClass("Fake", "DestController", "FakeDestController");
    RegisterDestTypeClass("Fake", "DestSetContainController", "FakeContainController");
    RegisterDestTypeClass("Fake", "DestSetContainUIPackage", "FakeContainUIPackage");
  }
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() override { return nullptr; }
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string&) override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string&) override { return nullptr; }
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string&) override { return nullptr; }
};

// Built once, at first use, and shared by the tests. The fake classes are registered before the
// factory is made so that their names can be found, and the factory is not deleted, so it stays
// valid for all that refer to it.
static TFakeFactory& FakeFactory() {
  static TFakeFactory* factory = [] {
    TRttiUtil::RegisterClass<TFakeSourceUIPackage>();
    TRttiUtil::RegisterClass<TFakeChoiceUIPackage>();
    TRttiUtil::RegisterClass<TFakeContainUIPackage>();
    TRttiUtil::RegisterClass<TFakeSourceController>();
    TRttiUtil::RegisterClass<TFakeChoiceController>();
    TRttiUtil::RegisterClass<TFakeDestController>();
    TRttiUtil::RegisterClass<TFakeContainController>();
    TRttiUtil::RegisterClass<TFakeChoiceOptions>();
    return new TFakeFactory();
  }();
  return *factory;
}

// Gives back the message of the exception, or "no exception", so that a missing throw fails the
// comparison with a readable text.
static std::string CastText(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no exception";
}

TEST(Sets, WrongClassesRaiseTheCastTextBeforeAnyView) {
  TCountingModel model;
  T1ItemDestSetController dest(FakeFactory(), "Fake");
  // The text gives the declared class, the wanted class and the object's real class. The wrong
  // model is caught when it is set; the N-item controllers below catch a wrong package at Init.
  EXPECT_EQ(CastText([&] { dest.SetOptions(&model); }),
            "Cast Error: TDataConvertModel to TDestSetOptions, Real type: TCountingModel");
  EXPECT_EQ(dest.View(), nullptr);
  EXPECT_EQ(dest.ItemDestController()->View(), nullptr);
  T1ItemSourceSetController source(FakeFactory(), "Txt");
  EXPECT_EQ(CastText([&] { source.SetOptions(&model); }),
            "Cast Error: TDataConvertModel to TSourceSetOptions, Real type: TCountingModel");
  TNItemSourceSetController many(FakeFactory(), "Txt", SetTypeNTo1);
  TPartUIPackage part;
  EXPECT_EQ(CastText([&] { many.Init(&part); }),
            "Cast Error: TPartUIPackage to TNItemSourceSetUIPackage, Real type: TPartUIPackage");
  TNItemDestSetController container(FakeFactory(), "Fake");
  EXPECT_EQ(CastText([&] { container.Init(&part); }),
            "Cast Error: TPartUIPackage to TNItemDestSetUIPackage, Real type: TPartUIPackage");
}

TEST(Sets, FirstFileGoesToTheConfigurationPage) {
  TNItemSourceSetOptions options(FakeFactory(), "Txt", SetTypeNTo1);
  TNItemSourceSetController controller(FakeFactory(), "Txt", SetTypeNTo1);
  TNItemSourceSetUIPackage part(FakeFactory(), "Txt", SetTypeNTo1);
  ASSERT_NE(part.SourcePackage(), nullptr);
  // The set type given to the outer package must reach the nested one, and the controllers are
  // held to the same rule.
  EXPECT_EQ(static_cast<TSourceUIPackage*>(part.SourcePackage())->SetType, SetTypeNTo1);
  ASSERT_NE(controller.ItemSourceController(), nullptr);
  EXPECT_EQ(controller.ItemSourceController()->SetType, SetTypeNTo1);
  controller.SetOptions(&options);
  // The set's options hold options for the single item, and setting the former hands the latter to
  // the item's controller, as the same object and not a copy.
  EXPECT_EQ(controller.ItemSourceController()->Options(), options.SourceOptions());
  // The text options would read their (missing) file on refresh.
  controller.ItemSourceController()->SetOptions(nullptr);
  controller.Init(&part);
  int changes = 0;
  controller.OnChange = [&](QObject*) { ++changes; };
  GSourceFiles.clear();
  // A change in the choice view makes the set ask the choice options for their first file and pass
  // it to the item's controller, which records it. This works although the item's own options were
  // set to null.
  controller.ChoiceController()->View()->DoChange(nullptr);
  EXPECT_EQ(GSourceFiles, std::vector<std::string>{"/data/first.csv"});
  // A change of the configuration page surfaces as the set's change.
  controller.ItemSourceController()->View()->DoChange(nullptr);
  // Two changes were raised but one is counted. The change of the choice went to the configuration
  // page as a file name, and the fake controller there raises nothing in answer.
  EXPECT_EQ(changes, 1);
  controller.SetSourceFile("/data/other.csv");
  EXPECT_EQ(GSourceFiles.back(), "/data/other.csv");
}

TEST(Sets, NonFileItemsHaveNoConfigurationPage) {
  // "Sql" items do not come from files, so there is no first file to configure: the package and
  // the controller leave out the source part, and the choice is the one sub-controller.
  TNItemSourceSetUIPackage part(FakeFactory(), "Sql", SetTypeNToN);
  EXPECT_NE(part.ChoicePackage(), nullptr);
  EXPECT_EQ(part.SourcePackage(), nullptr);
  TNItemSourceSetController controller(FakeFactory(), "Sql", SetTypeNToN);
  EXPECT_EQ(controller.ItemSourceController(), nullptr);
  EXPECT_EQ(controller.SubControllers().size(), 1u);
  controller.Init(&part);
  GSourceFiles.clear();
  int changes = 0;
  controller.OnChange = [&](QObject*) { ++changes; };
  controller.ChoiceController()->View()->DoChange(nullptr);
  EXPECT_TRUE(GSourceFiles.empty());
  // With no configuration page to pass a file to, the change of the choice surfaces directly as
  // the set's own change; compare the test above, where it does not.
  EXPECT_EQ(changes, 1);
}

TEST(Sets, OneItemSetPassesChangesAndSourceOn) {
  T1ItemSourceSetController controller(FakeFactory(), "Txt");
  // The one-item set is initialised with the item's own package, without a set package around it.
  TFakeSourceUIPackage part;
  controller.Init(&part);
  std::vector<QObject*> senders;
  controller.OnChange = [&](QObject* sender) { senders.push_back(sender); };
  QObject sender;
  controller.ItemSourceController()->View()->DoChange(&sender);
  // The sender must come through unchanged, so that a listener can tell which control caused the
  // change.
  EXPECT_EQ(senders, std::vector<QObject*>{&sender});
  EXPECT_EQ(controller.ItemSourceController()->SetType, SetType1To1);
}

TEST(Grids, ColumnsKeepNameKindAndWidth) {
  TGrid grid;
  grid.SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 50},
                   {"clmName", "Name", TGridColumnKind::Text, 120},
                   {"clmDest", "Dest", TGridColumnKind::PickList, 90}});
  // Columns are found by name without regard to case, and an unknown name gives -1.
  EXPECT_EQ(grid.ColumnIndex("CLMNAME"), 1);
  EXPECT_EQ(grid.ColumnIndex("clmNone"), -1);
  EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), "Dest");
  // A hidden column keeps its width for when it shows again.
  grid.SetColumnVisible(1, false);
  EXPECT_TRUE(grid.isColumnHidden(1));
  // ColumnWidth is the grid's own record of the declared width. Qt's columnWidth, used after the
  // column shows again, is the width on screen and is 0 for a hidden column.
  EXPECT_EQ(grid.ColumnWidth(1), 120);
  grid.SetColumnVisible(1, true);
  EXPECT_EQ(grid.columnWidth(1), 120);
  // Check cells read "-1"/"0"; program writes are no user changes.
  int userChanges = 0;
  QObject::connect(&grid, &TGrid::CellChangedByUser, [&] { ++userChanges; });
  // The grid's own calls take the column first and then the row, so this is row 2 of column 0, and
  // writing there grows the grid to three rows. Qt's item(), used further down, takes the row
  // first.
  grid.SetChecked(0, 2, true);
  grid.SetCell(1, 2, "abc");
  EXPECT_EQ(grid.rowCount(), 3);
  EXPECT_EQ(grid.Cell(0, 2), "-1");
  // A check cell that was not written to reads as unchecked and not as empty.
  EXPECT_EQ(grid.Cell(0, 0), "0");
  EXPECT_EQ(grid.Cell(1, 2), "abc");
  EXPECT_EQ(userChanges, 0);
  grid.item(2, 1)->setText("typed");  // as the editor does
  EXPECT_EQ(userChanges, 1);
}

namespace {
// What a header caption needs in the header's bold font (the current
// column's caption is drawn bold): its text and the header's margins.
int CaptionWidth(const TGrid& grid, int column) {
  const QHeaderView* header = grid.horizontalHeader();
  // A column without a header item counts as an empty caption and needs the margins alone.
  const QString text = grid.horizontalHeaderItem(column) ? grid.horizontalHeaderItem(column)->text() : QString();
  QFont bold = header->font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(text) +
         2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
}

std::vector<std::string> NarrowColumns(QWidget* window) {
  std::vector<std::string> narrow;
  // findChildren does not return the widget it is called on, so a grid passed in as the window is
  // added by hand.
  QList<TGrid*> grids = window->findChildren<TGrid*>();
  if (auto* self = qobject_cast<TGrid*>(window)) grids.prepend(self);
  for (TGrid* grid : grids)
    for (int c = 0; c < int(grid->Columns().size()); ++c)
      if (!grid->isColumnHidden(c) && grid->columnWidth(c) < CaptionWidth(*grid, c))
        narrow.push_back(grid->objectName().toStdString() + "." + grid->Columns()[size_t(c)].Name);
  return narrow;
}
}  // namespace

// At large fonts no caption is cut ("Include" is no "nclude"): every grid of
// every page has its columns at least as wide as their captions, and a grid
// whose font grows widens them.
TEST(Grids, ColumnsAreAtLeastAsWideAsTheirCaptions) {
  const QFont normal = QApplication::font();
  QFont large = normal;
  large.setPointSizeF(normal.pointSizeF() * 1.8);
  // The large font is set before the pages are made, so that they are built with it, and put back
  // after the loop because it holds for the whole application and would reach later tests.
  QApplication::setFont(large);
  int grids = 0;
  for (const TNameSweepEntry& entry : NameSweep()) {
    std::unique_ptr<TWizardDlg> page = NewPage(entry.ClassName);
    grids += int(page->findChildren<TGrid*>().size());
    EXPECT_EQ(NarrowColumns(page.get()), std::vector<std::string>()) << entry.ClassName;
  }
  QApplication::setFont(normal);
  // Guards the loop above: if the sweep found no grid at all, it would pass without having checked
  // anything.
  EXPECT_GT(grids, 0);

  TGrid grid;
  // 20 is too narrow for "Include", so the column on screen is widened while the declared 20 stays
  // on record. 120 is enough for "Name" and is used as given.
  grid.SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 20},
                   {"clmName", "Name", TGridColumnKind::Text, 120}});
  EXPECT_GE(grid.columnWidth(0), CaptionWidth(grid, 0));
  EXPECT_EQ(grid.ColumnWidth(0), 20);  // the declared width is kept
  EXPECT_EQ(grid.columnWidth(1), 120);
  // The font grows after the columns were set, so the grid has to widen them by itself.
  grid.setFont(large);
  EXPECT_EQ(NarrowColumns(&grid), std::vector<std::string>());
  // Showing a column again and setting a width both give the column a new size. The caption's need
  // must win in each case, over the declared 20 and over the 10 set here.
  grid.SetColumnVisible(0, false);
  grid.SetColumnVisible(0, true);
  grid.SetColumnWidth(1, 10);
  EXPECT_EQ(NarrowColumns(&grid), std::vector<std::string>());
}

// A check cell draws its box and nothing beside it, also when it is the
// current cell of a focused grid (Map Fields as it opens): no empty framed
// box next to the check.
TEST(Grids, ACheckCellDrawsNoHighlightBesideItsBox) {
  QDialog window;
  auto* layout = new QVBoxLayout(&window);
  auto* grid = new TGrid(&window);
  layout->addWidget(grid);
  grid->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 90},
                    {"clmName", "Name", TGridColumnKind::Text, 120}});
  grid->SetChecked(0, 0, true);
  grid->SetCell(1, 0, "id");
  grid->SetChecked(0, 1, false);
  grid->SetCell(1, 1, "note");
  window.resize(320, 200);
  window.show();
  // Focus and painting need a window that is really on screen, so the test stops here if it does
  // not appear.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  struct Case {
    const char* Name;
    std::function<void()> Select;
  };
  // The cases build on one another: each starts from the focus, current cell and selection the
  // last one left, so their order matters. The final case, for one, looks at a row that is still
  // selected.
  const Case cases[] = {
      {"the grid takes the focus", [&] { grid->setFocus(); }},
      {"the first cell is current", [&] { grid->setCurrentCell(0, 0); }},
      {"the row is selected", [&] { grid->setCurrentCell(0, 1); grid->selectRow(0); }},
      {"the focus leaves the grid", [&] { grid->clearFocus(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Select();
    // Lets pending focus, selection and layout events take effect before the picture is taken.
    QApplication::processEvents();
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualItemRect(grid->item(0, 0));
    // Right of the box (a generous room for it) to the cell's grid line: one
    // colour, the cell's own (plain or selected), no frame in it.
    std::set<QRgb> colours;
    // Half the cell is left to the box and the edges are kept out. For a cell with left 0 and
    // width 90, right() is 89, so x runs from 45 to 87.
    for (int x = cell.left() + cell.width() / 2; x < cell.right() - 1; ++x)
      for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y) colours.insert(image.pixel(x, y));
    // Exactly one colour is asked for: a frame or highlight would add a second, and an empty set
    // would mean that no pixel was looked at.
    EXPECT_EQ(colours.size(), 1u);
  }
}
