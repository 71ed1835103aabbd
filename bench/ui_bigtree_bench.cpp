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
// Beside the one-file page: Next on the folder page of the many-files-into-
// one-collection wizard over a folder whose first file is the big one
// ("nto1json", "nto1xml": the first-file page reads it), with the resident
// memory once Back has returned to the folder page; and the Excel page of
// the one-file wizard over a workbook of one sheet of inline strings
// ("excel", 87 and 300 MB; reference: Python's zipfile and ElementTree's
// iterparse counting the rows).
//
//   ui_bigtree_bench [folder [KIND [60|300|87]]]   (default: the system's
//       temporary folder, every kind, both sizes; the files are removed
//       at the end)
#include <QApplication>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "WindowPulse.h"
#include "../tests/support/StoredXlsx.h"
#include "core/UConvertTypeOptions.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UDirectoryComboEdit.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UNTo1Wizard.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;      // the file chosen until the page has been painted
  double LongestStall;  // the longest gap of the window thread's timer
  long OpenKb;          // resident with the page open
  long BackKb;          // resident after Back (many-file wizard), else -1
  long ClosedKb;        // resident after the wizard closed
  int Rows;             // the rows label's count
  int TreeNodes;        // top-level node plus its children (sheets listed on the Excel page)
};

// Which wizard and page read the file.
enum class TPage { OneFile, FirstFile };

