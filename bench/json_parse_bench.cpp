// Parse throughput of generated one-object-per-line JSON text, beside a
// reference pass that only splits the lines, and of the same objects as one
// array document.
//
//   json_parse_bench [megabytes]   (default 256)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "jsJSON.h"

namespace {

// Builds JSON text in memory, then times splitting, parsing and writing it in successive phases
// that print their own rates. The per-line passes walk the same text with memchr and rely on its
// last line ending in a newline too. One TTimer is reassigned before each later phase, and the
// parse phases print totals taken from the parsed values, so their work has a visible result. The
// array document's tree lives from its parse to the final write.
std::string GenerateLines(size_t bytes) {
  std::string text;
  // Generation stops after the first whole line that reaches the target, so the overshoot is less
  // than one line and the spare 1024 bytes, the size of the line buffer, avoid a reallocation.
  text.reserve(bytes + 1024);
  char line[1024];
  for (unsigned i = 0; text.size() < bytes; ++i) {
    // For i = 1234 this gives age 52, score 234.34, active true, tag t4, zip 08046 and day 03.
    // ISODate(...) is not standard JSON, so the parser has to accept it.
    const int n = std::snprintf(
        line, sizeof line,
        "{\"_id\":{\"$oid\":\"5f1d7a%018u\"},\"name\":\"Customer %u\",\"email\":\"c%u@example.com\","
        "\"age\":%u,\"score\":%u.%02u,\"active\":%s,\"tags\":[\"t%u\",\"vip\"],"
        "\"address\":{\"street\":\"Main St %u\",\"city\":\"Z\\u00fcrich\",\"zip\":\"%05u\"},"
        "\"created\":ISODate(\"2020-01-%02uT03:04:05Z\"),\"note\":\"says \\\"hi\\\" // not a comment\"}\n",
        i, i, i, 18 + i % 60, i % 1000, i % 100, (i % 3) ? "true" : "false", i % 10, i % 500, 8000 + i % 99,
        1 + i % 28);
    text.append(line, static_cast<size_t>(n));
  }
  return text;
}

// Wall time and CPU time of one phase; on a busy machine the CPU time is
// the steadier figure.
struct TTimer {
  // Both clocks are read when the object is made, so assigning a fresh TTimer() restarts the
  // measurement.
  std::chrono::steady_clock::time_point Wall = std::chrono::steady_clock::now();
  timespec Cpu = Now();
  static timespec Now() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t;
  }
  void Report(const char* what, double mb, const std::string& note) const {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - Wall).count();
    const timespec c = Now();
    // The nanosecond difference may be negative and the sum still comes out right: from 2.9 s to
    // 4.1 s is 2 - 0.8 = 1.2 s.
    const double cpu = double(c.tv_sec - Cpu.tv_sec) + double(c.tv_nsec - Cpu.tv_nsec) * 1e-9;
    std::printf("%-34s %8.0f MB/s wall %8.0f MB/s cpu  %s\n", what, mb / wall, mb / cpu, note.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const std::string text = GenerateLines(megabytes << 20);
  const double mb = static_cast<double>(text.size()) / (1 << 20);
  std::printf("generated %.1f MB of one-object-per-line JSON\n", mb);

  // Reference: find the lines only.
  TTimer timer;
  size_t lines = 0, checksum = 0;
  for (const char* p = text.data(); p < text.data() + text.size();) {
    // The search finds a newline for any p inside the text because the generator ends each line
    // with one; a text without the last newline would give null here.
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p));
    checksum += static_cast<size_t>(nl - p);
    p = nl + 1;
    ++lines;
  }
  timer.Report("split lines (reference)", mb, std::to_string(lines) + " lines");

  // Parse each line, look up two members.
  timer = TTimer();
  size_t values = 0;
  for (const char* p = text.data(); p < text.data() + text.size();) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p));
    TjsJSONValuePtr v = TjsJSONValue::ParseString(std::string_view(p, static_cast<size_t>(nl - p)), jdoOverwrite);
    values += v->ElementCount() + v->GetItem("name")->AsString().size() + v->GetItem("age")->AsString().size();
    p = nl + 1;
  }
  timer.Report("parse per line", mb, std::to_string(values));

  // The same, writing two subtrees back as text.
  timer = TTimer();
  size_t written = 0;
  for (const char* p = text.data(); p < text.data() + text.size();) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p));
    TjsJSONValuePtr v = TjsJSONValue::ParseString(std::string_view(p, static_cast<size_t>(nl - p)), jdoOverwrite);
    written += v->GetItem("address")->ToString().size() + v->GetItem("tags")->ToString().size();
    p = nl + 1;
  }
  timer.Report("parse per line + 2 subtrees out", mb, std::to_string(written));

  // The same objects as one array document (strings interned at this size).
  std::string document = "[" + text + "]";
  // Line breaks inside strings are written as escapes, so only line ends are replaced. The last
  // one becomes a comma right before the closing bracket, which the parser must tolerate.
  std::replace(document.begin(), document.end(), '\n', ',');
  timer = TTimer();
  TjsJSONValuePtr root = TjsJSONValue::ParseString(document, jdoOverwrite);
  timer.Report("parse one array document", mb, std::to_string(root->ElementCount()) + " elements");
  // The document from a file: the tree keeps the loaded text.
  const char* tmp = std::getenv("TMPDIR");
  const std::string file = std::string(tmp && *tmp ? tmp : "/tmp") + "/json_parse_bench_" + std::to_string(getpid()) + ".json";
  // If the file cannot be created, this phase is skipped and the rest still runs. The timer starts
  // after the file is closed, so writing it is not counted.
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(document.data(), 1, document.size(), f);
    std::fclose(f);
    timer = TTimer();
    TjsJSONValuePtr fromFile = TjsJSONValue::ParseFile(file);
    timer.Report("load and parse the document file", mb, std::to_string(fromFile->ElementCount()) + " elements");
    std::remove(file.c_str());
  }

  timer = TTimer();
  const std::string out = root->ToString();
  // The rate here is based on the size of the output, not on mb, because the written text need not
  // be as long as the input.
  timer.Report("write the document compactly", out.size() / 1048576.0, "");

  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process, so it covers the
  // source text, the document and the trees together.
  std::printf("peak resident memory %.0f MB (text %.0f MB, document %.0f MB, output %.0f MB)\n",
              usage.ru_maxrss / 1024.0, mb, document.size() / 1048576.0, out.size() / 1048576.0);
  return 0;
}
