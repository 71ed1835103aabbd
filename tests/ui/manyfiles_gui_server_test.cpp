// Many files into one collection: the batch outputers of the run page, the
// folder choice page with its real controller, the N-to-1 wizard's folder
// Next, and the real road from the main window into the local server with
// the saved session run again from the command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FakeLogon.h"
#include "GuiChecks.h"
#include "ProductTestApp.h"
#include "FolderFixtures.h"
#include "LongLines.h"
#include "StoredXlsx.h"
#include "ModalSteps.h"
#include "NameSweep.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UDateTimeUtil.h"
#include "core/UIniFile.h"
#include "core/URttiUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "mongo/UMongoLogon.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/mongo/UMapFieldsDlg.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/framework/UWizardHost.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"
#include "sources/UXmlDocCache.h"
#include "ui/framework/UBalloonHint.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UGrid.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "ui/source/UFolderChoiceController.h"
#include "ui/wizards/UGridBatchOutputer.h"
#include "ui/wizards/UNItemConvertSessionExecuteController.h"
#include "ui/wizards/UProgressBatchOutputer.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// ---- batch outputers

struct TItemResult {
  const char* Name;
  const char* Status;
  int32_t Rows;
  const char* Dest;
};

// One item as the session executor reports it.
void Report(TBatchOutputer& out, const TItemResult& item) {
  out.SelectItem(item.Name);
  out.SetStatus(item.Status);
  if (std::string(item.Status) != "Failed") out.SetRows(item.Rows);
  out.SetDest(item.Dest);
}

}  // namespace

