// The kinds this product's registry does not name, through a test registry:
// the grid preview and the show-data-source wrapper, the file destination
// with the small export kind "Csv" and its viewer, the folder destination
// set; the one-file wizard into a file, and the real road with the wrapped
// text page into the local server and back through the executable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "ProductTestApp.h"
#include "FileKindsRegistry.h"
#include "ModalSteps.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UConvertSessionCmdHandler.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/destinations/UFileDestController.h"
#include "ui/destinations/UFileViewerForm.h"
#include "ui/destinations/UFolderContainController.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UGridPreviewController.h"
#include "ui/shell/USessionSaveDlg.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/source/UOpenTxtDlg.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UNToNWizard.h"
#include "ui/framework/UDirectoryComboEdit.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Both factories are function-local statics, so the returned reference stays valid until the
// program ends and can be held by rigs, wizards and factory scopes. Tests that ask for the same
// kind share one object, so whatever a test changes in the factory itself is seen by the next one.
TFileKindsSessionObjectFactory& Kinds(bool wrap = false) {
  // The initialiser runs once, on the first call, and comes before the two factories below, so the
  // test classes are registered by the time a factory is constructed. Later calls skip it and do
  // not register the classes again.
  static bool registered = [] {
    RegisterFileKindsTestClasses();
    return true;
  }();
  (void)registered;
  // Both factories are built on the first call whatever wrap says; the argument only picks which
  // one is returned.
  static TFileKindsSessionObjectFactory plain(false);
  static TFileKindsSessionObjectFactory wrapped(true);
  return wrap ? wrapped : plain;
}

std::string Documents() { return GetMyDocumentsPath(); }

// Fills the options directly, with no file read. Names and cells count from zero: three columns by
// ten rows gives col0 to col2 and, in the last row's last column, "v92" for row 9 and column 2.
std::unique_ptr<TSourceOptions> CsvSource(TConvertSessionObjectFactory& f, int columns, int rows) {
  auto source = f.NewSourceOptions("Csv");
  for (int c = 0; c < columns; ++c) source->ColumnNames.push_back("col" + std::to_string(c));
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    // Row and column digits are joined without a separator, so cell texts stay distinct only up to
    // ten columns: row 1, column 10 and row 11, column 0 would both be "v110".
    for (int c = 0; c < columns; ++c) row.push_back("v" + std::to_string(r) + std::to_string(c));
    source->SampleRows.push_back(row);
  }
  return source;
}

// The preview step over a page of its own.
struct TPreviewRig {
  // The page is declared first and so destroyed last, after the controller and the package that
  // were bound to it. It also owns the grid as its Qt parent, which is why the grid is a plain
  // pointer that nothing here deletes.
  QWidget page;
  TGrid* grid = new TGrid(&page);
  TGridPreviewUIPackage package;
  TGridPreviewController controller;
  TPreviewRig() {
    // The name has to be set before Bind, which is handed only the page and has to find the grid
    // among its children.
    grid->setObjectName("grdPreview");
    package.Bind(&page);
    // Init takes the package after it was bound, so the controller starts with the grid already in
    // place.
    controller.Init(&package);
  }
};

// Returns void because gtest's fatal assertions need that. The enabled check comes before the
// click because Qt ignores a click on a disabled button; without it the test would fail later, at
// a page comparison that does not name the button.
void Click(QWidget* page, const char* button) {
  auto* b = FindControl<QPushButton>(page, button);
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Enters text as a user would: selecting everything first makes the typed name replace the
// proposed one instead of joining it, and Return ends the entry so that the page takes the new
// value.
void TypeName(TComboEditBase* box, const std::string& name) {
  box->LineEdit()->setFocus();
  box->LineEdit()->selectAll();
  QTest::keyClicks(box->LineEdit(), QString::fromStdString(name));
  QTest::keyClick(box->LineEdit(), Qt::Key_Return);
}

// Must be called before the click that opens the dialog, because that click does not return until
// the dialog is closed. A timer polls for the modal window from inside the dialog's own event
// loop, fills in the name and presses Save. The caller's flag has to outlive the timer; it stays
// false if the dialog never appears, which the callers then assert on.
void AnswerSaveDialog(const std::string& file, bool* seen) {
  auto* timer = new QTimer();
  timer->setInterval(10);
  // The timer and the file name are captured by value because this function returns long before
  // the slot runs.
  QObject::connect(timer, &QTimer::timeout, [timer, file, seen] {
    auto* dlg = qobject_cast<TSessionSaveDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    *seen = true;
    // Stopped before the Save click, since saving may run another event loop in which the timer
    // would fire again. deleteLater is used because the timer is still emitting its signal at this
    // point.
    timer->stop();
    timer->deleteLater();
    dlg->edtSessionFile->SetFileName(file);
    dlg->btnSave->click();
  });
  timer->start();
}

// The source is fixed as a Csv file; callers vary the conversion and the destination. The result
// is null, with a test failure recorded, when the registry makes something other than a one-to-one
// wizard.
std::unique_ptr<T1To1Wizard> NewWizard(TConvertSessionObjectFactory& f, const std::string& convertType,
                                       const std::string& destType) {
  TConvertTypeOptions types;
  types.ConvertType = convertType;
  types.SourceType = "Csv";
  types.DestType = destType;
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = f.NewWizard(types);
  auto* wizard = dynamic_cast<T1To1Wizard*>(made.get());
  EXPECT_NE(wizard, nullptr);
  // On a failed cast the object still belongs to made and is freed here. Ownership is released
  // only after the cast has succeeded, so it has one owner throughout.
  if (!wizard) return nullptr;
  (void)made.release();
  // The tests call Run and then drive the pages from the same thread, so Run has to return while
  // the wizard is still open.
  wizard->Modal = false;
  return std::unique_ptr<T1To1Wizard>(wizard);
}

// Leaves the wizard past the source page, with the first line of the file taken as column names.
// The wizard must be standing on its source page when this is called.
void ChooseSource(T1To1Wizard& w, const std::string& file) {
  TWizardDlg* source = w.SourceDlg();
  ASSERT_EQ(w.CurrentPage(), source);
  TypeName(FindControl<TFilenameComboEdit>(source, "edtDataFile"), file);
  auto* header = FindControl<QCheckBox>(source, "chkHeader");
  // A click toggles the box, so one that is already ticked is left alone.
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  Click(source, "btnNext");
}

// A heading line and three rows. The expected counts and cells of the tests below are taken from
// it: three columns, three rows, Bob in the second row.
const char* const PeopleCsv =
    "id,name,born\n"
    "1,Ann,1990-01-15\n"
    "2,Bob,1985-07-04\n"
    "3,Cid,2001-12-31\n";

}  // namespace

