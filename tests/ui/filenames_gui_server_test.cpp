// Names as users have them, through the main window's wizards into the local
// server: a folder holding files whose names differ only in letter case, files
// that meet in one collection, a file whose collection name the server
// refuses, and a workbook whose sheet name starts with "$". Read back with
// pymongo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "FakeLogon.h"
#include "FolderFixtures.h"
#include "MainWindowSteps.h"
#include "ModalSteps.h"
#include "ProductTestApp.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/URttiUtil.h"
#include "mongo/UCustomMongoLogonForm.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/URadioGroup.h"
#include "ui/framework/UWizardHost.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/USessionSaveDlg.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using namespace mainsteps;

namespace {

// A disabled button is recorded as a failure naming the button, but the test goes on: Qt drops the
// click on it, so callers see the wizard still on the same page.
void Click(TWizardDlg* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  EXPECT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Types the text into an editable box as a user does, then Enter.
void TypeAndEnter(QComboBox* box, const std::string& text) {
  // Selecting the whole text first makes the first key replace what the box holds. Without it the
  // typed name would be mixed into the proposed one, such as "Prices".
  box->lineEdit()->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), QString::fromStdString(text));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

// The names come from whatever database the process-wide factory is logged on to, so a logon has
// to come first. Sorting makes the result independent of the order the server lists them in.
std::vector<std::string> CollectionsOf() {
  TStringList names = TargetMongoObjectFactory->Dictionary().GetCollectionNames();
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Names come through the factory's logon but documents through a separate client given server and
// db, so both must point at the same database. Since the map has a key for each collection found,
// comparing it whole also fails on a collection nobody expected.
std::map<std::string, std::vector<std::string>> ReadAll(const testsupport::ServerInfo& server,
                                                        const std::string& db) {
  std::map<std::string, std::vector<std::string>> all;
  for (const std::string& name : CollectionsOf()) all[name] = apptest::PyReadBack(server, db, name);
  return all;
}

}  // namespace

// File > Import from N Files to N Collections > CSV over DATA.csv and
// data.csv, every page left as it opens: each file lands in its own
// collection; the saved session run from the command line does the same.
TEST(FileNamesFlow, FilesWhoseNamesDifferOnlyInCaseLandInTheirOwnCollections) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder, "--case");
  const std::string db = testsupport::UniqueName("casenames");
  const std::string session = (dir.path() / "case.mla").string();
  // Declared outside the block because the modal handler fills it by reference and it is checked
  // after the form and the logon are gone.
  std::vector<std::string> made;
  {
    FakeLogon logon(server, db);
    auto form = ShownMainForm();
    AnswerSource(1, false);
    std::vector<std::string> pages;
    // Set up before the action is triggered, because pages is checked as soon as trigger()
    // returns. A modal that is not the wizard host is left alone and answered with false; the
    // paths that handle the wizard return true.
    WhenModal([&](QWidget* modal) {
      auto* host = qobject_cast<TWizardHost*>(modal);
      if (!host) return false;
      // Six pages are expected, so the run normally returns at stage 5. The limit of eight keeps a
      // wizard that circles between pages from holding the test forever.
      for (int stage = 0; stage < 8; ++stage) {
        TWizardDlg* page = host->CurrentPage();
        const std::string name = page->objectName().toStdString();
        // Recorded before the page is worked on, so a page the wizard gets stuck on still appears
        // in the list.
        pages.push_back(name);
        if (name == "OpenFolderDlg") {
          FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
          Click(page, "btnPreview");
        } else if (name == "ItemMapDlg") {
          TGrid* grid = FindControl<TGrid>(page, "grdTables");
          for (int row = 0; row < grid->rowCount(); ++row)
            made.push_back(grid->Cell(1, row).toStdString() + ">" + grid->Cell(2, row).toStdString());
        } else if (name == "OutputAllDlg") {
          // The path is given before btnSaveConfig is clicked, since the click is what uses it.
          // The command-line run further down reads this file.
          SaveSessionAs(session);
          Click(page, "btnSaveConfig");
          Click(page, "btnClose");
          return true;
        }
        Click(page, "btnNext");
        // An unchanged page pointer means Next was held back. Stopping here names the page in the
        // failure, and closing it lets the wizard end instead of clicking the same button until
        // the stages run out.
        if (host->CurrentPage() == page) {
          ADD_FAILURE() << "stayed on " << name;
          page->Close();
          return true;
        }
      }
      // Reached only after eight pages without the output page; the comparison of pages then
      // fails, as it holds eight names instead of six.
      host->CurrentPage()->Close();
      return true;
    });
    form->actImportFolderToCollections->trigger();
    EXPECT_EQ(pages, (std::vector<std::string>{"OpenFolderDlg", "OpenTxtDlg", "DestMongoCollectionListDlg",
                                               "ItemMapDlg", "SimpleSummaryDlg", "OutputAllDlg"}));
  }
  // Grid order does not matter after this. Byte order puts capitals first, so "DATA.csv" comes
  // before "data.csv".
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"DATA.csv>To Be Created", "data.csv>To Be Created"}));
  // Ids and the who value tell which file a row came from: two UPPER rows against one lower row.
  // Were the files merged, or one written over the other, the counts and the ids would show it.
  const std::map<std::string, std::vector<std::string>> rows = {
      {"DATA", {"id=1\twho=UPPER", "id=2\twho=UPPER"}}, {"data", {"id=7\twho=lower"}}};
  LogOnDirectly(server, db);
  EXPECT_EQ(ReadAll(server, db), rows);

  // The saved session, from the command line into another database.
  ASSERT_TRUE(fs::exists(session));
  // A database of its own, so that rows left by the wizard's run cannot pass for the command
  // line's.
  const std::string db2 = db + "_cmd";
  const apptest::RunResult run =
      apptest::RunExe({"session=" + session, "logfile=" + (dir.path() / "case.log").string(), "Host=" + server.host,
                       "Port=" + std::to_string(server.port), "Database=" + db2},
                      dir.path());
  EXPECT_EQ(run.status, 0) << run.errors << apptest::ReadText(dir.path() / "case.log");
  // Read by collection name rather than with ReadAll, which would take its names from db, where
  // the factory is still logged on.
  for (const auto& [collection, docs] : rows)
    EXPECT_EQ(apptest::PyReadBack(server, db2, collection), docs) << collection;
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

