// Logging on from a session file's logon section and from command-line
// values, against the running servers, with and without credentials.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "core/UIniFile.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoLogonOption.h"

namespace {

using testsupport::ServerInfo;
using testsupport::TempDir;

// A session file whose "TargetDB" section logs on to the server.
std::string WriteSession(const TempDir& dir, const ServerInfo& server, const std::string& database,
                         const std::string& user, const std::string& password) {
  // Returns a file inside dir, so the caller must keep the TempDir alive until the logon has read
  // it.
  std::string file = (dir / "job.mlf").string();
  TMongoLogonOption option;
  option.Host = server.host;
  option.Port = server.port;
  option.Database = database;
  option.Username = user;
  option.Password = password;
  option.SaveToIni(file, "TargetDB");
  return file;
}

// Builds the command line for LogonFromCmd. The session entry names a file that these tests do not
// create, so the logon has to come from the other values alone. Without a user the entries are
// still there as "Username=" and "Password=", which must count as no credentials.
TStringList Params(const ServerInfo& server, const std::string& database, const std::string& user,
                   const std::string& password) {
  return {"session=/none.mlf", "Host=" + server.host, "Port=" + std::to_string(server.port),
          "Database=" + database, "Username=" + user, "Password=" + password};
}

TEST(LogonServer, FromIniAndCmdWithoutCredentials) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  TempDir dir;
  std::string database = testsupport::UniqueName("logon");
  std::string session = WriteSession(dir, server, database, "", "");
  TMongoLogon logon;
  EXPECT_TRUE(logon.LogonFromIni(session, "TargetDB"));
  ASSERT_NE(logon.Connection().Wire, nullptr);
  // The database name is freshly made up and need not exist: MongoDB creates a database at its
  // first write, so logging on to it succeeds.
  EXPECT_EQ(logon.Connection().Wire->DatabaseName(), database);
  EXPECT_NE(logon.Connection().GetBuildInfo().find("\"version\""), std::string::npos);
  logon.Logoff();
  EXPECT_EQ(logon.Connection().Wire, nullptr);
  EXPECT_FALSE(logon.IsConnected());

  // The same object logs on again after Logoff, so logging off must leave it ready for another
  // logon.
  EXPECT_TRUE(logon.LogonFromCmd(Params(server, database, "", "")));
  EXPECT_TRUE(logon.IsConnected());
  // A second logon replaces the first link.
  EXPECT_TRUE(logon.LogonFromCmd(Params(server, database, "", "")));
  EXPECT_TRUE(logon.IsConnected());
  // One Logoff is enough after two logons, since the second logon took the place of the first
  // link.
  logon.Logoff();
}

TEST(LogonServer, FromIniAndCmdWithCredentials) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  TempDir dir;
  std::string session = WriteSession(dir, server, server.database, server.user, server.password);
  TMongoLogon logon;
  // Without credentials the server refuses what needs them.
  EXPECT_TRUE(logon.LogonFromCmd(Params(server, server.database, "", "")));
  EXPECT_THROW(logon.Connection().RunCommand("{ listCollections: 1 }"), EMongoCommandError);
  logon.Logoff();

  // Same server and same command as above, so it is the credentials from the section that make the
  // difference.
  EXPECT_TRUE(logon.LogonFromIni(session, "TargetDB"));
  // Authenticated: a command that needs it works.
  EXPECT_NE(logon.Connection().RunCommand("{ listCollections: 1 }").find("\"ok\""), std::string::npos);
  logon.Logoff();
  EXPECT_EQ(logon.Connection().Wire, nullptr);

  EXPECT_TRUE(logon.LogonFromCmd(Params(server, server.database, server.user, server.password)));
  EXPECT_NE(logon.Connection().RunCommand("{ listCollections: 1 }").find("\"ok\""), std::string::npos);
  logon.Logoff();
}

TEST(LogonServer, WrongPasswordLeavesNoLink) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  TempDir dir;
  std::string session = WriteSession(dir, server, server.database, server.user, "wrong-password");
  // The inner text comes from the authentication. LogonFromIni and LogonFromCmd each put their own
  // prefix and the database name in front, as in "Can not via ini login database d. MongoLink:
  // failed to authenticate as "u"".
  const std::string reason = "MongoLink: failed to authenticate as \"" + server.user + "\"";
  TMongoLogon logon;
  try {
    logon.LogonFromIni(session, "TargetDB");
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not via ini login database " + server.database + ". " + reason);
  }
  // The server was reached before the password was refused, so the failed logon itself has to free
  // the open link; the caller does not call Logoff.
  EXPECT_EQ(logon.Connection().Wire, nullptr);
  EXPECT_FALSE(logon.IsConnected());

  try {
    // The object that failed through the session file is used again; the failure must not keep it
    // from a second attempt.
    logon.LogonFromCmd(Params(server, server.database, server.user, "wrong-password"));
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not via cmd login database " + server.database + ". " + reason);
  }
  EXPECT_EQ(logon.Connection().Wire, nullptr);
}