// Failed items are processed too: the bar ends full. While the first item
// runs the bar has its figures; after the run no remaining time is shown.
TEST(BatchOutputers, ProgressCountsEveryProcessedItem) {
  QWidget page;
  QProgressBar bar(&page);
  QLabel message(&page), notify(&page), percent(&page);
  page.show();
  struct Case {
    const char* What;
    std::vector<TItemResult> Items;
    std::vector<int> BarAfterEach;
    std::string MessageStart;
    std::string Percent;
  };
  std::vector<TItemResult> ten;
  std::vector<int> tenBar;
  int done = 0;
  for (int i = 0; i < 10; ++i) {
    const bool failed = i == 3 || i == 7;
    ten.push_back({"f.csv", failed ? "Failed" : (i == 5 ? "Partly" : "Success"), 10 + i, "orders"});
    tenBar.push_back(++done);
  }
  const Case cases[] = {
      {"ten items, two failed", ten, tenBar, "10 files / 10 files    Elapsed: ", "100 %"},
      {"an item without destination does not move the bar",
       {{"a.csv", "Success", 3, "c"}, {"b.csv", "Success", 4, ""}, {"c.csv", "Success", 5, "c"}},
       {1, 1, 3},
       "3 files / 3 files    Elapsed: ",
       "100 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TProgressBatchOutputer out;
    out.SetControls(&bar, &message, &notify, &percent, "files");
    out.Monitor().PaintInterval = 0;
    out.Reset();
    out.SetItemCount(int32_t(c.Items.size()));
    EXPECT_EQ(bar.maximum(), int(c.Items.size()));
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(message.text().startsWith("0 files / " + QString::number(c.Items.size()) + " files    Elapsed: "))
        << message.text().toStdString();
    EXPECT_EQ(percent.text(), "0 %");
    int32_t total = 0;
    for (size_t i = 0; i < c.Items.size(); ++i) {
      Report(out, c.Items[i]);
      if (std::string(c.Items[i].Status) != "Failed") total += c.Items[i].Rows;
      EXPECT_EQ(bar.value(), c.BarAfterEach[i]) << "item " << i;
    }
    out.SetTotalRecords(total);
    EXPECT_EQ(bar.value(), bar.maximum());
    const std::string text = message.text().toStdString();
    EXPECT_EQ(text.rfind(c.MessageStart, 0), 0u) << text;
    EXPECT_EQ(text.find("Remaining"), std::string::npos) << text;
    const std::string end = "    Total Records: " + std::to_string(total);
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
    EXPECT_EQ(percent.text().toStdString(), c.Percent);
    out.Notify("notice");
    EXPECT_EQ(notify.text(), "notice");
  }
  // Reset restarts the clock and clears the display.
  TProgressBatchOutputer out;
  out.SetControls(&bar, &message, &notify, &percent, "files");
  out.Monitor().StartTick = 0;
  Report(out, {"a.csv", "Success", 1, "c"});
  out.Reset();
  EXPECT_NEAR(out.Monitor().StartTick, GetTickCountMs(), 2000.0);
  EXPECT_EQ(bar.value(), 0);
  EXPECT_TRUE(message.text().isEmpty());
  EXPECT_TRUE(percent.text().isEmpty());
  EXPECT_EQ(out.ItemsDone(), 0);
  EXPECT_EQ(out.Monitor().UnitText, "files");
}

TEST(BatchOutputers, GridFindsTheRowWritesTheResultAndColoursIt) {
  TGrid grid;
  grid.SetColumns({{"clmInclude", "", TGridColumnKind::Check},
                   {"clmSourceTable", "Source", TGridColumnKind::Text},
                   {"clmDestTable", "Collection", TGridColumnKind::List},
                   {"clmFields", "Fields", TGridColumnKind::Button},
                   {"clmResult", "Result", TGridColumnKind::Text},
                   {"clmRows", "Rows", TGridColumnKind::Text}});
  const QStringList sources = {"a.csv", "sub/B.csv", "x.csv", "X.csv"};
  for (int row = 0; row < sources.size(); ++row) grid.SetCell(1, row, sources[row]);
  grid.SetPickList(2, {"orders"});
  TItemMapColumnConfig columns;
  columns.SourceColumn = 1;
  columns.DestColumn = 2;
  columns.ResultColumn = 4;
  columns.RowsColumn = 5;
  {
    TGridBatchOutputer out;
    out.SetColumns(columns);
    out.SetGrid(&grid);
    auto* colours = qobject_cast<TResultColourDelegate*>(grid.itemDelegateForColumn(4));
    ASSERT_NE(colours, nullptr);

    struct Case {
      TItemResult Item;
      int Row;  // the row written; -1: none
    };
    const Case cases[] = {
        {{"SUB/b.csv", "Partly", 7, "newcoll"}, 1},  // letter case differs
        {{"X.csv", "Success", 2, "orders"}, 3},      // the exact name before one that differs in case
        {{"x.CSV", "Failed", 0, "orders"}, 2},
        {{"a.csv", "Success", 5, "orders"}, 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Item.Name);
      Report(out, c.Item);
      EXPECT_EQ(out.CurrentRow(), c.Row);
      EXPECT_EQ(grid.Cell(4, c.Row), c.Item.Status);
      if (std::string(c.Item.Status) != "Failed") {
        EXPECT_EQ(grid.Cell(5, c.Row), QString::number(c.Item.Rows));
      }
      EXPECT_EQ(grid.Cell(2, c.Row), c.Item.Dest);
    }
    // A list column gains a missing name once.
    EXPECT_EQ(grid.PickList(2), (QStringList{"orders", "newcoll"}));
    // An unknown name leaves the current row.
    out.SelectItem("nowhere.csv");
    EXPECT_EQ(out.CurrentRow(), 0);
    out.SetStatus("Partly");
    EXPECT_EQ(grid.Cell(4, 0), "Partly");

    // A text or button destination column takes the name.
    TItemMapColumnConfig buttons = columns;
    buttons.DestColumn = 3;
    out.SetColumns(buttons);
    Report(out, {"a.csv", "Success", 5, "dest one"});
    EXPECT_EQ(grid.Cell(3, 0), "dest one");

    // The colour of each result.
    const std::pair<QString, QColor> colourCases[] = {{"Failed", QColor(255, 0, 0)},
                                                      {"Partly", QColor(128, 0, 128)},
                                                      {"Not moved", QColor(128, 0, 128)},
                                                      {"Success", QColor(0, 128, 0)},
                                                      {"", QColor(128, 128, 0)},
                                                      {"Waiting", QColor(128, 128, 0)}};
    colours = qobject_cast<TResultColourDelegate*>(grid.itemDelegateForColumn(4));
    ASSERT_NE(colours, nullptr);
    for (const auto& [status, colour] : colourCases) {
      grid.SetCell(4, 1, status);
      EXPECT_EQ(colours->ColourOf(grid.model()->index(1, 4)), colour) << status.toStdString();
    }

    // Reset empties results and rows, nothing else.
    out.Reset();
    for (int row = 0; row < grid.rowCount(); ++row) {
      EXPECT_TRUE(grid.Cell(4, row).isEmpty());
      EXPECT_TRUE(grid.Cell(5, row).isEmpty());
      EXPECT_EQ(grid.Cell(1, row), sources[row]);
    }
  }
  // The outputer gives the colouring back when it goes.
  EXPECT_EQ(grid.itemDelegateForColumn(4), nullptr);
}

TEST(BatchOutputers, TheRunPartChoosesTheGridWhenThePageHasOne) {
  for (const bool withGrid : {true, false}) {
    SCOPED_TRACE(withGrid ? "grid" : "second bar");
    QWidget page;
    auto named = [&](QWidget* w, const char* name) { w->setObjectName(name); };
    named(new QProgressBar(&page), "pbConvert");
    for (const char* label : {"lblMessage", "lblNotify", "lblPercent"}) named(new QLabel(&page), label);
    named(new QPlainTextEdit(&page), "memOutput");
    named(new QPushButton(&page), "btnView");
    auto* grid = new TGrid(&page);
    QProgressBar* batch = nullptr;
    if (withGrid) {
      named(grid, "grdTables");
      grid->SetColumns({{"clmSourceTable", "Source"}, {"clmResult", "Result"}, {"clmRows", "Rows"}});
      grid->SetCell(0, 0, "a.csv");
    } else {
      batch = new QProgressBar(&page);
      named(batch, "pbBatch");
      for (const char* label : {"lblBatchMessage", "lblBatchNotify", "lblBatchPercent"}) named(new QLabel(&page), label);
    }
    TNItemConvertExecuteUIPackage part;
    part.Bind(&page);
    EXPECT_EQ(part.HasGrid(), withGrid);
    // The layout the wizard's item map part gives.
    TItemMapColumnConfig columns;
    columns.SourceColumn = 0;
    columns.ResultColumn = 1;
    columns.RowsColumn = 2;
    part.GridBatchOutputPackage->SetColumnConfig(&columns);
    TNItemConvertSessionExecuteController controller;
    controller.Init(&part);
    TBatchOutputer* out = controller.BatchOutputer();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(controller.Executor().ItemCount(), 0);
    if (withGrid) {
      ASSERT_NE(dynamic_cast<TGridBatchOutputer*>(out), nullptr);
      Report(*out, {"A.CSV", "Success", 9, "c"});
      EXPECT_EQ(grid->Cell(1, 0), "Success");
      EXPECT_EQ(grid->Cell(2, 0), "9");
    } else {
      auto* progress = dynamic_cast<TProgressBatchOutputer*>(out);
      ASSERT_NE(progress, nullptr);
      progress->Monitor().PaintInterval = 0;
      out->SetItemCount(2);
      Report(*out, {"a.csv", "Success", 9, "c"});
      EXPECT_EQ(batch->value(), 1);
      EXPECT_EQ(progress->Monitor().UnitText, "files");
    }
  }
}

// ---- the folder choice page

namespace {

// The folder page with its real package, options and controller, as the
// registry makes them.
struct FolderPage {
  std::unique_ptr<TWizardDlg> Page;
  std::unique_ptr<TFolderChoiceUIPackage> Package;
  std::unique_ptr<TFolderChoiceController> Controller;
  TFolderChoiceOptions Options;
  int Changes = 0;

  FolderPage() {
    Page = NewPage("TOpenFolderDlg");
    Package = TRttiUtil::CreateAs<TFolderChoiceUIPackage>("UFolderChoiceUIPackage.TFolderChoiceUIPackage");
    Controller = TRttiUtil::CreateAs<TFolderChoiceController>("UFolderChoiceController.TFolderChoiceController");
    Package->Bind(Page.get());
    Controller->SetOptions(&Options);
    Controller->Init(Package.get());
    Controller->OnChange = [this](QObject*) { ++Changes; };
    Page->resize(640, 420);
    Page->show();
    Page->activateWindow();
    EXPECT_TRUE(WindowActive(Page.get()));
  }
  TFolderChoiceUIPackage& P() { return *Package; }
  TFolderChoiceView& View() { return *Controller->FolderView(); }
  void TypeFolder(TDirectoryComboEdit* box, const std::string& folder) {
    QLineEdit* edit = box->LineEdit();
    edit->setFocus();
    edit->selectAll();
    if (folder.empty()) QTest::keyClick(edit, Qt::Key_Delete);
    else QTest::keyClicks(edit, Q(folder));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  void TypeFilter(const std::string& filter) {
    QLineEdit* edit = P().cbbFilter->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, Q(filter));
  }
  void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  std::string Count() { return P().lblFileCount->text().toStdString(); }
  std::string First() { return P().lblFirstFile->text().toStdString(); }
  // The labels are back at their reminders and the hint shows.
  void ExpectChanged() {
    EXPECT_EQ(Count(), "Files :");
    EXPECT_EQ(First(), "First File :");
    EXPECT_TRUE(P().hintPreview->isVisible());
    EXPECT_EQ(P().hintPreview->text().toStdString(), "Click \"Preview\" button to see the chanage");
    EXPECT_EQ(P().hintPreview->Duration(), 5000);
    EXPECT_EQ(P().hintPreview->ShownAt(), P().btnPreview);
    // Just below Preview, reaching under its right part, inside the page.
    const QPoint at = P().btnPreview->mapTo(Page.get(), QPoint(0, 0));
    EXPECT_GE(P().hintPreview->y(), at.y() + P().btnPreview->height());
    EXPECT_LE(P().hintPreview->y(), at.y() + P().btnPreview->height() + 8);
    EXPECT_LE(P().hintPreview->x(), at.x() + P().btnPreview->width() * 3 / 4);
    EXPECT_GE(P().hintPreview->geometry().right(), at.x() + P().btnPreview->width() / 2);
    EXPECT_TRUE(QRect(QPoint(0, 0), Page->size()).contains(P().hintPreview->geometry()));
  }
};

}  // namespace

TEST(FolderPage, ChangesRemindPreviewCountsAndMovingEnablesItsFolder) {
  TempDir dir;
  folderfixtures::WriteAll(dir.path());
  const std::string folder = dir.path().string();
  TScriptedServicesScope scope;
  FolderPage f;
  // The form as it starts.
  EXPECT_EQ(f.Count(), "Files:");
  EXPECT_EQ(f.First(), "First File: ");
  EXPECT_FALSE(f.P().edtMoveToFolder->isEnabled());
  EXPECT_EQ(f.P().edtDataFolder->RegKey(), "Software\\Quenlark\\Brindlecast\\folderlist");
  EXPECT_EQ(f.P().cbbFilter->currentText(), "*.csv");
  EXPECT_FALSE(f.P().hintPreview->isVisible());

  struct Case {
    const char* What;
    std::function<void()> Change;
    int Count;  // after Preview; 0: the "no file" message
    std::string FirstFile;
  };
  const std::string first = (dir.path() / "a_orders.csv").string();
  const Case cases[] = {
      {"folder typed", [&] { f.TypeFolder(f.P().edtDataFolder, folder); }, 3, first},
      {"recursive ticked", [&] { f.Click(f.P().chkRecursive); }, 4, first},
      // Every file but .DS_Store: DATA.CSV joins.
      {"filter picked", [&] { f.TypeFilter("*.*"); }, 5, (dir.path() / "DATA.CSV").string()},
      {"filter typed", [&] { f.TypeFilter("*.txt"); }, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    scope.Services().Clear();
    const int changes = f.Changes;
    c.Change();
    f.ExpectChanged();
    EXPECT_EQ(f.Changes, changes);
    if (c.Count == 0) scope.Services().Expect("ShowMessage");
    f.Click(f.P().btnPreview);
    EXPECT_FALSE(f.P().hintPreview->isVisible());
    EXPECT_EQ(f.Count(), "Files : " + std::to_string(c.Count));
    EXPECT_EQ(f.First(), "First File : " + c.FirstFile);
    if (c.Count > 0) {
      EXPECT_TRUE(scope.Services().Calls().empty());
      // The change went on: the options hold the page and scanned it.
      EXPECT_EQ(f.Changes, changes + 1);
      EXPECT_EQ(f.Options.DataFolder, folder);
      EXPECT_EQ(f.Options.GetFileCount(), c.Count);
    } else {
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      EXPECT_EQ(scope.Services().Calls()[0].Text, "No *.txt file in this folder.");
      EXPECT_EQ(f.Changes, changes);
    }
  }
  // Moving files enables its folder exactly while ticked.
  f.Click(f.P().chkMoveFiles);
  EXPECT_TRUE(f.P().edtMoveToFolder->isEnabled());
  f.Click(f.P().chkMoveFiles);
  EXPECT_FALSE(f.P().edtMoveToFolder->isEnabled());
}

TEST(FolderPage, NextChecksInOrderWithTextAndFocus) {
  TempDir dir;
  folderfixtures::WriteAll(dir.path() / "data");
  fs::create_directories(dir.path() / "done");
  fs::create_directories(dir.path() / "nothing");
  fs::create_directory_symlink(dir.path() / "data", dir.path() / "link");
  const std::string data = (dir.path() / "data").string();
  const std::string done = (dir.path() / "done").string();
  const std::string missing = (dir.path() / "missing").string();
  TScriptedServicesScope scope;
  struct Case {
    std::string Folder;
    bool Move;
    std::string MoveTo;
    std::string Message;  // empty: Next passes
    const char* Focus;    // "data", "move" or "" (passes)
  };
  const std::string same = "The Move To Folder can not same to Data Folder.";
  const Case cases[] = {
      {"", false, "", "Please select data folder.", "data"},
      {data, true, "", "Please select Move To Folder.", "move"},
      {data, true, missing, "The Move To Folder \"" + missing + "\" not exists.", "move"},
      {data, true, data + "/", same, "move"},
      {data + "/", true, data, same, "move"},
      {data, true, data + "/./", same, "move"},
      {data, true, (dir.path() / "link").string(), same, "move"},
      {data, true, (dir.path() / "done" / ".." / "data").string(), same, "move"},
      // No preview yet: Next runs it.
      {data, true, done, "", ""},
      {data, false, "", "", ""},
      // Still no file after the preview: its message, focus to the folder.
      {(dir.path() / "nothing").string(), false, "", "No *.csv file in this folder.", "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Folder + " -> " + c.MoveTo);
    FolderPage f;
    f.TypeFolder(f.P().edtDataFolder, c.Folder);
    if (c.Move) f.Click(f.P().chkMoveFiles);
    if (!c.MoveTo.empty()) f.TypeFolder(f.P().edtMoveToFolder, c.MoveTo);
    f.P().cbbFilter->setFocus();
    scope.Services().Clear();
    if (!c.Message.empty()) scope.Services().Expect("ShowMessage");
    const bool passed = f.Controller->CheckSessionOptions();
    EXPECT_EQ(passed, c.Message.empty());
    if (c.Message.empty()) {
      EXPECT_TRUE(scope.Services().Calls().empty());
      EXPECT_EQ(f.View().Scanner().Count(), 3);
      EXPECT_EQ(f.Count(), "Files : 3");
      continue;
    }
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, c.Message);
    TDirectoryComboEdit* box = std::string(c.Focus) == "data" ? f.P().edtDataFolder : f.P().edtMoveToFolder;
    EXPECT_EQ(QApplication::focusWidget(), box->LineEdit()) << c.Focus;
  }
}

TEST(FolderPage, LoadingWritesNothingBackShowsTheOptionsAndNextScansAgain) {
  TempDir dir;
  folderfixtures::WriteAll(dir.path() / "data");
  fs::create_directories(dir.path() / "done");
  const std::string data = (dir.path() / "data").string();
  const std::string done = (dir.path() / "done").string();
  const std::string session = (dir.path() / "s.mlm").string();
  TScriptedServicesScope scope;
  {
    TIniFile ini(session);
    ini.WriteString("Import", "DataFolder", data);
    ini.WriteString("Import", "Filter", "*.csv");
    ini.WriteBool("Import", "Recursive", true);
    ini.WriteBool("Import", "MoveFiles", true);
    ini.WriteString("Import", "MoveToFolder", done);
  }
  FolderPage f;
  f.Options.LoadFromFile(session, "Import");
  // A spy on every write: the model must keep the loaded values throughout.
  bool wroteBack = false;
  f.Controller->OnChange = [&](QObject*) { wroteBack = true; };
  f.Controller->LoadSessionOptions();
  EXPECT_FALSE(wroteBack);
  EXPECT_EQ(f.Options.DataFolder, data);
  EXPECT_TRUE(f.Options.Recursive);
  EXPECT_EQ(f.Options.MoveToFolder, done);
  EXPECT_EQ(f.P().edtDataFolder->Directory(), data);
  EXPECT_EQ(f.P().cbbFilter->currentText(), "*.csv");
  EXPECT_TRUE(f.P().chkRecursive->isChecked());
  EXPECT_TRUE(f.P().chkMoveFiles->isChecked());
  EXPECT_TRUE(f.P().edtMoveToFolder->isEnabled());
  EXPECT_EQ(f.P().edtMoveToFolder->Directory(), done);
  EXPECT_EQ(f.Count(), "Files : 4");
  EXPECT_EQ(f.First(), "First File : " + data + "/a_orders.csv");
  EXPECT_FALSE(f.P().hintPreview->isVisible());
  // The page's own scanner is reset: Next scans again and passes.
  EXPECT_EQ(f.View().Scanner().Count(), 0);
  EXPECT_TRUE(f.Controller->CheckSessionOptions());
  EXPECT_EQ(f.View().Scanner().Count(), 4);
  EXPECT_TRUE(scope.Services().Calls().empty());
  // Saving gives the same keys back.
  f.Controller->SaveSessionOptions();
  TFolderChoiceOptions again;
  again.DataFolder = data;
  again.Filter = "*.csv";
  again.Recursive = true;
  again.MoveFiles = true;
  again.MoveToFolder = done;
  EXPECT_TRUE(f.Options.Equals(again));

  // A blank folder: the message and focus to the folder box.
  {
    TIniFile ini(session);
    ini.WriteString("Import", "DataFolder", "  ");
  }
  FolderPage blank;
  blank.Options.LoadFromFile(session, "Import");
  scope.Services().Expect("ShowMessage");
  blank.Controller->LoadSessionOptions();
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "Please select a data folder.");
  EXPECT_EQ(QApplication::focusWidget(), blank.P().edtDataFolder->LineEdit());
  EXPECT_EQ(blank.Changes, 0);
}

// ---- the wizard

namespace {

void LogOn(const testsupport::ServerInfo& server, const std::string& database) {
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

// The saved session run from the command line into `database`, its log
// written to cmd.log in `dir`: the run and the log.
struct TCommandLineRun {
  apptest::RunResult Result;
  std::string Log;
};
TCommandLineRun RunFromTheCommandLine(const testsupport::ServerInfo& server, const std::string& session,
                                      const fs::path& dir, const std::string& database) {
  TCommandLineRun run;
  run.Result = apptest::RunExe({"session=" + session, "logfile=" + (dir / "cmd.log").string(), "Host=" + server.host,
                                "Port=" + std::to_string(server.port), "Database=" + database},
                               dir);
  run.Log = apptest::ReadText(dir / "cmd.log");
  return run;
}

std::unique_ptr<TNTo1Wizard> NewNTo1Wizard(const std::string& sourceType) {
  TConvertTypeOptions types;
  types.ConvertType = "FileSetToMongoCollection";
  types.SourceType = sourceType;
  types.DestType = "MongoCollection";
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  auto* wizard = dynamic_cast<TNTo1Wizard*>(made.get());
  EXPECT_NE(wizard, nullptr);
  if (!wizard) return nullptr;
  (void)made.release();
  wizard->Modal = false;
  return std::unique_ptr<TNTo1Wizard>(wizard);
}

void Click(QWidget* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

QString Text(QWidget* page, const char* label) { return FindControl<QLabel>(page, label)->text(); }
QString Memo(QWidget* page) { return FindControl<QPlainTextEdit>(page, "memOutput")->toPlainText(); }

// Types the text and leaves the box (the name counts as chosen).
void TypeInto(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, Q(text));
  QTest::keyClick(edit, Qt::Key_Tab);
}

// Reads as the files' permissions say, also as root: the capabilities that
// override file permissions are off for the scope (this thread only).
class TFilePermissionsCount {
 public:
  TFilePermissionsCount() {
    syscall(SYS_capget, &FHeader, FSaved);
    __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &FHeader, reduced);
  }
  ~TFilePermissionsCount() { syscall(SYS_capset, &FHeader, FSaved); }

 private:
  __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct FSaved[2]{};
};

}  // namespace

TEST(NTo1Wizard, UnreadableFirstFileOrVanishedFolderKeepsTheFolderPage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  LogOn(server, testsupport::UniqueName("nto1next"));
  TempDir dir;
  folderfixtures::WriteAll(dir.path() / "data");
  const std::string data = (dir.path() / "data").string();
  const std::string first = data + "/a_orders.csv";
  TScriptedServicesScope scope;
  struct Case {
    const char* What;
    std::function<void()> Break;
    std::function<void()> Mend;
    std::string Named;
  };
  const Case cases[] = {
      {"first file unreadable", [&] { fs::permissions(first, fs::perms::none); },
       [&] { fs::permissions(first, fs::perms::owner_read | fs::perms::owner_write); }, first},
      {"folder gone", [&] { fs::rename(data, data + ".gone"); }, [&] { fs::rename(data + ".gone", data); }, data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto w = NewNTo1Wizard("CsvSet");
    ASSERT_TRUE(w);
    w->Run();
    TWizardDlg* page = w->SourceSetDlg();
    ASSERT_EQ(w->CurrentPage(), page);
    TypeInto(FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->LineEdit(), data);
    Click(page, "btnPreview");
    EXPECT_EQ(FindControl<QLabel>(page, "lblFileCount")->text(), "Files : 3");
    c.Break();
    scope.Services().Clear();
    {
      TFilePermissionsCount asTheFilesSay;
      scope.Services().Expect("ShowError");
      Click(page, "btnNext");
    }
    EXPECT_EQ(w->CurrentPage(), page) << w->CurrentPage()->objectName().toStdString();
    bool named = false;
    for (const TServiceCall& call : scope.Services().Calls()) {
      EXPECT_NE(call.Kind, "ShowExceptionReport") << call.Text;
      if (call.Kind == "ShowError" && call.Text.find(c.Named) != std::string::npos) named = true;
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(scope.Services().Calls().size(), 1u);
    // Mended, Next goes on to the first file.
    c.Mend();
    scope.Services().Clear();
    Click(page, "btnNext");
    EXPECT_EQ(w->CurrentPage(), w->SourceFirstDlg());
    EXPECT_TRUE(scope.Services().Calls().empty());
    auto* box = FindControl<TFilenameComboEdit>(w->SourceFirstDlg(), "edtDataFile");
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->FileName(), first);
  }
}

// A big first file (JSON, XML, a workbook) is read on the first-file page
// while the window answers: Next on the folder page shows the page at once
// with the reading's progress, an event posted before Next is handled during
// the read, the page is filled once from one read, and Back or Cancel stop
// the read and take effect after it: Back to the folder page with the read's
// memory given back, Cancel closing the wizard without an error box.
TEST(FirstFilePages, ABigFirstFileIsReadOnThePageWhileTheWindowAnswersAndBackOrCancelStop) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  LogOn(server, testsupport::UniqueName("firstbig"));
  TempDir dir;
  constexpr int64_t Bytes = 40 << 20;
  int64_t jsonRecords = 0, xmlRecords = 0, sheetRows = 0;
  {
    fs::create_directories(dir.path() / "json");
    fs::create_directories(dir.path() / "xml");
    fs::create_directories(dir.path() / "excel");
    std::ofstream j(dir.path() / "json/a_big.json", std::ios::binary), x(dir.path() / "xml/a_big.xml", std::ios::binary);
    j << "[";
    x << "<?xml version=\"1.0\"?><records>";
    for (int64_t written = 0; written < Bytes; ++jsonRecords) {
      const std::string i = std::to_string(jsonRecords);
      const std::string a = std::string(jsonRecords ? "," : "") + "{\"id\":" + i + ",\"name\":\"n" + i + "\"}";
      j << a;
      written += int64_t(a.size());
    }
    for (int64_t written = 0; written < Bytes; ++xmlRecords) {
      const std::string i = std::to_string(xmlRecords);
      const std::string b = "<record><id>" + i + "</id><name>n" + i + "</name></record>";
      x << b;
      written += int64_t(b.size());
    }
    j << "]\n";
    x << "</records>\n";
    WriteFile(dir.path() / "json/b_small.json", "[{\"id\":1,\"name\":\"one\"}]\n");
    WriteFile(dir.path() / "xml/b_small.xml", "<records><record><id>1</id><name>one</name></record></records>\n");
    int64_t written = 0;
    storedxlsx::Write((dir.path() / "excel/a_big.xlsx").string(), [&](int64_t i, std::vector<std::string>& cells) {
      if (written >= Bytes) return false;
      if (i == 0) cells = {"id", "name", "city"};
      else cells = {std::to_string(i), "customer name " + std::to_string(i), "city " + std::to_string(i % 577)};
      written += 90;
      sheetRows = i;
      return true;
    });
    fs::copy_file(testsupport::SourceDir() / "tests/xlsx/fixtures/sheets/three_regions.xlsx",
                  dir.path() / "excel/b_small.xlsx");
  }
  enum class TAction { None, Cancel, Back };
  struct Kind {
    const char* Set;
    const char* Folder;
    int64_t Rows;
    // The progress moves while the file is parsed, and a stop ends the read
    // at once (a workbook's parts are taken in ahead of their parse: its
    // progress and stop come with that).
    bool ParseWatched;
  };
  const Kind kinds[] = {{"JsonSet", "json", jsonRecords, true}, {"XmlSet", "xml", xmlRecords, true},
                        {"ExcelSet", "excel", sheetRows, false}};
  struct Mode {
    const char* Convert;
    const char* Dest;
  };
  const Mode modes[] = {{"FileSetToMongoCollection", "MongoCollection"},
                        {"FileSetToMongoCollectionSet", "MongoCollectionSet"}};
  const std::pair<const char*, TAction> actions[] = {
      {"read", TAction::None}, {"cancel", TAction::Cancel}, {"back", TAction::Back}};
  TScriptedServicesScope scope;
  for (const Kind& kind : kinds)
    for (const Mode& mode : modes)
      for (const auto& [actionName, action] : actions) {
        SCOPED_TRACE(std::string(kind.Set) + " " + mode.Dest + " " + actionName);
        scope.Services().Clear();
        TXmlDocCache::Clear();
        TConvertTypeOptions types;
        types.ConvertType = mode.Convert;
        types.SourceType = kind.Set;
        types.DestType = mode.Dest;
        types.SourceStoreType = "File";
        std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
        auto* wizard = dynamic_cast<TNTo1Wizard*>(made.get());
        ASSERT_NE(wizard, nullptr);
        (void)made.release();
        std::unique_ptr<TNTo1Wizard> w(wizard);
        w->Modal = false;
        w->Run();
        TWizardDlg* folderPage = w->SourceSetDlg();
        TWizardDlg* firstPage = w->SourceFirstDlg();
        ASSERT_NE(firstPage, nullptr);
        const std::string folder = (dir.path() / kind.Folder).string();
        TypeInto(FindControl<TDirectoryComboEdit>(folderPage, "edtDataFolder")->LineEdit(), folder);
        QLabel* rows = FindControl<QLabel>(firstPage, "lblRows");
        const int64_t before = longlines::ResidentBytes();
        bool postedDuringRead = false, pageShownWhileReading = false;
        int middleTicks = 0;
        double stopClicked = -1, lastTick = 0, longestGap = 0;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(0, [&] { postedDuringRead = rows->text().startsWith("Reading "); });
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
          const double now = clock.nsecsElapsed() / 1e9;
          longestGap = std::max(longestGap, now - lastTick);
          lastTick = now;
          const QString text = rows->text();
          if (!text.startsWith("Reading ")) return;
          if (w->CurrentPage() == firstPage) pageShownWhileReading = true;
          const int percent = text.mid(8).section(' ', 0, 0).toInt();
          if (percent > 0 && percent < 100) ++middleTicks;
          else if (kind.ParseWatched) return;
          if (action != TAction::None && stopClicked < 0) {
            stopClicked = now;
            QTest::mouseClick(FindControl<QPushButton>(firstPage, action == TAction::Cancel ? "btnCancel" : "btnBack"),
                              Qt::LeftButton);
            // Nothing happens before the read has ended.
            EXPECT_EQ(w->CurrentPage(), firstPage) << w->CurrentPage()->objectName().toStdString();
            EXPECT_FALSE(w->Closed());
          }
        });
        const std::string first = folder + "/a_big." + (std::string(kind.Folder) == "excel" ? "xlsx" : kind.Folder);
        // Each read of the file fills the page anew: a tree gets its root,
        // the sheet list its sheets. Counted as they come, a second read
        // shows though it leaves the page as the first did.
        int shownRoots = 0;
        QAbstractItemModel* filled = nullptr;
        if (auto* tree = firstPage->findChild<QTreeWidget*>("tvNodes")) filled = tree->model();
        else filled = FindControl<QComboBox>(firstPage, "cbbSheet")->model();
        const QMetaObject::Connection counting = QObject::connect(
            filled, &QAbstractItemModel::rowsInserted, [&](const QModelIndex& parent, int from, int to) {
              if (!parent.isValid()) shownRoots += to - from + 1;
            });
        tick.start();
        Click(folderPage, "btnNext");
        const double readEnded = clock.nsecsElapsed() / 1e9;
        QObject::disconnect(counting);
        tick.stop();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_LT(longestGap, longlines::LivenessSeconds());
        EXPECT_TRUE(postedDuringRead);
        EXPECT_TRUE(pageShownWhileReading);
        if (kind.ParseWatched) EXPECT_GT(middleTicks, 0);
        // No error box, no report, whatever the action.
        EXPECT_TRUE(scope.Services().Calls().empty())
            << (scope.Services().Calls().empty() ? std::string() : scope.Services().Calls()[0].Text);
        if (action == TAction::None) {
          ASSERT_EQ(w->CurrentPage(), firstPage);
          EXPECT_EQ(rows->text().toStdString(), std::to_string(kind.Rows) + " Rows");
          // The page read its file once: one root, or the workbook's two
          // sheets, shown once.
          if (auto* tree = firstPage->findChild<QTreeWidget*>("tvNodes")) {
            EXPECT_EQ(tree->topLevelItemCount(), 1);
            EXPECT_EQ(shownRoots, 1);
          } else {
            EXPECT_EQ(FindControl<QComboBox>(firstPage, "cbbSheet")->count(), 2);
            EXPECT_EQ(shownRoots, 2);
          }
          TSourceOptions* source = w->Session().SourceSetOptions()->SourceOptions();
          EXPECT_EQ(source->GetSourceFile(), first);
          EXPECT_FALSE(source->ColumnNames.empty());
        } else {
          ASSERT_GE(stopClicked, 0);
          if (kind.ParseWatched) EXPECT_LT(readEnded - stopClicked, longlines::LivenessSeconds());
          if (action == TAction::Cancel) {
            EXPECT_TRUE(w->Closed());
          } else {
            EXPECT_FALSE(w->Closed());
            EXPECT_EQ(w->CurrentPage(), folderPage);
            // What was read of the file is given back: the read holds
            // several times the file's size, while what the allocator keeps
            // of a worker's arena after the trim stays near one.
            if (!longlines::UnderAddressSanitizer())
              EXPECT_LT(longlines::ResidentBytes() - before, 2 * Bytes) << "before " << before;
            // Next again reads the file to its end.
            Click(folderPage, "btnNext");
            for (int i = 0; i < 5; ++i) QApplication::processEvents();
            EXPECT_EQ(w->CurrentPage(), firstPage);
            EXPECT_EQ(rows->text().toStdString(), std::to_string(kind.Rows) + " Rows");
            // Back after the read lets go of it as well.
            Click(firstPage, "btnBack");
            EXPECT_EQ(w->CurrentPage(), folderPage);
            if (!longlines::UnderAddressSanitizer())
              EXPECT_LT(longlines::ResidentBytes() - before, Bytes) << "before " << before;
          }
        }
        if (!w->Closed()) FindControl<QPushButton>(w->CurrentPage(), "btnCancel")->click();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
      }
}

