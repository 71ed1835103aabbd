/*
 * Writes files with one huge first line and measures what handling such a file costs in time and
 * memory, reading the memory figures from Linux's /proc. Probe resets the kernel's peak mark, runs
 * the work and reads the peak again, while a timer queued before the work shows how long the event
 * loop was held up. The time bounds come from timing a grid build on the spot, so they follow the
 * machine's present load but keep a fixed floor.
 */
#include "LongLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <fstream>
#include <string>

namespace longlines {

void WriteLongFirstLine(const std::filesystem::path& file, std::string_view head, int64_t lineBytes,
                        std::string_view tail, std::string_view piece) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << head;
  // Rounds up to whole pieces: 25 bytes of a 10-byte piece give (25 + 9) / 10 = 3 pieces, so 30
  // bytes. The piece must not be empty, as its size is the divisor.
  const int64_t pieces = (lineBytes + int64_t(piece.size()) - 1) / int64_t(piece.size());
  const int64_t perChunk = 4096;
  std::string chunk;
  for (int64_t i = 0; i < perChunk; ++i) chunk += piece;
  for (int64_t done = 0; done < pieces; done += perChunk) {
    // The last chunk may be short: 5000 pieces go out as 4096 and then 904.
    const int64_t n = std::min(perChunk, pieces - done);
    out.write(chunk.data(), std::streamsize(n * int64_t(piece.size())));
  }
  out << "\n" << tail;
}

namespace {
int64_t StatusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string word;
  while (in >> word) {
    if (word == key) {
      int64_t kib = -1;
      in >> kib;
      return kib;
    }
  }
  return -1;
}

// The peak becomes the present resident size.
bool ResetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  if (!out) return false;
  out << "5";
  out.flush();
  // The flush comes first so that a write the kernel refuses shows in the stream's state here.
  return bool(out);
}
}  // namespace

int64_t ResidentBytes() {
  const int64_t kib = StatusKiB("VmRSS:");
  return kib < 0 ? -1 : kib * 1024;
}

int64_t PeakResidentBytes() {
  const int64_t kib = StatusKiB("VmHWM:");
  return kib < 0 ? -1 : kib * 1024;
}

TProbe Probe(const std::function<void()>& work) {
  TProbe probe;
  QCoreApplication::processEvents();
  const bool reset = ResetPeak();
  const int64_t before = ResidentBytes();
  QElapsedTimer clock;
  bool handled = false;
  clock.start();
  // Queued before the work, so it fires only once the work returns or runs the event loop itself.
  // It holds references to locals, so Probe must not return before it has run.
  QTimer::singleShot(0, [&] {
    probe.EventDelaySeconds = double(clock.nsecsElapsed()) / 1e9;
    handled = true;
  });
  work();
  while (!handled) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  if (reset && before >= 0) probe.PeakGrowthBytes = PeakResidentBytes() - before;
  return probe;
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

double GridSeconds(int rows) {
  QElapsedTimer clock;
  clock.start();
  {
    // The inner scope ends before the clock is read, so freeing the items is timed too.
    QTableWidget grid(rows, 3);
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < 3; ++column)
        grid.setItem(row, column, new QTableWidgetItem(QString::number(row * 3 + column)));
  }
  return double(clock.nsecsElapsed()) / 1e9;
}

double ReferenceStepSeconds() {
  double times[3];
  for (double& t : times) t = GridSeconds(20000);
  std::sort(std::begin(times), std::end(times));
  // The middle of the sorted three, so one run that was disturbed does not move the result.
  return times[1];
}

double LivenessSeconds() {
  const double floor = UnderAddressSanitizer() ? 10.0 : 1.0;
  // A reference step of 0.02 s gives 0.4 s, so the floor holds; one of 0.5 s gives 10 s.
  return std::max(floor, 20 * ReferenceStepSeconds());
}

double WideStepSeconds(int rows) {
  const double floor = UnderAddressSanitizer() ? 20.0 : 2.0;
  return std::max(floor, 15 * GridSeconds(rows));
}

}  // namespace longlines
