// Many files into one collection: the batch outputers of the run page, the
// folder choice page with its real controller, the N-to-1 wizard's folder
// Next, and the real road from the main window into the local server with
// the saved session run again from the command line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <fstream>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FolderFixtures.h"
#include "ModalSteps.h"
#include "NameSweep.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UDateTimeUtil.h"
#include "core/UIniFile.h"
#include "core/URttiUtil.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UBalloonHint.h"
#include "ui/framework/UGrid.h"
#include "ui/source/UFolderChoiceController.h"
#include "ui/wizards/UGridBatchOutputer.h"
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

TEST(BatchOutputers, ProgressCountsTheItemsThatDidNotFail) {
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
    if (!failed) ++done;
    tenBar.push_back(done);
  }
  const Case cases[] = {
      {"ten items, two failed", ten, tenBar, "8 files / 10 files    Elapsed: ", "80 %"},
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
    int32_t total = 0;
    for (size_t i = 0; i < c.Items.size(); ++i) {
      Report(out, c.Items[i]);
      if (std::string(c.Items[i].Status) != "Failed") total += c.Items[i].Rows;
      EXPECT_EQ(bar.value(), c.BarAfterEach[i]) << "item " << i;
    }
    out.SetTotalRecords(total);
    const std::string text = message.text().toStdString();
    EXPECT_EQ(text.rfind(c.MessageStart, 0), 0u) << text;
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
      if (std::string(c.Item.Status) != "Failed") EXPECT_EQ(grid.Cell(5, c.Row), QString::number(c.Item.Rows));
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
    (void)QTest::qWaitForWindowActive(Page.get());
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
