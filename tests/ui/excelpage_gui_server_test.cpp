// The Excel source page: workbook, sheet list with "All", header guess and
// preview with its real package, view and controller; its checks before
// Next; sessions loaded into it; workbooks that cannot be read; and the real
// road through the main window's one-file wizard into the local server (XLS
// and XLSX, "All", a URL source, the saved session run by the executable, a
// saved sheet the workbook no longer has); and the wizard closed after a
// big workbook, which the window does not wait to free.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <functional>

#include <malloc.h>

#include "GuiChecks.h"
#include "LongLines.h"
#include "StoredXlsx.h"
#include "ProductTestApp.h"
#include "ImportRun.h"
#include "LocalHttpServer.h"
#include "ModalSteps.h"
#include "NameSweep.h"
#include "PreviewGrid.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UBackgroundRelease.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UWizardHost.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "ui/source/UExcelSourceController.h"
#include "ui/source/UOpenUrlDlg.h"
#include "ui/wizards/UConvertWizard.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

fs::path Xls(const std::string& name) { return testsupport::SourceDir() / "tests/excel/fixtures/import" / name; }
fs::path Regions() { return testsupport::SourceDir() / "tests/xlsx/fixtures/sheets/three_regions.xlsx"; }

QStringList Items(QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// One Excel page with its real package, options and controller.
struct ExcelPage {
  std::unique_ptr<TWizardDlg> Page = NewPage("TOpenExcelDlg");
  TExcelSourceUIPackage Package;
  TExcelSourceOptions Options;
  TExcelSourceController Controller;
  int Changes = 0;

  explicit ExcelPage(const std::string& setType = SetType1To1) {
    Package.SetType = setType;
    Options.SetType = setType;
    Package.Bind(Page.get());
    Controller.SetSetType(setType);
    Controller.SetOptions(&Options);
    Controller.Init(&Package);
    Controller.OnChange = [this](QObject*) { ++Changes; };
    Page->show();
    Page->activateWindow();
    EXPECT_TRUE(WindowActive(Page.get()));
  }
  TExcelSourceView& V() { return *Controller.ExcelView(); }
  QComboBox* Sheet() { return Package.Sheet; }
  // The user types the name into the file box and presses Enter.
  void Choose(const fs::path& file) {
    QLineEdit* edit = Package.DataFile->LineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(file.string()));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  // The user picks a sheet from the list.
  void Pick(const QString& item) {
    const int at = Sheet()->findText(item);
    ASSERT_GE(at, 0) << item.toStdString();
    Sheet()->setCurrentIndex(at);
    Q_EMIT Sheet()->activated(at);
  }
  // Row 0 the column headers, column 0 the row numbers.
  std::string Cell(int row, int column) { return previewgrid::Text(*Package.SheetGrid, row, column); }
  std::string Rows() { return Package.Rows->text().toStdString(); }
  int GridRows() { return Package.SheetGrid->rowCount(); }
  bool PageIsReset() {
    return Sheet()->count() == 0 && GridRows() == 0 && Package.SheetGrid->columnCount() == 0 && Rows().empty() &&
           !Package.Header->isChecked();
  }
};

}  // namespace

// ---- the page

TEST(ExcelPage, ChosenWorkbookListsItsSheetsAndPreviewsTheFirst) {
  TScriptedServicesScope scope;
  struct Case {
    fs::path File;
    QStringList Items;
    bool Header;        // guessed from the first sheet's first row
    const char* Rows;   // data rows of the first sheet
    const char* Name1;  // the first column's header
    const char* Cell11;
    const char* Cell21;
    int GridRows;
    int Chosen;  // the item proposed: the first visible sheet
  };
  const Case cases[] = {
      // "Empty" has no cells and is not listed. "A" and "B" over numbers
      // name their columns, though no name ends in ID, NAME or DATE.
      {Xls("three_sheets.xls"), {"All", "First", "Third"}, true, "1 Rows", "A", "1", "", 1, 1},
      {Xls("types.xls"), {"All", "Data"}, true, "4 Rows", "Id", "1", "2", 4, 1},
      {Regions(), {"All", "North", "South", "Notes"}, true, "2 Rows", "Id", "1", "2", 2, 1},
      // A hidden lookup table first: listed, but the sheet after it is
      // proposed.
      {Xls("hidden_first.xls"), {"All", "Lookup", "Orders"}, true, "2 Rows", "id", "1", "2", 2, 2},
      {testsupport::SourceDir() / "tests/xlsx/fixtures/fidelity/hidden_first.xlsx",
       {"All", "Lookup", "Orders"}, true, "2 Rows", "id", "1", "2", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File.string());
    ExcelPage page;
    page.Choose(c.File);
    EXPECT_EQ(Items(page.Sheet()), c.Items);
    EXPECT_EQ(page.Sheet()->currentIndex(), c.Chosen);
    EXPECT_EQ(page.Package.Header->isChecked(), c.Header);
    EXPECT_EQ(page.Rows(), c.Rows);
    EXPECT_EQ(page.GridRows(), c.GridRows);
    EXPECT_EQ(page.Cell(0, 1), c.Name1);
    EXPECT_EQ(page.Cell(1, 0), "1");
    EXPECT_EQ(page.Cell(1, 1), c.Cell11);
    EXPECT_EQ(page.Cell(2, 1), c.Cell21);
    previewgrid::ExpectShape(*page.Package.SheetGrid, c.File.filename().string());
    // One preview and one change; the model holds what the page shows.
    EXPECT_EQ(page.V().PreviewCount(), 1);
    EXPECT_EQ(page.Changes, 1);
    EXPECT_EQ(page.Options.SourceFile, c.File.string());
    EXPECT_EQ(page.Options.Sheet, c.Items[c.Chosen].toStdString());
    EXPECT_EQ(page.Options.ItemName, c.Items[c.Chosen].toStdString());
    EXPECT_EQ(page.Options.Header, c.Header);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
}

TEST(ExcelPage, FormTextsBrowseButtonAndRecentList) {
  TScriptedServicesScope scope;
  ExcelPage page;
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblDataFile")->text(), "Open an Excel file");
  EXPECT_EQ(FindControl<QLabel>(page.Page.get(), "lblSheet")->text(), "Sheet");
  EXPECT_EQ(page.Package.Header->text(), "Fieldname in Header");
  EXPECT_TRUE(page.Sheet()->isEditable());
  EXPECT_EQ(page.Package.DataFile->RegKey(), "Software\\Quenlark\\Brindlecast\\excellist");
  // The browse button asks with the workbook filter; the answer is chosen.
  const std::string book = Xls("other.xls").string();
  scope.Services().Expect("OpenFileDialog", book);
  QTest::mouseClick(page.Package.DataFile->InnerEdit()->Button(), Qt::LeftButton);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text,
            "Excel files (*.xls,*.xlsx,*.xlsm)|*.xls;*.xlsx;*.xlsm");
  EXPECT_EQ(Items(page.Sheet()), (QStringList{"All", "Alpha", "Beta"}));
  EXPECT_EQ(page.Options.SourceFile, book);
  // The next page offers it among the recent workbooks.
  ExcelPage next;
  EXPECT_GE(next.Package.DataFile->findText(QString::fromStdString(book)), 0);
}