// ---------------------------------------------------------------- previews

TEST(GridPreview, FillsRowsUnderTheDestinationFields) {
  TFileKindsSessionObjectFactory& f = Kinds();
  {
    TPreviewRig rig;
    auto source = CsvSource(f, 3, 10);
    // The destination has no fields in this case, so the preview shows the selected source columns
    // by themselves.
    source->SelectAllColumns();
    TDestOptions dest;
    rig.controller.SetSourceOptions(source.get());
    rig.controller.SetDestOptions(&dest);
    rig.controller.LoadOptionsToView();
    // Three source columns and a leading column of row numbers make four.
    EXPECT_EQ(rig.grid->columnCount(), 4);
    // rowCount leaves the header out, while GridCellText counts it as row 0; hence the added one
    // here and the data rows running from 1 to 10 below.
    EXPECT_EQ(rig.grid->rowCount() + 1, 11);  // the header is row 0
    EXPECT_EQ(rig.grid->columnWidth(0), 20);
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(GridCellText(*rig.grid, 0, r), QString::number(r));
    // GridCellText takes the column before the row. Grid column 3 is source column 2 and grid row
    // 10 is source row 9, which CsvSource filled with "v92".
    EXPECT_EQ(GridCellText(*rig.grid, 3, 10), "v92");
  }
  {
    // Two fields over three columns, columns 0 and 2 chosen.
    TPreviewRig rig;
    auto source = CsvSource(f, 3, 2);
    source->AddSelectedColumn(0);
    source->AddSelectedColumn(2);
    TDestOptions dest;
    dest.AddField({"first", "", "", false});
    dest.AddField({"second", "", "", false});
    rig.controller.SetSourceOptions(source.get());
    rig.controller.SetDestOptions(&dest);
    rig.controller.LoadOptionsToView();
    // Fields go to the selected columns in order: "first" to source column 0 in grid column 1,
    // "second" to source column 2 in grid column 3. The unselected column between them keeps its
    // place, with an empty header and zero width, so the grid's column numbers still follow the
    // source.
    EXPECT_EQ(GridCellText(*rig.grid, 1, 0), "first");
    EXPECT_EQ(GridCellText(*rig.grid, 2, 0), "");
    EXPECT_EQ(GridCellText(*rig.grid, 3, 0), "second");
    EXPECT_EQ(rig.grid->columnWidth(2), 0);
    EXPECT_GT(rig.grid->columnWidth(1), 0);
    // A new field map changes the headers over the same rows.
    dest.ClearFields();
    // The controller was given pointers, so the same objects are edited in place and not set
    // again. FieldMapChanged then has to pick up both the new fields and the wider selection.
    for (const char* n : {"a", "b", "c"}) dest.AddField({n, "", "", false});
    source->SelectAllColumns();
    rig.controller.FieldMapChanged();
    // Grid column 2 had an empty header before; with three columns selected it now takes the
    // second field.
    EXPECT_EQ(GridCellText(*rig.grid, 2, 0), "b");
  }
}

TEST(GridPreview, ColumnFittingAndSelection) {
  TPreviewRig rig;
  // The expected widths depend on the font, so its size is fixed first.
  QFont font = rig.grid->font();
  font.setPointSize(8);
  rig.grid->setFont(font);
  rig.grid->setColumnCount(3);
  rig.grid->setColumnWidth(1, 64);
  rig.controller.FitColumn(1, std::string(30, 'x'));
  // Thirty characters come to 240, eight per character, which widens the column from 64. The short
  // text then brings 240 down to 200, and the second call shows that it settles there instead of
  // shrinking further.
  EXPECT_EQ(rig.grid->columnWidth(1), 240);
  rig.controller.FitColumn(1, "short");
  EXPECT_EQ(rig.grid->columnWidth(1), 200);
  rig.controller.FitColumn(1, "short");
  EXPECT_EQ(rig.grid->columnWidth(1), 200);
  rig.controller.FitColumn(7, "beyond");  // nothing beyond the columns

  // The rows are there so that a column selection has cells to cover.
  rig.grid->setRowCount(2);
  // The columns are 0 to 2, so 3 is one past the end and must select nothing. The selected columns
  // are checked as well as the items because these cells hold no items, and a selection of empty
  // cells would not show in selectedItems.
  rig.controller.SelectColumn(3);
  EXPECT_TRUE(rig.grid->selectedItems().isEmpty() && rig.grid->selectionModel()->selectedColumns().isEmpty());
  rig.controller.SelectColumn(2);
  ASSERT_EQ(rig.grid->selectionModel()->selectedColumns().size(), 1);
  EXPECT_EQ(rig.grid->selectionModel()->selectedColumns().front().column(), 2);
}

TEST(ShowDataSource, WrapperFillsItsGridAndPassesTheChangeOn) {
  TFileKindsSessionObjectFactory& f = Kinds(true);
  TempDir dir;
  WriteFile(dir.path() / "people.csv", PeopleCsv);
  const std::string file = (dir.path() / "people.csv").string();
  // The wrapper must work over a page that has the grid and over the plain text page that lacks
  // it. In the second case DataGrid is null and the options are still expected to be filled and
  // the change reported.
  for (bool withGrid : {true, false}) {
    SCOPED_TRACE(withGrid ? "with grdData" : "without grdData");
    std::unique_ptr<TObject> pageObject = withGrid ? f.NewDlg("Csv", "Source") : nullptr;
    std::unique_ptr<TOpenTxtDlg> plain;
    QWidget* page = nullptr;
    if (withGrid) {
      // The dialog is reached as a widget through a cross cast and stays owned by pageObject, so
      // page must not be deleted.
      page = dynamic_cast<QWidget*>(pageObject.get());
    } else {
      plain = std::make_unique<TOpenTxtDlg>();
      plain->SetTextKind("Csv");
      page = plain.get();
    }
    ASSERT_NE(page, nullptr);
    auto package = f.NewSourceUIPackage("Csv");
    auto* wrapper = dynamic_cast<TShowDataSourceUIPackage*>(package.get());
    ASSERT_NE(wrapper, nullptr);
    wrapper->Bind(page);
    EXPECT_EQ(wrapper->DataGrid != nullptr, withGrid);
    auto controllerObject = f.NewSourceController("Csv");
    auto* controller = dynamic_cast<TShowDataSourceController*>(controllerObject.get());
    ASSERT_NE(controller, nullptr);
    auto options = f.NewSourceOptions("Csv");
    // Options and the change handler are set before Init, so the controller has both from the
    // moment it starts working with the page.
    controller->SetOptions(options.get());
    int changes = 0;
    controller->OnChange = [&](QObject*) { ++changes; };
    controller->Init(wrapper);
    controller->SetSourceFile(file);
    auto* header = FindControl<QCheckBox>(page, "chkHeader");
    if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
    // Only the fact of a change is checked, since choosing the file and ticking the header may
    // each report one.
    EXPECT_GT(changes, 0);
    // With the header ticked, the first line of the file has become the names. It must stop the
    // test on a mismatch because the grid cells below rest on it.
    ASSERT_EQ(options->ColumnNames, (TStringList{"id", "name", "born"}));
    if (withGrid) {
      TGrid* grid = wrapper->DataGrid;
      EXPECT_EQ(grid->columnCount(), 4);
      // The heading line is not counted among the rows, so Bob, the second person, is in row 2 and
      // the number column ends at 3.
      EXPECT_EQ(grid->rowCount(), 3);
      EXPECT_EQ(GridCellText(*grid, 2, 0), "name");
      EXPECT_EQ(GridCellText(*grid, 2, 2), "Bob");
      EXPECT_EQ(GridCellText(*grid, 0, 3), "3");
    }
  }
}

