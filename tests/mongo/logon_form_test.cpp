// What the logon dialog does, driven without a window against a scripted
// server: recent logons, modes, connect, the database drop-down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "core/URttiUtil.h"
#include "helpers/FakeMongoPeer.h"
#include "mongo/UCustomMongoLogonForm.h"
#include "mongo/UMongoLogon.h"
#include "mongo/bsonUtils.h"
#include "platform/URegistry.h"

using fakepeer::TFakeMongoPeer;
using fakepeer::TWireMessage;

// A form without a window: records what a window would show; ShowModal runs
// the script the test gives it.
class TScriptedLogonForm : public TCustomMongoLogonForm {
 public:
  // Static because LogonDialog creates the form itself from a registered class, so the test has no
  // object to set up beforehand. When empty, ShowModal returns at once.
  static inline std::function<void(TScriptedLogonForm&)> Script;
  std::vector<std::string> Messages;
  int Focused = 0;
  bool Closed = false;
  bool Busy = false;

  void ShowModal() override {
    if (Script) Script(*this);
  }
  void FocusServer() override { ++Focused; }
  // Keeps only the latest state, so false after a click shows that the busy cursor was taken back,
  // also when connecting failed.
  void SetBusyCursor(bool busy) override { Busy = busy; }
  void CloseForm() override { Closed = true; }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
};

namespace {

// Answers pings as told and lists two databases.
struct TDialogServer {
  // The handler runs on the peer's thread. The tests change PingOk and read the counters only
  // between form calls, when no request is under way.
  bool PingOk = true;
  int ListDatabases = 0;
  std::string ListDatabasesDb;

  void Handle(TFakeMongoPeer& p, const TWireMessage& m) {
    std::string name = m.CommandName();
    if (name == "ping") {
      p.ReplyDoc(m, JsonToBson(PingOk ? "{ok: 1}" : "{ok: 0, errmsg: \"not ready\"}"));
    } else if (name == "listDatabases") {
      ++ListDatabases;
      // Kept because listDatabases must be sent to the admin database, whatever database the form
      // names.
      ListDatabasesDb = m.Query->Get_Item("$db").ToString();
      p.ReplyDoc(m, JsonToBson("{databases: [{name: \"alpha\"}, {name: \"test\"}], ok: 1}"));
    } else {
      p.ReplyDoc(m, JsonToBson("{ok: 1}"));
    }
  }
};

class LogonForm : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", FDir.path().c_str(), 1);
    // The option has to be in place before SetConnection, which fills the fields from the recent
    // logons. XDG_CONFIG_HOME points into FDir, so saved logons stay out of the user's own
    // settings.
    FForm.SetLogonOption(&FOption);
  }
  // The form in logon mode, its fields pointing at the fake server.
  void OpenAgainst(const TFakeMongoPeer& peer, const std::string& database) {
    // SetConnection writes defaults or a recent logon into the controls, so it comes before the
    // fields are set here.
    FForm.SetConnection(&FConnection);
    FForm.SetMode(1);
    FForm.Controls.Server = "127.0.0.1";
    FForm.Controls.Port = peer.Port();
    FForm.Controls.Database = database;
  }
  // Members are destroyed in reverse order: the form goes before the option and connection it
  // points to, and the directory goes last.
  testsupport::TempDir FDir;
  TMongoLogonOption FOption;
  TMongoConnection FConnection;
  TScriptedLogonForm FForm;
};

TEST_F(LogonForm, ModesSetCaptionsAndButtons) {
  FForm.SetMode(1);
  EXPECT_EQ(FForm.Controls.Caption, "Logon - Brindlecast");
  EXPECT_EQ(FForm.Controls.StatusText, "Not Connected.");
  EXPECT_EQ(FForm.Controls.ConnectCaption, "Connect");

  TScriptedLogonForm test;
  test.SetMode(0);
  EXPECT_EQ(test.Controls.ConnectCaption, "Test Connection");
  EXPECT_EQ(test.Controls.ConnectExtraWidth, 16);
  EXPECT_EQ(test.Controls.StatusText, "");

  TScriptedLogonForm hidden;
  hidden.SetMode(3);
  EXPECT_FALSE(hidden.Controls.ConnectVisible);
  EXPECT_FALSE(hidden.Controls.HelpVisible);
  EXPECT_FALSE(hidden.Controls.StatusVisible);
}