TEST(ExcelPage, SheetChoicesAllAndTheHeaderBox) {
  TScriptedServicesScope scope;
  ExcelPage page;
  page.Choose(Regions());
  ASSERT_EQ(page.V().PreviewCount(), 1);
  struct Step {
    const char* Pick;   // a sheet picked, or nullptr for a click on the header box
    bool Header;        // the box afterwards
    const char* Rows;
    const char* Cell11;
    const char* Cell31;
  };
  const Step steps[] = {
      // The guess agrees with the box: one preview.
      {"South", true, "3 Rows", "3", "5"},
      // The guess differs: the box follows it, and its click handler
      // previews once.
      {"Notes", false, "2 Rows", "Total", ""},
      // A click on the box previews with the flag.
      {nullptr, true, "1 Rows", "Checked", ""},
      // "All" reads the sheets as one sequence (each sheet's first row a
      // header row, as the box says).
      {"All", true, "5 Rows", "1", "3"},
  };
  int previews = page.V().PreviewCount();
  int changes = page.Changes;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Pick ? s.Pick : "header click");
    if (s.Pick) page.Pick(s.Pick);
    else QTest::mouseClick(page.Package.Header, Qt::LeftButton);
    EXPECT_EQ(page.V().PreviewCount(), ++previews);
    EXPECT_EQ(page.Changes, ++changes);
    EXPECT_EQ(page.Package.Header->isChecked(), s.Header);
    EXPECT_EQ(page.Rows(), s.Rows);
    EXPECT_EQ(page.Cell(1, 1), s.Cell11);
    EXPECT_EQ(page.Cell(3, 1), s.Cell31);
    EXPECT_EQ(page.Options.Sheet, page.Sheet()->currentText().toStdString());
    EXPECT_EQ(page.Options.Header, s.Header);
  }
  // The third sheet names none of the first sheet's columns (its first row
  // may be a row without a header line): its rows are not read.
  EXPECT_EQ(page.Cell(6, 3), "");
  EXPECT_EQ(page.Options.Sheet, "All");

  // "All" over the XLS workbook: the first sheet's row of texts over numbers
  // guessed a header row; the second listed sheet names none of its columns
  // and is not read. Without the header flag both are one sequence.
  ExcelPage xls;
  xls.Choose(Xls("three_sheets.xls"));
  xls.Pick("All");
  EXPECT_TRUE(xls.Package.Header->isChecked());
  EXPECT_EQ(xls.Rows(), "1 Rows");
  EXPECT_EQ(xls.Cell(0, 1), "A");
  EXPECT_EQ(xls.Cell(1, 1), "1");
  EXPECT_EQ(xls.Cell(3, 3), "");
  xls.Controller.SaveSessionOptions();
  EXPECT_EQ(xls.Options.Sheet, "All");

  // SetHeader: the flag and a preview with it.
  const int before = xls.V().PreviewCount();
  xls.V().SetHeader(false);
  EXPECT_EQ(xls.V().PreviewCount(), before + 1);
  EXPECT_FALSE(xls.Package.Header->isChecked());
  EXPECT_EQ(xls.Rows(), "5 Rows");
  EXPECT_EQ(xls.Cell(1, 1), "A");
  EXPECT_EQ(xls.Cell(3, 1), "C");
  EXPECT_EQ(xls.Cell(5, 1), "3");
  EXPECT_TRUE(scope.Services().Calls().empty());
}

// A choice of sheets and header flag that leaves a sheet unread says so under
// the preview, naming the sheet and both name lists; a single sheet, or the
// sheets read without the header flag, say nothing. The note wraps under the
// preview, within the page.
TEST(ExcelPage, SheetNoteSaysWhatTheChoiceLeavesUnread) {
  TScriptedServicesScope scope;
  ExcelPage page;
  page.Choose(testsupport::SourceDir() / "tests/xlsx/fixtures/sheets/months_no_header.xlsx");
  QLabel* note = FindControl<QLabel>(page.Page.get(), "lblSheetNote");
  const std::string refused =
      "Sheet \"NoHdr\" of \"months_no_header.xlsx\" has none of the columns of the first sheet \"Jan\": its "
      "columns are named \"6\", \"Fa\", \"60\", the first sheet's \"id\", \"name\", \"qty\". Nothing of it was "
      "imported (2 rows).";
  struct Step {
    const char* Pick;  // a sheet picked, or nullptr for a click on the header box
    bool Header;       // the box afterwards
    const char* Rows;
    std::string Note;  // "" hidden
  };
  const Step steps[] = {
      {nullptr, true, "1 Rows", ""},  // as chosen: the first sheet
      {"All", true, "2 Rows", refused},
      {nullptr, false, "6 Rows", ""},
      {nullptr, true, "2 Rows", refused},
      {"Mar", true, "1 Rows", ""},
      {"All", true, "2 Rows", refused},
      {"NoHdr", false, "2 Rows", ""},
  };
  bool first = true;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Pick ? s.Pick : "header click");
    if (s.Pick) page.Pick(s.Pick);
    else if (!first) QTest::mouseClick(page.Package.Header, Qt::LeftButton);
    first = false;
    EXPECT_EQ(page.Package.Header->isChecked(), s.Header);
    EXPECT_EQ(page.Rows(), s.Rows);
    EXPECT_EQ(note->text().toStdString(), s.Note);
    EXPECT_EQ(note->isVisible(), !s.Note.empty());
    if (!note->isVisible()) continue;
    // Under the preview and its row count, as wide as the page's area and
    // wrapped to more than one line, never over another control.
    QApplication::processEvents();
    const QRect box = note->geometry();
    EXPECT_GE(box.top(), page.Package.Rows->geometry().bottom());
    EXPECT_GE(box.top(), page.Package.SheetGrid->geometry().bottom());
    EXPECT_LE(box.right(), note->parentWidget()->contentsRect().right());
    EXPECT_GE(box.height(), 2 * note->fontMetrics().height());
    EXPECT_TRUE(note->wordWrap());
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
}