TEST(LogonServer, AUserKeptInAdminLogsOnToAnotherDatabase) {
  REQUIRE_SERVER(testsupport::AdminAuthServer(), server);
  // One appender serves all the cases and is cleared at the start of each, so a line from one case
  // cannot satisfy the check of the next.
  TMemoryLogAppender debug;
  TLog::GetGlobalLogger().AddAppender(&debug);
  const std::string database = testsupport::UniqueName("viaadmin");
  const std::string collection = testsupport::UniqueName("t");
  const std::string reason = "MongoLink: failed to authenticate as \"" + server.user + "\"";
  // Either error or accepted is filled, never both. The first two cases differ in the expected
  // line: the part "for database ..." appears only when the accepting database is not the target.
  struct Case {
    const char* name;
    std::string database, password;
    std::string error;  // empty: logs on
    std::string accepted;  // the debug line that names the accepting database
  } cases[] = {
      {"another database", database, server.password, "",
       "Authenticated user " + server.user + " on database admin for database " + database},
      {"admin itself", "admin", server.password, "", "Authenticated user " + server.user + " on database admin"},
      {"wrong password", database, server.password + "-wrong",
       "Can not via cmd login database " + database + ". " + reason, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    debug.Clear();
    TMongoLogon logon;
    std::string error;
    try {
      logon.LogonFromCmd(Params(server, c.database, server.user, c.password));
    } catch (const Exception& e) {
      error = e.Message();
    }
    // An empty expected error also means that nothing was thrown, since the local string is then
    // left untouched.
    EXPECT_EQ(error, c.error);
    const std::string lines = debug.GetText();
    // Checked for refused logons as well, before the loop turns to its next case.
    EXPECT_EQ(lines.find(c.password), std::string::npos) << "the password reached the log";
    if (!c.error.empty()) {
      EXPECT_EQ(logon.Connection().Wire, nullptr);
      continue;
    }
    // The line end belongs to the search. Without it the text "on database admin" would also match
    // a line that goes on with "for database ...", and the admin case could pass with the wrong
    // message.
    EXPECT_NE(lines.find(c.accepted + "\r\n"), std::string::npos) << lines;
    // The link works on the target database: a document goes in and is counted.
    ASSERT_NE(logon.Connection().Wire, nullptr);
    EXPECT_EQ(logon.Connection().Wire->DatabaseName(), c.database);
    logon.Connection().RunCommand("{ \"insert\" : \"" + collection + "\", \"documents\" : [ { \"a\" : 1 } ] }");
    IBSONDocumentPtr count = logon.Connection().RunCommandDoc("{ \"count\" : \"" + collection + "\" }");
    // The collection has a fresh name and is dropped at the end of each round, so exactly the one
    // inserted document is counted.
    EXPECT_EQ(count->Get_Item("n").ToInt64(), 1);
    logon.Connection().RunCommand("{ \"drop\" : \"" + collection + "\" }");  // never the users' "admin" database
    logon.Logoff();
  }
  TLog::GetGlobalLogger().RemoveAppender(&debug);
}

TEST(LogonServer, UserWithoutPasswordDoesNotAuthenticate) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  // The plain server knows no users: an attempt to authenticate would fail.
  TMongoLogon logon;
  // A user name with an empty password must not lead to an authentication attempt. The second
  // logon gives the same user a password and fails, which shows that the password decides.
  EXPECT_TRUE(logon.LogonFromCmd(Params(server, "test", "someone", "")));
  logon.Logoff();
  EXPECT_THROW(logon.LogonFromCmd(Params(server, "test", "someone", "pw")), Exception);
  EXPECT_EQ(logon.Connection().Wire, nullptr);
}

TEST(LogonServer, ServerThatDoesNotAnswer) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  // A port nothing listens on: the socket's reason, behind the prefix.
  ServerInfo closed = server;
  closed.port = 1;
  TMongoLogon logon;
  try {
    logon.LogonFromCmd(Params(closed, "d", "", ""));
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // rfind with start position 0 can match only at the front, so this asks whether the message
    // begins with the prefix. The reason after it comes from the system and varies, so the next
    // check wants only that there is one.
    EXPECT_EQ(e.Message().rfind("Can not via cmd login database d. ", 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), std::string("Can not via cmd login database d. ").size());
  }
  EXPECT_FALSE(logon.IsConnected());
  // Logging off after a failed logon must be harmless, so callers need not find out first whether
  // a link exists.
  logon.Logoff();
  EXPECT_EQ(logon.Connection().Wire, nullptr);
}

}  // namespace
