// Loads a generated XLS workbook with the workbook component and reads it
// through the Excel source's reader, each run in a child process so its peak
// resident size is its own:
//   load  TXLSBook5.ReadFile alone;
//   read  TExcelReader over the built-in back end: Open, then Next and every
//         ColumnValue (each cell as its number format shows it).
// Prints one line per run: "<run> <seconds> <non-empty cells> <peak KB>".
// bench/excel_load_bench.sh runs it beside the Python reference (xlrd).
// Run: build/bench/excel_load_bench FILE [load|read|both]
#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "excel/source/UAdaptiveExcelReader.h"
#include "excel/source/UNativeExcelObject.h"
#include "excel/book/XLSBook5.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [load|read|both]\n", argv[0]);
    return 1;
  }
  const std::string file = argv[1];
  const std::string mode = argc > 2 ? argv[2] : "both";
  using namespace benchsupport;
  if (mode == "load" || mode == "both")
    PrintCellRun("load", RunInChild<TCellRun>([&] { return LoadWorkbook<TXLSBook5>(file); }));
  if (mode == "read" || mode == "both")
    PrintCellRun("read", RunInChild<TCellRun>([&] {
      return ReadSheet<TAdaptiveExcelReader, TNativeExcelObject>(file, "Data");
    }));
  return 0;
}
