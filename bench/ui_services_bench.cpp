// The record loop lets window events through after every record. This runs
// the session of session_run_bench (1,000,000 rows into a counting writer)
// with the headless services and with the Qt services on an offscreen
// application, and prints records/s of both and their ratio.
#include <QApplication>
#include <cstdlib>

#include "SessionBench.h"
#include "core/UUIServices.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UQtUIServices.h"

using namespace sessionbench;

int main(int argc, char** argv) {
  constexpr int Rows = 1000000;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TBrindlecastApplication app(argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-ui-services-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "rows.csv").string();
  WriteRows(file, Rows);

  // Each twice, alternating, the better run of each counts.
  double headless = 0, windowed = 0;
  bool ok = true;
  for (int round = 0; round < 2; ++round) {
    SetUIServices(nullptr);
    TRunResult a = RunCountingSession(file);
    StartUIServices();
    TRunResult b = RunCountingSession(file);
    ok = ok && a.Ok && b.Ok && a.Records == size_t(Rows) && b.Records == size_t(Rows);
    headless = std::max(headless, Rows / a.Seconds);
    windowed = std::max(windowed, Rows / b.Seconds);
  }
  SetUIServices(nullptr);
  std::printf("session of %d rows into a counting writer\n", Rows);
  std::printf("headless services: %10.0f records/s\n", headless);
  std::printf("Qt services:       %10.0f records/s\n", windowed);
  std::printf("ratio:             %10.1f %%\n", 100.0 * windowed / headless);
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
