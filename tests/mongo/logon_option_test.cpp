// The MongoDB logon option: session-file section, recent logons in the
// registry, command-line parameters, the texts the batch dialog shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "core/UCryptUtil.h"
#include "core/UIniFile.h"
#include "core/ULogonBatchOptions.h"
#include "core/USysUtils.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoLogonOption.h"
#include "platform/URegistry.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class MongoLogonOptionTest : public ::testing::Test {
 protected:
  // Runs before each test and points the configuration directory at that test's own temporary one.
  // The recent logons are thus kept apart from the user's, and the list in
  // RecentLogonInTheRegistry can be compared with exactly one entry.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", FDir.path().c_str(), 1); }
  TempDir FDir;
};

TEST_F(MongoLogonOptionTest, SessionSectionRoundTrip) {
  std::string file = (FDir / "s.mlf").string();
  TMongoLogonOption saved;
  saved.Host = "db.example";
  saved.Port = 27018;
  saved.Database = "sales";
  saved.Username = "u";
  saved.Password = "p4ss";
  saved.SaveToIni(file, "TargetDB");
  // Compares the file byte for byte: key order, CRLF line ends and the encrypted password are all
  // fixed. The password is written even though SavePassword is 0. EncryptPassword is called a
  // second time here, so the comparison holds only while equal input gives equal output.
  EXPECT_EQ(ReadFile(file), "[TargetDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=" +
                                EncryptPassword("p4ss") +
                                "\r\nDBType=Mongo\r\nHost=db.example\r\nPort=27018\r\nDatabase=sales\r\n"
                                "Username=u\r\n");
  // The section holds a password, so the file must be readable and writable by its owner alone.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  TMongoLogonOption loaded;
  // The section was saved as "TargetDB"; asking for "targetdb" shows that the lookup ignores case.
  loaded.LoadFromIni(file, "targetdb");
  EXPECT_EQ(loaded.Host, "db.example");
  EXPECT_EQ(loaded.Port, 27018);
  EXPECT_EQ(loaded.Database, "sales");
  EXPECT_EQ(loaded.Username, "u");
  EXPECT_EQ(loaded.Password, "p4ss");

  // A section without keys gives the defaults.
  WriteFile(file, "[TargetDB]\r\n");
  // The object still holds the values of the first load. Loading must set missing keys back to
  // their defaults and not leave old values standing: Host goes from "db.example" to "localhost",
  // Port from 27018 to 27017.
  loaded.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(loaded.Host, "localhost");
  EXPECT_EQ(loaded.Port, 27017);
  EXPECT_EQ(loaded.Database, "test");
  EXPECT_EQ(loaded.Username, "");
  EXPECT_EQ(loaded.Password, "");
}

TEST_F(MongoLogonOptionTest, RecentLogonInTheRegistry) {
  TMongoConnection connection;
  TMongoLogonOption option;
  option.Host = "h";
  option.Port = 27017;
  option.Database = "d";
  option.Username = "u";
  option.Password = "pw";
  option.SavePassword = true;
  // The name of a recent logon is built from the connection, not from the option, so the values
  // have to be assigned before GetRecentName is called.
  option.AssignToConnection(connection);
  EXPECT_EQ(connection.Host, "h");
  EXPECT_EQ(connection.Port, 27017);
  EXPECT_EQ(connection.Database, "d");
  EXPECT_EQ(connection.Username, "u");
  EXPECT_EQ(connection.Password, "pw");
  std::string name = TMongoLogonOption::GetRecentName(connection);
  // The form is user@host:port:database. It serves as the registry key and as the entry in the
  // server list, so a change here would no longer find logons stored under the old form.
  EXPECT_EQ(name, "u@h:27017:d");
  option.SaveToRegistry(name);

  TRegistry reg;
  // Reads the stored key directly. The round trip below would also pass if saving and loading
  // agreed on some other place or other value names.
  ASSERT_TRUE(reg.OpenKey("Software\\Quenlark\\RivodUvez\\u@h:27017:d", false));
  EXPECT_EQ(reg.ReadString("Host"), "h");
  EXPECT_EQ(reg.ReadInteger("Port"), 27017);

  TMongoLogonOption loaded;
  loaded.LoadFromRegistry(name);
  EXPECT_EQ(loaded.Host, "h");
  EXPECT_EQ(loaded.Port, 27017);
  EXPECT_EQ(loaded.Database, "d");
  EXPECT_EQ(loaded.Username, "u");
  EXPECT_EQ(loaded.Password, "pw");
  TStringList list;
  loaded.LoadServerList(list);
  EXPECT_EQ(list, TStringList{"u@h:27017:d"});
}

