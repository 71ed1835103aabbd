// Many files into many collections, offscreen against the test server
// (BRINDLECAST_TEST_HOST / _PORT):
// (a) 1,000 CSV files, 500 of them named like existing collections: the time
//     from Next on the collection-list page to the Map Items page shown with
//     every default map made (best of three wizards);
// (b) 200 files of 20 rows through the wizard's run page, and the same saved
//     ".mla" from the command line (the executable, as a scheduler runs it):
//     files/s of both and the ratio, best of three alternating rounds;
// (c) 2,000 small CSV files: each step's time, best of three wizards: the
//     folder page's Next, the first-file page's Next, the collection list's
//     Next to Map Items, Map Items' Select None and Select All (each until
//     the page has said which files share a collection), Map Items' Next.
// The folders come from tests/ui/fixtures/make_nton_fixtures.py.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UUIServices.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/framework/UGrid.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/framework/model/UNToNItemMapOptions.h"
#include "ui/mongo/model/UMongoCollectionItemMapDestColumnOptions.h"
#include "ui/wizards/UNToNWizard.h"

namespace fs = std::filesystem;

namespace {

// The counts the checks hold the pages and the runs to: part (a) passes only if Map Items shows
// 1,000 rows and 500 stored maps, part (b) only if each run leaves 200 collections.
constexpr int MapFiles = 1000;
constexpr int ExistingCollections = 500;
constexpr int RunFiles = 200;
constexpr int RunRows = 20;
constexpr int ManyFiles = 2000;
double GWindowedCpu = 1e9;     // the least CPU time of a windowed run
double GCommandLineCpu = 1e9;  // and of a command-line run (the process)

// An unset variable comes back as an empty string, so callers treat unset and set-but-empty alike.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The fallback goes two levels up from the executable, so /src/build/bench gives /src. It asks Qt
// for the executable's directory, so the application object must exist before the first call.
fs::path SourceDir() {
  const std::string v = Env("BRINDLECAST_SOURCE_DIR");
  if (!v.empty()) return v;
  return fs::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "..";
}

// One level up from the executable without the variable, so /src/build/bench gives /src/build,
// under which RunCommandLine looks for app/brindlecast.
fs::path BinaryDir() {
  const std::string v = Env("BRINDLECAST_BINARY_DIR");
  if (!v.empty()) return v;
  return fs::path(QCoreApplication::applicationDirPath().toStdString()) / "..";
}

// The single quotes keep a path with spaces in one shell argument. False covers both a shell that
// could not start python3 and a script that ended with a non-zero status.
bool MakeFolder(const fs::path& folder, int count, int rows) {
  const std::string command = "python3 '" + (SourceDir() / "tests/ui/fixtures/make_nton_fixtures.py").string() +
                              "' '" + folder.string() + "' --many " + std::to_string(count) + " " +
                              std::to_string(rows);
  return std::system(command.c_str()) == 0;
}

// The logon belongs to the global target factory, so DropDatabase, CountAll and the inserts in
// main act on whichever database was chosen here last. A refused logon throws, which ends the
// whole benchmark through the handler in main.
void UseDatabase(const std::string& host, const std::string& port, const std::string& db) {
  TargetMongoObjectFactory->Logon().Logoff();
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd({"Host=" + host, "Port=" + port, "Database=" + db}))
    throw Exception("cannot log on to the test server");
}

// Drops the database of the current logon, so it has to run before UseDatabase moves on to the
// next one. The logon stays usable: MongoDB creates the database again with the next write.
void DropDatabase() { TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }"); }

// The four type strings decide which wizard the factory makes. With Modal off, Run comes back
// while the wizard is still open, and the caller then drives its pages by clicking their buttons.
// The caller owns the wizard.
std::unique_ptr<TNToNWizard> NewWizard() {
  TConvertTypeOptions types;
  types.ConvertType = "FileSetToMongoCollectionSet";
  types.SourceType = "CsvSet";
  types.DestType = "MongoCollectionSet";
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  std::unique_ptr<TNToNWizard> w(dynamic_cast<TNToNWizard*>(made.release()));
  w->Modal = false;
  w->Run();
  return w;
}

// click() runs the button's directly connected handlers before it returns, so callers can check
// the current page at once. Work the handlers only queued still waits for processEvents.
void Next(TWizardDlg* page) { FindControl<QPushButton>(page, "btnNext")->click(); }

