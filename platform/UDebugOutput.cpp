/*
 * Passes a debug text to the installed hook, or without one to standard error if the environment
 * variable is set.
 */
#include "platform/UDebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::mutex& HookMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
TDebugOutputHook& Hook() {
  static TDebugOutputHook* hook = new TDebugOutputHook;
  return *hook;
}
}  // namespace

void OutputDebugString(std::string_view text) {
  TDebugOutputHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // Copied under the lock but called after its release, so a hook may use this channel itself
    // without deadlock.
    hook = Hook();
  }
  if (hook) {
    hook(text);
    return;
  }
  if (std::getenv("BRINDLECAST_DEBUG_OUTPUT")) {
    std::string line(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void SetDebugOutputHook(TDebugOutputHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}
