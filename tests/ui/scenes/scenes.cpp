// The scene driver: builds windows as a user would see them, checks that
// every control of the window's name-sweep entry has a size, lies inside its
// window and covers no label beside it, that grid columns are as wide as
// their captions and that the window lies within its screen, and saves one
// PNG per window into OUT/SCENE/. Run it at large fonts
// (QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI=144) and on a small screen too.
//
//   ui_scenes [--all | SCENE...] [--long-recent] --out DIR
//
// --long-recent puts a path of 160 characters into every recent list of the
// home first (run it in a home of its own).
//
// Scenes: "pages" (every wizard page in the wizard window with a five-step
// list); "main-pages" (the text page on a semicolon CSV and on a TSV, the
// destination page on an existing and on a new collection, the query window
// with documents and with a refused evaluation, all with their real
// controllers; the server parts need the test server from the environment);
// "wizard-nto1" (every file of a folder into one collection through the
// real wizard: folder page with its reminder and after Preview, first-file
// page, destination, summary, run page with both bars);
// "wizard-nton" (every file of a folder into a collection of its own through
// the real wizard: collection list, Map Items with its defaults, Map Fields,
// the question before existing collections are replaced, the run page with
// both bars, Map Items after the run with the collections made);
// "wizard-1to1" (the one-file wizard through its pages into the test server,
// the URL page after a download and the Save Session dialog); "main-window"
// (the windowed application against the test server: logon dialog, main
// window with the tree and a query tab, source type dialog, database
// information, log, tab rename dialog, tiled documents, after logoff);
// "lost-server" (the main window after its server came back, the box when
// it did not, the window logged off); "busy-server" (the main window's tree
// and the database information while a busy server holds its answers, and
// after);
// "wizard-excel" (the one-file wizard's Excel page on a three-sheet
// workbook, with "All" chosen, with "All" over a workbook whose second
// sheet lacks its header line (the note under the preview), after a
// session whose sheet is gone, and the run page after an XLSX import into
// the test server, the page on a workbook whose first sheet is hidden, the
// run page of all sheets whose header rows differ, then the folder page
// of the many-file modes with its proposed Excel filter after Preview);
// "wizard-xmljson" (the XML and JSON pages in the one-file wizard, the XML
// page naming the elements its sub-level leaves out, and the run
// page after a JSON import, and after one whose later records hold members
// no column takes, against the test server);
// "batch-scheduling" (the Save Session dialog with its batch button, the
// Create Batch File dialog with the target logon's password masked, the
// schedule editor, and the task list with two tasks, one switched off, kept
// in a fake crontab); "other-kinds" (kinds this product's registry does not
// name, through the test registry: the text page wrapped with its data grid,
// the file destination page, the summary with its grid preview, the file
// viewer on the written CSV, and the folder destination page);
// "wizard-mends" (the text page of a CSV quoted from line 3 on, the run page
// after refused rows and after a Log File on a disk that is full or fills,
// the text and target pages of a header that repeats a
// name and ends with a delimiter, the target page while the server is slow
// to give a collection's fields, the logon dialog after a refused
// connection);
// "opening" (the main window at its own size, the launcher, the Save
// Session dialog with a description over several lines; no server);
// "long-line" (the text page on a file whose first line is 64 MiB);
// "wide-header" (the text page on a header longer than its sample);
// "placeholder-header" (the text page on "Ann,-" over numbers: no header);
// "quoted-delimiter" (the text page on quoted names holding a semicolon);
// "logon-list-server" (the logon's Database list open over a typed name).
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "LongLines.h"
#include "ProductTestApp.h"
#include "QueryRuns.h"
#include "OwnServer.h"
#include "NameSweep.h"
#include "LoopbackPeers.h"
#include "TestSupport.h"
#include "TextFixtures.h"
#include "TreeFixtures.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/framework/UElidedLabel.h"
#include "ui/mongo/UMongoServerWait.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/mongo/UMongoCollectionDestController.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/shell/UMongoQueryForm.h"
#include "ui/source/UTxtSourceController.h"
#include "core/UAppSettings.h"
#include "ui/app/model/UAppSettings.h"
#include "core/UConvertSession.h"
#include "core/UConvertTypeOptions.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardHost.h"
#include "ui/wizards/USummaryDlgs.h"
#include "LocalHttpServer.h"
#include "core/USysUtils.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UComboEditBase.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "FolderFixtures.h"
#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

#include "FakeMongoPeer.h"
#include "ModalSteps.h"
#include "mongo/UMongoLogon.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/shell/ULogViewerForm.h"
#include "ui/shell/UMainForm.h"
#include "core/ULog.h"
#include "core/UMRUList.h"
#include "core/URegUtil.h"
#include "core/USystemUtil.h"
#include "core/UVersionUtil.h"
#include "ui/shell/UAboutBox.h"
#include "ui/shell/UExceptionReportDlg.h"
#include "ui/shell/UNotifyUpdateDlg.h"
#include "ui/shell/UStartTaskDlg.h"
#include "ui/shell/UWebBrowserForm.h"
#include "ui/shell/UMongoInfoDlg.h"
#include <QAbstractItemView>
#include "ui/shell/UShellWorker.h"
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QMessageBox>

#include "ui/mongo/UMapFieldsDlg.h"
#include <fstream>

#include "FakeDesktop.h"
#include "mongo/UMongoLogonOption.h"
#include "ui/shell/ULogonBatchFileCreateDlg.h"
#include "ui/shell/UScheduleEditDlg.h"
#include "ui/shell/UTaskListForm.h"
#include "ui/shell/model/UTaskSchedule.h"

// The kinds of the test registry.
#include "FileKindsRegistry.h"
#include "ui/destinations/UFileViewerForm.h"
#include "ui/destinations/UFolderContainController.h"

namespace {

std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct TSceneContext {
  std::string OutDir;
  int Failures = 0;
};

// The rectangle of a widget in the window's coordinates.
QRect RectIn(QWidget* window, QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

// The labels beside a control (same parent, shown) that its drawn area
// covers; a file or folder box draws its inner edit, too.
std::vector<std::string> LabelOverlaps(QWidget* window, const std::string& name, QWidget* w) {
  std::vector<std::string> faults;
  QWidget* parent = w->parentWidget();
  if (!parent) return faults;
  std::vector<QRect> drawn = {RectIn(window, w)};
  if (auto* box = qobject_cast<TComboEditBase*>(w); box && box->InnerEdit() && box->InnerEdit()->isVisibleTo(window)) {
    const QRect inner = RectIn(window, box->InnerEdit());
    if (!drawn.front().contains(inner)) faults.push_back(name + "'s edit lies outside its box");
    drawn.push_back(inner);
  }
  for (QObject* child : parent->children()) {
    auto* label = qobject_cast<QLabel*>(child);
    if (!label || label == w || !label->isVisibleTo(window) || label->size().isEmpty()) continue;
    const QRect r = RectIn(window, label);
    for (const QRect& d : drawn)
      if (d.intersects(r)) {
        const std::string other = label->objectName().isEmpty() ? "a label" : label->objectName().toStdString();
        faults.push_back(name + " overlaps " + other + " (\"" + label->text().left(30).toStdString() + "\")");
        break;
      }
  }
  return faults;
}

// Every named control that is shown must have a size, lie inside the window
// and cover no label beside it; grid columns that are shown must have a
// width, and a grid's declared columns be as wide as their captions; the
// window itself lies within its screen's available area.
std::vector<std::string> PlacementFaults(QWidget* window, const TNameSweepEntry& entry) {
  std::vector<std::string> faults = MissingNames(window, entry);
  const QRect inside(QPoint(0, 0), window->size());
  if (QScreen* screen = window->screen()) {
    const QRect available = screen->availableGeometry();
    if (!available.contains(window->frameGeometry())) {
      const QRect f = window->frameGeometry();
      faults.push_back("the window (" + std::to_string(f.x()) + "," + std::to_string(f.y()) + " " +
                       std::to_string(f.width()) + "x" + std::to_string(f.height()) + ") leaves the screen's " +
                       std::to_string(available.width()) + "x" + std::to_string(available.height()));
    }
  }
  std::vector<std::string> names = entry.Controls;
  names.insert(names.end(), entry.Buttons.begin(), entry.Buttons.end());
  for (const std::string& name : names) {
    const size_t dot = name.find('.');
    if (dot != std::string::npos) {
      auto* grid = qobject_cast<TGrid*>(FindComponentOrNil(window, name.substr(0, dot)));
      const int column = grid ? grid->ColumnIndex(name.substr(dot + 1)) : -1;
      if (column >= 0 && !grid->isColumnHidden(column) && grid->columnWidth(column) <= 0)
        faults.push_back(name + " has no width");
      continue;
    }
    auto* w = qobject_cast<QWidget*>(FindComponentOrNil(window, name));
    if (!w || !w->isVisibleTo(window)) continue;
    const QRect r = RectIn(window, w);
    if (r.width() <= 0 || r.height() <= 0) faults.push_back(name + " has zero size");
    else if (!inside.contains(r)) faults.push_back(name + " lies outside the window");
    for (std::string& fault : LabelOverlaps(window, name, w)) faults.push_back(std::move(fault));
    if (auto* grid = qobject_cast<TGrid*>(w); grid && !grid->horizontalHeader()->isHidden())
      for (int c = 0; c < int(grid->Columns().size()) && c < grid->columnCount(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const QHeaderView* header = grid->horizontalHeader();
        const QString text = grid->horizontalHeaderItem(c) ? grid->horizontalHeaderItem(c)->text() : QString();
        // In the bold font the current column's caption is drawn in.
        QFont bold = header->font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(text) +
                            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        if (grid->columnWidth(c) < caption)
          faults.push_back(name + "." + grid->Columns()[size_t(c)].Name + " is narrower (" +
                           std::to_string(grid->columnWidth(c)) + ") than its caption (" + std::to_string(caption) +
                           ")");
      }
  }
  for (const std::string& name : entry.AbsentButtons) {
    auto* w = qobject_cast<QWidget*>(FindComponentOrNil(window, name));
    if (w && w->isVisibleTo(window)) faults.push_back(name + " should not be shown");
  }
  return faults;
}

// Checks and saves a window that is on the screen (a modal one included).
bool ShootShown(TSceneContext& ctx, const std::string& scene, const std::string& file, QWidget* window,
                const TNameSweepEntry& entry) {
  if (!QTest::qWaitForWindowExposed(window)) std::fprintf(stderr, "%s: window not exposed\n", file.c_str());
  QApplication::processEvents();
  QTest::qWait(50);
  bool ok = true;
  for (const std::string& fault : PlacementFaults(window, entry)) {
    std::fprintf(stderr, "%s/%s: %s\n", scene.c_str(), file.c_str(), fault.c_str());
    ok = false;
  }
  const std::string dir = ctx.OutDir + "/" + scene;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + file + ".png";
  if (!window->grab().save(QString::fromStdString(path))) {
    std::fprintf(stderr, "%s: cannot save\n", path.c_str());
    ok = false;
  } else {
    std::printf("%s\n", path.c_str());
  }
  if (!ok) ++ctx.Failures;
  return ok;
}

bool Shoot(TSceneContext& ctx, const std::string& scene, const std::string& file, QWidget* window,
           const TNameSweepEntry& entry) {
  window->show();
  const bool ok = ShootShown(ctx, scene, file, window, entry);
  window->hide();
  return ok;
}

const TStringList FiveSteps = {"Source=Choose the data file and how it is read",
                               "Destination=Choose the collection and map the fields",
                               "Item Map=Match files with collections", "Summary=Check the import and start it",
                               "Import=Watch the rows go in"};

int StepOf(const std::string& className) {
  static const std::map<std::string, int> steps = {
      {"TSetMongoCollectionDlg", 1}, {"TDestMongoCollectionListDlg", 1}, {"TItemMapDlg", 2},
      {"TSimpleSummaryDlg", 3},      {"TPreviewSummaryDlg", 3},          {"TOutputDlg", 4},
      {"TOutputAllDlg", 4}};
  auto it = steps.find(className);
  return it == steps.end() ? 0 : it->second;
}

void ScenePages(TSceneContext& ctx) {
  int n = 0;
  for (const TNameSweepEntry& entry : NameSweep()) {
    std::unique_ptr<TWizardDlg> page = NewPage(entry.ClassName);
    TWizardHost host;
    host.resize(780, 540);
    host.AddPage(page.get());
    host.ShowPage(page.get());
    page->SetSteps(FiveSteps, StepOf(entry.ClassName));
    if (auto* summary = dynamic_cast<TSummaryDlg*>(page.get())) {
      TBrindlecastSessionObjectFactory factory;
      TConvertTypeOptions options;
      options.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
      options.SourceType = "Csv";
      options.DestType = "MongoCollection";
      options.SourceStoreType = "File";
      try {
        auto session = factory.NewSession(options);
        if (auto* txt = dynamic_cast<TTxtSourceOptions*>(session->SourceSetOptions()->SourceOptions())) {
          txt->FileChoice.FileName = "/home/ann/Documents/orders-2024.csv";
          txt->SetDataFile(txt->FileChoice.FileName);
        }
        if (auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(session->DestSetOptions()->DestOptions()))
          dest->Collection = "orders";
        summary->ShowSummary(*session);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "summary: %s\n", e.what());
        ++ctx.Failures;
      }
    }
    char file[128];
    std::snprintf(file, sizeof file, "%02d_%s", ++n, entry.ClassName.substr(1).c_str());
    Shoot(ctx, "pages", file, &host, entry);
    host.RemovePage(page.get());
  }
}

// The one application object of the server scenes.
void SceneApp() {
  ProductTestApp();
}

// The text page with its real controller, a file chosen in its box.
void ShootTextPage(TSceneContext& ctx, const std::string& file, const char* kind, const std::string& path,
                   const char* scene = "main-pages", bool showLineEnd = false) {
  TBrindlecastSessionObjectFactory factory;
  TSessionObjectArgs args;
  args.Type = kind;
  std::unique_ptr<TObject> made = factory.CreateByClassName("TOpenTxtDlg", args);
  auto* page = dynamic_cast<TWizardDlg*>(made.get());
  TTxtSourceUIPackage package;
  TTxtSourceOptions options;
  TTxtSourceController controller;
  package.Bind(page);
  controller.SetOptions(&options);
  controller.Init(&package);
  TWizardHost host;
  host.resize(780, 540);
  host.AddPage(page);
  host.ShowPage(page);
  page->SetSteps(FiveSteps, 0);
  host.show();
  package.FileChoicePackage().DataFile->SetFileName(path);
  Shoot(ctx, scene, file, &host, NameSweepEntry("TOpenTxtDlg"));
  if (showLineEnd) {
    // The preview scrolled to the end of its first line: the cut and its mark.
    QScrollBar* bar = package.ParsePackage().FileData->horizontalScrollBar();
    bar->setValue(bar->maximum());
    Shoot(ctx, scene, file + "_end", &host, NameSweepEntry("TOpenTxtDlg"));
  }
  host.RemovePage(page);
}

// The text page on a file whose first line holds 64 MiB of minified JSON:
// the line shown cut with its mark, the lines after it left out of the
// sample.
void SceneLongLine(TSceneContext& ctx) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-long-line";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "minified.csv";
  longlines::WriteLongFirstLine(file, "", int64_t(64) << 20, "1,2\n3,4\n");
  ShootTextPage(ctx, "01_TextPage_64MiB_first_line", "Csv", file.string(), "long-line", true);
  std::filesystem::remove_all(dir);
}

// The text page on a file whose header of 150,000 names (1.2 MB) is longer
// than the page's sample, over three rows of one digit per column: the
// header box ticked and the column count the header's.
void SceneWideHeader(TSceneContext& ctx) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-wide-header";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "wide.csv";
  {
    constexpr int Columns = 150000;
    std::string text;
    for (int i = 0; i < Columns; ++i) text += (i ? ",c" : "c") + std::to_string(i + 1);
    text += '\n';
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < Columns; ++i) {
        if (i) text += ',';
        text += char('0' + (7 * r + i) % 10);
      }
      text += '\n';
    }
    testsupport::WriteFile(file, text);
  }
  ShootTextPage(ctx, "01_TextPage_header_longer_than_the_sample", "Csv", file.string(), "wide-header");
  std::filesystem::remove_all(dir);
}