TEST_F(MongoLogonOptionTest, CommandLineParameters) {
  TMongoLogonOption option;
  // Names match in any case, spaces around a value are cut off (" h " becomes "h", " 27018"
  // becomes 27018), and the session entry, which is no logon value, is passed over.
  option.LoadFromParams({"session=/x.mlf", "Host= h ", "Port= 27018", "database=d", "USERNAME=u", "Password= p "});
  EXPECT_EQ(option.Host, "h");
  EXPECT_EQ(option.Port, 27018);
  EXPECT_EQ(option.Database, "d");
  EXPECT_EQ(option.Username, "u");
  EXPECT_EQ(option.Password, "p");

  // The names the batch dialog shows are accepted too.
  option.LoadFromParams({"mongo_host=h2", "mongo_port=1", "mongo_database=d2", "mongo_username=u2",
                         "mongo_password=p2", "host=h3"});
  // Both mongo_host=h2 and host=h3 were given and h3 is taken. As host also comes last, this does
  // not settle whether the plain name or the later entry decides.
  EXPECT_EQ(option.Host, "h3");
  EXPECT_EQ(option.Port, 1);
  EXPECT_EQ(option.Database, "d2");
  EXPECT_EQ(option.Username, "u2");
  EXPECT_EQ(option.Password, "p2");

  // A missing port and one that is no number end in the same conversion error. On the command line
  // the port has no default, unlike in a session section, where a missing key gives 27017.
  for (const TStringList& params : {TStringList{"Host=h"}, TStringList{"Host=h", "Port=abc"}}) {
    try {
      option.LoadFromParams(params);
      ADD_FAILURE() << "no conversion error";
    } catch (const EConvertError& e) {
      EXPECT_NE(e.Message().find("is not a valid integer value"), std::string::npos) << e.Message();
    }
  }

  // A bad port stops LogonFromCmd before any connect, with its own error.
  TMongoLogon logon;
  // The port is missing again, this time one level up: LogonFromCmd lets EConvertError through,
  // and no link may be left behind.
  EXPECT_THROW(logon.LogonFromCmd({"Host=h", "Database=d"}), EConvertError);
  EXPECT_EQ(logon.Connection().Wire, nullptr);
}

TEST_F(MongoLogonOptionTest, TextsForTheBatchDialogAndValidate) {
  TMongoLogonOption option;
  option.Host = "h";
  option.Port = 27017;
  option.Database = "d";
  option.Username = "u";
  option.Password = "secret";
  EXPECT_EQ(option.GetDBTypeName(), "Mongo");
  // Each parameter starts with a space, so the text can be appended directly to a command. The
  // password stands here in clear; the masked form comes from the batch options below.
  EXPECT_EQ(option.GetCmdLineParams(),
            " mongo_username=\"u\" mongo_password=\"secret\" mongo_host=\"h\" mongo_database=\"d\" "
            "mongo_port=\"27017\"");
  TLogonBatchOptions batch;
  // The batch options keep a pointer to the option, not a copy. Clearing option.Host further down
  // is therefore seen by batch.Validate, and the option must outlive its use by the batch.
  batch.TargetLogonOption = &option;
  // The same text as GetCmdLineParams, with the password shown as six stars. "secret" has six
  // letters too, so a mask of fixed length and one of equal length would both pass.
  EXPECT_EQ(batch.GetTargetLogonText(),
            " mongo_username=\"u\" mongo_password=\"******\" mongo_host=\"h\" mongo_database=\"d\" "
            "mongo_port=\"27017\"");
  EXPECT_EQ(batch.GetTargetDBTypeName(), "Mongo");
  EXPECT_TRUE(option.Validate());
  option.Host = "";
  EXPECT_FALSE(option.Validate());
  EXPECT_EQ(option.ErrorText, "Please enter Host (hostname or ip).");
  // With the batch's own three fields filled, the empty Host is what is left to complain about,
  // and batch.Validate has to hand on the option's ErrorText.
  batch.SessionFile = "s";
  batch.LogFile = "l";
  batch.BatchFile = "b";
  EXPECT_FALSE(batch.Validate());
  EXPECT_EQ(batch.ErrorText, "Please enter Host (hostname or ip).");
}

TEST_F(MongoLogonOptionTest, BatchFileWritesTheTargetSection) {
  std::string session = (FDir / "job.mlf").string();
  // The session file already holds an [Import] section, which must still be there, in front, once
  // the target section has been added.
  WriteFile(session, "[Import]\r\nConvertType=FileToMongoCollection\r\n");
  TMongoLogonOption option;
  option.Host = "h";
  option.Database = "d";
  option.Username = "u";
  option.Password = "pw";
  TLogonBatchOptions batch;
  batch.TargetLogonOption = &option;
  batch.SessionFile = session;
  batch.LogFile = (FDir / "job.log").string();
  batch.BatchFile = (FDir / "job.sh").string();
  // One call writes two files: the logon section into the session file and the shell script that
  // is checked at the end.
  batch.CreateBatchFile();
  TIniFile ini(session);
  EXPECT_EQ(ini.ReadSections(), (TStringList{"Import", "TargetDB"}));
  EXPECT_EQ(ini.ReadSection("TargetDB"), (TStringList{"SavePassword", "PasswordEncrypted", "Password", "DBType",
                                                      "Host", "Port", "Database", "Username"}));
  TMongoLogonOption loaded;
  loaded.LoadFromIni(session, "TargetDB");
  EXPECT_EQ(loaded.Password, "pw");
  EXPECT_EQ(loaded.Host, "h");
  // The first ten characters are "#!/bin/sh" and a bare line feed. A carriage return there would
  // become part of the interpreter's name and keep the script from starting.
  EXPECT_EQ(ReadFile(batch.BatchFile).substr(0, 10), "#!/bin/sh\n");
}

TEST(MongoConnection, NotConnected) {
  TMongoConnection connection;
  EXPECT_FALSE(connection.IsConnected());
  // Disconnecting without a link must do nothing; an exception here would fail the test.
  connection.Disconnect();
  try {
    connection.RunCommand("{ ping: 1 }");
    FAIL() << "no error";
  } catch (const EMongoNotConnected& e) {
    EXPECT_EQ(e.Message(), "MongoLink: not connected");
  }
  // 70000 is above 65535, the highest TCP port, so Connect has to fail whatever is running on the
  // machine.
  connection.Port = 70000;
  EXPECT_THROW(connection.Connect(), EMongoConnectFailed);
  EXPECT_EQ(connection.Wire, nullptr);
}

}  // namespace
