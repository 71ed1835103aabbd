// Logging off when the server refuses the logout or has gone away: the link
// is freed all the same, and the refusal is kept in the debug log.
#include <gtest/gtest.h>

#include <string>

#include "core/ULog.h"
#include "helpers/FakeMongoPeer.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoLogon.h"
#include "mongo/bsonUtils.h"

using fakepeer::TFakeMongoPeer;
using fakepeer::TWireMessage;

namespace {

// Captures the debug lines of "Global" while it lives.
class TDebugLines {
 public:
  // FLog is registered by its address, so the destructor must take it off the global logger before
  // the member is destroyed.
  TDebugLines() { TLog::GetGlobalLogger().AddAppender(&FLog); }
  ~TDebugLines() { TLog::GetGlobalLogger().RemoveAppender(&FLog); }
  std::string Text() const { return FLog.GetText(); }

 private:
  TMemoryLogAppender FLog;
};

// Accepts MONGODB-CR logons and pings; answers logout as told.
struct TLogoutServer {
  // The enum has no name of its own, so the case table has to reach its type through
  // decltype(TLogoutServer::Logout).
  enum { Refuse, Close, Accept } Logout = Refuse;
  int Logouts = 0;

  // Any command other than getnonce and logout gets {ok: 1}. The key sent with authenticate is
  // therefore not compared with anything, and a logon with any password succeeds.
  void Handle(TFakeMongoPeer& p, const TWireMessage& m) {
    std::string name = m.CommandName();
    if (name == "getnonce") {
      p.ReplyDoc(m, JsonToBson("{nonce: \"2375531c32080ae8\", ok: 1}"));
    } else if (name == "logout") {
      // Counts before answering, so a logout that ends in a closed connection is counted as well.
      ++Logouts;
      if (Logout == Close) p.CloseConnection();
      else p.ReplyDoc(m, JsonToBson(Logout == Refuse ? "{ok: 0, errmsg: \"not now\"}" : "{ok: 1}"));
    } else {
      p.ReplyDoc(m, JsonToBson("{ok: 1}"));
    }
  }
};

TEST(LogonLogout, RefusedOrFailedLogoutStillFreesTheLink) {
  struct Case {
    decltype(TLogoutServer::Logout) logout;
    const char* debugLine;  // nullptr: no such line
  };
  const Case cases[] = {
      {TLogoutServer::Refuse, "Logout failed: MongoLink: logout failed"},
      {TLogoutServer::Close, "Logout failed: "},
      {TLogoutServer::Accept, nullptr},
  };
  // The two wire versions make the client send its commands in two message forms; the outcome of a
  // logout must be the same in both.
  for (int wireVersion : {17, 0}) {
    for (const Case& c : cases) {
      TLogoutServer server;
      server.Logout = c.logout;
      TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); }, wireVersion);
      TMongoLogon logon;
      TStringList params{"Host=127.0.0.1", "Port=" + std::to_string(peer.Port()), "Database=d", "Username=u",
                         "Password=p"};
      ASSERT_TRUE(logon.LogonFromCmd(params));
      // Capturing starts after the logon, so the text searched below holds what was logged from
      // Logoff on.
      TDebugLines lines;
      logon.Logoff();
      EXPECT_EQ(logon.Connection().Wire, nullptr);
      EXPECT_FALSE(logon.IsConnected());
      EXPECT_EQ(server.Logouts, 1);
      // For Close the table holds just the prefix "Logout failed: ", because what follows depends
      // on how the broken connection is reported. Refuse has a fixed text and is compared further.
      if (c.debugLine) EXPECT_NE(lines.Text().find(c.debugLine), std::string::npos) << lines.Text();
      else EXPECT_EQ(lines.Text().find("Logout failed"), std::string::npos) << lines.Text();
    }
  }
}

// LogonFromCmd gets no Username or Password here. Nothing was authenticated, so Logoff must free
// the link without sending a logout, and the counter stays at 0.
TEST(LogonLogout, NoLogoutWithoutCredentials) {
  TLogoutServer server;
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
  TMongoLogon logon;
  ASSERT_TRUE(logon.LogonFromCmd({"Host=127.0.0.1", "Port=" + std::to_string(peer.Port()), "Database=d"}));
  logon.Logoff();
  EXPECT_EQ(server.Logouts, 0);
  EXPECT_EQ(logon.Connection().Wire, nullptr);
}

}  // namespace
