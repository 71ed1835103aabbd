#pragma once
// The debug memory log (every message of "Global", capped at 524,288
// characters) and the keys of things already described in it.
#include <cstdint>
#include <string>
#include <string_view>

class TMemoryLogAppender;

class TDebugHelper {
 public:
  static constexpr int32_t DebugLogMaxChars = 524288;
  static std::string GetLogText();
  // Empties the debug log and the keys.
  static void ClearLog();
  static void AddDebugKey(std::string_view key);
  // Keys compare exactly (two paths that differ only in case are two keys).
  static bool HasDebugKey(std::string_view key);
  static TMemoryLogAppender& DebugLog();
};
