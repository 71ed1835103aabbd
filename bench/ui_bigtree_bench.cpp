// Choosing a big one-line JSON or XML file on the one-file wizard's source
// page, as a user does: the time until the page has been painted with the
// file's tree and preview, the longest stretch in which the window thread
// answered nothing (a timer that ticks every 5 ms measures the gaps), the
// peak memory, and the resident memory once the wizard has closed. Files of
// 60 MB and 300 MB, each JSON file one array of objects on one line (or
// that array as the one member of an object, "jsonobj") and each XML file
// one line of records. Each run is a child process, so its memory
// is its own. The reference is what a user would run instead to read the
// same file: Python's json.load and xml.etree.ElementTree.parse.
//
//   ui_bigtree_bench [folder [json|jsonobj|xml [60|300]]]   (default: the system's
//       temporary folder, both formats, both sizes; the files are removed
//       at the end)
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "WindowPulse.h"
#include "core/UConvertTypeOptions.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UUIPackage.h"
#include "ui/wizards/U1To1Wizard.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;      // the file chosen until the page has been painted
  double LongestStall;  // the longest gap of the window thread's timer
  long OpenKb;          // resident with the page open
  long ClosedKb;        // resident after the wizard closed
  int Rows;             // the rows label's count
  int TreeNodes;        // top-level node plus its children
};

