#pragma once
// Lets another thread follow a long read of a file and stop it. The reader
// reports its position as it goes (Step); once Stop was asked, its next Step
// raises EReadStopped, which unwinds the read and frees what it had built.
#include <atomic>
#include <cstdint>

#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(EReadStopped, Exception);

class TReadWatch {
 public:
  // The bytes the read will take in all (0: not known).
  std::atomic<int64_t> Total{0};

  void Stop() { FStopped.store(true, std::memory_order_relaxed); }
  bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }
  int64_t Done() const { return FDone.load(std::memory_order_relaxed); }
  // The reader is at `done` bytes; raises EReadStopped once Stop was asked.
  void Step(int64_t done) {
    FDone.store(done, std::memory_order_relaxed);
    if (Stopped()) throw EReadStopped("Reading stopped");
  }
  // The watch of the read that runs on this thread, for the readers deep
  // below the one that was handed it; nullptr when none.
  static TReadWatch* OnThisThread() { return FOnThisThread; }
  // Makes a watch the one of this thread while it lives.
  class TThreadScope {
   public:
    explicit TThreadScope(TReadWatch* watch) : FSaved(FOnThisThread) { FOnThisThread = watch; }
    ~TThreadScope() { FOnThisThread = FSaved; }
    TThreadScope(const TThreadScope&) = delete;
    TThreadScope& operator=(const TThreadScope&) = delete;

   private:
    TReadWatch* FSaved;
  };

  // Whole percent of Total read so far (0 while Total is not known).
  int Percent() const {
    const int64_t total = Total.load(std::memory_order_relaxed);
    if (total <= 0) return 0;
    const int64_t done = Done();
    return int(done >= total ? 100 : done * 100 / total);
  }

 private:
  std::atomic<bool> FStopped{false};
  std::atomic<int64_t> FDone{0};
  static inline thread_local TReadWatch* FOnThisThread = nullptr;
};
