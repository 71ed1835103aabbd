// Choosing a large workbook on the Excel source page, through the page's
// real controller on an offscreen application: the sheet list, the header
// guess and the 10-row preview of the first sheet (time and peak memory),
// then a sheet change ("All") and a click on the header box on the same
// workbook, which must not read the file again. The reference, in the same
// run and each in a child process of its own: the reader's own LoadFile
// plus the first 10 rows of the same file (what the page cannot do with
// less).
//
// Workbooks: the 65,536 x 20 XLS of bench/excel_load_gen.py and the
// 100,000 x 10 XLSX of bench/xlsx_openpyxl_gen.py (openpyxl of the system's
// Python), made once in the folder.
//
//   ui_excelpage_bench [folder]   (default: the system's temporary folder;
//   the generators are found under $BRINDLECAST_SOURCE_DIR/bench or beside
//   the build tree)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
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
};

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
  TExcelSourceOptions options;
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
  if (r.Sheets < 2 || r.Rows < 11) throw std::runtime_error("the page shows no preview");
  // "All" (the workbook's sheets as one sequence).
  start = benchsupport::Now();
  package.Sheet->setCurrentIndex(0);
  Q_EMIT package.Sheet->activated(0);
  r.Sheet = benchsupport::Now() - start;
  start = benchsupport::Now();
  package.Header->click();
  r.Header = benchsupport::Now() - start;
  r.Previews = controller.ExcelView()->PreviewCount();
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

  std::printf("%-22s %-16s %9s %9s %9s %9s %6s\n", "workbook", "run", "first s", "sheet s", "header s", "peak MiB",
              "ratio");
  for (const std::string& file : {xls, xlsx}) {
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
    std::printf("%-22s %-16s %9.3f %9.4f %9.4f %9.1f %6.2f  (%d previews)\n", label.c_str(), "Excel page",
                best.Choose, best.Sheet, best.Header, best.PeakKb / 1024.0, best.Choose / ref.Choose, best.Previews);
    std::printf("%-22s %-16s %9.3f %9s %9s %9.1f\n", label.c_str(), "LoadFile+10 rows", ref.Choose, "", "",
                ref.PeakKb / 1024.0);
  }
  return 0;
}
