// Choosing a large CSV on the text page: the file check, its size, the
// detection, the 100-line preview and the sample the page reads for the
// column map, all through the page's real controller on an offscreen
// application. Runs on a generated 1 MiB and a 1 GiB file, each in a child
// process so that its peak memory is its own; the reference is what a user
// would do instead: "head -n 100" and Python's csv.Sniffer over those lines.
//
// Then files whose first line is huge (64 MiB and 300 MB of minified JSON,
// as when a JSON file is picked as text): the time until the page has been
// painted with the file shown, and the peak memory. The references read the
// same first line with "head -n 1" (what a line-based tool must do) and the
// page's sample size with "head -c".
//
//   ui_textpage_bench [folder] [--long-lines]
//     folder: where the files are made (default: the system's temporary
//     folder); --long-lines: only the files with a huge first line.
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UOpenTxtDlg.h"
#include "ui/source/UTxtSourceController.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;
  int PreviewLines;
  int Columns;
  char Delimiter;
};

TResult ChooseOnPage(const std::string& file) {
  int argc = 1;
  char name[] = "ui_textpage_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication app(argc, argv);
  StartUIServices();
  TOpenTxtDlg page;
  page.SetTextKind("Csv");
  TTxtSourceUIPackage package;
  TTxtSourceOptions options;
  TTxtSourceController controller;
  package.Bind(&page);
  controller.SetOptions(&options);
  controller.Init(&package);
  controller.OnChange = [](QObject*) {};
  page.resize(780, 540);
  page.show();
  QApplication::processEvents();
  const double start = benchsupport::Now();
  package.FileChoicePackage().DataFile->SetFileName(file);
  // Until the page with its preview has been painted.
  (void)page.grab();
  QApplication::processEvents();
  TResult r{};
  r.Seconds = benchsupport::Now() - start;
  r.PreviewLines = controller.ParseController().ParseView()->PreviewLineCount();
  r.Columns = int(options.ColumnNames.size());
  r.Delimiter = char(options.ParseOptions.Delimiter);
  return r;
}

TResult Command(const std::string& cmd) {
  TResult r{};
  const double start = benchsupport::Now();
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("reference failed");
  r.Seconds = benchsupport::Now() - start;
  return r;
}

// One first line of `bytes` bytes of minified JSON, then two short lines.
void WriteLongLineFile(const std::string& file, int64_t bytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + file);
  const std::string piece = "{\"name\":\"Ren\xC3\xA9\",\"n\":42},";
  std::string chunk;
  while (chunk.size() < (1 << 20)) chunk += piece;
  for (int64_t left = bytes; left > 0;) {
    const size_t n = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
    std::fwrite(chunk.data(), 1, n, out);
    left -= int64_t(n);
  }
  std::fputs("\n1,2\n3,4\n", out);
  std::fclose(out);
}

TResult Reference(const std::string& file) {
  TResult r{};
  const double start = benchsupport::Now();
  const std::string cmd = "head -n 100 '" + file +
                          "' | python3 -c \"import csv,sys; s=sys.stdin.read(); d=csv.Sniffer().sniff(s); "
                          "csv.Sniffer().has_header(s)\"";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("reference failed");
  r.Seconds = benchsupport::Now() - start;
  return r;
}

// Chooses the file on the page three times, each in a child process, and
// prints the best run (the machine may be shared); false when a run failed.
bool ShowBestPageRun(const std::string& file, const std::string& label) {
  TResult best{};
  for (int i = 0; i < 3; ++i) {
    TResult r = RunInChild<TResult>([&] { return ChooseOnPage(file); });
    if (!r.Ok) {
      std::printf("%-10s page run failed\n", label.c_str());
      return false;
    }
    if (i == 0 || r.Seconds < best.Seconds) best = r;
  }
  std::printf("%-10s %-14s %10.3f %10.1f %8d %8d  delimiter '%c'\n", label.c_str(), "text page", best.Seconds,
              best.PeakKb / 1024.0, best.PreviewLines, best.Columns, best.Delimiter);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::filesystem::path dir =
      (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()) / "brindlecast-textpage";
  std::filesystem::create_directories(dir);
  const bool longLinesOnly = argc > 2 && std::string(argv[2]) == "--long-lines";
  std::string row;
  auto record = [&](int64_t n) -> std::string_view {
    row = std::to_string(n) + ",customer " + std::to_string(n % 9973) + ",2024-03-" +
          std::to_string(10 + n % 18) + "," + std::to_string(n % 1000) + ".25,\"note, with comma " +
          std::to_string(n) + "\"\n";
    return row;
  };
  std::printf("%-10s %-14s %10s %10s %8s %8s\n", "file", "run", "seconds", "peak MiB", "lines", "columns");
  for (int64_t bytes : {int64_t(1) << 20, int64_t(1) << 30}) {
    if (longLinesOnly) break;
    const std::string file = (dir / ("orders-" + std::to_string(bytes >> 20) + "MiB.csv")).string();
    if (!std::filesystem::exists(file) || int64_t(std::filesystem::file_size(file)) < bytes)
      GenerateFile(file, "id,customer,ordered,amount,note\n", "", bytes, record);
    const std::string label = std::to_string(bytes >> 20) + " MiB";
    if (!ShowBestPageRun(file, label)) return 1;
    TResult ref = RunInChild<TResult>([&] { return Reference(file); });
    std::printf("%-10s %-14s %10.3f %10.1f\n", label.c_str(), "head+Sniffer", ref.Seconds, ref.PeakKb / 1024.0);
  }
  // One huge first line.
  for (int64_t bytes : {int64_t(64) << 20, int64_t(300000000)}) {
    const std::string file = (dir / ("oneline-" + std::to_string(bytes >> 20) + "MiB.csv")).string();
    if (!std::filesystem::exists(file) || int64_t(std::filesystem::file_size(file)) < bytes)
      WriteLongLineFile(file, bytes);
    const std::string label = std::to_string(bytes >> 20) + " MiB/line";
    if (!ShowBestPageRun(file, label)) return 1;
    TResult line = RunInChild<TResult>([&] { return Command("head -n 1 '" + file + "' > /dev/null"); });
    std::printf("%-10s %-14s %10.3f %10.1f\n", label.c_str(), "head -n 1", line.Seconds, line.PeakKb / 1024.0);
    TResult sample = RunInChild<TResult>(
        [&] { return Command("head -c " + std::to_string(TxtSampleBytes) + " '" + file + "' > /dev/null"); });
    std::printf("%-10s %-14s %10.3f %10.1f\n", label.c_str(), "head -c sample", sample.Seconds, sample.PeakKb / 1024.0);
  }
  return 0;
}
