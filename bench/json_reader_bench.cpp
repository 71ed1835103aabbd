// Reads a generated one-object-per-line JSON file through TJsonReader, the
// way the converter does (every column of every row), and reports MB/s and
// peak memory. A plain line read of the same file through TBlockTextReader
// runs beside it as the reference.
//
//   json_reader_bench [size in MiB, default 1024] [folder, default /tmp] [keep]
//
// The files (json_reader_bench_<MiB>.json) are removed at the end unless
// "keep" is given; a kept file is used again by the next run.
// Peak memory is measured per run (the peak is reset before each), once on a
// file of 1/16 of the size and once on the whole, to show that memory does
// not grow with the file.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/UException.h"
#include "sources/UBlockTextReader.h"
#include "sources/UFileReader.h"
#include "sources/UJsonReader.h"

namespace {

int64_t FileSize(const std::string& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

// Objects of some 300 bytes: strings with escapes and non-ASCII text,
// numbers, booleans, null, a nested object and an array.
std::string MakeFile(const std::string& folder, int64_t mib) {
  const std::string file = folder + "/json_reader_bench_" + std::to_string(mib) + ".json";
  const int64_t target = mib * 1024 * 1024;
  if (FileSize(file) >= target) return file;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::string buffer;
  buffer.reserve(1 << 22);
  int64_t written = 0;
  for (int64_t i = 1; written < target; ++i) {
    const std::string n = std::to_string(i);
    std::string line;
    line.reserve(400);
    line += "{\"_id\":{\"$oid\":\"5f1d7e2a";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(i));
    line += hex;
    line += "\"},\"id\":" + n + ",\"name\":\"Customer " + n + " M\xC3\xBCller\",\"email\":\"c" + n +
            "@example.org\",\"active\":" + (i % 3 ? "true" : "false") + ",\"score\":" + std::to_string(i % 1000) +
            "." + std::to_string(i % 97) + ",\"note\":\"line one\\nline \\\"two\\\"\",\"address\":{\"street\":\"" +
            n + " Main St\",\"city\":\"Springfield\",\"zip\":\"" + std::to_string(10000 + i % 89999) +
            "\",\"geo\":{\"lat\":52.52,\"lng\":13.405}},\"tags\":[\"a\",\"b\",\"c" + std::to_string(i % 10) +
            "\"],\"manager\":null,\"created\":\"2024-01-" + std::to_string(10 + i % 18) + "T10:20:30Z\"}\n";
    buffer += line;
    written += int64_t(line.size());
    if (buffer.size() > (1 << 22) - 512) {
      out.write(buffer.data(), std::streamsize(buffer.size()));
      buffer.clear();
    }
  }
  out.write(buffer.data(), std::streamsize(buffer.size()));
  return file;
}

void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// VmHWM of this process in MiB.
double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return -1;
}

struct TResult {
  double Seconds = 0;
  int64_t Rows = 0;
  int64_t Bytes = 0;  // bytes of values handed out
  double PeakMiB = 0;
};

TResult ReadLines(const std::string& file) {
  ResetPeakMemory();
  const auto start = std::chrono::steady_clock::now();
  TBlockTextReader reader(file);
  reader.SetEncodingName("UTF-8");
  TResult r;
  while (reader.HasMoreLines()) {
    reader.ReadLine();
    r.Bytes += int64_t(reader.CurrentLine().size());
    ++r.Rows;
  }
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.PeakMiB = PeakMemoryMiB();
  return r;
}

TResult ReadJson(const std::string& file, int level) {
  ResetPeakMemory();
  const auto start = std::chrono::steady_clock::now();
  TJsonReader reader;
  reader.SetFileName(file);
  reader.SetDataItem("");
  reader.SetSublevel(level);
  reader.Open();
  reader.GotoIndex(1);
  TResult r;
  const int32_t columns = reader.ColumnCount();
  while (reader.HasNext()) {
    for (int32_t c = 0; c < columns; ++c) r.Bytes += int64_t(reader.ColumnValue(c).size());
    ++r.Rows;
    reader.Next();
  }
  reader.Close();
  r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.PeakMiB = PeakMemoryMiB();
  return r;
}

void Report(const char* name, const std::string& file, const TResult& r) {
  const double mb = double(FileSize(file)) / 1e6;
  std::printf("%-34s %8.1f MB in %7.2f s  %8.1f MB/s  %10lld rows  peak RSS %7.1f MiB\n", name, mb, r.Seconds,
              mb / r.Seconds, static_cast<long long>(r.Rows), r.PeakMiB);
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t mib = argc > 1 ? std::atoll(argv[1]) : 1024;
  const std::string folder = argc > 2 ? argv[2] : "/tmp";
  const bool keep = argc > 3 && std::string(argv[3]) == "keep";
  try {
    const int64_t smallMiB = mib / 16 > 0 ? mib / 16 : 1;
    const std::string small = MakeFile(folder, smallMiB);
    const std::string large = MakeFile(folder, mib);
    std::printf("one object per line, %lld MiB and %lld MiB files\n", static_cast<long long>(smallMiB),
                static_cast<long long>(mib));
    // The line count that opening takes is cached per file; take it first so
    // that the runs compare reading alone.
    ReadJson(small, 1);
    Report("lines (TBlockTextReader), small", small, ReadLines(small));
    Report("TJsonReader Sublevel 1, small", small, ReadJson(small, 1));
    Report("TJsonReader Sublevel 3, small", small, ReadJson(small, 3));
    ReadLines(large);
    const auto countStart = std::chrono::steady_clock::now();
    const int64_t lineCount = TFileLineCountCache::GetLineCount(large);
    std::printf("%-34s %lld lines in %.2f s (once per file, cached)\n", "line count on opening",
                static_cast<long long>(lineCount),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - countStart).count());
    const TResult lines = ReadLines(large);
    Report("lines (TBlockTextReader)", large, lines);
    const TResult level1 = ReadJson(large, 1);
    Report("TJsonReader Sublevel 1", large, level1);
    const TResult level3 = ReadJson(large, 3);
    Report("TJsonReader Sublevel 3", large, level3);
    if (!keep) {
      std::remove(small.c_str());
      std::remove(large.c_str());
    }
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  return 0;
}
