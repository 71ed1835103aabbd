// The editable boxes keep what the user typed or left as proposed: a real
// Return (or Tab) in the focused box of the target page's collection, the
// logon's database, a "Collection Field" cell, the folder page's filter and
// the text page's delimiter leaves the text as it stands, and the run writes
// where the box said. Through the main window's wizards into the local
// server; read back with pymongo.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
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
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/URadioGroup.h"
#include "ui/framework/UWizardHost.h"
#include "ui/mongo/UMapFieldsDlg.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/USessionSaveDlg.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using namespace mainsteps;

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

using TCollections = std::map<std::string, std::vector<std::string>>;

void Click(QWidget* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  EXPECT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Brings the focus into the box as Tab does (its text selected) and answers
// the widget that holds the focus, where a user's keys go.
QWidget* FocusBox(QComboBox* box) {
  QWidget* window = box->window();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  box->setFocus(Qt::TabFocusReason);
  box->lineEdit()->selectAll();
  QWidget* focused = QApplication::focusWidget();
  EXPECT_TRUE(focused == box || focused == box->lineEdit()) << (focused ? focused->metaObject()->className() : "none");
  return focused ? focused : box;
}

// ctrl+a, then the text key by key.
void TypeOver(QWidget* edit, const std::string& text) {
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, Q(text));
}

// What a page's step does; false ends the wizard at that page (the step
// said why).
using TPageStep = std::function<bool(TWizardHost& host, TWizardDlg& page)>;

// Runs the wizard that `action` opens, page by page: the page's step, then
// Next unless the step already left the page; the run page is closed
// without saving the session unless its step closed it. A step that fails, or a Next that stays, ends
// the wizard right there.
void RunWizard(TScriptedServicesScope& scope, QAction* action, const std::map<std::string, TPageStep>& steps) {
  bool ran = false;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    for (int stage = 0; stage < 10; ++stage) {
      TWizardDlg* page = host->CurrentPage();
      const std::string name = page->objectName().toStdString();
      const auto step = steps.find(name);
      if (step != steps.end() && !step->second(*host, *page)) {
        host->CurrentPage()->Close();
        return true;
      }
      if (name.find("Output") != std::string::npos) {
        ran = true;
        if (!host->isVisible()) return true;  // the step closed it
        scope.Services().Expect("Confirm", "No");  // save the session
        Click(page, "btnClose");
        return true;
      }
      if (host->CurrentPage() == page) Click(page, "btnNext");
      if (host->CurrentPage() == page) {
        ADD_FAILURE() << "Next stayed on " << name;
        page->Close();
        return true;
      }
    }
    ADD_FAILURE() << "no run page after 10 pages";
    host->CurrentPage()->Close();
    return true;
  });
  action->trigger();
  EXPECT_TRUE(ran) << "the wizard ended before its run";
}

TPageStep ChooseFile(const fs::path& file) {
  return [file](TWizardHost&, TWizardDlg& page) {
    auto* box = FindControl<TFilenameComboEdit>(&page, "edtDataFile");
    box->LineEdit()->setFocus();
    QTest::keyClicks(box->LineEdit(), Q(file.string()));
    QTest::keyClick(box->LineEdit(), Qt::Key_Return);
    return true;
  };
}

TPageStep ChooseFolder(const fs::path& folder) {
  return [folder](TWizardHost&, TWizardDlg& page) {
    FindControl<TDirectoryComboEdit>(&page, "edtDataFolder")->SetDirectory(folder.string());
    Click(&page, "btnPreview");
    return true;
  };
}

// Every collection of the database as pymongo reads it (the names from the
// server's list).
TCollections ReadAll(const testsupport::ServerInfo& server, const std::string& db) {
  LogOnDirectly(server, db);
  TCollections all;
  for (const std::string& name : TargetMongoObjectFactory->Dictionary().GetCollectionNames())
    all[name] = apptest::PyReadBack(server, db, name);
  return all;
}

