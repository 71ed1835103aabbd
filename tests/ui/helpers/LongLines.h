#pragma once
// Files whose first line is huge (a minified JSON file, a log, a binary file
// picked as text) and a probe of how a page copes with one: how long an event
// posted before the file waits, and how much the process's peak memory grows.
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

// How long a page may keep a posted event waiting: one second, ten when the
// sanitizers slow every instruction down.
double LivenessSeconds();

}  // namespace longlines