// "All" over a workbook whose first sheet is a hidden lookup table: the
// header guess, the names and the rows come from the visible sheets only.
TEST(ExcelPage, AllPassesOverAHiddenFirstSheet) {
  TScriptedServicesScope scope;
  for (const fs::path& book :
       {Xls("hidden_first.xls"), testsupport::SourceDir() / "tests/xlsx/fixtures/fidelity/hidden_first.xlsx"}) {
    SCOPED_TRACE(book.filename().string());
    ExcelPage page;
    page.Choose(book);
    page.Pick("All");
    EXPECT_TRUE(page.Package.Header->isChecked());
    EXPECT_EQ(page.Rows(), "2 Rows");
    EXPECT_EQ(page.GridRows(), 2);
    EXPECT_EQ(page.Cell(0, 1), "id");
    EXPECT_EQ(page.Cell(0, 2), "item");
    EXPECT_EQ(page.Cell(1, 2), "pen");
    EXPECT_EQ(page.Cell(2, 2), "ink");
    EXPECT_EQ(page.Options.Sheet, "All");
    EXPECT_TRUE(page.Options.Header);
  }
  EXPECT_TRUE(scope.Services().Calls().empty());
}

TEST(ExcelPage, SelectSheetFindsNamesWithAndWithoutDollar) {
  TScriptedServicesScope scope;
  struct Case {
    fs::path File;
    const char* Name;
    const char* Chosen;  // nullptr: not found
  };
  const Case cases[] = {
      {Xls("three_sheets.xls"), "first", "First"},
      {Xls("three_sheets.xls"), "THIRD", "Third"},
      {Xls("three_sheets.xls"), "all", "All"},
      {Xls("dollar_sheets.xls"), "Sales", "Sales$"},
      {Xls("dollar_sheets.xls"), "Stock$", "Stock"},
      {Xls("three_sheets.xls"), "Gone", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ExcelPage page;
    page.Choose(c.File);
    ASSERT_GT(page.Sheet()->count(), 0);
    scope.Services().Clear();
    const int previews = page.V().PreviewCount();
    if (!c.Chosen) scope.Services().Expect("ShowMessage");
    page.V().SelectSheet(c.Name);
    // Never the change handling of a user's pick.
    EXPECT_EQ(page.V().PreviewCount(), previews);
    EXPECT_EQ(page.Changes, 1);
    if (c.Chosen) {
      EXPECT_TRUE(scope.Services().Calls().empty());
      EXPECT_EQ(page.Sheet()->currentText().toStdString(), c.Chosen);
      EXPECT_TRUE(page.V().Validate());
      continue;
    }
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, "Sheet: \"Gone\" not exists.");
    EXPECT_EQ(FocusedControlName(), "cbbSheet");
    // The saved name stays as the box's text: no item, no rows, no preview.
    EXPECT_EQ(page.Sheet()->currentIndex(), -1);
    EXPECT_EQ(page.Sheet()->currentText(), "Gone");
    EXPECT_EQ(page.Rows(), "");
    EXPECT_EQ(page.GridRows(), 0);
    page.Controller.SaveViewToOptions();
    EXPECT_EQ(page.Options.Sheet, "Gone");
    // Next refuses it, with the focus on the sheet box.
    page.Package.DataFile->setFocus();
    scope.Services().Expect("ShowMessage");
    EXPECT_FALSE(page.Controller.CheckSessionOptions());
    EXPECT_EQ(scope.Services().Calls().back().Text, "Sheet: \"Gone\" not exists.");
    EXPECT_EQ(FocusedControlName(), "cbbSheet");
    // Picking a listed sheet mends it.
    page.Pick("Third");
    EXPECT_TRUE(page.Controller.CheckSessionOptions());
    EXPECT_EQ(page.Options.Sheet, "Third");
  }
}

