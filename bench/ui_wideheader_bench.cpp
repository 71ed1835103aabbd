// A text file whose header holds very many fields (20,000 and 250,000, with
// two rows of data): the pages a user goes through, and the import's own
// work on such rows.
//   page:   the text page's choice of the file (detection, preview, sample),
//           then the target page's field map filled from it (rows, automatic
//           names, date formats), matched again for an existing collection
//           and saved into the options, through the real controllers on an
//           offscreen application;
//   import: the file read by the text reader and every row made into its
//           BSON document by the MongoDB row writer (no server).
//   wizards (with a test server in BRINDLECAST_TEST_HOST / _PORT): every
//           step a user takes through the real wizards over the file, the
//           window's work timed per step: one file into one collection
//           (the file chosen on the text page, the text page's Next, the
//           target page's Next with its check and
//           the summary, Back and Next again, Save Session, the summary's
//           Next: the run's start and the run), a folder of the file into
//           one collection (the folder page's Next, the first-file page's
//           Next onto the target page, the target page's Next), and many
//           files into many collections over a folder holding the file and an existing
//           collection of its name (the folder page's Next, the first-file
//           page's Next, the collection list's Next to Map Items with its
//           default map, Map Fields opened and closed with OK, Select None
//           and Select All, Map Items' Next, Save Session, the run: the
//           item's configuration, its map and the rows).
// Each step gives its wall and CPU time and the window's longest hold (the
// longest wait of a timer of the window's thread). Each run is a child
// process. The reference is Python's csv.DictReader over
// the same file, what a user would script instead. The times of the two
// sizes should stand in the ratio of their fields (12.5), not its square.
// A step still running after BRINDLECAST_BENCH_STEP_LIMIT seconds (default
// 600) ends its child; the steps done so far are printed.
//
//   ui_wideheader_bench [folder]
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "core/UConvertSessionObjectFactory.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/mongo/UMapFieldsDlg.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UNTo1Wizard.h"
#include "ui/wizards/UNToNWizard.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonTree.h"
#include "sources/UTxtReader.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UFieldMapUIPackage.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/UUIPackage.h"
#include "ui/mongo/UMongoCollectionFieldMapController.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/source/UOpenTxtDlg.h"
#include "ui/source/UTxtSourceController.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double TextPage;  // seconds
  double MapFilled;
  double MapMatched;
  double MapSaved;
  double Import;
  int Columns;
  int Rows;
};

// Field i's name: the i-th word over 62 letters and digits, the shorter
// first, so that a quarter of a million names fit the page's sample.
std::string Name(int i) {
  static const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  int length = 1;
  for (int count = 62; i >= count; count *= 62, ++length) i -= count;
  std::string word(size_t(length), 'a');
  for (int k = length - 1; k >= 0; --k, i /= 62) word[size_t(k)] = letters[size_t(i % 62)];
  return word;
}

void WriteWide(const std::string& file, int fields) {
  std::ofstream out(file, std::ios::binary);
  for (int i = 0; i < fields; ++i) out << (i ? "," : "") << Name(i);
  out << "\n";
  for (int row = 0; row < 2; ++row) {
    for (int i = 0; i < fields; ++i) out << (i ? "," : "") << (i % 3 == 0 ? "2024-03-15" : std::to_string(i % 97));
    out << "\n";
  }
}

TResult Pages(const std::string& file) {
  int argc = 1;
  char name[] = "ui_wideheader_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication app(argc, argv);
  StartUIServices();
  TResult r{};
  TOpenTxtDlg page;
  page.SetTextKind("Csv");
  TTxtSourceUIPackage package;
  TTxtSourceOptions options;
  TTxtSourceController controller;
  package.Bind(&page);
  controller.SetOptions(&options);
  controller.Init(&package);
  controller.OnChange = [](QObject*) {};
  page.show();
  QApplication::processEvents();
  double start = benchsupport::Now();
  package.FileChoicePackage().DataFile->SetFileName(file);
  QApplication::processEvents();
  r.TextPage = benchsupport::Now() - start;
  r.Columns = int(options.ColumnNames.size());

  QWidget mapPage;
  auto* grid = new TGrid(&mapPage);
  grid->setObjectName("grdFields");
  grid->SetColumns({{"clmInclude", "Include", TGridColumnKind::Check, 60},
                    {"clmFileData", "File Column", TGridColumnKind::Text, 150},
                    {"clmFieldName", "Collection Field", TGridColumnKind::PickList, 150},
                    {"clmDataFormat", "Date/Number Format", TGridColumnKind::PickList, 101},
                    {"clmNullIf", "NULLIF", TGridColumnKind::Text, 80}});
  (new QPushButton("Select All", &mapPage))->setObjectName("btnSelectAll");
  (new QPushButton("Select None", &mapPage))->setObjectName("btnSelectNone");
  TFieldMapUIPackage mapPackage;
  mapPackage.Bind(&mapPage);
  TMongoCollectionDestOptions dest;
  TMongoCollectionFieldMapController map;
  map.SetSourceOptions(&options);
  map.SetDestOptions(&dest);
  map.Init(&mapPackage);
  map.OnChange = [](QObject*) {};
  start = benchsupport::Now();
  map.SourceChanged();
  QApplication::processEvents();
  r.MapFilled = benchsupport::Now() - start;
  // An existing collection holding every field.
  dest.ExistingFieldNames = options.ColumnNames;
  start = benchsupport::Now();
  map.DestChanged();
  QApplication::processEvents();
  r.MapMatched = benchsupport::Now() - start;
  start = benchsupport::Now();
  map.SaveViewToOptions();
  r.MapSaved = benchsupport::Now() - start;
  r.Rows = dest.GetFieldCount();
  return r;
}

