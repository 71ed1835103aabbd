// Throughput of the delimited-text writer (the bad-rows file and the file
// destination), side by side with a reference that writes the same bytes
// preformatted with one fwrite per line.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/UTxtWriter.h"

namespace {

constexpr int Rows = 1000000;
constexpr int Columns = 10;

std::string Value(int row, int column) {
  switch (column % 4) {
    case 0: return std::to_string(row);
    case 1: return "name " + std::to_string(row % 977) + " \"quoted\"";
    case 2: return "2024-03-" + std::to_string(1 + row % 28);
    default: return std::to_string(row * 0.25);
  }
}

using benchsupport::Seconds;

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-txtwriter-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "out.csv").string();
  // The values of a few distinct rows, reused so that producing them costs nothing.
  std::vector<std::vector<std::string>> values(64, std::vector<std::string>(Columns));
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < Columns; ++c) values[r][c] = Value(r, c);

  TTxtWriter writer;
  writer.SetEncoding("UTF-8 + BOM");
  writer.SetFileName(file);
  TStringList names;
  for (int c = 0; c < Columns; ++c) names.push_back("c" + std::to_string(c));
  writer.SetColumns(names);
  writer.SetHasHeader(true);
  auto start = std::chrono::steady_clock::now();
  writer.BeforeWork();
  for (int r = 0; r < Rows; ++r) {
    writer.BeginRecord();
    const auto& row = values[r % 64];
    for (int c = 0; c < Columns; ++c) writer.SetValue(c, row[c]);
    writer.Write();
  }
  writer.AfterWork();
  const double writerSeconds = Seconds(start);
  const double bytes = double(std::filesystem::file_size(file));

  // Reference: the same lines, preformatted, one fwrite each.
  std::vector<std::string> lines(64);
  for (int r = 0; r < 64; ++r) {
    for (int c = 0; c < Columns; ++c) {
      lines[r] += writer.QuoteText(values[r][c]);
      if (c + 1 < Columns) lines[r] += ",";
    }
    lines[r] += "\r\n";
  }
  start = std::chrono::steady_clock::now();
  FILE* out = std::fopen((dir / "ref.csv").c_str(), "wb");
  for (int r = 0; r < Rows; ++r) std::fwrite(lines[r % 64].data(), 1, lines[r % 64].size(), out);
  std::fclose(out);
  const double refSeconds = Seconds(start);

  std::printf("rows: %d x %d columns, %.1f MB\n", Rows, Columns, bytes / 1e6);
  std::printf("TTxtWriter:           %8.1f MB/s  %10.0f rows/s\n", bytes / 1e6 / writerSeconds, Rows / writerSeconds);
  std::printf("reference (fwrite):   %8.1f MB/s  %10.0f rows/s\n", bytes / 1e6 / refSeconds, Rows / refSeconds);
  std::filesystem::remove_all(dir);
  return 0;
}
