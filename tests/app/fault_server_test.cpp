// The executable against a server that fails it, each test with a FerretDB
// instance of its own (scripts/server.sh), so that stopping it disturbs no
// other test: a server stopped mid-import, a server paused for a while, and
// a peer that accepts the connection and never answers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "helpers/AppTestHelpers.h"
#include "LoopbackPeers.h"
#include "OwnServer.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::SilentPeer;
using testsupport::WireProxy;

namespace {

using testsupport::OwnServer;
using testsupport::Shell;

// The commands below are single shell lines. Every text argument passes through here, so that the
// blanks, quotes and line breaks of a whole Python script arrive as one word.
std::string Quote(const std::string& text) { return testsupport::ShellWord(text); }

// pymongo's count of the collection once it holds at least `atLeast`
// documents (or after a minute); -1 when pymongo failed.
int64_t PyCountWhen(const testsupport::ServerInfo& server, const std::string& database,
                    const std::string& collection, int64_t atLeast) {
  // The loop polls every 20 ms, so the caller gets to act soon after the first rows arrive. The
  // script prints the last count even when the minute has run out, so the caller has to check that
  // it reached the number it asked for.
  static const char* const script = R"(
import sys, time
from pymongo import MongoClient
host, port, database, collection, at_least = sys.argv[1:6]
client = MongoClient(host, int(port), directConnection=True, serverSelectionTimeoutMS=10000)
deadline = time.time() + 60
while True:
    n = client[database][collection].count_documents({})
    if n >= int(at_least) or time.time() > deadline:
        break
    time.sleep(0.02)
print(n)
)";
  std::string out;
  const int status = Shell("python3 -c " + Quote(script) + " " + Quote(server.host) + " " +
                               std::to_string(server.port) + " " + Quote(database) + " " + Quote(collection) + " " +
                               std::to_string(atLeast),
                           &out);
  // The output is parsed only after a successful exit, because std::stoll throws on text without a
  // number. The line break after the number does no harm, as parsing stops there.
  return status == 0 ? std::stoll(out) : -1;
}

// How many documents the collection holds and how many distinct values of
// the field they have, as pymongo reads them: "COUNT DISTINCT".
std::string PyCountAndDistinct(const testsupport::ServerInfo& server, const std::string& database,
                               const std::string& collection, const std::string& field) {
  // A document without the field yields None, which counts as one more value. The two numbers are
  // equal only when no value occurs twice, which is how a batch stored twice would be noticed.
  static const char* const script = R"(
import sys
from pymongo import MongoClient
host, port, database, collection, field = sys.argv[1:6]
client = MongoClient(host, int(port), directConnection=True, serverSelectionTimeoutMS=10000)
values = [doc.get(field) for doc in client[database][collection].find({}, {field: 1, "_id": 0})]
print(len(values), len(set(values)))
)";
  std::string out;
  Shell("python3 -c " + Quote(script) + " " + Quote(server.host) + " " + std::to_string(server.port) + " " +
            Quote(database) + " " + Quote(collection) + " " + Quote(field),
        &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  // With the line break removed, the caller can compare the result with a plain "COUNT DISTINCT"
  // text.
  return out;
}


// A session importing the CSV into "rows" with the error limit given.
std::string ImportSession(const std::string& csv, const testsupport::ServerInfo& server,
                          const std::string& errorsToAllow) {
  // The general keys, the CSV keys and the destination keys are gathered into one list. The
  // database is always "faults", so callers look for the rows in faults.rows.
  apptest::Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"},
                        {"DestType", "MongoCollection"}};
  for (const auto& k : apptest::CsvSourceKeys(csv)) keys.push_back(k);
  keys.insert(keys.end(), {{"Collection", "rows"}, {"LoadType", "Append"}, {"DestFields", "id|name|qty"},
                           {"ErrorsToAllow", errorsToAllow}});
  return apptest::SessionText(keys, &server, "faults");
}

// This has to be a macro: GTEST_SKIP and FAIL return from the function they stand in, and inside a
// helper they would leave only the helper while the test ran on. Absent servers skip the test, but
// a missing executable fails it.
#define REQUIRE_TEST_SERVERS()                                                        \
  if (!testsupport::ServersPromised()) GTEST_SKIP() << "no test servers (run scripts/test.sh)"; \
  if (!fs::exists(apptest::ExePath())) FAIL() << "the executable " << apptest::ExePath() << " is not built"