TResult Import(const std::string& file) {
  TResult r{};
  const double start = benchsupport::Now();
  TTxtReader reader;
  reader.SetEncodingName("UTF-8");
  reader.SetDelimiter(U',');
  reader.SetQuoteChar(U'"');
  reader.SetHasHeader(true);
  reader.SetFileName(file);
  reader.Open();
  TStringList names;
  for (int32_t c = 0; c < reader.ColumnCount(); ++c) names.push_back(reader.ColumnName(c));
  TMongoWriter writer;
  writer.SetFieldNames(names);
  writer.BeforeWork();
  std::string bytes;
  for (reader.GotoIndex(1); reader.HasNext(); reader.Next()) {
    writer.BeginRecord();
    for (int32_t c = 0; c < int32_t(names.size()); ++c) writer.SetValue(c, reader.ColumnValue(c));
    bytes.clear();
    writer.RowDocument()->Save(bytes, false);
    ++r.Rows;
  }
  reader.Close();
  r.Import = benchsupport::Now() - start;
  r.Columns = int(names.size());
  return r;
}

TResult Reference(const std::string& file) {
  TResult r{};
  const double start = benchsupport::Now();
  const std::string cmd =
      "python3 -c \"import csv,sys; csv.field_size_limit(1<<30); rows=[dict(x) for x in csv.DictReader(open(sys.argv[1]))]\" '" +
      file + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("reference failed");
  r.Import = benchsupport::Now() - start;
  return r;
}

// ---- the wizards

struct TWizardRun {
  bool Ok;
  long PeakKb;
};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// One step's time, printed at once: a step that never ends still leaves the
// ones before it. The process's CPU time beside the wall time tells the
// window's own work from the server's (the test server takes seconds for a
// document of many thousand fields, and its time grows faster than them).
template <class F>
void Step(const char* wizard, int fields, const char* name, F work) {
  // The window's longest hold: the longest wait of a 10 ms timer of the
  // window's thread while the step runs (a step that reads on a thread of
  // its own keeps the window's events going).
  QElapsedTimer clock;
  clock.start();
  double last = 0, longest = 0;
  QTimer pulse;
  pulse.setInterval(10);
  QObject::connect(&pulse, &QTimer::timeout, [&] {
    const double now = double(clock.nsecsElapsed()) / 1e9;
    longest = std::max(longest, now - last);
    last = now;
  });
  pulse.start();
  const double start = benchsupport::Now();
  const double cpu = benchsupport::CpuNow();
  work();
  QApplication::processEvents();
  longest = std::max(longest, double(clock.nsecsElapsed()) / 1e9 - last);
  std::printf("%-8d %-6s %-44s %9.3f s  %9.3f s CPU  %9.3f s held\n", fields, wizard, name,
              benchsupport::Now() - start, benchsupport::CpuNow() - cpu, longest);
  std::fflush(stdout);
}

void Click(TWizardDlg* page, const char* button) { FindControl<QPushButton>(page, button)->click(); }

void Expect(bool shown, const std::string& what) {
  if (!shown) throw Exception(what + " did not show");
}

// Answers the next modal window with its "OK" button.
void AnswerMapFieldsWithOk() {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto* dlg = qobject_cast<TMapFieldsDlg*>(QApplication::activeModalWidget());
    if (!dlg) return;
    timer->stop();
    timer->deleteLater();
    dlg->btnOK->click();
  });
  timer->start(1);
}