// The text page on a CSV whose quoted names hold a semicolon
// ("id","a;b","c"): the comma is proposed and the names are whole.
void SceneQuotedDelimiter(TSceneContext& ctx) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-quoted";
  textfixtures::WriteAll(dir);
  ShootTextPage(ctx, "01_TextPage_quoted_semicolon", "Csv", (dir / "quoted.csv").string(), "quoted-delimiter");
  std::filesystem::remove_all(dir);
}

// The logon dialog with a database typed that the server lacks and the
// Database box's list open beside it (the screen around both).
void SceneLogonListServer(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "logon-list-server: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  for (const char* db : {"sales", "stock"}) {
    if (!logon.LogonFromCmd({"Host=" + server->host, "Port=" + std::to_string(server->port), std::string("Database=") + db})) {
      ++ctx.Failures;
      return;
    }
    logon.Connection().RunCommand("{ \"insert\" : \"c\", \"documents\" : [{ \"n\" : 1 }] }");
    logon.Logoff();
  }
  logon.FreeLogonForm();
  auto* dlg = dynamic_cast<TMongoLogonForm*>(logon.LogonForm());
  dlg->SetConnection(&logon.Connection());
  dlg->SetMode(1);
  dlg->move(60, 60);
  dlg->show();
  QTest::qWaitForWindowExposed(dlg);
  dlg->edServer->setText(QString::fromStdString(server->host));
  dlg->edtPort->setValue(server->port);
  dlg->cbbDatabase->setFocus();
  dlg->cbbDatabase->lineEdit()->selectAll();
  QTest::keyClicks(dlg->cbbDatabase->lineEdit(), "newdb");
  QTest::keyClick(dlg->cbbDatabase, Qt::Key_Down, Qt::AltModifier);
  QTest::qWait(300);
  const char* scene = "logon-list-server";
  QWidget* popup = dlg->cbbDatabase->view()->window();
  if (!popup->isVisible() || dlg->cbbDatabase->currentText() != "newdb") {
    std::fprintf(stderr, "%s: the list is not open beside the typed name (\"%s\")\n", scene,
                 dlg->cbbDatabase->currentText().toUtf8().constData());
    ++ctx.Failures;
  }
  const QRect around = dlg->frameGeometry().united(popup->geometry()).adjusted(-10, -10, 10, 10);
  const std::string dir = ctx.OutDir + "/" + scene;
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/01_Logon_database_list.png";
  if (dlg->screen()->grabWindow(0, around.x(), around.y(), around.width(), around.height())
          .save(QString::fromStdString(path)))
    std::printf("%s\n", path.c_str());
  else
    ++ctx.Failures;
  dlg->cbbDatabase->hidePopup();
  dlg->hide();
  logon.FreeLogonForm();
}

// The text page on a file whose first row holds a placeholder over numbers
// ("Ann,-" over "Bob,25"): the header box stays unticked.
void ScenePlaceholderHeader(TSceneContext& ctx) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-placeholder";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "people.csv";
  testsupport::WriteFile(file, "Ann,-\nBob,25\nCy,40\n");
  ShootTextPage(ctx, "01_TextPage_placeholder_over_numbers", "Csv", file.string(), "placeholder-header");
  std::filesystem::remove_all(dir);
}

// The destination page with its real controllers over a source of three
// columns (or the given ones); the collection typed as a user would.
void ShootDestPage(TSceneContext& ctx, const std::string& file, const std::string& collection,
                   const TStringList& columns = {"id", "item", "amount"}) {
  std::unique_ptr<TWizardDlg> page = NewPage("TSetMongoCollectionDlg");
  TMongoCollectionDestUIPackage package;
  TFieldMapUIPackage mapPackage;
  TMongoCollectionDestOptions dest;
  TTxtSourceOptions source;
  source.ColumnNames = columns;
  TMongoCollectionDestController controller;
  TMongoCollectionFieldMapController map;
  package.Bind(page.get());
  mapPackage.Bind(page.get());
  controller.SetOptions(&dest);
  controller.SetSourceOptions(&source);
  controller.Init(&package);
  map.SetSourceOptions(&source);
  map.SetDestOptions(&dest);
  map.Init(&mapPackage);
  controller.OnChange = [&](QObject*) { map.DestChanged(); };
  TWizardHost host;
  host.resize(780, 540);
  host.AddPage(page.get());
  host.ShowPage(page.get());
  page->SetSteps(FiveSteps, 1);
  host.show();
  package.CollectionBox->setEditText(QString::fromStdString(collection));
  controller.DestView()->CommitTyping();
  Shoot(ctx, "main-pages", file, &host, NameSweepEntry("TSetMongoCollectionDlg"));
  host.RemovePage(page.get());
}

void ShootQuery(TSceneContext& ctx, const std::string& file, const std::string& text) {
  TMongoQueryForm form;
  form.SetObjectFactory(TargetMongoObjectFactory);
  form.resize(760, 520);
  form.show();
  form.SetQueryText(text);
  (void)RunQuery(form);
  TNameSweepEntry entry;
  entry.ClassName = "TMongoQueryForm";
  entry.Controls = {"edtQuery", "memJson", "QueryStatusBar", "tbLoad", "tbSave", "tbClear", "tbRun", "tbBreak",
                    "btnWrap"};
  Shoot(ctx, "main-pages", file, &form, entry);
}

void SceneMainPages(TSceneContext& ctx) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-files";
  textfixtures::WriteAll(dir);
  ShootTextPage(ctx, "01_TextPage_semicolon", "Csv", (dir / "semicolon.csv").string());
  ShootTextPage(ctx, "02_TextPage_tsv", "Tsv", (dir / "data.tsv").string());

  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "main-pages: no test server in the environment; the server windows are left out\n");
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scene");
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    std::fprintf(stderr, "main-pages: cannot log on to the test server\n");
    ++ctx.Failures;
    return;
  }
  TMongoConnection& c = TargetMongoObjectFactory->Connection();
  std::string docs;
  for (int i = 1; i <= 30; ++i)
    docs += std::string(i > 1 ? "," : "") + "{ \"id\" : " + std::to_string(i) + ", \"item\" : \"pen " +
            std::to_string(i) + "\", \"qty\" : " + std::to_string(i % 7) + " }";
  c.RunCommand("{ \"insert\" : \"orders\", \"documents\" : [" + docs + "] }");
  c.RunCommand("{ \"insert\" : \"customers\", \"documents\" : [ { \"name\" : \"Ann\" } ] }");
  ShootDestPage(ctx, "03_DestPage_existing", "orders");
  ShootDestPage(ctx, "04_DestPage_new", "shipments");
  // A name the server refuses: the page says why.
  ShootDestPage(ctx, "04b_DestPage_refused", "$Prices");
  {
    // A file of a quarter of a million columns fills the map at once.
    TStringList wide;
    for (int i = 0; i < 250000; ++i) wide.push_back("c" + std::to_string(i));
    ShootDestPage(ctx, "09_DestPage_wide", "wide", wide);
  }
  ShootQuery(ctx, "05_Query_documents", "db.orders.find({}, {_id: 0}).sort({id: -1}).skip(2).limit(20)");
  ShootQuery(ctx, "06_Query_count", "db.orders.count()");
  ShootQuery(ctx, "07_Query_refused", "db.orders.stats()");
  ShootQuery(ctx, "08_Query_does_not_parse", "db.orders.find({qty: tru})");
  {
    // More documents than the tab keeps: the first ones, and the count.
    std::string many;
    for (int i = 1; i <= 2500; ++i)
      many += std::string(i > 1 ? "," : "") + "{ \"id\" : " + std::to_string(i) + ", \"item\" : \"pen " +
              std::to_string(i) + "\" }";
    c.RunCommand("{ \"insert\" : \"many\", \"documents\" : [" + many + "] }");
    ShootQuery(ctx, "10_Query_first_of_many", "db.many.find({}, {_id: 0})");
  }
  c.RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
}

