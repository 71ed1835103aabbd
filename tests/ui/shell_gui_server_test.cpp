// The windowed application: the main window with its commands, menus and
// document tabs, the source type dialog, the database tree and information
// dialog, the logon dialog, the desktop opener, the class registry as the
// windowed run uses it, the run without a display, and the real road from
// logon through a CSV import to the collection's documents, against the
// local server.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStatusBar>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GuiChecks.h"
#include "MainWindowSteps.h"
#include "ProductTestApp.h"
#include "QueryRuns.h"
#include "LongLines.h"
#include "OwnServer.h"
#include "FakeMongoPeer.h"
#include "LocalHttpServer.h"
#include "LoopbackPeers.h"
#include "FakeLogon.h"
#include "ModalSteps.h"
#include "NameSweep.h"
#include "ScriptedServices.h"
#include "TreeFixtures.h"
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UDebugHelper.h"
#include "core/UExceptionStat.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UMRUList.h"
#include "core/URegUtil.h"
#include "core/URttiUtil.h"
#include "core/USystemUtil.h"
#include "core/UVersionUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "mongo/bsonUtils.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardHost.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "mongo/tcpSock.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/shell/UExceptionReportDlg.h"
#include "ui/shell/ULogViewerForm.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/UMongoInfoDlg.h"
#include "core/UIterativeConverter.h"
#include "ui/shell/UMongoQueryForm.h"
#include "ui/shell/model/UMongoQueryRun.h"
#include "ui/shell/UNotifyUpdateDlg.h"
#include "ui/shell/UShellWorker.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/shell/UStartTaskDlg.h"
#include "ui/shell/UWebBrowserForm.h"
#include "ui/shell/model/USiteSettings.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

void EnsureApp() {
  ProductTestApp();
}

void Insert(const std::string& collection, const std::string& docsJson) {
  TargetMongoObjectFactory->Connection().RunCommand("{ \"insert\" : \"" + collection + "\", \"documents\" : [" +
                                                    docsJson + "] }");
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* a : actions)
    if (!a->isSeparator()) texts << a->text();
  return texts;
}

QStringList ChildTexts(QTreeWidgetItem* item) {
  QStringList texts;
  for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
  return texts;
}

// A main window shown and past its start-up logon.
std::unique_ptr<TMainForm> ShownMainForm() {
  auto form = std::make_unique<TMainForm>();
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::qWait(50);
  return form;
}

QTreeWidgetItem* CollectionNode(TMainForm& form, const QString& name) {
  QTreeWidgetItem* folder = form.tvDB->topLevelItem(0)->child(0);
  for (int i = 0; i < folder->childCount(); ++i)
    if (folder->child(i)->text(0) == name) return folder->child(i);
  return nullptr;
}

void Select(TMainForm& form, QTreeWidgetItem* item) {
  form.tvDB->setCurrentItem(item);
  item->setSelected(true);
}

}  // namespace

// ---- main window: commands logged on and off

TEST(MainWindow, CommandsFollowTheLogonAndMenusKeepTheirOrder) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shell");
  FakeLogon logon(server, db, false);
  TScriptedServicesScope scope;
  int launcher = 0;

  // A cancelled logon at start-up: commands stay off, no launcher.
  auto form = std::make_unique<TMainForm>();
  form->OnStartTask = [&launcher] { ++launcher; };
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  ASSERT_TRUE(WaitUntil([] { return TFakeLogonForm::Shown == 1; }, 5000, "the logon at start-up"));
  EXPECT_EQ(launcher, 0);
  EXPECT_EQ(form->windowTitle(), "Brindlecast");

  const std::vector<std::string> databaseCommands = {
      "actQuery", "actImportFileToCollection", "actImportFolderToCollection", "actImportFolderToCollections",
      "actOpenFileToCollectionSession", "actOpenFolderToCollectionSession", "actOpenFolderToCollectionsSession",
      "actCreateBatchFile", "mniOpenSession", "mniMongoDBInformation", "actLogoff"};
  auto expectState = [&](bool loggedOn) {
    for (const std::string& name : databaseCommands) {
      QAction* a = form->Action(name);
      ASSERT_NE(a, nullptr) << name;
      EXPECT_EQ(a->isEnabled(), loggedOn) << name;
    }
    EXPECT_EQ(form->actLogon->isEnabled(), !loggedOn);
    for (QToolButton* b : {form->btnExport, form->btnSessions, form->btnTaskList})
      EXPECT_EQ(b->isEnabled(), loggedOn) << b->objectName().toStdString();
    EXPECT_EQ(form->btnQuery->isEnabled(), loggedOn);
    EXPECT_EQ(form->btnLogon->isEnabled(), !loggedOn);
    EXPECT_EQ(form->btnLogoff->isEnabled(), loggedOn);
    // Always there: exit, help, the log, the tools.
    for (const char* name : {"actExit", "Content1", "ShowLog1", "OpenExceptionFile1", "Home1", "SupportEmail1",
                             "mniCheckUpdate1", "About1", "ScheduledTasks1"})
      EXPECT_TRUE(form->Action(name)->isEnabled()) << name;
    EXPECT_FALSE(form->mniSaveSession->isEnabled());
  };
  expectState(false);

  // Logon through the dialog.
  TFakeLogonForm::Connect = true;
  form->actLogon->trigger();
  expectState(true);
  EXPECT_EQ(form->tvDB->topLevelItem(0)->text(0).toStdString(), db);

  // Menus in their orders.
  EXPECT_EQ(Texts(form->menuBar()->actions()), (QStringList{"File", "Database", "Tools", "Window", "Help"}));
  EXPECT_EQ(Texts(form->mniFile->actions()),
            (QStringList{"Import from 1 File to 1 Collection", "Import form N Files to 1 Collection",
                         "Import from N Files to N Collections", "Mongo Query", "Open Session", "Save Session",
                         "Exit"}));
  EXPECT_EQ(form->mniOpenSession->actions(),
            (QList<QAction*>{form->actOpenFileToCollectionSession, form->actOpenFolderToCollectionsSession,
                             form->actOpenFolderToCollectionSession}));
  EXPECT_EQ(Texts(form->mniOpenSession->actions()),
            (QStringList{"Import from 1 File to 1 Collection", "Import from N Files to N Collections",
                         "Import from N Files To 1 Collection"}));
  EXPECT_EQ(form->pmSession->actions(),
            (QList<QAction*>{form->actOpenFileToCollectionSession, form->actOpenFolderToCollectionSession,
                             form->actOpenFolderToCollectionsSession}));
  EXPECT_EQ(Texts(form->pmImport->actions()),
            (QStringList{"Import from 1 File to 1 Collection", "Import form N Files to 1 Collection",
                         "Import from N Files to N Collections"}));
  EXPECT_EQ(Texts(form->mniDatabase->actions()), (QStringList{"Logon", "Logoff", "MongoDB Information"}));
  EXPECT_EQ(Texts(form->mniTools->actions()), (QStringList{"Create Batch File", "Scheduled Tasks"}));
  EXPECT_EQ(Texts(form->mniWindow->actions()),
            (QStringList{"&Arrange", "&Cascade", "C&lose", "&Minimize All", "Tile &Horizontally",
                         "&Tile Vertically"}));
  EXPECT_EQ(Texts(form->mniHelp->actions()),
            (QStringList{"Content", "Show Log", "Open Exception File", "Homepage", "Support Email", "Check Update",
                         "About Brindlecast"}));
  EXPECT_EQ(form->mniHelp->actions().at(1)->isSeparator(), true);
  // The tree's menu: its own three items, then the imports.
  EXPECT_EQ(Texts(form->pmObjectTree->actions()),
            (QStringList{"Refresh", "Drop Collection", "View Collection", "Import from 1 File to 1 Collection",
                         "Import form N Files to 1 Collection", "Import from N Files to N Collections"}));

  // Logoff: every tab closes, the commands go off.
  form->actQuery->trigger();
  form->actQuery->trigger();
  EXPECT_EQ(form->FormManager().GetFormCount(), 2);
  EXPECT_TRUE(form->pgcChild->isVisible());
  form->actLogoff->trigger();
  expectState(false);
  EXPECT_EQ(form->FormManager().GetFormCount(), 0);
  EXPECT_FALSE(form->pgcChild->isVisible());
  EXPECT_EQ(form->windowTitle(), "Brindlecast -- Not Logged On");
  EXPECT_EQ(form->tvDB->topLevelItemCount(), 0);
  EXPECT_FALSE(form->ObjectView().RefreshItem()->isEnabled());

  // A second window whose start-up logon succeeds calls the launcher once.
  form.reset();
  auto second = std::make_unique<TMainForm>();
  second->OnStartTask = [&launcher] { ++launcher; };
  second->show();
  ASSERT_TRUE(WaitUntil([&] { return launcher == 1; }, 5000, "the launcher after the start-up logon"));
  second->hide();
  QTest::qWait(20);
  second->show();
  QTest::qWait(50);
  EXPECT_EQ(launcher, 1);
  apptest::DropDatabase(server, db);
}

// ---- window and edit actions

TEST(MainWindow, WindowActionsKeepDocumentsInsideAndEditActionsFollowTheFocus) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shellwin");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  const std::vector<QAction*> windowActions = {form->actWindowArrange,     form->actWindowCascade,
                                               form->actWindowClose,       form->actWindowMinimizeAll,
                                               form->actWindowTileHorizontal, form->actWindowTileVertical};
  for (QAction* a : windowActions) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  for (int i = 0; i < 3; ++i) form->actQuery->trigger();
  for (QAction* a : windowActions) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

  const QRect area = form->mdiArea->viewport()->rect();
  auto windows = [&] { return form->mdiArea->subWindowList(); };
  auto inside = [&] {
    for (QMdiSubWindow* w : windows())
      EXPECT_TRUE(area.contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y() << " "
                                               << w->geometry().width() << "x" << w->geometry().height();
  };
  form->actWindowCascade->trigger();
  inside();
  // Tile Horizontally: one above another, each as wide as the area; Tile
  // Vertically: side by side, each as high as the area.
  struct Tiling {
    QAction* Action;
    bool Stacked;
  };
  for (const Tiling& t : {Tiling{form->actWindowTileHorizontal, true}, Tiling{form->actWindowTileVertical, false}}) {
    SCOPED_TRACE(t.Action->objectName().toStdString());
    t.Action->trigger();
    inside();
    for (int i = 0; i < windows().size(); ++i) {
      const QRect g = windows()[i]->geometry();
      EXPECT_FALSE(windows()[i]->isMaximized());
      if (t.Stacked) {
        EXPECT_EQ(g.left(), 0);
        EXPECT_EQ(g.width(), area.width());
        EXPECT_EQ(g.height(), area.height() / 3);
        if (i > 0) EXPECT_EQ(g.top(), windows()[i - 1]->geometry().bottom() + 1);
      } else {
        EXPECT_EQ(g.top(), 0);
        EXPECT_EQ(g.height(), area.height());
        EXPECT_EQ(g.width(), area.width() / 3);
        if (i > 0) EXPECT_EQ(g.left(), windows()[i - 1]->geometry().right() + 1);
      }
    }
  }
  form->actWindowMinimizeAll->trigger();
  for (QMdiSubWindow* w : windows()) EXPECT_TRUE(w->isMinimized());
  form->actWindowArrange->trigger();
  inside();
  // Minimised windows side by side along the bottom.
  EXPECT_EQ(windows()[0]->geometry().bottom(), windows()[2]->geometry().bottom());
  EXPECT_LT(windows()[0]->geometry().right(), windows()[1]->geometry().left() + 1);

  // Edit actions on the query text.
  form->actWindowTileHorizontal->trigger();
  auto* query = qobject_cast<TMongoQueryForm*>(windows()[0]->widget());
  auto* edit = FindControl<QPlainTextEdit>(query, "edtQuery");
  form->mdiArea->setActiveSubWindow(windows()[0]);
  edit->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return edit->hasFocus(); }, 5000, "the query text to take the focus"));
  QTest::keyClicks(edit, "db.a.find()");
  form->actEditSelectAll->trigger();
  EXPECT_EQ(edit->textCursor().selectedText(), "db.a.find()");
  ASSERT_TRUE(form->actEditCut->isEnabled());
  form->actEditCut->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "db.a.find()");
  EXPECT_EQ(edit->toPlainText(), "");
  ASSERT_TRUE(form->actEditPaste->isEnabled());
  form->actEditPaste->trigger();
  form->actEditPaste->trigger();
  EXPECT_EQ(edit->toPlainText(), "db.a.find()db.a.find()");
  ASSERT_TRUE(form->actEditUndo->isEnabled());
  form->actEditUndo->trigger();
  EXPECT_EQ(edit->toPlainText(), "db.a.find()");
  form->actEditSelectAll->trigger();
  ASSERT_TRUE(form->actEditDelete->isEnabled());
  form->actEditDelete->trigger();
  EXPECT_EQ(edit->toPlainText(), "");
  EXPECT_FALSE(form->actEditDelete->isEnabled());

  // The read-only result: Copy works, Cut and Paste do not.
  auto* json = FindControl<QPlainTextEdit>(query, "memJson");
  json->setPlainText("{ \"a\" : 1 }");
  json->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return json->hasFocus(); }, 5000, "the result to take the focus"));
  form->actEditSelectAll->trigger();
  EXPECT_FALSE(form->actEditCut->isEnabled());
  EXPECT_FALSE(form->actEditPaste->isEnabled());
  EXPECT_FALSE(form->actEditDelete->isEnabled());
  ASSERT_TRUE(form->actEditCopy->isEnabled());
  form->actEditCopy->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "{ \"a\" : 1 }");

  // Closing the windows: the six go off.
  form->FormManager().CloseAll();
  for (QAction* a : windowActions) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  apptest::DropDatabase(server, db);
}

// ---- source type dialog

namespace {
// A wizard that only records how it was asked for.
struct TWizardRecord {
  std::vector<std::string> Options;  // ConvertType, SourceType, DestType, SourceStoreType
  std::string Session;
};
std::vector<TWizardRecord> GWizards;

class TRecordingWizard : public TConvertWizard {
 public:
  using TConvertWizard::TConvertWizard;
  void Run() override {
    GWizards.push_back({{FOptions->ConvertType, FOptions->SourceType, FOptions->DestType, FOptions->SourceStoreType},
                        ""});
  }
  void LoadSession(const std::string& file) override {
    GWizards.push_back({{FOptions->ConvertType, FOptions->SourceType, FOptions->DestType, FOptions->SourceStoreType},
                        file});
  }

 protected:
  void CreateSourceDialogs() override {}
  void CreateItemMapDialog() override {}
  void FillStepNames() override {}
  void BindUIPackage() override {}
  void DestDlgNext(TWizardDlg*) override {}
};

struct RecordingWizards {
  RecordingWizards() {
    GWizards.clear();
    for (const char* name : {"T1To1Wizard", "TNTo1Wizard", "TNToNWizard"})
      TConvertSessionObjectFactory::RegisterCreator(name, [](const TSessionObjectArgs& a) {
        return std::make_unique<TRecordingWizard>(TConvertTypeOptions::Clone(*a.ConvertTypeOptions));
      });
  }
  ~RecordingWizards() { RegisterBrindlecastUIClasses(); }
};

// Picks the format and origin in the source type dialog once it shows, then
// OK (or closes it without OK).
void AnswerSourceType(int format, int origin, bool ok, bool* originShown = nullptr) {
  WhenModal([=](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    if (originShown) *originShown = dlg->rgSourceFrom->isVisible();
    dlg->rgSourceFormat->SetItemIndex(format);
    if (origin >= 0) dlg->rgSourceFrom->SetItemIndex(origin);
    if (ok) {
      QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    } else {
      dlg->close();
    }
    return true;
  });
}
}  // namespace

TEST(MainWindow, SourceTypeDialogChoosesTheWizardAndRemembersTheChoice) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shelltype");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  RecordingWizards wizards;
  auto form = ShownMainForm();
  TSelectSourceFileTypeDlg& dlg = form->SourceTypeDlg();
  EXPECT_EQ(dlg.windowTitle(), "Select Convert Type");
  EXPECT_EQ(dlg.rgSourceFormat->Items(), (QStringList{"TXT", "CSV", "TSV", "Excel", "XML", "JSON"}));
  EXPECT_EQ(dlg.rgSourceFrom->Items(), (QStringList{"File", "Url"}));

  struct Case {
    QAction* command;
    int format, origin;
    std::vector<std::string> expected;
    bool originShown;
  };
  const std::vector<Case> cases = {
      {form->actImportFileToCollection, 1, 1, {"FileToMongoCollection", "Csv", "MongoCollection", "Url"}, true},
      {form->actImportFileToCollection, 0, 0, {"FileToMongoCollection", "Txt", "MongoCollection", "File"}, true},
      {form->actImportFolderToCollection, 2, -1, {"FileSetToMongoCollection", "TsvSet", "MongoCollection", ""}, false},
      {form->actImportFolderToCollections, 5, -1,
       {"FileSetToMongoCollectionSet", "JsonSet", "MongoCollectionSet", ""}, false},
      {form->actImportFileToCollection, 3, 0, {"FileToMongoCollection", "Excel", "MongoCollection", "File"}, true},
      {form->actImportFileToCollection, 4, 1, {"FileToMongoCollection", "Xml", "MongoCollection", "Url"}, true},
  };
  for (const Case& c : cases) {
    GWizards.clear();
    bool originShown = !c.originShown;
    AnswerSourceType(c.format, c.origin, true, &originShown);
    c.command->trigger();
    ASSERT_EQ(GWizards.size(), 1u) << c.expected[1];
    EXPECT_EQ(GWizards[0].Options, c.expected);
    EXPECT_EQ(originShown, c.originShown) << c.expected[1];
  }
  // The last choice is preselected; cancelling starts nothing.
  EXPECT_EQ(dlg.rgSourceFormat->ItemIndex(), 4);
  EXPECT_EQ(dlg.rgSourceFrom->ItemIndex(), 1);
  GWizards.clear();
  AnswerSourceType(1, 0, false);
  form->actImportFileToCollection->trigger();
  EXPECT_TRUE(GWizards.empty());

  // Opening a session: the open dialog's filter, then the session's wizard.
  TempDir dir;
  const std::string file = (dir.path() / "s.mlf").string();
  WriteFile(file, "[Import]\nConvertType=FileToMongoCollection\nSourceType=Csv\nDestType=MongoCollection\nSourceFile=" +
                      (dir.path() / "s.csv").string() + "\nCollection=s\nDestFields=id\n");
  scope.Services().Expect("OpenFileDialog", file);
  form->actOpenFileToCollectionSession->trigger();
  ASSERT_EQ(GWizards.size(), 1u);
  EXPECT_EQ(GWizards[0].Session, file);
  EXPECT_EQ(GWizards[0].Options[1], "Csv");
  EXPECT_EQ(scope.Services().Calls().back().Text, "File To Collection Session(*.mlf)|*.mlf");
  scope.Services().Expect("OpenFileDialog", "");
  form->actOpenFolderToCollectionsSession->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "Files To Collections Session(*.mla)|*.mla");
  scope.Services().Expect("OpenFileDialog", "");
  form->actOpenFolderToCollectionSession->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "Files To Collection Session(*.mlm)|*.mlm");
  EXPECT_EQ(GWizards.size(), 1u);
  apptest::DropDatabase(server, db);
}

