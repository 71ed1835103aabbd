// Throughput and memory of the delimited-text reader on a generated CSV of
// 1 GiB (10 columns, mixed quoted fields, some with line breaks), read the
// way the converter reads it: Next and every ColumnValue. The same file with
// one unclosed quote near its start is read beside it (once with the file's
// later quotes, once with no quote after it), and line counting and a plain
// read of the file are measured for reference.
//
// Usage: txt_reader_bench [size in MiB] [folder]   (default 1024 MiB in /tmp)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/ULog.h"
#include "sources/UBlockTextReader.h"
#include "sources/UTxtReader.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU time of the process: on a busy machine it shows what one core does.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Peak resident memory since the last ResetPeak, in MiB.
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double PeakMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  }
  return -1;
}

enum class TQuoting {
  Clean,
  // Clean, ASCII alone but for one Windows-1252 row at the end: "Auto
  // Detect" takes its head for UTF-8 and turns to Windows-1252 there.
  AsciiThenAnsi,
  Unclosed,        // row 10 opens a quote of its own; later quotes pair with it
  NeverClosed,     // row 10 opens a quote and no quote follows in the file
};

// Writes rows until the file holds `bytes`.
void Generate(const std::string& file, int64_t bytes, TQuoting quoting) {
  const bool unclosed = quoting != TQuoting::Clean;
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) {
    std::perror(file.c_str());
    std::exit(1);
  }
  std::string buf;
  buf.reserve(8 << 20);
  buf = "id,name,city,amount,date,comment,code,flag,note,tail\r\n";
  int64_t written = 0;
  static const char* const cities[] = {"Berlin", "Köln", "São Paulo", "Zürich", "Lyon"};
  static const char* const asciiCities[] = {"Berlin", "Koeln", "Sao Paulo", "Zuerich", "Lyon"};
  const bool ascii = quoting == TQuoting::AsciiThenAnsi;
  char num[64];
  for (int64_t row = 1; written + int64_t(buf.size()) < bytes; ++row) {
    std::snprintf(num, sizeof num, "%lld", static_cast<long long>(row));
    const bool quotes = !(quoting == TQuoting::NeverClosed && row > 10);
    buf += num;
    buf += quotes ? ",\"Smith, John " : ",Smith John ";
    buf += num;
    buf += quotes ? "\"," : ",";
    buf += ascii ? asciiCities[row % 5] : cities[row % 5];
    std::snprintf(num, sizeof num, ",%lld.%02lld,2015-03-%02lld 10:11:12,",
                  static_cast<long long>(row % 100000), static_cast<long long>(row % 100),
                  static_cast<long long>(row % 28 + 1));
    buf += num;
    if (unclosed && row == 10)
      buf += "\"this quote is never closed";
    else
      buf += quotes ? "\"said \"\"hello\"\" twice\"" : "said hello twice";
    buf += ",X";
    buf += std::to_string(row % 977);
    buf += row % 2 ? ",true," : ",false,";
    if (row % 50 == 0 && quotes)
      buf += "\"first line\r\nsecond line\"";
    else
      buf += "plain text note";
    buf += ",end\r\n";
    if (buf.size() >= (4u << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), out);
      written += int64_t(buf.size());
      buf.clear();
    }
  }
  if (ascii) buf += "0,Jos\xE9,K\xF6ln,1.00,2015-03-01 10:11:12,\x93late\x94 \x80,X0,true,plain text note,end\r\n";
  std::fwrite(buf.data(), 1, buf.size(), out);
  std::fclose(out);
}

struct ReadResult {
  int64_t Records = 0;
  int64_t ValueBytes = 0;
  double Seconds = 0;
  double Cpu = 0;
  double PeakMiB = 0;
};

ReadResult ReadThroughReader(const std::string& file, const char* encoding = "UTF-8") {
  ResetPeak();
  ReadResult r;
  auto start = Clock::now();
  double cpu = CpuSeconds();
  TTxtReader reader;
  reader.SetFileName(file);
  reader.SetEncodingName(encoding);
  reader.SetDelimiter(U',');
  reader.SetQuoteChar(U'"');
  reader.SetHasHeader(true);
  reader.SetMultiLine(true);
  reader.Open();
  reader.GotoIndex(1);
  const int32_t columns = reader.ColumnCount();
  while (reader.HasNext()) {
    for (int32_t c = 0; c < columns; ++c) r.ValueBytes += int64_t(reader.ColumnValue(c).size());
    ++r.Records;
    reader.Next();
  }
  reader.Close();
  r.Seconds = Seconds(start);
  r.Cpu = CpuSeconds() - cpu;
  r.PeakMiB = PeakMiB();
  return r;
}

