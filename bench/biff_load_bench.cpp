// Loads a generated BIFF8 workbook (65,536 rows x 20 columns: RK, MULRK and
// NUMBER cells, dates under formats, texts from an SST of 100,000 strings)
// into a fresh workbook model, plain and RC4-encrypted. As the reference, the
// same workbook stream is walked record by record through TXLSStream alone
// (headers and data read, decrypted where the file is encrypted): the floor
// under any reader of the format. Each load runs in a child process, so its
// peak resident size is its own. Each figure is the best of seven runs. The
// machine may be shared, so CPU seconds are given beside wall seconds: of the
// whole process, and of the loading thread alone (RC4 keystreams of large
// streams are made ahead on a helper thread, off the loading thread's path).
// Run: build/bench/biff_load_bench [rows]   (files go to $TMPDIR/brindlecast-biff-bench)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "excel/xls/BIFF5.h"
#include "excel/book/XLSBookClasses5.h"
#include "excel/xls/XLSStream5.h"
#include "excel/model/Xw12DataWorksheet5.h"
#include "excel/model/Xw12Manager5.h"

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;
  double Cpu;
  double ThreadCpu;
  double Cells;
  double StoreMB;
};

// The source tree: from this file's path, which the compiler may have been
// given relative to the build tree (the compiler cache's base directory
// does that); the program lies in <build tree>/bench/.
std::string SourceDir() {
  std::filesystem::path file = __FILE__;
  if (file.is_relative()) file = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / file;
  return std::filesystem::weakly_canonical(file.parent_path() / "..").string();
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

TResult LoadModel(const std::string& path) {
  TResult r{};
  const double t0 = benchsupport::Now(), c0 = benchsupport::CpuNow(), tc0 = benchsupport::ThreadCpuNow();
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  TXw12Manager manager(&factory, &errors);
  manager.CreateModel();
  TBIFF5 biff(&manager);
  biff.SetFileName(path);
  biff.LoadFromFile();
  r.Seconds = benchsupport::Now() - t0;
  r.Cpu = benchsupport::CpuNow() - c0;
  r.ThreadCpu = benchsupport::ThreadCpuNow() - tc0;
  const TXLSAreaRec used = manager.Worksheets->GetItems(0)->Cells->CellExtent();
  r.Cells = static_cast<double>(used.Row2 + 1) * (used.Col2 + 1);
  r.StoreMB = static_cast<double>(manager.Worksheets->GetItems(0)->Cells->AllocatedBytes()) / 1048576.0;
  return r;
}

TResult WalkStream(const std::string& path) {
  TResult r{};
  const double t0 = benchsupport::Now(), c0 = benchsupport::CpuNow(), tc0 = benchsupport::ThreadCpuNow();
  TXLSStream s;
  s.OpenRead(path);
  s.Seek(0, 0);
  std::vector<uint8_t> buf(0x10000);
  TBIFFHeader h;
  double records = 0;
  while (s.ReadHeader(h) == 4) {
    if ((h.RecID & 0xFF) == 0x09) s.ReadBOF(buf.data(), h.Length);
    else s.Read(buf.data(), h.Length);
    if (h.RecID == 0x002F) s.SetPassword(buf.data(), h.Length, "VelvetSweatshop");
    ++records;
  }
  r.Seconds = benchsupport::Now() - t0;
  r.Cpu = benchsupport::CpuNow() - c0;
  r.ThreadCpu = benchsupport::ThreadCpuNow() - tc0;
  r.Cells = records;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 65536;
  const char* tmp = std::getenv("TMPDIR");
  const std::string dir = std::string(tmp ? tmp : "/tmp") + "/brindlecast-biff-bench";
  const std::string plain = dir + "/biff_bench_plain.xls", rc4 = dir + "/biff_bench_rc4.xls";
  const std::string gen = "python3 '" + SourceDir() + "/bench/biff_load_gen.py' '" + dir + "' " + std::to_string(rows);
  std::printf("generating: %s\n", gen.c_str());
  if (std::system(gen.c_str()) != 0) return 1;

  // The four runs take turns, round after round, so a busy spell of the
  // machine falls on all of them alike; each keeps its best figures.
  struct TRun {
    const char* Name;
    std::string Path;
    bool Model;
    TResult Best{};
    double BestCpu = 1e300, BestThread = 1e300;
  };
  TRun runs[] = {{"model load, plain", plain, true},
                 {"stream walk (ref), plain", plain, false},
                 {"model load, RC4", rc4, true},
                 {"stream walk (ref), RC4", rc4, false}};
  constexpr int Rounds = 7;
  for (int round = 0; round < Rounds; ++round) {
    for (TRun& run : runs) {
      const TResult r =
          benchsupport::RunInChild<TResult>([&] { return run.Model ? LoadModel(run.Path) : WalkStream(run.Path); });
      if (!r.Ok) return 1;
      run.BestCpu = std::min(run.BestCpu, r.Cpu);
      run.BestThread = std::min(run.BestThread, r.ThreadCpu);
      if (round == 0 || r.Seconds < run.Best.Seconds) run.Best = r;
    }
  }

  std::printf("%-26s %8s %8s %10s %12s %8s %8s %9s\n", "run", "seconds", "CPU s", "thread s", "cells/s", "MB/s",
              "peak MB", "peak/file");
  for (const TRun& run : runs) {
    const double mb = static_cast<double>(FileSize(run.Path)) / 1e6;
    const TResult& r = run.Best;
    std::printf("%-26s %8.3f %8.3f %10.3f %12.0f %8.1f %8.1f %9.2f\n", run.Name, r.Seconds, run.BestCpu,
                run.BestThread, run.Model ? r.Cells / r.Seconds : 0.0, mb / r.Seconds, r.PeakKb / 1024.0,
                r.PeakKb / 1024.0 / (mb / 1.048576));
    if (run.Model) std::printf("%-26s %8s %8s %10s %12s %8s %8.1f  (cell store alone)\n", "", "", "", "", "", "", r.StoreMB);
  }
  const TRun &plainLoad = runs[0], &rc4Load = runs[2];
  std::printf("decryption adds to the model load: %.0f %% wall time, %.0f %% loading-thread CPU, %.0f %% process CPU\n",
              (rc4Load.Best.Seconds / plainLoad.Best.Seconds - 1) * 100,
              (rc4Load.BestThread / plainLoad.BestThread - 1) * 100, (rc4Load.BestCpu / plainLoad.BestCpu - 1) * 100);
  return 0;
}