TEST(ExcelPage, ChecksBeforeNext) {
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string missing = (dir / "missing.xls").string();
  struct Case {
    const char* Name;
    std::function<void(ExcelPage&)> Setup;
    const char* Message;  // nullptr: Next passes
    const char* Focus;
  };
  const Case cases[] = {
      {"no file", [](ExcelPage&) {}, "Please select data file.", "edtDataFile"},
      {"missing file",
       [&](ExcelPage& p) {
         scope.Services().Expect("ShowMessage");  // when chosen
         p.Choose(missing);
         EXPECT_EQ(scope.Services().Calls().back().Text, "Excel File: \"" + missing + "\" not exists.");
       },
       nullptr, nullptr},
      {"All typed in any case",
       [](ExcelPage& p) {
         p.Choose(Xls("three_sheets.xls"));
         p.Sheet()->setEditText("aLL");
       },
       nullptr, nullptr},
      {"typed sheet the workbook lacks",
       [](ExcelPage& p) {
         p.Choose(Xls("three_sheets.xls"));
         p.Sheet()->setEditText("Empty");
       },
       "Sheet: \"Empty\" not exists.", "cbbSheet"},
      {"workbook whose only sheet is empty",
       [](ExcelPage& p) {
         p.Choose(Xls("empty_only.xls"));
         EXPECT_EQ(p.Sheet()->count(), 0);
         EXPECT_EQ(p.GridRows(), 0);
         EXPECT_EQ(p.V().PreviewCount(), 0);
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    scope.Services().Clear();
    ExcelPage page;
    c.Setup(page);
    const size_t calls = scope.Services().Calls().size();
    const bool missingFile = std::string(c.Name) == "missing file";
    if (c.Message || missingFile) scope.Services().Expect("ShowMessage");
    const bool passed = page.Controller.CheckSessionOptions();
    if (missingFile) {
      EXPECT_FALSE(passed);
      EXPECT_EQ(scope.Services().Calls().back().Text, "Excel File: \"" + missing + "\" not exists.");
      continue;
    }
    EXPECT_EQ(passed, c.Message == nullptr);
    if (!c.Message) {
      EXPECT_EQ(scope.Services().Calls().size(), calls);
      continue;
    }
    EXPECT_EQ(scope.Services().Calls().back().Text, c.Message);
    // The file box's edit lies on the page beside the box.
    if (std::string(c.Focus) == "edtDataFile") EXPECT_EQ(QApplication::focusWidget(), page.Package.DataFile->LineEdit());
    else EXPECT_EQ(FocusedControlName(), c.Focus);
  }

  // In the many-file modes the box is disabled and not checked.
  for (const char* setType : {SetTypeNTo1, SetTypeNToN}) {
    SCOPED_TRACE(setType);
    ExcelPage page(setType);
    ASSERT_NE(page.Package.DataFile, nullptr);
    EXPECT_FALSE(page.Package.DataFile->isEnabled());
    EXPECT_TRUE(page.Controller.CheckSessionOptions());
    // The folder's first workbook comes in through the controller.
    page.Controller.SetSourceFile(Xls("other.xls").string());
    EXPECT_EQ(Items(page.Sheet()), (QStringList{"All", "Alpha", "Beta"}));
    EXPECT_EQ(page.Options.Sheet, "Alpha");
    EXPECT_TRUE(page.Controller.CheckSessionOptions());
  }
}

TEST(ExcelPage, SessionLoadsWithoutWritesAndShowsTheSavedSheet) {
  TScriptedServicesScope scope;
  struct Case {
    const char* Sheet;
    bool Header;
    const char* Shown;   // the box's text
    int Index;           // the item chosen
    const char* Rows;
    const char* Cell11;
  };
  const Case cases[] = {
      // A header flag other than the guess: the saved one counts.
      {"South", false, "South", 2, "4 Rows", "Id"},
      {"ALL", true, "All", 0, "5 Rows", "1"},
      {"Gone", true, "Gone", -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Sheet);
    ExcelPage page;
    page.Options.SetSourceFile(Regions().string());
    page.Options.SetSheet(c.Sheet);
    page.Options.Header = c.Header;
    const std::string itemName = page.Options.ItemName;
    if (std::string(c.Shown) == "Gone") scope.Services().Expect("ShowMessage");
    page.Controller.LoadSessionOptions();
    EXPECT_EQ(page.Changes, 0);
    // Nothing was written back into the model.
    EXPECT_EQ(page.Options.SourceFile, Regions().string());
    EXPECT_EQ(page.Options.Sheet, c.Sheet);
    EXPECT_EQ(page.Options.Header, c.Header);
    EXPECT_EQ(page.Options.ItemName, itemName);
    EXPECT_EQ(page.Package.DataFile->FileName(), Regions().string());
    EXPECT_EQ(page.Sheet()->currentText(), c.Shown);
    EXPECT_EQ(page.Sheet()->currentIndex(), c.Index);
    EXPECT_EQ(page.Package.Header->isChecked(), c.Header);
    EXPECT_EQ(page.Rows(), c.Rows);
    EXPECT_EQ(page.Cell(1, 1), c.Cell11);
    // Saved again: the same values (a missing sheet is kept, not swapped).
    page.Controller.SaveSessionOptions();
    EXPECT_EQ(page.Options.Sheet, std::string(c.Shown) == "All" ? "All" : c.Sheet);
    EXPECT_EQ(page.Options.Header, c.Header);
  }
  EXPECT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls().back().Text, "Sheet: \"Gone\" not exists.");
}

TEST(ExcelPage, UnreadableWorkbooksShowTheErrorBoxAndResetThePage) {
  TScriptedServicesScope scope;
  TempDir dir;
  WriteFile(dir / "bad.xls", "id,name\n1,Ann\n");
  const std::string xlsx = testsupport::ReadFile(Regions());
  WriteFile(dir / "cut.xlsx", xlsx.substr(0, xlsx.size() / 2));
  const fs::path cases[] = {dir / "bad.xls", dir / "cut.xlsx", Xls("xlsb_entry.xlsx")};
  for (const fs::path& file : cases) {
    SCOPED_TRACE(file.string());
    scope.Services().Clear();
    ExcelPage page;
    // A readable workbook first: its sheets go.
    page.Choose(Xls("three_sheets.xls"));
    ASSERT_EQ(page.Sheet()->count(), 3);
    scope.Services().Expect("ShowError");
    page.Choose(file);
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    const std::string text = scope.Services().Calls()[0].Text;
    EXPECT_EQ(text.rfind(file.string() + ": Can not read file \"" + file.string() + "\" as Excel file: ", 0), 0u)
        << text;
    EXPECT_TRUE(page.PageIsReset());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(page.Page->isVisible());
    // Next refuses it with the same box; the model never took it.
    scope.Services().Expect("ShowError");
    EXPECT_FALSE(page.Controller.CheckSessionOptions());
    EXPECT_EQ(scope.Services().Calls().back().Text, text);
    EXPECT_EQ(QApplication::focusWidget(), page.Package.DataFile->LineEdit());
    EXPECT_EQ(page.Options.SourceFile, Xls("three_sheets.xls").string());
    // A readable workbook chosen again passes.
    page.Choose(Xls("other.xls"));
    EXPECT_TRUE(page.Controller.CheckSessionOptions());
  }
  for (const TServiceCall& call : scope.Services().Calls()) EXPECT_NE(call.Kind, "ShowExceptionReport");
}

// ---- the real road through the main window

namespace {

// The main window, logged on through its own logon dialog to a fresh
// database of the test server.
std::unique_ptr<TMainForm> LoggedOnMainForm(const testsupport::ServerInfo& server, const std::string& database) {
  ProductTestApp();
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  logon.Logoff();
  logon.FreeLogonForm();
  WhenModal([=](QWidget* modal) {
    auto* dialog = qobject_cast<TMongoLogonForm*>(modal);
    if (!dialog) return false;
    dialog->edServer->setText(QString::fromStdString(server.host));
    dialog->edtPort->setValue(server.port);
    dialog->cbbDatabase->setEditText(QString::fromStdString(database));
    dialog->edUsername->clear();
    dialog->edPassword->clear();
    QTest::mouseClick(dialog->btnConnect, Qt::LeftButton);
    return true;
  });
  auto form = std::make_unique<TMainForm>();
  form->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  for (int i = 0; i < 500 && !form->actImportFileToCollection->isEnabled(); ++i) QTest::qWait(10);
  EXPECT_TRUE(form->actImportFileToCollection->isEnabled());
  return form;
}

void Click(TWizardDlg* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  EXPECT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

void ChooseFile(TWizardDlg* page, const std::string& file) {
  auto* box = FindControl<TFilenameComboEdit>(page, "edtDataFile");
  box->LineEdit()->setFocus();
  box->LineEdit()->selectAll();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString(file));
  QTest::keyClick(box->LineEdit(), Qt::Key_Return);
}

void PickSheet(TWizardDlg* page, const QString& sheet) {
  auto* box = FindControl<QComboBox>(page, "cbbSheet");
  const int at = box->findText(sheet);
  ASSERT_GE(at, 0) << sheet.toStdString();
  box->setCurrentIndex(at);
  Q_EMIT box->activated(at);
}

void SetCollection(TWizardDlg* page, const std::string& collection, const char* loadType) {
  auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
  box->lineEdit()->setFocus();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), QString::fromStdString(collection));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  auto* load = FindControl<QComboBox>(page, "cbbLoadType");
  load->setCurrentIndex(load->findText(loadType));
  Q_EMIT load->activated(load->currentIndex());
}