TEST(NTo1Wizard, AnEmptyFirstFileIsPassedOverForTheConfiguration) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  LogOn(server, testsupport::UniqueName("nto1empty"));
  TempDir dir;
  WriteFile(dir.path() / "a_empty.csv", "");
  WriteFile(dir.path() / "b_rows.csv", "code,name\n1,one\n2,two\n");
  TScriptedServicesScope scope;
  auto w = NewNTo1Wizard("CsvSet");
  ASSERT_TRUE(w);
  w->Run();
  TypeInto(FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->LineEdit(), dir.path().string());
  Click(w->SourceSetDlg(), "btnPreview");
  EXPECT_EQ(Text(w->SourceSetDlg(), "lblFileCount"), "Files : 2");
  Click(w->SourceSetDlg(), "btnNext");
  // The configuration reads the file the page shows, not the empty one.
  ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
  const std::string rows = (dir.path() / "b_rows.csv").string();
  EXPECT_EQ(FindControl<TFilenameComboEdit>(w->SourceFirstDlg(), "edtDataFile")->FileName(), rows);
  TSourceOptions* source = w->Session().SourceSetOptions()->SourceOptions();
  EXPECT_EQ(source->GetSourceFile(), rows);
  EXPECT_EQ(source->ColumnNames.size(), 2u);
  EXPECT_TRUE(scope.Services().Calls().empty());
}

