#pragma once
// One side's connection to one MongoDB server: the logon values and the open
// link, authenticated when a user name and a password are given.
#include <cstdint>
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

  // The command given as JSON text; the reply as JSON text. Raises
  // EMongoNotConnected when there is no link.
  std::string RunCommand(std::string_view json);
  // The same, answering the reply document.
  IBSONDocumentPtr RunCommandDoc(std::string_view json);
  // { "buildInfo" : 1 }
  std::string GetBuildInfo();

 private:
  TMongoLink& RequireWire();
};