QString Memo(TWizardDlg* page) { return FindControl<QPlainTextEdit>(page, "memOutput")->toPlainText(); }

// Picks the source kind "Excel" and the origin (-1: none, the many-file
// modes) in the source type dialog.
void AnswerExcelSource(int origin) {
  WhenModal([=](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    dlg->rgSourceFormat->SetItemIndex(3);
    if (origin >= 0) dlg->rgSourceFrom->SetItemIndex(origin);
    QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    return true;
  });
}

// Drives the wizard that the command opens: `step` gets the host, the page
// shown and the step number, and answers true when it closed the wizard.
int DriveWizard(const std::function<bool(TWizardHost&, TWizardDlg*, int)>& step) {
  auto stage = std::make_shared<int>(0);
  WhenModal([stage, step](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    return step(*host, host->CurrentPage(), (*stage)++);
  });
  return 0;
}

// Answers the Save Session dialog with the file.
void AnswerSaveDialog(const std::string& file) {
  WhenModal([file](QWidget* dialog) {
    auto* save = qobject_cast<TSessionSaveDlg*>(dialog);
    if (!save) return false;
    save->edtSessionFile->SetFileName(file);
    save->btnSave->click();
    return true;
  });
}

// File > Import from 1 File to 1 Collection > Excel / File: the workbook
// with "All" and the header box as the page guesses it, into the collection
// with Replace. Answers the page's row count and the run page's lines.
struct TAllSheetsRun {
  QString Rows, Memo;
};
TAllSheetsRun ImportAllSheets(TMainForm& form, const fs::path& book, const std::string& collection) {
  TAllSheetsRun run;
  AnswerExcelSource(0);
  DriveWizard([&](TWizardHost&, TWizardDlg* page, int stage) {
    switch (stage) {
      case 0:
        ChooseFile(page, book.string());
        PickSheet(page, "All");
        run.Rows = FindControl<QLabel>(page, "lblRows")->text();
        Click(page, "btnNext");
        return false;
      case 1:
        SetCollection(page, collection, "Replace");
        Click(page, "btnNext");
        return false;
      case 2:
        Click(page, "btnNext");
        return false;
      default:
        run.Memo = Memo(page);
        page->Close();
        return true;
    }
  });
  form.actImportFileToCollection->trigger();
  return run;
}

const char* const TypesDocs[] = {
    "Id:Int64=1\tAmount:float=1234.5\tDay:datetime=2024-03-15 00:00:00\tIso:datetime=2024-03-15 00:00:00\t"
    "Pct:str=12.5%\tFrac:str=1 1/2\tCode:str=00123\tLabel:str=first\t45366:str=00007",
    "Id:Int64=2\tAmount:float=-0.25\tDay:datetime=2024-03-16 00:00:00\tIso:datetime=2023-03-15 00:00:00\t"
    "Pct:str=100.0%\tFrac:str= 3/4\tCode:str=007\tLabel:str=second\t45366:str=00014",
    "Id:Int64=3\tAmount:float=1000000.0\tDay:datetime=2000-01-01 00:00:00\tIso:datetime=2000-01-01 00:00:00\t"
    "Pct:str=0.1%\tFrac:str=3 1/4\tCode:str=00000\tLabel:str=third\t45366:str=00021",
};

}  // namespace