// ---- document tabs

TEST(MainWindow, TabsFollowTheirWindows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shelltabs");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  TMDIPager& pager = form->FormManager().Pager();
  QTabBar* tabs = form->pgcChild;

  // Nothing to close.
  form->FormManager().CloseAll();
  EXPECT_EQ(pager.GetPageCount(), 0);
  EXPECT_FALSE(tabs->isVisible());

  TMongoQueryForm* first = form->FormManager().OpenQuery("");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(tabs->tabText(0), " Query");
  EXPECT_EQ(pager.FormOfTab(0)->windowTitle(), " Query");
  EXPECT_TRUE(pager.FormOfTab(0)->isMaximized());
  EXPECT_TRUE(tabs->isVisible());
  form->FormManager().OpenQuery("b");
  form->FormManager().OpenQuery("c");
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_EQ(form->mdiArea->activeSubWindow(), pager.FormOfTab(2));
  // A tab shows its own window, matched by id.
  form->FormManager().SetActiveIndex(1);
  EXPECT_EQ(form->mdiArea->activeSubWindow(), pager.FormOfTab(1));
  EXPECT_EQ(pager.FormOfTab(1)->windowTitle(), "b Query");

  // Closing the first of three activates the new last one.
  pager.FormOfTab(0)->close();
  ASSERT_EQ(pager.GetPageCount(), 2);
  EXPECT_EQ(tabs->tabText(0), "b Query");
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(form->mdiArea->activeSubWindow(), pager.FormOfTab(1));
  form->FormManager().OpenQuery("d");
  // Closing the second activates the first.
  pager.FormOfTab(1)->close();
  EXPECT_EQ((QStringList{tabs->tabText(0), tabs->tabText(1)}), (QStringList{"b Query", "d Query"}));
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(form->mdiArea->activeSubWindow(), pager.FormOfTab(0));

  // A right click on the inactive tab activates it before the menu acts.
  const QPoint onSecond = tabs->tabRect(1).center();
  pager.PageContextPopup(onSecond);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(form->mdiArea->activeSubWindow(), pager.FormOfTab(1));

  // Rename: blanks only change nothing; " x " keeps its blanks.
  auto rename = [&](const QString& typed, bool ok) {
    WhenModal([=](QWidget* modal) {
      auto* dlg = qobject_cast<TTabRenameDlg*>(modal);
      if (!dlg) return false;
      EXPECT_EQ(dlg->windowTitle(), "Rename Tab Name");
      EXPECT_EQ(dlg->lblCurrentName->text(), dlg->edtNewName->text());
      dlg->edtNewName->setText(typed);
      QTest::mouseClick(ok ? dlg->OKBtn : dlg->CancelBtn, Qt::LeftButton);
      return true;
    });
    pager.RenameItem()->trigger();
  };
  rename("   ", true);
  EXPECT_EQ(tabs->tabText(1), "d Query");
  rename("other", false);
  EXPECT_EQ(tabs->tabText(1), "d Query");
  rename(" x ", true);
  EXPECT_EQ(tabs->tabText(1), " x ");
  EXPECT_EQ(pager.FormOfTab(1)->windowTitle(), " x ");
  EXPECT_EQ(tabs->tabText(0), "b Query");
  // Close from the menu closes the tab under the mouse.
  pager.CloseItem()->trigger();
  EXPECT_EQ(pager.GetPageCount(), 1);
  EXPECT_EQ(tabs->tabText(0), "b Query");

  // A document window that cannot be built: the box, no tab.
  setenv("BRINDLECAST_SUPPORT_EMAIL", "help@example.org", 1);
  scope.Services().Expect("ShowSystemError");
  EXPECT_EQ(pager.AddForm([]() -> QWidget* { throw Exception("no memory for the window"); }, "broken"), nullptr);
  unsetenv("BRINDLECAST_SUPPORT_EMAIL");
  EXPECT_EQ(scope.Services().Calls().back().Text, "Form create error, please send mail to help@example.org!");
  EXPECT_EQ(pager.GetPageCount(), 1);
  EXPECT_EQ(form->mdiArea->subWindowList().size(), 1);

  // The last window closed: the tab bar hides.
  pager.FormOfTab(0)->close();
  EXPECT_EQ(pager.GetPageCount(), 0);
  EXPECT_FALSE(tabs->isVisible());
  apptest::DropDatabase(server, db);
}

// ---- the database tree

TEST(DatabaseTree, CollectionsPopupDropAndView) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shelltree");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().IsConnected());
  // An empty database: the root and the folder only.
  ASSERT_EQ(form->tvDB->topLevelItemCount(), 1);
  QTreeWidgetItem* root = form->tvDB->topLevelItem(0);
  EXPECT_EQ(ChildTexts(root), (QStringList{"Collections"}));
  EXPECT_EQ(root->child(0)->childCount(), 0);
  TMongoObjectView& view = form->ObjectView();
  EXPECT_FALSE(view.DropItem()->isEnabled());
  EXPECT_FALSE(view.ViewItem()->isEnabled());

  Insert("people", "{ \"name\" : \"Ann\" }, { \"name\" : \"Bob\" }");
  // "a\nb" with a backslash; spliced into command text it would name the
  // collection with a line break.
  Insert("a\\\\nb", "{ \"v\" : 1 }");
  Insert("a\\nb", "{ \"v\" : 2 }");
  Insert("anb", "{ \"v\" : 3 }");
  view.RefreshItem()->trigger();
  root = form->tvDB->topLevelItem(0);
  QStringList names = ChildTexts(root->child(0));
  names.sort();
  EXPECT_EQ(names, (QStringList{"a\nb", "a\\nb", "anb", "people"}));
  EXPECT_TRUE(root->isExpanded());
  EXPECT_TRUE(root->child(0)->isExpanded());

  // Drop and View only on a collection.
  for (QTreeWidgetItem* item : {root, root->child(0)}) {
    Select(*form, item);
    EXPECT_FALSE(view.DropItem()->isEnabled());
    EXPECT_FALSE(view.ViewItem()->isEnabled());
  }
  scope.Services().Expect("ShowMessage");
  form->actViewCollection->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "Please select a collection.");
  Select(*form, CollectionNode(*form, "a\\nb"));
  EXPECT_TRUE(view.DropItem()->isEnabled());
  EXPECT_TRUE(view.ViewItem()->isEnabled());
  EXPECT_EQ(view.GetSelectedCollection(), "a\\nb");

  // Cancel keeps it; OK drops exactly that collection.
  scope.Services().Expect("ConfirmOk", "Cancel");
  view.DropItem()->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "Drop collection a\\nb?");
  EXPECT_NE(CollectionNode(*form, "a\\nb"), nullptr);
  scope.Services().Expect("ConfirmOk", "OK");
  view.DropItem()->trigger();
  EXPECT_EQ(CollectionNode(*form, "a\\nb"), nullptr);
  EXPECT_NE(CollectionNode(*form, "a\nb"), nullptr);
  EXPECT_NE(CollectionNode(*form, "anb"), nullptr);
  TStringList left = TargetMongoObjectFactory->Dictionary().GetCollectionNames();
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (TStringList{"a\nb", "anb", "people"}));
  EXPECT_EQ(apptest::CountDocs(server, db, "anb"), 1);

  // View: a tab on the first documents.
  Select(*form, CollectionNode(*form, "people"));
  view.ViewItem()->trigger();
  ASSERT_EQ(form->FormManager().GetFormCount(), 1);
  EXPECT_EQ(form->pgcChild->tabText(0), " db.people.find().limit(20)");
  auto* query = qobject_cast<TMongoQueryForm*>(form->FormManager().Pager().FormOfTab(0)->widget());
  ASSERT_NE(query, nullptr);
  ASSERT_TRUE(QueryEnds(*query));
  EXPECT_TRUE(query->ResultText().contains("Bob"));

  // A double click does the same; on the root it asks for a collection.
  Select(*form, CollectionNode(*form, "anb"));
  Q_EMIT form->tvDB->itemDoubleClicked(CollectionNode(*form, "anb"), 0);
  ASSERT_EQ(form->FormManager().GetFormCount(), 2);
  EXPECT_EQ(form->pgcChild->tabText(1), " db.anb.find().limit(20)");
  Select(*form, form->tvDB->topLevelItem(0));
  scope.Services().Expect("ShowMessage");
  Q_EMIT form->tvDB->itemDoubleClicked(form->tvDB->topLevelItem(0), 0);
  EXPECT_EQ(scope.Services().Calls().back().Text, "Please select a collection.");
  EXPECT_EQ(form->FormManager().GetFormCount(), 2);

  // Logging on again adds the tree's items once; after a logoff and a new
  // logon Refresh works again (once the tabs' queries have ended: a logoff
  // waits for them).
  ASSERT_TRUE(WaitUntil([] { return !TMongoQueryForm::AnyFetching(); }, 30000, "the tabs' queries end"));
  form->actLogoff->trigger();
  EXPECT_FALSE(view.RefreshItem()->isEnabled());
  form->actLogon->trigger();
  EXPECT_EQ(form->pmObjectTree->actions().size(), 6);
  EXPECT_TRUE(view.RefreshItem()->isEnabled());
  EXPECT_FALSE(view.DropItem()->isEnabled());
  EXPECT_EQ(ChildTexts(form->tvDB->topLevelItem(0)->child(0)).size(), 3);
  apptest::DropDatabase(server, db);
}

TEST(DatabaseTree, ADropSendsTheNameAsOneValue) {
  using fakepeer::TFakeMongoPeer;
  using fakepeer::TWireMessage;
  EnsureApp();
  TScriptedServicesScope scope;
  const std::string name = "c\"}, {\"drop\": \"other";
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) {
    std::string reply = "{\"ok\": 1}";
    if (m.CommandName() == "listCollections")
      reply = "{\"cursor\": {\"id\": 0, \"ns\": \"db.$cmd.listCollections\", \"firstBatch\": [{\"name\": "
              "\"c\\\"}, {\\\"drop\\\": \\\"other\"}]}, \"ok\": 1}";
    p.ReplyDoc(m, JsonToBson(reply));
  });
  TMongoObjectFactory factory;
  factory.Connection().Host = "127.0.0.1";
  factory.Connection().Port = peer.Port();
  factory.Connection().Database = "db";
  factory.Connection().Connect();
  QTreeWidget tree;
  QMenu menu;
  std::vector<QIcon> images;
  TMongoObjectView view(&tree, &images, &menu);
  view.SetObjectFactory(&factory);
  QTreeWidgetItem* node = tree.topLevelItem(0)->child(0)->child(0);
  ASSERT_NE(node, nullptr);
  tree.setCurrentItem(node);
  node->setSelected(true);
  scope.Services().Expect("ConfirmOk", "OK");
  view.DropCollectionClick();
  std::vector<TWireMessage> drops;
  for (const TWireMessage& m : peer.ReceivedCommands())
    if (m.CommandName() == "drop") drops.push_back(m);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].Query->Get_Item("drop").RawText(), name);
  EXPECT_EQ(drops[0].CommandName(), "drop");
}

// ---- database information, log, opener