// There must be enough rows for the import to be still running when the server is stopped or
// paused. The tests check this by requiring that the count seen before the fault is below this
// number.
constexpr int kRows = 200000;

TEST(FaultRun, ServerLostMidImport) {
  REQUIRE_TEST_SERVERS();
  TempDir dir;
  const fs::path csv = dir / "rows.csv";
  testsupport::WriteNumberedRows(csv, kRows);
  // No limit, and the lowest limit there is: neither may hide a row.
  for (const char* errorsToAllow : {"0", "1"}) {
    SCOPED_TRACE(std::string("ErrorsToAllow ") + errorsToAllow);
    // Each limit gets a new server. The session appends, so rows left by the first pass would
    // spoil the counts of the second.
    OwnServer server("fault-lost");
    const std::string session = (dir / "lost.mlf").string();
    const fs::path log = dir / ("lost-" + std::string(errorsToAllow) + ".log");
    WriteFile(session, ImportSession(csv.string(), server.Info(), errorsToAllow));
    apptest::RunResult result;
    // The run needs its own thread because RunExe returns only when the executable has ended. That
    // thread writes result, which may be read only after join.
    std::thread run([&] { result = apptest::RunExe({"session=" + session, "logfile=" + log.string()}, dir.path()); });
    const int64_t seen = PyCountWhen(server.Info(), "faults", "rows", 1000);
    server.Kill();
    run.join();
    // The restart comes after the run has ended, so the run cannot meet the returning server, and
    // what was stored can then be counted.
    server.Restart();
    // These assertions wait until after the join. An ASSERT returns from the test, and destroying
    // a thread that is still joinable would terminate the whole test program.
    ASSERT_GE(seen, 1000);
    ASSERT_LT(seen, kRows) << "the import ended before the server was stopped";

    EXPECT_EQ(result.status, 2) << result.errors;
    const std::string text = apptest::ReadText(log);
    EXPECT_NE(text.find("Convert Failed"), std::string::npos) << text;
    EXPECT_NE(text.find("The connection to the server 127.0.0.1:" + std::to_string(server.Info().port) +
                        " was lost: "),
              std::string::npos)
        << text;
    std::smatch counts;
    ASSERT_TRUE(std::regex_search(text, counts,
                                  std::regex("Connection lost: (\\d+) rows acknowledged by the server, (\\d+) rows "
                                             "outcome unknown, (\\d+) rows failed\\.")))
        << text;
    const int64_t acknowledged = std::stoll(counts[1]);
    const int64_t unknown = std::stoll(counts[2]);
    const int64_t failed = std::stoll(counts[3]);
    // With a minimum of 0 the first count is returned without waiting.
    const int64_t stored = PyCountWhen(server.Info(), "faults", "rows", 0);
    // Rows sent without an answer may or may not have been stored. With 5000 acknowledged and 1000
    // unknown, any stored count from 5000 to 6000 is right. The rows seen before the kill had been
    // sent, so they must be among those two groups.
    EXPECT_GE(stored, acknowledged);
    EXPECT_LE(stored, acknowledged + unknown);
    EXPECT_GE(acknowledged + unknown, seen);
    // The bad-rows file holds every row that was read and not acknowledged,
    // the unanswered ones with their reason.
    const std::string bad = apptest::ReadText(dir / "rows_bad.txt");
    // Counting starts at -1 because the header ends in a line break too: a header and three rows
    // have four line ends and give 3.
    int64_t badRows = -1, unknownRows = 0;  // the header line is not a row
    for (size_t at = 0; (at = bad.find("\r\n", at)) != std::string::npos; at += 2) ++badRows;
    // The line end is part of the search text, so the reason counts only as the last column of a
    // row.
    for (size_t at = 0; (at = bad.find(",\"outcome unknown\"\r\n", at)) != std::string::npos; ++at) ++unknownRows;
    EXPECT_EQ(unknownRows, unknown);
    EXPECT_EQ(badRows, unknown + failed);
  }
}