// Each controller is given a package of the base class and must refuse it in Init with an error
// that names the class it got, the class it wanted and the real type.
TEST(ShowDataSource, CastErrorsNameBothClasses) {
  TFileKindsSessionObjectFactory& f = Kinds(true);
  TPartUIPackage empty;
  struct TCase {
    // The functions capture the controllers and the empty package by reference, so those are
    // declared ahead of the case table.
    std::function<void()> run;
    std::string text;
  };
  TGridPreviewController preview;
  auto wrapperObject = f.NewSourceController("Csv");
  TDestFolderController folder;
  const std::vector<TCase> cases = {
      {[&] { preview.Init(&empty); }, "Cast Error: TPartUIPackage to TGridPreviewUIPackage, Real type: TPartUIPackage"},
      {[&] { dynamic_cast<TDataConvertController&>(*wrapperObject).Init(&empty); },
       "Cast Error: TPartUIPackage to TShowDataSourceUIPackage, Real type: TPartUIPackage"},
      {[&] { folder.Init(&empty); }, "Cast Error: TPartUIPackage to TDestFolderUIPackage, Real type: TPartUIPackage"},
  };
  for (const TCase& c : cases) {
    try {
      c.run();
      // Init returning normally is a failure too; without this line a controller that accepted the
      // wrong package would pass unnoticed.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.text);
    }
  }
}

// ---------------------------------------------------------------- file destination

TEST(FileDest, FieldsKeyAndFallbacks) {
  TFileKindsSessionObjectFactory& f = Kinds();
  TempDir dir;
  const std::string session = (dir.path() / "s.mft").string();
  {
    auto dest = f.NewDestOptions("Table");
    dest->AddField({"id", "", "", false});
    dest->AddField({"born", "yyyy-mm-dd", "NULL", false});
    auto& file = dynamic_cast<TFileDestOptions&>(*dest);
    file.DestFileOptions().DestFile = "/data/out.csv";
    file.DestFileOptions().Encoding = "UTF-8";
    dest->SaveToFile(session, "Import");
    const std::string text = apptest::ReadText(session);
    // A field is written as four parts divided by #, and fields are divided by a bar. The first
    // part is the name, the third the format and the fourth the null text, so "id###" is a field
    // with a name alone.
    EXPECT_NE(text.find("Fields=id###|born##yyyy-mm-dd#NULL"), std::string::npos) << text;
    const size_t destFile = text.find("DestFile="), csv = text.find("CsvDelimiter="), fields = text.find("Fields=");
    // The order of the keys is checked as well as their presence: the file's own keys, then the
    // export kind's, then the fields.
    EXPECT_TRUE(destFile < csv && csv < fields) << text;
    auto back = f.NewDestOptions("Table");
    back->LoadFromFile(session, "Import");
    EXPECT_TRUE(back->Equals(*dest));
    // The file name is also held by the export options, and loading has to reach both copies.
    EXPECT_EQ(dynamic_cast<TFileDestOptions&>(*back).ExportOptions().DestFile, "/data/out.csv");
  }
  struct TCase {
    std::string keys;
    std::string error;  // empty: loads
    std::string file, encoding, name, format, nullIf;
  };
  // Two parts in a field are an error, three load with an empty null text, and four fill it. The
  // last two rows cover the older keys: DataFile counts only when DestFile is absent, and
  // UseUnicode gives Unicode for 1 and ANSI for 0. Members left out of a row are empty strings.
  const std::vector<TCase> cases = {
      {"Fields=a#b\n", "TFileDestOptions.LoadFromFile, Parse Fields Error."},
      {"Fields=a#b#c\n", "", "", "ANSI", "a", "c", ""},
      {"Fields=a#b#c#d\nEncoding=UTF-8\n", "", "", "UTF-8", "a", "c", "d"},
      {"DataFile=/old/name.csv\nUseUnicode=1\n", "", "/old/name.csv", "Unicode"},
      {"DestFile=/new.csv\nDataFile=/old.csv\nUseUnicode=0\n", "", "/new.csv", "ANSI"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.keys);
    WriteFile(dir.path() / "case.mft", "[Import]\n" + c.keys);
    auto dest = f.NewDestOptions("Table");
    try {
      dest->LoadFromFile((dir.path() / "case.mft").string(), "Import");
      // Reached when loading succeeded, so a case that expects an error fails here; the handler
      // below covers the opposite, an error where none was expected.
      EXPECT_TRUE(c.error.empty());
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.error);
      continue;
    }
    auto& file = dynamic_cast<TFileDestOptions&>(*dest);
    EXPECT_EQ(file.DestFile(), c.file);
    EXPECT_EQ(file.DestFileOptions().Encoding, c.encoding);
    // Rows without a name are about the file keys and have no field to look at.
    if (c.name.empty()) continue;
    ASSERT_EQ(dest->GetFieldCount(), 1);
    EXPECT_EQ(dest->GetFieldName(0), c.name);
    EXPECT_EQ(dest->GetFieldFormat(0), c.format);
    EXPECT_EQ(dest->GetFieldNullIf(0), c.nullIf);
  }
}