TEST(MainWindow, InformationLogAndOpener) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shellinfo");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();

  // Information: the text and one empty line; Copy takes both.
  TMongoInfoDlg info;
  info.show();
  EXPECT_EQ(info.windowTitle(), "Database Information");
  // It asks the server off the window's thread, saying so meanwhile.
  EXPECT_EQ(info.memInfo->toPlainText(), TMongoInfoDlg::WaitingText);
  ASSERT_TRUE(WaitUntil([&] { return !info.Waiting(); }, 30000, "the information"));
  // The text (lines end in "\n" on the screen) with one empty line after it.
  const QString shown = info.memInfo->toPlainText();
  EXPECT_TRUE(shown.startsWith(QString::fromStdString(GetOSVersionText()))) << shown.toStdString();
  EXPECT_TRUE(shown.contains("\nSystem Language: ")) << shown.toStdString();
  EXPECT_TRUE(shown.contains("\nDest DB Version: {")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("}\n")) << shown.toStdString();
  info.memInfo->moveCursor(QTextCursor::Start);
  QApplication::clipboard()->clear();
  QTest::mouseClick(info.btnCopy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), shown);
  EXPECT_FALSE(info.memInfo->textCursor().hasSelection());
  info.close();

  // The log viewer holds the debug log.
  TLog::GetGlobalLogger().Debug("a line for the log viewer");
  WhenModal([](QWidget* modal) {
    auto* log = qobject_cast<TLogViewerForm*>(modal);
    if (!log) return false;
    EXPECT_EQ(log->windowTitle(), "Log");
    EXPECT_EQ(log->memLog->toPlainText(), QString::fromStdString(TDebugHelper::GetLogText()).replace("\r\n", "\n"));
    EXPECT_TRUE(log->memLog->toPlainText().contains("a line for the log viewer"));
    log->close();
    return true;
  });
  form->Action("ShowLog1")->trigger();

  // Help: beside the executable; a missing file is named.
  const std::string help = ExtractFilePath(GetAppExeFile()) + "Help.html";
  fs::remove(help);
  scope.Services().Expect("ShowError");
  form->Action("Content1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "The help file \"" + help + "\" is missing.");
  fs::copy_file(std::string(std::getenv("BRINDLECAST_SOURCE_DIR")) + "/app/Help.html", help);
  scope.Services().Expect("OpenDocument", "0");
  form->Action("Content1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, help);
  // The exception log: the opener gets the very file the windowed run's
  // faults were written to, and no other exception log holds them.
  const std::string fault = "a fault for the exception log " + testsupport::UniqueName("f");
  TApp::Instance().OpenGUILogs();
  TLog::GetGlobalLogger().Error(fault);
  TApp::Instance().CloseGUILogs();
  std::vector<std::string> written;
  for (const auto& folder : fs::directory_iterator(GetAppDataPath())) {
    const fs::path log = folder.path() / "exception.log";
    if (fs::is_regular_file(log) && testsupport::ReadFile(log).find(fault) != std::string::npos)
      written.push_back(log.string());
  }
  ASSERT_EQ(written.size(), 1u);
  scope.Services().Expect("OpenDocument", "0");
  form->Action("OpenExceptionFile1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, written[0]);
  // An opener that fails is reported.
  scope.Services().Expect("OpenDocument", "4");
  scope.Services().Expect("ShowError");
  form->Action("OpenExceptionFile1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "Cannot open \"" + written[0] + "\".");

  // Site and address: from the environment; without them nothing opens.
  unsetenv("BRINDLECAST_WEB_SITE");
  unsetenv("BRINDLECAST_SUPPORT_EMAIL");
  scope.Services().Expect("ShowMessage");
  form->Action("Home1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "No web site is configured in this build.");
  scope.Services().Expect("ShowMessage");
  form->Action("SupportEmail1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "No support address is configured in this build.");
  setenv("BRINDLECAST_WEB_SITE", "127.0.0.1:8123/", 1);
  setenv("BRINDLECAST_SUPPORT_EMAIL", "help@example.org", 1);
  scope.Services().Expect("OpenDocument", "0");
  form->Action("Home1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "http://127.0.0.1:8123/brindlecast/");
  scope.Services().Expect("OpenDocument", "0");
  form->Action("SupportEmail1")->trigger();
  EXPECT_EQ(scope.Services().Calls().back().Text, "mailto:help@example.org");
  unsetenv("BRINDLECAST_WEB_SITE");
  unsetenv("BRINDLECAST_SUPPORT_EMAIL");
  apptest::DropDatabase(server, db);
}

// ---- the logon dialog

TEST(LogonDialog, ControlsWrongPasswordAndHelp) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  EnsureApp();
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  auto* form = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  ASSERT_NE(form, nullptr);

  // Controls to the model and back.
  form->SetConnection(&logon.Connection());
  form->SetMode(1);
  EXPECT_EQ(form->windowTitle(), "Logon - Brindlecast");
  EXPECT_EQ(form->lblConnect->text(), "Not Connected.");
  EXPECT_EQ(form->edServer->text(), "localhost");
  form->edServer->setText(QString::fromStdString(server.host));
  form->edtPort->setValue(server.port);
  form->cbbDatabase->setEditText(QString::fromStdString(server.database));
  form->edUsername->setText(QString::fromStdString(server.user));
  form->edPassword->setText("wrong password");
  form->chkSavePassword->setChecked(true);
  form->ReadControls();
  EXPECT_EQ(form->Controls.Server, server.host);
  EXPECT_EQ(form->Controls.Port, server.port);
  EXPECT_EQ(form->Controls.Database, server.database);
  EXPECT_EQ(form->Controls.Username, server.user);
  EXPECT_TRUE(form->Controls.SavePassword);
  form->Controls.Username = "someone";
  form->Controls.StatusColor = TLogonStatusColor::Red;
  form->UpdateControls();
  EXPECT_EQ(form->edUsername->text(), "someone");
  form->edUsername->setText(QString::fromStdString(server.user));
  EXPECT_EQ(form->edPassword->echoMode(), QLineEdit::Password);

  // A wrong password: "Cannot Connect." and the server's message; the
  // dialog stays for another try.
  bool sawConnected = false;
  bool tried = false;
  auto typeLogon = [&](const std::string& password) {
    form->edServer->setText(QString::fromStdString(server.host));
    form->edtPort->setValue(server.port);
    form->cbbDatabase->setEditText(QString::fromStdString(server.database));
    form->edUsername->setText(QString::fromStdString(server.user));
    form->edPassword->setText(QString::fromStdString(password));
  };
  WhenModal([&](QWidget* modal) {
    if (modal != form) return false;
    if (!tried) {
      tried = true;
      typeLogon("wrong password");
      scope.Services().Expect("ShowError");
      QTest::mouseClick(form->btnConnect, Qt::LeftButton);
      EXPECT_EQ(form->lblConnect->text(), "Cannot Connect.");
      EXPECT_EQ(form->lblConnect->palette().color(QPalette::WindowText), QColor(Qt::red));
      EXPECT_TRUE(form->isVisible());
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
      const std::string shown = scope.Services().Calls().back().Text;
      EXPECT_FALSE(shown.empty());
      EXPECT_EQ(shown, "Logon failed for user \"" + server.user + "\" on database \"" + server.database +
                           "\": failed to authenticate as \"" + server.user + "\"");
      // The help button.
      scope.Services().Expect("OpenDocument", "0");
      QTest::mouseClick(form->btnHelp, Qt::LeftButton);
      EXPECT_EQ(scope.Services().Calls().back().Text, ExtractFilePath(GetAppExeFile()) + "Help.html");
      return false;
    }
    typeLogon(server.password);
    QTest::mouseClick(form->btnConnect, Qt::LeftButton);
    sawConnected = form->lblConnect->text() == "Connected.";
    return true;
  });
  const std::string help = ExtractFilePath(GetAppExeFile()) + "Help.html";
  if (!fs::exists(help)) fs::copy_file(std::string(std::getenv("BRINDLECAST_SOURCE_DIR")) + "/app/Help.html", help);
  EXPECT_TRUE(logon.LogonDialog());
  EXPECT_TRUE(sawConnected);
  EXPECT_FALSE(form->isVisible());
  logon.Logoff();
  logon.FreeLogonForm();
}

// ---- commands that free what a running fetch reads from

// Logoff, Drop Collection, Stop Fetch, closing the tab and closing the main
// window while a query tab fetches a hundred thousand documents: the fetch
// stops first, the command then goes on, the tab says the fetch was stopped,
// and the program lives on.
TEST(QueryFetch, CommandsDuringAFetchWaitForItToStop) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shellfetch");
  static constexpr int kDocuments = 100000;
  struct Case {
    const char* name;
    std::function<void(TMainForm&, TScriptedUIServices&)> command;
    std::function<void(TMainForm&, QPointer<TMongoQueryForm>&)> check;
  };
  const Case cases[] = {
      {"Logoff", [](TMainForm& form, TScriptedUIServices&) { form.actLogoff->trigger(); },
       [](TMainForm& form, QPointer<TMongoQueryForm>& query) {
         EXPECT_FALSE(TargetMongoObjectFactory->Logon().IsConnected());
         EXPECT_EQ(form.FormManager().GetFormCount(), 0);
         EXPECT_TRUE(form.actLogon->isEnabled());
         EXPECT_TRUE(query.isNull());
       }},
      {"Drop Collection",
       [](TMainForm& form, TScriptedUIServices& services) {
         services.Expect("ConfirmOk", "OK");
         form.ObjectView().DropItem()->trigger();
       },
       [&server, &db](TMainForm& form, QPointer<TMongoQueryForm>& query) {
         EXPECT_EQ(CollectionNode(form, "many"), nullptr);
         EXPECT_EQ(apptest::CountDocs(server, db, "many"), 0);
         ASSERT_FALSE(query.isNull());
         EXPECT_TRUE(StoppedStatusHolds(*query, kDocuments));
       }},
      {"Stop Fetch",
       [](TMainForm& form, TScriptedUIServices&) {
         auto* query = qobject_cast<TMongoQueryForm*>(form.FormManager().Pager().FormOfTab(0)->widget());
         ASSERT_NE(query, nullptr);
         QTest::mouseClick(FindControl<QToolButton>(query, "tbBreak"), Qt::LeftButton);
       },
       [&server, &db](TMainForm&, QPointer<TMongoQueryForm>& query) {
         EXPECT_EQ(apptest::CountDocs(server, db, "many"), kDocuments);
         ASSERT_FALSE(query.isNull());
         EXPECT_TRUE(StoppedStatusHolds(*query, kDocuments));
       }},
      {"close the tab",
       [](TMainForm& form, TScriptedUIServices&) { form.FormManager().Pager().FormOfTab(0)->close(); },
       [](TMainForm& form, QPointer<TMongoQueryForm>& query) {
         EXPECT_EQ(form.FormManager().GetFormCount(), 0);
         EXPECT_TRUE(query.isNull());
       }},
      {"close the main window", [](TMainForm& form, TScriptedUIServices&) { form.close(); },
       [](TMainForm& form, QPointer<TMongoQueryForm>&) { EXPECT_FALSE(form.isVisible()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (apptest::CountDocs(server, db, "many") != kDocuments) {
      apptest::DropDatabase(server, db);
      apptest::PyInsertNumbered(server, db, "many", kDocuments);
    }
    FakeLogon logon(server, db, true);
    TScriptedServicesScope scope;
    auto form = ShownMainForm();
    form->ObjectView().Refresh();
    Select(*form, CollectionNode(*form, "many"));
    QPointer<TMongoQueryForm> query = form->FormManager().OpenQuery("many");
    ASSERT_FALSE(query.isNull());
    query->SetQueryText("db.many.find()");
    query->actRunQueryExecute();
    ASSERT_TRUE(WaitUntil([&] { return query->Shown() > 0; }, 30000, "the first documents"));
    ASSERT_TRUE(query->Fetching());
    c.command(*form, scope.Services());
    ASSERT_TRUE(WaitUntil([] { return !TMongoQueryForm::AnyFetching(); }, 5000, "every fetch ends"));
    QTest::qWait(50);
    c.check(*form, query);
    form.reset();
  }
  apptest::DropDatabase(server, db);
}

// ---- the query tab over a big collection

namespace {

// A database with one collection "big" of kBigDocuments documents
// {n, k: n % 1000, label}, made once per program with pymongo and dropped
// when it ends.
constexpr int64_t kBigDocuments = 200000;
const std::string& BigDatabase(const testsupport::ServerInfo& server) {
  struct TBig {
    testsupport::ServerInfo Server;
    std::string Database = testsupport::UniqueName("querybig");
    ~TBig() { apptest::DropDatabase(Server, Database); }
  };
  static TBig big{server};
  static const bool made = [&] {
    apptest::PyInsertNumbered(server, big.Database, "big", kBigDocuments);
    return true;
  }();
  (void)made;
  return big.Database;
}

// The texts over the big collection that keep the server busy for a while:
// a find of every document, a count, and a grouping.
struct TBigQuery {
  const char* Name;
  const char* Text;
  int64_t Count;  // the records the query answers
  int64_t Shown;  // the results the tab shows
};
const TBigQuery kBigQueries[] = {
    {"find", "db.big.find({})", kBigDocuments, int64_t(TMongoQueryRun::KeptResults)},
    {"count", "db.big.find({}).count()", 1, 1},
    {"aggregate", "db.big.aggregate([{$group: {_id: \"$k\", total: {$sum: \"$n\"}}}])", 1000, 1000},
};

using longlines::TPulse;

// How long a stop or a close may take to end a query: two seconds, ten
// under the sanitizers.
double StopBoundSeconds() { return longlines::UnderAddressSanitizer() ? 10.0 : 2.0; }

}  // namespace

// A find of every document, a count and a grouping over a collection of
// 200,000 documents, each in a query tab of the main window: the window
// answers an event within the liveness bound all the while, the results
// show as they come, the tab holds the first ones (with the number of the
// rest in the status), and the status gives the count.
TEST(QueryTab, TheWindowAnswersWhileItQueriesAndHoldsTheFirstResults) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string& db = BigDatabase(server);
  const int32_t windowTimeout = TMainForm::ServerTimeoutMs;
  TMainForm::ServerTimeoutMs = 300000;  // a busy machine may be slow
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  for (const TBigQuery& q : kBigQueries) {
    SCOPED_TRACE(q.Name);
    QPointer<TMongoQueryForm> query = form->FormManager().OpenQuery(q.Name);
    ASSERT_FALSE(query.isNull());
    query->SetQueryText(q.Text);
    TPulse pulse;
    pulse.During = [&] { return !query.isNull() && query->Fetching(); };
    query->actRunQueryExecute();
    // A find's first results show before the last have come.
    bool shownBeforeTheEnd = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (query->Fetching() && query->Shown() > 0) shownBeforeTheEnd = true;
          return !query->Fetching();
        },
        240000, "the end of the query"));
    EXPECT_LT(pulse.LongestGap(), longlines::LivenessSeconds());
    EXPECT_GE(pulse.TicksDuring(), 3);
    if (q.Count == kBigDocuments) EXPECT_TRUE(shownBeforeTheEnd);
    EXPECT_EQ(query->Shown(), q.Shown);
    EXPECT_EQ(query->StatusText(), TMongoQueryForm::StatusTextOf(q.Count, query->ElapsedMs()) +
                                       TMongoQueryForm::ShownTextOf(q.Count, q.Shown))
        << query->StatusText().toStdString();
    // The pane holds the shown results and no more.
    auto* pane = FindControl<QPlainTextEdit>(query, "memJson");
    EXPECT_EQ(query->ResultText().count(q.Count == 1 ? QString("200000") : QString("\"_id\"")), q.Shown);
    EXPECT_LE(pane->document()->blockCount(), 10 * int(TMongoQueryRun::KeptResults));
    EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
  form.reset();
  TMainForm::ServerTimeoutMs = windowTimeout;
}

// Stop Fetch and closing the tab while the server works on a find, a count
// or a grouping: the query ends within two seconds, the window answering
// all the while; a stopped tab says so, a closed one is gone.
TEST(QueryTab, StopFetchAndClosingTheTabEndTheQueryAtOnce) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string& db = BigDatabase(server);
  const int32_t windowTimeout = TMainForm::ServerTimeoutMs;
  TMainForm::ServerTimeoutMs = 300000;
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  for (const bool close : {false, true}) {
    for (const TBigQuery& q : kBigQueries) {
      SCOPED_TRACE(std::string(q.Name) + (close ? ", close the tab" : ", Stop Fetch"));
      QPointer<TMongoQueryForm> query = form->FormManager().OpenQuery(q.Name);
      ASSERT_FALSE(query.isNull());
      query->SetQueryText(q.Text);
      TPulse pulse;
      query->actRunQueryExecute();
      // A moment into the query (a find's first results; a count and a
      // grouping answer only once the server has worked them out).
      const bool streams = q.Count == kBigDocuments;
      ASSERT_TRUE(WaitUntil([&] { return !streams || query->Shown() > 0; }, 60000, "the first results"));
      QTest::qWait(300);
      ASSERT_TRUE(query->Fetching());
      QElapsedTimer stopping;
      stopping.start();
      if (close)
        form->FormManager().Pager().FormOfTab(form->FormManager().GetFormCount() - 1)->close();
      else
        QTest::mouseClick(FindControl<QToolButton>(query, "tbBreak"), Qt::LeftButton);
      ASSERT_TRUE(WaitUntil([] { return !TMongoQueryForm::AnyFetching(); }, 30000, "the end of the query"));
      EXPECT_LT(stopping.nsecsElapsed() / 1e9, StopBoundSeconds());
      EXPECT_LT(pulse.LongestGap(), longlines::LivenessSeconds());
      if (close) {
        ASSERT_TRUE(WaitUntil([&] { return query.isNull(); }, 5000, "the tab closes"));
        EXPECT_EQ(form->FormManager().GetFormCount(), 0);
        continue;
      }
      EXPECT_TRUE(query->StatusText().startsWith("Fetch stopped after ")) << query->StatusText().toStdString();
      EXPECT_LE(query->Shown(), int64_t(TMongoQueryRun::KeptResults));
      form->FormManager().Pager().FormOfTab(0)->close();
      ASSERT_TRUE(WaitUntil([&] { return query.isNull(); }, 5000, "the tab closes"));
    }
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
  form.reset();
  TMainForm::ServerTimeoutMs = windowTimeout;
}

// A query whose answers the server holds past the window's time-out (a busy
// server) waits for them: the result comes, no box, and the main window
// stays logged on; its own calls keep their time-out.
TEST(QueryTab, AQueryWaitsAsLongAsTheServerNeedsAndTheLogonGoesOn) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::WireProxy proxy(server, INT64_MAX);
  const std::string db = testsupport::UniqueName("busyquery");
  const int32_t windowTimeout = TMainForm::ServerTimeoutMs;
  TMainForm::ServerTimeoutMs = 300;
  FakeLogon logon(proxy.Info(), db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  ASSERT_TRUE(form->actLogoff->isEnabled());
  Insert("slow", "{ \"k\" : 1, \"n\" : 2 }, { \"k\" : 1, \"n\" : 3 }, { \"k\" : 2, \"n\" : 4 }");
  const struct {
    const char* Text;
    const char* Status;  // how the status line starts
    const char* Shows;   // in the result pane
  } queries[] = {
      {"db.slow.find({k: 1})", "First 2 records in ", "\"n\": 3"},
      {"db.slow.find({}).count()", "", "3"},
      {"db.slow.aggregate([{$group: {_id: \"$k\", total: {$sum: \"$n\"}}}])", "", "\"total\": 5"},
  };
  QPointer<TMongoQueryForm> query = form->FormManager().OpenQuery("slow");
  ASSERT_FALSE(query.isNull());
  // The server takes its time over the queries of the collection, and
  // answers the rest (the tab's logon) at once.
  proxy.HoldAnswers(1500, "slow");
  for (const auto& q : queries) {
    SCOPED_TRACE(q.Text);
    query->SetQueryText(q.Text);
    ASSERT_TRUE(RunQuery(*query));
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
    EXPECT_TRUE(query->StatusText().startsWith(q.Status)) << query->StatusText().toStdString();
    EXPECT_FALSE(query->StatusText().contains("time-out")) << query->StatusText().toStdString();
    EXPECT_TRUE(query->ResultText().contains(q.Shows)) << query->ResultText().toStdString();
  }
  proxy.HoldAnswers(0);
  // The window's own connection is untouched.
  EXPECT_TRUE(TargetMongoObjectFactory->Logon().IsConnected());
  EXPECT_TRUE(form->actLogoff->isEnabled());
  EXPECT_FALSE(form->windowTitle().contains("Not Logged On"));
  EXPECT_EQ(TargetMongoObjectFactory->Connection().ReceiveTimeout(), 300);
  form->ObjectView().Refresh();
  EXPECT_NE(CollectionNode(*form, "slow"), nullptr);
  form.reset();
  TMainForm::ServerTimeoutMs = windowTimeout;
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(windowTimeout);
}

// A server that holds its answers for a while (busy, within the window's
// time-out): the tree's refresh, a drop and the database information ask it
// off the window's thread. Meanwhile the window answers, the status bar and
// the tree or the dialog say that it waits, and a second refresh or a logoff
// does nothing; then the answer shows and the logon goes on.
TEST(MainWindow, ItsCallsToABusyServerWaitOffTheWindowThread) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  testsupport::WireProxy proxy(server, INT64_MAX);
  const std::string db = testsupport::UniqueName("busytree");
  FakeLogon logon(proxy.Info(), db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  ASSERT_TRUE(form->actLogoff->isEnabled());
  Insert("kept", "{ \"n\" : 1 }");
  Insert("gone", "{ \"n\" : 2 }");
  const std::string serverText = proxy.Info().host + ":" + std::to_string(proxy.Info().port);
  struct TAction {
    const char* Name;
    std::function<void(TMainForm&)> Run;
    // What the window shows that it waits, looked at during the wait.
    std::function<bool(TMainForm&)> ShowsItWaits;
    // What it shows after.
    std::function<bool(TMainForm&)> ShowsTheAnswer;
  };
  QStringList information;
  // The node has its row in the tree as the user sees it.
  auto shownOnScreen = [](TMainForm& f, QTreeWidgetItem* node) {
    return node && f.tvDB->visualItemRect(node).height() > 0;
  };
  auto folderTexts = [](TMainForm& f) {
    return f.tvDB->topLevelItemCount() ? ChildTexts(f.tvDB->topLevelItem(0)->child(0)) : QStringList();
  };
  const TAction actions[] = {
      {"tree refresh", [](TMainForm& f) { f.ObjectView().RefreshItem()->trigger(); },
       [&](TMainForm& f) {
         return folderTexts(f) == QStringList{TMongoObjectView::WaitingText} &&
                shownOnScreen(f, f.tvDB->topLevelItem(0)->child(0)->child(0));
       },
       [&](TMainForm& f) { return folderTexts(f).contains("kept") && shownOnScreen(f, CollectionNode(f, "kept")); }},
      {"drop collection", [](TMainForm& f) { f.ObjectView().DropCollectionNamed("gone"); },
       [&](TMainForm&) { return true; },
       [&](TMainForm& f) { return folderTexts(f).contains("kept") && !folderTexts(f).contains("gone"); }},
      {"database information",
       [&](TMainForm& f) {
         WhenModal([&](QWidget* modal) {
           auto* info = qobject_cast<TMongoInfoDlg*>(modal);
           if (!info) return false;
           if (info->Waiting()) return false;
           information << info->memInfo->toPlainText();
           info->close();
           return true;
         });
         f.mniMongoDBInformation->trigger();
       },
       [&](TMainForm& f) {
         auto* info = f.findChild<TMongoInfoDlg*>();
         return info && info->isVisible() && info->Waiting() &&
                info->memInfo->toPlainText() == TMongoInfoDlg::WaitingText;
       },
       [&](TMainForm&) { return information.size() == 1 && information[0].contains("Dest DB Version"); }},
  };
  for (const TAction& action : actions) {
    SCOPED_TRACE(action.Name);
    proxy.HoldAnswers(1500);
    bool sawWaiting = false;
    bool statusSaid = false;
    bool secondCallIgnored = false;
    QTimer look;
    look.setSingleShot(true);
    QObject::connect(&look, &QTimer::timeout, [&] {
      (void)form->grab();  // painted as the screen shows it
      sawWaiting = action.ShowsItWaits(*form);
      statusSaid = form->statusBar()->currentMessage() == QString::fromStdString("Waiting for the server " + serverText + "...");
      // Meanwhile the window starts no other call to the server.
      form->ObjectView().RefreshItem()->trigger();
      form->actLogoff->trigger();
      secondCallIgnored = form->actLogoff->isEnabled() && ShellServerWaiting();
    });
    look.start(500);
    TPulse pulse;
    action.Run(*form);
    EXPECT_LT(pulse.LongestGap(), longlines::LivenessSeconds());
    proxy.HoldAnswers(0);
    EXPECT_TRUE(sawWaiting);
    EXPECT_TRUE(statusSaid);
    EXPECT_TRUE(secondCallIgnored);
    EXPECT_TRUE(action.ShowsTheAnswer(*form))
        << folderTexts(*form).join(",").toStdString() << " / " << information.join(",").toStdString();
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
    EXPECT_TRUE(form->actLogoff->isEnabled());
    EXPECT_TRUE(form->lblConnection->text().isEmpty()) << form->lblConnection->text().toStdString();
  }
  // The information box closed while the server holds its reply (and goes
  // on holding it): the wait is given up with the box. The status line
  // clears at once, no box comes later for the box the user closed, and the
  // logon stands. The user's next call meets the server still busy when the
  // link opens again: said as a busy server, the logon kept. The next
  // command, Logoff, runs at once.
  const int32_t heldTimeoutMs = 6000;
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(heldTimeoutMs);
  const struct {
    const char* Name;
    std::function<void(TMongoInfoDlg&)> Close;
    bool ThenRefresh;  // the next act is a refresh of the tree, else Logoff
  } closings[] = {
      {"Close clicked", [](TMongoInfoDlg& d) { QTest::mouseClick(d.btnClose, Qt::LeftButton); }, true},
      {"Escape", [](TMongoInfoDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, false},
  };
  for (const auto& closing : closings) {
    SCOPED_TRACE(closing.Name);
    proxy.HoldAnswers(600000);
    QElapsedTimer sinceClosed;
    bool closed = false;
    WhenModal([&](QWidget* modal) {
      auto* info = qobject_cast<TMongoInfoDlg*>(modal);
      if (!info || !info->Waiting() || !ShellServerWaiting()) return false;
      QTest::qWait(300);
      closing.Close(*info);
      sinceClosed.start();
      closed = true;
      return true;
    });
    form->mniMongoDBInformation->trigger();
    ASSERT_TRUE(closed);
    const double givenUpSeconds = sinceClosed.nsecsElapsed() / 1e9;
    EXPECT_LT(givenUpSeconds, heldTimeoutMs / 2000.0) << "the closed box went on waiting";
    EXPECT_FALSE(ShellServerWaiting());
    EXPECT_TRUE(form->statusBar()->currentMessage().isEmpty()) << form->statusBar()->currentMessage().toStdString();
    EXPECT_EQ(form->findChild<TMongoInfoDlg*>(), nullptr);
    // Past the time-out: nothing said of the closed box.
    QTest::qWait(heldTimeoutMs + 500);
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
    EXPECT_TRUE(form->actLogoff->isEnabled());
    EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
    if (closing.ThenRefresh) {
      scope.Services().Expect("ShowError");
      form->ObjectView().RefreshItem()->trigger();
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      EXPECT_NE(scope.Services().Calls()[0].Text.find("The server " + serverText + " is busy"), std::string::npos)
          << scope.Services().Calls()[0].Text;
      scope.Services().Clear();
      EXPECT_TRUE(form->lblConnection->text().isEmpty()) << form->lblConnection->text().toStdString();
      QCoreApplication::processEvents();
      EXPECT_TRUE(form->actLogoff->isEnabled());
      EXPECT_FALSE(form->windowTitle().contains("Not Logged On"));
      EXPECT_TRUE(TargetMongoObjectFactory->Connection().Wire);
      continue;
    }
    QElapsedTimer loggingOff;
    loggingOff.start();
    form->actLogoff->trigger();
    EXPECT_LT(loggingOff.nsecsElapsed() / 1e9, heldTimeoutMs / 2000.0);
    EXPECT_FALSE(form->actLogoff->isEnabled());
    EXPECT_TRUE(form->windowTitle().contains("Not Logged On"));
    EXPECT_FALSE(TargetMongoObjectFactory->Connection().Wire);
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
  }
  proxy.HoldAnswers(0);
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(0);
  form->actLogon->trigger();
  ASSERT_TRUE(form->actLogoff->isEnabled());
  // Closing the window while it waits gives the wait up: the refresh ends
  // without the answer and without a box, and the window closes.
  proxy.HoldAnswers(8000);
  QTimer::singleShot(500, form.get(), [&] { form->close(); });
  form->ObjectView().RefreshItem()->trigger();
  proxy.HoldAnswers(0);
  EXPECT_FALSE(ChildTexts(form->tvDB->topLevelItem(0)->child(0)).contains("kept"));
  ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }, 5000, "the window closes"));
  EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
  form.reset();
}