// Map Items over a.csv, a.txt, b.csv and a$b.csv with the filter "*.*":
// the page says that a.csv and a.txt share the collection "a"; Next stays
// on the row whose collection name the server refuses, saying why; without
// that row the run imports the others.
TEST(FileNamesFlow, MapItemsSaysSharedAndRefusedCollections) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  folderfixtures::MakeNToNFolder(folder, "--shared");
  // The collection name comes from the file name without its extension, so this file asks for
  // "a$b".
  testsupport::WriteFile(folder / "a$b.csv", "id,v\n4,dollar\n");
  const std::string db = testsupport::UniqueName("sharednames");
  QString shared;
  // Starts false, as does stayed, so a wizard that never reaches the map page fails the checks
  // after the block.
  bool sharedShown = false;
  std::string refusedMessage;
  bool stayed = false;
  {
    FakeLogon logon(server, db);
    auto form = ShownMainForm();
    AnswerSource(1, false);
    WhenModal([&](QWidget* modal) {
      auto* host = qobject_cast<TWizardHost*>(modal);
      if (!host) return false;
      for (int stage = 0; stage < 8; ++stage) {
        TWizardDlg* page = host->CurrentPage();
        const std::string name = page->objectName().toStdString();
        if (name == "OpenFolderDlg") {
          FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
          // Lets a.txt in beside the .csv files; without it no two files would share the
          // collection "a". It is set before the preview is clicked.
          FindControl<QComboBox>(page, "cbbFilter")->setEditText("*.*");
          Click(page, "btnPreview");
        } else if (name == "ItemMapDlg") {
          auto* label = FindControl<QLabel>(page, "lblSharedCollections");
          shared = label->text();
          // Text and visibility are kept separately, since a hidden label can still hold text.
          sharedShown = label->isVisible();
          // The message is raised inside the click on Next, so it has to be expected beforehand.
          scope.Services().Expect("ShowMessage");
          Click(page, "btnNext");
          stayed = host->CurrentPage() == page;
          if (!stayed) {
            host->CurrentPage()->Close();
            return true;
          }
          // Calling back() on an empty list is undefined, so silence becomes an empty string, in
          // which the search for the reason after the block finds nothing and fails.
          refusedMessage = scope.Services().Calls().empty() ? std::string() : scope.Services().Calls().back().Text;
          TGrid* grid = FindControl<TGrid>(page, "grdTables");
          // Cell takes the column first, item the row first. Unticking column 0 leaves out the
          // refused row, so the common Next below, the second on this page, can move on.
          for (int row = 0; row < grid->rowCount(); ++row)
            if (grid->Cell(1, row) == "a$b.csv") grid->item(row, 0)->setCheckState(Qt::Unchecked);
        } else if (name == "OutputAllDlg") {
          scope.Services().Expect("Confirm", "No");  // save the session
          Click(page, "btnClose");
          return true;
        }
        Click(page, "btnNext");
        if (host->CurrentPage() == page) {
          ADD_FAILURE() << "stayed on " << name;
          page->Close();
          return true;
        }
      }
      host->CurrentPage()->Close();
      return true;
    });
    form->actImportFolderToCollections->trigger();
  }
  EXPECT_TRUE(sharedShown);
  EXPECT_EQ(shared.toStdString(), "The files \"a.csv\" and \"a.txt\" go to one collection \"a\".");
  EXPECT_TRUE(stayed);
  EXPECT_NE(refusedMessage.find("a$b.csv: The collection name \"a$b\" is refused by the server: it holds a \"$\"."),
            std::string::npos)
      << refusedMessage;
  LogOnDirectly(server, db);
  // Rows 1 and 2 from a.csv and a.txt meet in "a". Row 4 appears nowhere, and there is no key
  // "a$b".
  EXPECT_EQ(ReadAll(server, db), (std::map<std::string, std::vector<std::string>>{
                                     {"a", {"id=1\tv=csv", "id=2\tv=txt"}}, {"b", {"id=3\tv=b"}}}));
  apptest::DropDatabase(server, db);
}