template <class TWizard>
std::unique_ptr<TWizard> NewWizard(const std::string& convertType, const std::string& source,
                                   const std::string& dest) {
  TConvertTypeOptions types;
  types.ConvertType = convertType;
  types.SourceType = source;
  types.DestType = dest;
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  std::unique_ptr<TWizard> w(dynamic_cast<TWizard*>(made.release()));
  if (!w) throw Exception("no wizard for " + convertType);
  w->Modal = false;
  w->Run();
  return w;
}

TWizardRun Wizards(const std::string& file, int fields, const std::string& host, const std::string& port) {
  int argc = 1;
  char name[] = "ui_wideheader_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication app(argc, argv);
  auto* bench = new benchsupport::TBenchApp();
  bench->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  StartUIServices();
  const std::string db = "wide_bench_" + std::to_string(::getpid());
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd({"Host=" + host, "Port=" + port, "Database=" + db}))
    throw Exception("cannot log on to the test server");
  const std::filesystem::path path(file);
  const std::string base = path.stem().string();
  const std::string session = (path.parent_path() / "wide.mlf").string();
  {
    // A folder of the file into one new collection: the first file read,
    // then the target page's field map.
    const std::filesystem::path folder = path.parent_path() / ("one-" + std::to_string(fields));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(file, folder / path.filename(), std::filesystem::copy_options::overwrite_existing);
    auto w = NewWizard<TNTo1Wizard>("FileSetToMongoCollection", "CsvSet", "MongoCollection");
    TWizardDlg* page = w->SourceSetDlg();
    FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
    Click(page, "btnPreview");
    Step("N->1", fields, "folder page: Next (first file read)", [&] { Click(page, "btnNext"); });
    Expect(w->CurrentPage() == w->SourceFirstDlg(), "the first-file page");
    Step("N->1", fields, "first-file page: Next (target page)", [&] { Click(w->SourceFirstDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->DestDlg(), "the target page");
    FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection")->setEditText(QString::fromStdString(base + "_n1"));
    Step("N->1", fields, "target page: Next (check, summary)", [&] { Click(w->DestDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->SummaryDlg(), "the summary");
  }
  {
    auto w = NewWizard<T1To1Wizard>("FileToMongoCollection", "Csv", "MongoCollection");
    Step("1->1", fields, "text page: the file chosen", [&] {
      FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName(file);
    });
    if (!FindControl<QCheckBox>(w->SourceDlg(), "chkHeader")->isChecked()) throw Exception("no header detected");
    Step("1->1", fields, "text page: Next", [&] { Click(w->SourceDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->DestDlg(), "the target page");
    Step("1->1", fields, "target page: Next (check, summary)", [&] { Click(w->DestDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->SummaryDlg(), "the summary");
    Step("1->1", fields, "summary: Back", [&] { Click(w->SummaryDlg(), "btnBack"); });
    Step("1->1", fields, "target page: Back", [&] { Click(w->DestDlg(), "btnBack"); });
    Step("1->1", fields, "text page: Next again", [&] { Click(w->SourceDlg(), "btnNext"); });
    Step("1->1", fields, "target page: Next again", [&] { Click(w->DestDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->SummaryDlg(), "the summary");
    Step("1->1", fields, "Save Session", [&] {
      w->ViewConfiguration().SaveSessionOptions();
      w->Session().Save(session);
    });
    Step("1->1", fields, "summary: Next (run's start and 2 rows)", [&] { Click(w->SummaryDlg(), "btnNext"); });
  }
  {
    // A folder of the file, whose collection exists: Map Items makes its map.
    const std::filesystem::path folder = path.parent_path() / ("set-" + std::to_string(fields));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(file, folder / path.filename(), std::filesystem::copy_options::overwrite_existing);
    TargetMongoObjectFactory->Connection().RunCommand("{ \"drop\" : \"" + base + "\" }");
    // One document holding every field, so that the default map names each column.
    std::string document;
    for (int i = 0; i < fields; ++i) document += (i ? ", \"" : "\"") + Name(i) + "\" : 1";
    TargetMongoObjectFactory->Connection().RunCommand("{ \"insert\" : \"" + base + "\", \"documents\" : [ { " +
                                                      document + " } ] }");
    auto w = NewWizard<TNToNWizard>("FileSetToMongoCollectionSet", "CsvSet", "MongoCollectionSet");
    TWizardDlg* page = w->SourceSetDlg();
    FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
    Click(page, "btnPreview");
    Step("N->N", fields, "folder page: Next (first file read)", [&] { Click(page, "btnNext"); });
    Expect(w->CurrentPage() == w->SourceFirstDlg(), "the first-file page");
    if (!FindControl<QCheckBox>(w->SourceFirstDlg(), "chkHeader")->isChecked()) throw Exception("no header detected");
    Step("N->N", fields, "first-file page: Next", [&] { Click(w->SourceFirstDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->DestDlg(), "the collection list");
    Step("N->N", fields, "collection list: Next (Map Items, default map)", [&] { Click(w->DestDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->ItemMapDlg(), "Map Items");
    auto* grid = FindControl<TGrid>(w->ItemMapDlg(), "grdTables");
    Step("N->N", fields, "Map Fields: open and OK", [&] {
      AnswerMapFieldsWithOk();
      grid->setCurrentCell(0, 3);
      Q_EMIT grid->cellClicked(0, 3);
    });
    Step("N->N", fields, "Map Items: Select None", [&] { Click(w->ItemMapDlg(), "btnSelectNone"); });
    Step("N->N", fields, "Map Items: Select All", [&] { Click(w->ItemMapDlg(), "btnSelectAll"); });
    Step("N->N", fields, "Map Items: Next (checks, summary)", [&] { Click(w->ItemMapDlg(), "btnNext"); });
    Expect(w->CurrentPage() == w->SummaryDlg(), "the summary");
    Step("N->N", fields, "Save Session", [&] {
      w->ViewConfiguration().SaveSessionOptions();
      w->Session().Save((path.parent_path() / "wide.mla").string());
    });
    // "Replace" drops the existing collection once asked.
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::YesRole || box->buttonRole(button) == QMessageBox::AcceptRole) {
          button->click();
          return;
        }
    });
    confirm.start(20);
    Step("N->N", fields, "summary: Next (item configured, map, 2 rows)", [&] { Click(w->SummaryDlg(), "btnNext"); });
    confirm.stop();
  }
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  return TWizardRun{};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path dir =
      (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()) / "brindlecast-wide";
  std::filesystem::create_directories(dir);
  int failures = 0;
  std::printf("%-8s %-20s %9s %9s %9s %9s %9s %9s %8s\n", "fields", "run", "text pg", "map fill", "map match",
              "map save", "import", "peak MiB", "columns");
  for (int fields : {20000, 250000}) {
    const std::string file = (dir / ("wide-" + std::to_string(fields) + ".csv")).string();
    WriteWide(file, fields);
    TResult page{}, import{};
    std::fflush(stdout);
    for (int i = 0; i < 3; ++i) {
      const TResult p = RunInChild<TResult>([&] { return Pages(file); });
      const TResult m = RunInChild<TResult>([&] { return Import(file); });
      if (!p.Ok || !m.Ok) {
        ++failures;
        break;
      }
      if (i == 0 || p.MapFilled + p.MapMatched + p.TextPage < page.MapFilled + page.MapMatched + page.TextPage) page = p;
      if (i == 0 || m.Import < import.Import) import = m;
    }
    std::printf("%-8d %-20s %9.3f %9.3f %9.3f %9.3f %9s %9.0f %8d\n", fields, "pages", page.TextPage,
                page.MapFilled, page.MapMatched, page.MapSaved, "", page.PeakKb / 1024.0, page.Rows);
    std::printf("%-8d %-20s %9s %9s %9s %9s %9.3f %9.0f %8d\n", fields, "read + BSON rows", "", "", "", "",
                import.Import, import.PeakKb / 1024.0, import.Columns);
    std::fflush(stdout);
    const TResult ref = RunInChild<TResult>([&] { return Reference(file); });
    if (!ref.Ok) ++failures;
    std::printf("%-8d %-20s %9s %9s %9s %9s %9.3f\n", fields, "python DictReader", "", "", "", "", ref.Import);
  }
  const std::string host = Env("BRINDLECAST_TEST_HOST"), port = Env("BRINDLECAST_TEST_PORT");
  if (host.empty() || port.empty()) {
    std::printf("wizards: no test server in the environment (BRINDLECAST_TEST_HOST / _PORT)\n");
  } else {
    const std::string limit = Env("BRINDLECAST_BENCH_STEP_LIMIT");
    const unsigned seconds = limit.empty() ? 600u : unsigned(std::stoul(limit));
    for (int fields : {20000, 250000}) {
      const std::string file = (dir / ("wide-" + std::to_string(fields) + ".csv")).string();
      WriteWide(file, fields);
      std::fflush(stdout);
      const TWizardRun run = RunInChild<TWizardRun>([&] {
        alarm(seconds);
        return Wizards(file, fields, host, port);
      });
      if (!run.Ok) {
        std::printf("%-8d wizards: ended before the last step (over %u s, or failed)\n", fields, seconds);
        ++failures;
      } else {
        std::printf("%-8d wizards: peak %.0f MiB\n", fields, run.PeakKb / 1024.0);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}