// ---- a server that goes away and comes back

// With the server stopped and started again between two actions, the next
// action logs on again by itself (once) and the status bar says so; with
// the server stopped for good, the action's box names the server and says
// to log on again, and the main window shows it is logged off. Each action
// is one a user takes: the tree's refresh, the collection list of the
// destination page, the database information, and Back and Next in the
// one-file wizard before its run into the server.
TEST(LostServer, TheNextActionLogsOnAgainOrTheWindowSaysItIsLoggedOff) {
  EnsureApp();
  testsupport::OwnServer own("lostlink");
  const testsupport::ServerInfo server = own.Info();
  ASSERT_NE(server.port, 0);
  const std::string db = testsupport::UniqueName("lostlink");
  const std::string serverText = server.host + ":" + std::to_string(server.port);
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  auto form = ShownMainForm();
  ASSERT_TRUE(form->actLogoff->isEnabled());
  Insert("kept", "{ \"n\" : 1 }");
  form->ObjectView().Refresh();
  ASSERT_NE(CollectionNode(*form, "kept"), nullptr);
  ASSERT_NE(form->findChild<QStatusBar*>("MainStatusBar"), nullptr);
  QLabel* status = form->lblConnection;

  struct TAction {
    const char* Name;
    // Runs the action; answers what it showed (the collection names).
    std::function<QStringList(TMainForm&)> Run;
  };
  const TAction actions[] = {
      {"tree refresh",
       [](TMainForm& f) {
         f.ObjectView().RefreshItem()->trigger();
         return ChildTexts(f.tvDB->topLevelItem(0)->child(0));
       }},
      {"destination page's collection list",
       [](TMainForm&) {
         std::unique_ptr<TWizardDlg> page = NewPage("TSetMongoCollectionDlg");
         TMongoCollectionDestUIPackage package;
         package.Bind(page.get());
         TMongoCollectionDestOptions options;
         TTxtSourceOptions source;
         TMongoCollectionDestController dest;
         dest.SetOptions(&options);
         dest.SetSourceOptions(&source);
         dest.Init(&package);
         QStringList names;
         for (int i = 0; i < package.CollectionBox->count(); ++i) names << package.CollectionBox->itemText(i);
         return names;
       }},
      {"database information",
       [](TMainForm& f) {
         QStringList shown;
         WhenModal([&](QWidget* modal) {
           auto* info = qobject_cast<TMongoInfoDlg*>(modal);
           if (!info) return false;
           if (info->Waiting()) return false;
           shown << info->memInfo->toPlainText();
           info->close();
           return true;
         });
         f.mniMongoDBInformation->trigger();
         return shown;
       }},
  };
  for (const TAction& action : actions) {
    SCOPED_TRACE(action.Name);
    status->clear();
    own.Stop();
    own.Restart();
    ASSERT_EQ(own.Info().port, server.port);
    const QStringList shown = action.Run(*form);
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
    if (std::string(action.Name) == "database information") {
      ASSERT_EQ(shown.size(), 1);
      EXPECT_TRUE(shown[0].contains("Dest DB Version")) << shown[0].toStdString();
    } else {
      EXPECT_TRUE(shown.contains("kept")) << shown.join(",").toStdString();
    }
    EXPECT_EQ(status->text().toStdString(),
              "The connection to the server " + serverText + " was lost; logged on again.");
    EXPECT_TRUE(form->actLogoff->isEnabled());
    // Once: the next action finds the connection as it was left.
    status->clear();
    (void)action.Run(*form);
    EXPECT_TRUE(status->text().isEmpty()) << status->text().toStdString();
  }

  // The wizard: Back and Next on the target page with the server stopped
  // and started again between them, then the run into it.
  {
    TempDir dir;
    const std::string csv = (dir.path() / "towns.csv").string();
    WriteFile(csv, "id,name\n1,Lima\n2,Pune\n");
    const std::string session = (dir.path() / "towns.mlf").string();
    status->clear();
    AnswerSourceType(1, 0, true);
    int stage = 0;
    QStringList listed;
    WhenModal([&](QWidget* modal) {
      auto* host = qobject_cast<TWizardHost*>(modal);
      if (!host) return false;
      TWizardDlg* page = host->CurrentPage();
      auto click = [&](const char* name) { QTest::mouseClick(FindControl<QPushButton>(page, name), Qt::LeftButton); };
      switch (stage++) {
        case 0: {
          mainsteps::TypeTextFile(page, csv, true);
          click("btnNext");
          return false;
        }
        case 1:
          own.Stop();
          own.Restart();
          click("btnBack");
          return false;
        case 2:
          click("btnNext");
          return false;
        case 3: {
          auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
          for (int i = 0; i < box->count(); ++i) listed << box->itemText(i);
          click("btnNext");
          return false;
        }
        case 4:
          click("btnNext");  // the summary starts the run
          return false;
        default: {
          WhenModal([&](QWidget* dialog) {
            auto* save = qobject_cast<TSessionSaveDlg*>(dialog);
            if (!save) return false;
            save->edtSessionFile->SetFileName(session);
            save->btnSave->click();
            return true;
          });
          click("btnSaveConfig");
          click("btnClose");
          return true;
        }
      }
    });
    form->actImportFileToCollection->trigger();
    EXPECT_GE(stage, 6);
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().back().Text;
    EXPECT_TRUE(listed.contains("kept")) << listed.join(",").toStdString();
    // The first call of the wizard that asked the server logged on again.
    EXPECT_EQ(status->text().toStdString(),
              "The connection to the server " + serverText + " was lost; logged on again.");
    EXPECT_EQ(apptest::PyReadBack(server, db, "towns"), (std::vector<std::string>{"id=1\tname=Lima", "id=2\tname=Pune"}));
  }

  // Stopped for good: the action says so and the window is logged off.
  own.Stop();
  const std::string lost = "The connection to the server " + serverText +
                           " was lost and could not be opened again (Cannot connect to " + serverText +
                           ": Connection refused). Log on again.";
  scope.Services().Expect("ShowError");
  form->ObjectView().RefreshItem()->trigger();
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, lost);
  EXPECT_EQ(status->text().toStdString(),
            "Logged off: the server " + serverText + " could not be reached again. Log on again.");
  EXPECT_EQ(status->toolTip().toStdString(), lost);
  ASSERT_TRUE(WaitUntil([&] { return form->actLogon->isEnabled(); }, 5000, "the window logs off"));
  EXPECT_FALSE(form->actLogoff->isEnabled());
  EXPECT_FALSE(form->actQuery->isEnabled());
  EXPECT_EQ(form->windowTitle(), "Brindlecast -- Not Logged On");
  EXPECT_EQ(form->tvDB->topLevelItemCount(), 0);
  EXPECT_FALSE(TargetMongoObjectFactory->Logon().IsConnected());

  // Back again: Logon logs on.
  own.Restart();
  form->actLogon->trigger();
  EXPECT_TRUE(form->actLogoff->isEnabled());
  EXPECT_FALSE(form->windowTitle().contains("Not Logged On"));
  EXPECT_TRUE(status->text().isEmpty());
  EXPECT_TRUE(scope.Services().ScriptDone());

  // Lost while the window is idle and found by the database information,
  // then back and logged on again: a clean import ends as it should, with
  // no program-fault report, and the fault log gains nothing. A lost server
  // is no fault of the program.
  const fs::path faults = TApp::ExceptionLogFile();
  ProductTestApp().OpenGUILogs();
  // A fault logged before the run is not the run's to report.
  TLog::GetGlobalLogger().Error("a fault of the program before the run");
  const std::string faultsBefore = fs::exists(faults) ? testsupport::ReadFile(faults) : std::string();
  own.Stop();
  const size_t callsBefore = scope.Services().Calls().size();
  scope.Services().Expect("ShowError");
  WhenModal([&](QWidget* modal) {
    auto* info = qobject_cast<TMongoInfoDlg*>(modal);
    if (!info || info->Waiting()) return false;
    info->close();
    return true;
  });
  form->mniMongoDBInformation->trigger();
  ASSERT_EQ(scope.Services().Calls().size(), callsBefore + 1);
  EXPECT_EQ(scope.Services().Calls().back().Text, lost);
  EXPECT_FALSE(TargetMongoObjectFactory->Logon().IsConnected());
  own.Restart();
  form->actLogon->trigger();
  ASSERT_TRUE(form->actLogoff->isEnabled());
  // The clean import, then one whose run meets the server down: the page
  // says why, and neither opens the program-fault report.
  for (const bool downAtRun : {false, true}) {
    SCOPED_TRACE(downAtRun ? "the run meets the server down" : "a clean import");
    scope.Services().Clear();
    TempDir dir;
    const std::string csv = (dir.path() / "clean.csv").string();
    std::string rows = "id,name\n";
    for (int i = 1; i <= 500; ++i) rows += std::to_string(i) + ",n" + std::to_string(i) + "\n";
    WriteFile(csv, rows);
    AnswerSourceType(1, 0, true);
    int stage = 0;
    QString said;
    WhenModal([&](QWidget* modal) {
      auto* host = qobject_cast<TWizardHost*>(modal);
      if (!host) return false;
      TWizardDlg* page = host->CurrentPage();
      auto click = [&](const char* name) { QTest::mouseClick(FindControl<QPushButton>(page, name), Qt::LeftButton); };
      switch (stage++) {
        case 0: {
          mainsteps::TypeTextFile(page, csv, true);
          click("btnNext");
          return false;
        }
        case 1:
          FindControl<QComboBox>(page, "cbbDestCollection")->setEditText(downAtRun ? "down" : "clean");
          click("btnNext");
          return false;
        case 2:
          if (downAtRun) own.Stop();
          click("btnNext");  // the summary starts the run
          return false;
        default: {
          auto* close = FindControl<QPushButton>(page, "btnClose");
          if (!close->isEnabled()) return false;
          said = FindControl<QPlainTextEdit>(page, "memOutput")->toPlainText();
          scope.Services().Expect("Confirm", "No");  // save the session
          click("btnClose");
          return true;
        }
      }
    });
    form->actImportFileToCollection->trigger();
    EXPECT_GE(stage, 4);
    for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowExceptionReport") << call.Text;
    if (downAtRun) {
      EXPECT_TRUE(said.contains(QString::fromStdString(serverText))) << said.toStdString();
      EXPECT_FALSE(said.contains("Total Convert Records: 500")) << said.toStdString();
      own.Restart();
      EXPECT_EQ(apptest::CountDocs(server, db, "down"), 0);
    } else {
      EXPECT_TRUE(said.contains("Total Convert Records: 500")) << said.toStdString();
      EXPECT_TRUE(said.contains("End Convert")) << said.toStdString();
      EXPECT_EQ(apptest::CountDocs(server, db, "clean"), 500);
    }
  }
  EXPECT_EQ(fs::exists(faults) ? testsupport::ReadFile(faults) : std::string(), faultsBefore);
  ProductTestApp().CloseGUILogs();
  form.reset();
}

// ---- the server's answers as the windows say them