TEST_F(LogonForm, RecentLogonsArePreselected) {
  FForm.SetConnection(&FConnection);
  // Nothing has been saved yet in this test's directory, so the form falls back to localhost and
  // test.
  EXPECT_TRUE(FForm.Controls.RecentDatabases.empty());
  EXPECT_EQ(FForm.Controls.Server, "localhost");
  EXPECT_EQ(FForm.Controls.Database, "test");

  for (const char* host : {"h1", "h2"}) {
    TMongoLogonOption option;
    option.Host = host;
    option.Port = 27018;
    option.Database = std::string("db_") + host;
    option.Username = "u";
    option.Password = "pw";
    option.SavePassword = true;
    // Entries are named user@host:port:database, here u@h1:27018:db_h1 and u@h2:27018:db_h2.
    option.SaveToRegistry(std::string("u@") + host + ":27018:db_" + host);
  }
  // The last logon is kept per side. The dest form below never sets a side name and still finds
  // this entry, so "Dest" is the default side.
  FOption.WriteLastServer("u@h2:27018:db_h2", "Dest");

  TScriptedLogonForm dest;
  dest.SetLogonOption(&FOption);
  dest.SetConnection(&FConnection);
  ASSERT_EQ(dest.Controls.RecentDatabases.size(), 2u);
  EXPECT_EQ(dest.Controls.RecentDatabases[dest.Controls.RecentIndex], "u@h2:27018:db_h2");
  EXPECT_EQ(dest.Controls.Server, "h2");
  EXPECT_EQ(dest.Controls.Port, 27018);
  EXPECT_EQ(dest.Controls.Database, "db_h2");
  EXPECT_EQ(dest.Controls.Username, "u");
  EXPECT_EQ(dest.Controls.Password, "pw");
  EXPECT_TRUE(dest.Controls.SavePassword);

  // The source side has no last logon: the first entry.
  TScriptedLogonForm source;
  source.SetLogonOption(&FOption);
  source.SetSideName("Source");
  source.SetConnection(&FConnection);
  EXPECT_EQ(source.Controls.RecentIndex, 0);
  // Cuts the host out of the entry's name: past "u@", two characters, h1 or h2. The check
  // therefore holds in whichever order the list comes.
  EXPECT_EQ(source.Controls.Server, source.Controls.RecentDatabases[0].substr(2, 2));

  // Choosing another entry loads it.
  dest.Controls.RecentIndex = 1 - dest.Controls.RecentIndex;
  // There is no window to raise the change event, so the handler is called by hand after the index
  // was flipped from one of the two entries to the other.
  dest.cbbRecentDatabasesChange();
  EXPECT_EQ(dest.Controls.Database, "db_" + dest.Controls.Server);
  EXPECT_NE(dest.Controls.Server, "h2");
}

TEST_F(LogonForm, DamagedSavedPasswordStillShowsTheLogon) {
  const std::string name = "u@h9:27019:db9";
  TMongoLogonOption saved;
  saved.Host = "h9";
  saved.Port = 27019;
  saved.Database = "db9";
  saved.Username = "u";
  saved.Password = "pw";
  saved.SavePassword = true;
  saved.SaveToRegistry(name);
  {
    // The inner block ends the life of reg before the option reads the same key.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(saved.GetServerRegistryKey(name), false));
    // Passwords are stored as hex text, so this value makes decoding fail while the other values
    // of the logon stay intact.
    reg.WriteString("Password", "not hex!");
  }
  // The option passes the cipher's failure on, with the other values loaded
  // and no stored text taken for the password.
  TMongoLogonOption option;
  try {
    option.LoadFromRegistry(name);
    ADD_FAILURE() << "no failure";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Error: not a Hex String");
  }
  EXPECT_EQ(option.Host, "h9");
  EXPECT_EQ(option.Port, 27019);
  EXPECT_EQ(option.Database, "db9");
  EXPECT_TRUE(option.Password.empty());

  // The dialog opens with the logon and an empty password.
  FForm.SetConnection(&FConnection);
  // LoadFromRegistry raises for this entry, as shown above, but SetConnection lets nothing out and
  // the entry stays in the list.
  ASSERT_EQ(FForm.Controls.RecentDatabases, TStringList{name});
  EXPECT_EQ(FForm.Controls.Server, "h9");
  EXPECT_EQ(FForm.Controls.Port, 27019);
  EXPECT_EQ(FForm.Controls.Username, "u");
  EXPECT_EQ(FForm.Controls.Password, "");
}

