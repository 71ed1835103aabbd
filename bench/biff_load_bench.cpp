// Loads a generated BIFF8 workbook (65,536 rows x 20 columns: RK, MULRK and
// NUMBER cells, dates under formats, texts from an SST of 100,000 strings)
// into a fresh workbook model, plain and RC4-encrypted. As the reference, the
// same workbook stream is walked record by record through TXLSStream alone
// (headers and data read, decrypted where the file is encrypted): the floor
// under any reader of the format. Each load runs in a child process, so its
// peak resident size is its own. Each figure is the best of five runs; the
// machine may be shared, so CPU seconds are given beside wall seconds.
// Run: build/bench/biff_load_bench [rows]   (files go to $TMPDIR/brindlecast-biff-bench)
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "excel/BIFF5.h"
#include "excel/XLSBookClasses5.h"
#include "excel/XLSStream5.h"
#include "excel/Xw12DataWorksheet5.h"
#include "excel/Xw12Manager5.h"

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double Seconds;
  double Cpu;
  double Cells;
  double StoreMB;
};

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind('/')) + "/..";
}

int64_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

TResult LoadModel(const std::string& path) {
  TResult r{};
  const double t0 = benchsupport::Now(), c0 = benchsupport::CpuNow();
  TXLSErrorManager errors;
  TXLSClassFactoryImpl factory;
  TXw12Manager manager(&factory, &errors);
  manager.CreateModel();
  TBIFF5 biff(&manager);
  biff.SetFileName(path);
  biff.LoadFromFile();
  r.Seconds = benchsupport::Now() - t0;
  r.Cpu = benchsupport::CpuNow() - c0;
  const TXLSAreaRec used = manager.Worksheets->GetItems(0)->Cells->CellExtent();
  r.Cells = static_cast<double>(used.Row2 + 1) * (used.Col2 + 1);
  r.StoreMB = static_cast<double>(manager.Worksheets->GetItems(0)->Cells->AllocatedBytes()) / 1048576.0;
  return r;
}

TResult WalkStream(const std::string& path) {
  TResult r{};
  const double t0 = benchsupport::Now(), c0 = benchsupport::CpuNow();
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

  std::printf("%-26s %10s %10s %14s %10s %12s %14s\n", "run", "seconds", "CPU s", "cells/s", "MB/s", "peak MB",
              "peak/file");
  double plainLoad = 0, rc4Load = 0, plainCpu = 0, rc4Cpu = 0;
  for (const auto& [label, path] : {std::pair{"plain", plain}, std::pair{"RC4", rc4}}) {
    const double mb = static_cast<double>(FileSize(path)) / 1e6;
    for (int pass = 0; pass < 2; ++pass) {
      const bool model = pass == 0;
      TResult kept{};
      double bestCpu = 1e300;
      for (int rep = 0; rep < 5; ++rep) {
        TResult r = benchsupport::RunInChild<TResult>([&] { return model ? LoadModel(path) : WalkStream(path); });
        if (!r.Ok) return 1;
        bestCpu = std::min(bestCpu, r.Cpu);
        if (rep == 0 || r.Seconds < kept.Seconds) kept = r;
      }
      kept.Cpu = bestCpu;
      const std::string name = std::string(model ? "model load, " : "stream walk (ref), ") + label;
      std::printf("%-26s %10.3f %10.3f %14.0f %10.1f %12.1f %14.2f\n", name.c_str(), kept.Seconds, kept.Cpu,
                  model ? kept.Cells / kept.Seconds : 0.0, mb / kept.Seconds, kept.PeakKb / 1024.0,
                  kept.PeakKb / 1024.0 / (mb / 1.048576));
      if (model) std::printf("%-26s %10s %10s %14s %10s %12.1f  (cell store alone)\n", "", "", "", "", "", kept.StoreMB);
      if (model) {
        const bool isPlain = label == std::string("plain");
        (isPlain ? plainLoad : rc4Load) = kept.Seconds;
        (isPlain ? plainCpu : rc4Cpu) = kept.Cpu;
      }
    }
  }
  std::printf("decryption adds %.0f %% to the model load (%.0f %% of its CPU time)\n", (rc4Load / plainLoad - 1) * 100,
              (rc4Cpu / plainCpu - 1) * 100);
  return 0;
}
