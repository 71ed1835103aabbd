// Stores 1,000,000 rows x 20 columns (small integers, doubles and shared
// string indexes, each with a cell format) in column order in the compact
// cell store, then finds every cell again. As the reference, the same values
// go into and out of a flat preallocated array of 16-byte records, what a
// plain in-memory table would use. Reports cells/s of both steps for both
// stores and bytes per cell against the encoded size of the row vectors.
// Run: build/bench/cellstore_bench [rows]
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench/BenchSupport.h"
#include "excel/model/XLSCellMMU5.h"

namespace {

constexpr int kCols = 20;

double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The value of a cell: kind by column (integer, double, string index).
struct Values {
  std::vector<double> Doubles;
  explicit Values(int n) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    for (int i = 0; i < n; ++i) Doubles.push_back(d(rng));
  }
  static int Kind(int col) { return col % 3; }
  static int Int(int row, int col) { return (row * 7 + col) % 100; }
  double Double(int row, int col) const { return Doubles[static_cast<size_t>((row * 13 + col) & 4095)]; }
  static int Str(int row, int col) { return (row * 31 + col) % 1000; }
  static int XF(int col) { return 1 + col % 4; }
};

// The reference: one 16-byte record per cell.
struct FlatCell {
  uint8_t Kind;
  uint8_t Pad;
  uint16_t XF;
  int32_t Int;
  double Float;
};
static_assert(sizeof(FlatCell) == 16);

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const double cells = static_cast<double>(rows) * kCols;
  Values values(4096);

  TXw12DataStyleSheet styles;
  for (int i = 0; i < 4; ++i) styles.CellXFs->Add();
  TXw12DataSST sst(&styles);
  for (int i = 0; i < 1000; ++i) sst.AddString("text " + std::to_string(i));
  sst.AfterRead();

  // --- the cell store ---
  double storeSeconds, findSeconds;
  double checksum = 0;
  int64_t encoded, allocated;
  {
    TXLSCellMMU store(0, &styles, &sst);
    double t0 = CpuNow();
    for (int r = 0; r < rows; ++r) {
      store.SelectRow(r);
      for (int c = 0; c < kCols; ++c) {
        switch (Values::Kind(c)) {
          case 0: store.StoreFloat(c, r, Values::Int(r, c), Values::XF(c)); break;
          case 1: store.StoreFloat(c, r, values.Double(r, c), Values::XF(c)); break;
          default: store.StoreStringIndex(c, r, Values::Str(r, c), Values::XF(c)); break;
        }
      }
    }
    storeSeconds = CpuNow() - t0;
    encoded = store.EncodedBytes();
    allocated = store.AllocatedBytes();

    t0 = CpuNow();
    TXLSCellRef ref;
    int64_t missing = 0;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kCols; ++c) {
        if (!store.FindCell(c, r, ref)) {
          ++missing;
          continue;
        }
        checksum += Values::Kind(c) == 2 ? store.GetStringIndex(ref) : TXLSCellMMU::GetFloat(ref);
        checksum += TXLSCellMMU::GetXF(ref);
      }
    findSeconds = CpuNow() - t0;
    if (missing) {
      std::fprintf(stderr, "%lld cells missing\n", static_cast<long long>(missing));
      return 1;
    }
  }

  // --- the reference: a flat array of 16-byte records ---
  double flatStoreSeconds, flatFindSeconds, flatChecksum = 0;
  {
    double t0 = CpuNow();
    std::vector<FlatCell> flat(static_cast<size_t>(cells));
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kCols; ++c) {
        FlatCell& cell = flat[static_cast<size_t>(r) * kCols + c];
        cell.Kind = static_cast<uint8_t>(Values::Kind(c));
        cell.XF = static_cast<uint16_t>(Values::XF(c));
        switch (cell.Kind) {
          case 0: cell.Float = Values::Int(r, c); break;
          case 1: cell.Float = values.Double(r, c); break;
          default: cell.Int = Values::Str(r, c); break;
        }
      }
    flatStoreSeconds = CpuNow() - t0;
    t0 = CpuNow();
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const FlatCell& cell = flat[static_cast<size_t>(r) * kCols + c];
        flatChecksum += cell.Kind == 2 ? cell.Int : cell.Float;
        flatChecksum += cell.XF;
      }
    flatFindSeconds = CpuNow() - t0;
  }

  std::printf("cells: %.0f (%d rows x %d columns; integers, doubles, string indexes, each with a format)\n", cells,
              rows, kCols);
  std::printf("%-28s %14s %14s %12s\n", "", "store Mcells/s", "find Mcells/s", "bytes/cell");
  std::printf("%-28s %14.1f %14.1f %12.2f\n", "cell store", cells / storeSeconds / 1e6, cells / findSeconds / 1e6,
              static_cast<double>(allocated) / cells);
  std::printf("%-28s %14.1f %14.1f %12.2f\n", "flat 16-byte records (ref.)", cells / flatStoreSeconds / 1e6,
              cells / flatFindSeconds / 1e6, 16.0);
  std::printf("encoded size of the row vectors: %.2f bytes/cell; the store holds %.1f%% more\n",
              static_cast<double>(encoded) / cells, 100.0 * (static_cast<double>(allocated) / encoded - 1));
  std::printf("checksums: %s\n", checksum == flatChecksum ? "equal" : "DIFFER");
  return checksum == flatChecksum ? 0 : 1;
}