TEST_F(LogonForm, ConnectNeedsAServer) {
  FForm.SetConnection(&FConnection);
  FForm.SetMode(1);
  // Blanks alone count as no server. The null Wire below shows that the click was refused before
  // any connect was tried.
  FForm.Controls.Server = "  ";
  EXPECT_FALSE(FForm.btnConnectClick());
  EXPECT_EQ(FForm.Messages, std::vector<std::string>{"Please input Server."});
  EXPECT_EQ(FForm.Focused, 1);
  EXPECT_EQ(FConnection.Wire, nullptr);
  EXPECT_EQ(FForm.Controls.StatusText, "Not Connected.");
}

TEST_F(LogonForm, ConnectShowsConnectedOnlyWhenTheServerAnswers) {
  // Declared before the peer, whose handler refers to it: the peer is destroyed first and joins
  // its thread, so no call can reach a dead server object.
  TDialogServer server;
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
  OpenAgainst(peer, "d");

  server.PingOk = false;
  // The socket connects but the ping is refused. That gives false and a red status without an
  // exception, unlike a connect that fails outright.
  EXPECT_FALSE(FForm.btnConnectClick());
  EXPECT_EQ(FForm.Controls.StatusText, "Cannot Connect.");
  EXPECT_EQ(FForm.Controls.StatusColor, TLogonStatusColor::Red);
  EXPECT_FALSE(FForm.Closed);
  EXPECT_FALSE(FForm.Busy);
  TStringList recent;
  FOption.LoadServerList(recent);
  // A logon that failed is not added to the recent list.
  EXPECT_TRUE(recent.empty());

  server.PingOk = true;
  FForm.Controls.Username = "u";
  FForm.Controls.SavePassword = true;
  EXPECT_TRUE(FForm.btnConnectClick());
  EXPECT_EQ(FForm.Controls.StatusText, "Connected.");
  EXPECT_EQ(FForm.Controls.StatusColor, TLogonStatusColor::Green);
  EXPECT_TRUE(FForm.Closed);
  EXPECT_TRUE(FConnection.IsConnected());
  // The port is chosen by the system at run time, so the expected entry has to be put together
  // here.
  std::string name = "u@127.0.0.1:" + std::to_string(peer.Port()) + ":d";
  FOption.LoadServerList(recent);
  EXPECT_EQ(recent, TStringList{name});
  EXPECT_EQ(FOption.ReadLastServer("Dest"), name);
}

TEST_F(LogonForm, LogonThatCannotBeRememberedLeavesAUsableForm) {
  TDialogServer server;
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
  OpenAgainst(peer, "d");
  // No user name, so the connect does not authenticate; the password is
  // only to be remembered, and the cipher cannot keep U+20AC.
  FForm.Controls.Password = "\xE2\x82\xAC";
  FForm.Controls.SavePassword = true;
  // The connect succeeds first and saving the password raises afterwards. That is why the status
  // says connected and the link is up while the form stays open, and the recent list gets no
  // partial entry.
  EXPECT_THROW(FForm.btnConnectClick(), Exception);
  EXPECT_EQ(FForm.Controls.StatusText, "Connected.");
  EXPECT_FALSE(FForm.Busy);
  EXPECT_FALSE(FForm.Closed);
  EXPECT_TRUE(FConnection.IsConnected());
  TStringList recent;
  FOption.LoadServerList(recent);
  EXPECT_TRUE(recent.empty());
}

