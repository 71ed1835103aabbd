#include "ui/shell/model/UMongoQueryRun.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "core/UException.h"
#include "core/URunStop.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoUtil.h"
#include "mongo/tcpSock.h"

// Keeps the first results' texts for the window and counts the rest.
class TMongoQueryRun::TSink : public TQueryResultSink {
 public:
  explicit TSink(TMongoQueryRun& run) : FRun(run) {}
  bool WantsText() override { return FKept < KeptResults && FKeptBytes < KeptBytes; }
  bool Add(std::string text) override {
    const bool keep = !text.empty() || WantsText();
    std::lock_guard<std::mutex> lock(FRun.FLock);
    ++FRun.FRead;
    if (keep) {
      ++FKept;
      FKeptBytes += text.size();
      FRun.FArrived.push_back(std::move(text));
    }
    return !FRun.FCancel.load(std::memory_order_relaxed);
  }

 private:
  TMongoQueryRun& FRun;
  size_t FKept = 0;
  size_t FKeptBytes = 0;
};

TMongoQueryRun::TMongoQueryRun(const TMongoConnection& logon, std::string text)
    : FHost(logon.Host),
      FPort(logon.Port),
      FDatabase(logon.Database),
      FUsername(logon.Username),
      FPassword(logon.Password),
      FLogonTimeoutMs(logon.ReceiveTimeout()) {
  FThread = std::thread([this, text = std::move(text)]() mutable { Run(std::move(text)); });
}

TMongoQueryRun::~TMongoQueryRun() {
  Cancel();
  if (FThread.joinable()) FThread.join();
}

void TMongoQueryRun::Cancel() { FCancel.store(true); }

TMongoQueryRun::TTaken TMongoQueryRun::Take() {
  TTaken taken;
  std::lock_guard<std::mutex> lock(FLock);
  taken.Texts.swap(FArrived);
  taken.Read = FRead;
  taken.Ended = FEnded;
  return taken;
}

void TMongoQueryRun::Run(std::string text) {
  int32_t count = 0;
  std::string failure;
  bool lost = false;
  TMongoConnection connection;
  connection.Host = FHost;
  connection.Port = FPort;
  connection.Database = FDatabase;
  connection.Username = FUsername;
  connection.Password = FPassword;
  // The logon answers within the windows' time-out, as theirs does.
  connection.SetReceiveTimeout(FLogonTimeoutMs);
  connection.SetCancelFlag(&FCancel);
  // A stop of an import in another window is not this query's.
  TRunStop ownRun;
  TRunStopScope run(ownRun);
  bool connected = false;
  try {
    connection.Connect();
    connected = true;
    // A query may keep the server busy for minutes: its answer is waited
    // for as long as it takes (in effect no time-out), until Stop Fetch or
    // the tab's closing cancels the wait.
    connection.SetReceiveTimeout(std::numeric_limits<int32_t>::max());
    TSink sink(*this);
    count = RunQueryText(*connection.Wire, text, sink);
  } catch (const EMongoCommandError& e) {
    failure = e.what();
  } catch (const std::exception& e) {
    // The server is gone, silent or refuses this logon.
    lost = !connected || dynamic_cast<const ETcpSocketError*>(&e);
    failure = connected ? std::string(e.what()) : connection.FailureText(e);
    if (failure.empty()) failure = "Error";
  }
  // The link goes without a logout: a cancelled one cannot send it, and the
  // server forgets a closed connection's logon anyway.
  connection.Wire.reset();
  if (FCancel.load()) {
    failure.clear();
    lost = false;
  }
  std::lock_guard<std::mutex> lock(FLock);
  FCount = count;
  FFailure = std::move(failure);
  FLost = lost;
  FEnded = true;
}
