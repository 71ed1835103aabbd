// Encodes and decodes a generated corpus of 10,000 row-like documents of
// about 250 bytes and prints MB/s of thread CPU time.
// Run: build/bench/bson_bench [passes]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "mongo/bsonTree.h"

namespace {

// Thread CPU time: on a shared machine wall time mostly measures the others.
struct Clock {
  using time_point = double;
  // Answers seconds as a plain double: 12 s and 500,000,000 ns give 12.5.
  static double now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
};

// The generator has a fixed seed, so each run encodes the same documents. Every document takes
// seven draws in a fixed order, one per statement; adding or moving one changes the random values
// after it.
std::vector<IBSONDocumentPtr> MakeCorpus(size_t count) {
  std::mt19937 rng(42);
  const char* cities[] = {"Amsterdam", "Berlin", "Copenhagen", "Dublin", "Edinburgh", "Florence", "Geneva"};
  std::vector<IBSONDocumentPtr> docs;
  docs.reserve(count);
  char buf[64];
  for (size_t i = 0; i < count; ++i) {
    auto d = NewBSONDocument();
    // Eight digits of the index and sixteen of the scaled draw make the 24 hex digits of an
    // ObjectId. The leading index keeps the ids distinct whatever is drawn, and the product stays
    // below 2^45, so it cannot overflow.
    std::snprintf(buf, sizeof buf, "ObjectID(\"%08x%016llx\")", static_cast<unsigned>(i),
                  static_cast<unsigned long long>(rng()) * 7919ULL);
    d->Set_Item("_id", TVariant(std::string(buf)));
    d->Set_Item("name", TVariant("Customer number " + std::to_string(i)));
    d->Set_Item("city", TVariant(cities[rng() % 7]));
    d->Set_Item("age", TVariant(int32_t(18 + rng() % 70)));
    d->Set_Item("score", TVariant(static_cast<double>(rng() % 100000) / 100.0));
    d->Set_Item("active", TVariant(rng() % 2 == 0));
    d->Set_Item("created", TVariant::OfDate(43000.0 + static_cast<double>(rng() % 2000) + 0.25));
    d->Set_Item("email", TVariant("user" + std::to_string(i) + "@example.org"));
    // Widened to 64 bits before the multiplication: the largest draw, 4294967295, gives
    // 4294967295000, which 32 bits could not hold.
    d->Set_Item("balance", TVariant(static_cast<int64_t>(rng()) * 1000));
    d->Set_Item("note", TVariant(std::string("Imported from the quarterly ledger, row ") + std::to_string(i)));
    d->Set_Item("phone", TVariant("+31 20 555 " + std::to_string(1000 + i % 9000)));
    docs.push_back(d);
  }
  return docs;
}

double Seconds(double a, double b) { return b - a; }

}  // namespace

int main(int argc, char** argv) {
  int passes = argc > 1 ? std::atoi(argv[1]) : 50;
  auto docs = MakeCorpus(10000);

  std::vector<std::string> encoded(docs.size());
  size_t total = 0;
  for (size_t i = 0; i < docs.size(); ++i) {
    // One untimed encoding of each document; these strings are the input of both decoding loops
    // and of the copy.
    docs[i]->Save(encoded[i], false);
    total += encoded[i].size();
  }
  std::printf("corpus: %zu documents, %zu bytes (%.1f bytes each)\n", docs.size(), total,
              static_cast<double>(total) / static_cast<double>(docs.size()));

  // Encode into one reused buffer, as the wire composes its messages.
  std::string out;
  // Room for far more than one document, so the buffer need not grow while the clock runs; clear
  // keeps the capacity.
  out.reserve(1 << 16);
  size_t sink = 0;
  auto t0 = Clock::now();
  for (int p = 0; p < passes; ++p)
    for (auto& d : docs) {
      out.clear();
      d->Save(out, false);
      sink += out.size();
    }
  auto t1 = Clock::now();
  // A megabyte is 1,000,000 bytes here: 125,000,000 bytes in 0.5 s make 125 / 0.5 = 250 MB/s.
  double encodeMBs = static_cast<double>(sink) / 1e6 / Seconds(t0, t1);

  // Decode into one reused document, as cursors and replies reload theirs.
  auto target = NewBSONDocument();
  sink = 0;
  t0 = Clock::now();
  for (int p = 0; p < passes; ++p)
    for (auto& e : encoded) {
      // Each string holds one document, so reading starts at 0 again; the position after Load is
      // counted as the bytes decoded.
      size_t pos = 0;
      target->Load(e, pos);
      sink += pos;
    }
  t1 = Clock::now();
  double reloadMBs = static_cast<double>(sink) / 1e6 / Seconds(t0, t1);

  // Decode into fresh documents.
  sink = 0;
  t0 = Clock::now();
  for (int p = 0; p < passes; ++p)
    for (auto& e : encoded) {
      // Creating and releasing the document falls within the timing, which sets this figure apart
      // from the reused one.
      auto d = NewBSONDocument();
      size_t pos = 0;
      d->Load(e, pos);
      sink += pos;
    }
  t1 = Clock::now();
  double freshMBs = static_cast<double>(sink) / 1e6 / Seconds(t0, t1);

  // Reference: copying the same bytes document by document.
  sink = 0;
  t0 = Clock::now();
  for (int p = 0; p < passes; ++p)
    for (auto& e : encoded) {
      out.assign(e);
      sink += out.size();
    }
  t1 = Clock::now();
  double copyMBs = static_cast<double>(sink) / 1e6 / Seconds(t0, t1);

  std::printf("reference copy:         %8.1f MB/s\n", copyMBs);
  std::printf("encode:                 %8.1f MB/s\n", encodeMBs);
  std::printf("decode (reused doc):    %8.1f MB/s\n", reloadMBs);
  std::printf("decode (new documents): %8.1f MB/s\n", freshMBs);
  return 0;
}
