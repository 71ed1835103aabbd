// A one-file session run end to end (session, convert item, converter, text
// reader) into a writer that only counts, side by side with the bare text
// reader reading the same values: the session adds its per-item work only.
#include "SessionBench.h"

using namespace sessionbench;
using benchsupport::Seconds;

namespace {
constexpr int Rows = 1000000;
}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-session-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "rows.csv").string();
  WriteRows(file, Rows);
  const double megabytes = double(std::filesystem::file_size(file)) / 1e6;

  // Reference: the text reader alone.
  auto start = std::chrono::steady_clock::now();
  size_t refBytes = 0;
  {
    TTxtReader reader;
    reader.SetEncodingName("UTF-8");
    reader.SetDelimiter(U',');
    reader.SetQuoteChar(U'"');
    reader.SetHasHeader(true);
    reader.SetFileName(file);
    reader.Open();
    const int32_t columns = reader.ColumnCount();
    for (reader.GotoIndex(1); reader.HasNext(); reader.Next())
      for (int32_t c = 0; c < columns; ++c) refBytes += reader.FilteredValue(c).size();
    reader.Close();
  }
  const double refSeconds = Seconds(start);

  const TRunResult run = RunCountingSession(file);
  const double runSeconds = run.Seconds;

  std::printf("file: %d rows, %.1f MB\n", Rows, megabytes);
  std::printf("text reader alone:  %8.1f MB/s  %10.0f rows/s  (%zu value bytes)\n", megabytes / refSeconds,
              Rows / refSeconds, refBytes);
  std::printf("session run:        %8.1f MB/s  %10.0f rows/s  (%zu value bytes, %zu records, %s)\n",
              megabytes / runSeconds, Rows / runSeconds, run.Bytes, run.Records, run.Ok ? "ok" : "failed");
  std::filesystem::remove_all(dir);
  return run.Ok && run.Records == size_t(Rows) ? 0 : 1;
}