// File > Import from 1 File to 1 Collection > Excel / File: types.xls, sheet
// "Data" with its guessed header row, into a new collection; the run page's
// lines; Save Session; the command line runs the saved file to the same
// documents; opening the file starts at the summary.
TEST(ExcelFlow, XlsSheetThroughTheMainWindowSavedAndRunAgain) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("xlsflow");
  TScriptedServicesScope scope;
  TempDir dir;
  fs::copy_file(Xls("types.xls"), dir / "types.xls");
  const std::string book = (dir / "types.xls").string();
  const std::string session = (dir / "types.mlf").string();
  auto form = LoggedOnMainForm(server, db);

  QString memo, sheetText;
  bool header = false;
  std::string logFile;
  AnswerExcelSource(0);
  DriveWizard([&](TWizardHost& host, TWizardDlg* page, int stage) {
    switch (stage) {
      case 0:
        ChooseFile(page, book);
        sheetText = FindControl<QComboBox>(page, "cbbSheet")->currentText();
        header = FindControl<QCheckBox>(page, "chkHeader")->isChecked();
        Click(page, "btnNext");
        return false;
      case 1:
        SetCollection(page, "types", "Replace");
        Click(page, "btnNext");
        return false;
      case 2:
        Click(page, "btnNext");  // the summary starts the run
        return false;
      default:
        memo = Memo(page);
        (void)host;
        AnswerSaveDialog(session);
        Click(page, "btnSaveConfig");
        Click(page, "btnClose");
        return true;
    }
  });
  form->actImportFileToCollection->trigger();
  EXPECT_EQ(sheetText, "Data");
  EXPECT_TRUE(header);
  EXPECT_TRUE(memo.contains("rows can not convert")) << memo.toStdString();
  EXPECT_TRUE(memo.contains("Sheet Data")) << memo.toStdString();
  // The failing row in the bad-rows file beside the workbook.
  const std::string bad = apptest::ReadText(dir / "types_bad.csv");
  EXPECT_NE(bad.find("\"4\",\"NumberInt(n/a)\""), std::string::npos) << bad;
  ASSERT_TRUE(fs::exists(session));
  const std::string saved = apptest::ReadText(session);
  EXPECT_NE(saved.find("Sheet=Data"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Header=-1"), std::string::npos) << saved;
  EXPECT_NE(saved.find("SourceFields=Id|"), std::string::npos) << saved;
  // The run log the session names holds the run's lines.
  const size_t logKey = saved.find("LogFile=");
  ASSERT_NE(logKey, std::string::npos) << saved;
  const std::string runLog =
      apptest::ReadText(saved.substr(logKey + 8, saved.find_first_of("\r\n", logKey) - logKey - 8));
  EXPECT_NE(runLog.find("From File: " + book + " Sheet Data"), std::string::npos) << runLog;
  EXPECT_NE(runLog.find("3 records"), std::string::npos) << runLog;

  // The command line runs the saved file into another database.
  const std::string db2 = db + "_cmd";
  const apptest::RunResult r = apptest::RunExe({"session=" + session, "logfile=" + (dir / "cmd.log").string(),
                                                "Host=" + server.host, "Port=" + std::to_string(server.port),
                                                "Database=" + db2},
                                               dir.path());
  const std::string cmdLog = apptest::ReadText(dir / "cmd.log");
  EXPECT_NE(r.errors.find("did not fully succeed"), std::string::npos) << r.errors << cmdLog;
  EXPECT_NE(cmdLog.find("From File: " + book + " Sheet Data"), std::string::npos) << cmdLog;

  // Opening the file starts at the summary.
  bool atSummary = false;
  DriveWizard([&](TWizardHost&, TWizardDlg* page, int) {
    atSummary = page && page->objectName().contains("Summary");
    page->Close();
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  form->actOpenFileToCollectionSession->trigger();
  EXPECT_TRUE(atSummary);

  // Both runs, read back by another client: typed values, leading zeros kept.
  const std::vector<std::string> expected(std::begin(TypesDocs), std::end(TypesDocs));
  EXPECT_EQ(fixtures::ReadBack(server, db, "types", true, true), expected);
  EXPECT_EQ(fixtures::ReadBack(server, db2, "types", true, true), expected);
}

// The rows "All" stores of the three-sheet XLSX: the third sheet names its
// columns "Total" and "5", none of the first sheet's "Id" and "City", and is
// not read.
namespace {
std::vector<std::string> RegionsAllRows() {
  return {"Id=1\tCity=Oslo", "Id=2\tCity=Bergen", "Id=3\tCity=Lima", "Id=4\tCity=Pune", "Id=5\tCity=Kobe"};
}
}  // namespace

// Excel / File with the three-sheet XLSX and "All": the rows of every
// listed sheet land, in order.
TEST(ExcelFlow, XlsxAllSheetsLandInOneCollection) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("xlsxall");
  TScriptedServicesScope scope;
  TempDir dir;
  fs::copy_file(Regions(), dir / "regions.xlsx");
  auto form = LoggedOnMainForm(server, db);
  const TAllSheetsRun run = ImportAllSheets(*form, dir / "regions.xlsx", "regions");
  const QString &rows = run.Rows, &memo = run.Memo;
  EXPECT_EQ(rows, "5 Rows");
  EXPECT_TRUE(memo.contains("5 records")) << memo.toStdString();
  // Each sheet's first row is its header row; the third sheet has none (its
  // first row names none of the first sheet's columns): the run page says
  // so, and nothing of it is stored.
  const QString refused = QString::fromStdString(
      "Sheet \"Notes\" of \"" + (dir / "regions.xlsx").string() +
      "\" has none of the columns of the first sheet \"North\": its columns are named \"Total\", \"5\", the first "
      "sheet's \"Id\", \"City\". Nothing of it was imported (2 rows).");
  EXPECT_TRUE(memo.contains(refused)) << memo.toStdString();
  EXPECT_TRUE(memo.contains("2 records held values that were not imported")) << memo.toStdString();
  EXPECT_EQ(fixtures::ReadBack(server, db, "regions", false, false), RegionsAllRows());
}

// "All" over a workbook whose first sheet is hidden, with the pages as they
// open: the visible sheet's rows under its own names, the run page naming
// the sheet passed over.
TEST(ExcelFlow, AllOverAHiddenFirstSheetStoresTheVisibleRows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  for (const fs::path& fixture :
       {Xls("hidden_first.xls"), testsupport::SourceDir() / "tests/xlsx/fixtures/fidelity/hidden_first.xlsx"}) {
    SCOPED_TRACE(fixture.filename().string());
    const std::string db = testsupport::UniqueName("xlshidden");
    TScriptedServicesScope scope;
    TempDir dir;
    const fs::path book = dir / fixture.filename();
    fs::copy_file(fixture, book);
    auto form = LoggedOnMainForm(server, db);
    const QString memo = ImportAllSheets(*form, book, "orders").Memo;
    EXPECT_TRUE(memo.contains(QString::fromStdString("Sheet \"Lookup\" of \"" + book.string() +
                                                     "\" is hidden: its rows are not read.")))
        << memo.toStdString();
    EXPECT_EQ(fixtures::ReadBack(server, db, "orders", false, true),
              (std::vector<std::string>{"id:Int64=1\titem:str=pen", "id:Int64=2\titem:str=ink"}))
        << memo.toStdString();
  }
}

// Excel / Url: the URL page saves the XLSX as ".xls"; the workbook is read
// by its first bytes and imports.
TEST(ExcelFlow, UrlWorkbookSavedAsXlsImports) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("xlsxurl");
  testhttp::LocalHttpServer http;
  http.Add("/books/regions.xlsx", {200, testsupport::ReadFile(Regions()), testhttp::Mode::Whole, ""});
  TScriptedServicesScope scope;
  auto form = LoggedOnMainForm(server, db);
  std::string savedTo, shownFile;
  QString sheet;
  int downloads = 0;
  AnswerExcelSource(1);
  DriveWizard([&](TWizardHost&, TWizardDlg* page, int stage) {
    switch (stage) {
      case 0: {
        auto* url = dynamic_cast<TOpenUrlDlg*>(page);
        EXPECT_NE(url, nullptr);
        if (!url) return true;
        FindControl<QLineEdit>(page, "edtUrl")->setText(QString::fromStdString(http.Url("/books/regions.xlsx")));
        savedTo = url->GetSaveToFileName();
        Click(page, "btnSaveFile");
        Click(page, "btnNext");
        downloads = http.Requests("/books/regions.xlsx");
        return false;
      }
      case 1:
        shownFile = FindControl<TFilenameComboEdit>(page, "edtDataFile")->FileName();
        PickSheet(page, "South");
        sheet = FindControl<QComboBox>(page, "cbbSheet")->currentText();
        Click(page, "btnNext");
        return false;
      case 2:
        SetCollection(page, "south", "Replace");
        Click(page, "btnNext");
        return false;
      case 3:
        Click(page, "btnNext");
        return false;
      default:
        page->Close();
        return true;
    }
  });
  form->actImportFileToCollection->trigger();
  EXPECT_EQ(fs::path(savedTo).filename(), "regions.xls");
  EXPECT_EQ(shownFile, savedTo);
  EXPECT_EQ(sheet, "South");
  EXPECT_EQ(downloads, 1);
  EXPECT_EQ(fixtures::ReadBack(server, db, "south", false, false),
            (std::vector<std::string>{"Id=3\tCity=Lima", "Id=4\tCity=Pune", "Id=5\tCity=Kobe"}));
}

// A saved session whose sheet the workbook no longer has: loading it says
// so; the run from the summary fails the item with the reader's message and
// writes nothing (no other sheet is read in its place).
TEST(ExcelFlow, SavedSheetThatIsGoneFailsTheRunAndWritesNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("xlsgone");
  TempDir dir;
  fs::copy_file(Xls("three_sheets.xls"), dir / "three.xls");
  const std::string book = (dir / "three.xls").string();
  const std::string session = (dir / "gone.mlf").string();
  WriteFile(session, apptest::SessionText({{"ConvertType", "FileToMongoCollection"},
                                           {"SourceType", "Excel"},
                                           {"DestType", "MongoCollection"},
                                           {"SourceFile", book},
                                           {"Sheet", "Gone"},
                                           {"Header", "-1"},
                                           {"Collection", "gone"},
                                           {"LoadType", "Replace"},
                                           {"DestFields", "A|B"}},
                                          nullptr, ""));
  TScriptedServicesScope scope;
  auto form = LoggedOnMainForm(server, db);
  QString memo, shown;
  bool atSummary = false;
  DriveWizard([&](TWizardHost& host, TWizardDlg* page, int stage) {
    if (stage == 0) {
      atSummary = page->objectName().contains("Summary");
      Click(page, "btnNext");
      return false;
    }
    memo = Memo(page);
    if (auto* sheet = host.findChild<QComboBox*>("cbbSheet")) shown = sheet->currentText();
    page->Close();
    return true;
  });
  scope.Services().Expect("OpenFileDialog", session);
  scope.Services().Expect("ShowMessage");  // the page, loading the session
  form->actOpenFileToCollectionSession->trigger();
  EXPECT_TRUE(atSummary);
  ASSERT_GE(scope.Services().Calls().size(), 2u);
  EXPECT_EQ(scope.Services().Calls()[1].Text, "Sheet: \"Gone\" not exists.");
  EXPECT_EQ(shown, "Gone");
  EXPECT_TRUE(memo.contains("No Sheet \"Gone\" in " + QString::fromStdString(book))) << memo.toStdString();
  EXPECT_TRUE(memo.contains("Failed")) << memo.toStdString();
  EXPECT_EQ(apptest::CountDocs(server, db, "gone"), 0);
  // The command line fails the same way and writes nothing either.
  const apptest::RunResult r = apptest::RunExe({"session=" + session, "logfile=" + (dir / "cmd.log").string(),
                                                "Host=" + server.host, "Port=" + std::to_string(server.port),
                                                "Database=" + db},
                                               dir.path());
  const std::string cmdLog = apptest::ReadText(dir / "cmd.log");
  EXPECT_NE(r.status, 0) << r.errors << cmdLog;
  EXPECT_NE(cmdLog.find("No Sheet \"Gone\" in " + book), std::string::npos) << r.errors << cmdLog;
  EXPECT_EQ(apptest::CountDocs(server, db, "gone"), 0);
  apptest::DropDatabase(server, db);
}

// File > Import form N Files to 1 Collection > Excel: a folder of two
// workbooks found with the filter the folder page proposes, the Excel page as
// the "Config Source" step on the folder's first workbook (its file box
// disabled), "All" chosen: the rows of every sheet of both workbooks land in
// one collection.
TEST(ExcelFlow, FolderOfTwoWorkbooksWithAllIntoOneCollection) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("xlsfolder");
  TScriptedServicesScope scope;
  TempDir dir;
  fs::create_directories(dir / "books");
  fs::copy_file(Regions(), dir / "books" / "east.xlsx");
  fs::copy_file(Regions(), dir / "books" / "west.xlsx");
  WriteFile(dir / "books" / "readme.txt", "not a workbook\n");
  auto form = LoggedOnMainForm(server, db);
  std::vector<std::string> pages;
  std::string firstFile;
  bool boxEnabled = true;
  QString memo, filterShown, countShown;
  AnswerExcelSource(-1);
  DriveWizard([&](TWizardHost&, TWizardDlg* page, int stage) {
    if (stage > 8) return true;  // a page the road does not know: stop
    const std::string name = page->objectName().toStdString();
    pages.push_back(name);
    if (name.find("OpenFolderDlg") != std::string::npos) {
      // The filter as the page proposes it.
      filterShown = FindControl<QComboBox>(page, "cbbFilter")->currentText();
      auto* folder = FindControl<TDirectoryComboEdit>(page, "edtDataFolder");
      folder->LineEdit()->setFocus();
      folder->LineEdit()->selectAll();
      QTest::keyClicks(folder->LineEdit(), QString::fromStdString((dir / "books").string()));
      QTest::keyClick(folder->LineEdit(), Qt::Key_Return);
      Click(page, "btnPreview");
      countShown = FindControl<QLabel>(page, "lblFileCount")->text();
      Click(page, "btnNext");
      return false;
    }
    if (name.find("OpenExcelDlg") != std::string::npos) {
      auto* box = FindControl<TFilenameComboEdit>(page, "edtDataFile");
      firstFile = box->FileName();
      boxEnabled = box->isEnabled();
      PickSheet(page, "All");
      Click(page, "btnNext");
      return false;
    }
    if (name.find("SetMongoCollectionDlg") != std::string::npos) {
      SetCollection(page, "regions", "Replace");
      Click(page, "btnNext");
      return false;
    }
    if (name.find("Summary") != std::string::npos) {
      Click(page, "btnNext");
      return false;
    }
    if (auto* out = page->findChild<QPlainTextEdit*>("memOutput")) memo = out->toPlainText();
    page->Close();
    return true;
  });
  form->actImportFolderToCollection->trigger();
  EXPECT_EQ(filterShown, "*.xls;*.xlsx;*.xlsm");
  EXPECT_EQ(countShown, "Files : 2");
  EXPECT_NE(std::find(pages.begin(), pages.end(), "OpenExcelDlg"), pages.end()) << ::testing::PrintToString(pages);
  EXPECT_EQ(firstFile, (dir / "books" / "east.xlsx").string());
  EXPECT_FALSE(boxEnabled);
  const std::vector<std::string> one = RegionsAllRows();
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  std::sort(both.begin(), both.end());
  EXPECT_EQ(fixtures::ReadBack(server, db, "regions", true, false), both) << memo.toStdString();
}

