// Parse throughput and peak memory of the XML document model on generated
// documents of two sizes with the same share of distinct texts, beside a
// plain read of the same file; then the parse again with a report listener
// at warn level (as the XML reader listens) and at hint level (a report for
// every attribute on a line of its own). Each measurement runs in its own
// child process so its peak resident size is its own.
//
//   xml_parse_bench [MB ...]      (default: 50 200)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "SimpleXml.h"

namespace {

// Each record has 7 texts (2 attribute values, 5 element texts) of which
// 3 are distinct per record (id, name, note); the rest repeat. The second
// attribute stands on a line of its own.
int64_t Generate(const std::string& path, int64_t targetBytes) {
  // The hex escapes spell UTF-8 bytes. Such an escape swallows every hex digit after it, so the
  // letter that follows must not be one; the r and the w here are not.
  static const char* const cities[] = {"Lisbon", "Oslo", "Z\xC3\xBCrich", "Krak\xC3\xB3w", "Tokyo", "Lyon"};
  char line[512];
  // Answers a view into line, which the next call overwrites, so the text has to be used before
  // then. Index 8 gives type t1, the third city, amount 8.08 and note number 63352.
  auto record = [&](int64_t index) {
    const int n = std::snprintf(
        line, sizeof line,
        "  <record id=\"%lld\"\n    type=\"t%d\"><name>Customer %lld</name><city>%s</city>"
        "<amount>%d.%02d</amount><status>active</status><note>order note %lld &amp; more</note></record>\n",
        static_cast<long long>(index), static_cast<int>(index % 7), static_cast<long long>(index),
        cities[index % 6], static_cast<int>(index % 997), static_cast<int>(index % 100),
        static_cast<long long>(index * 7919));
    return std::string_view(line, static_cast<size_t>(n));
  };
  return benchsupport::GenerateFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n", "</catalog>\n",
                                    targetBytes, record);
}

// Nodes is shared by the runs with different meanings: the '<' characters of the plain read, the
// nodes of the parse and the reports of the listening parses.
struct TChildResult {
  double Seconds = 0;
  double CpuSeconds = 0;
  int64_t Nodes = 0;
  int64_t Strings = 0;
  long PeakKb = 0;
  bool Ok = false;
};

template <class F>
TChildResult RunInChild(F work) {
  return benchsupport::RunInChild<TChildResult>(work);
}

// Counts the node itself and everything below it. The recursion goes as deep as the elements are
// nested, which is shallow in the generated file.
int64_t CountNodes(const TXmlNode* node) {
  int64_t n = 1;
  for (int i = 0; i < node->NodeCount(); ++i) n += CountNodes(node->GetNodes(i));
  return n;
}