// A closed port and a peer that accepts and never answers: the logon's error
// boxes name the server and say what happened; the silent peer costs the
// window's time-out, and the dialog logs on afterwards. After Logoff the
// status is "Not Connected." in the normal colour.
TEST(LogonDialog, RefusedAndSilentServersAreNamed) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  using fakepeer::TFakeMongoPeer;
  EnsureApp();
  EXPECT_EQ(TMainForm::ServerTimeoutMs, 30000);
  const int32_t windowTimeout = TMainForm::ServerTimeoutMs;
  TMainForm::ServerTimeoutMs = 1500;
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  auto* dialog = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  ASSERT_NE(dialog, nullptr);

  uint16_t closedPort = 0;
  {
    TFakeMongoPeer gone([](TFakeMongoPeer&, const fakepeer::TWireMessage&) {});
    closedPort = gone.Port();
  }
  TFakeMongoPeer silent([](TFakeMongoPeer&, const fakepeer::TWireMessage&) {});
  silent.AutoHandshake = false;
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
  const std::string quiet = "127.0.0.1:" + std::to_string(silent.Port());
  struct Case {
    uint16_t port;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {closedPort, "Cannot connect to " + closed + ": Connection refused"},
      {silent.Port(), "Cannot connect to " + quiet + ": The server " + quiet +
                          " is busy: it did not answer within the socket time-out of 1500 ms"},
  };
  const std::string db = testsupport::UniqueName("shelllogon");
  size_t step = 0;
  QColor connectedColour;
  WhenModal([&](QWidget* modal) {
    if (modal != dialog) return false;
    auto type = [&](uint16_t port) {
      dialog->edServer->setText("127.0.0.1");
      dialog->edtPort->setValue(port);
      dialog->cbbDatabase->setEditText(QString::fromStdString(db));
      dialog->edUsername->clear();
      dialog->edPassword->clear();
    };
    for (; step < cases.size(); ++step) {
      type(cases[step].port);
      scope.Services().Expect("ShowError");
      QTest::mouseClick(dialog->btnConnect, Qt::LeftButton);
      EXPECT_EQ(scope.Services().Calls().back().Text, cases[step].shown);
      EXPECT_EQ(dialog->lblConnect->text(), "Cannot Connect.");
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The window answers again: the real server logs on.
    type(server.port);
    QTest::mouseClick(dialog->btnConnect, Qt::LeftButton);
    connectedColour = dialog->lblConnect->palette().color(QPalette::WindowText);
    return true;
  });
  auto form = ShownMainForm();
  EXPECT_EQ(step, cases.size());
  ASSERT_TRUE(logon.IsConnected());
  EXPECT_EQ(logon.Connection().Wire->Socket().ReceiveTimeoutMs(), 1500);
  EXPECT_EQ(connectedColour, QColor(0, 128, 0));

  // Logoff, then Logon: the dialog starts from "Not Connected." in the
  // window's text colour.
  form->actLogoff->trigger();
  bool seen = false;
  WhenModal([&](QWidget* modal) {
    if (modal != dialog) return false;
    seen = true;
    EXPECT_EQ(dialog->lblConnect->text(), "Not Connected.");
    EXPECT_EQ(dialog->lblConnect->palette().color(QPalette::WindowText),
              dialog->palette().color(QPalette::WindowText));
    dialog->reject();
    return true;
  });
  form->actLogon->trigger();
  EXPECT_TRUE(seen);
  form.reset();
  logon.Logoff();
  logon.FreeLogonForm();
  TMainForm::ServerTimeoutMs = windowTimeout;
  apptest::DropDatabase(server, db);
}

// Against a peer that accepts the connection and never answers, the dialog
// says "Connecting ..." and answers meanwhile: the inputs wait, Cancel is
// there and closes the dialog within the bound, with no box, and the window
// stays logged off. (A cancel not heard would end at the socket's time-out.)
TEST(LogonDialog, CancelClosesTheDialogWhileItWaitsOnTheServer) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  constexpr qint64 BoundMs = 10000;
#else
  constexpr qint64 BoundMs = 2000;
#endif
  EnsureApp();
  const TTcpTimeouts saved = TTcpSocket::Timeouts;
  TTcpSocket::Timeouts.ReceiveMs = 30000;
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  auto* dialog = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  ASSERT_NE(dialog, nullptr);
  testsupport::SilentPeer silent;
  // How the dialog is while it waits, then how long Cancel takes to close it.
  for (const bool byEscape : {false, true}) {
    SCOPED_TRACE(byEscape ? "Escape" : "Cancel");
    QString statusWhileWaiting;
    bool inputsWaited = false, cancelOffered = false, answered = false;
    QElapsedTimer sinceCancel;
    qint64 closedAfterMs = -1;
    WhenModal([&](QWidget* modal) {
      if (modal != dialog) return false;
      dialog->edServer->setText("127.0.0.1");
      dialog->edtPort->setValue(silent.Port());
      dialog->cbbDatabase->setEditText("waiting");
      dialog->edUsername->clear();
      dialog->edPassword->clear();
      QElapsedTimer waiting;
      QTimer watch;
      watch.setInterval(20);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sinceCancel.isValid() || !dialog->Waiting()) return;
        if (!waiting.isValid()) waiting.start();
        // Well into the wait.
        if (waiting.elapsed() < 500) return;
        statusWhileWaiting = dialog->lblConnect->text();
        inputsWaited = !dialog->btnConnect->isEnabled() && !dialog->edServer->isEnabled() &&
                       !dialog->cbbDatabase->isEnabled();
        cancelOffered = dialog->btnCancel->isVisible() && dialog->btnCancel->isEnabled();
        answered = true;
        sinceCancel.start();
        if (byEscape) {
          QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
          QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        }
      });
      watch.start();
      QTest::mouseClick(dialog->btnConnect, Qt::LeftButton);
      if (sinceCancel.isValid()) closedAfterMs = sinceCancel.elapsed();
      return true;
    });
    EXPECT_FALSE(logon.LogonDialog());
    ASSERT_TRUE(answered) << "the dialog did not answer while it waited";
    EXPECT_EQ(statusWhileWaiting, "Connecting ...");
    EXPECT_TRUE(inputsWaited);
    EXPECT_TRUE(cancelOffered);
    EXPECT_GE(closedAfterMs, 0);
    EXPECT_LT(closedAfterMs, BoundMs);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Waiting());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
  }
  // Cancel while nothing waits closes the dialog as Escape does.
  WhenModal([&](QWidget* modal) {
    if (modal != dialog) return false;
    EXPECT_TRUE(dialog->btnConnect->isEnabled());
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
    return true;
  });
  EXPECT_FALSE(logon.LogonDialog());
  EXPECT_FALSE(dialog->isVisible());
  logon.FreeLogonForm();
  TTcpSocket::Timeouts = saved;
}

// Cancel pressed as the connect completes: the server's last answer is in
// and the worker has ended before the dialog hears the Cancel. The logon
// ends cancelled all the same: the dialog rejected, logged off, no box, the
// server not remembered as a recent logon.
TEST(LogonDialog, CancelAsTheConnectCompletesEndsCancelled) {
  using fakepeer::TFakeMongoPeer;
  using fakepeer::TWireMessage;
  EnsureApp();
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  auto* dialog = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  ASSERT_NE(dialog, nullptr);
  std::atomic<bool> cancelled{false};
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) {
    if (m.CommandName() == "ping" && !cancelled.exchange(true)) {
      // Queued ahead of the worker's end: the window takes the Cancel only
      // once the answer below has been read and the worker is done.
      QMetaObject::invokeMethod(
          dialog,
          [dialog] {
            QThread::msleep(500);
            QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
          },
          Qt::QueuedConnection);
    }
    p.ReplyDoc(m, JsonToBson("{\"ok\": 1}"));
  });
  const std::string server = "127.0.0.1:" + std::to_string(peer.Port());
  bool waited = false;
  WhenModal([&](QWidget* modal) {
    if (modal != dialog) return false;
    dialog->edServer->setText("127.0.0.1");
    dialog->edtPort->setValue(peer.Port());
    dialog->cbbDatabase->setEditText("completing");
    dialog->edUsername->clear();
    dialog->edPassword->clear();
    QTest::mouseClick(dialog->btnConnect, Qt::LeftButton);
    waited = cancelled;
    return true;
  });
  EXPECT_FALSE(logon.LogonDialog());
  EXPECT_TRUE(waited);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_FALSE(dialog->Waiting());
  EXPECT_FALSE(logon.IsConnected());
  EXPECT_EQ(dialog->lblConnect->text(), "Not Connected.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
  TStringList recent;
  TMongoLogonOption().LoadServerList(recent);
  for (const std::string& name : recent) EXPECT_EQ(name.find(server), std::string::npos) << name;
  logon.FreeLogonForm();
}

// The dialog's connect asks the server whether it answers, off the window's
// thread, before the dialog closes logged on; once closed, nothing more is
// asked of the server on the window's thread.
TEST(LogonDialog, AsksNothingMoreOnceItsConnectAnswered) {
  using fakepeer::TFakeMongoPeer;
  using fakepeer::TWireMessage;
  EnsureApp();
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  auto* dialog = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  ASSERT_NE(dialog, nullptr);
  std::atomic<bool> closed{false};
  std::atomic<int> pingsBeforeClose{0}, askedAfterClose{0};
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) {
    if (closed)
      ++askedAfterClose;
    else if (m.CommandName() == "ping")
      ++pingsBeforeClose;
    p.ReplyDoc(m, JsonToBson("{\"ok\": 1}"));
  });
  bool shown = false;
  WhenModal([&](QWidget* modal) {
    if (modal != dialog) return false;
    shown = true;
    dialog->edServer->setText("127.0.0.1");
    dialog->edtPort->setValue(peer.Port());
    dialog->cbbDatabase->setEditText("answered");
    dialog->edUsername->clear();
    dialog->edPassword->clear();
    QTest::mouseClick(dialog->btnConnect, Qt::LeftButton);
    closed = true;
    return true;
  });
  EXPECT_TRUE(logon.LogonDialog());
  const int asked = askedAfterClose;
  EXPECT_TRUE(shown);
  EXPECT_GE(pingsBeforeClose, 1);
  EXPECT_EQ(asked, 0) << "the window asked the server after the dialog had closed";
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(logon.Connection().Wire);
  EXPECT_TRUE(scope.Services().Calls().empty()) << scope.Services().Calls().front().Text;
  logon.Logoff();
  logon.FreeLogonForm();
}

// The Database box's list, opened by keyboard over a typed name: the name
// stays in the box, listed or not (a database the import is to create), and
// the list is shown beside it; Escape leaves the name there and Enter logs
// on there. The list is read with the logon Connect makes, so a user kept in
// the typed database lists what it may see and is never refused in "admin";
// a server that does not list the databases says so in the list.
TEST(LogonDialog, TheDatabaseListKeepsTheTypedNameAndListsWhatTheUserMaySee) {
  REQUIRE_SERVER(testsupport::PlainServer(), plain);
  REQUIRE_SERVER(testsupport::AuthServer(), auth);
  REQUIRE_SERVER(testsupport::AdminAuthServer(), adminAuth);
  using fakepeer::TFakeMongoPeer;
  using fakepeer::TWireMessage;
  EnsureApp();
  // Logs anyone on and refuses to list the databases.
  TFakeMongoPeer refusing([](TFakeMongoPeer& p, const TWireMessage& m) {
    p.ReplyDoc(m, JsonToBson(m.CommandName() == "listDatabases"
                                 ? "{\"ok\": 0, \"code\": 13, \"errmsg\": \"not authorized on admin to list them\"}"
                                 : "{\"ok\": 1}"));
  });
  const std::string listed = testsupport::UniqueName("logonlisted");
  apptest::PyInsertNumbered(*plain_opt, listed, "c", 1);
  const std::string newdb = testsupport::UniqueName("newdb");
  testsupport::ServerInfo refuser;
  refuser.host = "127.0.0.1";
  refuser.port = refusing.Port();
  struct Case {
    const char* Name;
    testsupport::ServerInfo Server;
    std::string Typed;
    std::vector<std::string> Listed;  // among the names of the list
    bool Note;                        // the list says the server did not list them
    bool LogOn;                       // then Enter logs on there; else Cancel
  };
  // The last logon is one without a user, as the tests after this one
  // expect of the recent logons.
  const Case cases[] = {
      {"the user kept in the typed database", *auth_opt, auth_opt->database, {auth_opt->database}, false, true},
      {"a new name, the user kept in admin", *adminAuth_opt, newdb, {"admin"}, false, true},
      {"a server that does not list them", refuser, newdb, {}, true, false},
      {"a listed name, no authentication", *plain_opt, listed, {listed}, false, false},
      {"a new name, no authentication", *plain_opt, newdb, {listed}, false, true},
  };
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedServicesScope scope;
    logon.Logoff();
    logon.FreeLogonForm();
    auto* dialog = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
    ASSERT_NE(dialog, nullptr);
    QStringList items;
    QString shownWhileOpen, afterEscape, note;
    bool listOpen = false, noteChoosable = true;
    WhenModal([&](QWidget* modal) {
      if (modal != dialog) return false;
      dialog->edServer->setText(QString::fromStdString(c.Server.host));
      dialog->edtPort->setValue(c.Server.port);
      dialog->edUsername->setText(QString::fromStdString(c.Server.user));
      dialog->edPassword->setText(QString::fromStdString(c.Server.password));
      dialog->cbbDatabase->setFocus();
      dialog->cbbDatabase->lineEdit()->selectAll();
      QTest::keyClicks(dialog->cbbDatabase->lineEdit(), QString::fromStdString(c.Typed));
      QTest::keyClick(dialog->cbbDatabase, Qt::Key_Down, Qt::AltModifier);
      listOpen = dialog->cbbDatabase->view()->isVisible();
      shownWhileOpen = dialog->cbbDatabase->currentText();
      for (int i = 0; i < dialog->cbbDatabase->count(); ++i) {
        const QModelIndex index = dialog->cbbDatabase->model()->index(i, 0);
        if (!(dialog->cbbDatabase->model()->flags(index) & Qt::ItemIsEnabled)) {
          note = dialog->cbbDatabase->itemText(i);
          noteChoosable = false;
        } else {
          items << dialog->cbbDatabase->itemText(i);
        }
      }
      QTest::keyClick(dialog->cbbDatabase->view(), Qt::Key_Escape);
      afterEscape = dialog->cbbDatabase->currentText();
      if (c.LogOn) {
        QTest::keyClick(dialog->cbbDatabase->lineEdit(), Qt::Key_Return);
      } else {
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
      }
      return true;
    });
    EXPECT_EQ(logon.LogonDialog(), c.LogOn);
    EXPECT_TRUE(listOpen);
    EXPECT_EQ(shownWhileOpen.toStdString(), c.Typed);
    EXPECT_EQ(afterEscape.toStdString(), c.Typed);
    for (const std::string& name : c.Listed) EXPECT_TRUE(items.contains(QString::fromStdString(name))) << name;
    if (c.Note) {
      EXPECT_TRUE(note.startsWith("The server did not list its databases: ")) << note.toStdString();
      EXPECT_TRUE(note.contains("not authorized on admin to list them")) << note.toStdString();
      EXPECT_FALSE(noteChoosable);
    } else {
      EXPECT_TRUE(note.isEmpty()) << note.toStdString();
    }
    // Never "Logon failed" (nor any other box) for a right password.
    for (const auto& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
    if (c.LogOn) {
      EXPECT_TRUE(logon.IsConnected());
      EXPECT_EQ(logon.Connection().Database, c.Typed);
    }
    logon.Logoff();
  }
  logon.FreeLogonForm();
  apptest::DropDatabase(*plain_opt, listed);
  apptest::DropDatabase(*plain_opt, newdb);
}