// File > Import from 1 File to 1 Collection > Excel over a workbook whose
// sheet is "$Prices": the target page proposes "Prices". A name the server
// refuses, typed and ended with Enter, stays in the box; the page says why
// and Next stays; nothing reaches another collection. A name it takes runs.
TEST(FileNamesFlow, EnterKeepsTheTypedCollectionAndARefusedNameIsSaid) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TScriptedServicesScope scope;
  TempDir dir;
  folderfixtures::MakeNToNFolder(dir.path(), "--prices");
  const std::string db = testsupport::UniqueName("refusedname");
  LogOnDirectly(server, db);
  // Gives the database an existing collection that starts with the same letter as the "a$b" typed
  // later. A box that completed or swapped the name could land on it; the last comparison wants it
  // unchanged with kept=1.
  TargetMongoObjectFactory->Connection().RunCommand(
      "{ \"insert\" : \"archive\", \"documents\" : [ { \"kept\" : 1 } ] }");
  std::string proposed, afterEnter, label, message;
  bool labelShown = false, stayed = false;
  {
    FakeLogon logon(server, db);
    auto form = ShownMainForm();
    AnswerSource(3, true);
    WhenModal([&](QWidget* modal) {
      auto* host = qobject_cast<TWizardHost*>(modal);
      if (!host) return false;
      // Failed steps return through this, so the wizard is ended with a reason rather than left
      // open with trigger() waiting on it.
      auto stop = [host](const std::string& why) { return EndWizard(*host, why); };
      TWizardDlg* page = host->CurrentPage();
      auto* file = FindControl<TFilenameComboEdit>(page, "edtDataFile");
      file->LineEdit()->setFocus();
      QTest::keyClicks(file->LineEdit(), QString::fromStdString((dir.path() / "prices.xlsx").string()));
      QTest::keyClick(file->LineEdit(), Qt::Key_Return);
      // Enter in the file box may already have moved the wizard on. Clicking regardless would
      // press Next on the following page and skip the target page's checks.
      if (host->CurrentPage() == page) Click(page, "btnNext");
      page = host->CurrentPage();
      if (page->objectName() != "SetMongoCollectionDlg")
        return stop("the workbook led to " + page->objectName().toStdString());
      auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
      proposed = box->currentText().toStdString();
      // Enter ends the name and presses Next, which says why and stays.
      scope.Services().Expect("ShowMessage");
      TypeAndEnter(box, "a$b");
      // Waits past the typing pause, so a delayed reaction to the keystrokes has had its turn
      // before the box is read. Read at once, a name replaced late would go unseen.
      QTest::qWait(TMongoCollectionDestView::TypingPauseMs + 50);
      afterEnter = box->currentText().toStdString();
      if (host->CurrentPage() != page)
        return stop("Enter on \"" + afterEnter + "\" left the target page for " +
                    host->CurrentPage()->objectName().toStdString());
      if (afterEnter != "a$b") return stop("Enter turned \"a$b\" into \"" + afterEnter + "\"");
      auto* refused = FindControl<QLabel>(page, "lblCollectionRefused");
      label = refused->text().toStdString();
      labelShown = refused->isVisible();
      if (scope.Services().Calls().empty()) return stop("Enter on \"a$b\" said nothing");
      // Taken before Next is clicked, so this is the message Enter caused and not the second one.
      message = scope.Services().Calls().back().Text;
      // Next itself stays as well.
      scope.Services().Expect("ShowMessage");
      Click(page, "btnNext");
      stayed = host->CurrentPage() == page;
      if (!stayed) return stop("Next went on with \"a$b\"");
      TypeAndEnter(box, "prices");  // Next: the summary
      if (box->currentText() != "prices") return stop("Enter turned \"prices\" into " + box->currentText().toStdString());
      EXPECT_FALSE(refused->isVisible());
      // As with the file box, Enter on an accepted name may already have gone on to the summary.
      if (host->CurrentPage() == page) Click(page, "btnNext");
      if (host->CurrentPage() == page) return stop("Next stayed on the target page with \"prices\"");
      if (host->CurrentPage()->objectName().toStdString().find("Summary") == std::string::npos)
        return stop("after the target page came " + host->CurrentPage()->objectName().toStdString());
      Click(host->CurrentPage(), "btnNext");  // the run
      if (host->CurrentPage()->objectName().toStdString().find("Output") == std::string::npos)
        return stop("the summary's Next led to " + host->CurrentPage()->objectName().toStdString());
      scope.Services().Expect("Confirm", "No");  // save the session
      Click(host->CurrentPage(), "btnClose");
      return true;
    });
    form->actImportFileToCollection->trigger();
  }
  // The values start empty or false, so a wizard stopped early fails these checks as well.
  EXPECT_EQ(proposed, "Prices");
  EXPECT_EQ(afterEnter, "a$b");
  const std::string why = "The collection name \"a$b\" is refused by the server: it holds a \"$\".";
  EXPECT_TRUE(labelShown);
  EXPECT_EQ(label, why);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(message, why);
  LogOnDirectly(server, db);
  // The rows sit under the typed "prices", not the proposed "Prices". Neither that name nor "a$b"
  // may exist as a collection.
  EXPECT_EQ(ReadAll(server, db), (std::map<std::string, std::vector<std::string>>{
                                     {"archive", {"kept=1"}}, {"prices", {"Item=ink\tPrice=4", "Item=pen\tPrice=1.5"}}}));
  apptest::DropDatabase(server, db);
}
