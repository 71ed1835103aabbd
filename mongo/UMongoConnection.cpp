#include "mongo/UMongoConnection.h"

#include "core/ULog.h"
#include "core/USysUtils.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoCred.h"
#include "mongo/mongoCred3.h"

TMongoConnection::~TMongoConnection() = default;

namespace {
// MONGODB-CR first, SCRAM-SHA-1 when that fails, against the link's
// database; raises the last mechanism's error when both refuse.
void AuthenticateOn(TMongoLink& link, const std::string& user, const std::string& password) {
  try {
    mongoCred::Authenticate(link, user, password);
  } catch (const Exception&) {
    mongoCred3::AuthenticateScramSha1(link, user, password);
  }
}
}  // namespace

void TMongoConnection::Connect() {
  Wire.reset();
  LostServer.clear();
  if (Port < 1 || Port > 65535)
    throw EMongoConnectFailed("MongoLink: invalid port " + IntToStr(Port) + " for \"" + Host + "\"");
  Wire = std::make_unique<TMongoLink>(Database);
  if (ReceiveTimeoutMs > 0) Wire->Socket().SetReceiveTimeoutMs(ReceiveTimeoutMs);
  Wire->Socket().SetCancelFlag(CancelFlag);
  Wire->Open(Host, static_cast<uint16_t>(Port));
  if (Username.empty() || Password.empty()) return;
  TLogger& log = TLog::GetGlobalLogger();
  try {
    AuthenticateOn(*Wire, Username, Password);
    log.Debug("Authenticated user " + Username + " on database " + Database);
    return;
  } catch (const Exception& e) {
    // Most servers keep their users in "admin": one more try there, with
    // the same user and password, before the target database's refusal
    // stands.
    const std::string refusal = e.Message();
    if (!SameText(Database, "admin")) {
      try {
        Wire->SetDatabaseName("admin");
        AuthenticateOn(*Wire, Username, Password);
        Wire->SetDatabaseName(Database);
        log.Debug("Authenticated user " + Username + " on database admin for database " + Database);
        return;
      } catch (const Exception& again) {
        log.Debug("Authentication on database admin failed too: " + again.Message());
      }
    }
    Wire.reset();
    throw EMongoLogonRefused(refusal);
  }
}

void TMongoConnection::Disconnect() {
  LostServer.clear();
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

std::string TMongoConnection::ServerText() const { return Host + ":" + IntToStr(Port); }

TMongoLink& TMongoConnection::LiveWire() {
  if (!Wire) {
    if (!LostServer.empty())
      throw EMongoNotConnected("The connection to the server " + LostServer +
                               " was lost and could not be opened again. Log on again.");
    throw EMongoNotConnected("MongoLink: not connected");
  }
  if (!OnLostLink || (Wire->Socket().Connected() && !Wire->Socket().PeerClosed())) return *Wire;
  // A link this side gave up (a reply that did not come in time, a wait the
  // user cancelled) lost nothing: the server was only busy, and the link is
  // opened again without a word. Only when that fails is the server lost.
  const bool gaveUp = !Wire->Socket().Connected() && Wire->Socket().GaveUp();
  // Once per call: either the link is back or the connection is logged off.
  const std::string server = ServerText();
  TLogger& log = TLog::GetGlobalLogger();
  try {
    Connect();
  } catch (const std::exception& e) {
    // The server was busy before and still is (the new link's wait too
    // reached its time-out or was given up): a busy server, not a lost one.
    // The failure says so, the logon stands, and the next call opens the
    // link again.
    if (gaveUp && Wire && !Wire->Socket().Connected() && Wire->Socket().GaveUp()) {
      log.Debug("The link to the server " + server + " could not be opened again after a wait that was given up: " +
                e.what());
      throw;
    }
    const std::string reason = FailureText(e);
    Wire.reset();
    LostServer = server;
    const std::string text = "The connection to the server " + server +
                             " was lost and could not be opened again (" + reason + "). Log on again.";
    // A server that went away is the network's doing, not a fault of the
    // program: an error of the day's log, never of the fault log.
    log.DataError(text);
    OnLostLink(text, false);
    throw EMongoNotConnected(text);
  }
  if (gaveUp) {
    log.Debug("The link to the server " + server + " was opened again after a wait that was given up.");
    return *Wire;
  }
  const std::string text = "The connection to the server " + server + " was lost; logged on again.";
  log.Info(text);
  OnLostLink(text, true);
  return *Wire;
}

IBSONDocumentPtr TMongoConnection::RunCommandDoc(std::string_view json) {
  TLog::GetGlobalLogger().Debug("RunCommand: " + std::string(json));
  IBSONDocumentPtr command = JsonToBson(json);
  return LiveWire().RunCommand(command);
}

std::string TMongoConnection::RunCommand(std::string_view json) { return BsonToJson(RunCommandDoc(json)); }

std::string TMongoConnection::GetBuildInfo() { return RunCommand("{ \"buildInfo\" : 1 }"); }

void TMongoConnection::SetReceiveTimeout(int32_t ms) {
  ReceiveTimeoutMs = ms;
  if (Wire) Wire->Socket().SetReceiveTimeoutMs(ms > 0 ? ms : TTcpSocket::Timeouts.ReceiveMs);
}

std::string TMongoConnection::FailureText(const std::exception& e) const {
  // The client's class names ("MongoLink.Query: ") are left out.
  std::string reason = e.what();
  if (reason.rfind("MongoLink", 0) == 0) {
    const size_t colon = reason.find(": ");
    if (colon != std::string::npos) reason.erase(0, colon + 2);
  }
  if (dynamic_cast<const EMongoLogonRefused*>(&e))
    return "Logon failed for user \"" + Username + "\" on database \"" + Database + "\": " + reason;
  return "Cannot connect to " + Host + ":" + IntToStr(Port) + ": " + reason;
}
