#pragma once
// Frees what its owner no longer needs on a thread of its own, so that a
// window does not wait while a large structure (a whole workbook's strings
// and cells) is taken apart. Everything handed over is freed, in the order
// handed over, before the process ends. Only a program with windows frees
// so (SetBackgroundReleases): elsewhere nobody waits on the freeing thread,
// and a run that reads file after file frees each before the next, as its
// memory bound wants.
#include <functional>
#include <memory>

// On: what is handed over is freed on the releasing thread; off (the
// start): at once, on the caller's thread.
void SetBackgroundReleases(bool on);

// Runs `release` on the releasing thread (see SetBackgroundReleases).
void ReleaseInBackground(std::function<void()> release);

// Frees `object` on the releasing thread; nothing when it is empty.
template <typename T>
void ReleaseInBackground(std::unique_ptr<T> object) {
  if (!object) return;
  // The only owner is the task: the caller keeps no reference that could
  // outlive the task's and free the object here after all.
  ReleaseInBackground(
      std::function<void()>([held = std::shared_ptr<T>(std::move(object))]() mutable { held.reset(); }));
}

// Waits until everything handed over so far is freed.
void WaitForBackgroundReleases();