// The wizards of the collection-box table, over their sources in `dir`:
// the workbook prices.xlsx (sheet "$Prices": Item, Price), a.csv (id, name)
// and the folder data/ (data.csv and more.csv: id, name).
enum class TKind { Excel, Csv, Folder };

const char* KindName(TKind kind) { return kind == TKind::Excel ? "Excel" : kind == TKind::Csv ? "CSV" : "folder"; }

void WriteSources(const fs::path& dir) {
  folderfixtures::MakeNToNFolder(dir, "--prices");
  testsupport::WriteFile(dir / "a.csv", "id,name\n1,Ann\n");
  testsupport::WriteFile(dir / "data" / "data.csv", "id,name\n1,Ann\n");
  testsupport::WriteFile(dir / "data" / "more.csv", "id,name\n2,Bob\n");
}

// The rows each source stores.
std::vector<std::string> RowsOf(TKind kind) {
  if (kind == TKind::Excel) return {"Item=ink\tPrice=4", "Item=pen\tPrice=1.5"};
  if (kind == TKind::Csv) return {"id=1\tname=Ann"};
  return {"id=1\tname=Ann", "id=2\tname=Bob"};
}

// Opens the wizard of the kind from the main window, with `target` as the
// step of the target page.
void ImportWith(TScriptedServicesScope& scope, TMainForm& form, TKind kind, const fs::path& dir,
                const TPageStep& target) {
  std::map<std::string, TPageStep> steps = {{"SetMongoCollectionDlg", target}};
  if (kind == TKind::Excel) {
    AnswerSource(3, true);
    steps["OpenExcelDlg"] = ChooseFile(dir / "prices.xlsx");
    RunWizard(scope, form.actImportFileToCollection, steps);
  } else if (kind == TKind::Csv) {
    AnswerSource(1, true);
    steps["OpenTxtDlg"] = ChooseFile(dir / "a.csv");
    RunWizard(scope, form.actImportFileToCollection, steps);
  } else {
    AnswerSource(1, false);
    steps["OpenFolderDlg"] = ChooseFolder(dir / "data");
    RunWizard(scope, form.actImportFolderToCollection, steps);
  }
}

}  // namespace

// The target page's collection box with the pages as they open: the
// proposal left as it is, or a name typed over it, then a real Return in
// the box. The box keeps its text (not the database's first collection,
// whose fields are the file's, nor one whose name differs only in letter
// case), and the run writes into that collection only.
TEST(KeptBoxes, EnterInTheCollectionBoxKeepsItsTextAndTheRunWritesThere) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  WriteSources(dir.path());
  struct Case {
    TKind Kind;
    std::string Typed;  // "": the proposal as it opens
    std::string Existing, ExistingDoc;
    std::string Kept;
  };
  const std::string priceDoc = "{ \"Item\" : \"old\", \"Price\" : 9 }";
  const std::string personDoc = "{ \"id\" : 0, \"name\" : \"old\" }";
  const Case cases[] = {
      {TKind::Excel, "", "aaa", priceDoc, "Prices"},
      {TKind::Excel, "", "prices", priceDoc, "Prices"},
      {TKind::Excel, "Prices", "prices", priceDoc, "Prices"},
      {TKind::Excel, "ARCHIVE", "archive", "{ \"kept\" : 1 }", "ARCHIVE"},
      {TKind::Csv, "", "aaa", personDoc, "a"},
      {TKind::Csv, "", "A", personDoc, "a"},
      {TKind::Folder, "", "aaa", personDoc, "data"},
      {TKind::Folder, "", "Data", personDoc, "data"},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(KindName(c.Kind)) + " \"" + c.Typed + "\" beside " + c.Existing;
    SCOPED_TRACE(label);
    const std::string db = testsupport::UniqueName("keptbox");
    LogOnDirectly(server, db);
    Insert(c.Existing, c.ExistingDoc);
    const TCollections before = ReadAll(server, db);
    std::string proposed, afterEnter;
    {
      TScriptedServicesScope scope;
      FakeLogon logon(server, db);
      auto form = ShownMainForm();
      ImportWith(scope, *form, c.Kind, dir.path(), [&](TWizardHost&, TWizardDlg& page) {
        auto* box = FindControl<QComboBox>(&page, "cbbDestCollection");
        proposed = box->currentText().toStdString();
        QWidget* edit = FocusBox(box);
        if (!c.Typed.empty()) TypeOver(edit, c.Typed);
        const std::string before = box->currentText().toStdString();
        QTest::keyClick(edit, Qt::Key_Return);
        afterEnter = box->currentText().toStdString();
        EXPECT_EQ(afterEnter, before) << "Return changed the box";
        return afterEnter == before;
      });
    }
    EXPECT_EQ(proposed, c.Typed.empty() ? c.Kept : std::string(c.Kind == TKind::Excel ? "Prices" : c.Kept));
    EXPECT_EQ(afterEnter, c.Kept);
    TCollections expected = before;
    expected[c.Kept] = RowsOf(c.Kind);
    EXPECT_EQ(ReadAll(server, db), expected);
    apptest::DropDatabase(server, db);
  }
}

