#pragma once
// One side's connection to one MongoDB server: the logon values and the open
// link, authenticated when a user name and a password are given.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/UObject.h"
#include "mongo/bsonTree.h"
#include "mongo/mongoLink.h"

class TMongoConnection : public TObject {
 public:
  // The open link or null; the query window uses it directly.
  std::unique_ptr<TMongoLink> Wire;
  std::string Host;
  int32_t Port = 27017;
  std::string Database;
  std::string Username;
  std::string Password;

  ~TMongoConnection() override;

  // Frees an existing link (without logout), opens a new one for Database
  // and, with both a user name and a password, authenticates (MONGODB-CR,
  // then SCRAM-SHA-1). A failed open passes unchanged; a failed
  // authentication frees the link and raises Exception with its message.
  void Connect();
  // Logs out (a refused logout is only logged) and frees the link.
  void Disconnect();
  // A link exists and answers ping.
  bool IsConnected();

  // Set by the windows: a link lost since the last call (the server went
  // away or restarted) is opened again once by the
  // next call that needs it (LiveWire), and this is told what happened:
  // reconnected true with "The connection to the server host:port was lost;
  // logged on again.", or false when the server could not be reached again
  // (the connection is then logged off, and the call raises
  // EMongoNotConnected naming the server and saying to log on again).
  // A link this side ended because a wait was given up (a busy server's
  // reply that did not come within the time-out, a cancelled wait) is
  // opened again quietly: this is not told, and the logon stands; when the
  // server is still busy then, the call raises that failure (a busy server)
  // and the logon stands all the same.
  // Without it a lost link stays lost, as an import expects.
  std::function<void(const std::string& text, bool reconnected)> OnLostLink;
  // The open link for a call; raises EMongoNotConnected when there is none.
  TMongoLink& LiveWire();
  // The links made from now on end their waits when this flag is set (from
  // any thread); not owned; null: none.
  void SetCancelFlag(const std::atomic<bool>* cancel) { CancelFlag = cancel; }
  // The receive time-out of this connection's links in milliseconds, from
  // the next Connect on and for the open link; 0 or less: the sockets'
  // default (TTcpSocket::Timeouts, an import's).
  void SetReceiveTimeout(int32_t ms);
  int32_t ReceiveTimeout() const { return ReceiveTimeoutMs; }
  // A failure of Connect in the user's words, naming the server:
  // "Cannot connect to " + host:port + ": " + what happened, or for a
  // refused logon "Logon failed for user \"" + user + "\" on database \"" +
  // database + "\": " + the refusal.
  std::string FailureText(const std::exception& e) const;
  // "host:port"
  std::string ServerText() const;

  // The command given as JSON text; the reply as JSON text. Raises
  // EMongoNotConnected when there is no link.
  std::string RunCommand(std::string_view json);
  // The same, answering the reply document.
  IBSONDocumentPtr RunCommandDoc(std::string_view json);
  // { "buildInfo" : 1 }
  std::string GetBuildInfo();

 private:
  int32_t ReceiveTimeoutMs = 0;
  const std::atomic<bool>* CancelFlag = nullptr;
  // The server whose link was lost and could not be opened again.
  std::string LostServer;
};