// The one-file wizard driven through its pages on a CSV file into a new
// collection of the test server: each page in order, the run page after the
// run, the URL page after a download and the Save Session dialog.
void SceneWizard1To1(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "wizard-1to1: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scene");
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    std::fprintf(stderr, "wizard-1to1: cannot log on to the test server\n");
    ++ctx.Failures;
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-wizard";
  std::filesystem::create_directories(dir);
  {
    std::string csv = "id,item,qty,price,ordered\n";
    const char* items[] = {"pen", "ink", "pad", "clip", "tape"};
    for (int i = 1; i <= 40; ++i)
      csv += std::to_string(i) + "," + items[i % 5] + "," + std::to_string(i % 9 + 1) + "," + std::to_string(i) +
             ".50,2024-03-" + (i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "\n";
    testsupport::WriteFile(dir / "orders.csv", csv);
  }
  auto make = [](const char* store) {
    TConvertTypeOptions types;
    types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
    types.SourceType = "Csv";
    types.DestType = "MongoCollection";
    types.SourceStoreType = store;
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(780, 540);
    return w;
  };
  const char* const sweep[] = {"TOpenTxtDlg", "TSetMongoCollectionDlg", "TSimpleSummaryDlg", "TOutputDlg"};
  const char* const files[] = {"01_Source", "02_Target", "03_Summary", "04_Run"};
  try {
    auto w = make("File");
    w->Run();
    FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "orders.csv").string());
    auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
    if (!header->isChecked()) header->click();
    for (int step = 0; step < 4; ++step) {
      TWizardDlg* page = w->CurrentPage();
      if (step == 1) {
        auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
        box->setEditText("orders");
        Q_EMIT box->lineEdit()->editingFinished();
      }
      Shoot(ctx, "wizard-1to1", files[step], &w->Host(), NameSweepEntry(sweep[step]));
      if (step < 3) {
        w->Host().show();
        FindControl<QPushButton>(page, "btnNext")->click();
      }
    }
    // The Save Session dialog as the run page's Save Session opens it.
    TSessionSaveDlg save;
    save.SetFileName("");
    save.SetDefaultExt("mlf");
    save.SetFilter("File To Collection Session(*.mlf)|*.mlf");
    save.SetDescription("Save Session (" + StringReplaceAll(w->Session().GetDisplayName(), "\r\n", "  ") + ")");
    save.edtSessionFile->SetFileName("orders import");
    TNameSweepEntry entry;
    entry.ClassName = "TSessionSaveDlg";
    entry.Controls = {"edtSessionFile", "lblSessionDesc", "btnSave", "btnCancel", "btnBatch"};
    Shoot(ctx, "wizard-1to1", "06_SaveSession", &save, entry);

    // The URL page after a download from a loopback HTTP server.
    testhttp::LocalHttpServer http;
    http.Add("/exports/orders.csv?day=2024-03-01",
             {200, ReadWholeFile(dir / "orders.csv"), testhttp::Mode::Whole, ""});
    auto u = make("Url");
    u->Run();
    u->UrlDlg()->SetUrl(http.Url("/exports/orders.csv?day=2024-03-01"));
    FindControl<QPushButton>(u->UrlDlg(), "btnSaveFile")->click();
    Shoot(ctx, "wizard-1to1", "05_Url", &u->Host(), NameSweepEntry("TOpenUrlDlg"));

    // A file with a column more than its existing collection: the new
    // column proposed under its own name.
    TargetMongoObjectFactory->Connection().RunCommand(
        "{ \"insert\" : \"stock\", \"documents\" : [ { \"id\" : 1, \"name\" : \"Ann\", \"qty\" : 10 } ] }");
    testsupport::WriteFile(dir / "stock.csv", "id,name,qty,note\n4,Dee,40,late\n5,Eve,50,early\n");
    auto n = make("File");
    n->Run();
    FindControl<TFilenameComboEdit>(n->SourceDlg(), "edtDataFile")->SetFileName((dir / "stock.csv").string());
    n->Host().show();
    FindControl<QPushButton>(n->SourceDlg(), "btnNext")->click();
    auto* box = FindControl<QComboBox>(n->DestDlg(), "cbbDestCollection");
    box->setEditText("stock");
    Q_EMIT box->lineEdit()->editingFinished();
    Shoot(ctx, "wizard-1to1", "07_TargetNewColumn", &n->Host(), NameSweepEntry("TSetMongoCollectionDlg"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard-1to1: %s\n", e.what());
    ++ctx.Failures;
  }
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
}

// Every file of a folder into one collection through the real wizard: the
// folder page after Preview and with its reminder, the first-file page, the
// destination, the summary and the run page with both bars.
void SceneWizardNTo1(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "wizard-nto1: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scenento1");
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    std::fprintf(stderr, "wizard-nto1: cannot log on to the test server\n");
    ++ctx.Failures;
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-nto1";
  std::filesystem::remove_all(dir);
  folderfixtures::WriteAll(dir / "daily");
  std::filesystem::create_directories(dir / "imported");
  const std::string scene = "wizard-nto1";
  try {
    TConvertTypeOptions types;
    types.ConvertType = "FileSetToMongoCollection";
    types.SourceType = "CsvSet";
    types.DestType = "MongoCollection";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<TNTo1Wizard> w(dynamic_cast<TNTo1Wizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(780, 540);
    w->Run();
    auto shoot = [&](const char* file) {
      TWizardDlg* page = w->CurrentPage();
      Shoot(ctx, scene, file, &w->Host(), NameSweepEntry("T" + page->objectName().toStdString()));
      w->Host().show();
    };
    TWizardDlg* folder = w->SourceSetDlg();
    FindControl<TDirectoryComboEdit>(folder, "edtDataFolder")->SetDirectory((dir / "daily").string());
    FindControl<QCheckBox>(folder, "chkRecursive")->click();
    FindControl<QCheckBox>(folder, "chkMoveFiles")->click();
    FindControl<TDirectoryComboEdit>(folder, "edtMoveToFolder")->SetDirectory((dir / "imported").string());
    // The reminder after a change, then the preview's counts.
    w->Host().show();
    FindControl<QCheckBox>(folder, "chkRecursive")->click();
    FindControl<QCheckBox>(folder, "chkRecursive")->click();
    shoot("01_FolderReminder");
    FindControl<QPushButton>(folder, "btnPreview")->click();
    shoot("02_FolderPreview");
    FindControl<QPushButton>(folder, "btnNext")->click();
    // As it opens: the header box as the detection found it.
    shoot("03_FirstFile");
    FindControl<QPushButton>(w->CurrentPage(), "btnNext")->click();
    auto* box = FindControl<QComboBox>(w->CurrentPage(), "cbbDestCollection");
    box->lineEdit()->setFocus();
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), "daily_items");
    QTest::keyClick(box->lineEdit(), Qt::Key_Tab);
    shoot("04_Target");
    FindControl<QPushButton>(w->CurrentPage(), "btnNext")->click();
    shoot("05_Summary");
    FindControl<QPushButton>(w->CurrentPage(), "btnNext")->click();
    shoot("06_Run");
    // A file that came after the run, then Back and Next: the run takes the
    // folder as it is now (the files just moved away are not looked for).
    {
      std::ofstream late(dir / "daily" / "late.csv");
      late << "id,item,qty\n9,late,1\n";
    }
    FindControl<QPushButton>(w->CurrentPage(), "btnBack")->click();
    FindControl<QPushButton>(w->CurrentPage(), "btnNext")->click();
    shoot("06b_RunAgainAfterBack");
    w->Host().hide();
    // The saved session run on a night whose export has not arrived: the run
    // says that no file matches, naming the folder and the filter.
    std::filesystem::remove_all(dir / "daily");
    std::filesystem::create_directories(dir / "daily");
    const std::filesystem::path session = dir / "daily.mlm";
    {
      std::ofstream out(session);
      out << "[Import]\nConvertType=FileSetToMongoCollection\nSourceType=CsvSet\nDestType=MongoCollection\n"
             "SourceStoreType=File\nDataFolder="
          << (dir / "daily").string()
          << "\nFilter=*.csv\nRecursive=1\nSourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=-1\nTxtStartRow=1\n"
             "SourceEncodingName=Auto Detect\nCollection=daily_items\nLoadType=Append\nDestFields=id|item|qty\n";
    }
    std::unique_ptr<TObject> again = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<TNTo1Wizard> night(dynamic_cast<TNTo1Wizard*>(again.release()));
    night->Modal = false;
    night->Host().resize(780, 540);
    night->LoadSession(session.string());
    night->Host().show();
    FindControl<QPushButton>(night->CurrentPage(), "btnNext")->click();
    Shoot(ctx, scene, "07_RunFindsNoFile", &night->Host(),
          NameSweepEntry("T" + night->CurrentPage()->objectName().toStdString()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard-nto1: %s\n", e.what());
    ++ctx.Failures;
  }
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
}

TNameSweepEntry Entry(const char* className, std::vector<std::string> controls, std::vector<std::string> buttons) {
  TNameSweepEntry entry;
  entry.ClassName = className;
  entry.Controls = std::move(controls);
  entry.Buttons = std::move(buttons);
  return entry;
}

// The launcher's named controls: its six links, their pictures and the box.
TNameSweepEntry LauncherEntry() {
  return Entry("TStartTaskDlg",
               {"lblFileToCollection", "lblFolderToCollection", "lblFolderToCollections",
                "lblSessionFileToCollection", "lblSessionFolderToCollection", "lblSessionFolderToCollections",
                "Image1", "Image2", "Image3", "Image4", "Image5", "Image6", "chkNotShow"},
               {"btnCollectionSessions", "btnQuerySessions", "btnAllSessions", "btnClose"});
}

// Runs `step` on the modal window of the class once it shows, then closes
// it unless the step did.
template <class T>
void OnModal(const std::function<void(T*)>& step) {
  WhenModal([step](QWidget* modal) {
    auto* window = qobject_cast<T*>(modal);
    if (!window) return false;
    step(window);
    if (window->isVisible()) window->close();
    return true;
  });
}

// Every file of a folder into a collection of its own, through the real
// wizard into the test server (the folder of
// tests/ui/fixtures/make_nton_fixtures.py; the collection orders exists).
// With `takenName` the processed files are moved to a folder that already
// holds an orders.csv: the run page says that file was not moved.
void SceneWizardNToNRun(TSceneContext& ctx, bool takenName) {
  const std::string scene = takenName ? "wizard-nton-notmoved" : "wizard-nton";
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "%s: no test server in the environment; the scene is left out\n", scene.c_str());
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scenenton");
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    std::fprintf(stderr, "%s: cannot log on to the test server\n", scene.c_str());
    ++ctx.Failures;
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-nton";
  std::filesystem::remove_all(dir);
  const std::string source = testsupport::SourceDir().string();
  const std::string make =
      "python3 '" + source + "/tests/ui/fixtures/make_nton_fixtures.py' '" + (dir / "daily").string() + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write the folder (%s)\n", scene.c_str(), make.c_str());
    ++ctx.Failures;
    return;
  }
  TargetMongoObjectFactory->Connection().RunCommand(
      "{ \"insert\" : \"orders\", \"documents\" : [ { \"id\" : 100, \"qty\" : 1 } ] }");
  try {
    TConvertTypeOptions types;
    types.ConvertType = "FileSetToMongoCollectionSet";
    types.SourceType = "CsvSet";
    types.DestType = "MongoCollectionSet";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<TNToNWizard> w(dynamic_cast<TNToNWizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(780, 540);
    w->Run();
    auto shoot = [&](const char* file) {
      TWizardDlg* page = w->CurrentPage();
      Shoot(ctx, scene, file, &w->Host(), NameSweepEntry("T" + page->objectName().toStdString()));
      w->Host().show();
    };
    auto next = [&] { FindControl<QPushButton>(w->CurrentPage(), "btnNext")->click(); };
    w->Host().show();
    TWizardDlg* folder = w->SourceSetDlg();
    FindControl<TDirectoryComboEdit>(folder, "edtDataFolder")->SetDirectory((dir / "daily").string());
    FindControl<QCheckBox>(folder, "chkRecursive")->click();
    FindControl<QPushButton>(folder, "btnPreview")->click();
    if (takenName) {
      std::filesystem::create_directories(dir / "done");
      testsupport::WriteFile(dir / "done" / "orders.csv", "an earlier orders.csv\n");
      FindControl<QCheckBox>(folder, "chkMoveFiles")->click();
      FindControl<TDirectoryComboEdit>(folder, "edtMoveToFolder")->SetDirectory((dir / "done").string());
    }
    shoot("00_FolderPreview");
    next();  // the first-file page as it opens
    next();
    shoot("01_CollectionList");
    next();
    TGrid* grid = FindControl<TGrid>(w->ItemMapDlg(), "grdTables");
    shoot("02_MapItems");
    int orders = -1, customers = -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
      if (grid->Cell(1, row) == "orders.csv") orders = row;
      if (grid->Cell(1, row) == "customers.csv") customers = row;
    }
    if (orders < 0 || customers < 0) throw std::runtime_error("the Map Items page lacks orders.csv or customers.csv");
    grid->item(customers, 0)->setCheckState(Qt::Unchecked);
    TNameSweepEntry fieldsEntry = Entry("TMapFieldsDlg",
                                        {"grdFields", "grdFields.clmInclude", "grdFields.clmSourceField",
                                         "grdFields.clmDestField", "grdFields.clmDateFormat", "btnSelectAll",
                                         "btnSelectNone"},
                                        {"btnOK", "btnCancel"});
    OnModal<TMapFieldsDlg>([&](TMapFieldsDlg* dlg) {
      dlg->grdFields->item(2, 0)->setCheckState(Qt::Unchecked);
      dlg->grdFields->item(1, 2)->setText("qty");
      ShootShown(ctx, scene, "03_MapFields", dlg, fieldsEntry);
      dlg->btnOK->click();
    });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(orders, 3)).center());
    next();
    OnModal<QMessageBox>([&](QMessageBox* box) {
      ShootShown(ctx, scene, "04_ReplaceQuestion", box, Entry("QMessageBox", {}, {}));
      if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
        yes->click();
      } else {
        // Another box than the question (its OnModal step closes it).
        std::fprintf(stderr, "%s: not the question before replacing: %s\n", scene.c_str(), DescribeModal(box).c_str());
        ++ctx.Failures;
      }
    });
    next();
    shoot("05_Run");
    if (takenName) {
      TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
      TargetMongoObjectFactory->Logon().Logoff();
      return;
    }
    // Back from the run page to Map Items.
    w->DlgBack(w->ConvertDlg());
    w->DlgBack(w->SummaryDlg());
    shoot("06_MapItemsAfterRun");
    // The session saved after the run, opened on a database without the
    // collections the run made: Map Items names them, to be created.
    const std::string session = (dir / "after.mla").string();
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
    w->Host().hide();
    TargetMongoObjectFactory->Logon().Logoff();
    if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
            {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db + "_new"}))
      throw std::runtime_error("cannot log on to the second database");
    std::unique_ptr<TObject> again = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<TNToNWizard> opened(dynamic_cast<TNToNWizard*>(again.release()));
    opened->Modal = false;
    opened->Host().resize(780, 540);
    opened->LoadSession(session);
    opened->DlgBack(opened->SummaryDlg());
    Shoot(ctx, scene, "07_MapItemsToBeCreated", &opened->Host(), NameSweepEntry("TItemMapDlg"));
    // Map Fields of a file bound for a collection to be created: the
    // session's saved names.
    opened->Host().show();
    TGrid* openedGrid = FindControl<TGrid>(opened->ItemMapDlg(), "grdTables");
    int openedOrders = -1;
    for (int row = 0; row < openedGrid->rowCount(); ++row)
      if (openedGrid->Cell(1, row) == "orders.csv") openedOrders = row;
    if (openedOrders < 0) throw std::runtime_error("the opened session's Map Items page lacks orders.csv");
    bool mapShown = false;
    OnModal<TMapFieldsDlg>([&](TMapFieldsDlg* dlg) {
      mapShown = true;
      ShootShown(ctx, scene, "08_MapFieldsToBeCreated", dlg, fieldsEntry);
      dlg->btnOK->click();
    });
    QTest::mouseClick(openedGrid->viewport(), Qt::LeftButton, {},
                      openedGrid->visualItemRect(openedGrid->item(openedOrders, 3)).center());
    if (!mapShown) throw std::runtime_error("the opened session's orders.csv opened no Map Fields");
    opened->Host().hide();
    TargetMongoObjectFactory->Logon().Logoff();
    if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
            {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db}))
      throw std::runtime_error("cannot log on to the first database again");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", scene.c_str(), e.what());
    ++ctx.Failures;
  }
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
}