TEST(FileDest, FileKindsAndDateMatcher) {
  // The kind is matched without regard to case, as "CSV" and "tsv" show, and may differ from its
  // extension, as with the loader file's "ctl". Json has an extension but no filter.
  const std::vector<std::array<std::string, 3>> kinds = {
      {"Txt", "txt", "Text file (*.txt)|*.txt"},
      {"CSV", "csv", "CSV file (*.csv)|*.csv"},
      {"tsv", "tsv", "TSV file (*.tsv)|*.tsv"},
      {"Sql", "sql", "Sql file (*.sql)|*.sql"},
      {"XLS (Excel)", "xls", "Excel file (*.xls)|*.xls"},
      {"Html", "html", "Html file (*.html)|*.html"},
      {"Xml", "xml", "Xml file (*.xml)|*.xml"},
      {"SQL Loader File", "ctl", "Control file (*.ctl)|*.ctl"},
      {"XLSX (Excel 2007)", "xlsx", "Excel 2007 file (*.xlsx)|*.xlsx"},
      {"Json", "json", ""},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(GetFileKindExt(k[0]), k[1]) << k[0];
    EXPECT_EQ(GetFileKindFilter(k[0]), k[2]) << k[0];
  }
  TTableStruct table;
  TFileDateFormatMatcher matcher(table);
  EXPECT_TRUE(matcher.IsEnabled());
  EXPECT_TRUE(matcher.IsDateField("anything"));
  // Each value is passed as a table of one row and one column, with column index 0. Digits without
  // separators, such as 202001, must give no mask, just like plain text.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"2020-01-15", "yyyy-mm-dd"}, {"not a date", ""}, {"43831", ""}, {"202001", ""}};
  for (const auto& [value, mask] : values)
    EXPECT_EQ(matcher.MatchDateFormat("f", 0, {{value}}), mask) << value << " detected as "
                                                               << table.DateFormatParser().DetectColumnDateFormat({{value}}, 0);
}

namespace {
// The file destination's page, package and controller of the test registry.
struct TFileDestRig {
  // The order of the members matters: controller and file are references into the objects created
  // above them, and box is looked up in a page that already exists. Destruction runs backwards, so
  // the controller goes before its package, its options and the page.
  TFileKindsSessionObjectFactory& f = Kinds();
  TTestFileDestDlg page;
  std::unique_ptr<TDestOptions> options = f.NewDestOptions("Table");
  std::unique_ptr<TObject> packageObject = f.NewDestUIPackage("Table");
  std::unique_ptr<TObject> controllerObject = f.NewDestController("Table");
  TFileDestController& controller = dynamic_cast<TFileDestController&>(*controllerObject);
  TFileDestOptions& file = dynamic_cast<TFileDestOptions&>(*options);
  TFilenameComboEdit* box = FindControl<TFilenameComboEdit>(&page, "edtDataFile");
  TFileDestRig() {
    auto& package = dynamic_cast<TFileDestUIPackage&>(*packageObject);
    package.Bind(&page);
    // The options come before Init because Init already writes to them: a new rig has a proposed
    // file name without any further call.
    controller.SetOptions(options.get());
    controller.Init(&package);
  }
};
}  // namespace

TEST(FileDest, PageSuggestsNamesAndNeverTheSourceFile) {
  TScriptedServicesScope scope;
  TFileDestRig rig;
  // The kind's extension and "query" in Documents at first.
  EXPECT_EQ(rig.box->DefaultExt, "csv");
  EXPECT_EQ(rig.box->Filter, "CSV file (*.csv)|*.csv");
  EXPECT_EQ(rig.file.DestFile(), Documents() + "/query.csv");
  EXPECT_EQ(rig.box->RegKey(), "Software\\Quenlark\\Brindlecast\\FileList");
  // This name has no folder, so the suggestion falls back to Documents. The suggested text is
  // lowered and its bar becomes an underscore: "Sales|2020" gives sales_2020.csv.
  rig.box->SetFileName("noname");
  rig.controller.DataFileController().SuggestFileName("Sales|2020");
  EXPECT_EQ(rig.file.DestFile(), Documents() + "/sales_2020.csv");
  // Here the box has a folder, which is kept, while name and extension are replaced. The slash and
  // the quote next to each other in the suggestion give one underscore, not two, so the result is
  // a_b_c_d.
  rig.box->SetFileName("/tmp/x/\"My*File\".txt");
  rig.controller.DataFileController().SuggestFileName("A\\B/\"C\"*D");
  EXPECT_EQ(rig.box->FileName(), "/tmp/x/a_b_c_d.csv");
  // Changing the kind swaps the extension and leaves folder and name as they are.
  rig.controller.DataFileController().SetFileKind("Xml");
  EXPECT_EQ(rig.box->FileName(), "/tmp/x/a_b_c_d.xml");

  // A source in Documents named report.csv: the destination goes beside it
  // as report_1.
  WriteFile(Documents() + "/report.csv", "a,b\n1,2\n");
  rig.controller.DataFileController().SetFileKind("Csv");
  rig.box->SetFileName(Documents() + "/query.csv");
  auto source = rig.f.NewSourceOptions("Csv");
  // The source's file name is set in both places where the text options hold it, so the two agree
  // when SourceChanged runs.
  source->SetDataFile(Documents() + "/report.csv");
  dynamic_cast<TTxtSourceOptions&>(*source).FileChoice.FileName = Documents() + "/report.csv";
  rig.controller.SetSourceOptions(source.get());
  rig.controller.SourceChanged();
  EXPECT_EQ(rig.file.DestFile(), Documents() + "/report_1.csv");
  auto& csv = dynamic_cast<TCsvExportController&>(rig.controller.ExportController());
  // The export page is told the new name as well, not just the file box.
  EXPECT_EQ(csv.LastDataFile, Documents() + "/report_1.csv");
  // A source elsewhere: its name in the destination's folder.
  source->SetDataFile("/elsewhere/other.csv");
  dynamic_cast<TTxtSourceOptions&>(*source).FileChoice.FileName = "/elsewhere/other.csv";
  rig.controller.SourceChanged();
  // The destination keeps its own folder; only the name comes from the source. There is no clash
  // in Documents this time, so no number is added.
  EXPECT_EQ(rig.file.DestFile(), Documents() + "/other.csv");
  // Nothing in these steps may bring up a message; any call to the scripted services would be
  // recorded here.
  EXPECT_TRUE(scope.Services().Calls().empty());
}