using benchsupport::CpuNow;
using benchsupport::Now;

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  // The default sizes apply only when no argument is given. The smaller one comes first, as the
  // comparison at the end needs.
  if (sizes.empty()) sizes = {50, 200};
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("xml_parse_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  std::printf("%-8s %-10s %10s %9s %10s %9s %10s %12s %12s %10s\n", "size", "run", "records", "wall s",
              "MB/s", "CPU s", "MB/CPU s", "peak RSS MB", "nodes", "distinct");
  std::vector<double> secondsPerMb;
  for (int64_t mb : sizes) {
    const std::string path = (dir / ("bench_" + std::to_string(mb) + ".xml")).string();
    const int64_t records = Generate(path, mb * 1000 * 1000);
    // The rates use the real size of the file, since generation works in whole records and does
    // not meet the target exactly.
    const double fileMb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;

    // Sets the floor for the parse times: the same file in 64 KB blocks, with a look at each byte
    // so that the data passes through the processor too.
    const TChildResult read = RunInChild([&] {
      TChildResult r;
      const double t0 = Now(), c0 = CpuNow();
      TxdFileStream stream(path, TxdFileStream::fmOpenRead);
      std::vector<char> buffer(1 << 16);
      int64_t lt = 0;
      for (int64_t n; (n = stream.Read(buffer.data(), static_cast<int64_t>(buffer.size()))) > 0;)
        for (int64_t i = 0; i < n; ++i) lt += buffer[static_cast<size_t>(i)] == '<';
      r.Seconds = Now() - t0;
      r.CpuSeconds = CpuNow() - c0;
      r.Nodes = lt;
      return r;
    });
    // Parses with a listener that only counts. Level and callback are set before the load because
    // the reports arrive during it.
    auto parseListening = [&](int level) {
      return RunInChild([&] {
        TChildResult r;
        const double t0 = Now(), c0 = CpuNow();
        TSimpleXml doc;
        doc.SetDebugLevel(level);
        int64_t reports = 0;
        doc.OnDebugOut = [&reports](const void*, TxdWarnStyle, std::string_view) { ++reports; };
        doc.LoadFromFile(path);
        r.Seconds = Now() - t0;
        r.CpuSeconds = CpuNow() - c0;
        r.Nodes = reports;
        return r;
      });
    };
    const TChildResult parse = RunInChild([&] {
      TChildResult r;
      const double t0 = Now(), c0 = CpuNow();
      TSimpleXml doc;
      doc.LoadFromFile(path);
      r.Seconds = Now() - t0;
      r.CpuSeconds = CpuNow() - c0;
      // Counting comes after both clocks are read, so the walk over the tree does not add to the
      // parse time. The document still has to be alive here, which is why it happens inside the
      // child.
      for (const TXmlNode* node : doc.RootNodes()) r.Nodes += CountNodes(node);
      r.Strings = doc.StringTable().Count();
      return r;
    });
    std::printf("%-8s %-10s %10lld %9.2f %10.1f %9.2f %10.1f %12.1f %12s %10s\n",
                (std::to_string(mb) + " MB").c_str(), "read only", static_cast<long long>(records), read.Seconds,
                fileMb / read.Seconds, read.CpuSeconds, fileMb / read.CpuSeconds, read.PeakKb / 1024.0, "-", "-");
    if (!parse.Ok) {
      std::printf("%-8s %-10s failed\n", (std::to_string(mb) + " MB").c_str(), "parse");
      // Skips the listening runs of this size too and leaves it out of the final comparison. Its
      // file then stays until the directory is removed.
      continue;
    }
    std::printf("%-8s %-10s %10lld %9.2f %10.1f %9.2f %10.1f %12.1f %12lld %10lld\n",
                (std::to_string(mb) + " MB").c_str(), "parse", static_cast<long long>(records), parse.Seconds,
                fileMb / parse.Seconds, parse.CpuSeconds, fileMb / parse.CpuSeconds, parse.PeakKb / 1024.0,
                static_cast<long long>(parse.Nodes), static_cast<long long>(parse.Strings));
    // CPU time per megabyte is kept for each size, so that growth beyond linear shows however
    // different the sizes are.
    secondsPerMb.push_back(parse.CpuSeconds / fileMb);
    for (const auto& [name, level] : {std::pair<const char*, int>{"warn lsn", wsWarn}, {"hint lsn", wsHint}}) {
      const TChildResult listened = parseListening(level);
      if (!listened.Ok) {
        std::printf("%-8s %-10s failed\n", (std::to_string(mb) + " MB").c_str(), name);
        continue;
      }
      std::printf("%-8s %-10s %10lld %9.2f %10.1f %9.2f %10.1f %12.1f %12s %10s  reports %lld\n",
                  (std::to_string(mb) + " MB").c_str(), name, static_cast<long long>(records), listened.Seconds,
                  fileMb / listened.Seconds, listened.CpuSeconds, fileMb / listened.CpuSeconds,
                  listened.PeakKb / 1024.0, "-", "-", static_cast<long long>(listened.Nodes));
    }
    // Removed before the next size is generated, so the disk holds one document at a time.
    std::filesystem::remove(path);
  }
  // Takes the last and the first entry, which are the largest and the smallest document when the
  // sizes are given in rising order. With 0.012 and 0.010 s per MB it prints 1.20.
  if (secondsPerMb.size() >= 2)
    std::printf("parse CPU time per MB, largest vs smallest document: %.2f (1.00 = linear)\n",
                secondsPerMb.back() / secondsPerMb.front());
  std::filesystem::remove_all(dir);
  return 0;
}
