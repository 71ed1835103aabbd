// Opening a large file on the XML and JSON source pages: the file's text,
// the tree's root and first level, and the first preview, through the pages'
// real controllers on an offscreen application. Files: a generated 200 MB
// XML file of records, and generated files of one JSON object per line of
// 256 MiB and 1 GiB. Each run is a child process, so its peak memory is its
// own. The reference in the same run is the reader's own open of the same
// file and its first 10 rows (what the import itself does first).
//
//   ui_treepage_bench [folder [xml|json]]   (default: the system's temporary
//       folder and both formats; the generated files are removed at the end)
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "sources/UJsonReader.h"
#include "sources/UJsonSourceOptions.h"
#include "sources/UXmlReader.h"
#include "sources/UXmlSourceOptions.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UJsonSourceController.h"
#include "ui/source/UOpenJsonDlg.h"
#include "ui/source/UOpenXmlDlg.h"
#include "ui/source/UXmlSourceController.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;
  int Rows;
  int Columns;
  char DataItem[64];
};

void Keep(TResult& r, const std::string& item) {
  std::strncpy(r.DataItem, item.c_str(), sizeof r.DataItem - 1);
}

template <class TDlg, class TPackage, class TOptions, class TController>
TResult OpenOnPage(const std::string& file) {
  int argc = 1;
  char name[] = "ui_treepage_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication app(argc, argv);
  StartUIServices();
  TDlg page;
  TPackage package;
  TOptions options;
  TController controller;
  package.Bind(&page);
  controller.SetOptions(&options);
  controller.Init(&package);
  controller.OnChange = [](QObject*) {};
  const double start = benchsupport::Now();
  package.DataFile->SetFileName(file);
  TResult r{};
  r.Seconds = benchsupport::Now() - start;
  r.Rows = package.Rows->text().split(' ').value(0).toInt();
  r.Columns = package.Grid->columnCount() - 1;
  Keep(r, options.DataItem);
  return r;
}

template <class TReader>
TResult ReaderOpen(const std::string& file, const std::string& item) {
  const double start = benchsupport::Now();
  TReader reader;
  reader.SetFileName(file);
  reader.SetDataItem(item);
  reader.SetSublevel(1);
  reader.Open();
  TResult r{};
  r.Rows = reader.RowCount();
  r.Columns = reader.ColumnCount();
  for (int row = 0; row < 10 && row < r.Rows; ++row) {
    for (int c = 0; c < r.Columns; ++c) (void)reader.ColumnValue(c);
    if (row + 1 < 10) reader.Next();
  }
  reader.Close();
  r.Seconds = benchsupport::Now() - start;
  Keep(r, item);
  return r;
}

void Print(const std::string& label, const char* run, const TResult& r) {
  std::printf("%-16s %-22s %9.3f %10.1f %10d %8d  %s\n", label.c_str(), run, r.Seconds, r.PeakKb / 1024.0, r.Rows,
              r.Columns, r.DataItem);
}

// The better of three runs (the machine may be shared).
template <class F>
TResult Best(F run) {
  TResult best{};
  for (int i = 0; i < 3; ++i) {
    TResult r = RunInChild<TResult>(run);
    if (!r.Ok) return r;
    if (i == 0 || r.Seconds < best.Seconds) best = r;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path dir =
      (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()) / "brindlecast-treepage";
  std::filesystem::create_directories(dir);
  std::string buffer;
  auto xmlRecord = [&](int64_t n) -> std::string_view {
    const std::string i = std::to_string(n);
    buffer = "  <record><id>" + i + "</id><name>customer " + std::to_string(n % 9973) + "</name><city>city " +
             std::to_string(n % 577) + "</city><amount>" + std::to_string(n % 1000) +
             ".25</amount><address><street>" + i + " main street</street><zip>" + std::to_string(10000 + n % 89999) +
             "</zip></address></record>\n";
    return buffer;
  };
  auto jsonRecord = [&](int64_t n) -> std::string_view {
    const std::string i = std::to_string(n);
    buffer = "{\"id\": " + i + ", \"name\": \"customer " + std::to_string(n % 9973) + "\", \"city\": \"city " +
             std::to_string(n % 577) + "\", \"amount\": " + std::to_string(n % 1000) +
             ".25, \"address\": {\"street\": \"" + i + " main street\", \"zip\": \"" +
             std::to_string(10000 + n % 89999) + "\"}}\n";
    return buffer;
  };
  const std::string only = argc > 2 ? argv[2] : "";
  int failures = 0;
  std::printf("%-16s %-22s %9s %10s %10s %8s  %s\n", "file", "run", "seconds", "peak MiB", "rows", "columns",
              "data item");
  if (only.empty() || only == "xml") {
    const std::string file = (dir / "records-200MB.xml").string();
    GenerateFile(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n", "</records>\n", 200000000,
                 xmlRecord);
    const std::string label = "XML 200 MB";
    const TResult page = Best([&] {
      return OpenOnPage<TOpenXmlDlg, TXmlSourceUIPackage, TXmlSourceOptions, TXmlSourceController>(file);
    });
    if (!page.Ok) ++failures;
    Print(label, "XML page", page);
    const TResult ref = Best([&] { return ReaderOpen<TXmlReader>(file, "<records>|<record>"); });
    if (!ref.Ok) ++failures;
    Print(label, "reader open + 10 rows", ref);
    if (ref.Seconds > 0) std::printf("%-16s page / reference: %.2f x\n", label.c_str(), page.Seconds / ref.Seconds);
    std::filesystem::remove(file);
  }
  long peaks[2] = {0, 0};
  int k = 0;
  for (int64_t bytes : {int64_t(256) << 20, int64_t(1) << 30}) {
    if (!only.empty() && only != "json") break;
    const std::string label = "JSON " + std::to_string(bytes >> 20) + " MiB";
    const std::string file = (dir / ("lines-" + std::to_string(bytes >> 20) + "MiB.json")).string();
    GenerateFile(file, "", "", bytes, jsonRecord);
    const TResult page = Best([&] {
      return OpenOnPage<TOpenJsonDlg, TJsonSourceUIPackage, TJsonSourceOptions, TJsonSourceController>(file);
    });
    if (!page.Ok) ++failures;
    Print(label, "JSON page", page);
    peaks[k++] = page.PeakKb;
    const TResult ref = Best([&] { return ReaderOpen<TJsonReader>(file, "[]"); });
    if (!ref.Ok) ++failures;
    Print(label, "reader open + 10 rows", ref);
    std::filesystem::remove(file);
  }
  if (peaks[0] > 0)
    std::printf("JSON page peak memory, 1 GiB / 256 MiB: %.3f\n", double(peaks[1]) / double(peaks[0]));
  std::filesystem::remove_all(dir);
  return failures ? 1 : 0;
}
