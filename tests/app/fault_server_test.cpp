// The executable against a server that fails it: a peer that accepts the
// connection and never answers must end the run after the socket time-out
// (BRINDLECAST_SOCKET_TIMEOUT_MS) with a message naming the server and the
// time-out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers/AppTestHelpers.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A loopback listener whose backlog accepts connections that nobody reads.
class SilentPeer {
 public:
  SilentPeer() {
    FHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FHandle, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(FHandle, 16);
    socklen_t length = sizeof address;
    getsockname(FHandle, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
  }
  ~SilentPeer() { close(FHandle); }
  uint16_t Port() const { return FPort; }

 private:
  int FHandle = -1;
  uint16_t FPort = 0;
};

TEST(FaultRun, ASilentPeerEndsTheRunAfterTheSocketTimeOut) {
  if (!fs::exists(apptest::ExePath())) FAIL() << "the executable " << apptest::ExePath() << " is not built";
  TempDir dir;
  const std::string csv = (dir / "rows.csv").string();
  WriteFile(csv, "id,name\n1,a\n2,b\n");
  SilentPeer peer;
  testsupport::ServerInfo silent;
  silent.host = "127.0.0.1";
  silent.port = peer.Port();
  apptest::Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"},
                        {"DestType", "MongoCollection"}};
  for (const auto& k : apptest::CsvSourceKeys(csv)) keys.push_back(k);
  keys.insert(keys.end(), {{"Collection", "rows"}, {"LoadType", "Append"}, {"DestFields", "id|name"},
                           {"ErrorsToAllow", "0"}});
  const std::string session = (dir / "silent.ini").string();
  WriteFile(session, apptest::SessionText(keys, &silent, "faults"));

  setenv("BRINDLECAST_SOCKET_TIMEOUT_MS", "2000", 1);
  const auto start = std::chrono::steady_clock::now();
  apptest::RunResult result =
      apptest::RunExe({"session=" + session, "logfile=" + (dir / "run.log").string()}, dir.path());
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  unsetenv("BRINDLECAST_SOCKET_TIMEOUT_MS");

  EXPECT_EQ(result.status, 1) << result.errors;
  const std::string expected = "The server 127.0.0.1:" + std::to_string(peer.Port()) +
                               " did not answer within the socket time-out of 2000 ms";
  const std::string log = apptest::ReadText(dir / "run.log");
  EXPECT_TRUE(result.errors.find(expected) != std::string::npos || log.find(expected) != std::string::npos)
      << "stderr: " << result.errors << "\nlog: " << log;
  // A few time-outs at most (connecting, logging on), never the default five minutes.
  EXPECT_LT(seconds, 60);
}

}  // namespace
