#pragma once
// The desktop's "open" action for a document, folder or link: xdg-open
// started with posix_spawn, the target passed as one argument (never through
// a shell). The opener may wait for the program it starts (a browser), so
// nobody waits for it: it is started, and its end is collected later.
#include <string>

// The program that opens documents and links.
inline constexpr const char* ShellOpenProgram = "xdg-open";

struct TShellOpenStart {
  int Error = 0;  // errno of a start that failed (ENOENT: no opener on PATH)
  int Pid = -1;   // the opener's process id when it started
};

// Starts "xdg-open target" (found on PATH) and returns at once.
TShellOpenStart ShellOpenStart(const std::string& target);

// Whether the started opener has ended, without waiting. When it has, it is
// reaped (no zombie stays) and `status` is its exit status (0: opened), -1
// when it did not end normally.
bool ShellOpenEnded(int pid, int& status);
