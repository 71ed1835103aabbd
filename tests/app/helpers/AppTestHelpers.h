#pragma once
// Running the brindlecast executable, writing session files for it, reading
// back what it imported, and a small HTTP server for URL sources.
#include <atomic>
#include <cstdint>
#include <filesystem>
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

// The text of a file; empty when it does not exist.
std::string ReadText(const std::filesystem::path& file);

// Documents in the collection (matching the JSON filter).
int64_t CountDocs(const testsupport::ServerInfo& server, const std::string& database,
                  const std::string& collection, const std::string& filterJson = "{}");
void DropDatabase(const testsupport::ServerInfo& server, const std::string& database);
// Every document of the collection as pymongo (an independent client) reads
// it, without _id: "name=value" in stored order joined by tabs, one line per
// document, lines sorted. Logs on with the server's user when it has one.
std::vector<std::string> PyReadBack(const testsupport::ServerInfo& server, const std::string& database,
                                    const std::string& collection);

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
  std::string Url(const std::string& path) const;

 private:
  void Loop();
  int FSocket = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::map<std::string, std::string> FFiles;
  std::thread FThread;
};

}  // namespace apptest