// Folder page and first-file page; the wizard then shows the collection list.
void ToCollectionList(TNToNWizard& w, const fs::path& folder) {
  TWizardDlg* page = w.SourceSetDlg();
  FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
  FindControl<QPushButton>(page, "btnPreview")->click();
  Next(page);
  auto* header = FindControl<QCheckBox>(w.SourceFirstDlg(), "chkHeader");
  // click() rather than setChecked(), so that the handlers of a user's click run too. It toggles,
  // hence the test: clicking a box that is already checked would turn the header off.
  if (!header->isChecked()) header->click();
  Next(w.SourceFirstDlg());
  // A page that refuses to go on raises no error by itself; without this check the callers would
  // time a click on the wrong page.
  if (w.CurrentPage() != w.DestDlg()) throw Exception("the collection-list page did not show");
}

// The casts are to references, so an options object of another type throws std::bad_cast instead
// of giving a null pointer, and main reports it like the other failures.
size_t StoredMaps(TNToNWizard& w) {
  auto& map = dynamic_cast<TNToNItemMapOptions&>(*w.Session().ItemMapOptions());
  return dynamic_cast<TMongoCollectionItemMapDestColumnOptions&>(*map.DestColumnOptions()).FieldsMaps.size();
}

double MapItemsDefaults(const fs::path& folder) {
  auto w = NewWizard();
  ToCollectionList(*w, folder);
  // The clock starts only here, so making the wizard, scanning the folder and reading the first
  // file stay out of the figure.
  const double start = benchsupport::Now();
  Next(w->DestDlg());
  // Lets the work queued by the click finish before the clock stops; otherwise part of the page's
  // filling could go uncounted.
  QApplication::processEvents();
  const double seconds = benchsupport::Now() - start;
  if (w->CurrentPage() != w->ItemMapDlg()) throw Exception("the Map Items page did not show");
  const int rows = FindControl<TGrid>(w->ItemMapDlg(), "grdTables")->rowCount();
  // Every file has a row, but only the 500 whose names match an existing collection get a default
  // map, so 1,000 rows go with 500 maps. The check runs after the clock has stopped.
  if (rows != MapFiles || StoredMaps(*w) != size_t(ExistingCollections))
    throw Exception("Map Items shows " + std::to_string(rows) + " rows and " + std::to_string(StoredMaps(*w)) +
                    " maps");
  return seconds;
}

// The run page: Next on the summary page until the run ends. Saves the
// session the first time.
double RunWindowed(const fs::path& folder, const std::string& session) {
  auto w = NewWizard();
  ToCollectionList(*w, folder);
  Next(w->DestDlg());
  Next(w->ItemMapDlg());
  if (w->CurrentPage() != w->SummaryDlg()) throw Exception("the summary page did not show");
  const double start = benchsupport::Now();
  const double cpu = benchsupport::CpuNow();
  // No event loop follows the click, so the time is right only as long as the click handler
  // returns after the whole run has ended.
  Next(w->SummaryDlg());
  const double seconds = benchsupport::Now() - start;
  GWindowedCpu = std::min(GWindowedCpu, benchsupport::CpuNow() - cpu);
  // Saving comes after both clocks were read, so it is not measured. Later rounds find the file
  // and leave it alone, so all command-line runs execute the session of the first round.
  if (!fs::exists(session)) {
    w->ViewConfiguration().SaveSessionOptions();
    w->Session().Save(session);
  }
  return seconds;
}

