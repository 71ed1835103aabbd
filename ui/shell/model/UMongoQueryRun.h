#pragma once
// One run of a query tab's text, on a thread of its own and over a
// connection of its own to the server the windows are logged on to (the same
// host, port, database and user). Its logon waits as long as the windows'
// receive time-out lets it; then it waits for the query's answer as long as
// the server needs: only a cancel (Stop Fetch, the tab's closing) or a
// server that goes away ends it. The window's thread only starts it, takes what has arrived and
// may cancel it, so the window answers while the server works; a cancel
// ends any wait on the server within a fraction of a second; and a query
// that fails leaves the windows' own connection as it was. Of the results, the first ones are
// kept for showing (a bounded number and size); the others are only counted.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TMongoConnection;

class TMongoQueryRun {
 public:
  // At most this many results, and about this many bytes of their text, are
  // kept for showing.
  static constexpr size_t KeptResults = 1000;
  static constexpr size_t KeptBytes = size_t(8) << 20;

  // Copies the logon's values and starts the thread.
  TMongoQueryRun(const TMongoConnection& logon, std::string text);
  // Cancels the run and waits for its thread.
  ~TMongoQueryRun();
  TMongoQueryRun(const TMongoQueryRun&) = delete;
  TMongoQueryRun& operator=(const TMongoQueryRun&) = delete;

  // From any thread: the run ends at its next result or within one slice of
  // its wait on the server; what it kept stays.
  void Cancel();
  bool Cancelled() const { return FCancel.load(); }

  // What arrived since the last Take: the kept results' texts, the number of
  // results so far (kept or not), and whether the run has ended.
  struct TTaken {
    std::vector<std::string> Texts;
    int64_t Read = 0;
    bool Ended = false;
  };
  TTaken Take();

  // Once the run has ended (Take answered Ended):
  // the number of results the query answered (0 for an evaluated text);
  int32_t Count() const { return FCount; }
  // why it failed (empty: it did not, or it was cancelled);
  const std::string& Failure() const { return FFailure; }
  // whether that was the server going away, refusing the connection or not
  // answering in time.
  bool Lost() const { return FLost; }

 private:
  class TSink;
  void Run(std::string text);

  std::string FHost;
  int32_t FPort = 0;
  std::string FDatabase, FUsername, FPassword;
  int32_t FLogonTimeoutMs = 0;

  std::atomic<bool> FCancel{false};
  std::mutex FLock;  // guards the fields below until FEnded
  std::vector<std::string> FArrived;
  int64_t FRead = 0;
  bool FEnded = false;

  int32_t FCount = 0;
  std::string FFailure;
  bool FLost = false;
  std::thread FThread;
};
