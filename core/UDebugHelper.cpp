/*
 * Pairs the debug log with a process-wide set of keys, guarded by its own mutex, and empties both
 * together.
 */
#include "core/UDebugHelper.h"

#include <mutex>
#include <unordered_set>

#include "core/ULog.h"

namespace {
struct TDebugKeys {
  std::mutex Mutex;
  std::unordered_set<std::string> Keys;
};
// Built on first use and never deleted, so the set remains usable even while static objects are
// being destroyed at exit.
TDebugKeys& DebugKeys() {
  static TDebugKeys* keys = new TDebugKeys;
  return *keys;
}
}  // namespace

std::string TDebugHelper::GetLogText() { return DebugLog().GetText(); }

void TDebugHelper::ClearLog() {
  DebugLog().Clear();
  TDebugKeys& keys = DebugKeys();
  std::lock_guard<std::mutex> lock(keys.Mutex);
  keys.Keys.clear();
}

void TDebugHelper::AddDebugKey(std::string_view key) {
  TDebugKeys& keys = DebugKeys();
  std::lock_guard<std::mutex> lock(keys.Mutex);
  keys.Keys.emplace(key);
}

bool TDebugHelper::HasDebugKey(std::string_view key) {
  TDebugKeys& keys = DebugKeys();
  std::lock_guard<std::mutex> lock(keys.Mutex);
  return keys.Keys.count(std::string(key)) != 0;
}