// The windowed application against the test server: the logon dialog over
// the main window, the main window with the tree and a query tab, the
// source type dialog, the database information, the log, the tab rename
// dialog, three tiled document windows and the window after logoff.
void SceneMainWindow(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "main-window: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scene");
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  if (!logon.LogonFromCmd({"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    ++ctx.Failures;
    return;
  }
  std::string docs;
  for (int i = 1; i <= 30; ++i)
    docs += std::string(i > 1 ? "," : "") + "{ \"id\" : " + std::to_string(i) + ", \"item\" : \"pen " +
            std::to_string(i) + "\", \"qty\" : " + std::to_string(i % 7) + " }";
  for (const char* collection : {"orders", "customers", "shipments"})
    logon.Connection().RunCommand(std::string("{ \"insert\" : \"") + collection + "\", \"documents\" : [" + docs +
                                  "] }");
  logon.Logoff();

  const char* scene = "main-window";
  TMainForm form;
  form.resize(1100, 720);
  OnModal<TMongoLogonForm>([&](TMongoLogonForm* dlg) {
    dlg->edServer->setText(QString::fromStdString(server->host));
    dlg->edtPort->setValue(server->port);
    dlg->cbbDatabase->setEditText(QString::fromStdString(db));
    ShootShown(ctx, scene, "01_Logon", dlg,
               Entry("TMongoLogonForm",
                     {"lbServer", "edServer", "lblPort", "edtPort", "lbDatabase", "cbbDatabase", "lbUsername",
                      "edUsername", "lbPassword", "edPassword", "chkSavePassword", "Label1", "cbbRecentDatabases",
                      "lblConnect"},
                     {"btnConnect", "btnCancel", "btnHelp"}));
    dlg->btnConnect->click();
  });
  form.show();
  for (int i = 0; i < 200 && !form.actLogoff->isEnabled(); ++i) QTest::qWait(20);
  if (!form.actLogoff->isEnabled()) {
    std::fprintf(stderr, "main-window: the logon did not succeed\n");
    ++ctx.Failures;
    return;
  }
  QTreeWidgetItem* folder = form.tvDB->topLevelItem(0)->child(0);
  for (int i = 0; i < folder->childCount(); ++i)
    if (folder->child(i)->text(0) == "orders") {
      form.tvDB->setCurrentItem(folder->child(i));
      folder->child(i)->setSelected(true);
    }
  form.actViewCollection->trigger();
  if (auto* q = qobject_cast<TMongoQueryForm*>(form.FormManager().Pager().FormOfTab(0)->widget())) (void)QueryEnds(*q);
  const TNameSweepEntry mainEntry = Entry("TMainForm", {"tlbMain", "pnlBg", "tvDB", "mdiArea"},
                                          {"btnLogon", "btnLogoff", "btnExport", "btnSessions", "btnQuery",
                                           "btnTaskList"});
  ShootShown(ctx, scene, "02_MainWindow", &form, mainEntry);

  OnModal<TSelectSourceFileTypeDlg>([&](TSelectSourceFileTypeDlg* dlg) {
    ShootShown(ctx, scene, "03_SourceType", dlg,
               Entry("TSelectSourceFileTypeDlg", {"lblSourceType", "rgSourceFrom", "rgSourceFormat"}, {"btnNext"}));
  });
  form.actImportFileToCollection->trigger();
  // Once the servers' information is there (it is asked off the window's
  // thread).
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TMongoInfoDlg*>(modal);
    if (!dlg || dlg->Waiting()) return false;
    ShootShown(ctx, scene, "04_DatabaseInformation", dlg,
               Entry("TMongoInfoDlg", {"pgcInfo", "memInfo"}, {"btnCopy", "btnClose"}));
    dlg->close();
    return true;
  });
  form.mniMongoDBInformation->trigger();
  OnModal<TLogViewerForm>([&](TLogViewerForm* dlg) {
    ShootShown(ctx, scene, "05_LogViewer", dlg, Entry("TLogViewerForm", {"memLog"}, {}));
  });
  form.Action("ShowLog1")->trigger();
  TMDIPager& pager = form.FormManager().Pager();
  pager.PageContextPopup(form.pgcChild->tabRect(0).center());
  OnModal<TTabRenameDlg>([&](TTabRenameDlg* dlg) {
    dlg->edtNewName->setText("Orders");
    ShootShown(ctx, scene, "06_TabRename", dlg,
               Entry("TTabRenameDlg", {"lblCurrentName", "edtNewName"}, {"OKBtn", "CancelBtn"}));
    dlg->OKBtn->click();
  });
  pager.RenameItem()->trigger();
  if (TMongoQueryForm* q = form.FormManager().OpenQuery("customers")) {
    q->SetQueryText("db.customers.find().limit(5)");
    (void)RunQuery(*q);
  }
  if (TMongoQueryForm* q = form.FormManager().OpenQuery("shipments")) q->SetQueryText("db.shipments.count()");
  form.actWindowTileHorizontal->trigger();
  ShootShown(ctx, scene, "07_TiledDocuments", &form, mainEntry);
  form.actLogoff->trigger();
  ShootShown(ctx, scene, "08_AfterLogoff", &form, mainEntry);
  if (logon.LogonFromCmd({"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    logon.Connection().RunCommand("{ \"dropDatabase\" : 1 }");
    logon.Logoff();
  }
  form.hide();
}

// A server of the scene's own stopped and started again under the main
// window: the next action logs on again and the status bar says so; stopped
// for good, the action's box names the server and says to log on again, and
// the window is logged off.
void SceneLostServer(TSceneContext& ctx) {
  if (!testsupport::PlainServer()) {
    std::fprintf(stderr, "lost-server: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  testsupport::OwnServer own("scenelost");
  const testsupport::ServerInfo server = own.Info();
  const std::string db = testsupport::UniqueName("scene");
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  if (!server.port ||
      !logon.LogonFromCmd({"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + db})) {
    ++ctx.Failures;
    return;
  }
  logon.Connection().RunCommand("{ \"insert\" : \"orders\", \"documents\" : [ { \"id\" : 1 } ] }");
  logon.Logoff();
  const char* scene = "lost-server";
  TMainForm form;
  form.resize(1100, 720);
  OnModal<TMongoLogonForm>([&](TMongoLogonForm* dlg) {
    dlg->edServer->setText(QString::fromStdString(server.host));
    dlg->edtPort->setValue(server.port);
    dlg->cbbDatabase->setEditText(QString::fromStdString(db));
    dlg->btnConnect->click();
  });
  form.show();
  for (int i = 0; i < 200 && !form.actLogoff->isEnabled(); ++i) QTest::qWait(20);
  if (!form.actLogoff->isEnabled()) {
    std::fprintf(stderr, "lost-server: the logon did not succeed\n");
    ++ctx.Failures;
    return;
  }
  const TNameSweepEntry mainEntry = Entry("TMainForm", {"tlbMain", "pnlBg", "tvDB", "mdiArea", "MainStatusBar"},
                                          {"btnLogon", "btnLogoff", "btnExport", "btnSessions", "btnQuery",
                                           "btnTaskList"});
  own.Stop();
  own.Restart();
  form.ObjectView().RefreshItem()->trigger();
  ShootShown(ctx, scene, "01_LoggedOnAgain", &form, mainEntry);
  own.Stop();
  OnModal<QMessageBox>([&](QMessageBox* box) {
    ShootShown(ctx, scene, "02_ServerGone", box, Entry("QMessageBox", {}, {}));
    box->accept();
  });
  form.ObjectView().RefreshItem()->trigger();
  QTest::qWait(50);
  ShootShown(ctx, scene, "03_LoggedOff", &form, mainEntry);
  form.hide();
}

// The main window over a server that holds its answers for a while (busy,
// within the window's time-out): the tree and the database information
// while they wait, then with the answer.
void SceneBusyServer(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "busy-server: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  testsupport::WireProxy proxy(*server, INT64_MAX);
  const std::string db = testsupport::UniqueName("scenebusy");
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  if (!logon.LogonFromCmd({"Host=127.0.0.1", "Port=" + std::to_string(proxy.Port()), "Database=" + db})) {
    ++ctx.Failures;
    return;
  }
  for (const char* collection : {"orders", "customers"})
    logon.Connection().RunCommand(std::string("{ \"insert\" : \"") + collection +
                                  "\", \"documents\" : [ { \"id\" : 1 } ] }");
  const char* scene = "busy-server";
  TMainForm form;
  form.resize(1100, 720);
  form.show();
  form.EnableDatabaseActions();
  form.ObjectView().SetObjectFactory(TargetMongoObjectFactory);
  const TNameSweepEntry mainEntry = Entry("TMainForm", {"tlbMain", "pnlBg", "tvDB", "mdiArea", "MainStatusBar"},
                                          {"btnLogon", "btnLogoff", "btnExport", "btnSessions", "btnQuery",
                                           "btnTaskList"});
  proxy.HoldAnswers(2500);
  QTimer::singleShot(800, &form, [&] { ShootShown(ctx, scene, "01_TreeWaits", &form, mainEntry); });
  form.ObjectView().RefreshItem()->trigger();
  ShootShown(ctx, scene, "02_TreeAnswered", &form, mainEntry);
  const TNameSweepEntry infoEntry = Entry("TMongoInfoDlg", {"pgcInfo", "memInfo"}, {"btnCopy", "btnClose"});
  bool waitShot = false;
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TMongoInfoDlg*>(modal);
    if (!dlg) return false;
    if (dlg->Waiting()) {
      if (!waitShot) {
        waitShot = true;
        ShootShown(ctx, scene, "03_InformationWaits", dlg, infoEntry);
      }
      return false;
    }
    ShootShown(ctx, scene, "04_InformationAnswered", dlg, infoEntry);
    dlg->close();
    return true;
  });
  form.mniMongoDBInformation->trigger();
  proxy.HoldAnswers(0);
  // An import's wizard making its pages while the server holds its replies:
  // the small waiting box over the window; Escape gives the opening up.
  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    dlg->rgSourceFormat->SetItemIndex(1);
    dlg->btnNext->click();
    return true;
  });
  QTimer boxWatch;
  boxWatch.setInterval(50);
  QObject::connect(&boxWatch, &QTimer::timeout, [&] {
    QDialog* box = TMongoServerWait::WaitBox();
    if (!box) return;
    boxWatch.stop();
    ShootShown(ctx, scene, "05_OpeningWaits", box, Entry("ServerWaitDlg", {"lblServerWait"}, {"btnCancel"}));
    // The box where the user sees it: over the main window.
    const std::string screen = ctx.OutDir + "/" + scene + "/06_OpeningWaits_screen.png";
    if (QScreen* shown = box->screen(); !shown || !shown->grabWindow(0).save(QString::fromStdString(screen)))
      ++ctx.Failures;
    else
      std::printf("%s\n", screen.c_str());
    QTest::keyClick(box, Qt::Key_Escape);
  });
  proxy.Hold(true);
  boxWatch.start();
  form.actImportFolderToCollections->trigger();
  boxWatch.stop();
  proxy.Hold(false);
  if (TMongoServerWait::WaitBox() || QApplication::activeModalWidget()) {
    std::fprintf(stderr, "busy-server: the opening was not given up\n");
    ++ctx.Failures;
  }
  logon.Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  logon.Logoff();
  form.hide();
}

// What a new user meets on the main road: the text page of a CSV whose
// first quote stands on line 3 (the Quote box keeps the double quote), the
// run page after a run with refused rows (the bar full, the counts under it)
// and the logon dialog after a refused connection.
void SceneWizardMends(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "wizard-mends: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  const char* scene = "wizard-mends";
  const std::string db = testsupport::UniqueName("scene");
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  if (!logon.LogonFromCmd({"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    ++ctx.Failures;
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-mends";
  std::filesystem::create_directories(dir);
  testsupport::WriteFile(dir / "agents.csv",
                         "id,name,city,active\n1,Ann Lee,Oslo,n\n2,\"Bond, James\",London,y\n3,Bo,Rome,y\n");
  testsupport::WriteFile(dir / "stock.csv",
                         "_id,item,qty\n1,pen,NumberInt(4)\n2,ink,NumberInt(two)\n1,pad,NumberInt(6)\n"
                         "3,clip,NumberInt(9)\n4,tape,NumberInt(2)\n");
  auto make = [](const char* sourceType = "Csv") {
    TConvertTypeOptions types;
    types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
    types.SourceType = sourceType;
    types.DestType = "MongoCollection";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(780, 540);
    return w;
  };
  try {
    auto quote = make();
    quote->Run();
    FindControl<TFilenameComboEdit>(quote->SourceDlg(), "edtDataFile")->SetFileName((dir / "agents.csv").string());
    Shoot(ctx, scene, "01_TextPage_quote_on_line_3", &quote->Host(), NameSweepEntry("TOpenTxtDlg"));

    // A Windows-1252 byte on the second line under Auto Detect: the page
    // says how the file is read and which byte decided.
    testsupport::WriteFile(dir / "agents-1252.csv", "id,name,city\n1,Jos\xE9 Ruiz,M\xE1laga\n2,Ann Lee,Oslo\n");
    auto ansi = make();
    ansi->Run();
    FindControl<TFilenameComboEdit>(ansi->SourceDlg(), "edtDataFile")
        ->SetFileName((dir / "agents-1252.csv").string());
    Shoot(ctx, scene, "01b_TextPage_read_as_Windows-1252", &ansi->Host(), NameSweepEntry("TOpenTxtDlg"));

    // A wizard of a CSV with a header, at its summary page.
    auto atSummary = [&](const std::filesystem::path& file, const char* collection) {
      auto w = make();
      w->Run();
      FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName(file.string());
      auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
      if (!header->isChecked()) header->click();
      FindControl<QPushButton>(w->SourceDlg(), "btnNext")->click();
      auto* box = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
      box->setEditText(collection);
      Q_EMIT box->lineEdit()->editingFinished();
      FindControl<QPushButton>(w->DestDlg(), "btnNext")->click();
      return w;
    };
    auto run = atSummary(dir / "stock.csv", "stock");
    run->Host().show();
    FindControl<QPushButton>(run->SummaryDlg(), "btnNext")->click();
    Shoot(ctx, scene, "02_Run_refused_rows", &run->Host(), NameSweepEntry("TOutputDlg"));

    // The file with its header row on the text page, then the target page
    // with the collection typed.
    auto openWithHeader = [&](T1To1Wizard& w, const char* file) {
      w.Run();
      FindControl<TFilenameComboEdit>(w.SourceDlg(), "edtDataFile")->SetFileName((dir / file).string());
      auto* header = FindControl<QCheckBox>(w.SourceDlg(), "chkHeader");
      if (!header->isChecked()) header->click();
    };
    auto toTarget = [&](T1To1Wizard& w, const char* collection) {
      FindControl<QPushButton>(w.SourceDlg(), "btnNext")->click();
      auto* box = FindControl<QComboBox>(w.DestDlg(), "cbbDestCollection");
      box->setEditText(collection);
      Q_EMIT box->lineEdit()->editingFinished();
    };
    // A Log File on a disk that is full, then on one that fills during the
    // run: the run page ends with the failure said.
    std::string many = "_id,item,qty\n";
    for (int i = 1; i <= 80; ++i)
      many += std::to_string(i) + ",item" + (i % 2 ? ",NumberInt(1)\n" : ",NumberInt(" + std::string(300, 'x') + ")\n");
    testsupport::WriteFile(dir / "many.csv", many);
    const std::pair<const char*, size_t> fullDisks[] = {{"02c_Run_log_disk_full", 16 * 1024},
                                                        {"02d_Run_log_disk_fills", 8 * 1024}};
    for (const auto& [shot, filler] : fullDisks) {
      testsupport::SmallFileSystem small(16 * 1024);
      if (!small.Mounted()) {
        std::fprintf(stderr, "wizard-mends: %s left out: %s\n", shot, small.Reason().c_str());
        continue;
      }
      testsupport::WriteFile(small / "filler", std::string(filler, 'f'));
      auto full = atSummary(dir / "many.csv", "many");
      FindControl<TFilenameComboEdit>(full->SummaryDlg(), "edtLogFile")->SetFileName((small / "run.log").string());
      full->Host().show();
      FindControl<QPushButton>(full->SummaryDlg(), "btnNext")->click();
      Shoot(ctx, scene, shot, &full->Host(), NameSweepEntry("TOutputDlg"));
    }

    // A header that repeats a name and ends with a delimiter: the target
    // page proposes a field of its own for each column.
    testsupport::WriteFile(dir / "names.csv", "a,a,b,\n1,2,3,note\n4,5,6,\n");
    auto names = make();
    openWithHeader(*names, "names.csv");
    Shoot(ctx, scene, "02a_TextPage_repeated_and_unnamed_columns", &names->Host(), NameSweepEntry("TOpenTxtDlg"));
    toTarget(*names, "names");
    Shoot(ctx, scene, "02b_Target_repeated_and_unnamed_columns", &names->Host(),
          NameSweepEntry("TSetMongoCollectionDlg"));

    // A blank name between names: the target page proposes field2 for it.
    testsupport::WriteFile(dir / "blank.csv", "id,,w\n1,x,2\n2,y,3\n");
    auto blank = make();
    openWithHeader(*blank, "blank.csv");
    toTarget(*blank, "blank");
    Shoot(ctx, scene, "02c_Target_blank_name_between_names", &blank->Host(),
          NameSweepEntry("TSetMongoCollectionDlg"));

    // An XML file without records, as the pages propose it: the target page
    // has no field to map and goes on.
    testsupport::WriteFile(dir / "none.xml", "<r/>\n");
    auto none = make("Xml");
    none->Run();
    FindControl<TFilenameComboEdit>(none->SourceDlg(), "edtDataFile")->SetFileName((dir / "none.xml").string());
    FindControl<QPushButton>(none->SourceDlg(), "btnNext")->click();
    Shoot(ctx, scene, "02d_Target_xml_without_records", &none->Host(), NameSweepEntry("TSetMongoCollectionDlg"));

    // The delimiter half typed over a TSV: the box keeps "TA" as typed and
    // the preview stays as read; Next says the text names no delimiter.
    testsupport::WriteFile(dir / "kv.tsv", "k\tv\n1\tx\n");
    auto half = make();
    half->Run();
    FindControl<TFilenameComboEdit>(half->SourceDlg(), "edtDataFile")->SetFileName((dir / "kv.tsv").string());
    auto* delimiter = FindControl<QComboBox>(half->SourceDlg(), "cbbDelimiter");
    half->Host().show();
    delimiter->setFocus();
    delimiter->lineEdit()->selectAll();
    QTest::keyClicks(delimiter->lineEdit(), "TA");
    Shoot(ctx, scene, "02e_TextPage_delimiter_half_typed", &half->Host(), NameSweepEntry("TOpenTxtDlg"));
    OnModal<QMessageBox>([&](QMessageBox* box) {
      ShootShown(ctx, scene, "02f_Delimiter_names_none", box, Entry("QMessageBox", {}, {}));
      box->accept();
    });
    FindControl<QPushButton>(half->SourceDlg(), "btnNext")->click();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard-mends: %s\n", e.what());
    ++ctx.Failures;
  }
  logon.Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  logon.Logoff();

  // A server that stops answering mid-import, and Stop pressed while the
  // run waits on it.
  try {
    testsupport::WriteNumberedRows(dir / "many.csv", 50000);
    testsupport::WireProxy proxy(*server, 256 * 1024);
    if (!logon.LogonFromCmd({"Host=127.0.0.1", "Port=" + std::to_string(proxy.Port()), "Database=" + db})) {
      ++ctx.Failures;
      return;
    }
    auto stopped = make();
    stopped->Run();
    FindControl<TFilenameComboEdit>(stopped->SourceDlg(), "edtDataFile")->SetFileName((dir / "many.csv").string());
    auto* manyHeader = FindControl<QCheckBox>(stopped->SourceDlg(), "chkHeader");
    if (!manyHeader->isChecked()) manyHeader->click();
    FindControl<QPushButton>(stopped->SourceDlg(), "btnNext")->click();
    auto* manyBox = FindControl<QComboBox>(stopped->DestDlg(), "cbbDestCollection");
    manyBox->setEditText("many");
    Q_EMIT manyBox->lineEdit()->editingFinished();
    FindControl<QPushButton>(stopped->DestDlg(), "btnNext")->click();
    stopped->Host().show();
    QElapsedTimer stalled;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!proxy.Stalled() || !stopped->Busy()) return;
      if (!stalled.isValid()) stalled.start();
      if (stalled.elapsed() < 1000) return;
      watch.stop();
      FindControl<QPushButton>(stopped->ConvertDlg(), "btnStop")->click();
    });
    watch.start();
    FindControl<QPushButton>(stopped->SummaryDlg(), "btnNext")->click();
    watch.stop();
    Shoot(ctx, scene, "04_Run_stopped_silent_server", &stopped->Host(), NameSweepEntry("TOutputDlg"));
    logon.Logoff();
    // The next run of the same wizard, on the server itself, to its end: the
    // page's own caption again and no "Stopped".
    if (logon.LogonFromCmd({"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
      FindControl<QPushButton>(stopped->ConvertDlg(), "btnBack")->click();
      FindControl<QPushButton>(stopped->SummaryDlg(), "btnNext")->click();
      Shoot(ctx, scene, "04b_Run_after_a_stop_clean", &stopped->Host(), NameSweepEntry("TOutputDlg"));
      logon.Logoff();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard-mends: %s\n", e.what());
    ++ctx.Failures;
  }
  // The target page while the server is slow to give a collection's
  // fields: the page says it waits for the server, Back and Cancel answer.
  try {
    testsupport::WireProxy proxy(*server, int64_t(1) << 40);
    if (!logon.LogonFromCmd({"Host=127.0.0.1", "Port=" + std::to_string(proxy.Port()), "Database=" + db})) {
      ++ctx.Failures;
      return;
    }
    logon.Connection().RunCommand(
        "{ \"insert\" : \"agents\", \"documents\" : [ { \"id\" : 1, \"name\" : \"Ann\" } ] }");
    auto held = make();
    held->Run();
    FindControl<TFilenameComboEdit>(held->SourceDlg(), "edtDataFile")->SetFileName((dir / "agents.csv").string());
    auto* heldHeader = FindControl<QCheckBox>(held->SourceDlg(), "chkHeader");
    if (!heldHeader->isChecked()) heldHeader->click();
    held->Host().show();
    FindControl<QPushButton>(held->SourceDlg(), "btnNext")->click();
    auto* heldBox = FindControl<QComboBox>(held->DestDlg(), "cbbDestCollection");
    heldBox->setEditText("agents_new");
    Q_EMIT heldBox->lineEdit()->editingFinished();
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!TMongoServerWait::Waiting() || !proxy.Holding()) return;
      watch.stop();
      Shoot(ctx, scene, "06_Target_waiting_for_server", &held->Host(), NameSweepEntry("TSetMongoCollectionDlg"));
      proxy.Hold(false);
    });
    proxy.Hold(true);
    watch.start();
    heldBox->setEditText("agents");
    Q_EMIT heldBox->lineEdit()->editingFinished();
    watch.stop();
    proxy.Hold(false);
    logon.Logoff();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard-mends: %s\n", e.what());
    ++ctx.Failures;
  }
  if (logon.LogonFromCmd({"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    logon.Connection().RunCommand("{ \"dropDatabase\" : 1 }");
    logon.Logoff();
  }

  // The logon against a peer that accepts and never answers: the dialog
  // waits with Cancel offered.
  {
    testsupport::SilentPeer silent;
    logon.FreeLogonForm();
    OnModal<TMongoLogonForm>([&](TMongoLogonForm* dlg) {
      dlg->edServer->setText("127.0.0.1");
      dlg->edtPort->setValue(silent.Port());
      dlg->cbbDatabase->setEditText("sales");
      QElapsedTimer waiting;
      QTimer watch;
      watch.setInterval(20);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!dlg->Waiting()) return;
        if (!waiting.isValid()) waiting.start();
        if (waiting.elapsed() < 300) return;
        watch.stop();
        ShootShown(ctx, scene, "05_Logon_connecting", dlg,
                   Entry("TMongoLogonForm",
                         {"lbServer", "edServer", "lblPort", "edtPort", "lbDatabase", "cbbDatabase", "lbUsername",
                          "edUsername", "lbPassword", "edPassword", "chkSavePassword", "Label1",
                          "cbbRecentDatabases", "lblConnect"},
                         {"btnCancel", "btnHelp"}));
        dlg->btnCancel->click();
      });
      watch.start();
      dlg->btnConnect->click();
    });
    logon.LogonDialog();
    logon.Logoff();
  }

  // A port nobody listens on (taken and given back at once).
  int closedPort = 0;
  {
    fakepeer::TFakeMongoPeer gone([](fakepeer::TFakeMongoPeer&, const fakepeer::TWireMessage&) {});
    closedPort = gone.Port();
  }
  logon.FreeLogonForm();
  OnModal<TMongoLogonForm>([&](TMongoLogonForm* dlg) {
    dlg->edServer->setText("127.0.0.1");
    dlg->edtPort->setValue(closedPort);
    dlg->cbbDatabase->setEditText("sales");
    // The error box first; the dialog as it stays behind it.
    WhenModal([dlg](QWidget* modal) {
      if (modal == dlg) return false;
      modal->close();
      return true;
    });
    dlg->btnConnect->click();
    ShootShown(ctx, scene, "03_Logon_refused", dlg,
               Entry("TMongoLogonForm",
                     {"lbServer", "edServer", "lblPort", "edtPort", "lbDatabase", "cbbDatabase", "lbUsername",
                      "edUsername", "lbPassword", "edPassword", "chkSavePassword", "Label1", "cbbRecentDatabases",
                      "lblConnect"},
                     {"btnConnect", "btnCancel", "btnHelp"}));
  });
  logon.LogonDialog();
  logon.Logoff();
}