double PlainReadSeconds(const std::string& file) {
  auto start = Clock::now();
  int fd = ::open(file.c_str(), O_RDONLY);
  std::string buf(8 << 20, '\0');
  while (::read(fd, buf.data(), buf.size()) > 0) {
  }
  ::close(fd);
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  int64_t mib = argc > 1 ? std::atoll(argv[1]) : 1024;
  std::string folder = argc > 2 ? argv[2] : "/tmp";
  const int64_t bytes = mib << 20;
  const std::string clean = folder + "/brindlecast-txt-bench-" + std::to_string(::getpid()) + ".csv";
  const std::string unclosed = folder + "/brindlecast-txt-bench-" + std::to_string(::getpid()) + "-open.csv";
  const std::string neverClosed = folder + "/brindlecast-txt-bench-" + std::to_string(::getpid()) + "-never.csv";

  std::printf("generating 3 x %lld MiB in %s ...\n", static_cast<long long>(mib), folder.c_str());
  Generate(clean, bytes, TQuoting::Clean);
  Generate(unclosed, bytes, TQuoting::Unclosed);
  Generate(neverClosed, bytes, TQuoting::NeverClosed);
  const double mb = double(bytes) / 1e6;

  // Warm the page cache the same way for every run.
  PlainReadSeconds(clean);
  PlainReadSeconds(unclosed);
  PlainReadSeconds(neverClosed);

  double plain = PlainReadSeconds(clean);
  std::printf("%-34s %9.1f MB/s\n", "plain read() of the file", mb / plain);

  auto start = Clock::now();
  double cpu = CpuSeconds();
  int64_t lines = CountFileLine(clean);
  double counting = Seconds(start);
  cpu = CpuSeconds() - cpu;
  std::printf("%-34s %9.2f GB/s  (%.2f GB/s of CPU time; %lld lines)\n", "line counting", mb / 1000 / counting,
              mb / 1000 / cpu, static_cast<long long>(lines));

  ReadResult r = ReadThroughReader(clean);
  std::printf("%-34s %9.1f MB/s  (%.1f MB/s of CPU time)  peak RSS %.1f MiB  (%lld records, %lld value bytes)\n",
              "TTxtReader, clean file", mb / r.Seconds, mb / r.Cpu, r.PeakMiB, static_cast<long long>(r.Records),
              static_cast<long long>(r.ValueBytes));

  ReadResult a = ReadThroughReader(clean, "Auto Detect");
  std::printf("%-34s %9.1f MB/s  (%.1f MB/s of CPU time)  peak RSS %.1f MiB  (%lld records)\n",
              "TTxtReader, clean file, Auto Detect", mb / a.Seconds, mb / a.Cpu, a.PeakMiB,
              static_cast<long long>(a.Records));
  {
    // ASCII to its last row, which is Windows-1252: read as "Auto Detect"
    // takes it, and as Windows-1252 named.
    const std::string asciiFile = folder + "/brindlecast-txt-bench-" + std::to_string(::getpid()) + "-ascii.csv";
    Generate(asciiFile, bytes, TQuoting::AsciiThenAnsi);
    PlainReadSeconds(asciiFile);
    for (const char* encoding : {"Auto Detect", "Ansi"}) {
      ReadResult w = ReadThroughReader(asciiFile, encoding);
      std::printf("%-34s %9.1f MB/s  (%.1f MB/s of CPU time)  peak RSS %.1f MiB  (%lld records)\n",
                  (std::string("ASCII, 1252 last row, ") + encoding).c_str(), mb / w.Seconds, mb / w.Cpu, w.PeakMiB,
                  static_cast<long long>(w.Records));
    }
    std::remove(asciiFile.c_str());
  }

  ReadResult u = ReadThroughReader(unclosed);
  std::printf("%-34s %9.1f MB/s  (%.1f MB/s of CPU time)  peak RSS %.1f MiB  (%lld records)\n",
              "TTxtReader, one unclosed quote", mb / u.Seconds, mb / u.Cpu, u.PeakMiB,
              static_cast<long long>(u.Records));

  // Without quotes after it, the open quote would take in the whole file; the
  // reader gives up joining at its record size limit and reads on.
  ReadResult v = ReadThroughReader(neverClosed);
  std::printf("%-34s %9.1f MB/s  (%.1f MB/s of CPU time)  peak RSS %.1f MiB  (%lld records)\n",
              "TTxtReader, quote never closed", mb / v.Seconds, mb / v.Cpu, v.PeakMiB,
              static_cast<long long>(v.Records));

  std::remove(clean.c_str());
  std::remove(unclosed.c_str());
  std::remove(neverClosed.c_str());
  return 0;
}