// A server that answers the logon and then falls silent: each call the
// windows make (the tree's refresh, Drop Collection, the destination page's
// field lookup, the database information, a query) gives up after the
// window's time-out with a box naming the server and the time-out, and the
// window goes on.
TEST(SilentServer, EveryWindowCallCostsTheWindowsTimeOutOnly) {
  using fakepeer::TFakeMongoPeer;
  using fakepeer::TWireMessage;
  EnsureApp();
  const int32_t windowTimeout = TMainForm::ServerTimeoutMs;
  TMainForm::ServerTimeoutMs = 1500;
  struct Case {
    const char* Name;
    // Sets the window up while the server answers.
    std::function<void(TMainForm&)> Before;
    // The call on the silent server; expectations scripted by the case.
    std::function<void(TMainForm&, TScriptedUIServices&)> Call;
    const char* BoxStart;  // the box's text before the server's time-out ({server}: host:port)
    std::function<void(TMainForm&)> After;
  };
  std::unique_ptr<TWizardDlg> destPage;
  TMongoCollectionDestUIPackage destPackage;
  TMongoCollectionDestOptions destOptions;
  TTxtSourceOptions destSource;
  std::unique_ptr<TMongoCollectionDestController> dest;
  int destChanges = 0;
  QPointer<TMongoQueryForm> query;
  QString infoShown;
  const Case cases[] = {
      {"tree refresh", nullptr,
       [](TMainForm& form, TScriptedUIServices& services) {
         services.Expect("ShowError");
         form.ObjectView().RefreshItem()->trigger();
       },
       "", nullptr},
      {"Drop Collection", [](TMainForm& form) { Select(form, CollectionNode(form, "quiet_c")); },
       [](TMainForm& form, TScriptedUIServices& services) {
         services.Expect("ConfirmOk", "OK");
         services.Expect("ShowError");
         form.ObjectView().DropItem()->trigger();
       },
       "Drop collection quiet_c: ", nullptr},
      {"destination page field lookup",
       [&](TMainForm&) {
         destPage = NewPage("TSetMongoCollectionDlg");
         destPackage.Bind(destPage.get());
         dest = std::make_unique<TMongoCollectionDestController>();
         dest->SetOptions(&destOptions);
         dest->SetSourceOptions(&destSource);
         dest->Init(&destPackage);
         dest->OnChange = [&](QObject*) { ++destChanges; };
         destPage->show();
         EXPECT_GE(destPackage.CollectionBox->findText("quiet_c"), 0);
       },
       [&](TMainForm&, TScriptedUIServices& services) {
         services.Expect("ShowError");
         QLineEdit* edit = destPackage.CollectionBox->lineEdit();
         edit->setFocus();
         edit->selectAll();
         QTest::keyClicks(edit, "quiet_c");
         QTest::keyClick(edit, Qt::Key_Return);
       },
       "Collection quiet_c: ",
       [&](TMainForm&) {
         EXPECT_EQ(destChanges, 0);  // the change went no further
         EXPECT_TRUE(destPage->isVisible());
         dest.reset();
         destPage.reset();
       }},
      {"database information", nullptr,
       [&](TMainForm& form, TScriptedUIServices& services) {
         WhenModal([&](QWidget* modal) {
           auto* info = qobject_cast<TMongoInfoDlg*>(modal);
           if (!info || info->Waiting()) return false;
           infoShown = info->memInfo->toPlainText();
           info->close();
           return true;
         });
         services.Expect("ShowError");
         form.mniMongoDBInformation->trigger();
       },
       "",
       [&](TMainForm&) {
         EXPECT_TRUE(infoShown.contains("\nSystem Language: ")) << infoShown.toStdString();
         EXPECT_FALSE(infoShown.contains("Dest DB Version")) << infoShown.toStdString();
       }},
      {"query", [&](TMainForm& form) { query = form.FormManager().OpenQuery("quiet_c"); },
       [&](TMainForm&, TScriptedUIServices& services) {
         ASSERT_FALSE(query.isNull());
         query->SetQueryText("db.quiet_c.find()");
         services.Expect("ShowError");
         ASSERT_TRUE(RunQuery(*query));
       },
       // The query's own connection finds the server silent as it logs on.
       "Cannot connect to {server}: ",
       [&](TMainForm&) {
         ASSERT_FALSE(query.isNull());
         EXPECT_FALSE(query->Fetching());
         EXPECT_TRUE(query->ResultText().contains("did not answer within the socket time-out of 1500 ms"))
             << query->ResultText().toStdString();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::atomic<bool> answer{true};
    TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) {
      if (!answer) return;
      std::string reply = "{\"ok\": 1}";
      if (m.CommandName() == "listCollections")
        reply = "{\"cursor\": {\"id\": 0, \"ns\": \"quiet.$cmd.listCollections\", \"firstBatch\": "
                "[{\"name\": \"quiet_c\", \"type\": \"collection\"}]}, \"ok\": 1}";
      p.ReplyDoc(m, JsonToBson(reply));
    });
    testsupport::ServerInfo fake;
    fake.host = "127.0.0.1";
    fake.port = peer.Port();
    FakeLogon logon(fake, "quiet", true);
    TScriptedServicesScope scope;
    auto form = ShownMainForm();
    ASSERT_TRUE(TargetMongoObjectFactory->Logon().IsConnected());
    if (c.Before) c.Before(*form);
    answer = false;
    c.Call(*form, scope.Services());
    ASSERT_FALSE(scope.Services().Calls().empty());
    EXPECT_EQ(scope.Services().Calls().back().Kind, "ShowError");
    const std::string serverText = "127.0.0.1:" + std::to_string(peer.Port());
    std::string boxStart = c.BoxStart;
    if (const size_t at = boxStart.find("{server}"); at != std::string::npos) boxStart.replace(at, 8, serverText);
    EXPECT_EQ(scope.Services().Calls().back().Text,
              boxStart + "The server " + serverText + " is busy: it did not answer within the socket time-out of 1500 ms");
    EXPECT_TRUE(scope.Services().ScriptDone());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->actLogoff->isEnabled());
    if (c.After) c.After(*form);
    form.reset();
  }
  TMainForm::ServerTimeoutMs = windowTimeout;
}

// ---- the class registry of the windowed run

namespace {

// The wizard the product's registry makes for one import and, when asked,
// the class name of its UI package ("" when there is none); a failure is a
// test failure naming `what`, and no wizard.
std::unique_ptr<TObject> RegistryWizard(const std::string& convertType, const std::string& sourceType,
                                        const std::string& destType, const std::string& store,
                                        const std::string& what, std::string* packageClass = nullptr) {
  TConvertTypeOptions options;
  options.ConvertType = convertType;
  options.SourceType = sourceType;
  options.DestType = destType;
  options.SourceStoreType = store;
  std::unique_ptr<TObject> wizard;
  try {
    wizard = SessionObjectFactory()->NewWizard(options);
    if (packageClass) {
      auto package = SessionObjectFactory()->NewConvertUIPackage(options);
      *packageClass = package ? package->ClassName() : std::string();
    }
  } catch (const Exception& e) {
    ADD_FAILURE() << what << ": " << e.Message();
  }
  return wizard;
}

}  // namespace

TEST(Registry, EveryBuiltOneFileKindMakesItsWizard) {
  EnsureApp();
  TScriptedServicesScope scope;
  for (const char* type : {"Txt", "Csv", "Tsv", "Excel"}) {
    for (const char* store : {"File", "Url"}) {
      std::string packageClass;
      auto wizard = RegistryWizard("FileToMongoCollection", type, "MongoCollection", store,
                                   std::string(type) + " " + store, &packageClass);
      EXPECT_FALSE(packageClass.empty());
      auto* w = dynamic_cast<T1To1Wizard*>(wizard.get());
      ASSERT_NE(w, nullptr) << type << " " << store;
      EXPECT_EQ(w->UrlDlg() != nullptr, std::string(store) == "Url") << type;
      EXPECT_NE(w->SourceDlg(), nullptr);
      EXPECT_NE(w->DestDlg(), nullptr);
      EXPECT_NE(&w->ViewConfiguration(), nullptr);
    }
  }
  // Every file of a folder into one collection.
  for (const char* type : {"TxtSet", "CsvSet", "TsvSet"}) {
    std::string packageClass;
    auto wizard = RegistryWizard("FileSetToMongoCollection", type, "MongoCollection", "File", type,
                                 &packageClass);
    EXPECT_FALSE(packageClass.empty());
    auto* w = dynamic_cast<TNTo1Wizard*>(wizard.get());
    ASSERT_NE(w, nullptr) << type;
    EXPECT_EQ(w->SourceSetDlg()->objectName(), "OpenFolderDlg") << type;
    ASSERT_NE(w->SourceFirstDlg(), nullptr) << type;
    EXPECT_EQ(w->SourceFirstDlg()->objectName(), "OpenTxtDlg") << type;
    EXPECT_NE(w->DestDlg(), nullptr);
    EXPECT_NE(w->SummaryDlg(), nullptr);
    ASSERT_NE(w->ConvertDlg(), nullptr);
    EXPECT_EQ(w->ConvertDlg()->objectName(), "OutputAllDlg");
  }
  // Every file of a folder into a collection of its own.
  for (const char* type : {"TxtSet", "CsvSet", "TsvSet"}) {
    std::string packageClass;
    auto wizard =
        RegistryWizard("FileSetToMongoCollectionSet", type, "MongoCollectionSet", "File", type, &packageClass);
    EXPECT_EQ(packageClass, "TBatchConvertUIPackage");
    auto* w = dynamic_cast<TNToNWizard*>(wizard.get());
    ASSERT_NE(w, nullptr) << type;
    EXPECT_EQ(w->SourceSetDlg()->objectName(), "OpenFolderDlg") << type;
    EXPECT_EQ(w->DestDlg()->objectName(), "DestMongoCollectionListDlg") << type;
    ASSERT_NE(w->ItemMapDlg(), nullptr) << type;
    EXPECT_EQ(w->ItemMapDlg()->objectName(), "ItemMapDlg") << type;
    EXPECT_EQ(w->ConvertDlg()->objectName(), "OutputAllDlg");
    EXPECT_EQ(FindControl<QPushButton>(w->ConvertDlg(), "btnView")->text(), "View Last");
  }
  // The Excel kind in both many-file modes: the folder page, then the Excel
  // page on the folder's first workbook.
  const std::pair<const char*, const char*> excelModes[] = {{"FileSetToMongoCollection", "MongoCollection"},
                                                            {"FileSetToMongoCollectionSet", "MongoCollectionSet"}};
  for (const auto& [convertType, destType] : excelModes) {
    std::string packageClass;
    auto wizard = RegistryWizard(convertType, "ExcelSet", destType, "File", convertType, &packageClass);
    EXPECT_FALSE(packageClass.empty());
    auto* w = dynamic_cast<TNTo1Wizard*>(wizard.get());
    ASSERT_NE(w, nullptr) << convertType;
    EXPECT_EQ(w->SourceSetDlg()->objectName(), "OpenFolderDlg") << convertType;
    ASSERT_NE(w->SourceFirstDlg(), nullptr) << convertType;
    EXPECT_EQ(w->SourceFirstDlg()->objectName(), "OpenExcelDlg") << convertType;
  }
  // The XML and JSON pages: one file from disk or a URL, and the first file
  // of a folder.
  for (const char* type : {"Xml", "Json"}) {
    for (const char* store : {"File", "Url"}) {
      auto wizard = RegistryWizard("FileToMongoCollection", type, "MongoCollection", store,
                                   std::string(type) + " " + store);
      auto* w = dynamic_cast<T1To1Wizard*>(wizard.get());
      ASSERT_NE(w, nullptr) << type << " " << store;
      EXPECT_EQ(w->UrlDlg() != nullptr, std::string(store) == "Url") << type;
      ASSERT_NE(w->SourceDlg(), nullptr);
      EXPECT_EQ(w->SourceDlg()->objectName().toStdString(), std::string("Open") + type + "Dlg");
    }
    for (const char* convert : {"FileSetToMongoCollection"}) {
      const std::string sourceType = std::string(type) + "Set";
      auto wizard = RegistryWizard(
          convert, sourceType,
          std::string(convert) == "FileSetToMongoCollection" ? "MongoCollection" : "MongoCollectionSet", "File",
          sourceType + " " + convert);
      auto* w = dynamic_cast<TNTo1Wizard*>(wizard.get());
      ASSERT_NE(w, nullptr) << sourceType << " " << convert;
      ASSERT_NE(w->SourceFirstDlg(), nullptr) << convert;
      EXPECT_EQ(w->SourceFirstDlg()->objectName().toStdString(), std::string("Open") + type + "Dlg");
    }
  }
}

// Every (mode, source kind) pair the File menu and the source type dialog
// offer, through the product's own class registry: the wizard opens, or the
// command says that it is not in this build. As the wizard pages of a pair
// land, its row turns from NotInThisBuild to Opens.
TEST(Registry, EveryImportCommandOpensItsWizardOrSaysItIsNotInThisBuild) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shellpairs");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  TExceptionStat::CreateErrorLog();
  auto form = ShownMainForm();
  enum class Outcome { Opens, NotInThisBuild };
  using enum Outcome;
  struct Pair {
    QAction* command;
    int format;  // TXT, CSV, TSV, Excel, XML, JSON
    int origin;  // File, Url; -1: a folder (the dialog does not ask)
    const char* kind;
    Outcome outcome;
  };
  QAction* const one = form->actImportFileToCollection;
  QAction* const folder = form->actImportFolderToCollection;
  QAction* const folders = form->actImportFolderToCollections;
  const Pair pairs[] = {
      {one, 0, 0, "Txt from File", Opens},        {one, 0, 1, "Txt from Url", Opens},
      {one, 1, 0, "Csv from File", Opens},        {one, 1, 1, "Csv from Url", Opens},
      {one, 2, 0, "Tsv from File", Opens},        {one, 2, 1, "Tsv from Url", Opens},
      {one, 3, 0, "Excel from File", Opens},      {one, 3, 1, "Excel from Url", Opens},
      {one, 4, 0, "Xml from File", Opens},        {one, 4, 1, "Xml from Url", Opens},
      {one, 5, 0, "Json from File", Opens},       {one, 5, 1, "Json from Url", Opens},
      {folder, 0, -1, "Txt", Opens},              {folder, 1, -1, "Csv", Opens},
      {folder, 2, -1, "Tsv", Opens},              {folder, 3, -1, "Excel", Opens},
      {folder, 4, -1, "Xml", Opens},              {folder, 5, -1, "Json", Opens},
      {folders, 0, -1, "Txt", Opens},             {folders, 1, -1, "Csv", Opens},
      {folders, 2, -1, "Tsv", Opens},             {folders, 3, -1, "Excel", Opens},
      {folders, 4, -1, "Xml", Opens},             {folders, 5, -1, "Json", Opens},
  };
  for (const Pair& pair : pairs) {
    const std::string command = pair.command->text().toStdString() + " (" + pair.kind + ")";
    SCOPED_TRACE(command);
    scope.Services().Clear();
    bool opened = false;
    QTimer closer;
    closer.setInterval(15);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* host = qobject_cast<TWizardHost*>(QApplication::activeModalWidget());
      if (!host || !host->CurrentPage()) return;
      opened = true;
      host->CurrentPage()->Close();
    });
    closer.start();
    AnswerSourceType(pair.format, pair.origin, true);
    if (pair.outcome == NotInThisBuild) scope.Services().Expect("ShowError");
    pair.command->trigger();
    closer.stop();
    EXPECT_EQ(opened, pair.outcome == Opens);
    for (const TServiceCall& call : scope.Services().Calls())
      EXPECT_EQ(call.Text.find("Can not find class type"), std::string::npos) << call.Text;
    if (pair.outcome == NotInThisBuild) {
      ASSERT_FALSE(scope.Services().Calls().empty());
      EXPECT_EQ(scope.Services().Calls().back().Text, "\"" + command + "\" is not in this build.");
    }
  }
  // A build without a page of the pair (here the XML page taken out of the
  // registry) says so, and leaves nothing for the exception report.
  TConvertSessionObjectFactory::UnregisterCreator("TOpenXmlDlg");
  scope.Services().Clear();
  AnswerSourceType(4, 0, true);
  scope.Services().Expect("ShowError");
  one->trigger();
  RegisterBrindlecastUIClasses();
  ASSERT_FALSE(scope.Services().Calls().empty());
  EXPECT_EQ(scope.Services().Calls().back().Text,
            "\"Import from 1 File to 1 Collection (Xml from File)\" is not in this build.");
  EXPECT_FALSE(TExceptionStat::HasErrors()) << TExceptionStat::GetErrorText();
  TExceptionStat::FreeErrorLog();
  apptest::DropDatabase(server, db);
}

// ---- no display

TEST(NoDisplay, TheWindowedModeSaysSoAndEnds) {
  const std::string exe = apptest::ExePath().string();
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + exe + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  EXPECT_NE(output.find("the windowed mode needs a display"), std::string::npos) << output;
  EXPECT_NE(output.find("Usage: brindlecast session="), std::string::npos) << output;
}

// ---- the real road

TEST(RealFlow, LogonImportACsvSeeTheCollectionAndItsDocuments) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("shellflow");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string csv = (dir.path() / "cities.csv").string();
  std::string rows = "id,name,population\n";
  for (int i = 1; i <= 30; ++i)
    rows += std::to_string(i) + ",city " + std::to_string(i) + "," + std::to_string(1000 * i) + "\n";
  WriteFile(csv, rows);
  const std::string session = (dir.path() / "cities.mlf").string();

  auto form = ShownMainForm();
  ASSERT_TRUE(form->actImportFileToCollection->isEnabled());

  // File > Import from 1 File to 1 Collection > CSV / File, the wizard to the
  // end of its run, then Save Session and Close.
  AnswerSourceType(1, 0, true);
  int stage = 0;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    TWizardDlg* page = host->CurrentPage();
    auto click = [&](const char* name) { QTest::mouseClick(FindControl<QPushButton>(page, name), Qt::LeftButton); };
    switch (stage++) {
      case 0: {
        mainsteps::TypeTextFile(page, csv, true);
        click("btnNext");
        return false;
      }
      case 1: {
        auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
        EXPECT_EQ(box->currentText(), "cities");
        click("btnNext");
        return false;
      }
      case 2:
        click("btnNext");  // the summary starts the run
        return false;
      default: {
        WhenModal([&](QWidget* dialog) {
          auto* save = qobject_cast<TSessionSaveDlg*>(dialog);
          if (!save) return false;
          save->edtSessionFile->SetFileName(session);
          save->btnSave->click();
          return true;
        });
        click("btnSaveConfig");
        // Saved and unchanged: Close asks nothing.
        click("btnClose");
        return true;
      }
    }
  });
  form->actImportFileToCollection->trigger();
  EXPECT_GE(stage, 4);

  // The tree shows the collection; its data in a tab.
  QTreeWidgetItem* node = CollectionNode(*form, "cities");
  ASSERT_NE(node, nullptr);
  Select(*form, node);
  form->actViewCollection->trigger();
  ASSERT_EQ(form->FormManager().GetFormCount(), 1);
  auto* query = qobject_cast<TMongoQueryForm*>(form->FormManager().Pager().FormOfTab(0)->widget());
  ASSERT_NE(query, nullptr);
  ASSERT_TRUE(QueryEnds(*query));
  EXPECT_TRUE(query->StatusText().startsWith("First 20 records in ")) << query->StatusText().toStdString();
  EXPECT_EQ(query->ResultText().count("\"name\""), 20);
  EXPECT_EQ(apptest::CountDocs(server, db, "cities"), 30);
  const std::vector<std::string> docs = apptest::PyReadBack(server, db, "cities");
  ASSERT_EQ(docs.size(), 30u);
  EXPECT_NE(std::find(docs.begin(), docs.end(), "id=7\tname=city 7\tpopulation=7000"), docs.end())
      << ::testing::PrintToString(docs);

  // The tab renamed through its menu.
  TMDIPager& pager = form->FormManager().Pager();
  pager.PageContextPopup(form->pgcChild->tabRect(0).center());
  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TTabRenameDlg*>(modal);
    if (!dlg) return false;
    dlg->edtNewName->setText("Cities");
    QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
    return true;
  });
  pager.RenameItem()->trigger();
  EXPECT_EQ(form->pgcChild->tabText(0), "Cities");

  // The saved session opens at its summary page.
  ASSERT_TRUE(fs::exists(session));
  bool atSummary = false;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    atSummary = host->CurrentPage() && host->CurrentPage()->objectName().contains("Summary");
    host->CurrentPage()->Close();
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  form->actOpenFileToCollectionSession->trigger();
  EXPECT_TRUE(atSummary);

  // Logoff closes the tab and disables the commands.
  form->actLogoff->trigger();
  EXPECT_EQ(form->FormManager().GetFormCount(), 0);
  EXPECT_FALSE(form->actImportFileToCollection->isEnabled());
  EXPECT_FALSE(form->actQuery->isEnabled());
  apptest::DropDatabase(server, db);
}

