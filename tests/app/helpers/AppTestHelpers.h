#pragma once
// Running the brindlecast executable, writing session files for it, reading
// back what it imported, and a small HTTP server for URL sources.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace apptest {

struct RunResult {
  int status = -1;     // the process exit status
  std::string errors;  // what it wrote to stderr
};

// The executable of the build tree.
std::filesystem::path ExePath();
// Runs it with the parameters in the folder `cwd`.
RunResult RunExe(const std::vector<std::string>& params, const std::filesystem::path& cwd);

// The executable started in the background (stderr to a file in `cwd`),
// for tests that signal it while it runs.
class RunningExe {
 public:
  RunningExe(const std::vector<std::string>& params, const std::filesystem::path& cwd);
  ~RunningExe();  // kills a process still running
  RunningExe(const RunningExe&) = delete;
  RunningExe& operator=(const RunningExe&) = delete;
  void Signal(int signalNumber);
  bool Running();
  // Waits up to `limitSeconds` for the end; a process still running then is
  // killed and answers status -1. A process ended by a signal answers 128 +
  // the signal's number, as a shell reports it.
  RunResult Wait(int limitSeconds);

 private:
  int FPid = -1;
  bool FEnded = false;
  int FStatus = -1;
  std::filesystem::path FErrFile;
};

// Polls `condition` every 20 ms for up to `limitSeconds`; answers whether it
// became true.
bool WaitUntil(const std::function<bool()>& condition, int limitSeconds);

// The text of a file; empty when it does not exist.
std::string ReadText(const std::filesystem::path& file);

// Documents in the collection (matching the JSON filter).
int64_t CountDocs(const testsupport::ServerInfo& server, const std::string& database,
                  const std::string& collection, const std::string& filterJson = "{}");
// The documents of the collection as pymongo counts them; -1 when it failed.
int64_t PyCount(const testsupport::ServerInfo& server, const std::string& database, const std::string& collection);
void DropDatabase(const testsupport::ServerInfo& server, const std::string& database);
// Inserts `count` documents {n: i, k: i % 1000, label: "row i"} (i from 0)
// with pymongo's insert_many, in batches; a failure is a test failure.
void PyInsertNumbered(const testsupport::ServerInfo& server, const std::string& database,
                      const std::string& collection, int64_t count);
// Inserts the documents of a JSON array with pymongo's insert_many; a
// failure is a test failure.
void PyInsertJson(const testsupport::ServerInfo& server, const std::string& database,
                  const std::string& collection, const std::string& jsonArray);
// Every document of the collection as pymongo (an independent client) reads
// it, without _id: "name=value" in stored order joined by tabs, one line per
// document, lines sorted. Logs on with the server's user when it has one.
std::vector<std::string> PyReadBack(const testsupport::ServerInfo& server, const std::string& database,
                                    const std::string& collection);

// A CSV file with a header row as Python reads it (its bytes decoded with
// the codec, then the csv module), in PyReadBack's form: "name=value" per
// column, digits alone read as numbers, lines sorted.
std::vector<std::string> PyDecodedCsv(const std::filesystem::path& file, const std::string& codec);

// name=value lines of the "Import" section of a session file.
using Keys = std::vector<std::pair<std::string, std::string>>;
// A session file: the "Import" keys, then a "TargetDB" section for the
// server unless `target` is null.
std::string SessionText(const Keys& import, const testsupport::ServerInfo* target, const std::string& database,
                        const std::string& user = "", const std::string& password = "");
// The keys of a comma-separated text source with a header row.
Keys CsvSourceKeys(const std::string& file);
Keys TsvSetKeys(const std::string& folder);

// Serves files by path on 127.0.0.1 from a thread; unknown paths get 404.
class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  void Serve(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> guard(FLock);
    FFiles[path] = body;
  }
  // Serves the body slowly: the headers (with the whole length) and then a
  // few bytes at a time while the client stays connected.
  void ServeSlowly(const std::string& path, const std::string& body) {
    std::lock_guard<std::mutex> guard(FLock);
    FFiles[path] = body;
    FSlow[path] = true;
  }
  // Body bytes sent so far over all requests.
  int64_t SentBytes() const { return FSent.load(); }
  std::string Url(const std::string& path) const;

 private:
  void Loop();
  int FSocket = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::map<std::string, std::string> FFiles;
  std::map<std::string, bool> FSlow;
  std::atomic<int64_t> FSent{0};
  std::thread FThread;
};

}  // namespace apptest
