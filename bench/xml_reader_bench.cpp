// Rows through TXmlReader from a generated XML file (default 200 MB): the
// reader's MB/s and peak memory beside a plain read of the same file and a
// parse without the reader. Each run is its own child process, so each peak
// resident size is its own.
//
//   xml_reader_bench [MB]      (default: 200)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "common/src/xml/SimpleXml.h"
#include "sources/UXmlDocCache.h"
#include "sources/UXmlReader.h"

namespace {

// An export of customer orders: 2 attributes, 5 element texts and a nested
// address (a column at sublevel 2) per record.
int64_t Generate(const std::string& path, int64_t targetBytes) {
  static const char* const cities[] = {"Lisbon", "Oslo", "Z\xC3\xBCrich", "Krak\xC3\xB3w", "Tokyo", "Lyon"};
  char line[640];
  // The texts are derived from the index alone, so each run of the benchmark writes the same file.
  // Index 13 gives month 2, day 14, minute 13 and the second city; days stop at 28 and so exist in
  // every month. The view points into line and holds until the next call.
  auto record = [&](int64_t index) {
    const int n = std::snprintf(
        line, sizeof line,
        "  <order id=\"%lld\" status=\"s%d\"><customer>Customer %lld</customer><amount>%d.%02d</amount>"
        "<date>2024-%02d-%02dT10:%02d:00</date><address><street>%lld Main Street</street><city>%s</city>"
        "</address><note>order note %lld &amp; more</note></order>\n",
        static_cast<long long>(index), static_cast<int>(index % 7), static_cast<long long>(index),
        static_cast<int>(index % 997), static_cast<int>(index % 100), static_cast<int>(index % 12 + 1),
        static_cast<int>(index % 28 + 1), static_cast<int>(index % 60), static_cast<long long>(index % 9973),
        cities[index % 6], static_cast<long long>(index * 7919));
    return std::string_view(line, static_cast<size_t>(n));
  };
  return benchsupport::GenerateFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n <orders>\n",
                                    " </orders>\n</export>\n", targetBytes, record);
}

// OpenSeconds is the part of Seconds that passes before the first row can be read; a run without
// that step leaves it 0.
struct TChildResult {
  double Seconds = 0;
  double CpuSeconds = 0;
  double OpenSeconds = 0;
  int64_t Rows = 0;
  int64_t Bytes = 0;
  long PeakKb = 0;
  bool Ok = false;
};

template <class F>
TChildResult RunInChild(F work) {
  return benchsupport::RunInChild<TChildResult>(work);
}

using benchsupport::CpuNow;
using benchsupport::Now;

void Print(const char* run, const TChildResult& r, double fileMb) {
  if (!r.Ok) {
    std::printf("%-22s failed\n", run);
    return;
  }
  std::printf("%-22s %10lld %9.2f %9.2f %10.1f %9.2f %10.1f %12.1f\n", run, static_cast<long long>(r.Rows),
              r.OpenSeconds, r.Seconds, fileMb / r.Seconds, r.CpuSeconds, fileMb / r.CpuSeconds, r.PeakKb / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mb = argc > 1 ? std::atoll(argv[1]) : 200;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("xml_reader_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "orders.xml").string();
  const int64_t records = Generate(path, mb * 1000 * 1000);
  // Taken from the finished file, because the generator stops at a whole record and not at the
  // exact target.
  const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::printf("file: %.1f MB, %lld records\n", fileMb, static_cast<long long>(records));
  std::printf("%-22s %10s %9s %9s %10s %9s %10s %12s\n", "run", "rows", "open s", "wall s", "MB/s", "CPU s",
              "MB/CPU s", "peak RSS MB");

  const TChildResult read = RunInChild([&] {
    TChildResult r;
    const double t0 = Now(), c0 = CpuNow();
    FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buffer(1 << 16);
    // Counts line feeds, so the rows column of this run holds the lines of the file, a few more
    // than its records because of the lines around them.
    for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
      for (size_t i = 0; i < n; ++i) r.Rows += buffer[i] == '\n';
    std::fclose(f);
    r.Seconds = Now() - t0;
    r.CpuSeconds = CpuNow() - c0;
    return r;
  });
  Print("read only", read, fileMb);

  const TChildResult parse = RunInChild([&] {
    TChildResult r;
    const double t0 = Now(), c0 = CpuNow();
    TSimpleXml doc;
    doc.LoadFromFile(path);
    r.Seconds = Now() - t0;
    // Without a reader the load is all there is, so both times are the same. Rows stays 0.
    r.OpenSeconds = r.Seconds;
    r.CpuSeconds = CpuNow() - c0;
    return r;
  });
  Print("parse only", parse, fileMb);

  // Level 2 adds the columns of the nested address, so the difference between the two lines is the
  // price of the deeper level.
  for (int level : {1, 2}) {
    const TChildResult rows = RunInChild([&] {
      TChildResult r;
      const double t0 = Now(), c0 = CpuNow();
      TXmlReader reader;
      // File, data item and sublevel have to be set before Open, which reads with them. The data
      // item names the path of elements from the root down to the one that makes a row.
      reader.SetFileName(path);
      reader.SetDataItem("<export>|<orders>|<order>");
      reader.SetSublevel(level);
      reader.Open();
      r.OpenSeconds = Now() - t0;
      reader.GotoIndex(1);
      const int32_t columns = reader.ColumnCount();
      while (reader.HasNext()) {
        // Asking for the size makes the reader produce each value of each row, so the time covers
        // the fetching of values and not just the stepping.
        for (int32_t i = 0; i < columns; ++i) r.Bytes += static_cast<int64_t>(reader.FilteredValue(i).size());
        ++r.Rows;
        reader.Next();
      }
      // Closing lies inside the measured time, so the cost of giving the document back is part of
      // the wall figure.
      reader.Close();
      r.Seconds = Now() - t0;
      r.CpuSeconds = CpuNow() - c0;
      return r;
    });
    Print(level == 1 ? "TXmlReader sublevel 1" : "TXmlReader sublevel 2", rows, fileMb);
  }
  std::printf("(open s: the parse and the first row; wall s: everything)\n");
  std::filesystem::remove_all(dir);
  return 0;
}
