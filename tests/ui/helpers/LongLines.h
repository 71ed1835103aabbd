#pragma once
// Files whose first line is huge (a minified JSON file, a log, a binary file
// picked as text) and a probe of how a page copes with one: how long an event
// posted before the file waits, and how much the process's peak memory grows.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace longlines {

// The piece the long line repeats: minified JSON with commas and a
// two-byte character, so that a cut can fall inside a character.
inline constexpr std::string_view LinePiece = "{\"name\":\"Ren\xC3\xA9\",\"n\":42},";

// Writes `head`, then `piece` repeated to lineBytes bytes (rounded up to
// whole pieces), then a line break and `tail`. Written in chunks: the
// writer's memory does not grow with the line.
void WriteLongFirstLine(const std::filesystem::path& file, std::string_view head, int64_t lineBytes,
                        std::string_view tail, std::string_view piece = LinePiece);

// VmRSS and VmHWM of this process, in bytes (-1 when unknown).
int64_t ResidentBytes();
int64_t PeakResidentBytes();

struct TProbe {
  // From posting the event to its handling.
  double EventDelaySeconds = -1;
  // Peak resident memory during the work above the resident memory before
  // it; -1 when the peak cannot be reset here.
  int64_t PeakGrowthBytes = -1;
};

// Resets the peak memory mark, posts an event to the event loop, runs `work`
// (the page's handling of a file, which runs in the window's thread as a
// user's choice does), then processes events until the posted one was
// handled.
TProbe Probe(const std::function<void()>& work);

// Built with AddressSanitizer: its shadow memory and quarantine make resident
// memory no measure of the program's.
bool UnderAddressSanitizer();

// How long a page may keep a posted event waiting, on this machine as it is
// loaded now: one second (ten when the sanitizers slow every instruction
// down), or twenty times what a fixed piece of linear window work (a grid
// of widget items built and freed, ReferenceStepSeconds) takes at this
// moment, whichever is longer. An idle machine's bound is the second; a
// loaded one's grows with its load, so that a page that answers passes
// there too, while one held for seconds by work it should not do still
// fails.
double LivenessSeconds();

// How long one step over `rows` fields (a grid of that many rows built,
// checked or saved: linear work of about a second at a quarter of a
// million) may hold the window: fifteen times what building and freeing a grid
// of that many rows of plain items takes on this machine now, and never
// less than two seconds (twenty under the sanitizers). A loaded machine
// slows both alike; a step that grows with the square of its rows takes
// many times the bound.
double WideStepSeconds(int rows);

// The seconds the reference work takes now (the middle of three runs).
double ReferenceStepSeconds();
// The seconds building and freeing a grid of `rows` rows of three items
// takes now.
double GridSeconds(int rows);

// The window thread's pulse while something runs: a timer that ticks every
// 10 ms; the longest gap between two ticks (or the start or end and a tick)
// is how long a posted event waited at most.
class TPulse {
 public:
  TPulse() {
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    FClock.start();
    FTimer.start();
  }
  // The ticks for which `during` held.
  int TicksDuring() const { return FTicksDuring; }
  std::function<bool()> During;
  double LongestGap() {
    Tick();
    return FLongest;
  }

 private:
  void Tick() {
    const double now = FClock.nsecsElapsed() / 1e9;
    FLongest = std::max(FLongest, now - FLast);
    FLast = now;
    if (During && During()) ++FTicksDuring;
  }
  QTimer FTimer;
  QElapsedTimer FClock;
  double FLast = 0;
  double FLongest = 0;
  int FTicksDuring = 0;
};



}  // namespace longlines