namespace {

// The open editor of a grid cell, as a double click leaves it: focused.
QComboBox* EditCell(TGrid* grid, int row, int column) {
  grid->window()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(grid->window()));
  grid->setFocus();
  grid->setCurrentCell(row, column);
  grid->editItem(grid->item(row, column));
  QComboBox* editor = nullptr;
  for (QComboBox* box : grid->findChildren<QComboBox*>())
    if (box->isVisible()) editor = box;
  EXPECT_TRUE(editor) << "no editor on row " << row;
  return editor;
}

// What the focused box showed at each key (joined by "/").
void Note(std::string& seen, const QComboBox* box) {
  if (!seen.empty()) seen += "/";
  seen += box->currentText().toStdString();
}

}  // namespace

// The other editable boxes with the pages as they open: a "Collection
// Field" cell over a collection holding ID and Name (Return on the proposal,
// Return on a typed name), the folder page's filter typed "*.CSV" then Tab
// or Return, and the text page's delimiter typed key by key over a TSV. Each
// keeps its text at every key, and the run follows it.
TEST(KeptBoxes, TheFieldCellTheFilterAndTheDelimiterKeepWhatWasTyped) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  testsupport::WriteFile(dir.path() / "people.csv", "id,name\n1,Ann\n");
  testsupport::WriteFile(dir.path() / "up" / "X1.CSV", "id,v\n1,upper\n");
  testsupport::WriteFile(dir.path() / "up" / "x2.csv", "id,v\n2,lower\n");
  testsupport::WriteFile(dir.path() / "kv.tsv", "k\tv\n1\tx\n");

  auto filterStep = [&](Qt::Key key, std::string& seen) -> TPageStep {
    return [&, key](TWizardHost& host, TWizardDlg& page) {
      FindControl<TDirectoryComboEdit>(&page, "edtDataFolder")->SetDirectory((dir.path() / "up").string());
      auto* filter = FindControl<QComboBox>(&page, "cbbFilter");
      QWidget* edit = FocusBox(filter);
      TypeOver(edit, "*.CSV");
      Note(seen, filter);
      QTest::keyClick(edit, key);
      Note(seen, filter);
      if (filter->currentText() != "*.CSV") return false;
      if (host.CurrentPage() == &page) Click(&page, "btnPreview");
      return true;
    };
  };
  struct Case {
    std::string Name;
    std::string Existing, ExistingDoc;
    std::function<void(TScriptedServicesScope&, TMainForm&, std::string& seen)> Import;
    std::string Seen;
    TCollections Stored;  // besides the existing collection
  };
  const std::vector<Case> cases = {
      {"Collection Field cells", "people", "{ \"ID\" : 9, \"Name\" : \"Zed\" }",
       [&](TScriptedServicesScope& scope, TMainForm& form, std::string& seen) {
         AnswerSource(1, true);
         RunWizard(scope, form.actImportFileToCollection,
                   {{"OpenTxtDlg", ChooseFile(dir.path() / "people.csv")},
                    {"SetMongoCollectionDlg", [&](TWizardHost&, TWizardDlg& page) {
                       auto* grid = FindControl<TGrid>(&page, "grdFields");
                       Note(seen, FindControl<QComboBox>(&page, "cbbDestCollection"));
                       // Return on the proposal, then on a name typed over it.
                       for (int row = 0; row < 2; ++row) {
                         seen += "/" + grid->Cell(2, row).toStdString();
                         QComboBox* editor = EditCell(grid, row, 2);
                         if (!editor) return false;
                         QWidget* focused = QApplication::focusWidget();
                         if (!focused) return false;
                         if (row == 1) TypeOver(focused, "name");
                         QTest::keyClick(focused, Qt::Key_Return);
                         QTest::qWait(20);
                         seen += ">" + grid->Cell(2, row).toStdString();
                       }
                       return true;
                     }}});
       },
       "people/id>id/name>name",
       {{"people", {"ID=9\tName=Zed", "id=1\tname=Ann"}}}},
      {"Filter *.CSV then Tab", "", "",
       [&](TScriptedServicesScope& scope, TMainForm& form, std::string& seen) {
         AnswerSource(1, false);
         RunWizard(scope, form.actImportFolderToCollection, {{"OpenFolderDlg", filterStep(Qt::Key_Tab, seen)}});
       },
       "*.CSV/*.CSV",
       {{"X1", {"id=1\tv=upper"}}}},
      {"Filter *.CSV then Return", "", "",
       [&](TScriptedServicesScope& scope, TMainForm& form, std::string& seen) {
         AnswerSource(1, false);
         RunWizard(scope, form.actImportFolderToCollection, {{"OpenFolderDlg", filterStep(Qt::Key_Return, seen)}});
       },
       "*.CSV/*.CSV",
       {{"X1", {"id=1\tv=upper"}}}},
      {"Delimiter typed key by key", "", "",
       [&](TScriptedServicesScope& scope, TMainForm& form, std::string& seen) {
         AnswerSource(2, true);
         RunWizard(scope, form.actImportFileToCollection,
                   {{"OpenTxtDlg", [&](TWizardHost& host, TWizardDlg& page) {
                       if (!ChooseFile(dir.path() / "kv.tsv")(host, page)) return false;
                       auto* delimiter = FindControl<QComboBox>(&page, "cbbDelimiter");
                       Note(seen, delimiter);
                       QWidget* edit = FocusBox(delimiter);
                       QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                       for (const char key : {'T', 'A', 'B'}) {
                         QTest::keyClick(edit, key);
                         Note(seen, delimiter);
                       }
                       QTest::keyClick(edit, Qt::Key_Tab);
                       Note(seen, delimiter);
                       return delimiter->currentText() == "TAB";
                     }}});
       },
       "TAB/T/TA/TAB/TAB",
       {{"kv", {"k=1\tv=x"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string db = testsupport::UniqueName("keptother");
    LogOnDirectly(server, db);
    if (!c.Existing.empty()) Insert(c.Existing, c.ExistingDoc);
    std::string seen;
    {
      TScriptedServicesScope scope;
      FakeLogon logon(server, db);
      auto form = ShownMainForm();
      c.Import(scope, *form, seen);
    }
    EXPECT_EQ(seen, c.Seen);
    EXPECT_EQ(ReadAll(server, db), c.Stored);
    if (c.Name.find("Delimiter") != std::string::npos) {
      EXPECT_EQ(apptest::CountDocs(server, db, "kv", "{\"k\": 1, \"v\": \"x\"}"), 1);
    }
    apptest::DropDatabase(server, db);
  }
}

// The logon dialog's Database box holding a database that is not the first
// of its list (the list as its drop-down fills it): Return keeps it, and the
// logon goes there.
TEST(KeptBoxes, EnterInTheLogonDatabaseBoxKeepsTheDatabase) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string base = testsupport::UniqueName("keptlogon");
  const std::string other = base + "_other";
  for (const std::string& db : {base + "_a", other}) {
    LogOnDirectly(server, db);
    Insert("c", "{ \"n\" : 1 }");
  }
  TScriptedServicesScope scope;
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  auto* form = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  ASSERT_NE(form, nullptr);
  std::string firstListed, afterEnter;
  WhenModal([&](QWidget* modal) {
    if (modal != form) return false;
    form->edServer->setText(Q(server.host));
    form->edtPort->setValue(server.port);
    form->cbbDatabase->setEditText(Q(other));
    form->cbbDatabase->showPopup();  // lists the server's databases
    form->cbbDatabase->hidePopup();
    firstListed = form->cbbDatabase->count() > 0 ? form->cbbDatabase->itemText(0).toStdString() : "";
    QWidget* edit = FocusBox(form->cbbDatabase);
    QTest::keyClick(edit, Qt::Key_Return);
    afterEnter = form->cbbDatabase->currentText().toStdString();
    if (afterEnter != other) {
      ADD_FAILURE() << "Return turned " << other << " into " << afterEnter;
      form->reject();
      return true;
    }
    if (form->isVisible()) QTest::mouseClick(form->btnConnect, Qt::LeftButton);
    return true;
  });
  EXPECT_TRUE(logon.LogonDialog());
  EXPECT_FALSE(firstListed.empty());
  EXPECT_NE(firstListed, other);
  EXPECT_EQ(afterEnter, other);
  EXPECT_EQ(logon.Connection().Database, other);
  logon.Logoff();
  logon.FreeLogonForm();
  for (const std::string& db : {base + "_a", other}) apptest::DropDatabase(server, db);
}

// Many files into many collections: data.csv beside the collection Data
// is proposed its own new collection ("To Be Created"), and the run makes
// "data", leaving Data as it was.
TEST(KeptBoxes, ManyToManyProposesTheFilesExactName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  testsupport::WriteFile(dir.path() / "in" / "data.csv", "id,name\n1,Ann\n");
  const std::string db = testsupport::UniqueName("keptnton");
  LogOnDirectly(server, db);
  Insert("Data", "{ \"id\" : 0, \"name\" : \"old\" }");
  std::string proposed;
  {
    TScriptedServicesScope scope;
    FakeLogon logon(server, db);
    auto form = ShownMainForm();
    AnswerSource(1, false);
    RunWizard(scope, form->actImportFolderToCollections,
              {{"OpenFolderDlg", ChooseFolder(dir.path() / "in")},
               {"ItemMapDlg", [&](TWizardHost&, TWizardDlg& page) {
                  TGrid* grid = FindControl<TGrid>(&page, "grdTables");
                  proposed = grid->rowCount() == 1 ? grid->Cell(1, 0).toStdString() + ">" +
                                                         grid->Cell(2, 0).toStdString()
                                                   : "rows: " + std::to_string(grid->rowCount());
                  return true;
                }}});
  }
  EXPECT_EQ(proposed, "data.csv>To Be Created");
  EXPECT_EQ(ReadAll(server, db), (TCollections{{"Data", {"id=0\tname=old"}}, {"data", {"id=1\tname=Ann"}}}));
  apptest::DropDatabase(server, db);
}

namespace {

int RowOf(TGrid* grid, const std::string& source) {
  for (int row = 0; row < grid->rowCount(); ++row)
    if (grid->Cell(1, row).toStdString() == source) return row;
  return -1;
}

std::string IniValue(const fs::path& file, const std::string& key) {
  const std::string text = apptest::ReadText(file);
  const std::string prefix = key + "=";
  size_t at = text.rfind("\n" + prefix);
  if (at == std::string::npos) return "(no " + key + ")";
  at += 1 + prefix.size();
  const size_t end = text.find_first_of("\r\n", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace

// A saved many-to-many session opened again (File > Open Session): on Map
// Items b.csv's destination becomes the collection a, Map Fields leaves a
// field unnamed and Next is refused, Map Fields again names it; then the
// run, and Save Session to the same file. The file holds what the
// run used, and the command line puts the rows there too.
TEST(KeptBoxes, SaveSessionWritesWhatTheRunUsed) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  const fs::path folder = dir.path() / "in";
  testsupport::WriteFile(folder / "a.csv", "id,v\n1,a\n");
  testsupport::WriteFile(folder / "b.csv", "id,v\n2,b\n");
  const fs::path session = dir.path() / "ab.mla";
  const std::string db = testsupport::UniqueName("keptsave");
  TScriptedServicesScope scope;
  FakeLogon logon(server, db);
  auto form = ShownMainForm();

  // The session as the pages propose it: each file into its own collection.
  AnswerSource(1, false);
  RunWizard(scope, form->actImportFolderToCollections,
            {{"OpenFolderDlg", ChooseFolder(folder)}, {"OutputAllDlg", [&](TWizardHost&, TWizardDlg& page) {
                SaveSessionAs(session.string());
                Click(&page, "btnSaveConfig");
                Click(&page, "btnClose");
                return true;
              }}});
  ASSERT_EQ(IniValue(session, "CollectionMaps"), "-1#a.csv#a|-1#b.csv#b");

  // Opened again; b.csv goes to a.
  std::vector<std::string> steps;
  bool ran = false;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    auto stop = [host](const std::string& why) { return EndWizard(*host, why); };
    if (host->CurrentPage()->objectName().toStdString().find("Summary") == std::string::npos)
      return stop("opened on " + host->CurrentPage()->objectName().toStdString());
    Click(host->CurrentPage(), "btnBack");
    TWizardDlg* map = host->CurrentPage();
    if (map->objectName() != "ItemMapDlg") return stop("Back went to " + map->objectName().toStdString());
    TGrid* grid = FindControl<TGrid>(map, "grdTables");
    const int row = RowOf(grid, "b.csv");
    if (row < 0) return stop("no row b.csv");
    // The destination column is a list: "a" picks the collection a.
    if (!EditCell(grid, row, 2)) return stop("no cell editor");
    QWidget* focused = QApplication::focusWidget();
    if (!focused) return stop("no focus in the cell editor");
    QTest::keyClick(focused, 'a');
    QTest::keyClick(focused, Qt::Key_Return);
    QTest::qWait(20);
    if (grid->Cell(2, row) != "a") return stop("the cell holds " + grid->Cell(2, row).toStdString());
    // Map Fields with v's field name cleared: Next is refused; Map Fields
    // again gives it back.
    const QRect fieldsCell = grid->visualItemRect(grid->item(row, 3));
    for (const QString field : {"", "v"}) {
      WhenModal([field](QWidget* dialog) {
        auto* fields = qobject_cast<TMapFieldsDlg*>(dialog);
        if (!fields) return false;
        fields->grdFields->item(1, 2)->setText(field);
        QTest::mouseClick(fields->btnOK, Qt::LeftButton);
        return true;
      });
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, fieldsCell.center());
      if (!field.isEmpty()) break;
      scope.Services().Expect("ShowMessage");
      Click(map, "btnNext");
      if (host->CurrentPage() != map) return stop("Next left Map Items with b.csv's field v unnamed");
      steps.push_back(scope.Services().Calls().back().Text);
    }
    Click(map, "btnNext");
    if (host->CurrentPage() == map) return stop("Next stayed on Map Items after Map Fields");
    scope.Services().Expect("Confirm", "Yes");  // the existing collections are replaced
    Click(host->CurrentPage(), "btnNext");
    TWizardDlg* run = host->CurrentPage();
    if (run->objectName() != "OutputAllDlg") return stop("no run: " + run->objectName().toStdString());
    ran = true;
    SaveSessionAs(session.string());
    Click(run, "btnSaveConfig");
    Click(run, "btnClose");
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session.string());
  form->actOpenFolderToCollectionsSession->trigger();
  form.reset();
  EXPECT_TRUE(ran);
  EXPECT_EQ(steps, (std::vector<std::string>{"please config collection #2 b.csv field #2 v: the column \"v\" has no "
                                              "Destination Field. Press \"...\" in its Fields column and choose one "
                                              "for it, or untick it to leave it out."}));
  const TCollections used = {{"a", {"id=1\tv=a", "id=2\tv=b"}}, {"b", {"id=2\tv=b"}}};
  EXPECT_EQ(ReadAll(server, db), used);
  EXPECT_EQ(IniValue(session, "CollectionMaps"), "-1#a.csv#a|-1#b.csv#a");

  // The saved session from the command line into another database.
  const std::string db2 = db + "_cmd";
  const apptest::RunResult cmd =
      apptest::RunExe({"session=" + session.string(), "logfile=" + (dir.path() / "ab.log").string(),
                       "Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + db2},
                      dir.path());
  EXPECT_EQ(cmd.status, 0) << cmd.errors << apptest::ReadText(dir.path() / "ab.log");
  EXPECT_EQ(ReadAll(server, db2), (TCollections{{"a", {"id=1\tv=a", "id=2\tv=b"}}}));
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}

// A saved session whose source and field names begin or end with a blank,
// opened again (File > Open Session): Back from the summary to the target
// page shows every Collection Field cell with its saved name, blanks
// included.
TEST(KeptBoxes, AReopenedSessionShowsNamesWithBlanksInItsFieldCells) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  const fs::path file = dir.path() / "a.csv";
  testsupport::WriteFile(file, "\" lead\",mid,\"trail \"\n10,m,20\n");
  const std::string session = (dir.path() / "blanks.mlf").string();
  apptest::Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"}, {"DestType", "MongoCollection"}};
  for (auto& kv : apptest::CsvSourceKeys(file.string())) keys.push_back(kv);
  testsupport::WriteFile(session, apptest::SessionText(keys, nullptr, ""));
  const TStringList names = {" lead", "mid", "trail "};
  TTxtSourceOptions source;
  source.SourceFields = names;
  source.TSourceOptions::SaveToFile(session, "Import");
  TMongoCollectionDestOptions dest;
  dest.Collection = "people";
  dest.LoadType = "Append";
  // Each column under a field of another name, blanks at the ends too.
  for (const char* name : {" first", "middle", "last "}) {
    TDestItemInfo info;
    info.Name = name;
    dest.AddField(info);
  }
  dest.SaveToFile(session, "Import");

  const std::string db = testsupport::UniqueName("keptblanks");
  TScriptedServicesScope scope;
  FakeLogon logon(server, db);
  auto form = ShownMainForm();
  std::vector<std::string> cells;
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    if (host->CurrentPage()->objectName().toStdString().find("Summary") == std::string::npos)
      return EndWizard(*host, "opened on " + host->CurrentPage()->objectName().toStdString());
    Click(host->CurrentPage(), "btnBack");
    TWizardDlg* page = host->CurrentPage();
    if (page->objectName() != "SetMongoCollectionDlg")
      return EndWizard(*host, "Back went to " + page->objectName().toStdString());
    auto* grid = FindControl<TGrid>(page, "grdFields");
    for (int row = 0; row < grid->rowCount(); ++row)
      cells.push_back("[" + grid->Cell(1, row).toStdString() + "]>[" + grid->Cell(2, row).toStdString() + "]");
    host->CurrentPage()->Close();
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  form->actOpenFileToCollectionSession->trigger();
  form.reset();
  EXPECT_EQ(cells, (std::vector<std::string>{"[ lead]>[ first]", "[mid]>[middle]", "[trail ]>[last ]"}));
}