// The folder page offers no XLSB filter; a workbook of that kind taken with
// "*.*" as the folder's first file gets a box that names it and says it is
// not read when Next reads it (Preview only counts the files), and the
// folder page is shown again.
TEST(ExcelFlow, FolderFiltersLeaveOutXlsbAndAChosenOneIsNamedAsNotRead) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  const std::string db = testsupport::UniqueName("xlsbfolder");
  TScriptedServicesScope scope;
  TempDir dir;
  fs::create_directories(dir / "books");
  const fs::path xlsb = dir / "books" / "binary.xlsb";
  fs::copy_file(Xls("xlsb_entry.xlsx"), xlsb);
  fs::copy_file(Regions(), dir / "books" / "east.xlsx");
  auto form = LoggedOnMainForm(server, db);
  QStringList filters;
  QString defaultCount, allCount;
  bool stayed = false;
  AnswerExcelSource(-1);
  DriveWizard([&](TWizardHost& host, TWizardDlg* page, int) {
    auto* filter = FindControl<QComboBox>(page, "cbbFilter");
    filters = Items(filter);
    auto* folder = FindControl<TDirectoryComboEdit>(page, "edtDataFolder");
    folder->LineEdit()->setFocus();
    QTest::keyClicks(folder->LineEdit(), QString::fromStdString((dir / "books").string()));
    QTest::keyClick(folder->LineEdit(), Qt::Key_Tab);
    Click(page, "btnPreview");
    defaultCount = FindControl<QLabel>(page, "lblFileCount")->text();
    const int all = filter->findText("*.*");
    filter->setCurrentIndex(all);
    Q_EMIT filter->activated(all);
    Click(page, "btnPreview");
    allCount = FindControl<QLabel>(page, "lblFileCount")->text();
    scope.Services().Expect("ShowError");
    Click(page, "btnNext");
    stayed = host.CurrentPage() == page;
    page->Close();
    return true;
  });
  form->actImportFolderToCollection->trigger();
  EXPECT_EQ(filters, (QStringList{"*.xls;*.xlsx;*.xlsm", "*.xls", "*.xlsx", "*.xlsm", "*.*"}));
  EXPECT_EQ(defaultCount, "Files : 1");
  EXPECT_EQ(allCount, "Files : 2");
  EXPECT_TRUE(stayed);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  for (const TServiceCall& call : scope.Services().Calls()) {
    EXPECT_EQ(call.Kind, "ShowError");
    EXPECT_NE(call.Text.find(xlsb.string()), std::string::npos) << call.Text;
    EXPECT_NE(call.Text.find("XLSB workbooks are not supported"), std::string::npos) << call.Text;
  }
}