// A pause differs from a loss: the run has to sit it out, end with status 0 and leave neither gaps
// nor repeated rows.
TEST(FaultRun, ServerPausedMidImport) {
  REQUIRE_TEST_SERVERS();
  TempDir dir;
  const fs::path csv = dir / "rows.csv";
  testsupport::WriteNumberedRows(csv, kRows);
  OwnServer server("fault-paused");
  const std::string session = (dir / "paused.mlf").string();
  const fs::path log = dir / "paused.log";
  WriteFile(session, ImportSession(csv.string(), server.Info(), "0"));
  apptest::RunResult result;
  std::thread run([&] { result = apptest::RunExe({"session=" + session, "logfile=" + log.string()}, dir.path()); });
  const int64_t seen = PyCountWhen(server.Info(), "faults", "rows", 1000);
  ::kill(server.Pid(), SIGSTOP);
  // A stopped process keeps its sockets open, so the import meets silence and not a closed
  // connection. Five seconds is far below the default socket time-out of five minutes, so the run
  // should simply go on afterwards.
  std::this_thread::sleep_for(std::chrono::seconds(5));
  ::kill(server.Pid(), SIGCONT);
  run.join();
  EXPECT_LT(seen, kRows) << "the import ended before the server was paused";
  EXPECT_EQ(result.status, 0) << result.errors << apptest::ReadText(log);
  // Every row exactly once.
  EXPECT_EQ(PyCountAndDistinct(server.Info(), "faults", "rows", "id"),
            std::to_string(kRows) + " " + std::to_string(kRows));
}

// This test brings its own peer and needs no database server, so it checks for the executable
// alone and is not skipped where servers are absent.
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
  const std::string session = (dir / "silent.mlf").string();
  WriteFile(session, apptest::SessionText(keys, &silent, "faults"));

  // The variable is set in the test's own environment for the executable to inherit. It is removed
  // right after the run, so that later tests get the default time-out again.
  setenv("BRINDLECAST_SOCKET_TIMEOUT_MS", "2000", 1);
  const auto start = std::chrono::steady_clock::now();
  apptest::RunResult result =
      apptest::RunExe({"session=" + session, "logfile=" + (dir / "run.log").string()}, dir.path());
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  unsetenv("BRINDLECAST_SOCKET_TIMEOUT_MS");

  // The status is 1 here, whereas an import that loses its server midway ends with 2.
  EXPECT_EQ(result.status, 1) << result.errors;
  const std::string expected = "The server 127.0.0.1:" + std::to_string(peer.Port()) +
                               " is busy: it did not answer within the socket time-out of 2000 ms";
  const std::string log = apptest::ReadText(dir / "run.log");
  // The message may appear on the error output or in the log; either is accepted, and both are
  // printed when it is in neither.
  EXPECT_TRUE(result.errors.find(expected) != std::string::npos || log.find(expected) != std::string::npos)
      << "stderr: " << result.errors << "\nlog: " << log;
  // A few time-outs at most (connecting, logging on), never the default five minutes.
  EXPECT_LT(seconds, 60);
}


#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature.
#define BRINDLECAST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The check is nested because a compiler without __has_feature could not parse the call if it
// stood in the same condition as the defined() test.
#define BRINDLECAST_ASAN 1
#endif
#endif

