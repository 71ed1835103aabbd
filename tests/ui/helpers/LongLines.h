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
// loaded now: twenty-five times what a fixed piece of linear window work (a
// grid of widget items built and freed) takes at this moment, and never
// less than one second (ten when the sanitizers slow every instruction
// down). An idle machine's bound is about a second, a loaded one's grows
// with its load; a step held for minutes, or one that grows with the square
// of its rows, stays far above either.
double LivenessSeconds();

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

// The seconds the reference work above takes now (the middle of three).
double ReferenceStepSeconds();

}  // namespace longlines