TEST_F(LogonForm, FailedConnectRaisesAndStaysOpen) {
  FForm.SetConnection(&FConnection);
  FForm.SetMode(1);
  FForm.Controls.Server = "127.0.0.1";
  // Nothing is expected to listen on port 1, so the connect is refused without waiting for a
  // timeout.
  FForm.Controls.Port = 1;
  EXPECT_THROW(FForm.btnConnectClick(), Exception);
  EXPECT_EQ(FForm.Controls.StatusText, "Cannot Connect.");
  EXPECT_EQ(FForm.Controls.StatusColor, TLogonStatusColor::Red);
  EXPECT_FALSE(FForm.Busy);
  EXPECT_FALSE(FForm.Closed);
}

TEST_F(LogonForm, DatabaseListIsAskedOncePerText) {
  TDialogServer server;
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
  OpenAgainst(peer, "test");

  FForm.cbbDatabaseDropDown();
  EXPECT_EQ(server.ListDatabases, 1);
  EXPECT_EQ(server.ListDatabasesDb, "admin");
  EXPECT_EQ(FForm.Controls.DatabaseList, (TStringList{"alpha", "test"}));
  // The typed name "test" is the second of the two names the server lists, so it becomes the
  // current one.
  EXPECT_EQ(FForm.Controls.DatabaseIndex, 1);
  // The drop-down leaves no open link behind once it has its list; opening a lasting one is left
  // to the connect button.
  EXPECT_EQ(FConnection.Wire, nullptr);
  // Logged on as Connect does, on the typed database.
  EXPECT_EQ(FConnection.Database, "test");

  FForm.cbbDatabaseDropDown();
  // The text has not changed since the last drop-down, so the list is reused and the count stays
  // at 1. Changing the text to "other" below makes it ask again.
  EXPECT_EQ(server.ListDatabases, 1);

  FForm.Controls.Database = "other";
  FForm.cbbDatabaseDropDown();
  EXPECT_EQ(server.ListDatabases, 2);
  // A name the server does not list stays, with none of the list current.
  EXPECT_EQ(FForm.Controls.DatabaseIndex, -1);
  EXPECT_EQ(FForm.Controls.Database, "other");
  EXPECT_EQ(FForm.Controls.DatabaseList, (TStringList{"alpha", "test"}));
  EXPECT_EQ(FForm.Controls.DatabaseListNote, "");

  // An empty server stops before asking.
  FForm.Controls.Database = "again";
  FForm.Controls.Server = "";
  FForm.cbbDatabaseDropDown();
  EXPECT_EQ(server.ListDatabases, 2);
  EXPECT_EQ(FForm.Messages, std::vector<std::string>{"Please input Server."});
}

TEST_F(LogonForm, LogonDialogUsesTheRegisteredForm) {
  TMongoLogon headless;
  // No form class is registered at this point, so there is no dialog to show and the result is
  // false. This check has to come before RegisterClass.
  EXPECT_FALSE(headless.LogonDialog());

  TDialogServer server;
  TFakeMongoPeer peer([&](TFakeMongoPeer& p, const TWireMessage& m) { server.Handle(p, m); });
  TRttiUtil::RegisterClass<TScriptedLogonForm>(TMongoLogon::LogonFormClassName);
  TScriptedLogonForm::Script = [&](TScriptedLogonForm& form) {
    // The script runs inside ShowModal, so the caption shows that the logon mode was set before
    // the form was opened.
    EXPECT_EQ(form.Controls.Caption, "Logon - Brindlecast");
    form.Controls.Server = "127.0.0.1";
    form.Controls.Port = peer.Port();
    form.btnConnectClick();
  };
  TMongoLogon logon;
  // LogonDialog runs the script on this thread and returns after it; the result is true because
  // the click in it connected.
  EXPECT_TRUE(logon.LogonDialog());
  EXPECT_TRUE(logon.IsConnected());
  // The port typed into the form has found its way back into the logon's own option.
  EXPECT_EQ(logon.LogonOption().Port, peer.Port());
  logon.Logoff();
  EXPECT_FALSE(logon.IsConnected());
  // Script is static and refers to the local peer, so it must be cleared before the test ends.
  // Taking the class out of the registry restores the state without a dialog for later tests.
  TScriptedLogonForm::Script = nullptr;
  TRttiUtil::UnregisterClass(TMongoLogon::LogonFormClassName);
}

}  // namespace
