#pragma once
// Programs started with posix_spawnp (found on PATH), their arguments passed
// as they are: never through a shell.
#include <string>
#include <vector>

struct TProgramRun {
  int SpawnError = 0;  // errno of a program that could not be started (ENOENT: not found)
  int ExitStatus = -1; // its exit status; -1 when it did not end normally
  std::string Out;     // what it wrote on standard output
  std::string Err;     // and on standard error
};

// Runs argv[0] with the arguments, writes `input` to its standard input
// (then closes it), collects both outputs and waits for the end.
TProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& input = std::string());

// Starts argv[0] and returns at once; the program runs on by itself (it is
// reaped when it ends). Answers 0, or the errno of a program that could not
// be started.
int StartProgram(const std::vector<std::string>& argv);