// The batch file and scheduling windows. The crontab is the fake of
// FakeDesktop.h, first on PATH for the scene: the user's own is never used.
void SceneBatchScheduling(TSceneContext& ctx) {
  SceneApp();
  const std::string scene = "batch-scheduling";
  testsupport::TempDir dir;
  testsupport::TFakeDesktop fake(dir.path() / "bin");
  fake.SetTable("MAILTO=\"\"\n0 1 * * * /usr/bin/backup --all\n");
  const std::filesystem::path jobs = dir.path() / "jobs";
  std::filesystem::create_directories(jobs);
  const std::string session = (jobs / "daily orders.mlf").string();
  const std::string weekly = (jobs / "weekly stock.sh").string();
  testsupport::WriteFile(session, "[Import]\nConvertType=FileToMongoCollection\n");
  testsupport::WriteFile(weekly, "#!/bin/sh\n");
  auto server = testsupport::PlainServer();
  auto& option = static_cast<TMongoLogonOption&>(*TMongoConvertApp::Instance().TargetLogonOption());
  option.Host = server ? server->host : "127.0.0.1";
  option.Port = server ? server->port : 27017;
  option.Database = "sales";
  option.Username = "ann";
  option.Password = "n1ght-run";

  TSessionSaveDlg save;
  save.SetDefaultExt("mlf");
  save.SetFilter("File To Collection Session(*.mlf)|*.mlf");
  save.SetDescription("Save Session (File: orders.csv  Collection: orders)");
  save.edtSessionFile->SetFileName(session);
  Shoot(ctx, scene, "01_SaveSession", &save,
        Entry("TSessionSaveDlg", {"edtSessionFile", "lblSessionDesc"}, {"btnSave", "btnCancel", "btnBatch"}));
  if (!save.btnBatch->isEnabled()) {
    std::fprintf(stderr, "%s: Save && Make Batch File is disabled\n", scene.c_str());
    ++ctx.Failures;
  }

  OnModal<TLogonBatchFileCreateDlg>([&](TLogonBatchFileCreateDlg* dlg) {
    ShootShown(ctx, scene, "02_CreateBatchFile", dlg,
               Entry("TLogonBatchFileCreateDlg",
                     {"edtSessionFile", "edtLogFile", "edtBatchFile", "lblSourceDBType", "lblDestDBType",
                      "lblDestDBOptionString"},
                     {"btnOK", "btnCancel", "btnScheduleTask"}));
  });
  TMongoConvertApp::Instance().BatchFileCreator->ExecuteForSession(session);

  TScheduleEditDlg editor;
  editor.SetTakenNames({});
  editor.PresetScript(weekly);
  TTaskSchedule schedule;
  schedule.Kind = TScheduleKind::Weekly;
  schedule.Hour = 6;
  schedule.Days = (1u << 1) | (1u << 5);
  editor.SetSchedule(schedule);
  Shoot(ctx, scene, "03_ScheduleEditor", &editor,
        Entry("TScheduleEditDlg",
              {"edtTaskName", "edtScript", "cbbKind", "tmeTime", "chkMonday", "chkSunday", "speDayOfMonth",
               "speInterval", "lblCronExpression", "lblScheduleWords"},
              {"btnOK", "btnCancel"}));

  TTaskListForm list;
  try {
    list.Table().Add(TCronTask{"daily orders", "30 2 * * *", TaskCommandOf((jobs / "daily orders.sh").string()), true});
    list.Table().Add(TCronTask{"weekly stock", schedule.CronExpression(), TaskCommandOf(weekly), true});
    list.Table().SetEnabled("weekly stock", false);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", scene.c_str(), e.what());
    ++ctx.Failures;
  }
  list.RefreshList();
  if (list.grdTasks->rowCount() != 2) {
    std::fprintf(stderr, "%s: the task list shows %d tasks\n", scene.c_str(), list.grdTasks->rowCount());
    ++ctx.Failures;
  }
  Shoot(ctx, scene, "04_TaskList", &list,
        Entry("TTaskListForm", {"grdTasks"}, {"btnNew", "btnEdit", "btnDelete", "btnSwitch", "btnClose"}));
  option.Username.clear();
  option.Password.clear();
}

