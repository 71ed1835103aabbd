// Choosing a large workbook on the Excel source page, through the page's
// real controller on an offscreen application: the sheet list, the header
// guess and the 10-row preview of the first sheet (time and peak memory),
// then a sheet change ("All") and a click on the header box on the same
// workbook, which must not read the file again. The reference, in the same
// run and each in a child process of its own: the reader's own LoadFile
// plus the first 10 rows of the same file (what the page cannot do with
// less).
//
// Then, as a user meets it, the program's resident size while the page
// shows the workbook ("open MiB"), the time the page's options take to go
// when the wizard closes ("close s", the window's wait) and the resident
// size once the memory is given back ("freed MiB").
//
// Workbooks: the 65,536 x 20 XLS of bench/excel_load_gen.py, the
// 100,000 x 10 XLSX of bench/xlsx_openpyxl_gen.py (openpyxl of the system's
// Python) and an 87 MB XLSX of inline strings (five short texts a row),
// made once in the folder.
//
//   ui_excelpage_bench [folder]   (default: the system's temporary folder;
//   the generators are found under $BRINDLECAST_SOURCE_DIR/bench or beside
//   the build tree)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <filesystem>
#include <string>

#include "../tests/support/StoredXlsx.h"
#include "BenchSupport.h"
#if __has_include("core/UBackgroundRelease.h")
#include "core/UBackgroundRelease.h"
#define HAS_BACKGROUND_RELEASE 1
#endif
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UExcelSourceOptions.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UExcelSourceController.h"
#include "ui/source/UOpenExcelDlg.h"

using namespace benchsupport;
namespace fs = std::filesystem;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Choose;  // file chosen to preview shown (sheet list, guess, preview)
  double Sheet;   // a sheet change
  double Header;  // a click on the header box
  int Sheets;
  int Rows;       // rows of the preview grid
  int Previews;
  long OpenKb;    // the program's resident size while the page shows the workbook
  double Close;   // the page's options freed (the wizard closed)
  long ClosedKb;  // the resident size once what was freed is given back
};

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string word;
  while (in >> word)
    if (word == "VmRSS:") {
      long kb = -1;
      in >> kb;
      return kb;
    }
  return -1;
}

void Register() {
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
}

TResult ChooseOnPage(const std::string& file) {
  int argc = 1;
  char name[] = "ui_excelpage_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication app(argc, argv);
  Register();
  StartUIServices();
  TOpenExcelDlg page;
  TExcelSourceUIPackage package;
  auto owned = std::make_unique<TExcelSourceOptions>();
  TExcelSourceOptions& options = *owned;
  TExcelSourceController controller;
  package.Bind(&page);
  controller.SetOptions(&options);
  controller.Init(&package);
  controller.OnChange = [](QObject*) {};
  // The page is on the screen before the user chooses (fonts and styles
  // loaded, as in the running application).
  page.resize(780, 540);
  page.show();
  QApplication::processEvents();
  TResult r{};
  double start = benchsupport::Now();
  package.DataFile->SetFileName(file);
  QApplication::processEvents();
  r.Choose = benchsupport::Now() - start;
  r.Sheets = package.Sheet->count();
  r.Rows = package.SheetGrid->rowCount();
  if (r.Sheets < 2 || r.Rows < 10)
    throw std::runtime_error("the page shows no preview: " + std::to_string(r.Sheets) + " sheets, " +
                             std::to_string(r.Rows) + " rows, " + package.Rows->text().toStdString());
  // "All" (the workbook's sheets as one sequence).
  start = benchsupport::Now();
  package.Sheet->setCurrentIndex(0);
  Q_EMIT package.Sheet->activated(0);
  r.Sheet = benchsupport::Now() - start;
  start = benchsupport::Now();
  package.Header->click();
  r.Header = benchsupport::Now() - start;
  r.Previews = controller.ExcelView()->PreviewCount();
  QApplication::processEvents();
  r.OpenKb = ResidentKb();
  // The wizard closed: its session's options go, the workbook with them.
  controller.SetOptions(nullptr);
  start = benchsupport::Now();
  owned.reset();
  r.Close = benchsupport::Now() - start;
#ifdef HAS_BACKGROUND_RELEASE
  WaitForBackgroundReleases();
#endif
  malloc_trim(0);
  r.ClosedKb = ResidentKb();
  return r;
}