TEST(FileDest, ValidateCreatesTheFileOrNamesTheReason) {
  TScriptedServicesScope scope;
  TFileDestRig rig;
  TempDir dir;
  auto* view = rig.controller.DataFileController().FileView();
  const std::string fresh = (dir.path() / "fresh.csv").string();
  rig.box->SetFileName(fresh);
  EXPECT_TRUE(view->Validate());
  // Validate creates a missing file, and it then holds a single line end.
  EXPECT_EQ(apptest::ReadText(fresh), "\r\n");
  const std::string kept = (dir.path() / "kept.csv").string();
  WriteFile(kept, "old content\n");
  rig.box->SetFileName(kept);
  EXPECT_TRUE(view->Validate());
  // A file that already exists must come through validation with its content unchanged.
  EXPECT_EQ(apptest::ReadText(kept), "old content\n");

  // The folder does not exist, so creating the file has to fail, and Validate must not make the
  // folder to get round it.
  const std::string lost = (dir.path() / "missing" / "x.csv").string();
  rig.box->SetFileName(lost);
  // The answer is queued before Validate, which shows its message while it runs.
  scope.Services().Expect("ShowMessage");
  EXPECT_FALSE(view->Validate());
  ASSERT_FALSE(scope.Services().Calls().empty());
  const std::string text = scope.Services().Calls().back().Text;
  const std::string head = "Can not create data file \"" + lost + "\" : ";
  // The part with the path is compared exactly. The reason after it comes from the system, so it
  // is only searched for.
  EXPECT_EQ(text.substr(0, head.size()), head) << text;
  EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(lost));

  rig.box->SetFileName("");
  scope.Services().Expect("ShowMessage");
  // An empty name gets its own message instead of the failure to create a file.
  EXPECT_FALSE(view->Validate());
  EXPECT_EQ(scope.Services().Calls().back().Text, "Please input data file name.");
}

TEST(FileDest, ViewerShowsTheFileWithItsHighlighter) {
  TempDir dir;
  // The extension is matched without regard to case, as a.JSON shows. For csv there is no
  // highlighter at all, so the pointer is null and the check below turns that into an empty
  // language.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"a.xml", "xml"}, {"a.JSON", "javascript"}, {"a.sql", "sql"}, {"a.ini", "ini"}, {"a.bat", "batch"}, {"a.csv", ""}};
  for (const auto& [name, language] : files) {
    const std::string path = (dir.path() / name).string();
    WriteFile(path, "line one\nline two\n");
    TFileViewerForm form;
    form.LoadFile(path);
    EXPECT_EQ(form.windowTitle().toStdString(), path);
    EXPECT_EQ(form.FileContent()->objectName(), "edtFileContent");
    EXPECT_TRUE(form.FileContent()->isReadOnly());
    EXPECT_EQ(form.FileContent()->toPlainText(), "line one\nline two\n");
    EXPECT_EQ(form.Highlighter() ? form.Highlighter()->Language() : std::string(), language) << name;
  }
  TFileViewerForm fresh;
  EXPECT_EQ(fresh.windowTitle(), "File");

  // A file that cannot be read: the error box names it and no empty viewer
  // opens.
  TScriptedServicesScope scope;
  bool viewerShown = false;
  QTimer guard;  // closes a viewer that should not have opened
  guard.setInterval(15);
  // A viewer opened by mistake would block ShowFile in its modal loop. The timer still fires
  // inside that loop, notes the viewer and closes it, so the test ends with a failed check instead
  // of hanging.
  QObject::connect(&guard, &QTimer::timeout, [&] {
    if (auto* viewer = qobject_cast<TFileViewerForm*>(QApplication::activeModalWidget())) {
      viewerShown = true;
      viewer->reject();
    }
  });
  guard.start();
  const std::string missing = (dir.path() / "gone.csv").string();
  scope.Services().Expect("ShowError");
  TFileViewerForm::ShowFile(missing);
  guard.stop();
  EXPECT_FALSE(viewerShown);
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_NE(scope.Services().Calls()[0].Text.find(missing), std::string::npos) << scope.Services().Calls()[0].Text;
}

TEST(FileDest, ViewDataOpensHtmlWithTheDesktopsProgram) {
  TFileKindsSessionObjectFactory& f = Kinds();
  TScriptedServicesScope scope;
  // The controller is used without a page: Init is not called, and ViewData needs nothing beyond
  // the options. The file need not exist either, since the request to open it goes to the scripted
  // services.
  TFileDestController controller(f, "Html");
  auto options = f.NewDestOptions("Html");
  auto& file = dynamic_cast<TFileDestOptions&>(*options);
  file.DestFileOptions().DestFile = "/tmp/report.html";
  controller.SetOptions(options.get());
  scope.Services().Expect("OpenDocument", "0");
  controller.ViewData();
  ASSERT_EQ(scope.Services().Calls().size(), 1u);
  EXPECT_EQ(scope.Services().Calls()[0].Text, "/tmp/report.html");
}

TEST(FileDest, ProductTablesNameNoneOfTheseKindsYetTheyAreCreatableByName) {
  // The product's own registry, not the test one: its tables have no entry for the "Table"
  // destination, while the classes themselves can still be made by name.
  TBrindlecastSessionObjectFactory product;
  for (const char* kind : {"DestOptions", "DestUIPackage", "DestController", "FileExportOptions"})
    EXPECT_THROW(product.GetDestTypeClass("Table", kind), Exception) << kind;
  // The product gives Csv the plain text package; the wrapper is used only by the test registry's
  // wrapped factory.
  EXPECT_EQ(product.GetSourceTypeClass("Csv", "SourceUIPackage"), "TxtSourceUIPackage");
  TSessionObjectArgs args;
  for (const char* name : {"TGridPreviewUIPackage", "TGridPreviewController"})
    EXPECT_NE(product.CreateByClassName(name, args), nullptr) << name;
  for (const char* qualified : {"UDestFileOptions.TDestFileOptions", "UDestFolderOptions.TDestFolderOptions"})
    EXPECT_TRUE(TRttiUtil::IsRegistered(qualified)) << qualified;
  for (const char* name : {"TFileDestOptions", "TFileDestUIPackage", "TFileDestController", "TFolderContainOptions",
                           "TFolderContainUIPackage", "TFolderContainController", "TShowDataSourceUIPackage",
                           "TShowDataSourceController"})
    EXPECT_TRUE(TConvertSessionObjectFactory::HasCreator(name)) << name;
}

// ---------------------------------------------------------------- folder destination