TEST(NTo1Wizard, EveryTextKindImportsItsFolderIntoOneCollection) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("nto1kinds");
  LogOn(server, db);
  TScriptedServicesScope scope;
  struct Case {
    const char* Kind;
    const char* Filter;  // the folder page's first filter
    const char* Ext;
    char Delimiter;
  };
  const Case cases[] = {{"TxtSet", "*.txt", ".txt", '|'}, {"CsvSet", "*.csv", ".csv", ','},
                        {"TsvSet", "*.tsv", ".tsv", '\t'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    TempDir dir;
    const std::string d(1, c.Delimiter);
    std::vector<std::string> expected;
    for (int file = 0; file < 3; ++file) {
      std::string text = "code" + d + "name\n";
      for (int row = 0; row < 4; ++row) {
        const std::string code = std::to_string(file * 10 + row);
        text += code + d + "name " + code + "\n";
        expected.push_back("code=" + code + "\tname=name " + code);
      }
      WriteFile(dir.path() / ("part" + std::to_string(file) + c.Ext), text);
    }
    WriteFile(dir.path() / "notes.md", "not taken\n");
    std::sort(expected.begin(), expected.end());
    auto w = NewNTo1Wizard(c.Kind);
    ASSERT_TRUE(w);
    w->Run();
    TWizardDlg* page = w->SourceSetDlg();
    EXPECT_EQ(FindControl<QComboBox>(page, "cbbFilter")->currentText(), c.Filter);
    TypeInto(FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->LineEdit(), dir.path().string());
    Click(page, "btnNext");  // no preview yet: Next scans
    ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
    // The header row as the detection found it in the first file.
    EXPECT_TRUE(FindControl<QCheckBox>(w->SourceFirstDlg(), "chkHeader")->isChecked());
    Click(w->SourceFirstDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    TypeInto(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->lineEdit(), c.Kind);
    Click(w->DestDlg(), "btnNext");
    Click(w->SummaryDlg(), "btnNext");
    const QString memo = Memo(w->ConvertDlg());
    EXPECT_TRUE(memo.contains("Succeeded 3 files")) << memo.toStdString();
    EXPECT_EQ(apptest::PyReadBack(server, db, c.Kind), expected);
    EXPECT_TRUE(Text(w->ConvertDlg(), "lblBatchMessage").startsWith("3 files / 3 files"));
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
  apptest::DropDatabase(server, db);
}

// ---- the real road from the main window

namespace {

void AnswerSourceType(int format, bool* originShown) {
  WhenModal([=](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    *originShown = dlg->rgSourceFrom->isVisible();
    dlg->rgSourceFormat->SetItemIndex(format);
    QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    return true;
  });
}

// Answers the "Save Session" dialog with the file once it is shown.
void AnswerSaveDialog(const std::string& file, bool* seen) {
  WhenModal([file, seen](QWidget* modal) {
    auto* dlg = qobject_cast<TSessionSaveDlg*>(modal);
    if (!dlg) return false;
    *seen = true;
    dlg->edtSessionFile->SetFileName(file);
    dlg->btnSave->click();
    return true;
  });
}


// Back from the run page to the folder page.
TWizardDlg* BackToFolderPage(TWizardHost* host) {
  for (int i = 0; i < 4; ++i) Click(host->CurrentPage(), "btnBack");
  return host->CurrentPage();
}

std::vector<std::string> RowsOfFirstFile() {
  return {"id=1\titem=pen\tqty=4", "id=2\titem=ink\tqty=7", "id=3\titem=pad\tqty=2"};
}

}  // namespace

TEST(RealFlow, MainWindowFolderIntoOneCollectionSavedAndRunFromTheCommandLine) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("nto1flow");
  LogOn(server, db);
  FakeLogon logon(server, db);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path done = dir.path() / "done";
  folderfixtures::WriteAll(data);
  fs::create_directories(done);
  const std::string first = (data / "a_orders.csv").string();
  const std::string session = (dir.path() / "items.mlm").string();
  const std::vector<std::string> good = folderfixtures::GoodRows(true);

  auto form = std::make_unique<TMainForm>();
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  QTest::qWait(50);
  ASSERT_TRUE(form->actImportFolderToCollection->isEnabled());
  EXPECT_EQ(form->actImportFolderToCollection->text(), "Import form N Files to 1 Collection");

  bool originShown = true;
  AnswerSourceType(1, &originShown);  // CSV
  bool reachedTheEnd = false;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    // ---- folder page: folder, sub-folders, preview, moving
    TWizardDlg* page = host->CurrentPage();
    EXPECT_EQ(page->objectName(), "OpenFolderDlg");
    TypeInto(FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->LineEdit(), data.string());
    QTest::mouseClick(FindControl<QCheckBox>(page, "chkRecursive"), Qt::LeftButton);
    Click(page, "btnPreview");
    EXPECT_EQ(Text(page, "lblFileCount"), "Files : 4");
    EXPECT_EQ(Text(page, "lblFirstFile").toStdString(), "First File : " + first);
    QTest::mouseClick(FindControl<QCheckBox>(page, "chkMoveFiles"), Qt::LeftButton);
    TypeInto(FindControl<TDirectoryComboEdit>(page, "edtMoveToFolder")->LineEdit(), done.string());
    Click(page, "btnNext");
    // ---- first-file page: the folder's first file, header row
    page = host->CurrentPage();
    EXPECT_EQ(page->objectName(), "OpenTxtDlg");
    auto* file = FindControl<TFilenameComboEdit>(page, "edtDataFile");
    EXPECT_FALSE(file->isEnabled());
    EXPECT_EQ(file->FileName(), first);
    auto* header = FindControl<QCheckBox>(page, "chkHeader");
    if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
    Click(page, "btnNext");
    // ---- destination: a new collection, Replace
    page = host->CurrentPage();
    auto* load = FindControl<QComboBox>(page, "cbbLoadType");
    load->setCurrentIndex(load->findText("Replace"));
    Q_EMIT load->activated(load->currentIndex());
    // Typed just before Next: the summary names it all the same.
    TypeInto(FindControl<QComboBox>(page, "cbbDestCollection")->lineEdit(), "items");
    Click(page, "btnNext");
    // ---- summary, then the run
    page = host->CurrentPage();
    EXPECT_TRUE(page->objectName().contains("Summary"));
    const QString summary = FindControl<QPlainTextEdit>(page, "memSummary")->toPlainText();
    EXPECT_EQ(summary.toStdString(), "From : " + data.string() + "\nTo : Collection: items");
    Click(page, "btnNext");
    TWizardDlg* run = host->CurrentPage();
    EXPECT_EQ(run->objectName(), "OutputAllDlg");
    QString memo = Memo(run);
    EXPECT_TRUE(memo.startsWith("Converting...")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Total 4 files")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Failed (partly) files:\n" + Q((data / "b_prices.csv").string())))
        << memo.toStdString();
    EXPECT_EQ(apptest::PyReadBack(server, db, "items"), good);
    EXPECT_NE(apptest::ReadText(data / "b_prices_bad.txt").find(folderfixtures::BadRow), std::string::npos);
    // The second bar counts the processed files, the failed one too, and
    // ends full; after the run it gives the records and no remaining time.
    auto* batch = FindControl<QProgressBar>(run, "pbBatch");
    EXPECT_EQ(batch->maximum(), 4);
    EXPECT_EQ(batch->value(), 4);
    EXPECT_EQ(Text(run, "lblBatchPercent"), "100 %");
    const QString batchMessage = Text(run, "lblBatchMessage");
    EXPECT_TRUE(batchMessage.startsWith("4 files / 4 files    Elapsed: ")) << batchMessage.toStdString();
    EXPECT_TRUE(batchMessage.endsWith("    Total Records: " + QString::number(good.size())))
        << batchMessage.toStdString();
    for (const char* label : {"lblBatchMessage", "lblMessage"})
      EXPECT_FALSE(Text(run, label).contains("Remaining")) << label << ": " << Text(run, label).toStdString();
    // The files that ended "Success" moved; the "Partly" one stayed.
    EXPECT_TRUE(fs::exists(done / "a_orders.csv"));
    EXPECT_TRUE(fs::exists(done / "d_more.csv"));
    EXPECT_FALSE(fs::exists(data / "a_orders.csv"));
    EXPECT_FALSE(fs::exists(data / "sub" / "d_more.csv"));
    EXPECT_TRUE(fs::exists(data / "b_prices.csv"));
    EXPECT_FALSE(fs::exists(done / "b_prices.csv"));

    // ---- again with Replace, the moved files back: one copy, moved again
    auto restore = [&] {
      for (const char* name : {"a_orders.csv", "c_empty.csv"})
        if (fs::exists(done / name)) fs::rename(done / name, data / name);
      if (fs::exists(done / "d_more.csv")) fs::rename(done / "d_more.csv", data / "sub" / "d_more.csv");
    };
    restore();
    Click(run, "btnBack");
    Click(host->CurrentPage(), "btnNext");
    EXPECT_EQ(host->CurrentPage(), run);
    EXPECT_EQ(apptest::PyReadBack(server, db, "items"), good);
    EXPECT_TRUE(fs::exists(done / "a_orders.csv"));
    restore();

    // ---- a name already taken in the move-to folder: that file stays, the
    // other files move, nothing is overwritten, and the run says so in its
    // output and below the files bar
    testsupport::WriteFile(done / "a_orders.csv", "an earlier file\n");
    Click(run, "btnBack");
    Click(host->CurrentPage(), "btnNext");
    EXPECT_EQ(host->CurrentPage(), run);
    memo = Memo(run);
    EXPECT_TRUE(memo.contains("Can not move file " + Q(first) + " to " + Q((done / "a_orders.csv").string()) +
                              ": File exists\nNot moved 1 files"))
        << memo.toStdString();
    EXPECT_EQ(Text(run, "lblBatchNotify"), "Not moved 1 files, please see log.");
    EXPECT_TRUE(fs::exists(data / "a_orders.csv"));
    EXPECT_EQ(apptest::ReadText(done / "a_orders.csv"), "an earlier file\n");
    EXPECT_TRUE(fs::exists(done / "d_more.csv"));
    fs::remove(done / "a_orders.csv");
    restore();

    // ---- Stop once the first file is done: the others do not run. While
    // the first file runs the files bar has its figures.
    bool stopped = false;
    QString duringFirst;
    QObject::connect(FindControl<QProgressBar>(run, "pbConvert"), &QProgressBar::valueChanged, run, [&] {
      if (batch->value() == 0 && duringFirst.isEmpty())
        duringFirst = Text(run, "lblBatchMessage") + " | " + Text(run, "lblBatchPercent");
    });
    QObject::connect(batch, &QProgressBar::valueChanged, run, [&](int value) {
      if (value < 1 || stopped) return;
      stopped = true;
      Click(run, "btnStop");
    });
    Click(run, "btnBack");
    Click(host->CurrentPage(), "btnNext");
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(duringFirst.startsWith("0 files / 4 files    Elapsed: ")) << duringFirst.toStdString();
    EXPECT_TRUE(duringFirst.endsWith(" | 0 %")) << duringFirst.toStdString();
    for (const char* label : {"lblBatchMessage", "lblMessage"})
      EXPECT_FALSE(Text(run, label).contains("Remaining")) << label << ": " << Text(run, label).toStdString();
    memo = Memo(run);
    EXPECT_TRUE(memo.contains("Stopped")) << memo.toStdString();
    EXPECT_TRUE(memo.contains("Total 4 files\nConverted 1 files")) << memo.toStdString();
    EXPECT_EQ(apptest::PyReadBack(server, db, "items"), RowsOfFirstFile()) << memo.toStdString();
    EXPECT_EQ(batch->value(), 1);
    QObject::disconnect(batch, nullptr, run, nullptr);
    QObject::disconnect(FindControl<QProgressBar>(run, "pbConvert"), nullptr, run, nullptr);
    restore();

    // ---- moving off: the folder page's Next sets the first file again,
    // so its page and the destination are filled again; a whole run
    page = BackToFolderPage(host);
    EXPECT_EQ(page->objectName(), "OpenFolderDlg");
    QTest::mouseClick(FindControl<QCheckBox>(page, "chkMoveFiles"), Qt::LeftButton);
    Click(page, "btnNext");
    page = host->CurrentPage();
    header = FindControl<QCheckBox>(page, "chkHeader");
    if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
    Click(page, "btnNext");
    page = host->CurrentPage();
    TypeInto(FindControl<QComboBox>(page, "cbbDestCollection")->lineEdit(), "items");
    Click(page, "btnNext");
    Click(host->CurrentPage(), "btnNext");
    EXPECT_EQ(host->CurrentPage(), run);
    EXPECT_EQ(apptest::PyReadBack(server, db, "items"), good);
    EXPECT_TRUE(fs::is_empty(done));

    // ---- Save Session (moving not ticked), then Close asks nothing
    bool saveSeen = false;
    AnswerSaveDialog(session, &saveSeen);
    Click(run, "btnSaveConfig");
    EXPECT_TRUE(saveSeen);
    Click(run, "btnClose");
    reachedTheEnd = true;
    return true;
  });
  form->actImportFolderToCollection->trigger();
  EXPECT_FALSE(originShown);
  ASSERT_TRUE(reachedTheEnd);

  // The saved file: the folder keys, no logon section.
  const std::string saved = apptest::ReadText(session);
  EXPECT_EQ(saved.find("[TargetDB]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("DataFolder=" + data.string()), std::string::npos) << saved;
  EXPECT_NE(saved.find("MoveFiles=0"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Collection=items"), std::string::npos) << saved;
  EXPECT_NE(saved.find("SourceFields=id|item|qty\r\n"), std::string::npos) << saved;

  // The command line runs it to the same documents in another database.
  const std::string db2 = db + "_cmd";
  apptest::RunResult r = apptest::RunExe({"session=" + session, "logfile=" + (dir.path() / "cmd.log").string(),
                                          "Host=" + server.host, "Port=" + std::to_string(server.port),
                                          "Database=" + db2},
                                         dir.path());
  EXPECT_EQ(apptest::PyReadBack(server, db2, "items"), good) << r.errors;
  EXPECT_EQ(apptest::CountDocs(server, db2, "items"), int64_t(good.size()));

  // File > Open Session > N-to-1: at the summary, it runs again; a change
  // of only the move-to folder asks to save on Close.
  bool atSummary = false;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    atSummary = host->CurrentPage()->objectName().contains("Summary");
    Click(host->CurrentPage(), "btnNext");
    TWizardDlg* run = host->CurrentPage();
    EXPECT_EQ(apptest::PyReadBack(server, db, "items"), good);
    TWizardDlg* folder = BackToFolderPage(host);
    fs::create_directories(dir.path() / "elsewhere");
    FindControl<TDirectoryComboEdit>(folder, "edtMoveToFolder")->SetDirectory((dir.path() / "elsewhere").string());
    scope.Services().Clear();
    scope.Services().Expect("Confirm", "No");
    FindControl<QPushButton>(run, "btnClose")->click();
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  form->actOpenFolderToCollectionSession->trigger();
  EXPECT_TRUE(atSummary);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text.rfind("Confirm: Save changed session now?", 0), 0u)
      << scope.Services().Calls()[0].Text;
  EXPECT_TRUE(scope.Services().ScriptDone());
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

// A folder whose last file lists its columns in another order (or names
// the column the first file's header left unnamed), through the N-to-1
// wizard with every page as it opens, run, then Save Session: the session
// keeps the names of the columns the target page mapped, not those of the
// last file the run read. The window's run and the command line's run of
// the saved session into another database store the same documents, each
// value under its own name.
TEST(NTo1Wizard, ASessionSavedAfterItsRunKeepsTheMappedColumnNames) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  using Files = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* Name;
    const char* Kind;
    Files Content;  // in the order of the run; ".xlsx" rows joined by "|"
    const char* SourceFields;
    std::vector<std::string> Docs;
  } cases[] = {
      {"CSV, the last file reordered", "CsvSet",
       {{"a.csv", "id,name,qty\n1,Ann,10\n"}, {"b.csv", "qty,id,name\n30,3,Cy\n"}}, "id|name|qty",
       {"id=1\tname=Ann\tqty=10", "id=3\tname=Cy\tqty=30"}},
      {"CSV, the first header ends with a delimiter, the last names that column", "CsvSet",
       {{"a.csv", "id,name,qty,\n1,Ann,10,x\n"}, {"b.csv", "id,name,qty,note\n2,Bob,20,hi\n"}},
       "id|name|qty|field4", {"id=1\tname=Ann\tqty=10\tfield4=x", "id=2\tname=Bob\tqty=20\tnote=hi"}},
      {"JSON, the last file reordered", "JsonSet",
       {{"a.json", "[{\"id\": 1, \"name\": \"Ann\", \"qty\": 10}]"},
        {"b.json", "[{\"qty\": 30, \"id\": 3, \"name\": \"Cy\"}]"}},
       "id|name|qty", {"id=1\tname=Ann\tqty=10", "id=3\tname=Cy\tqty=30"}},
      {"XML, the last file reordered", "XmlSet",
       {{"a.xml", "<rows><r><id>1</id><name>Ann</name><qty>10</qty></r></rows>"},
        {"b.xml", "<rows><r><qty>30</qty><id>3</id><name>Cy</name></r></rows>"}},
       "id|name|qty", {"id=1\tname=Ann\tqty=10", "id=3\tname=Cy\tqty=30"}},
      {"XLSX, the last workbook reordered", "ExcelSet",
       {{"a.xlsx", "id,name,qty|1,Ann,10"}, {"b.xlsx", "qty,id,name|30,3,Cy"}}, "id|name|qty",
       {"id=1\tname=Ann\tqty=10", "id=3\tname=Cy\tqty=30"}},
  };
  const auto split = [](const std::string& text, char at) {
    std::vector<std::string> parts;
    for (size_t from = 0; from <= text.size();) {
      const size_t end = std::min(text.find(at, from), text.size());
      parts.push_back(text.substr(from, end - from));
      from = end + 1;
    }
    return parts;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string db = testsupport::UniqueName("nto1names");
    LogOn(server, db);
    TScriptedServicesScope scope;
    TempDir dir;
    const fs::path data = dir.path() / "in";
    for (const auto& [name, text] : c.Content) {
      if (name.ends_with(".xlsx")) {
        fs::create_directories(data);
        const std::vector<std::string> rows = split(text, '|');
        storedxlsx::Write((data / name).string(), [&](int64_t i, std::vector<std::string>& cells) {
          if (size_t(i) >= rows.size()) return false;
          cells = split(rows[size_t(i)], ',');
          return true;
        });
      } else {
        WriteFile(data / name, text);
      }
    }
    const std::string session = (dir.path() / "names.mlm").string();
    auto w = NewNTo1Wizard(c.Kind);
    ASSERT_TRUE(w);
    w->Run();
    TypeInto(FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->LineEdit(), data.string());
    Click(w->SourceSetDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
    Click(w->SourceFirstDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    TypeInto(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->lineEdit(), "c");
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    Click(w->SummaryDlg(), "btnNext");
    const QString memo = Memo(w->ConvertDlg());
    EXPECT_EQ(apptest::PyReadBack(server, db, "c"), c.Docs) << memo.toStdString();
    bool saveSeen = false;
    AnswerSaveDialog(session, &saveSeen);
    Click(w->ConvertDlg(), "btnSaveConfig");
    EXPECT_TRUE(saveSeen);
    Click(w->ConvertDlg(), "btnClose");
    w.reset();
    const std::string saved = apptest::ReadText(session);
    EXPECT_NE(saved.find(std::string("SourceFields=") + c.SourceFields + "\r\n"), std::string::npos) << saved;

    const std::string db2 = db + "_cmd";
    const auto [r, log] = RunFromTheCommandLine(server, session, dir.path(), db2);
    EXPECT_EQ(r.status, 0) << r.errors << log;
    EXPECT_EQ(apptest::PyReadBack(server, db2, "c"), c.Docs) << log;
    apptest::DropDatabase(server, db);
    apptest::DropDatabase(server, db2);
  }
}

// A saved folder session opened when no file of its folder matches its
// filter (the export did not arrive): the run page says so, naming the
// folder and the filter, in its output and below the files bar.
TEST(NTo1Wizard, ARunThatFindsNoFileSaysSoOnTheRunPage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("nto1none");
  LogOn(server, db);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path data = dir.path() / "in";
  WriteFile(data / "data.csv", "id\n1\n");
  WriteFile(data / "X1.CSV", "id\n2\n");
  const std::string session = (dir.path() / "none.mlm").string();
  WriteFile(session, apptest::SessionText({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "CsvSet"},
                                           {"DestType", "MongoCollection"}, {"DataFolder", data.string()},
                                           {"Filter", "*.Csv"}, {"Recursive", "0"}, {"SourceDelimiter", ","},
                                           {"SourceQuotedBy", "\""}, {"SourceHeader", "-1"}, {"TxtStartRow", "1"},
                                           {"SourceEncodingName", "Auto Detect"}, {"Collection", "c"},
                                           {"LoadType", "Append"}, {"DestFields", "id"}},
                                          nullptr, ""));
  auto w = NewNTo1Wizard("CsvSet");
  ASSERT_TRUE(w);
  w->LoadSession(session);
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  const QString line = "No file in the folder \"" + Q(data.string()) + "\" matches the filter \"*.Csv\": nothing was imported.";
  const QString memo = Memo(w->ConvertDlg());
  EXPECT_TRUE(memo.contains("Start Convert\n" + line)) << memo.toStdString();
  EXPECT_EQ(Text(w->ConvertDlg(), "lblBatchNotify"), line);
  // The files bar counts none of none: an empty bar, not a busy one.
  EXPECT_TRUE(Text(w->ConvertDlg(), "lblBatchMessage").startsWith("0 files / 0 files"))
      << Text(w->ConvertDlg(), "lblBatchMessage").toStdString();
  auto* filesBar = w->ConvertDlg()->findChild<QProgressBar*>("pbBatch");
  ASSERT_TRUE(filesBar);
  EXPECT_GT(filesBar->maximum(), 0);
  EXPECT_EQ(filesBar->value(), 0);
  EXPECT_EQ(apptest::CountDocs(server, db, "c"), 0);
  EXPECT_TRUE(scope.Services().Calls().empty());
  w->ConvertDlg()->Close();
}

// File > Open Session on a session edited by hand so that its source names
// and destination fields differ in number: the error box names both keys
// and their counts, and no wizard opens (one that does fails the test at
// once and is closed, so that nothing waits on it).
TEST(NTo1Wizard, OpeningASessionWhoseFieldListsDifferIsRefused) {
  ProductTestApp();
  TScriptedServicesScope scope;
  TempDir dir;
  WriteFile(dir.path() / "in" / "a.csv", "id,name,zip,city\n1,Ann,0150,Oslo\n");
  const std::string session = (dir.path() / "hand.mlm").string();
  WriteFile(session, apptest::SessionText({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "CsvSet"},
                                           {"DestType", "MongoCollection"}, {"DataFolder", (dir.path() / "in").string()},
                                           {"Filter", "*.csv"}, {"Recursive", "0"}, {"SourceDelimiter", ","},
                                           {"SourceQuotedBy", "\""}, {"SourceHeader", "-1"}, {"TxtStartRow", "1"},
                                           {"SourceEncodingName", "Auto Detect"}, {"Collection", "c"},
                                           {"LoadType", "Append"}, {"MapColumns", "1"}, {"Columns", "1|2"},
                                           {"SourceFields", "id|name"}, {"DestFields", "id|name|city"}},
                                          nullptr, ""));
  auto form = std::make_unique<TMainForm>();
  scope.Services().Expect("ShowError");
  std::vector<std::string> opened;
  QTimer watch;
  watch.setInterval(15);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    opened.push_back(DescribeModal(modal));
    ADD_FAILURE() << "a window opened for the refused session: " << opened.back();
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  watch.start();
  const bool wasOpened = form->OpenSession(session);
  watch.stop();
  EXPECT_FALSE(wasOpened);
  EXPECT_TRUE(opened.empty()) << opened.front();
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  const std::string text = scope.Services().Calls()[0].Text;
  EXPECT_NE(text.find("session file: " + session + " can not be opened: the key \"SourceFields\" in ["),
            std::string::npos) << text;
  EXPECT_NE(text.find("] holds 2 names and the key \"DestFields\" holds 3 names"), std::string::npos) << text;
}

// A folder session whose run moves its files: Save Session after the run
// saves (no file needs to be left in the folder), the first save leaves no
// backup, Close after a save asks nothing; opened again, Back to the folder
// page and Next on every page keep the unticked column and the rename; opened
// and run at once, it saves after its files moved.
namespace {

// A folder of files to import and the folder a run moves them to.
struct TMovingFolder {
  TempDir dir;
  const fs::path data = dir.path() / "data";
  const fs::path done = dir.path() / "done";
  TMovingFolder() {
    fs::create_directories(data);
    fs::create_directories(done);
  }
};

// A new N-to-1 wizard over `data` that moves what it imported to `done`,
// its pages left as they open up to the target page, where the collection
// "people" is typed.
// A new N-to-1 wizard of `kind` over `data`, taken by Next through the
// first file's page to the target page, where `collection` is typed.
std::unique_ptr<TNTo1Wizard> FolderWizardAtTheTarget(const std::string& kind, const fs::path& data,
                                                     const std::string& collection) {
  auto w = NewNTo1Wizard(kind);
  if (!w) return w;
  w->Run();
  TypeInto(FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->LineEdit(), data.string());
  Click(w->SourceSetDlg(), "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->SourceFirstDlg());
  Click(w->SourceFirstDlg(), "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->DestDlg());
  if (w->CurrentPage() == w->DestDlg())
    TypeInto(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->lineEdit(), collection);
  return w;
}

std::unique_ptr<TNTo1Wizard> MovingFolderWizardAtTheTarget(const fs::path& data, const fs::path& done) {
  auto w = NewNTo1Wizard("CsvSet");
  w->Run();
  TWizardDlg* page = w->SourceSetDlg();
  TypeInto(FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->LineEdit(), data.string());
  QTest::mouseClick(FindControl<QCheckBox>(page, "chkMoveFiles"), Qt::LeftButton);
  TypeInto(FindControl<TDirectoryComboEdit>(page, "edtMoveToFolder")->LineEdit(), done.string());
  Click(page, "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->SourceFirstDlg());
  Click(w->SourceFirstDlg(), "btnNext");
  EXPECT_EQ(w->CurrentPage(), w->DestDlg());
  TypeInto(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->lineEdit(), "people");
  // The typing pause ends: the page takes the name before the user goes on.
  QTest::qWait(2 * TMongoCollectionDestView::TypingPauseMs);
  return w;
}

}  // namespace

TEST(NTo1Wizard, AReopenedSessionKeepsItsFieldMapAndSavesAfterItsFilesMoved) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("nto1keep");
  LogOn(server, db);
  TScriptedServicesScope scope;
  TMovingFolder folder;
  const fs::path& data = folder.data;
  const fs::path& done = folder.done;
  const auto fill = [&] {
    WriteFile(data / "a.csv", "id,name,qty\n1,Ann,10\n");
    WriteFile(data / "b.csv", "id,name,qty\n2,Bob,20\n");
    for (const char* name : {"a.csv", "b.csv"}) fs::remove(done / name);
  };
  fill();
  const std::string session = (folder.dir.path() / "keep.mlm").string();
  const std::vector<std::string> stored = {"nm=Ann\tqty=10", "nm=Bob\tqty=20"};
  // The Fields grid of the target page: each column, left out or under its
  // field's name.
  const auto fieldsOf = [](TWizardDlg* page) {
    auto* grid = FindControl<TGrid>(page, "grdFields");
    std::vector<std::string> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
      rows.push_back(grid->Checked(0, row)
                         ? "+" + grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString()
                         : "-" + grid->Cell(1, row).toStdString());
    return rows;
  };
  const std::vector<std::string> chosen = {"-id", "+name>nm", "+qty>qty"};
  // Save Session on the run page, then Close: no question, no message.
  const auto saveThenClose = [&](TNTo1Wizard& w) {
    bool seen = false;
    AnswerSaveDialog(session, &seen);
    Click(w.ConvertDlg(), "btnSaveConfig");
    EXPECT_TRUE(seen);
    Click(w.ConvertDlg(), "btnClose");
    EXPECT_TRUE(w.Closed());
  };
  {
    auto w = MovingFolderWizardAtTheTarget(data, done);
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    auto* load = FindControl<QComboBox>(w->DestDlg(), "cbbLoadType");
    load->setCurrentIndex(load->findText("Replace"));
    Q_EMIT load->activated(load->currentIndex());
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    ASSERT_EQ(grid->rowCount(), 3);
    grid->item(0, 0)->setCheckState(Qt::Unchecked);
    grid->item(1, 2)->setText("nm");
    EXPECT_EQ(fieldsOf(w->DestDlg()), chosen);
    Click(w->DestDlg(), "btnNext");
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    EXPECT_EQ(apptest::PyReadBack(server, db, "people"), stored);
    EXPECT_TRUE(fs::is_empty(data));
    saveThenClose(*w);
  }
  ASSERT_TRUE(fs::exists(session));
  EXPECT_FALSE(fs::exists(session + ".bak"));
  EXPECT_TRUE(scope.Services().Calls().empty());

  fill();
  apptest::DropDatabase(server, db);
  auto w = NewNTo1Wizard("CsvSet");
  w->LoadSession(session);
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  EXPECT_EQ(fieldsOf(w->DestDlg()), chosen);
  for (int i = 0; i < 3; ++i) Click(w->CurrentPage(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->SourceSetDlg());
  Click(w->CurrentPage(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
  Click(w->CurrentPage(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  EXPECT_EQ(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->currentText(), "people");
  EXPECT_EQ(fieldsOf(w->DestDlg()), chosen);
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(apptest::PyReadBack(server, db, "people"), stored);
  EXPECT_TRUE(fs::is_empty(data));
  // Saved over the file there was: its backup is made, the same session
  // written again.
  const std::string before = apptest::ReadText(session);
  saveThenClose(*w);
  ASSERT_TRUE(fs::exists(session + ".bak"));
  EXPECT_EQ(apptest::ReadText(session + ".bak"), before);
  EXPECT_EQ(apptest::ReadText(session), before);
  EXPECT_TRUE(scope.Services().Calls().empty());
  w.reset();

  // Opened again and run at once from the summary (the folder page never
  // shown): the files move, Save Session saves all the same.
  fill();
  fs::remove(session + ".bak");
  w = NewNTo1Wizard("CsvSet");
  w->LoadSession(session);
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_TRUE(fs::is_empty(data));
  saveThenClose(*w);
  EXPECT_TRUE(fs::exists(session + ".bak"));
  EXPECT_EQ(apptest::ReadText(session), before);
  EXPECT_TRUE(scope.Services().Calls().empty());
  apptest::DropDatabase(server, db);
}

// Back from the run page and Next run the folder as it is then: the files
// the last run moved away are not looked for, those that came since are
// imported, and a folder left empty is said as such.
TEST(NTo1Wizard, ARunAgainAfterBackTakesTheFolderAsItIsThen) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("nto1again");
  LogOn(server, db);
  TScriptedServicesScope scope;
  TMovingFolder folder;
  const fs::path& data = folder.data;
  WriteFile(data / "a.csv", "id,name\n1,Ann\n");
  WriteFile(data / "b.csv", "name,id\nBob,2\n");
  auto w = MovingFolderWizardAtTheTarget(data, folder.done);
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  Click(w->DestDlg(), "btnNext");
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(apptest::PyReadBack(server, db, "people"), (std::vector<std::string>{"id=1\tname=Ann", "id=2\tname=Bob"}));
  EXPECT_TRUE(fs::is_empty(data));

  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> arrived;
    std::vector<std::string> stored;  // all the collection holds after the run
    const char* said;
  };
  const std::vector<Case> cases = {
      {"two files came", {{"c.csv", "id,name\n3,Cy\n"}, {"d.csv", "name,id\nDi,4\n"}},
       {"id=1\tname=Ann", "id=2\tname=Bob", "id=3\tname=Cy", "id=4\tname=Di"}, "Succeeded 2 files"},
      {"none came", {}, {"id=1\tname=Ann", "id=2\tname=Bob", "id=3\tname=Cy", "id=4\tname=Di"},
       "nothing was imported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, text] : c.arrived) WriteFile(data / name, text);
    Click(w->ConvertDlg(), "btnBack");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    const QString memo = Memo(w->ConvertDlg());
    EXPECT_TRUE(memo.contains(c.said)) << memo.toStdString();
    EXPECT_FALSE(memo.contains("Can not find file")) << memo.toStdString();
    EXPECT_FALSE(memo.contains("Failed (partly) files")) << memo.toStdString();
    EXPECT_EQ(apptest::PyReadBack(server, db, "people"), c.stored);
    EXPECT_TRUE(fs::is_empty(data));
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
  Click(w->ConvertDlg(), "btnClose");
  apptest::DropDatabase(server, db);
}

// ---- the text page of the folder modes

namespace {

std::unique_ptr<TNTo1Wizard> NewFolderWizard(const char* convertType, const char* destType) {
  TConvertTypeOptions types;
  types.ConvertType = convertType;
  types.SourceType = "CsvSet";
  types.DestType = destType;
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  auto* wizard = dynamic_cast<TNTo1Wizard*>(made.get());
  EXPECT_NE(wizard, nullptr);
  if (!wizard) return nullptr;
  (void)made.release();
  wizard->Modal = false;
  return std::unique_ptr<TNTo1Wizard>(wizard);
}

// Runs a folder wizard over `data` with every page left as it opens (only the
// N-to-1 wizard's collection is typed in): the first-file page must open with
// its header box ticked, the run must succeed and each collection must hold
// exactly its rows, read back with pymongo.
void RunFolderWizardAsProposed(TNTo1Wizard& w, const fs::path& data, const char* collection,
                               const testsupport::ServerInfo& server, const std::string& db,
                               const std::map<std::string, std::vector<std::string>>& collections) {
  w.Run();
  TypeInto(FindControl<TDirectoryComboEdit>(w.SourceSetDlg(), "edtDataFolder")->LineEdit(), data.string());
  Click(w.SourceSetDlg(), "btnNext");
  ASSERT_EQ(w.CurrentPage(), w.SourceFirstDlg());
  EXPECT_TRUE(FindControl<QCheckBox>(w.SourceFirstDlg(), "chkHeader")->isChecked());
  Click(w.SourceFirstDlg(), "btnNext");
  ASSERT_EQ(w.CurrentPage(), w.DestDlg());
  if (auto* nton = dynamic_cast<TNToNWizard*>(&w)) {
    Click(w.DestDlg(), "btnNext");
    ASSERT_EQ(w.CurrentPage(), nton->ItemMapDlg());
    Click(nton->ItemMapDlg(), "btnNext");
  } else {
    TypeInto(FindControl<QComboBox>(w.DestDlg(), "cbbDestCollection")->lineEdit(), collection);
    Click(w.DestDlg(), "btnNext");
  }
  ASSERT_EQ(w.CurrentPage(), w.SummaryDlg());
  Click(w.SummaryDlg(), "btnNext");
  const QString memo = Memo(w.ConvertDlg());
  EXPECT_TRUE(memo.contains("Succeeded")) << memo.toStdString();
  for (const auto& [name, rows] : collections) {
    std::vector<std::string> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(apptest::PyReadBack(server, db, name), sorted) << name << "\n" << memo.toStdString();
  }
}

void ReplaceKey(std::string& text, const std::string& key, const std::string& value) {
  const size_t at = text.find("\n" + key + "=");
  ASSERT_NE(at, std::string::npos) << key;
  const size_t end = text.find('\n', at + 1);
  text.replace(at + 1, end - at - 1, key + "=" + value);
}

}  // namespace

// A folder of two CSV files with a header row, the pages left as they open:
// the first-file page ticks the header box as the detection found it, so the
// header lines are no documents and the date column holds dates; the saved
// session runs the same from the command line. A loaded session keeps its
// own unticked box.
TEST(FolderTextPage, ANewSessionTakesTheDetectedHeaderALoadedOneKeepsItsOwn) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  struct Mode {
    const char* What;
    const char* ConvertType;
    const char* DestType;
    const char* SessionFile;
    std::map<std::string, std::vector<std::string>> Collections;
  };
  const std::vector<std::string> jan = {"id=1\titem=pen\tsold=2024-01-15 00:00:00",
                                        "id=2\titem=ink\tsold=2024-01-16 00:00:00"};
  const std::vector<std::string> feb = {"id=3\titem=pad\tsold=2024-02-01 00:00:00"};
  std::vector<std::string> all = jan;
  all.insert(all.end(), feb.begin(), feb.end());
  const Mode modes[] = {
      {"N files into one collection", "FileSetToMongoCollection", "MongoCollection", "sales.mlm", {{"sales", all}}},
      {"N files into N collections", "FileSetToMongoCollectionSet", "MongoCollectionSet", "sales.mla",
       {{"jan", jan}, {"feb", feb}}},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.What);
    const std::string db = testsupport::UniqueName("foldertext");
    LogOn(server, db);
    TScriptedServicesScope scope;
    TempDir dir;
    const fs::path data = dir.path() / "data";
    WriteFile(data / "jan.csv", "id,item,sold\n1,pen,2024-01-15\n2,ink,2024-01-16\n");
    WriteFile(data / "feb.csv", "id,item,sold\n3,pad,2024-02-01\n");
    const std::string session = (dir.path() / m.SessionFile).string();

    auto w = NewFolderWizard(m.ConvertType, m.DestType);
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(RunFolderWizardAsProposed(*w, data, "sales", server, db, m.Collections));
    bool saveSeen = false;
    AnswerSaveDialog(session, &saveSeen);
    Click(w->ConvertDlg(), "btnSaveConfig");
    ASSERT_TRUE(saveSeen);
    std::string saved = apptest::ReadText(session);
    EXPECT_NE(saved.find("\nSourceHeader=-1"), std::string::npos) << saved;
    EXPECT_TRUE(scope.Services().Calls().empty());
    w.reset();

    // The command line: the same documents in another database.
    const std::string db2 = db + "_cmd";
    const auto [r, log] = RunFromTheCommandLine(server, session, dir.path(), db2);
    EXPECT_EQ(r.status, 0) << r.errors << log;
    for (const auto& [collection, rows] : m.Collections)
      EXPECT_EQ(apptest::PyReadBack(server, db2, collection), apptest::PyReadBack(server, db, collection))
          << collection;

    // Saved with the box unticked: loaded, the page shows it unticked and
    // the model keeps it.
    ReplaceKey(saved, "SourceHeader", "0");
    WriteFile(session, saved);
    auto loaded = NewFolderWizard(m.ConvertType, m.DestType);
    ASSERT_TRUE(loaded);
    loaded->LoadSession(session);
    ASSERT_EQ(loaded->CurrentPage(), loaded->SummaryDlg());
    while (loaded->CurrentPage() != loaded->SourceFirstDlg()) Click(loaded->CurrentPage(), "btnBack");
    EXPECT_FALSE(FindControl<QCheckBox>(loaded->SourceFirstDlg(), "chkHeader")->isChecked());
    EXPECT_FALSE(loaded->Session().SourceSetOptions()->SourceOptions()->HasHeader());
    loaded.reset();
    apptest::DropDatabase(server, db);
    apptest::DropDatabase(server, db2);
  }
}

// Files headed code,label,qty,day (no column name the name rule knows) over
// numbers and dates, every page left as it opens, in both folder modes: the
// first-file page ticks the header box by the kinds of the values, so every
// stored document is a row of a file (no header line among them) and the
// day column holds dates.
TEST(FolderTextPage, AHeaderWithoutAKnownColumnNameIsFoundByTheKindsOfItsValues) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  struct Mode {
    const char* What;
    const char* ConvertType;
    const char* DestType;
    std::map<std::string, std::vector<std::string>> Collections;
  };
  const std::vector<std::string> north = {"code=001\tlabel=alpha\tqty=1\tday=2024-01-01 00:00:00",
                                          "code=002\tlabel=beta\tqty=2\tday=2024-01-02 00:00:00"};
  const std::vector<std::string> south = {"code=003\tlabel=gamma\tqty=3\tday=2024-02-01 00:00:00"};
  std::vector<std::string> all = north;
  all.insert(all.end(), south.begin(), south.end());
  const Mode modes[] = {
      {"N files into one collection", "FileSetToMongoCollection", "MongoCollection", {{"stock", all}}},
      {"N files into N collections", "FileSetToMongoCollectionSet", "MongoCollectionSet",
       {{"north", north}, {"south", south}}},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.What);
    const std::string db = testsupport::UniqueName("folderkinds");
    LogOn(server, db);
    TScriptedServicesScope scope;
    TempDir dir;
    const fs::path data = dir.path() / "data";
    WriteFile(data / "north.csv", "code,label,qty,day\n001,alpha,1,2024-01-01\n002,beta,2,2024-01-02\n");
    WriteFile(data / "south.csv", "code,label,qty,day\n003,gamma,3,2024-02-01\n");

    auto w = NewFolderWizard(m.ConvertType, m.DestType);
    ASSERT_TRUE(w);
    ASSERT_NO_FATAL_FAILURE(RunFolderWizardAsProposed(*w, data, "stock", server, db, m.Collections));
    EXPECT_TRUE(scope.Services().Calls().empty());
    w.reset();
    apptest::DropDatabase(server, db);
  }
}

// Into an existing collection narrower than the folder's file: a column the
// collection lacks (the header ends with a delimiter, or names a new column)
// is proposed under its own name, as for a new collection, and Next takes
// it. The session saved after the run, with one field renamed and one left
// out, opened again and Back once to the target page: the page shows the
// session's own names and choices, and Next and the run keep them.
TEST(NTo1Wizard, AColumnTheCollectionLacksIsProposedUnderItsOwnNameAndAReopenedSessionKeepsItsNames) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  struct Case {
    const char* What;
    const char* Csv;
    const char* Fourth;
  };
  const Case cases[] = {
      {"a header ending with a delimiter", "id,name,qty,\n4,Dee,40,late\n", "field4"},
      {"a new column", "id,name,qty,note\n4,Dee,40,late\n", "note"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string db = testsupport::UniqueName("narrower");
    LogOn(server, db);
    apptest::PyInsertJson(server, db, "stock", R"([{"id": 1, "name": "Ann", "qty": 10}])");
    TScriptedServicesScope scope;
    TempDir dir;
    const fs::path data = dir.path() / "data";
    WriteFile(data / "a.csv", c.Csv);
    const std::string session = (dir.path() / "stock.mlm").string();
    const std::string fourth = c.Fourth;
    const std::string ann = "id=1\tname=Ann\tqty=10";
    const std::string dee = "id=4\tnm=Dee\t" + fourth + "=late";

    auto w = NewFolderWizard("FileSetToMongoCollection", "MongoCollection");
    ASSERT_TRUE(w);
    w->Run();
    TypeInto(FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->LineEdit(), data.string());
    Click(w->SourceSetDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
    Click(w->SourceFirstDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    auto* collection = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
    TypeInto(collection->lineEdit(), "stock");
    Q_EMIT collection->lineEdit()->editingFinished();
    auto* grid = FindControl<TGrid>(w->DestDlg(), "grdFields");
    const std::vector<std::string> proposed = {"id", "name", "qty", fourth};
    ASSERT_EQ(grid->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(grid->Cell(fmcDest, row).toStdString(), proposed[size_t(row)]) << row;
      EXPECT_TRUE(grid->Checked(fmcInclude, row)) << row;
    }
    // `name` stored as `nm`, `qty` left out; the new column as proposed.
    grid->item(1, fmcDest)->setText("nm");
    grid->item(2, fmcInclude)->setCheckState(Qt::Unchecked);
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
    Click(w->SummaryDlg(), "btnNext");
    EXPECT_EQ(apptest::PyReadBack(server, db, "stock"), (std::vector<std::string>{ann, dee}))
        << Memo(w->ConvertDlg()).toStdString();
    bool saveSeen = false;
    AnswerSaveDialog(session, &saveSeen);
    Click(w->ConvertDlg(), "btnSaveConfig");
    ASSERT_TRUE(saveSeen);
    w.reset();

    auto loaded = NewFolderWizard("FileSetToMongoCollection", "MongoCollection");
    ASSERT_TRUE(loaded);
    loaded->LoadSession(session);
    ASSERT_EQ(loaded->CurrentPage(), loaded->SummaryDlg());
    Click(loaded->SummaryDlg(), "btnBack");
    ASSERT_EQ(loaded->CurrentPage(), loaded->DestDlg());
    grid = FindControl<TGrid>(loaded->DestDlg(), "grdFields");
    const std::vector<std::string> saved = {"id", "nm", "", fourth};
    ASSERT_EQ(grid->rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
      if (row != 2) EXPECT_EQ(grid->Cell(fmcDest, row).toStdString(), saved[size_t(row)]) << row;
      EXPECT_EQ(grid->Checked(fmcInclude, row), row != 2) << row;
    }
    Click(loaded->DestDlg(), "btnNext");
    ASSERT_EQ(loaded->CurrentPage(), loaded->SummaryDlg());
    for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
    Click(loaded->SummaryDlg(), "btnNext");
    EXPECT_EQ(apptest::PyReadBack(server, db, "stock"), (std::vector<std::string>{ann, dee, dee}))
        << Memo(loaded->ConvertDlg()).toStdString();
    loaded.reset();
    apptest::DropDatabase(server, db);
  }
}

namespace {

// The Fields grid of the target page: each column, left out or under its
// field's name.
std::vector<std::string> FieldRowsOf(TWizardDlg* page) {
  auto* grid = FindControl<TGrid>(page, "grdFields");
  std::vector<std::string> rows;
  for (int row = 0; row < grid->rowCount(); ++row)
    rows.push_back(grid->Checked(fmcInclude, row)
                       ? "+" + grid->Cell(fmcSource, row).toStdString() + ">" + grid->Cell(fmcDest, row).toStdString()
                       : "-" + grid->Cell(fmcSource, row).toStdString());
  return rows;
}

int FieldRowOf(TGrid* grid, const std::string& source) {
  for (int row = 0; row < grid->rowCount(); ++row)
    if (grid->Cell(fmcSource, row).toStdString() == source) return row;
  ADD_FAILURE() << "no column " << source;
  return 0;
}

// Unticks a column with the space bar and renames another by typing into
// its Collection Field cell, as a user does with the keyboard.
void UntickAndRenameByKeyboard(TWizardDlg* page, const std::string& untick, const std::string& column,
                               const std::string& name) {
  auto* grid = FindControl<TGrid>(page, "grdFields");
  grid->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(grid->window()));
  grid->setFocus();
  grid->setCurrentCell(FieldRowOf(grid, untick), fmcInclude);
  QTest::keyClick(grid->viewport(), Qt::Key_Space);
  grid->setCurrentCell(FieldRowOf(grid, column), fmcDest);
  QTest::keyClick(grid->viewport(), Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_TRUE(editor && editor != grid) << "no editor";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, Q(name));
  QTest::keyClick(editor, Qt::Key_Return);
  const int row = FieldRowOf(grid, column);
  ASSERT_TRUE(WaitUntil([&] { return grid->Cell(fmcDest, row).toStdString() == name; }, 5000, "the rename"));
}

void WriteXlsxRows(const fs::path& file, const std::vector<std::vector<std::string>>& rows) {
  fs::create_directories(file.parent_path());
  storedxlsx::Write(file.string(), [&](int64_t i, std::vector<std::string>& cells) {
    if (size_t(i) >= rows.size()) return false;
    cells = rows[size_t(i)];
    return true;
  });
}

}  // namespace

// A folder whose first file names its columns with blanks (inside, leading),
// whose second file lists them in another order with a new column, and whose
// third lacks one, through the N-to-1 wizard with every page as it opens:
// one column unticked and one renamed by keyboard, run, Save Session; opened
// again, Back to the folder page and Next through every page (the untick and
// the rename stay), run again under Replace, Save Session (Close asks
// nothing); then the saved session from the command line into another
// database. All three runs store each value under its own name.
TEST(NTo1Wizard, ASessionRunSavedReopenedRunAgainAndRunFromTheCommandLineStoresTheSameByName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    const char* Kind;
    std::function<void(const fs::path&)> Write;
  };
  const Case cases[] = {
      {"CsvSet",
       [](const fs::path& data) {
         WriteFile(data / "a.csv", "id,First Name,\" lead\",qty\n1,Ann,x1,10\n");
         WriteFile(data / "b.csv", "qty,\" lead\",note,First Name,id\n20,x2,hi,Bob,2\n");
         WriteFile(data / "c.csv", "First Name,id,qty\nCy,3,30\n");
       }},
      {"JsonSet",
       [](const fs::path& data) {
         WriteFile(data / "a.json", R"([{"id": 1, "First Name": "Ann", " lead": "x1", "qty": 10}])");
         WriteFile(data / "b.json", R"([{"qty": 20, " lead": "x2", "note": "hi", "First Name": "Bob", "id": 2}])");
         WriteFile(data / "c.json", R"([{"First Name": "Cy", "id": 3, "qty": 30}])");
       }},
      {"ExcelSet",
       [](const fs::path& data) {
         WriteXlsxRows(data / "a.xlsx", Rows{{"id", "First Name", " lead", "qty"}, {"1", "Ann", "x1", "10"}});
         WriteXlsxRows(data / "b.xlsx",
                       Rows{{"qty", " lead", "note", "First Name", "id"}, {"20", "x2", "hi", "Bob", "2"}});
         WriteXlsxRows(data / "c.xlsx", Rows{{"First Name", "id", "qty"}, {"Cy", "3", "30"}});
       }},
  };
  // The leading blank is no part of the field name proposed; the file that
  // lacks a column leaves its field empty.
  const std::vector<std::string> chosen = {"+id>id", "+First Name>name", "+ lead>lead", "-qty"};
  const std::vector<std::string> docs = {"id=1\tname=Ann\tlead=x1", "id=2\tname=Bob\tlead=x2\tnote=hi",
                                         "id=3\tname=Cy\tlead="};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    const std::string db = testsupport::UniqueName("nto1loop");
    LogOn(server, db);
    TScriptedServicesScope scope;
    TempDir dir;
    const fs::path data = dir.path() / "in";
    c.Write(data);
    const std::string session = (dir.path() / "loop.mlm").string();
    const auto saveThenClose = [&](TNTo1Wizard& w) {
      bool seen = false;
      AnswerSaveDialog(session, &seen);
      Click(w.ConvertDlg(), "btnSaveConfig");
      EXPECT_TRUE(seen);
      Click(w.ConvertDlg(), "btnClose");
      EXPECT_TRUE(w.Closed());
      for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
    };
    {
      auto w = FolderWizardAtTheTarget(c.Kind, data, "c");
      ASSERT_TRUE(w);
      ASSERT_EQ(w->CurrentPage(), w->DestDlg());
      UntickAndRenameByKeyboard(w->DestDlg(), "qty", "First Name", "name");
      EXPECT_EQ(FieldRowsOf(w->DestDlg()), chosen);
      Click(w->DestDlg(), "btnNext");
      ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
      Click(w->SummaryDlg(), "btnNext");
      ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
      EXPECT_EQ(apptest::PyReadBack(server, db, "c"), docs) << Memo(w->ConvertDlg()).toStdString();
      saveThenClose(*w);
    }
    const std::string saved = apptest::ReadText(session);
    for (const char* line : {"MapColumns=1\r\n", "SourceFields=id|First Name| lead\r\n", "DestFields=id|name|lead\r\n",
                             "ExcludedSourceFields=qty\r\n"})
      EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;

    auto w = NewNTo1Wizard(c.Kind);
    ASSERT_TRUE(w);
    w->LoadSession(session);
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    for (int i = 0; i < 3; ++i) Click(w->CurrentPage(), "btnBack");
    ASSERT_EQ(w->CurrentPage(), w->SourceSetDlg());
    Click(w->CurrentPage(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
    Click(w->CurrentPage(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    EXPECT_EQ(FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->currentText(), "c");
    EXPECT_EQ(FieldRowsOf(w->DestDlg()), chosen);
    auto* load = FindControl<QComboBox>(w->DestDlg(), "cbbLoadType");
    load->setFocus();
    QTest::keyClicks(load, "Replace");
    EXPECT_EQ(load->currentText(), "Replace");
    // Another import type is no other collection: the map stays.
    EXPECT_EQ(FieldRowsOf(w->DestDlg()), chosen);
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    scope.Services().Expect("Confirm", "Yes");
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    EXPECT_EQ(apptest::PyReadBack(server, db, "c"), docs) << Memo(w->ConvertDlg()).toStdString();
    scope.Services().Clear();
    saveThenClose(*w);
    w.reset();
    const std::string again = apptest::ReadText(session);
    EXPECT_NE(again.find("LoadType=Replace\r\n"), std::string::npos) << again;
    for (const char* key : {"SourceFields=", "DestFields=", "ExcludedSourceFields="}) {
      const auto line = [key](const std::string& text) {
        const size_t at = text.find(std::string("\n") + key);
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at + 1) - at);
      };
      EXPECT_EQ(line(again), line(saved)) << key;
    }

    const std::string db2 = db + "_cmd";
    const auto [r, log] = RunFromTheCommandLine(server, session, dir.path(), db2);
    EXPECT_EQ(r.status, 0) << r.errors << log;
    EXPECT_EQ(apptest::PyReadBack(server, db2, "c"), docs) << log;
    apptest::DropDatabase(server, db);
    apptest::DropDatabase(server, db2);
  }
}

// Workbooks whose header cell holds a line break (typed with Alt+Enter):
// the N-to-1 wizard with the pages as they open, that column's field
// renamed (the server takes no field name with a line break), another
// column unticked, run, Save Session over an existing good session of
// another folder; the file then holds the new session alone, its source
// name with the line break, and no error was shown; run from the command
// line into another database, it stores the same by name.
TEST(NTo1Wizard, AColumnNameWithALineBreakIsSavedOverAnExistingSessionAndRunsByName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  using Rows = std::vector<std::vector<std::string>>;
  const std::string db = testsupport::UniqueName("nto1break");
  LogOn(server, db);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path data = dir.path() / "in";
  WriteXlsxRows(data / "a.xlsx", Rows{{"id", "Order\nDate", "qty"}, {"1", "d1", "10"}});
  WriteXlsxRows(data / "b.xlsx", Rows{{"Order\nDate", "qty", "id"}, {"d2", "20", "2"}});
  const fs::path oldData = dir.path() / "old";
  WriteFile(oldData / "s.tsv", "station\ttemp\nnorth\t4.5\n");
  const std::string session = (dir.path() / "xlnl.mlm").string();
  WriteFile(session, apptest::SessionText(
                         [&] {
                           apptest::Keys keys = {{"ConvertType", "FileSetToMongoCollection"},
                                                 {"SourceType", "TxtSet"},
                                                 {"DestType", "MongoCollection"}};
                           for (const auto& key : apptest::TsvSetKeys(oldData.string())) keys.push_back(key);
                           keys.insert(keys.end(), {{"Collection", "oldc"}, {"LoadType", "Replace"},
                                                    {"DestFields", "station|temp"}, {"SourceFields", "station|temp"}});
                           return keys;
                         }(),
                         &server, db));
  const std::vector<std::string> docs = {"id=1\tOrderDate=d1", "id=2\tOrderDate=d2"};
  {
    auto w = FolderWizardAtTheTarget("ExcelSet", data, "c");
    ASSERT_TRUE(w);
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    UntickAndRenameByKeyboard(w->DestDlg(), "qty", "Order\nDate", "OrderDate");
    EXPECT_EQ(FieldRowsOf(w->DestDlg()), (std::vector<std::string>{"+id>id", "+Order\nDate>OrderDate", "-qty"}));
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    EXPECT_EQ(apptest::PyReadBack(server, db, "c"), docs) << Memo(w->ConvertDlg()).toStdString();
    bool seen = false;
    AnswerSaveDialog(session, &seen);
    Click(w->ConvertDlg(), "btnSaveConfig");
    EXPECT_TRUE(seen);
    Click(w->ConvertDlg(), "btnClose");
    EXPECT_TRUE(w->Closed());
    for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
  }
  const std::string saved = apptest::ReadText(session);
  for (const std::string& line :
       {"DataFolder=" + data.string() + "\r\n", std::string("SourceFields=\"id|Order\\nDate\"\r\n"),
        std::string("DestFields=id|OrderDate\r\n"), std::string("ExcludedSourceFields=qty\r\n"),
        std::string("Collection=c\r\n")})
    EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
  for (const char* old : {"oldc", "station"}) EXPECT_EQ(saved.find(old), std::string::npos) << old << "\n" << saved;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

  const std::string db2 = db + "_cmd";
  const auto [r, log] = RunFromTheCommandLine(server, session, dir.path(), db2);
  EXPECT_EQ(r.status, 0) << r.errors << log;
  EXPECT_EQ(apptest::PyReadBack(server, db2, "c"), docs) << log;
  EXPECT_EQ(apptest::CountDocs(server, db2, "oldc"), 0) << log;
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

// Two files into two collections that exist, one file's column left out in
// Map Fields by keyboard, run, Save Session; opened again, Back to the folder
// page and Next through every page (the maps stay), run again under Replace,
// Save Session (Close asks nothing); then the saved session from the command
// line into another database. All three runs store the same by name.
TEST(NToNWizard, ASessionRunSavedReopenedRunAgainAndRunFromTheCommandLineStoresTheSameByName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("ntonloop");
  LogOn(server, db);
  // Map Fields opens on a collection that exists; it holds the files' fields.
  apptest::PyInsertJson(server, db, "a", R"([{"id": 0, "First Name": "old", "lead": "o"}])");
  apptest::PyInsertJson(server, db, "b", R"([{"id": 0, "note": "n", "qty": 0}])");
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path data = dir.path() / "in";
  WriteFile(data / "a.csv", "id,First Name,\" lead\"\n1,Ann,x1\n");
  WriteFile(data / "b.csv", "id,note,qty\n2,hi,20\n");
  const std::string session = (dir.path() / "loop.mla").string();
  const std::vector<std::string> a = {"id=1\tFirst Name=Ann\tlead=x1"}, b = {"id=2\tqty=20"};
  const auto saveThenClose = [&](TNToNWizard& w) {
    bool seen = false;
    AnswerSaveDialog(session, &seen);
    Click(w.ConvertDlg(), "btnSaveConfig");
    EXPECT_TRUE(seen);
    Click(w.ConvertDlg(), "btnClose");
    EXPECT_TRUE(w.Closed());
    for (const TServiceCall& call : scope.Services().Calls()) ADD_FAILURE() << call.Kind << ": " << call.Text;
  };
  const auto mapsOf = [](TNToNWizard& w) {
    auto* grid = FindControl<TGrid>(w.ItemMapDlg(), "grdTables");
    std::vector<std::string> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
      rows.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString());
    return rows;
  };
  const std::vector<std::string> maps = {"a.csv>a", "b.csv>b"};
  {
    auto w = std::unique_ptr<TNToNWizard>(
        dynamic_cast<TNToNWizard*>(NewFolderWizard("FileSetToMongoCollectionSet", "MongoCollectionSet").release()));
    ASSERT_TRUE(w);
    w->Run();
    TypeInto(FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->LineEdit(), data.string());
    Click(w->SourceSetDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
    Click(w->SourceFirstDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->DestDlg());
    Click(w->DestDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
    EXPECT_EQ(mapsOf(*w), maps);
    auto* grid = FindControl<TGrid>(w->ItemMapDlg(), "grdTables");
    bool mapShown = false;
    WhenModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
      if (!dlg) return false;
      mapShown = true;
      dlg->grdFields->setFocus();
      for (int row = 0; row < dlg->grdFields->rowCount(); ++row)
        if (dlg->grdFields->Cell(fmcSource, row) == "note") dlg->grdFields->setCurrentCell(row, fmcInclude);
      QTest::keyClick(dlg->grdFields->viewport(), Qt::Key_Space);
      QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
      return true;
    });
    const QRect rect = grid->visualItemRect(grid->item(1, 3));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_TRUE(mapShown);
    Click(w->ItemMapDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
    // The page proposes Replace: the two collections are dropped and filled.
    scope.Services().Expect("Confirm", "Yes");
    Click(w->SummaryDlg(), "btnNext");
    ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
    scope.Services().Clear();
    EXPECT_EQ(apptest::PyReadBack(server, db, "a"), a) << Memo(w->ConvertDlg()).toStdString();
    EXPECT_EQ(apptest::PyReadBack(server, db, "b"), b) << Memo(w->ConvertDlg()).toStdString();
    saveThenClose(*w);
  }
  const std::string saved = apptest::ReadText(session);
  EXPECT_NE(saved.find("CollectionMaps=-1#a.csv#a|-1#b.csv#b\r\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("b.csv=-1#id#id##0|0#note#note##0|-1#qty#qty##0"), std::string::npos) << saved;

  auto w = std::unique_ptr<TNToNWizard>(
      dynamic_cast<TNToNWizard*>(NewFolderWizard("FileSetToMongoCollectionSet", "MongoCollectionSet").release()));
  ASSERT_TRUE(w);
  w->LoadSession(session);
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  for (int i = 0; i < 4; ++i) Click(w->CurrentPage(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->SourceSetDlg());
  for (int i = 0; i < 2; ++i) Click(w->CurrentPage(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  EXPECT_EQ(mapsOf(*w), maps);
  Click(w->ItemMapDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  scope.Services().Expect("Confirm", "Yes");
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  EXPECT_EQ(apptest::PyReadBack(server, db, "a"), a) << Memo(w->ConvertDlg()).toStdString();
  EXPECT_EQ(apptest::PyReadBack(server, db, "b"), b) << Memo(w->ConvertDlg()).toStdString();
  scope.Services().Clear();
  saveThenClose(*w);
  w.reset();
  const std::string again = apptest::ReadText(session);
  EXPECT_NE(again.find("CollectionMaps=-1#a.csv#a|-1#b.csv#b\r\n"), std::string::npos) << again;
  EXPECT_NE(again.find("b.csv=-1#id#id##0|0#note#note##0|-1#qty#qty##0"), std::string::npos) << again;

  const std::string db2 = db + "_cmd";
  const auto [r, log] = RunFromTheCommandLine(server, session, dir.path(), db2);
  EXPECT_EQ(r.status, 0) << r.errors << log;
  EXPECT_EQ(apptest::PyReadBack(server, db2, "a"), a) << log;
  EXPECT_EQ(apptest::PyReadBack(server, db2, "b"), b) << log;
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

// After a run that made a collection, Back to the import type and Next again:
// Map Items keeps each file's collection as the user chose it.
TEST(NToNWizard, BackAfterARunThatMadeCollectionsKeepsTheChosenCollections) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("ntonback");
  LogOn(server, db);
  apptest::PyInsertJson(server, db, "a", R"([{"id": 0, "name": "old"}])");
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path data = dir.path() / "in";
  WriteFile(data / "a.csv", "id,name\n1,Ann\n");
  WriteFile(data / "b.csv", "id,name\n2,Bob\n");
  WriteFile(data / "c.csv", "id,name\n3,Cy\n");
  auto w = std::unique_ptr<TNToNWizard>(
      dynamic_cast<TNToNWizard*>(NewFolderWizard("FileSetToMongoCollectionSet", "MongoCollectionSet").release()));
  ASSERT_TRUE(w);
  w->Run();
  TypeInto(FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->LineEdit(), data.string());
  Click(w->SourceSetDlg(), "btnNext");
  Click(w->SourceFirstDlg(), "btnNext");
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  auto* grid = FindControl<TGrid>(w->ItemMapDlg(), "grdTables");
  const auto mapsOf = [&] {
    std::vector<std::string> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
      rows.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString());
    return rows;
  };
  EXPECT_EQ(mapsOf(), (std::vector<std::string>{"a.csv>a", "b.csv>To Be Created", "c.csv>To Be Created"}));
  grid->item(1, 2)->setText("a");
  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TMapFieldsDlg*>(modal);
    if (!dlg) return false;
    // b.csv's name left out, by keyboard.
    dlg->grdFields->setFocus();
    dlg->grdFields->setCurrentCell(1, fmcInclude);
    QTest::keyClick(dlg->grdFields->viewport(), Qt::Key_Space);
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    return true;
  });
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 3)).center());
  EXPECT_EQ(mapsOf(), (std::vector<std::string>{"a.csv>a", "b.csv>a", "c.csv>To Be Created"}));
  Click(w->ItemMapDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  scope.Services().Expect("Confirm", "Yes");
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  scope.Services().Clear();
  EXPECT_EQ(apptest::PyReadBack(server, db, "a"), (std::vector<std::string>{"id=1\tname=Ann", "id=2"}));
  EXPECT_EQ(apptest::PyReadBack(server, db, "c"), (std::vector<std::string>{"id=3\tname=Cy"}));
  for (int i = 0; i < 3 && w->CurrentPage() != w->DestDlg(); ++i) Click(w->CurrentPage(), "btnBack");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  EXPECT_EQ(mapsOf(), (std::vector<std::string>{"a.csv>a", "b.csv>a", "c.csv>c"}));
  Click(w->ItemMapDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  scope.Services().Expect("Confirm", "Yes");
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  scope.Services().Clear();
  EXPECT_EQ(apptest::PyReadBack(server, db, "a"), (std::vector<std::string>{"id=1\tname=Ann", "id=2"}));
  EXPECT_EQ(apptest::PyReadBack(server, db, "c"), (std::vector<std::string>{"id=3\tname=Cy"}));
  EXPECT_EQ(apptest::CountDocs(server, db, "b"), 0);
  scope.Services().Expect("Confirm", "No");
  Click(w->ConvertDlg(), "btnClose");
  apptest::DropDatabase(server, db);
}
