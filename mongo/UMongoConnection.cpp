#include "mongo/UMongoConnection.h"

#include "core/ULog.h"
#include "core/USysUtils.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoCred.h"
#include "mongo/mongoCred3.h"

TMongoConnection::~TMongoConnection() = default;

void TMongoConnection::Connect() {
  Wire.reset();
  if (Port < 1 || Port > 65535)
    throw EMongoConnectFailed("MongoLink: invalid port " + IntToStr(Port) + " for \"" + Host + "\"");
  Wire = std::make_unique<TMongoLink>(Database);
  Wire->Open(Host, static_cast<uint16_t>(Port));
  if (Username.empty() || Password.empty()) return;
  try {
    mongoCred::Authenticate(*Wire, Username, Password);
  } catch (const Exception&) {
    try {
      mongoCred3::AuthenticateScramSha1(*Wire, Username, Password);
    } catch (const Exception& e) {
      Wire.reset();
      throw Exception(e.Message());
    }
  }
}

void TMongoConnection::Disconnect() {
  if (!Wire) return;
  if (!Username.empty() && !Password.empty()) {
    try {
      mongoCred::Logout(*Wire);
    } catch (const Exception& e) {
      TLog::GetGlobalLogger().Debug("Logout failed: " + e.Message());
    }
  }
  Wire.reset();
}

bool TMongoConnection::IsConnected() { return Wire && Wire->Ping(); }

TMongoLink& TMongoConnection::RequireWire() {
  if (!Wire) throw EMongoNotConnected("MongoLink: not connected");
  return *Wire;
}

IBSONDocumentPtr TMongoConnection::RunCommandDoc(std::string_view json) {
  TLog::GetGlobalLogger().Debug("RunCommand: " + std::string(json));
  IBSONDocumentPtr command = JsonToBson(json);
  return RequireWire().RunCommand(command);
}

std::string TMongoConnection::RunCommand(std::string_view json) { return BsonToJson(RunCommandDoc(json)); }

std::string TMongoConnection::GetBuildInfo() { return RunCommand("{ \"buildInfo\" : 1 }"); }