TEST(FolderDest, PageCreatesTheFolderAndItemsGetTheirFiles) {
  TFileKindsSessionObjectFactory& f = Kinds();
  const std::string exportFolder = Documents() + "/export_tables";
  // Removed first so that finding the folder after Init proves that Init made it, and not an
  // earlier test or run.
  fs::remove_all(exportFolder);
  TTestFolderDestDlg page;
  auto packageObject = f.NewDestSetContainUIPackage("Table");
  auto controllerObject = f.NewDestSetContainController("Table");
  auto options = f.NewDestSetContainOptions("Table");
  auto& package = dynamic_cast<TFolderContainUIPackage&>(*packageObject);
  auto& controller = dynamic_cast<TFolderContainController&>(*controllerObject);
  package.Bind(&page);
  controller.SetOptions(options.get());
  controller.Init(&package);
  EXPECT_TRUE(fs::is_directory(exportFolder));
  auto* box = FindControl<TDirectoryComboEdit>(&page, "edtDataFolder");
  EXPECT_EQ(box->Directory(), exportFolder);
  EXPECT_EQ(box->RegKey(), "Software\\Quenlark\\Brindlecast\\FileFolderList");

  auto& folder = dynamic_cast<TFolderContainOptions&>(*options);
  // The proposed folder must reach the options as well as the box, before the user has touched the
  // page.
  EXPECT_EQ(folder.FolderOptions().DestFolder, exportFolder);
  TypeName(box, "/out");
  EXPECT_EQ(folder.GetContainerName(), "/out");
  auto* encoding = FindControl<QComboBox>(&page, "cbbEncoding");
  encoding->setCurrentIndex(encoding->findText("Unicode"));
  // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal the page
  // listens to is sent by hand. The other combo boxes in these tests are driven in the same way.
  Q_EMIT encoding->activated(encoding->currentIndex());
  dynamic_cast<TCsvExportOptions&>(folder.ExportOptions()).Delimiter = ";";

  auto dest = f.NewDestOptions("Table");
  // The item is given its table name and its source name. The slash cannot stay in a file name, so
  // "sales/2020" becomes sales_2020.csv in the chosen folder, and the folder's encoding and export
  // options are copied to the item.
  folder.ConfigItemDest(*dest, {"sales/2020", "sales_source"});
  auto& file = dynamic_cast<TFileDestOptions&>(*dest);
  EXPECT_EQ(file.DestFile(), "/out/sales_2020.csv");
  EXPECT_EQ(file.DestFileOptions().Encoding, "Unicode");
  auto& csv = dynamic_cast<TCsvExportOptions&>(file.ExportOptions());
  EXPECT_EQ(csv.Delimiter, ";");
  EXPECT_EQ(csv.SourceName, "sales_source");
  // Plain destination options have no file to set, so they must be refused with a cast error.
  TDestOptions other;
  EXPECT_THROW(folder.ConfigItemDest(other, {"x", "y"}), EInvalidCast);
}

TEST(FolderDest, KeysFallbacksAndEquality) {
  TFileKindsSessionObjectFactory& f = Kinds();
  TempDir dir;
  const std::string session = (dir.path() / "s.mfs").string();
  auto a = f.NewDestSetContainOptions("Table");
  auto& fa = dynamic_cast<TFolderContainOptions&>(*a);
  fa.FolderOptions().DestFolder = "/exports";
  fa.FolderOptions().Encoding = "UTF-8";
  a->SaveToFile(session, "Import");
  auto b = f.NewDestSetContainOptions("Table");
  b->LoadFromFile(session, "Import");
  EXPECT_TRUE(a->Equals(*b));
  auto& fb = dynamic_cast<TFolderContainOptions&>(*b);
  // Equality has to cover both the folder options and the export options. The folder is changed
  // and then put back, so the second inequality can come only from the delimiter.
  fb.FolderOptions().DestFolder = "/elsewhere";
  EXPECT_FALSE(a->Equals(*b));
  fb.FolderOptions().DestFolder = "/exports";
  dynamic_cast<TCsvExportOptions&>(fb.ExportOptions()).Delimiter = "|";
  EXPECT_FALSE(a->Equals(*b));

  // A session with the older keys: DataFolder stands in for DestFolder and UseUnicode=1 for the
  // Unicode encoding.
  WriteFile(dir.path() / "old.mfs", "[Import]\nDataFolder=/legacy\nUseUnicode=1\n");
  auto c = f.NewDestSetContainOptions("Table");
  c->LoadFromFile((dir.path() / "old.mfs").string(), "Import");
  auto& fc = dynamic_cast<TFolderContainOptions&>(*c);
  EXPECT_EQ(fc.FolderOptions().DestFolder, "/legacy");
  EXPECT_EQ(fc.FolderOptions().Encoding, "Unicode");
  EXPECT_EQ(fc.GetContainerName(), "/legacy");
}

// ---------------------------------------------------------------- wizards