// One SIGTERM or SIGINT ends a run wherever it waits on the other side, as
// fast as a run between rows: "Stopped" in the log and status 2, while the
// socket time-out is still the default five minutes. (The bound is one of
// liveness, wide under the sanitizer.)
TEST(FaultRun, OneSignalEndsARunThatWaitsOnASilentPeer) {
  REQUIRE_TEST_SERVERS();
#ifdef BRINDLECAST_ASAN
  constexpr int BoundMs = 10000;
#else
  constexpr int BoundMs = 2000;
#endif
  TempDir dir;
  const fs::path csv = dir / "rows.csv";
  testsupport::WriteNumberedRows(csv, 50000);
  // The pointer is dereferenced only after the macro at the top has had its chance to skip the
  // test for want of servers.
  const testsupport::ServerInfo plain = *testsupport::PlainServer();
  SilentPeer silent;
  testsupport::ServerInfo silentServer;
  silentServer.host = "127.0.0.1";
  silentServer.port = silent.Port();
  // LoggingOn connects straight to the silent peer. Reply goes through a proxy to the plain server
  // until the proxy stalls. Download has the plain server as its destination and the silent peer
  // as the source of the CSV.
  enum class Where { LoggingOn, Reply, Download };
  struct Case {
    const char* name;
    Where where;
  };
  const Case cases[] = {
      {"a peer that accepts and never answers", Where::LoggingOn},
      {"a server that stops answering mid-import", Where::Reply},
      {"a download from a peer that never answers", Where::Download},
  };
  // A short time-out left in the environment could end the run by itself, and the test would then
  // credit the signal with it.
  unsetenv("BRINDLECAST_SOCKET_TIMEOUT_MS");
  int n = 0;
  for (const Case& c : cases) {
    for (int signalNumber : {SIGTERM, SIGINT}) {
      const std::string label = std::string(c.name) + ", signal " + std::to_string(signalNumber);
      // Each run has a database of its own, so the stored count further down covers the rows of
      // this run alone.
      const std::string db = testsupport::UniqueName("stop");
      // The proxy is declared before the running executable and so is destroyed after it, even
      // when an ASSERT leaves the loop early.
      std::unique_ptr<WireProxy> proxy;
      testsupport::ServerInfo target = silentServer;
      if (c.where == Where::Reply) {
        // A few batches of rows pass, then nothing.
        proxy = std::make_unique<WireProxy>(plain, 256 * 1024);
        target.port = proxy->Port();
      }
      if (c.where == Where::Download) target = plain;
      apptest::Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"},
                            {"DestType", "MongoCollection"}};
      // For the download the CSV path names a file that this test does not create, with a new name
      // for each run, so no rows are available locally and the run has to wait for the peer.
      const fs::path source = c.where == Where::Download ? dir / ("downloaded" + std::to_string(n) + ".csv") : csv;
      for (const auto& k : apptest::CsvSourceKeys(source.string())) keys.push_back(k);
      if (c.where == Where::Download) {
        keys.push_back({"SourceStoreType", "Url"});
        keys.push_back({"SourceUrl", "http://127.0.0.1:" + std::to_string(silent.Port()) + "/rows.csv"});
      }
      keys.insert(keys.end(), {{"Collection", "rows"}, {"LoadType", "Append"}, {"DestFields", "id|name|qty"},
                               {"ErrorsToAllow", "0"}});
      const std::string session = (dir / ("s" + std::to_string(n) + ".mlf")).string();
      const fs::path log = dir / ("s" + std::to_string(n) + ".log");
      ++n;
      WriteFile(session, apptest::SessionText(keys, &target, db));
      apptest::RunningExe run({"session=" + session, "logfile=" + log.string()}, dir.path());
      if (proxy) {
        // The wait also ends when the run exits early, so a failed start is reported at once and
        // not after 120 seconds.
        ASSERT_TRUE(apptest::WaitUntil([&] { return proxy->Stalled() || !run.Running(); }, 120)) << label;
      }
      // Well into its wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      // The signal proves something only if the run is still waiting, so an early exit fails here
      // and prints the log.
      ASSERT_TRUE(run.Running()) << label << apptest::ReadText(log);
      const auto signalled = std::chrono::steady_clock::now();
      run.Signal(signalNumber);
      // The wait allows more time than the bound, so a slow stop shows up as a measured time and
      // not merely as a run that did not end.
      const apptest::RunResult r = run.Wait(30);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            signalled)
                          .count();
      const std::string text = apptest::ReadText(log);
      EXPECT_LT(ms, BoundMs) << label;
      EXPECT_EQ(r.status, 2) << label << r.errors << text;
      // The bracket ties the match to the start of a log message, so the same word inside another
      // sentence does not count.
      EXPECT_NE(text.find("] Stopped"), std::string::npos) << label << text;
      EXPECT_NE(r.errors.find("was stopped"), std::string::npos) << label << r.errors;
      if (c.where == Where::Reply) {
        // What the server acknowledged is counted; what it may hold beyond
        // that is the rows whose outcome is unknown.
        const int64_t stored = PyCountWhen(plain, db, "rows", 0);
        std::smatch total;
        ASSERT_TRUE(std::regex_search(text, total, std::regex("Total Convert Records: (\\d+)"))) << text;
        EXPECT_GE(stored, std::stoll(total[1])) << label;
        // The plain server is not this test's own, so the rows stored through the proxy are
        // removed again.
        apptest::DropDatabase(plain, db);
      }
    }
  }
}

}  // namespace
