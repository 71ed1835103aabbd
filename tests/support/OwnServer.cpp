/*
 * Runs a test's server by calling scripts/server.sh through the shell. Script builds the command
 * line, Shell runs it, and Run reads the port and process id that a start or restart prints, which
 * Info and Kill then use. The destructor stops the server before removing its folder.
 */
#include "OwnServer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace testsupport {

std::string ShellWord(const std::string& text) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int Shell(const std::string& command, std::string* output) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (output) *output = out;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

OwnServer::OwnServer(const std::string& prefix) : FName(UniqueName(prefix)) { Run("start"); }

OwnServer::~OwnServer() {
  Shell(Script("stop"));
  // Its data folder holds every row imported.
  const char* runDir = std::getenv("BRINDLECAST_RUN_DIR");
  std::error_code ignored;
  fs::remove_all((runDir ? fs::path(runDir) : BinaryDir() / "servers") / FName, ignored);
}

void OwnServer::Stop() { ASSERT_EQ(Shell(Script("stop")), 0); }

void OwnServer::Kill() {
  // kill() with process id 0 would signal the test's own process group, so a server that never
  // started must stop here.
  ASSERT_GT(FPid, 0);
  ASSERT_EQ(::kill(FPid, SIGKILL), 0);
  // Not our child: wait until the process is gone, then let the script
  // forget it.
  const auto alive = [pid = FPid] {
    // A zombie that nobody has reaped yet counts as ended.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    if (!std::getline(stat, fields)) return false;
    // The state follows the command name, whose parentheses may enclose others: in "42 (a) b) Z 1"
    // the last one counts.
    const size_t close = fields.rfind(')');
    return close == std::string::npos || fields.compare(close + 1, 2, " Z") != 0;
  };
  // At most 100 waits of 50 ms, about 5 seconds.
  for (int i = 0; i < 100 && alive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(alive()) << "the server " << FPid << " did not end";
  Shell(Script("stop"));
}

void OwnServer::Restart() { Run("restart"); }

ServerInfo OwnServer::Info() const {
  ServerInfo info;
  info.host = "127.0.0.1";
  info.port = FPort;
  return info;
}

std::string OwnServer::Script(const std::string& command) const {
  return "bash " + ShellWord((SourceDir() / "scripts" / "server.sh").string()) + " " + command + " " +
         ShellWord(FName);
}

void OwnServer::Run(const std::string& command) {
  std::string out;
  ASSERT_EQ(Shell(Script(command), &out), 0) << out;
  std::istringstream words(out);
  int port = 0;
  // A failed command has returned above, so both fields keep their earlier values: 0 after a
  // failed start.
  words >> port >> FPid;
  FPort = static_cast<uint16_t>(port);
}

}  // namespace testsupport
