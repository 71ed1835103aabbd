// Loads an XLSX workbook with the workbook component and reads it through
// the Excel source's reader, each run in a child process so its peak
// resident size is its own:
//   load  TXLSBook5.ReadFile alone;
//   read  TExcelReader over the built-in back end: Open, then Next and every
//         ColumnValue (each cell as its number format shows it).
// Prints one line per run: "<run> <seconds> <non-empty cells> <peak KB>".
// bench/xlsx_openpyxl_bench.sh runs it beside the Python reference
// (openpyxl in read-only mode).
// Run: build/bench/xlsx_load_bench FILE SHEET [load|read|both]
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "excel/UAdaptiveExcelReader.h"
#include "excel/UNativeExcelObject.h"
#include "excel/UXlsxServices.h"
#include "excel/XLSBook5.h"

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;
  double Cells;
};

TResult Load(const std::string& file) {
  TResult r{};
  const double t0 = benchsupport::Now();
  TXLSBook5 book;
  book.ReadFile(file);
  r.Seconds = benchsupport::Now() - t0;
  int64_t cells = 0;
  for (int i = 0; i < book.GetCount(); ++i) {
    TXLSCellMMU* store = book.GetItems(i)->Cells();
    for (bool row = store->BeginIterate(0); row; row = store->NextRow())
      while (store->NextCell()) ++cells;
  }
  r.Cells = static_cast<double>(cells);
  return r;
}

TResult Read(const std::string& file, const std::string& sheet) {
  TResult r{};
  const double t0 = benchsupport::Now();
  TAdaptiveExcelReader reader(std::make_unique<TNativeExcelObject>());
  reader.SetFileName(file);
  reader.SetSheetName(sheet);
  reader.SetHasHeader(false);
  reader.Open();
  reader.GotoIndex(1);
  int64_t cells = 0;
  const int32_t columns = reader.ColumnCount();
  while (reader.HasNext()) {
    for (int32_t c = 0; c < columns; ++c)
      if (!reader.ColumnValue(c).empty()) ++cells;
    reader.Next();
  }
  reader.Close();
  r.Seconds = benchsupport::Now() - t0;
  r.Cells = static_cast<double>(cells);
  return r;
}

void Print(const char* name, const TResult& r) {
  if (!r.Ok) {
    std::printf("%s failed\n", name);
    return;
  }
  std::printf("%s %.4f %.0f %ld\n", name, r.Seconds, r.Cells, r.PeakKb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE SHEET [load|read|both]\n", argv[0]);
    return 1;
  }
  RegisterXlsxReader();
  const std::string file = argv[1];
  const std::string sheet = argv[2];
  const std::string mode = argc > 3 ? argv[3] : "both";
  if (mode == "load" || mode == "both") Print("load", benchsupport::RunInChild<TResult>([&] { return Load(file); }));
  if (mode == "read" || mode == "both")
    Print("read", benchsupport::RunInChild<TResult>([&] { return Read(file, sheet); }));
  return 0;
}
