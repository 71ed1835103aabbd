#pragma once
// Frees what its owner no longer needs on a thread of its own, so that a
// window does not wait while a large structure (a whole workbook's strings
// and cells) is taken apart. Everything handed over is freed, in the order
// handed over, before the process ends.
#include <functional>
#include <memory>

// Runs `release` on the releasing thread.
void ReleaseInBackground(std::function<void()> release);

// Frees `object` on the releasing thread; nothing when it is empty.
template <typename T>
void ReleaseInBackground(std::unique_ptr<T> object) {
  if (!object) return;
  std::shared_ptr<T> held(std::move(object));
  ReleaseInBackground(std::function<void()>([held]() mutable { held.reset(); }));
}

// Waits until everything handed over so far is freed.
void WaitForBackgroundReleases();
