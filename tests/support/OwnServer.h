#pragma once
// A FerretDB instance of one test's own (scripts/server.sh), so that
// stopping or restarting it disturbs no other test; stopped and its data
// folder removed when the object goes. Also the shell runner the tests use
// to start it and the python reference clients.
#include <sys/types.h>

#include <string>

#include "TestSupport.h"

namespace testsupport {

// The text in single quotes for a POSIX shell.
std::string ShellWord(const std::string& text);
// Runs a shell command; answers its exit status and standard output.
int Shell(const std::string& command, std::string* output = nullptr);

class OwnServer {
 public:
  // Starts an instance named after `prefix` and a unique suffix; a failure
  // to start is a test failure (Info().port is then 0).
  explicit OwnServer(const std::string& prefix);
  ~OwnServer();
  OwnServer(const OwnServer&) = delete;
  OwnServer& operator=(const OwnServer&) = delete;
  // Stops it by its process id; a failure is a test failure.
  void Stop();
  // Ends it at once (SIGKILL), as a crash or a lost network does: it answers
  // nothing more, where a stopped server may finish the requests it holds.
  void Kill();
  // Starts it again on the same port with the same data folder.
  void Restart();
  pid_t Pid() const { return FPid; }
  ServerInfo Info() const;

 private:
  std::string Script(const std::string& command) const;
  void Run(const std::string& command);
  std::string FName;
  uint16_t FPort = 0;
  pid_t FPid = 0;
};

}  // namespace testsupport
