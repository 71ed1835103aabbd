// Throughput of the record loop itself: an in-memory reader handing out
// views of generated values and a writer that only sums their lengths, so
// what is measured is the converter's per-record and per-value overhead.
// A plain copy loop over the same data is timed beside it as the reference.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/UConvertItem.h"
#include "core/UGridDataConverter.h"
#include "core/UStringList.h"

namespace {

// Times a TGridDataConverter run from a reader that repeats one fixed record into a writer that
// adds up lengths, then drives the same reader by hand into a second writer. Reader, writer and
// item are joined in main by plain pointers to stack objects. Both passes number records from 1,
// and the exit code is 0 only if both writers counted as many records as were asked for.
constexpr int kColumns = 10;

class TGeneratedReader : public TDataReader {
 public:
  explicit TGeneratedReader(int32_t rows) : FRows(rows) {
    for (int c = 0; c < kColumns; ++c) {
      FNames.push_back("column" + std::to_string(c));
      // The ten values take 12, 15 and eight times 16 bytes, 155 per record; column 1 holds
      // value-7919-text. They do not change after construction, so the views from ColumnValue stay
      // valid while the reader lives.
      FValues.push_back("value-" + std::to_string(c * 7919) + "-text");
    }
  }
  void Open() override {}
  void Close() override {}
  void GotoIndex(int32_t index) override { FRecNo = index; }
  // Record numbers start at 1: with FRows 3 the records 1, 2 and 3 are served and the answer turns
  // false at 4.
  bool HasNext() override { return FRecNo <= FRows; }
  void Next() override { ++FRecNo; }
  std::string ColumnName(int32_t index) override { return FNames[size_t(index)]; }
  std::string_view ColumnValue(int32_t index) override { return FValues[size_t(index)]; }
  int32_t RowCount() override { return FRows; }
  int32_t ColumnCount() override { return kColumns; }
  std::string GetDesc() override { return "generated"; }
  std::string GetBadFileName() override { return std::string(); }
  size_t RecordBytes() const {
    size_t n = 0;
    for (const auto& v : FValues) n += v.size();
    return n;
  }

 private:
  int32_t FRows;
  TStringList FNames, FValues;
};

class TSummingWriter : public TDataWriter {
 public:
  TSummingWriter() : FColumns(kColumns, "f") {}
  const TStringList& Columns() override { return FColumns; }
  void SetValue(int32_t, std::string_view value) override { Bytes += value.size(); }
  void Write() override { ++Records; }
  size_t Bytes = 0, Records = 0;

 private:
  TStringList FColumns;
};

class TBenchItem : public TConvertItem {
 public:
  TBenchItem(TDataReader* r, TDataWriter* w) {
    FDataReader = r;
    FDataWriter = w;
  }
  int32_t ErrorsToAllow() override { return 0; }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  int32_t rows = argc > 1 ? std::atoi(argv[1]) : 2000000;
  TGeneratedReader reader(rows);
  TSummingWriter writer;
  TBenchItem item(&reader, &writer);
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  size_t progress = 0;
  converter.ConvertStatus().OnProgress = [&](TConvertStatus&) { ++progress; };

  auto t0 = std::chrono::steady_clock::now();
  converter.Execute();
  double loop = Seconds(std::chrono::steady_clock::now() - t0);

  // Reference: the same values copied by a bare loop.
  TSummingWriter reference;
  auto t1 = std::chrono::steady_clock::now();
  // The converter may have left the shared reader past its last record, where HasNext is false and
  // this loop would copy nothing.
  reader.GotoIndex(1);
  while (reader.HasNext()) {
    for (int c = 0; c < kColumns; ++c) reference.SetValue(c, reader.FilteredValue(c));
    reference.Write();
    reader.Next();
  }
  double bare = Seconds(std::chrono::steady_clock::now() - t1);

  // Both rates use this figure, since both passes deliver the same values: 2,000,000 records make
  // 310,000,000 bytes, about 295.6 MB.
  double mb = double(writer.Bytes) / (1024.0 * 1024.0);
  std::printf("records: %zu (%d columns, %zu bytes each), progress events: %zu\n", writer.Records,
              kColumns, reader.RecordBytes(), progress);
  std::printf("converter loop: %.3f s, %.0f records/s, %.1f MB/s\n", loop, writer.Records / loop,
              mb / loop);
  std::printf("bare copy loop: %.3f s, %.0f records/s, %.1f MB/s\n", bare, reference.Records / bare,
              mb / bare);
  return writer.Records == size_t(rows) && reference.Records == size_t(rows) ? 0 : 1;
}
