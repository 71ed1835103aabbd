#pragma once
// The desktop's "open" action for a document, folder or link: xdg-open
// started with posix_spawn, the target passed as one argument (never through
// a shell).
#include <string>

// Runs "xdg-open target" (found on PATH) and waits for it. Answers its exit
// status (0: opened), or -1 when it could not be started or did not end
// normally.
int ShellOpen(const std::string& target);
