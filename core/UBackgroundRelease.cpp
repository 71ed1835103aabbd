/*
 * Runs release callbacks at once on the caller's thread or, when switched on, one after another in
 * queue order on a single worker thread. The first queued callback starts the worker; queue and
 * flags are shared under FMutex.
 */
#include "core/UBackgroundRelease.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class TReleaser {
 public:
  // The worker leaves only once the queue is empty, so the join waits for everything still queued.
  ~TReleaser() {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FEnding = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }

  void Add(std::function<void()> release) {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FQueue.push_back(std::move(release));
      if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    }
    FWake.notify_all();
  }

  void Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    FIdle.wait(lock, [this] { return FQueue.empty() && !FBusy; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FWake.wait(lock, [this] { return FEnding || !FQueue.empty(); });
      if (FQueue.empty()) return;  // ending, and nothing left
      std::function<void()> release = std::move(FQueue.front());
      FQueue.pop_front();
      FBusy = true;
      // Unlocked while running, so a release may take long or queue another one.
      lock.unlock();
      try {
        release();
        // Destroys the captured objects while still busy, so Wait returns only after they are
        // gone.
        release = nullptr;
      } catch (...) {
        // A destructor that raises has nobody to tell; the next goes on.
      }
      lock.lock();
      FBusy = false;
      if (FQueue.empty()) FIdle.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FIdle;
  std::deque<std::function<void()>> FQueue;
  std::thread FThread;
  bool FBusy = false;
  bool FEnding = false;
};

TReleaser& Releaser() {
  static TReleaser releaser;
  return releaser;
}

}  // namespace

namespace {
std::atomic<bool> GBackgroundReleases{false};
}  // namespace

void SetBackgroundReleases(bool on) { GBackgroundReleases = on; }

void ReleaseInBackground(std::function<void()> release) {
  if (!release) return;
  if (GBackgroundReleases) {
    Releaser().Add(std::move(release));
    return;
  }
  release();
}

// Must not be called from a queued release, which would wait for itself.
void WaitForBackgroundReleases() { Releaser().Wait(); }