TResult ChooseOnWizard(const std::string& sourceType, const std::string& file, TPage where) {
  int argc = 1;
  char name[] = "ui_bigtree_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication qapp(argc, argv);
  auto* app = new TBenchApp();
  app->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  TConvertTypeOptions types;
  types.ConvertType = where == TPage::OneFile ? TBrindlecastSessionObjectFactory::FileToCollectionType()
                                              : std::string("FileSetToMongoCollection");
  types.SourceType = where == TPage::OneFile ? sourceType : sourceType + "Set";
  types.DestType = "MongoCollection";
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  std::unique_ptr<TConvertWizard> w(dynamic_cast<TConvertWizard*>(made.release()));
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
  auto* nto1 = dynamic_cast<TNTo1Wizard*>(w.get());
  TWizardDlg* page = nto1 ? nto1->SourceFirstDlg() : dynamic_cast<T1To1Wizard*>(w.get())->SourceDlg();
  QWidget* window = w->CurrentPage()->window();
  if (nto1) {
    QLineEdit* folder = FindControl<TDirectoryComboEdit>(nto1->SourceSetDlg(), "edtDataFolder")->LineEdit();
    folder->setText(QString::fromStdString(std::filesystem::path(file).parent_path().string()));
    Q_EMIT folder->editingFinished();
  }
  (void)window->grab();

  TWindowPulse pulse;
  const double start = benchsupport::Now();
  if (nto1) FindControl<QPushButton>(nto1->SourceSetDlg(), "btnNext")->click();
  else FindControl<TFilenameComboEdit>(page, "edtDataFile")->SetFileName(file);
  (void)window->grab();
  QApplication::processEvents();
  TResult r{};
  r.Seconds = benchsupport::Now() - start;
  r.LongestStall = pulse.Stop();
  r.Rows = FindControl<QLabel>(page, "lblRows")->text().split(' ').value(0).toInt();
  if (auto* tree = page->findChild<QTreeWidget*>("tvNodes")) {
    if (QTreeWidgetItem* root = tree->topLevelItem(0)) r.TreeNodes = 1 + root->childCount();
  } else if (auto* sheets = page->findChild<QComboBox*>("cbbSheet")) {
    r.TreeNodes = sheets->count();
  }
  r.OpenKb = ResidentKb("VmRSS");
  r.BackKb = -1;
  if (nto1) {
    FindControl<QPushButton>(page, "btnBack")->click();
    QApplication::processEvents();
    r.BackKb = ResidentKb("VmRSS");
    page = w->CurrentPage();
  }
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
    std::printf("%-12s %-22s %9.2f %9.3f %9.0f %9.0f %9s %9.0f %9d %6d\n", label.c_str(), run, r.Seconds,
                r.LongestStall, r.PeakKb / 1024.0, r.OpenKb / 1024.0,
                r.BackKb < 0 ? "-" : std::to_string(r.BackKb / 1024).c_str(), r.ClosedKb / 1024.0, r.Rows,
                r.TreeNodes);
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
  std::printf("%-12s %-22s %9s %9s %9s %9s %9s %9s %9s %6s\n", "file", "run", "seconds", "stall s", "peak MiB",
              "open MiB", "back MiB", "closed", "rows", "nodes");
  struct TKind {
    const char* Name;
    const char* SourceType;
    TPage Page;
    const char* Head;  // null: a workbook
    const char* Tail;
    const char* Reference;
    const char* ReferenceName;
  };
  const char* const jsonLoad = "import json,sys; json.load(open(sys.argv[1]))";
  const char* const xmlParse = "import sys,xml.etree.ElementTree as E; E.parse(sys.argv[1])";
  const char* const xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><records>";
  const TKind kinds[] = {
      {"json", "Json", TPage::OneFile, "[", "]\n", jsonLoad, "python json.load"},
      {"jsonobj", "Json", TPage::OneFile, "{\"records\":[", "]}\n", jsonLoad, "python json.load"},
      {"xml", "Xml", TPage::OneFile, xmlHead, "</records>\n", xmlParse, "python ElementTree"},
      {"nto1json", "Json", TPage::FirstFile, "[", "]\n", jsonLoad, "python json.load"},
      {"nto1xml", "Xml", TPage::FirstFile, xmlHead, "</records>\n", xmlParse, "python ElementTree"},
      {"excel", "Excel", TPage::OneFile, nullptr, nullptr,
       "import sys,zipfile,xml.etree.ElementTree as E\n"
       "z=zipfile.ZipFile(sys.argv[1])\n"
       "n=0\n"
       "for e,x in E.iterparse(z.open('xl/worksheets/sheet1.xml')):\n"
       "  if x.tag.endswith('}row'): n+=1\n"
       "  x.clear()\n",
       "python iterparse rows"},
  };
  for (const TKind& kind : kinds) {
    if (!onlyKind.empty() && onlyKind != kind.Name) continue;
    const std::string name = kind.Name;
    for (int mb : name == "excel" ? std::vector<int>{87, 300} : std::vector<int>{60, 300}) {
      if (!onlySize.empty() && std::to_string(mb) != onlySize) continue;
      const bool json = name.find("json") != std::string::npos;
      const std::string label = (kind.Page == TPage::FirstFile ? "N>1 " : "") +
                                std::string(!kind.Head ? "XLSX " : json ? (name == "jsonobj" ? "JSON{} " : "JSON ") : "XML ") +
                                std::to_string(mb) + " MB";
      // The many-file wizard reads the folder the file lies in alone.
      const std::filesystem::path folder = dir / name;
      std::filesystem::create_directories(folder);
      const std::string ext = !kind.Head ? "xlsx" : json ? "json" : "xml";
      const std::string file = (folder / ("oneline-" + std::to_string(mb) + "MB." + ext)).string();
      if (!kind.Head) {
        int64_t written = 0;
        storedxlsx::Write(file, [&](int64_t i, std::vector<std::string>& cells) {
          if (written >= int64_t(mb) * 1000000) return false;
          if (i == 0) cells = {"id", "name", "city", "street"};
          else
            cells = {"c" + std::to_string(i), "customer " + std::to_string(i % 9973), "city " + std::to_string(i % 577),
                     std::to_string(i) + " main street"};
          written += 150;
          return true;
        });
      } else {
        if (json) GenerateFile(file, kind.Head, kind.Tail, int64_t(mb) * 1000000, jsonRecord);
        else GenerateFile(file, kind.Head, kind.Tail, int64_t(mb) * 1000000, xmlRecord);
      }
      TResult best{};
      for (int i = 0; i < 2; ++i) {
        const TResult r = RunInChild<TResult>([&] { return ChooseOnWizard(kind.SourceType, file, kind.Page); });
        if (!r.Ok) {
          best = r;
          break;
        }
        if (i == 0 || r.Seconds < best.Seconds) best = r;
      }
      if (!best.Ok) ++failures;
      Print(label, kind.Page == TPage::FirstFile ? "folder page Next" : "source page", best, true);
      const TResult ref = ReferenceExec(kind.Reference, file);
      if (!ref.Ok) ++failures;
      Print(label, kind.ReferenceName, ref, false);
      std::filesystem::remove_all(folder);
    }
  }
  std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}
