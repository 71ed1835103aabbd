#pragma once
// Timing and peak-memory scaffolding shared by the benchmark drivers.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace benchsupport {

// A "VmRSS"- or "VmHWM"-style field of /proc/self/status in KiB; -1 when
// missing.
inline long ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// Wall-clock seconds on a steady clock.
inline double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds since a point of the steady clock.
inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// User + system time of this process; the machine may be shared, so CPU time
// is the steadier figure.
inline double CpuNow() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of the calling thread alone: with work handed to helper threads,
// the time on the caller's critical path.
inline double ThreadCpuNow() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Writes a generated file: head, then record(0), record(1), ... until at
// least targetBytes are written, then tail. record(n) gives the bytes of
// record n. Returns the number of records.
template <class F>
int64_t GenerateFile(const std::string& path, std::string_view head, std::string_view tail, int64_t targetBytes,
                     F record) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(head.data(), 1, head.size(), f);
  int64_t written = 0, records = 0;
  while (written < targetBytes) {
    const std::string_view bytes = record(records);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    written += static_cast<int64_t>(bytes.size());
    ++records;
  }
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fclose(f);
  return records;
}

// Runs work() in a child process, so the peak resident size is its own, and
// hands back its result (a trivially copyable struct with the fields Ok and
// PeakKb). Ok is false when the child threw or died.
template <class TResult, class F>
TResult RunInChild(F work) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    TResult r{};
    try {
      r = work();
      r.Ok = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "failed: %s\n", e.what());
    }
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  TResult r{};
  if (read(fds[0], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) r.Ok = false;
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.PeakKb = usage.ru_maxrss;
  return r;
}

// One run of a workbook benchmark, as RunInChild hands it back.
struct TCellRun {
  bool Ok;
  long PeakKb;
  double Seconds;
  double Cells;
};

// Times TBook::ReadFile alone, then counts the cells of every sheet.
template <class TBook>
TCellRun LoadWorkbook(const std::string& file) {
  TCellRun r{};
  const double t0 = Now();
  TBook book;
  book.ReadFile(file);
  r.Seconds = Now() - t0;
  int64_t cells = 0;
  for (int i = 0; i < book.GetCount(); ++i) {
    auto* store = book.GetItems(i)->Cells();
    for (bool row = store->BeginIterate(0); row; row = store->NextRow())
      while (store->NextCell()) ++cells;
  }
  r.Cells = static_cast<double>(cells);
  return r;
}

// Times a TReader over a TObject back end reading one sheet without a header
// row: Open, then Next and every ColumnValue; counts the non-empty values.
template <class TReader, class TObject>
TCellRun ReadSheet(const std::string& file, const std::string& sheet) {
  TCellRun r{};
  const double t0 = Now();
  TReader reader(std::make_unique<TObject>());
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
  r.Seconds = Now() - t0;
  r.Cells = static_cast<double>(cells);
  return r;
}

// Prints "<run> <seconds> <cells> <peak KB>", or "<run> failed".
inline void PrintCellRun(const char* name, const TCellRun& r) {
  if (!r.Ok) {
    std::printf("%s failed\n", name);
    return;
  }
  std::printf("%s %.4f %.0f %ld\n", name, r.Seconds, r.Cells, r.PeakKb);
}

}  // namespace benchsupport