double RunCommandLine(const std::string& session, const std::string& host, const std::string& port,
                      const std::string& db, const fs::path& dir) {
  const std::string command = "'" + (BinaryDir() / "app/brindlecast").string() + "' 'session=" + session +
                              "' 'logfile=" + (dir / "cmd.log").string() + "' 'Host=" + host + "' 'Port=" + port +
                              "' 'Database=" + db + "' >/dev/null 2>&1";
  // RUSAGE_CHILDREN adds up all children that have ended and been waited for, the python3 fixture
  // runs included, so only the difference of two readings belongs to one run. User and system time
  // are summed: 1 s and 300,000 µs plus 0 s and 450,000 µs give 1.75 s.
  auto childCpu = [] {
    struct rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  const double start = benchsupport::Now();
  const double cpu = childCpu();
  const int status = std::system(command.c_str());
  const double seconds = benchsupport::Now() - start;
  GCommandLineCpu = std::min(GCommandLineCpu, childCpu() - cpu);
  // Throwing here also keeps the CPU minimum taken just above from being printed for a failed run.
  if (status != 0) throw Exception("the command-line run failed: " + command);
  return seconds;
}

// Counts the collections of the current database, not their documents. The name itself is not
// needed, and the cast to void keeps the compiler from warning about it.
int64_t CountAll() {
  int64_t n = 0;
  for (const std::string& name : TargetMongoObjectFactory->Dictionary().GetCollectionNames()) {
    (void)name;
    ++n;
  }
  return n;
}

// Every field starts far above a real time, so the first wizard replaces it. Each keeps its own
// minimum, so the six printed figures may come from different wizards and need not add up to one
// real pass.
struct TManyFilesSteps {
  double FolderNext = 1e9, FirstFileNext = 1e9, ListNext = 1e9, SelectNone = 1e9, SelectAll = 1e9, MapNext = 1e9;
};

// Each step until the window is idle again (the queued work included).
template <class F>
double Timed(F work) {
  const double start = benchsupport::Now();
  work();
  QApplication::processEvents();
  return benchsupport::Now() - start;
}

// Takes the same way as ToCollectionList, but with each Next timed by itself; Preview, the header
// click and the page checks fall between the timed steps.
void ManyFilesSteps(const fs::path& folder, TManyFilesSteps& best) {
  auto w = NewWizard();
  TWizardDlg* page = w->SourceSetDlg();
  FindControl<TDirectoryComboEdit>(page, "edtDataFolder")->SetDirectory(folder.string());
  FindControl<QPushButton>(page, "btnPreview")->click();
  best.FolderNext = std::min(best.FolderNext, Timed([&] { Next(page); }));
  if (w->CurrentPage() != w->SourceFirstDlg()) throw Exception("the first-file page did not show");
  auto* header = FindControl<QCheckBox>(w->SourceFirstDlg(), "chkHeader");
  if (!header->isChecked()) header->click();
  best.FirstFileNext = std::min(best.FirstFileNext, Timed([&] { Next(w->SourceFirstDlg()); }));
  if (w->CurrentPage() != w->DestDlg()) throw Exception("the collection-list page did not show");
  best.ListNext = std::min(best.ListNext, Timed([&] { Next(w->DestDlg()); }));
  if (w->CurrentPage() != w->ItemMapDlg()) throw Exception("the Map Items page did not show");
  const int rows = FindControl<TGrid>(w->ItemMapDlg(), "grdTables")->rowCount();
  if (rows != ManyFiles) throw Exception("Map Items shows " + std::to_string(rows) + " rows");
  // Select None goes first so that Select All has all the files to select again, and the Next
  // after it works on the full set.
  best.SelectNone = std::min(best.SelectNone,
                             Timed([&] { FindControl<QPushButton>(w->ItemMapDlg(), "btnSelectNone")->click(); }));
  best.SelectAll = std::min(best.SelectAll,
                            Timed([&] { FindControl<QPushButton>(w->ItemMapDlg(), "btnSelectAll")->click(); }));
  best.MapNext = std::min(best.MapNext, Timed([&] { Next(w->ItemMapDlg()); }));
  if (w->CurrentPage() != w->SummaryDlg()) throw Exception("the summary page did not show");
}

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform the caller has already set. It must come before the
  // application object, which reads the variable when it is made.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TBrindlecastApplication app(argc, argv);
  const std::string host = Env("BRINDLECAST_TEST_HOST");
  const std::string port = Env("BRINDLECAST_TEST_PORT");
  if (host.empty() || port.empty()) {
    std::printf("no test server in the environment (BRINDLECAST_TEST_HOST / _PORT)\n");
    return 2;
  }
  auto* bench = new benchsupport::TBenchApp();
  bench->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  StartUIServices();
  const fs::path dir = fs::temp_directory_path() / ("brindlecast-nton-bench-" + std::to_string(::getpid()));
  // Process ids are used again, so a folder of this name may be left from an earlier run, and its
  // files would add to the counts.
  fs::remove_all(dir);
  int status = 0;
  try {
    // (a)
    if (!MakeFolder(dir / "map", MapFiles, RunRows)) throw Exception("cannot write the map folder");
    const std::string mapDb = "nton_bench_map_" + std::to_string(::getpid());
    UseDatabase(host, port, mapDb);
    // Makes f0000 to f0499, the names of the first half of the files. An insert creates a missing
    // collection, so one small document each is enough.
    for (int n = 0; n < ExistingCollections; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "f%04d", n);
      TargetMongoObjectFactory->Connection().RunCommand(std::string("{ \"insert\" : \"") + name +
                                                        "\", \"documents\" : [ { \"id\" : 1, \"name\" : \"x\", "
                                                        "\"qty\" : 2 } ] }");
    }
    double best = 1e9;
    // Each round opens a new wizard and stops at Map Items, before any run, so the 500 collections
    // are the same for all three.
    for (int round = 0; round < 3; ++round) best = std::min(best, MapItemsDefaults(dir / "map"));
    std::printf("(a) %d files, %d named like existing collections: Next on the collection list to Map Items "
                "with every default map: %.3f s (best of 3; goal under 2 s)\n",
                MapFiles, ExistingCollections, best);
    DropDatabase();

    // (c)
    if (!MakeFolder(dir / "many", ManyFiles, 3)) throw Exception("cannot write the folder of many files");
    const std::string manyDb = "nton_bench_many_" + std::to_string(::getpid());
    // This database starts empty, so unlike in part (a) no file meets an existing collection.
    UseDatabase(host, port, manyDb);
    TManyFilesSteps steps;
    for (int round = 0; round < 3; ++round) ManyFilesSteps(dir / "many", steps);
    std::printf("(c) %d small files, best of 3 wizards:\n", ManyFiles);
    std::printf("    folder page: Next          %8.3f s\n", steps.FolderNext);
    std::printf("    first-file page: Next      %8.3f s\n", steps.FirstFileNext);
    std::printf("    collection list: Next      %8.3f s\n", steps.ListNext);
    std::printf("    Map Items: Select None     %8.3f s\n", steps.SelectNone);
    std::printf("    Map Items: Select All      %8.3f s\n", steps.SelectAll);
    std::printf("    Map Items: Next            %8.3f s\n", steps.MapNext);
    DropDatabase();
    // Gets the figures of (a) and (c) out before the long runs of (b), even when the output is a
    // buffered file or pipe.
    std::fflush(stdout);

    // (b)
    if (!MakeFolder(dir / "run", RunFiles, RunRows)) throw Exception("cannot write the run folder");
    const std::string runDb = "nton_bench_run_" + std::to_string(::getpid());
    const std::string session = (dir / "run.mla").string();
    // These hold rates, not seconds, so they start at 0 and the best is the maximum: 200 files in
    // 4 s count as 50 files/s.
    double windowed = 0, commandLine = 0;
    for (int round = 0; round < 3; ++round) {
      UseDatabase(host, port, runDb);
      // Both runs start from an empty database. Without the drops, the 200 collections of the run
      // before would satisfy the count check even if this run had written nothing.
      DropDatabase();
      const double w = RunWindowed(dir / "run", session);
      if (CountAll() != RunFiles) throw Exception("the windowed run made " + std::to_string(CountAll()) + " collections");
      windowed = std::max(windowed, RunFiles / w);
      DropDatabase();
      // Depends on RunWindowed having come first, since that call saves the session file in the
      // first round.
      const double c = RunCommandLine(session, host, port, runDb, dir);
      if (CountAll() != RunFiles) throw Exception("the command-line run made " + std::to_string(CountAll()) + " collections");
      commandLine = std::max(commandLine, RunFiles / c);
    }
    DropDatabase();
    std::printf("(b) %d files of %d rows, each into its own collection (best of 3 alternating rounds)\n", RunFiles,
                RunRows);
    std::printf("    command line (reference): %8.1f files/s (%.2f ms CPU per file)\n", commandLine,
                1000.0 * GCommandLineCpu / RunFiles);
    std::printf("    wizard run page:          %8.1f files/s (%.2f ms CPU per file)\n", windowed,
                1000.0 * GWindowedCpu / RunFiles);
    // A ratio of files/s, so higher is better for the wizard: 45 against 50 files/s prints 90 %.
    std::printf("    ratio:                    %8.1f %% (goal at least 90 %%)\n", 100.0 * windowed / commandLine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ui_nton_bench: %s\n", e.what());
    status = 1;
  }
  // Reached after a failure too, so the generated folders, the saved session and the log go away
  // either way.
  fs::remove_all(dir);
  SetUIServices(nullptr);
  return status;
}