// The one-file wizard with an Excel source: the page on a three-sheet XLS
// (list, first sheet previewed, rows), the page with "All" chosen, the page
// of a saved session whose sheet the workbook lacks, and the run page after
// an XLSX sheet went into a new collection of the test server.
void SceneWizardExcel(TSceneContext& ctx) {
  const std::string scene = "wizard-excel";
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "%s: no test server in the environment; the scene is left out\n", scene.c_str());
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scene");
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    std::fprintf(stderr, "%s: cannot log on to the test server\n", scene.c_str());
    ++ctx.Failures;
    return;
  }
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "brindlecast-scene-excel";
  fs::create_directories(dir);
  const fs::path source = testsupport::SourceDir();
  fs::copy_file(source / "tests/excel/fixtures/import/three_sheets.xls", dir / "three_sheets.xls",
                fs::copy_options::overwrite_existing);
  fs::copy_file(source / "tests/xlsx/fixtures/sheets/three_regions.xlsx", dir / "regions.xlsx",
                fs::copy_options::overwrite_existing);
  auto make = [] {
    TConvertTypeOptions types;
    types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
    types.SourceType = "Excel";
    types.DestType = "MongoCollection";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(780, 540);
    return w;
  };
  const TNameSweepEntry page = NameSweepEntry("TOpenExcelDlg");
  try {
    auto w = make();
    w->Run();
    FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "three_sheets.xls").string());
    Shoot(ctx, scene, "01_ExcelPage", &w->Host(), page);
    auto* sheet = FindControl<QComboBox>(w->SourceDlg(), "cbbSheet");
    sheet->setCurrentIndex(0);
    Q_EMIT sheet->activated(0);
    Shoot(ctx, scene, "02_AllSheets", &w->Host(), page);
    // "All" over months whose second sheet lacks its header line: the note
    // under the preview names the sheet left unread.
    FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")
        ->SetFileName((source / "tests/xlsx/fixtures/sheets/months_no_header.xlsx").string());
    sheet->setCurrentIndex(0);
    Q_EMIT sheet->activated(0);
    Shoot(ctx, scene, "02a_AllSheetsNote", &w->Host(), page);
    w.reset();

    // A saved session whose sheet is gone: its message box is answered,
    // then Back leads from the summary to the page.
    const fs::path session = dir / "gone.mlf";
    testsupport::WriteFile(session, "[Import]\r\nConvertType=FileToMongoCollection\r\nSourceType=Excel\r\n"
                                    "DestType=MongoCollection\r\nSourceFile=" + (dir / "three_sheets.xls").string() +
                                    "\r\nSheet=Gone\r\nHeader=-1\r\nCollection=gone\r\nLoadType=Replace\r\n");
    OnModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
    auto g = make();
    g->LoadSession(session.string());
    for (int i = 0; i < 2 && g->CurrentPage() != g->SourceDlg(); ++i) {
      g->Host().show();
      FindControl<QPushButton>(g->CurrentPage(), "btnBack")->click();
    }
    Shoot(ctx, scene, "03_MissingSheet", &g->Host(), page);
    g.reset();

    // The XLSX workbook's first sheet into a new collection; the run page.
    auto x = make();
    x->Run();
    FindControl<TFilenameComboEdit>(x->SourceDlg(), "edtDataFile")->SetFileName((dir / "regions.xlsx").string());
    x->Host().show();
    FindControl<QPushButton>(x->SourceDlg(), "btnNext")->click();
    auto* box = FindControl<QComboBox>(x->CurrentPage(), "cbbDestCollection");
    box->setEditText("regions");
    // Taken as a focus change takes it (Enter would press Next).
    Q_EMIT box->lineEdit()->editingFinished();
    FindControl<QPushButton>(x->CurrentPage(), "btnNext")->click();
    FindControl<QPushButton>(x->CurrentPage(), "btnNext")->click();
    Shoot(ctx, scene, "04_RunAfterXlsx", &x->Host(), NameSweepEntry("TOutputDlg"));
    x.reset();

    // A workbook whose first sheet is a hidden lookup table: the sheet after
    // it is proposed.
    auto h = make();
    h->Run();
    FindControl<TFilenameComboEdit>(h->SourceDlg(), "edtDataFile")
        ->SetFileName((source / "tests/excel/fixtures/import/hidden_first.xls").string());
    Shoot(ctx, scene, "04a_HiddenFirstSheet", &h->Host(), page);
    h.reset();

    // All sheets of a workbook whose second sheet names none of the first
    // sheet's columns and whose third names them in other letter case and
    // blanks: the run page says the second is not read, naming both lists.
    auto a = make();
    a->Run();
    FindControl<TFilenameComboEdit>(a->SourceDlg(), "edtDataFile")
        ->SetFileName((source / "tests/excel/fixtures/import/sheet_headers.xls").string());
    auto* sheets = FindControl<QComboBox>(a->SourceDlg(), "cbbSheet");
    sheets->setCurrentIndex(0);
    Q_EMIT sheets->activated(0);
    a->Host().show();
    FindControl<QPushButton>(a->SourceDlg(), "btnNext")->click();
    auto* animals = FindControl<QComboBox>(a->CurrentPage(), "cbbDestCollection");
    animals->setEditText("animals");
    Q_EMIT animals->lineEdit()->editingFinished();
    FindControl<QPushButton>(a->CurrentPage(), "btnNext")->click();
    FindControl<QPushButton>(a->CurrentPage(), "btnNext")->click();
    Shoot(ctx, scene, "04b_RunAllSheetsOtherHeaders", &a->Host(), NameSweepEntry("TOutputDlg"));
    a.reset();

    // The folder page of the many-file modes over the same folder: its
    // proposed filter finds the XLS and the XLSX workbook.
    TConvertTypeOptions types;
    types.ConvertType = "FileSetToMongoCollection";
    types.SourceType = "ExcelSet";
    types.DestType = "MongoCollection";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<TNTo1Wizard> f(dynamic_cast<TNTo1Wizard*>(made.release()));
    f->Modal = false;
    f->Host().resize(780, 540);
    f->Run();
    FindControl<TDirectoryComboEdit>(f->SourceSetDlg(), "edtDataFolder")->SetDirectory(dir.string());
    f->Host().show();
    FindControl<QPushButton>(f->SourceSetDlg(), "btnPreview")->click();
    Shoot(ctx, scene, "05_FolderDefaultFilter", &f->Host(), NameSweepEntry("TOpenFolderDlg"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", scene.c_str(), e.what());
    ++ctx.Failures;
  }
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
}

