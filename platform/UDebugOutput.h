#pragma once
// The debugger-output channel: texts the program writes for a debugger
// watching it. By default they go to standard error when the environment
// variable BRINDLECAST_DEBUG_OUTPUT is set, else nowhere; a hook may take them.
#include <functional>
#include <string_view>

using TDebugOutputHook = std::function<void(std::string_view)>;

void OutputDebugString(std::string_view text);
// An empty hook restores the default.
void SetDebugOutputHook(TDebugOutputHook hook);