// A workbook of inline strings as large as a month's export, chosen on the
// one-file wizard's Excel page, then the wizard closed: the workbook read in
// is freed off the window's thread, so the window answers at once (freeing
// it took seconds), and what it held is given back.
TEST(ExcelPage, ClosingTheWizardAfterABigWorkbookLeavesTheWindowAnswering) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + testsupport::UniqueName("bigbook")}));
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string book = (dir.path() / "inline.xlsx").string();
  int64_t written = 0, rows = 0;
  storedxlsx::Write(book, [&](int64_t i, std::vector<std::string>& cells) {
    if (written >= (60 << 20)) return false;
    if (i == 0) cells = {"id", "customer", "street", "city", "note"};
    else
      cells = {"n" + std::to_string(i), "customer name " + std::to_string(i), "street " + std::to_string(i % 9973),
               "city " + std::to_string(i % 577), "a note of row " + std::to_string(i)};
    for (const std::string& c : cells) written += int64_t(c.size()) + 30;
    rows = i;
    return true;
  });
  TConvertTypeOptions types;
  types.ConvertType = "FileToMongoCollection";
  types.SourceType = "Excel";
  types.DestType = "MongoCollection";
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  std::unique_ptr<TConvertWizard> w(dynamic_cast<TConvertWizard*>(made.get()));
  ASSERT_NE(w, nullptr);
  (void)made.release();
  w->Modal = false;
  w->Run();
  TWizardDlg* page = w->CurrentPage();
  const int64_t before = longlines::ResidentBytes();
  ChooseFile(page, book);
  for (int i = 0; i < 3000 && FindControl<QLabel>(page, "lblRows")->text().startsWith("Reading"); ++i)
    QTest::qWait(10);
  EXPECT_EQ(FindControl<QLabel>(page, "lblRows")->text().toStdString(), std::to_string(rows) + " Rows");
  EXPECT_TRUE(scope.Services().Calls().empty());
  const int64_t open = longlines::ResidentBytes();
  std::printf("[ excel page ] %.1f MB workbook: %.0f MiB resident while open (%.0f MiB before)\n", written / 1e6,
              open / 1048576.0, before / 1048576.0);

  longlines::TPulse pulse;
  Click(page, "btnCancel");
  w.reset();
  const double closing = pulse.LongestGap();
  // What freeing such a workbook costs on this machine now: the same
  // workbook read by a reader of its own, freed here.
  double freeing = 0;
  {
    auto reader = std::make_unique<TAdaptiveExcelReader>();
    reader->SetFileName(book);
    reader->SetSheetName("Data");
    reader->SetHasHeader(true);
    reader->Open();
    QElapsedTimer clock;
    clock.start();
    reader.reset();
    freeing = double(clock.nsecsElapsed()) / 1e9;
  }
  std::printf("[ excel page ] closing held the window at most %.3f s; freeing the workbook takes %.3f s\n", closing,
              freeing);
  EXPECT_LT(closing, longlines::LivenessSeconds());
  // The window took no part in freeing it.
  EXPECT_LT(closing, freeing / 4);
  // Freed meanwhile: the memory goes back.
  WaitForBackgroundReleases();
  malloc_trim(0);
  if (!longlines::UnderAddressSanitizer())
    EXPECT_LT(longlines::ResidentBytes() - before, (open - before) / 2) << "open " << open << ", before " << before;
}