TResult Reference(const std::string& file, const std::string& sheet) {
  Register();
  TResult r{};
  const double start = benchsupport::Now();
  TAdaptiveExcelReader reader;
  reader.SetFileName(file);
  reader.SetSheetName(sheet);
  reader.SetHasHeader(true);
  reader.Open();  // LoadFile, then the sheet
  reader.GotoIndex(1);
  std::string sink;
  for (int row = 0; row < 10 && reader.HasNext(); ++row, reader.Next())
    for (int32_t c = 0; c < reader.ColumnCount(); ++c) sink += reader.ColumnValue(c);
  reader.Close();
  r.Choose = benchsupport::Now() - start;
  r.Rows = sink.empty() ? 0 : 10;
  return r;
}

bool Make(const std::string& command) {
  std::printf("making: %s\n", command.c_str());
  std::fflush(stdout);
  return std::system(command.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const fs::path dir = (argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path()) / "brindlecast-excelpage";
  fs::create_directories(dir);
  // The generators beside this source: BRINDLECAST_SOURCE_DIR, else the
  // folder above the build tree (build/bench/ui_excelpage_bench).
  const char* source = std::getenv("BRINDLECAST_SOURCE_DIR");
  const fs::path benchDir =
      (source ? fs::path(source) : fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path()) /
      "bench";
  const std::string xls = (dir / "data_65536x20.xls").string();
  const std::string xlsx = (dir / "data_100000x10.xlsx").string();
  if (!fs::exists(xls) && !Make("python3 '" + (benchDir / "excel_load_gen.py").string() + "' '" + xls + "' 65536"))
    return 1;
  if (!fs::exists(xlsx) &&
      !Make("/usr/bin/python3 '" + (benchDir / "xlsx_openpyxl_gen.py").string() + "' '" + xlsx + "' 100000"))
    return 1;

  // A workbook of inline strings, 87 MB: the page holds all of it while it
  // shows it, and frees it when the wizard closes.
  const std::string inlines = (dir / "inline_87MB.xlsx").string();
  if (!fs::exists(inlines)) {
    std::printf("making: %s\n", inlines.c_str());
    int64_t written = 0;
    storedxlsx::Write(inlines, [&](int64_t i, std::vector<std::string>& cells) {
      if (written >= 87'000'000) return false;
      if (i == 0) cells = {"id", "customer", "street", "city", "note"};
      else
        cells = {"n" + std::to_string(i), "customer name " + std::to_string(i), "street " + std::to_string(i % 9973),
                 "city " + std::to_string(i % 577), "a note of row " + std::to_string(i)};
      // The bytes of the sheet's part: each cell's text within its inline
      // string element, and the row's element.
      written += 24;
      for (const std::string& c : cells) written += int64_t(c.size()) + 37;
      return true;
    });
  }
  std::printf("%-22s %-16s %9s %9s %9s %9s %6s %9s %9s %9s\n", "workbook", "run", "first s", "sheet s", "header s",
              "peak MiB", "ratio", "open MiB", "close s", "freed MiB");
  for (const std::string& file : {xls, xlsx, inlines}) {
    const std::string label = fs::path(file).filename().string();
    // The better of three runs counts (the machine may be shared).
    TResult best{}, ref{};
    for (int i = 0; i < 3; ++i) {
      TResult r = RunInChild<TResult>([&] { return ChooseOnPage(file); });
      if (!r.Ok) {
        std::printf("%-22s page run failed\n", label.c_str());
        return 1;
      }
      if (i == 0 || r.Choose < best.Choose) best = r;
      TResult f = RunInChild<TResult>([&] { return Reference(file, "Data"); });
      if (!f.Ok) {
        std::printf("%-22s reference run failed\n", label.c_str());
        return 1;
      }
      if (i == 0 || f.Choose < ref.Choose) ref = f;
    }
    std::printf("%-22s %-16s %9.3f %9.4f %9.4f %9.1f %6.2f %9.1f %9.3f %9.1f  (%d previews)\n", label.c_str(),
                "Excel page", best.Choose, best.Sheet, best.Header, best.PeakKb / 1024.0, best.Choose / ref.Choose,
                best.OpenKb / 1024.0, best.Close, best.ClosedKb / 1024.0, best.Previews);
    std::printf("%-22s %-16s %9.3f %9s %9s %9.1f\n", label.c_str(), "LoadFile+10 rows", ref.Choose, "", "",
                ref.PeakKb / 1024.0);
  }
  return 0;
}