// Kinds no table of this product names, through the test registry: the
// one-file wizard from a CSV into a "Table" file with the wrapped text page,
// then the viewer on the written file and the folder page of "TableSet".
void SceneOtherKinds(TSceneContext& ctx) {
  const std::string scene = "other-kinds";
  RegisterFileKindsTestClasses();
  // The folder page makes its folder in Documents: the scene's own, never
  // the user's.
  testsupport::TempDir documents;
  const char* oldDocuments = getenv("XDG_DOCUMENTS_DIR");
  const std::string keptDocuments = oldDocuments ? oldDocuments : "";
  setenv("XDG_DOCUMENTS_DIR", documents.path().c_str(), 1);
  TFileKindsSessionObjectFactory factory(true);
  TFactoryScope scope(factory);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-kinds";
  std::filesystem::create_directories(dir);
  {
    std::string csv = "id,item,qty,price,ordered\n";
    const char* items[] = {"pen", "ink", "pad", "clip", "tape"};
    for (int i = 1; i <= 12; ++i)
      csv += std::to_string(i) + "," + items[i % 5] + "," + std::to_string(i % 9 + 1) + "," + std::to_string(i) +
             ".50,2024-03-" + (i < 9 ? "0" : "") + std::to_string(i + 1) + "\n";
    testsupport::WriteFile(dir / "orders.csv", csv);
  }
  const std::string out = (dir / "orders_export.csv").string();
  try {
    TConvertTypeOptions types;
    types.ConvertType = TFileKindsSessionObjectFactory::FileToTableType;
    types.SourceType = "Csv";
    types.DestType = "Table";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = factory.NewWizard(types);
    std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(980, 560);
    w->Run();
    FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "orders.csv").string());
    auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
    if (!header->isChecked()) header->click();
    TNameSweepEntry source = NameSweepEntry("TOpenTxtDlg");
    source.Controls.push_back("grdData");
    Shoot(ctx, scene, "01_WrappedSource", &w->Host(), source);
    w->Host().show();
    FindControl<QPushButton>(w->SourceDlg(), "btnNext")->click();
    FindControl<TFilenameComboEdit>(w->DestDlg(), "edtDataFile")->SetFileName(out);
    Shoot(ctx, scene, "02_FileDest", &w->Host(),
          Entry("TTestFileDestDlg", {"edtDataFile", "cbbEncoding", "cbbCsvDelimiter", "grdFields"},
                {"btnBack", "btnNext", "btnCancel"}));
    w->Host().show();
    FindControl<QPushButton>(w->DestDlg(), "btnNext")->click();
    Shoot(ctx, scene, "03_PreviewSummary", &w->Host(), NameSweepEntry("TPreviewSummaryDlg"));
    w->Host().show();
    FindControl<QPushButton>(w->SummaryDlg(), "btnNext")->click();
    w->Host().hide();

    TFileViewerForm viewer;
    viewer.LoadFile(out);
    Shoot(ctx, scene, "04_FileViewer", &viewer, Entry("TFileViewerForm", {"edtFileContent"}, {}));

    auto pageObject = factory.NewDlg("TableSet", "DestSet");
    auto* page = dynamic_cast<TWizardDlg*>(pageObject.get());
    auto packageObject = factory.NewDestSetContainUIPackage("Table");
    auto controllerObject = factory.NewDestSetContainController("Table");
    auto options = factory.NewDestSetContainOptions("Table");
    auto& package = dynamic_cast<TFolderContainUIPackage&>(*packageObject);
    auto& controller = dynamic_cast<TFolderContainController&>(*controllerObject);
    package.Bind(page);
    controller.SetOptions(options.get());
    controller.Init(&package);
    controller.LoadSessionOptions();
    TWizardHost host;
    host.resize(780, 540);
    host.AddPage(page);
    host.ShowPage(page);
    page->SetSteps(FiveSteps, 1);
    host.show();
    Shoot(ctx, scene, "05_FolderDest", &host,
          Entry("TTestFolderDestDlg", {"edtDataFolder", "cbbEncoding", "cbbCsvDelimiter"},
                {"btnBack", "btnNext", "btnCancel"}));
    host.RemovePage(page);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", scene.c_str(), e.what());
    ++ctx.Failures;
  }
  if (oldDocuments)
    setenv("XDG_DOCUMENTS_DIR", keptDocuments.c_str(), 1);
  else
    unsetenv("XDG_DOCUMENTS_DIR");
}

// The XML and JSON pages in the one-file wizard, driven as a user would
// into the test server: the XML tree opened at the book with its preview,
// the XML file's text, the JSON page on a file of one object per line and
// on a document whose key holds the records, and the run page after the
// JSON import.
void SceneWizardXmlJson(TSceneContext& ctx) {
  auto server = testsupport::PlainServer();
  if (!server) {
    std::fprintf(stderr, "wizard-xmljson: no test server in the environment; the scene is left out\n");
    return;
  }
  SceneApp();
  const std::string db = testsupport::UniqueName("scenetree");
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {"Host=" + server->host, "Port=" + std::to_string(server->port), "Database=" + db})) {
    std::fprintf(stderr, "wizard-xmljson: cannot log on to the test server\n");
    ++ctx.Failures;
    return;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-scene-tree";
  treefixtures::WriteAll(dir);
  auto make = [](const char* type) {
    TConvertTypeOptions types;
    types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
    types.SourceType = type;
    types.DestType = "MongoCollection";
    types.SourceStoreType = "File";
    std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
    std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
    w->Modal = false;
    w->Host().resize(780, 540);
    return w;
  };
  const std::string scene = "wizard-xmljson";
  try {
    {
      auto w = make("Xml");
      w->Run();
      TWizardDlg* page = w->SourceDlg();
      FindControl<TFilenameComboEdit>(page, "edtDataFile")->SetFileName((dir / "catalog.xml").string());
      auto* tree = FindControl<QTreeWidget>(page, "tvNodes");
      if (QTreeWidgetItem* book = tree->currentItem()) tree->expandItem(book);
      auto* level = FindControl<QComboBox>(page, "cbbSublevel");
      level->setCurrentIndex(1);
      Q_EMIT level->activated(1);
      Shoot(ctx, scene, "01_XmlTree", &w->Host(), NameSweepEntry("TOpenXmlDlg"));
      auto* showAs = FindControl<QComboBox>(page, "cbbShowAs");
      showAs->setCurrentIndex(1);
      Q_EMIT showAs->activated(1);
      Shoot(ctx, scene, "02_XmlFile", &w->Host(), NameSweepEntry("TOpenXmlDlg"));
    }
    {
      // Amounts with a currency and weights with a unit at sub-level 1: the
      // note names what the level leaves out.
      auto w = make("Xml");
      w->Run();
      FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "products.xml").string());
      Shoot(ctx, scene, "02b_XmlLeftOut", &w->Host(), NameSweepEntry("TOpenXmlDlg"));
    }
    {
      auto w = make("Json");
      w->Run();
      FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "lines.json").string());
      Shoot(ctx, scene, "03_JsonLines", &w->Host(), NameSweepEntry("TOpenJsonDlg"));
    }
    {
      auto w = make("Json");
      w->Run();
      FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "items.json").string());
      Shoot(ctx, scene, "04_JsonItems", &w->Host(), NameSweepEntry("TOpenJsonDlg"));
      for (int step = 0; step < 3; ++step) {
        TWizardDlg* page = w->CurrentPage();
        if (step == 1) {
          auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
          box->setEditText("items");
          Q_EMIT box->lineEdit()->editingFinished();
        }
        w->Host().show();
        FindControl<QPushButton>(page, "btnNext")->click();
      }
      Shoot(ctx, scene, "05_JsonRun", &w->Host(), NameSweepEntry("TOutputDlg"));
    }
    {
      // Members only later records hold: the run page's error line.
      testsupport::WriteFile(dir / "later.json",
                             "{\"id\": 1, \"name\": \"pen\"}\n{\"id\": 2, \"name\": \"ink\", \"color\": \"blue\"}\n"
                             "{\"id\": 3, \"name\": \"pad\"}\n");
      auto w = make("Json");
      w->Run();
      FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName((dir / "later.json").string());
      for (int step = 0; step < 3; ++step) {
        TWizardDlg* page = w->CurrentPage();
        if (step == 1) {
          auto* box = FindControl<QComboBox>(page, "cbbDestCollection");
          box->setEditText("later");
          Q_EMIT box->lineEdit()->editingFinished();
        }
        w->Host().show();
        FindControl<QPushButton>(page, "btnNext")->click();
      }
      Shoot(ctx, scene, "06_JsonLeftOutRun", &w->Host(), NameSweepEntry("TOutputDlg"));
    }
    {
      // A big file while it is read: the progress in the rows label, the
      // inputs waiting.
      const std::filesystem::path big = dir / "big.xml";
      {
        std::ofstream out(big, std::ios::binary);
        out << "<?xml version=\"1.0\"?><records>";
        for (int i = 0; i < 600000; ++i) out << "<record><id>" << i << "</id><name>n" << i << "</name></record>";
        out << "</records>\n";
      }
      auto w = make("Xml");
      w->Run();
      TWizardDlg* page = w->SourceDlg();
      bool shot = false;
      QTimer poll;
      poll.setInterval(20);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* rows = FindControl<QLabel>(page, "lblRows");
        if (shot || !rows->text().startsWith("Reading ") || rows->text() == "Reading 0 %") return;
        shot = true;
        Shoot(ctx, scene, "06_XmlReading", &w->Host(), NameSweepEntry("TOpenXmlDlg"));
      });
      poll.start();
      FindControl<TFilenameComboEdit>(page, "edtDataFile")->SetFileName(big.string());
      poll.stop();
      if (!shot) std::fprintf(stderr, "wizard-xmljson: the big file was read before it could be shown\n");
      Shoot(ctx, scene, "07_XmlBigRead", &w->Host(), NameSweepEntry("TOpenXmlDlg"));
    }
    {
      // The JSON page while a big file is read and after: the progress and
      // the count show whole beside the value node.
      const std::filesystem::path big = dir / "big.json";
      {
        std::ofstream out(big, std::ios::binary);
        out << "[";
        for (int i = 0; i < 2500000; ++i) out << (i ? "," : "") << "{\"id\":" << i << "}";
        out << "]\n";
      }
      auto w = make("Json");
      w->Run();
      TWizardDlg* page = w->SourceDlg();
      auto* rows = FindControl<TElidedLabel>(page, "lblRows");
      auto whole = [&](const char* shot) {
        if (rows->ShownText() == rows->text()) return;
        std::fprintf(stderr, "wizard-xmljson/%s: \"%s\" is cut\n", shot, rows->text().toUtf8().constData());
        ++ctx.Failures;
      };
      bool shot = false;
      QTimer poll;
      poll.setInterval(20);
      QObject::connect(&poll, &QTimer::timeout, [&] {
        if (shot || !rows->text().startsWith("Reading ") || rows->text() == "Reading 0 %") return;
        shot = true;
        Shoot(ctx, scene, "08_JsonReading", &w->Host(), NameSweepEntry("TOpenJsonDlg"));
        whole("08_JsonReading");
      });
      poll.start();
      FindControl<TFilenameComboEdit>(page, "edtDataFile")->SetFileName(big.string());
      poll.stop();
      if (!shot) std::fprintf(stderr, "wizard-xmljson: the big JSON file was read before it could be shown\n");
      Shoot(ctx, scene, "09_JsonBigRead", &w->Host(), NameSweepEntry("TOpenJsonDlg"));
      whole("09_JsonBigRead");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wizard-xmljson: %s\n", e.what());
    ++ctx.Failures;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
}