TResult ChooseOnWizard(const std::string& sourceType, const std::string& file) {
  int argc = 1;
  char name[] = "ui_bigtree_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication qapp(argc, argv);
  auto* app = new TBenchApp();
  app->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  TConvertTypeOptions types;
  types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
  types.SourceType = sourceType;
  types.DestType = "MongoCollection";
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
  w->Modal = false;
  w->Run();
  QApplication::processEvents();
  // Without a server the target page's collection check ends in an error
  // box once the source has changed; it is closed as a user would.
  QTimer dismiss;
  dismiss.setInterval(20);
  QObject::connect(&dismiss, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  dismiss.start();
  TWizardDlg* page = w->SourceDlg();
  QWidget* window = page->window();
  (void)window->grab();

  TWindowPulse pulse;  // the window thread's
  const double start = benchsupport::Now();
  FindControl<TFilenameComboEdit>(page, "edtDataFile")->SetFileName(file);
  (void)window->grab();
  QApplication::processEvents();
  TResult r{};
  r.Seconds = benchsupport::Now() - start;
  r.LongestStall = pulse.Stop();
  r.Rows = FindControl<QLabel>(page, "lblRows")->text().split(' ').value(0).toInt();
  auto* tree = FindControl<QTreeWidget>(page, "tvNodes");
  if (QTreeWidgetItem* root = tree->topLevelItem(0)) r.TreeNodes = 1 + root->childCount();
  r.OpenKb = ResidentKb("VmRSS");
  // Cancel, then the wizard goes as the program lets it go.
  FindControl<QPushButton>(page, "btnCancel")->click();
  QApplication::processEvents();
  w.reset();
  QApplication::processEvents();
  r.ClosedKb = ResidentKb("VmRSS");
  return r;
}

// The reference runs as a child of its own, so its peak is the
// interpreter's.
TResult ReferenceExec(const std::string& script, const std::string& file) {
  TResult r{};
  const double start = benchsupport::Now();
  const pid_t pid = fork();
  if (pid == 0) {
    execlp("python3", "python3", "-c", script.c_str(), file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.Seconds = benchsupport::Now() - start;
  r.PeakKb = usage.ru_maxrss;
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

void Print(const std::string& label, const char* run, const TResult& r, bool page) {
  if (!r.Ok) {
    std::printf("%-12s %-22s failed\n", label.c_str(), run);
    return;
  }
  if (page)
    std::printf("%-12s %-22s %9.2f %9.3f %9.0f %9.0f %9.0f %9d %6d\n", label.c_str(), run, r.Seconds, r.LongestStall,
                r.PeakKb / 1024.0, r.OpenKb / 1024.0, r.ClosedKb / 1024.0, r.Rows, r.TreeNodes);
  else
    std::printf("%-12s %-22s %9.2f %9s %9.0f\n", label.c_str(), run, r.Seconds, "", r.PeakKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path dir =
      (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()) / "brindlecast-bigtree";
  std::filesystem::create_directories(dir);
  const std::string onlyKind = argc > 2 ? argv[2] : "";
  const std::string onlySize = argc > 3 ? argv[3] : "";
  std::string buffer;
  auto jsonRecord = [&](int64_t n) -> std::string_view {
    const std::string i = std::to_string(n);
    buffer = std::string(n ? "," : "") + "{\"id\":" + i + ",\"name\":\"customer " + std::to_string(n % 9973) +
             "\",\"city\":\"city " + std::to_string(n % 577) + "\",\"amount\":" + std::to_string(n % 1000) +
             ".25,\"address\":{\"street\":\"" + i + " main street\",\"zip\":\"" + std::to_string(10000 + n % 89999) +
             "\"}}";
    return buffer;
  };
  auto xmlRecord = [&](int64_t n) -> std::string_view {
    const std::string i = std::to_string(n);
    buffer = "<record><id>" + i + "</id><name>customer " + std::to_string(n % 9973) + "</name><city>city " +
             std::to_string(n % 577) + "</city><amount>" + std::to_string(n % 1000) +
             ".25</amount><address><street>" + i + " main street</street><zip>" + std::to_string(10000 + n % 89999) +
             "</zip></address></record>";
    return buffer;
  };
  int failures = 0;
  std::printf("%-12s %-22s %9s %9s %9s %9s %9s %9s %6s\n", "file", "run", "seconds", "stall s", "peak MiB",
              "open MiB", "closed", "rows", "nodes");
  struct TKind {
    const char* Name;
    const char* SourceType;
    const char* Head;
    const char* Tail;
    const char* Reference;
    const char* ReferenceName;
  };
  const TKind kinds[] = {
      {"json", "Json", "[", "]\n", "import json,sys; json.load(open(sys.argv[1]))", "python json.load"},
      {"jsonobj", "Json", "{\"records\":[", "]}\n", "import json,sys; json.load(open(sys.argv[1]))",
       "python json.load"},
      {"xml", "Xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><records>", "</records>\n",
       "import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])", "python ElementTree"},
  };
  for (const TKind& kind : kinds) {
    if (!onlyKind.empty() && onlyKind != kind.Name) continue;
    for (int mb : {60, 300}) {
      if (!onlySize.empty() && std::to_string(mb) != onlySize) continue;
      const std::string name = kind.Name;
      const std::string label = (name == "json" ? "JSON " : name == "xml" ? "XML " : "JSON{} ") + std::to_string(mb) + " MB";
      const std::string file = (dir / (std::string("oneline-") + std::to_string(mb) + "MB." + kind.Name)).string();
      if (name != "xml")
        GenerateFile(file, kind.Head, kind.Tail, int64_t(mb) * 1000000, jsonRecord);
      else
        GenerateFile(file, kind.Head, kind.Tail, int64_t(mb) * 1000000, xmlRecord);
      TResult best{};
      for (int i = 0; i < 2; ++i) {
        const TResult r = RunInChild<TResult>([&] { return ChooseOnWizard(kind.SourceType, file); });
        if (!r.Ok) {
          best = r;
          break;
        }
        if (i == 0 || r.Seconds < best.Seconds) best = r;
      }
      if (!best.Ok) ++failures;
      Print(label, "source page", best, true);
      const TResult ref = ReferenceExec(kind.Reference, file);
      if (!ref.Ok) ++failures;
      Print(label, kind.ReferenceName, ref, false);
      std::filesystem::remove(file);
    }
  }
  std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}