// ---- the XML and JSON pages through the main window, against the server

namespace {

struct TTreeFlowSteps {
  int Format = 4;  // XML 4, JSON 5 in the source type dialog
  int Origin = 0;  // File 0, Url 1
  std::function<void(TWizardDlg*)> Url;     // fills the URL page (Url origin)
  std::function<void(TWizardDlg*)> Source;  // fills the source page
  std::string Collection;
  std::function<void(TWizardDlg*)> Dest;  // more on the destination page
  std::string Session;                    // saved from the run page
};

// File > Import from 1 File to 1 Collection through every page by its
// name, the run, Save Session and Close. Answers the pages seen in order.
std::vector<std::string> RunTreeImport(TMainForm& form, const TTreeFlowSteps& steps) {
  std::vector<std::string> seen;
  AnswerSourceType(steps.Format, steps.Origin, true);
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host || !host->CurrentPage()) return false;
    TWizardDlg* page = host->CurrentPage();
    const std::string name = page->objectName().toStdString();
    if (!seen.empty() && seen.back() == name && name != "OutputDlg") {
      ADD_FAILURE() << "the wizard stays on " << name;
      page->Close();
      return true;
    }
    seen.push_back(name);
    auto click = [&](const char* button) { QTest::mouseClick(FindControl<QPushButton>(page, button), Qt::LeftButton); };
    if (name == "OpenUrlDlg") {
      steps.Url(page);
    } else if (name == "OpenXmlDlg" || name == "OpenJsonDlg") {
      steps.Source(page);
    } else if (name == "SetMongoCollectionDlg") {
      auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
      box->lineEdit()->setFocus();
      box->lineEdit()->selectAll();
      QTest::keyClicks(box->lineEdit(), QString::fromStdString(steps.Collection));
      QTest::keyClick(box->lineEdit(), Qt::Key_Return);
      if (steps.Dest) steps.Dest(page);
    } else if (name == "OutputDlg") {
      WhenModal([&](QWidget* dialog) {
        auto* save = qobject_cast<TSessionSaveDlg*>(dialog);
        if (!save) return false;
        save->edtSessionFile->SetFileName(steps.Session);
        save->btnSave->click();
        return true;
      });
      click("btnSaveConfig");
      click("btnClose");
      return true;
    }
    click("btnNext");  // on the summary it starts the run
    return false;
  });
  form.actImportFileToCollection->trigger();
  return seen;
}

// Types the file into the page's box as the user would.
void TypeFile(TWizardDlg* page, const std::string& file) {
  auto* box = FindControl<TFilenameComboEdit>(page, "edtDataFile");
  box->LineEdit()->setFocus();
  box->LineEdit()->selectAll();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString(file));
  QTest::keyClick(box->LineEdit(), Qt::Key_Return);
}

// The user picks a sub-level.
void PickSublevel(TWizardDlg* page, const QString& level) {
  auto* box = FindControl<QComboBox>(page, "cbbSublevel");
  const int at = box->findText(level);
  box->setCurrentIndex(at);
  Q_EMIT box->activated(at);
}

std::string CurrentNodePath(QTreeWidget* tree) {
  std::string path;
  for (QTreeWidgetItem* node = tree->currentItem(); node; node = node->parent())
    path = node->text(0).toStdString() + (path.empty() ? "" : "|" + path);
  return path;
}

// Opens the saved session from the main window: it must start at the
// summary; answers the source page's tree path of the current node.
std::string OpenSavedSession(TMainForm& form, TScriptedServicesScope& scope, const std::string& session) {
  bool atSummary = false;
  std::string path;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    atSummary = host->CurrentPage() && host->CurrentPage()->objectName().contains("Summary");
    if (auto* tree = host->findChild<QTreeWidget*>("tvNodes")) {
      path = CurrentNodePath(tree);
      // The tree is open down to the saved node.
      for (QTreeWidgetItem* node = tree->currentItem(); node; node = node->parent())
        if (node->parent()) EXPECT_TRUE(node->parent()->isExpanded()) << node->text(0).toStdString();
    }
    host->CurrentPage()->Close();
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  form.actOpenFileToCollectionSession->trigger();
  EXPECT_TRUE(atSummary);
  return path;
}

// The saved session run by the executable into another database.
std::vector<std::string> RerunSession(const testsupport::ServerInfo& server, const std::string& session,
                                      const std::string& database, const std::string& collection,
                                      const fs::path& dir) {
  apptest::RunResult r =
      apptest::RunExe({"session=" + session, "logfile=" + (dir / (database + ".log")).string(), "Host=" + server.host,
                       "Port=" + std::to_string(server.port), "Database=" + database},
                      dir);
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(dir / (database + ".log"));
  return apptest::PyReadBack(server, database, collection);
}

}  // namespace

TEST(RealFlow, XmlAndJsonFilesThroughTheMainWindowAndTheirSavedSessions) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("treeflow");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  TempDir dir;
  treefixtures::WriteAll(dir.path());
  auto form = ShownMainForm();

  // XML / File: catalog.xml, the book chosen at once, sub-level 2.
  TTreeFlowSteps xml;
  xml.Format = 4;
  xml.Collection = "books";
  xml.Session = (dir / "books.mlf").string();
  xml.Source = [&](TWizardDlg* page) {
    TypeFile(page, (dir / "catalog.xml").string());
    EXPECT_EQ(CurrentNodePath(FindControl<QTreeWidget>(page, "tvNodes")), "<catalog>|<book>");
    PickSublevel(page, "2");
  };
  // The server takes no "." in a field name: the price's fields are renamed
  // in the field map as a user would.
  xml.Dest = [&](TWizardDlg* page) {
    auto* grid = FindControl<TGrid>(page, "grdFields");
    ASSERT_EQ(grid->rowCount(), 5);
    for (int row = 0; row < grid->rowCount(); ++row)
      if (grid->item(row, 2)->text().contains('.')) grid->item(row, 2)->setText(grid->item(row, 2)->text().replace('.', '_'));
  };
  EXPECT_EQ(RunTreeImport(*form, xml), (std::vector<std::string>{"OpenXmlDlg", "SetMongoCollectionDlg",
                                                                   "SimpleSummaryDlg", "OutputDlg"}));
  const std::vector<std::string> books = apptest::PyReadBack(server, db, "books");
  EXPECT_EQ(books, (std::vector<std::string>{
                       "title=Dune\tauthor=Herbert\tyear=1965\tprice_amount=9.5\tprice_currency=EUR",
                       "title=Emma\tauthor=Austen\tyear=1815\tprice_amount=7.25\tprice_currency=EUR",
                       "title=Ulysses\tauthor=Joyce\tyear=1922\tprice_amount=12\tprice_currency=EUR"}));
  // Typed: the years and amounts are numbers, the titles strings.
  EXPECT_EQ(apptest::CountDocs(server, db, "books", "{\"year\": {\"$type\": \"number\"}}"), 3);
  EXPECT_EQ(apptest::CountDocs(server, db, "books", "{\"price_amount\": {\"$type\": \"number\"}}"), 3);
  EXPECT_EQ(apptest::CountDocs(server, db, "books", "{\"title\": {\"$type\": \"string\"}}"), 3);
  const std::string savedXml = apptest::ReadText(xml.Session);
  EXPECT_NE(savedXml.find("DataItem=<catalog>|<book>"), std::string::npos) << savedXml;
  EXPECT_NE(savedXml.find("Sublevel=2"), std::string::npos) << savedXml;
  EXPECT_NE(savedXml.find("SourceFields=title|author|year|price.amount|price.currency\r\n"), std::string::npos)
      << savedXml;
  EXPECT_EQ(RerunSession(server, xml.Session, db + "_x", "books", dir.path()), books);
  EXPECT_EQ(OpenSavedSession(*form, scope, xml.Session), "<catalog>|<book>");

  // JSON / File: the items document, "items" chosen at once.
  TTreeFlowSteps json;
  json.Format = 5;
  json.Collection = "items";
  json.Session = (dir / "items.mlf").string();
  json.Source = [&](TWizardDlg* page) {
    TypeFile(page, (dir / "items.json").string());
    EXPECT_EQ(CurrentNodePath(FindControl<QTreeWidget>(page, "tvNodes")), "{}|items");
    EXPECT_EQ(FindControl<QLabel>(page, "lblValueNode")->text(), "items");
  };
  EXPECT_EQ(RunTreeImport(*form, json), (std::vector<std::string>{"OpenJsonDlg", "SetMongoCollectionDlg",
                                                                    "SimpleSummaryDlg", "OutputDlg"}));
  const std::vector<std::string> items = apptest::PyReadBack(server, db, "items");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].rfind("id=1\tname=Dune\tprice=", 0), 0u) << items[0];
  EXPECT_EQ(apptest::CountDocs(server, db, "items", "{\"id\": {\"$type\": \"number\"}}"), 3);
  EXPECT_NE(apptest::ReadText(json.Session).find("DataItem={}|items"), std::string::npos);
  EXPECT_NE(apptest::ReadText(json.Session).find("SourceFields=id|name|price\r\n"), std::string::npos)
      << apptest::ReadText(json.Session);
  EXPECT_EQ(RerunSession(server, json.Session, db + "_j", "items", dir.path()), items);
  EXPECT_EQ(OpenSavedSession(*form, scope, json.Session), "{}|items");

  // JSON / Url: the lines file downloaded from a loopback server first.
  testhttp::LocalHttpServer http;
  http.Add("/feeds/lines.json", {200, apptest::ReadText(dir / "lines.json"), testhttp::Mode::Whole, ""});
  TTreeFlowSteps url;
  url.Format = 5;
  url.Origin = 1;
  url.Collection = "feed";
  url.Session = (dir / "feed.mlf").string();
  url.Url = [&](TWizardDlg* page) {
    FindControl<QLineEdit>(page, "edtUrl")->setText(QString::fromStdString(http.Url("/feeds/lines.json")));
    QTest::mouseClick(FindControl<QPushButton>(page, "btnSaveFile"), Qt::LeftButton);
  };
  url.Source = [&](TWizardDlg* page) {
    EXPECT_EQ(http.Requests("/feeds/lines.json"), 1);
    EXPECT_EQ(CurrentNodePath(FindControl<QTreeWidget>(page, "tvNodes")), "[]");
  };
  EXPECT_EQ(RunTreeImport(*form, url), (std::vector<std::string>{"OpenUrlDlg", "OpenJsonDlg", "SetMongoCollectionDlg",
                                                                   "SimpleSummaryDlg", "OutputDlg"}));
  const std::vector<std::string> feed = apptest::PyReadBack(server, db, "feed");
  ASSERT_EQ(feed.size(), 6u);
  EXPECT_EQ(feed[0].rfind("id=1\tname=item 1\ttags=", 0), 0u) << feed[0];

  form->actLogoff->trigger();
  for (const std::string& name : {db, db + "_x", db + "_j"}) apptest::DropDatabase(server, name);
}

TEST(RealFlow, JsonFilesOfAFolderIntoOneCollection) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("treefolder");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  TempDir dir;
  treefixtures::WriteAll(dir.path());
  const fs::path folder = dir / "folder";
  auto form = ShownMainForm();
  ASSERT_TRUE(form->actImportFolderToCollection->isEnabled());

  AnswerSourceType(5, -1, true);  // JSON
  std::vector<std::string> seen;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host || !host->CurrentPage()) return false;
    TWizardDlg* page = host->CurrentPage();
    const std::string name = page->objectName().toStdString();
    if (!seen.empty() && seen.back() == name) {
      ADD_FAILURE() << "the wizard stays on " << name;
      page->Close();
      return true;
    }
    seen.push_back(name);
    auto click = [&](const char* button) { QTest::mouseClick(FindControl<QPushButton>(page, button), Qt::LeftButton); };
    if (name == "OpenFolderDlg") {
      QLineEdit* edit = FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->LineEdit();
      edit->setFocus();
      QTest::keyClicks(edit, QString::fromStdString(folder.string()));
      QTest::keyClick(edit, Qt::Key_Return);
    } else if (name == "OpenJsonDlg") {
      // The folder's first file, read as the one-file page reads it.
      auto* box = FindControl<TFilenameComboEdit>(page, "edtDataFile");
      EXPECT_FALSE(box->isEnabled());
      EXPECT_EQ(box->FileName(), (folder / "part1.json").string());
      EXPECT_EQ(CurrentNodePath(FindControl<QTreeWidget>(page, "tvNodes")), "[]");
      EXPECT_EQ(FindControl<QLabel>(page, "lblRows")->text(), "3 Rows");
    } else if (name == "SetMongoCollectionDlg") {
      auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
      box->lineEdit()->setFocus();
      box->lineEdit()->selectAll();
      QTest::keyClicks(box->lineEdit(), "parts");
      QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    } else if (name == "OutputAllDlg") {
      const QString memo = FindControl<QPlainTextEdit>(page, "memOutput")->toPlainText();
      EXPECT_TRUE(memo.contains("Total 2 files")) << memo.toStdString();
      scope.Services().Expect("Confirm", "No");  // not saved
      click("btnClose");
      return true;
    }
    click("btnNext");  // on the summary it starts the run
    return false;
  });
  form->actImportFolderToCollection->trigger();
  EXPECT_EQ(seen, (std::vector<std::string>{"OpenFolderDlg", "OpenJsonDlg", "SetMongoCollectionDlg",
                                            "SimpleSummaryDlg", "OutputAllDlg"}));
  const std::vector<std::string> parts = apptest::PyReadBack(server, db, "parts");
  ASSERT_EQ(parts.size(), 6u) << ::testing::PrintToString(parts);
  for (int i = 1; i <= 6; ++i) {
    const std::string row = "id=" + std::to_string(i) + "\tname=item " + std::to_string(i) + "\t";
    EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [&](const std::string& p) { return p.rfind(row, 0) == 0; }))
        << row;
  }
  form->actLogoff->trigger();
  apptest::DropDatabase(server, db);
}

// ---- the launcher and the exception report on the real road