// The shell's dialogs, the web site pointed at a local stub and the user's
// folders at a temporary one: the launcher with three recent sessions, the
// about box, the three answers of the update check, the exception report
// with its screenshot and the database-engine advice, and the HTML window
// with the site's answer.
void SceneShellDialogs(TSceneContext& ctx) {
  const char* scene = "shell-dialogs";
  SceneApp();
  testsupport::TempDir home;
  const std::string config = (home.path() / "config").string();
  const std::string data = (home.path() / "data").string();
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(data);
  const std::string oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  const std::string oldData = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  testhttp::LocalHttpServer site;
  setenv("BRINDLECAST_WEB_SITE", site.Url("").c_str(), 1);
  setenv("BRINDLECAST_SUPPORT_EMAIL", "support@brindlecast.example", 1);
  const std::string versionPath = "/versioncheck.php?product=Brindlecast&version=" + GetFileVersion(GetAppExeFile());
  site.Add("/report_exception.php",
           {200, "<h2>Known solution</h2><p>Install the Microsoft Access Database Engine, then run the import "
                 "again.</p>"});

  const std::string key = "Software\\Quenlark\\Brindlecast\\";
  const std::pair<const char*, const char*> recent[] = {{"FileToCollectionSessions", "/home/ann/jobs/daily orders.mlf"},
                                                        {"FileToCollectionSessions", "/home/ann/jobs/stock & prices.mlf"},
                                                        {"FilesToCollectionSessions", "/home/ann/jobs/exports.mlm"}};
  for (const auto& [list, file] : recent) {
    TMRUList mru;
    mru.SetSubKey(key + list);
    mru.Add(file);
  }

  TMainForm form;
  form.resize(900, 600);
  // Logged off: the logon dialog at start-up is closed.
  OnModal<TMongoLogonForm>([](TMongoLogonForm*) {});
  form.show();
  QTest::qWaitForWindowExposed(&form);
  for (int i = 0; i < 100 && QApplication::activeModalWidget(); ++i) QTest::qWait(20);
  form.activateWindow();
  QTest::qWait(50);
  OnModal<TStartTaskDlg>([&](TStartTaskDlg* dlg) {
    ShootShown(ctx, scene, "01_Launcher", dlg, LauncherEntry());
  });
  form.DialogFactory().ShowStartTask();
  OnModal<TAboutBox>([&](TAboutBox* dlg) {
    ShootShown(ctx, scene, "02_About", dlg,
               Entry("TAboutBox", {"ProgramIcon", "ProductName", "VersionLabel1", "Copyright", "Comments", "HyperType",
                                   "HyperLink1"},
                     {"OKButton"}));
  });
  form.DialogFactory().ShowAbout();

  const std::pair<std::string, const char*> answers[] = {{"99.0", "03_UpdateAvailable"},
                                                         {GetMajorMinorVersion(GetAppExeFile()), "04_LatestVersion"},
                                                         {"", "05_CheckFailed"}};
  for (const auto& [answer, file] : answers) {
    site.Add(versionPath, {answer.empty() ? 404 : 200, answer.empty() ? "gone" : answer});
    bool shown = false;
    OnModal<TNotifyUpdateDlg>([&, file = file](TNotifyUpdateDlg* dlg) {
      ShootShown(ctx, scene, file, dlg, Entry("TNotifyUpdateDlg", {"lblHeader"}, {"btnClose"}));
      shown = true;
    });
    form.DialogFactory().CheckUpdate();
    for (int i = 0; i < 500 && !shown; ++i) QTest::qWait(10);
    if (!shown) {
      std::fprintf(stderr, "%s/%s: the answer did not come\n", scene, file);
      ++ctx.Failures;
    }
  }

  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath", GetAppExeFile());
  TLog::GetGlobalLogger().Info("Open session /home/ann/jobs/daily orders.mlf");
  TLog::GetGlobalLogger().Error("Cannot open the database \"/data/orders.accdb\": the provider is not registered");
  form.activateWindow();
  QTest::qWait(50);
  OnModal<TExceptionReportDlg>([&](TExceptionReportDlg* dlg) {
    ShootShown(ctx, scene, "06_ExceptionReport", dlg,
               Entry("TExceptionReportDlg", {"lblMessage", "lblNotify", "imgScreenshot", "chkScreenshot", "chkLog",
                                             "memLog"},
                     {"OKBtn", "CancelBtn"}));
    OnModal<TWebBrowserForm>([&](TWebBrowserForm* browser) {
      browser->setWindowState(Qt::WindowNoState);
      browser->resize(640, 360);
      ShootShown(ctx, scene, "07_WebBrowser", browser, Entry("TWebBrowserForm", {"WebBrowser"}, {}));
    });
    dlg->OKBtn->click();
    // The report is sent off the window's thread; the answer closes it.
    for (int i = 0; i < 500 && dlg->isVisible(); ++i) QTest::qWait(10);
  });
  TExceptionReportDlg::ShowExceptionReport("Cannot open the database \"/data/orders.accdb\": the provider is not registered");
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath", "");
  form.hide();
  unsetenv("BRINDLECAST_WEB_SITE");
  unsetenv("BRINDLECAST_SUPPORT_EMAIL");
  setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  if (oldConfig.empty()) unsetenv("XDG_CONFIG_HOME");
  if (oldData.empty()) unsetenv("XDG_DATA_HOME");
}

// What a user meets first, at the windows' own sizes: the main window as it
// opens (logged off), the launcher over it, and the Save Session dialog with
// a description that wraps over several lines. No server is needed.
void SceneOpening(TSceneContext& ctx) {
  const char* scene = "opening";
  SceneApp();
  TMainForm form;
  OnModal<TMongoLogonForm>([](TMongoLogonForm*) {});
  form.show();
  QTest::qWaitForWindowExposed(&form);
  for (int i = 0; i < 100 && QApplication::activeModalWidget(); ++i) QTest::qWait(20);
  ShootShown(ctx, scene, "01_MainWindow", &form,
             Entry("TMainForm", {"tlbMain", "pnlBg", "tvDB", "mdiArea"},
                   {"btnLogon", "btnLogoff", "btnExport", "btnSessions", "btnQuery", "btnTaskList"}));
  OnModal<TStartTaskDlg>([&](TStartTaskDlg* dlg) {
    ShootShown(ctx, scene, "02_Launcher", dlg, LauncherEntry());
    // The recent sessions' menu open over the launcher (with --long-recent,
    // a path of 160 characters): within the screen, the path elided in its
    // middle.
    QMenu* menu = dlg->pmFileToCollectionSessions;
    if (menu->actions().isEmpty()) return;
    QTimer::singleShot(300, [&ctx, scene, menu] {
      QScreen* screen = menu->screen();
      const QRect inside = screen->geometry();
      if (!inside.contains(menu->geometry())) {
        std::fprintf(stderr, "%s/02_LauncherRecent: the menu leaves the screen\n", scene);
        ++ctx.Failures;
      }
      for (QAction* item : menu->actions()) {
        const QString whole = item->data().toString();
        if (item->toolTip() != whole || (whole.size() > 100 && !item->text().contains(QChar(0x2026)))) {
          std::fprintf(stderr, "%s/02_LauncherRecent: \"%s\" is not elided with its tooltip\n", scene,
                       item->text().toUtf8().constData());
          ++ctx.Failures;
        }
      }
      const std::string dir = ctx.OutDir + "/" + scene;
      std::filesystem::create_directories(dir);
      const std::string path = dir + "/02_LauncherRecent.png";
      if (screen->grabWindow(0).save(QString::fromStdString(path))) std::printf("%s\n", path.c_str());
      else ++ctx.Failures;
      menu->close();
    });
    dlg->btnCollectionSessions->showMenu();
  });
  form.DialogFactory().ShowStartTask();
  form.hide();

  TSessionSaveDlg save;
  save.SetDefaultExt("mlf");
  save.SetFilter("File To Collection Session(*.mlf)|*.mlf");
  std::string from = "/home/ann/Documents/exports/quarterly";
  while (from.size() < 150) from += "/regional-orders";
  save.SetDescription("Save Session (From : " + from + "/orders.csv  To : sales.orders_by_region_and_quarter)");
  save.edtSessionFile->SetFileName("quarterly orders");
  Shoot(ctx, scene, "03_SaveSession_long", &save,
        Entry("TSessionSaveDlg", {"edtSessionFile", "lblSessionDesc"}, {"btnSave", "btnCancel", "btnBatch"}));
  if (save.lblSessionDesc->height() < save.lblSessionDesc->heightForWidth(save.lblSessionDesc->width())) {
    std::fprintf(stderr, "%s/03_SaveSession_long: the description is clipped\n", scene);
    ++ctx.Failures;
  }
}

// A path of 160 characters put into every recent list of the home: no box
// may grow with it, nor any window past its screen.
std::string LongRecentPath() {
  std::string path = "/home/ann/Documents/exports/quarterly";
  while (path.size() < 160 - std::string("/orders.csv").size()) path += "/regional-orders";
  path.resize(160 - std::string("/orders.csv").size());
  return path + "/orders.csv";
}

void SeedLongRecentPaths() {
  static const char* const lists[] = {"csvlist", "txtlist", "tsvlist", "excellist", "xmllist", "Jsonlist",
                                      "folderlist", "FileList", "FileFolderList", "FileToCollectionSessions",
                                      "FilesToCollectionSessions", "FilesToCollectionsSessions"};
  for (const char* list : lists) {
    TMRUList mru;
    mru.SetSubKey(std::string("Software\\Quenlark\\Brindlecast\\") + list);
    mru.Add(LongRecentPath());
  }
}

const std::map<std::string, std::function<void(TSceneContext&)>>& Scenes() {
  static const std::map<std::string, std::function<void(TSceneContext&)>> scenes = {
      {"pages", ScenePages}, {"main-pages", SceneMainPages}, {"wizard-1to1", SceneWizard1To1},
      {"main-window", SceneMainWindow}, {"batch-scheduling", SceneBatchScheduling},
      // A server that goes away under the main window and comes back.
      {"lost-server", SceneLostServer},
      // A server that holds its answers under the main window.
      {"busy-server", SceneBusyServer},
      // The XML and JSON pages.
      {"wizard-xmljson", SceneWizardXmlJson}, {"shell-dialogs", SceneShellDialogs},
      // Many files into one collection.
      {"wizard-nto1", SceneWizardNTo1},
      {"wizard-nton", [](TSceneContext& ctx) { SceneWizardNToNRun(ctx, false); }},
      // A processed file whose name is taken in the move-to folder.
      {"wizard-nton-notmoved", [](TSceneContext& ctx) { SceneWizardNToNRun(ctx, true); }},
      // The Excel page.
      {"wizard-excel", SceneWizardExcel},
      // Kinds this product's registry does not name.
      {"other-kinds", SceneOtherKinds},
      // The main road's mends: quote, refused rows, refused connection.
      {"wizard-mends", SceneWizardMends},
      // The first windows at their own sizes; no server.
      {"opening", SceneOpening},
      // A first line of 64 MiB on the text page.
      {"long-line", SceneLongLine},
      {"wide-header", SceneWideHeader},
      // A placeholder over numbers on the text page: no header.
      {"placeholder-header", ScenePlaceholderHeader},
      // A semicolon inside quoted names on the text page.
      {"quoted-delimiter", SceneQuotedDelimiter},
      // The logon's Database list over a typed name.
      {"logon-list-server", SceneLogonListServer}};
  return scenes;
}

}  // namespace

// A folder of the run's own under the temporary folder; the run's files go
// there (everything that asks for the temporary folder is pointed at it), so
// two runs at once do not remove each other's files.
std::filesystem::path MakeRunFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/brindlecast-scenes-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "Cannot make a folder for the run from %s: %s\n", pattern.c_str(), std::strerror(errno));
    std::exit(2);
  }
  setenv("TMPDIR", pattern.c_str(), 1);
  return pattern;
}

int main(int argc, char** argv) {
  const std::filesystem::path runFolder = MakeRunFolder();
  TBrindlecastApplication app(argc, argv);
  std::vector<std::string> wanted;
  TSceneContext ctx;
  ctx.OutDir = "shots";
  bool longRecent = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) {
      ctx.OutDir = argv[++i];
    } else if (a == "--long-recent") {
      longRecent = true;
    } else if (a == "--all") {
      for (const auto& [name, run] : Scenes()) wanted.push_back(name);
    } else {
      wanted.push_back(a);
    }
  }
  InitAppSettings();
  if (longRecent) SeedLongRecentPaths();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  StartUIServices();
  // The launcher would open over the scenes' main windows after their logon.
  TAppSettings::ShowLaunch = false;
  // Every modal window of a scene is answered by its steps; one that nothing
  // answers fails the scene (and is closed) instead of holding the run.
  std::string current;
  WatchModals(60000, [&](const std::string& report) {
    std::fprintf(stderr, "%s: %s\n", current.c_str(), report.c_str());
    ++ctx.Failures;
  });
  for (const std::string& name : wanted) {
    auto it = Scenes().find(name);
    if (it == Scenes().end()) {
      std::fprintf(stderr, "No scene %s\n", name.c_str());
      std::filesystem::remove_all(runFolder);
      return 2;
    }
    current = name;
    // A scene that cannot go on (a fixture that cannot be read, ...) fails
    // with its reason; the others still run.
    try {
      it->second(ctx);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      ++ctx.Failures;
    }
  }
  if (ctx.Failures) std::fprintf(stderr, "%d window(s) or scene(s) failed\n", ctx.Failures);
  std::error_code ec;
  std::filesystem::remove_all(runFolder, ec);
  return ctx.Failures ? 1 : 0;
}
