// Inputs whose cost once grew with the square of their size, each measured at
// n and at 2n: a linear reading takes about twice as long at 2n, a quadratic
// one four times as long. Beside each, a reference run of the same size that
// was always linear (a JSON object of keys in ascending order, a text file
// whose records are single lines, one value looked up in the INI file), so
// the ratios can be read against what the machine does at the time.
//
//   - BSON documents: a JSON object of n keys in random order turned into a
//     document, and a BSON document of n keys in reverse order decoded;
//   - delimited text with multi-line records that never complete within the
//     record limit (the reader gives up joining and reads the lines again);
//   - the section list of an INI file of n sections.
//
// Run: build/bench/scaling_bench [n [case]]   (n default 200000; case: a
// word of the cases' names, to run only those)
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/UIniFile.h"
#include "mongo/bsonTree.h"
#include "mongo/bsonUtils.h"
#include "sources/UTxtReader.h"

namespace {

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Time(const std::function<void()>& work) {
  const double start = CpuSeconds();
  work();
  return CpuSeconds() - start;
}

std::string TempPath(const std::string& name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/brindlecast_scaling_" + name;
}

void WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A JSON object of n keys, in random or ascending order.
std::string JsonKeys(size_t n, bool shuffled) {
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::string text = "{";
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ',';
    text += "\"k" + std::to_string(order[i]) + "\":" + std::to_string(i);
  }
  return text + "}";
}

// The BSON bytes of a document of n keys, in descending or ascending order.
std::string BsonKeys(size_t n, bool descending) {
  auto doc = NewBSONDocument();
  for (size_t i = 0; i < n; ++i) {
    const size_t k = descending ? n - 1 - i : i;
    doc->Set_Item("k" + std::to_string(100000000 + k), TVariant(int32_t(k)));
  }
  return BsonEncode(doc);
}

// Delimited text of n one-field lines under a header of 20,000 columns, so
// that every record would take in line after line until the record limit
// gives up on it ("open"), or under a header of one column ("closed").
std::string TextLines(size_t n, bool open) {
  std::string text = "c0";
  if (open)
    for (int c = 1; c < 20000; ++c) text += ",c" + std::to_string(c);
  text += "\n";
  for (size_t i = 0; i < n; ++i) text += "value " + std::to_string(i) + "\n";
  return text;
}

size_t ReadAllRecords(const std::string& path) {
  TTxtReader reader;
  reader.SetFileName(path);
  reader.SetEncodingName("UTF-8");
  reader.SetDelimiter(U',');
  reader.SetQuoteChar(U'"');
  reader.SetMultiLine(true);
  reader.SetHasHeader(true);
  reader.SetMaxRecordBytes(65536);
  reader.Open();
  size_t records = 0;
  for (reader.GotoIndex(1); reader.HasNext(); reader.Next()) ++records;
  reader.Close();
  return records;
}

// An INI file of n sections of one key each.
std::string IniText(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += "[s" + std::to_string(i) + "]\nk" + std::to_string(i) + "=v\n";
  return text;
}

struct Row {
  const char* name;
  std::function<std::string(size_t, bool)> make;  // input of size n; true: the once-quadratic kind
  // Runs the input of the given kind; answers a count, so nothing is optimised away.
  std::function<size_t(const std::string&, bool)> run;
};

}  // namespace

int main(int argc, char** argv) {
  const size_t n = argc > 1 ? static_cast<size_t>(std::atoll(argv[1])) : 200000;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string textPath = TempPath("text.csv");
  const std::string iniPath = TempPath("sections.ini");
  const Row rows[] = {
      {"JSON object to BSON, keys in random order", [](size_t k, bool q) { return JsonKeys(k, q); },
       [](const std::string& json, bool) { return JsonToBson(json)->Count(); }},
      {"BSON decode, keys in reverse order", [](size_t k, bool q) { return BsonKeys(k, q); },
       [](const std::string& bytes, bool) { return BsonDecode(bytes)->Count(); }},
      {"multi-line text, records given up",
       [&](size_t k, bool q) {
         WriteText(textPath, TextLines(k, q));
         return textPath;
       },
       [](const std::string& path, bool) { return ReadAllRecords(path); }},
      {"INI section list",
       [&](size_t k, bool) {
         WriteText(iniPath, IniText(k));
         return iniPath;
       },
       [](const std::string& path, bool sections) {
         TIniFile ini(path);
         return sections ? ini.ReadSections().size() : ini.ReadString("s1", "k1", "").size();
       }},
  };
  std::printf("%-42s %9s %9s %9s %6s %9s   %s\n", "case (CPU seconds)", "n", "n", "2n", "2n/n", "count 2n",
              "reference: 2n/n, 2n");
  for (const Row& row : rows) {
    if (!only.empty() && std::string(row.name).find(only) == std::string::npos) continue;
    double seconds[2][2] = {};
    size_t results = 0;
    for (int kind = 0; kind < 2; ++kind) {
      for (int scale = 0; scale < 2; ++scale) {
        const std::string input = row.make(n * (scale + 1), kind == 0);
        // The best of three runs: the machine may be shared.
        size_t count = 0;
        seconds[kind][scale] = 1e300;
        for (int run = 0; run < 3; ++run)
          seconds[kind][scale] = std::min(seconds[kind][scale], Time([&] { count = row.run(input, kind == 0); }));
        if (kind == 0 && scale == 1) results = count;
      }
    }
    std::printf("%-42s %9zu %9.3f %9.3f %6.2f %9zu   %.2f, %.3f\n", row.name, n, seconds[0][0], seconds[0][1],
                seconds[0][1] / seconds[0][0], results, seconds[1][1] / seconds[1][0], seconds[1][1]);
  }
  std::remove(textPath.c_str());
  std::remove(iniPath.c_str());
  return 0;
}