TEST(FileDestWizard, CsvIntoATableFilePreviewedViewedSavedAndRunAgain) {
  TFileKindsSessionObjectFactory& f = Kinds();
  // Declared before the wizards so that it is still in force when the last of them is destroyed.
  TFactoryScope factoryScope(f);
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string csv = (dir.path() / "people.csv").string();
  WriteFile(csv, PeopleCsv);
  const std::string out = (dir.path() / "people_out.csv").string();

  auto w = NewWizard(f, TFileKindsSessionObjectFactory::FileToTableType, "Table");
  ASSERT_TRUE(w);
  w->Run();
  ChooseSource(*w, csv);
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  auto* box = FindControl<TFilenameComboEdit>(w->DestDlg(), "edtDataFile");
  // The page proposes the source's name in Documents.
  EXPECT_EQ(box->FileName(), Documents() + "/people.csv");
  TypeName(box, out);
  auto* fields = FindControl<TGrid>(w->DestDlg(), "grdFields");
  ASSERT_EQ(fields->rowCount(), 3);
  // The user renames the third field.
  fields->SetCell(fmcDest, 2, "birthday");
  // The cell was set from code, so the signal that tells the page of a user's edit is sent by
  // hand. Its arguments are row then column, the reverse of SetCell.
  Q_EMIT fields->CellChangedByUser(2, fmcDest);
  auto* delimiter = FindControl<QComboBox>(w->DestDlg(), "cbbCsvDelimiter");
  delimiter->setCurrentIndex(delimiter->findText(";"));
  Q_EMIT delimiter->activated(delimiter->currentIndex());
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());

  // The summary's grid preview: sample rows under the field names.
  auto* preview = FindControl<TGrid>(w->SummaryDlg(), "grdPreview");
  // The summary's preview is laid out like the one tested alone above: a number column, then the
  // three fields under their destination names.
  EXPECT_EQ(preview->columnCount(), 4);
  EXPECT_EQ(GridCellText(*preview, 1, 0), "id");
  EXPECT_EQ(GridCellText(*preview, 3, 0), "birthday");
  EXPECT_EQ(GridCellText(*preview, 2, 2), "Bob");
  EXPECT_EQ(GridCellText(*preview, 0, 3), "3");

  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  // The conversion has finished by the time the click on Next returns, so the file can be read at
  // once.
  const std::string written = apptest::ReadText(out);
  // The expected bytes show three choices made on the way: the semicolon, the renamed third
  // heading and the quoted fields with CR LF line ends.
  EXPECT_EQ(written,
            "\"id\";\"name\";\"birthday\"\r\n\"1\";\"Ann\";\"1990-01-15\"\r\n"
            "\"2\";\"Bob\";\"1985-07-04\"\r\n\"3\";\"Cid\";\"2001-12-31\"\r\n");

  // View shows the written file in the viewer.
  QString shown;
  std::string caption;
  // Set up before the click on View, because that click returns only when the viewer has been
  // closed. The step answers false for a modal window that is not the viewer, and true once it has
  // read the text and closed it.
  WhenModal([&](QWidget* modal) {
    auto* viewer = qobject_cast<TFileViewerForm*>(modal);
    if (!viewer) return false;
    shown = viewer->FileContent()->toPlainText();
    caption = viewer->windowTitle().toStdString();
    viewer->reject();
    return true;
  });
  Click(w->ConvertDlg(), "btnView");
  EXPECT_EQ(caption, out);
  // QPlainTextEdit returns its text with bare line feeds, so the file's CR LF pairs are folded
  // before comparing.
  EXPECT_EQ(shown.toStdString(), StringReplaceAll(written, "\r\n", "\n"));

  // Saved, loaded back at the summary and run again to the same file.
  const std::string sessionFile = (dir.path() / "people.mft").string();
  bool seen = false;
  AnswerSaveDialog(sessionFile, &seen);
  Click(w->ConvertDlg(), "btnSaveConfig");
  ASSERT_TRUE(seen);
  const std::string saved = apptest::ReadText(sessionFile);
  EXPECT_NE(saved.find("DestFile=" + out), std::string::npos) << saved;
  // The saved map holds the name the user typed for the third field, not the one in the source
  // file.
  EXPECT_NE(saved.find("Fields=id###|name###|birthday###"), std::string::npos) << saved;
  EXPECT_NE(saved.find("CsvDelimiter=;"), std::string::npos) << saved;
  Click(w->ConvertDlg(), "btnClose");
  w.reset();

  // The first run's file is deleted so that the comparison below can only succeed if the loaded
  // session writes it again.
  fs::remove(out);
  auto again = NewWizard(f, TFileKindsSessionObjectFactory::FileToTableType, "Table");
  // A loaded session goes straight to the summary, with no call to Run and no page filled by hand;
  // the earlier pages must still hold the saved values.
  again->LoadSession(sessionFile);
  EXPECT_EQ(again->CurrentPage(), again->SummaryDlg());
  EXPECT_EQ(FindControl<TFilenameComboEdit>(again->DestDlg(), "edtDataFile")->FileName(), out);
  Click(again->SummaryDlg(), "btnNext");
  EXPECT_EQ(apptest::ReadText(out), written);
  Click(again->ConvertDlg(), "btnClose");
  again.reset();

  // Headless through the registry's session runner.
  fs::remove(out);
  TConvertSessionCmdHandler handler(&f);
  // The same session file runs with no wizard at all and must give the same bytes as both wizard
  // runs.
  const TSessionRunResult result = handler.ExecuteSession(sessionFile, (dir.path() / "cmd.log").string());
  EXPECT_TRUE(result.AllSucceeded());
  EXPECT_EQ(apptest::ReadText(out), written);
}