TEST(RealFlow, LauncherImportsSelectTaskReopensAndARunWithAnErrorIsReported) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("launcher");
  FakeLogon logon(server, db, true);
  TScriptedServicesScope scope;
  testhttp::LocalHttpServer site;
  site.Add("/report_exception.php", {200, "<p>Thank you</p>"});
  setenv("BRINDLECAST_WEB_SITE", site.Url("").c_str(), 1);
  TempDir dir;
  const std::string csv = (dir.path() / "towns.csv").string();
  std::string rows = "id,name\n";
  for (int i = 1; i <= 12; ++i) rows += std::to_string(i) + ",town " + std::to_string(i) + "\n";
  WriteFile(csv, rows);
  const std::string session = (dir.path() / "towns.mlf").string();
  TAppSettings::ShowLaunch = true;

  // After the logon the launcher opens once; "1 File To 1 Collection" runs
  // the one-file wizard (CSV), which saves its session.
  int launchers = 0;
  WhenModal([&](QWidget* modal) {
    auto* launcher = qobject_cast<TStartTaskDlg*>(modal);
    if (!launcher) return false;
    ++launchers;
    QTest::mouseClick(launcher->lblFileToCollection, Qt::LeftButton);
    return true;
  });
  AnswerSourceType(1, 0, true);
  int stage = 0;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    TWizardDlg* page = host->CurrentPage();
    auto click = [&](const char* name) { QTest::mouseClick(FindControl<QPushButton>(page, name), Qt::LeftButton); };
    switch (stage++) {
      case 0: {
        auto* file = FindControl<TFilenameComboEdit>(page, "edtDataFile");
        file->SetFileName(csv);
        auto* header = FindControl<QCheckBox>(page, "chkHeader");
        if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
        click("btnNext");
        return false;
      }
      case 1:
      case 2:
        click("btnNext");  // the collection, then the summary starts the run
        return false;
      default:
        WhenModal([&](QWidget* dialog) {
          auto* save = qobject_cast<TSessionSaveDlg*>(dialog);
          if (!save) return false;
          save->edtSessionFile->SetFileName(session);
          save->btnSave->click();
          return true;
        });
        click("btnSaveConfig");
        click("btnClose");
        return true;
    }
  });
  auto form = ShownMainForm();
  ASSERT_TRUE(WaitUntil([&] { return launchers == 1; }, 20000, "the launcher after the run from the launcher"));
  EXPECT_GE(stage, 4);
  form->OnStartTask();  // shown again in the same run: no second launcher
  EXPECT_EQ(launchers, 1);
  ASSERT_EQ(apptest::CountDocs(server, db, "towns"), 12);
  const std::vector<std::string> docs = apptest::PyReadBack(server, db, "towns");

  // The saved session from the command line: the same documents.
  ASSERT_TRUE(fs::exists(session));
  apptest::DropDatabase(server, db);
  apptest::RunResult r = apptest::RunExe({"session=" + session, "logfile=" + (dir.path() / "cmd.log").string(),
                                          "Host=" + server.host, "Port=" + std::to_string(server.port),
                                          "Database=" + db},
                                         dir.path());
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(dir.path() / "cmd.log");
  EXPECT_EQ(apptest::PyReadBack(server, db, "towns"), docs);

  // "Select Task" lists the session; its entry opens it at the summary. A
  // run during which an error line reaches the "Global" log ends with the
  // report, which sends to the site on request.
  TExceptionStat::CreateErrorLog();
  scope.Services().Expect("ShowExceptionReport", "window");
  bool listed = false, atSummary = false, reported = false, replied = false;
  // The faults the report is opened for: the run's, not what was logged
  // before it.
  std::string reportedFaults;
  WhenModal([&](QWidget* modal) {
    auto* launcher = qobject_cast<TStartTaskDlg*>(modal);
    if (!launcher) return false;
    QAction* entry = nullptr;
    for (QAction* a : launcher->pmFileToCollectionSessions->actions())
      if (a->data().toString().toStdString() == session) entry = a;
    listed = entry != nullptr;
    if (entry) entry->trigger();
    return true;
  });
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    TWizardDlg* page = host->CurrentPage();
    atSummary = page->objectName().contains("Summary");
    // A fault logged before the run is not the run's; one during it is.
    TLog::GetGlobalLogger().Error("A fault before the run");
    TIterativeConverter::RecordHook = [](int32_t loop) {
      if (loop == 1) TLog::GetGlobalLogger().Error("A fault the run did not expect");
    };
    QTest::mouseClick(FindControl<QPushButton>(page, "btnNext"), Qt::LeftButton);
    TIterativeConverter::RecordHook = nullptr;
    QTest::mouseClick(FindControl<QPushButton>(host->CurrentPage(), "btnClose"), Qt::LeftButton);
    return true;
  });
  WhenModal([&](QWidget* modal) {
    auto* report = qobject_cast<TExceptionReportDlg*>(modal);
    if (!report) return false;
    reported = report->lblMessage->text() == "Convert Has Exception.";
    reportedFaults = TExceptionStat::GetErrorText();
    WhenModal([&](QWidget* reply) {
      auto* browser = qobject_cast<TWebBrowserForm*>(reply);
      if (!browser) return false;
      replied = browser->WebBrowser->toPlainText().contains("Thank you");
      browser->close();
      return true;
    });
    QTest::mouseClick(report->OKBtn, Qt::LeftButton);
    return true;
  });
  QTest::mouseClick(form->btnTaskList, Qt::LeftButton);
  EXPECT_TRUE(listed);
  EXPECT_TRUE(atSummary);
  EXPECT_TRUE(reported);
  EXPECT_TRUE(replied);
  EXPECT_NE(reportedFaults.find("A fault the run did not expect"), std::string::npos) << reportedFaults;
  EXPECT_EQ(reportedFaults.find("A fault before the run"), std::string::npos) << reportedFaults;
  const std::vector<testhttp::Request> posts = site.Log();
  ASSERT_EQ(posts.size(), 1u);
  bool message = false;
  for (const auto& part : posts[0].parts) message = message || (part.name == "msg" && part.value == "Convert Has Exception.");
  EXPECT_TRUE(message);
  EXPECT_EQ(apptest::CountDocs(server, db, "towns"), 24);  // the session appends

  TExceptionStat::FreeErrorLog();
  TAppSettings::ShowLaunch = false;
  unsetenv("BRINDLECAST_WEB_SITE");
  form->actLogoff->trigger();
  apptest::DropDatabase(server, db);
}

// ---- failures of the user's data and surroundings

// A session file that cannot be read, one naming a source file that is
// gone, and a server that stops answering while the destination page asks
// it: each gives an error box naming the file or the server, never the
// exception report, and a session that did not open stays out of the recent
// lists (of the session kind and of the launcher).
TEST(UserErrors, DamagedSessionsMissingSourcesAndSilentServersShowTheirErrorBox) {
  using fakepeer::TFakeMongoPeer;
  using fakepeer::TWireMessage;
  EnsureApp();
  const int32_t windowTimeout = TMainForm::ServerTimeoutMs;
  TMainForm::ServerTimeoutMs = 1500;
  // The peer answers `budget` more requests (all while it is negative).
  std::atomic<int> budget{-1}, requests{0};
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) {
    ++requests;
    if (budget == 0) return;
    if (budget > 0) --budget;
    std::string reply = "{\"ok\": 1}";
    if (m.CommandName() == "listCollections" || m.CommandName() == "find" || m.CommandName() == "aggregate")
      reply = "{\"cursor\": {\"id\": 0, \"ns\": \"quiet.x\", \"firstBatch\": []}, \"ok\": 1}";
    p.ReplyDoc(m, JsonToBson(reply));
  });
  testsupport::ServerInfo fake;
  fake.host = "127.0.0.1";
  fake.port = peer.Port();
  FakeLogon logon(fake, "quiet", true);
  TScriptedServicesScope scope;
  TExceptionStat::CreateErrorLog();
  TempDir dir;
  const std::string csv = (dir.path() / "towns.csv").string();
  WriteFile(csv, "id,name,size\n1,Ash,10\n2,Elm,20\n");
  auto session = [&](const std::string& name, const std::string& keys) {
    const std::string file = (dir.path() / name).string();
    WriteFile(file,
              "[Import]\nConvertType=FileToMongoCollection\nSourceType=Csv\nDestType=MongoCollection\n"
              "SourceStoreType=File\nSourceDelimiter=,\nSourceHeader=-1\nCollection=towns\nDestFields=id|name|size\n" +
                  keys);
    return file;
  };
  const std::string damaged = session("damaged.mlf", "SourceFile=" + csv + "\nColumns=1|2|99|x|-5|\n");
  const std::string missing = (dir.path() / "gone.csv").string();
  const std::string noSource = session("nosource.mlf", "SourceFile=" + missing + "\n");
  // Damaged files: cut before the source, binary, a type this program does
  // not know, and a folder session without its folder.
  const std::string truncated = session("truncated.mlf", "");
  const std::string binary = (dir.path() / "binary.mlf").string();
  std::string bytes(48, '\0');
  bytes.replace(0, 4, "\x7f" "ELF");
  WriteFile(binary, bytes + "/Source" + std::string(1, '\0') + "\x03>");
  const std::string unknownType = (dir.path() / "unknown.mlf").string();
  WriteFile(unknownType, "[Import]\nConvertType=FileToMongoCollection\nSourceType=Parquet\nDestType=MongoCollection\n"
                         "SourceFile=" + csv + "\nCollection=towns\n");
  // Cut where a disk filled, after its source and before its collection.
  const std::string noCollection = (dir.path() / "nocollection.mlf").string();
  WriteFile(noCollection, "[Import]\nConvertType=FileToMongoCollection\nSourceType=Csv\nDestType=MongoCollection\n"
                          "SourceStoreType=File\nSourceFile=" + csv + "\nSourceDelimiter=,\nSourceHeader=-1\nColl");
  const std::string noFolder = (dir.path() / "nofolder.mlm").string();
  WriteFile(noFolder, "[Import]\nConvertType=FileSetToMongoCollection\nSourceType=CsvSet\nDestType=MongoCollection\n"
                      "DataFolder=\nFilter=*.csv\nCollection=towns\n");
  TMRUList recent;
  recent.SetSubKey("Software\\Quenlark\\Brindlecast\\FileToCollectionSessions");
  recent.Clear();
  recent.Add(truncated);
  recent.Add(damaged);
  recent.Add((dir.path() / "earlier.mlf").string());
  const TStringList before = recent.Items();

  auto form = ShownMainForm();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().IsConnected());
  struct Case {
    std::string Name;
    std::function<void()> Act;
    std::vector<std::string> Named;  // the error box names these
  };
  const std::string server = "127.0.0.1:" + std::to_string(peer.Port());
  // File > Open Session of one file.
  auto opened = [&](const std::string& file) {
    return [&, file] {
      scope.Services().Expect("OpenFileDialog", file);
      scope.Services().Expect("ShowError");
      if (file.ends_with(".mlm")) form->actOpenFolderToCollectionSession->trigger();
      else form->actOpenFileToCollectionSession->trigger();
    };
  };
  const Case cases[] = {
      {"truncated session", opened(truncated), {truncated, "the key \"SourceFile\" is missing from [Import]"}},
      {"binary file", opened(binary), {binary, "it is no File To Collection Session file: it holds binary data"}},
      {"unknown source type",
       opened(unknownType),
       {unknownType, "the key \"SourceType\" in [Import] holds \"Parquet\", which is no source type"}},
      {"folder session without its folder", opened(noFolder), {noFolder, "the key \"DataFolder\" in [Import] is empty"}},
      {"session cut before its collection",
       opened(noCollection),
       {noCollection, "the key \"Collection\" is missing from [Import]"}},
      {"truncated session by the launcher's recent menu, which stays open",
       [&] {
         scope.Services().Expect("ShowError");
         bool stayed = false;
         WhenModal([&](QWidget* modal) {
           auto* launcher = qobject_cast<TStartTaskDlg*>(modal);
           if (!launcher) return false;
           for (QAction* a : launcher->pmFileToCollectionSessions->actions())
             if (a->data().toString().toStdString() == truncated) a->trigger();
           stayed = launcher->isVisible();
           launcher->reject();
           return true;
         });
         form->DialogFactory().ShowStartTask();
         EXPECT_TRUE(stayed);
       },
       {truncated, "the key \"SourceFile\" is missing from [Import]"}},
      {"damaged session by File > Open Session",
       [&] {
         scope.Services().Expect("OpenFileDialog", damaged);
         scope.Services().Expect("ShowError");
         form->actOpenFileToCollectionSession->trigger();
       },
       {damaged, "'x' is not a valid integer value"}},
      {"damaged session by the launcher's recent menu",
       [&] {
         scope.Services().Expect("ShowError");
         WhenModal([&](QWidget* modal) {
           auto* launcher = qobject_cast<TStartTaskDlg*>(modal);
           if (!launcher) return false;
           for (QAction* a : launcher->pmFileToCollectionSessions->actions())
             if (a->data().toString().toStdString() == damaged) a->trigger();
           EXPECT_TRUE(launcher->isVisible());
           launcher->reject();
           return true;
         });
         form->DialogFactory().ShowStartTask();
       },
       {damaged, "'x' is not a valid integer value"}},
      {"damaged session by the launcher's Session link, which stays open",
       [&] {
         scope.Services().Expect("OpenFileDialog", damaged);
         scope.Services().Expect("ShowError");
         bool stayed = false;
         WhenModal([&](QWidget* modal) {
           auto* launcher = qobject_cast<TStartTaskDlg*>(modal);
           if (!launcher) return false;
           QTest::mouseClick(launcher->lblSessionFileToCollection, Qt::LeftButton);
           stayed = launcher->isVisible();
           launcher->reject();
           return true;
         });
         form->DialogFactory().ShowStartTask();
         EXPECT_TRUE(stayed);
       },
       {damaged, "'x' is not a valid integer value"}},
      {"session whose source file is gone",
       [&] {
         scope.Services().Expect("OpenFileDialog", noSource);
         scope.Services().Expect("ShowError");
         form->actOpenFileToCollectionSession->trigger();
       },
       {noSource, missing}},
      {"server silent on the destination page, after each request a change of the collection makes",
       [&] {
         AnswerSourceType(1, 0, true);
         int stage = 0;
         WhenModal([&](QWidget* modal) {
           auto* host = qobject_cast<TWizardHost*>(modal);
           if (!host) return false;
           TWizardDlg* page = host->CurrentPage();
           if (stage++ == 0) {
             mainsteps::TypeTextFile(page, csv, false);
             QTest::mouseClick(FindControl<QPushButton>(page, "btnNext"), Qt::LeftButton);
             return false;
           }
           auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
           // Tab leaves the box with the name typed; Return would go on to
           // the summary page, as the page's default button.
           auto rename = [&](const QString& name) {
             box->setFocus();
             box->lineEdit()->selectAll();
             QTest::keyClicks(box, name);
             QTest::keyClick(box, Qt::Key_Tab);
             ASSERT_TRUE(page->isVisible()) << "the page went on after " << name.toStdString();
           };
           const int first = requests;
           rename("answered");
           const int asked = requests - first;
           EXPECT_GT(asked, 0);
           for (int k = 0; k < asked; ++k) {
             scope.Services().Expect("ShowError");
             budget = k;
             rename(QString("silent%1").arg(k));
             budget = -1;
           }
           host->close();
           return true;
         });
         form->actImportFileToCollection->trigger();
       },
       {server, "did not answer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    scope.Services().Clear();
    c.Act();
    EXPECT_TRUE(scope.Services().ScriptDone());
    bool boxed = false;
    for (const TServiceCall& call : scope.Services().Calls()) {
      EXPECT_NE(call.Kind, "ShowExceptionReport") << call.Text;
      if (call.Kind != "ShowError") continue;
      boxed = true;
      for (const std::string& named : c.Named) EXPECT_NE(call.Text.find(named), std::string::npos) << call.Text;
      // A plain reason: no name of a program's table, no empty file name.
      EXPECT_EQ(call.Text.find("ItemType/DlgType"), std::string::npos) << call.Text;
      EXPECT_EQ(call.Text.find("TConvertSessionObjectFactory"), std::string::npos) << call.Text;
      EXPECT_FALSE(call.Text.ends_with("Can not find file: ")) << call.Text;
    }
    EXPECT_TRUE(boxed);
    EXPECT_FALSE(TExceptionStat::HasErrors()) << TExceptionStat::GetErrorText();
    EXPECT_EQ(recent.Items(), before);
    EXPECT_TRUE(form->isVisible());
  }
  TExceptionStat::FreeErrorLog();
  form.reset();
  TMainForm::ServerTimeoutMs = windowTimeout;
}

// ---- the start-up

// On a first start with a site that knows a newer version, the answer comes
// while the logon dialog is open: "Upgrade Notify" waits until the logon and
// then the launcher are closed, and opens over the main window, in front.
TEST(StartUp, TheUpdateNoticeWaitsForTheLogonAndTheLauncherThenOpensOverTheMainWindow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  EnsureApp();
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  testhttp::LocalHttpServer site;
  const char* oldSite = std::getenv("BRINDLECAST_WEB_SITE");
  const std::string keptSite = oldSite ? oldSite : "";
  setenv("BRINDLECAST_WEB_SITE", site.Url("").c_str(), 1);
  const std::string versionPath = "/versioncheck.php?product=Brindlecast&version=" + GetFileVersion(GetAppExeFile());
  site.Add(versionPath, {200, "99.1"});
  const char* key = "Software\\Quenlark\\Brindlecast";
  WriteRegString(key, "NotNotifyUpdate", "");
  WriteRegString(key, "CheckUpdateDate", "");
  const bool launch = TAppSettings::ShowLaunch;
  TAppSettings::ShowLaunch = true;

  auto noNotice = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TNotifyUpdateDlg*>(w) && w->isVisible()) return false;
    return true;
  };
  bool heldInLogon = false, heldInLauncher = false, overMain = false, inFront = false;
  std::string title;
  auto form = std::make_unique<TMainForm>();
  TNotifyUpdateDlg::NotifyUpdate();  // as the run starts it, before the windows
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TMongoLogonForm*>(modal);
    if (!dlg) return false;
    // The site's answer arrives while the logon is open.
    QElapsedTimer waited;
    waited.start();
    while ((site.Requests(versionPath) == 0 || RunningShellWork() > 0) && waited.elapsed() < 10000) QTest::qWait(10);
    QTest::qWait(100);
    heldInLogon = site.Requests(versionPath) == 1 && noNotice();
    dlg->edServer->setText(QString::fromStdString(server.host));
    dlg->edtPort->setValue(server.port);
    dlg->cbbDatabase->setEditText("startupnotice");
    QTest::mouseClick(dlg->btnConnect, Qt::LeftButton);
    return true;
  });
  WhenModal([&](QWidget* modal) {
    auto* launcher = qobject_cast<TStartTaskDlg*>(modal);
    if (!launcher) return false;
    heldInLauncher = noNotice();
    launcher->btnClose->click();
    return true;
  });
  WhenModal([&](QWidget* modal) {
    auto* notice = qobject_cast<TNotifyUpdateDlg*>(modal);
    if (!notice) return false;
    title = notice->windowTitle().toStdString();
    overMain = notice->parentWidget() == form.get();
    inFront = QApplication::activeModalWidget() == notice;
    notice->btnClose->click();
    return true;
  });
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return !title.empty(); }, 20000, "the update notice"));
  EXPECT_TRUE(heldInLogon);
  EXPECT_TRUE(heldInLauncher);
  EXPECT_EQ(title, "Upgrade Notify");
  EXPECT_TRUE(overMain);
  EXPECT_TRUE(inFront);
  EXPECT_EQ(ReadRegString(key, "CheckUpdateDate").size(), 8u);
  form.reset();
  logon.Logoff();
  logon.FreeLogonForm();
  TAppSettings::ShowLaunch = launch;
  WriteRegString(key, "NotNotifyUpdate", "0");
  if (oldSite) {
    setenv("BRINDLECAST_WEB_SITE", keptSite.c_str(), 1);
  } else {
    unsetenv("BRINDLECAST_WEB_SITE");
  }
}