TEST(FolderDestWizard, TwoCsvFilesIntoAFolderOneFileEach) {
  TFileKindsSessionObjectFactory& f = Kinds();
  TFactoryScope factoryScope(f);
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path in = dir.path() / "in";
  const fs::path out = dir.path() / "out";
  fs::create_directories(in);
  fs::create_directories(out);
  WriteFile(in / "north.csv", "id,city\n1,Oslo\n2,Bergen\n");
  WriteFile(in / "south.csv", "id,city,zone\n7,Rome,A\n");

  TConvertTypeOptions types;
  types.ConvertType = TFileKindsSessionObjectFactory::FileSetToTableSetType;
  types.SourceType = "CsvSet";
  types.DestType = "TableSet";
  types.SourceStoreType = "File";
  // The set of files needs the many-to-many wizard, so NewWizard does not fit. It is used twice,
  // for the first run and for the loaded session, and hands ownership over in the same way.
  auto make = [&] {
    std::unique_ptr<TObject> made = f.NewWizard(types);
    auto* wizard = dynamic_cast<TNToNWizard*>(made.get());
    EXPECT_NE(wizard, nullptr);
    (void)made.release();
    wizard->Modal = false;
    return std::unique_ptr<TNToNWizard>(wizard);
  };
  auto w = make();
  ASSERT_TRUE(w);
  w->Run();
  FindControl<TDirectoryComboEdit>(w->SourceSetDlg(), "edtDataFolder")->SetDirectory(in.string());
  Click(w->SourceSetDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SourceFirstDlg());
  // The header choice is made on the first file's page and serves the whole set: south.csv also
  // comes out with its own three headings.
  auto* header = FindControl<QCheckBox>(w->SourceFirstDlg(), "chkHeader");
  if (!header->isChecked()) QTest::mouseClick(header, Qt::LeftButton);
  Click(w->SourceFirstDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  // The folder page starts in Documents/export_tables, which it made.
  auto* folderBox = FindControl<TDirectoryComboEdit>(w->DestDlg(), "edtDataFolder");
  EXPECT_EQ(folderBox->Directory(), Documents() + "/export_tables");
  EXPECT_TRUE(fs::is_directory(Documents() + "/export_tables"));
  TypeName(folderBox, out.string());
  auto* encoding = FindControl<QComboBox>(w->DestDlg(), "cbbEncoding");
  encoding->setCurrentIndex(encoding->findText("UTF-8"));
  Q_EMIT encoding->activated(encoding->currentIndex());
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ItemMapDlg());
  auto* tables = FindControl<TGrid>(w->ItemMapDlg(), "grdTables");
  // One row for each source file, so both are going to be converted.
  ASSERT_EQ(tables->rowCount(), 2);
  Click(w->ItemMapDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  Click(w->SummaryDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->ConvertDlg());
  const std::string north = apptest::ReadText(out / "north.csv");
  const std::string south = apptest::ReadText(out / "south.csv");
  // Each file keeps its own columns, two for north and three for south, and the delimiter is the
  // comma because nothing changed it here.
  EXPECT_EQ(north, "\"id\",\"city\"\r\n\"1\",\"Oslo\"\r\n\"2\",\"Bergen\"\r\n");
  EXPECT_EQ(south, "\"id\",\"city\",\"zone\"\r\n\"7\",\"Rome\",\"A\"\r\n");

  const std::string sessionFile = (dir.path() / "regions.mfs").string();
  bool seen = false;
  AnswerSaveDialog(sessionFile, &seen);
  Click(w->ConvertDlg(), "btnSaveConfig");
  ASSERT_TRUE(seen);
  const std::string saved = apptest::ReadText(sessionFile);
  EXPECT_NE(saved.find("DestFolder=" + out.string()), std::string::npos) << saved;
  EXPECT_NE(saved.find("Encoding=UTF-8"), std::string::npos) << saved;
  Click(w->ConvertDlg(), "btnClose");
  w.reset();

  // Loaded back at the summary and run again; then headless.
  fs::remove_all(out);
  // The folder is emptied and made again, so the files compared below are the ones this run wrote.
  // The headless run further down starts the same way.
  fs::create_directories(out);
  auto again = make();
  again->LoadSession(sessionFile);
  EXPECT_EQ(again->CurrentPage(), again->SummaryDlg());
  EXPECT_EQ(FindControl<TDirectoryComboEdit>(again->DestDlg(), "edtDataFolder")->Directory(), out.string());
  Click(again->SummaryDlg(), "btnNext");
  EXPECT_EQ(apptest::ReadText(out / "north.csv"), north);
  EXPECT_EQ(apptest::ReadText(out / "south.csv"), south);
  Click(again->ConvertDlg(), "btnClose");
  again.reset();

  fs::remove_all(out);
  fs::create_directories(out);
  TConvertSessionCmdHandler handler(&f);
  const TSessionRunResult result = handler.ExecuteSession(sessionFile, (dir.path() / "cmd.log").string());
  EXPECT_TRUE(result.AllSucceeded());
  // Success alone would not show that both files were taken, so the number of items is checked
  // too.
  EXPECT_EQ(result.ItemCount, 2);
  EXPECT_EQ(apptest::ReadText(out / "north.csv"), north);
  EXPECT_EQ(apptest::ReadText(out / "south.csv"), south);
}

namespace {

// The logon belongs to a global factory shared by the tests, so any connection left from before is
// closed first. The arguments have the same Key=value form as those the executable gets at the end
// of the test below.
void LogOn(const testsupport::ServerInfo& server, const std::string& database) {
  ProductTestApp();
  TargetMongoObjectFactory->Logon().Logoff();
  ASSERT_TRUE(TargetMongoObjectFactory->Logon().LogonFromCmd(
      {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + database}));
}

}  // namespace

TEST(ShowDataSourceFlow, WrappedTextPageIntoTheServerAndAgainFromTheExecutable) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  // A name of its own for each run keeps the documents counted below apart from those of other
  // runs on the same server.
  const std::string db = testsupport::UniqueName("wrap");
  LogOn(server, db);
  TFileKindsSessionObjectFactory& f = Kinds(true);
  TFactoryScope factoryScope(f);
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string csv = (dir.path() / "people.csv").string();
  WriteFile(csv, PeopleCsv);

  auto w = NewWizard(f, TBrindlecastSessionObjectFactory::FileToCollectionType(), "MongoCollection");
  ASSERT_TRUE(w);
  w->Run();
  auto* data = FindControl<TGrid>(w->SourceDlg(), "grdData");
  // isVisibleTo asks whether the grid would show if its page were shown, so the check does not
  // depend on the wizard's window being on screen.
  EXPECT_TRUE(data->isVisibleTo(w->SourceDlg()));
  ChooseSource(*w, csv);
  // The wizard has already moved on to the destination page, yet the source page and its grid
  // still exist, so the pointer taken before remains valid.
  EXPECT_EQ(GridCellText(*data, 3, 0), "born");
  EXPECT_EQ(GridCellText(*data, 2, 1), "Ann");
  EXPECT_EQ(data->rowCount(), 3);
  ASSERT_EQ(w->CurrentPage(), w->DestDlg());
  // The same steps as TypeName, written out because this is a plain QComboBox and not one of the
  // combo edits it takes.
  auto* collection = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
  collection->lineEdit()->setFocus();
  collection->lineEdit()->selectAll();
  QTest::keyClicks(collection->lineEdit(), "people");
  QTest::keyClick(collection->lineEdit(), Qt::Key_Return);
  Click(w->DestDlg(), "btnNext");
  ASSERT_EQ(w->CurrentPage(), w->SummaryDlg());
  Click(w->SummaryDlg(), "btnNext");
  const std::vector<std::string> docs = apptest::PyReadBack(server, db, "people");
  // The count must stop the test on a mismatch, because the second document is indexed right after
  // it.
  ASSERT_EQ(docs.size(), 3u) << ::testing::PrintToString(docs);
  // The third column arrived as a date with a time part, not as the file's text "1985-07-04".
  EXPECT_EQ(docs[1], "id=2\tname=Bob\tborn=1985-07-04 00:00:00");

  const std::string sessionFile = (dir.path() / "people.mlf").string();
  bool seen = false;
  AnswerSaveDialog(sessionFile, &seen);
  Click(w->ConvertDlg(), "btnSaveConfig");
  ASSERT_TRUE(seen);
  Click(w->ConvertDlg(), "btnClose");
  w.reset();
  // The wrapper adds no keys: the source section is the text page's.
  const std::string saved = apptest::ReadText(sessionFile);
  EXPECT_EQ(saved.find("_Origin"), std::string::npos) << saved;
  EXPECT_NE(saved.find("SourceFile=" + csv), std::string::npos) << saved;

  // The executable writes to a second database, given on its command line in place of the first,
  // so documents found there cannot be left over from the wizard's run. They must equal the
  // wizard's, and the executable's error output is shown if they do not.
  const std::string db2 = db + "_cmd";
  apptest::RunResult r = apptest::RunExe({"session=" + sessionFile, "logfile=" + (dir.path() / "cmd.log").string(),
                                          "Host=" + server.host, "Port=" + std::to_string(server.port),
                                          "Database=" + db2},
                                         dir.path());
  EXPECT_EQ(apptest::PyReadBack(server, db2, "people"), docs) << r.errors;
  apptest::DropDatabase(server, db);
  apptest::DropDatabase(server, db2);
}
