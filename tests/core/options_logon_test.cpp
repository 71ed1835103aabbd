// Logon options: recent logons in the registry, the logon section of a
// session file with its encrypted password, and the file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "core/UCryptUtil.h"
#include "core/UIniFile.h"
#include "core/ULogonOption.h"
#include "platform/URegistry.h"

namespace {

using testsupport::TempDir;

// The smallest concrete logon option. The base class puts the server keys below the key named
// here, so these tests stay inside their own branch of the registry.
class TTestLogonOption : public TLogonOption {
 public:
  std::string Host;
  std::string GetRegistryKey() const override { return "Software\\Quenlark\\LogonTest"; }
  // A failed check returns false and leaves its reason in ErrorText; it does not throw.
  bool Validate() override {
    if (!Host.empty()) return true;
    ErrorText = "Please enter Host.";
    return false;
  }
  std::string GetDBTypeName() const override { return "Test"; }
  void LoadFromParams(const TStringList& params) override { Host = ParamValue(params, "Host"); }
  std::string GetCmdLineParams() const override { return " host=\"" + Host + "\""; }
};

// Every test gets its own registry file.
class LogonOptionTest : public ::testing::Test {
 protected:
  // Has to run before a test touches the registry, as the variable decides where the registry file
  // lies.
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", FDir.path().c_str(), 1); }
  // The framework builds a new fixture for each test, so this folder starts empty and lasts until
  // the test ends.
  TempDir FDir;
};

TEST_F(LogonOptionTest, RegistryRoundTrip) {
  TTestLogonOption saved;
  saved.Password = "secret pw";
  saved.SavePassword = true;
  saved.SaveToRegistry("srv1");

  // Reads the raw values first, so that a mistake shared by saving and loading cannot hide behind
  // a good round trip.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quenlark\\LogonTest\\srv1", false));
  EXPECT_EQ(reg.ReadInteger("Save Password"), 1);
  EXPECT_EQ(reg.ReadInteger("PasswordEncrypted"), 1);
  // Comparing with a second encryption works because the cipher gives the same text for the same
  // password.
  EXPECT_EQ(reg.ReadString("Password"), EncryptPassword("secret pw"));

  TTestLogonOption loaded;
  loaded.LoadFromRegistry("srv1");
  EXPECT_TRUE(loaded.SavePassword);
  EXPECT_TRUE(loaded.PasswordEncrypted);
  EXPECT_EQ(loaded.Password, "secret pw");
}

// The server has to stay in the list of recent logons even when its password is not kept, so the
// key must exist while the password reads back empty.
TEST_F(LogonOptionTest, PasswordNotSavedKeepsTheServerKey) {
  TTestLogonOption saved;
  saved.Password = "secret";
  saved.SavePassword = false;
  saved.SaveToRegistry("srv2");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quenlark\\LogonTest\\srv2", false));
  EXPECT_EQ(reg.ReadString("Password"), "");
  EXPECT_EQ(reg.ReadInteger("Save Password"), 0);

  TTestLogonOption loaded;
  // A value left from before must be overwritten by the load, not kept because the registry has no
  // password.
  loaded.Password = "stale";
  loaded.LoadFromRegistry("srv2");
  EXPECT_EQ(loaded.Password, "");
  EXPECT_FALSE(loaded.SavePassword);
}

// Without the PasswordEncrypted value the text is taken as it stands. Decrypting it would fail,
// since "plain" is not hex.
TEST_F(LogonOptionTest, OlderKeyWithoutEncryptionFlagIsPlainText) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Quenlark\\LogonTest\\old", true));
  reg.WriteString("Password", "plain");
  reg.WriteInteger("Save Password", 1);
  TTestLogonOption loaded;
  loaded.LoadFromRegistry("old");
  EXPECT_EQ(loaded.Password, "plain");
  EXPECT_FALSE(loaded.PasswordEncrypted);
  EXPECT_TRUE(loaded.SavePassword);
}

TEST_F(LogonOptionTest, ServerNamesWithBackslashesAndTheLastServer) {
  // A backslash separates registry keys, so a server name that holds one would otherwise turn into
  // a key inside another key. Decoding also accepts the second spelling, "_$slash$_".
  EXPECT_EQ(TLogonOption::EncodeServerName("host\\inst"), "host//inst");
  EXPECT_EQ(TLogonOption::DecodeServerName("host//inst"), "host\\inst");
  EXPECT_EQ(TLogonOption::DecodeServerName("host_$slash$_inst"), "host\\inst");

  TTestLogonOption option;
  EXPECT_EQ(option.GetServerRegistryKey("a\\b"), "Software\\Quenlark\\LogonTest\\a//b");
  option.SaveToRegistry("a\\b");
  option.SaveToRegistry("u@h:27017:d");
  TRegistry reg;
  // Written directly in the second spelling, which EncodeServerName does not produce above, to
  // show that the server list decodes it too.
  ASSERT_TRUE(reg.OpenKey("Software\\Quenlark\\LogonTest\\old_$slash$_name", true));
  // This key sits beside the servers but is not one of them, so the list expected below leaves it
  // out.
  ASSERT_TRUE(reg.OpenKey("\\Software\\Quenlark\\LogonTest\\LastTime", true));
  option.WriteLastServer("u@h:27017:d", "Dest");

  // The "stale" entry shows that LoadServerList replaces the contents of the list and does not
  // append to them.
  TStringList list{"stale"};
  option.LoadServerList(list);
  // Sorted so that the check does not depend on the order in which the registry gives its keys.
  std::sort(list.begin(), list.end());
  EXPECT_EQ(list, (TStringList{"a\\b", "old\\name", "u@h:27017:d"}));
  EXPECT_EQ(option.ReadLastServer("Dest"), "u@h:27017:d");
  // The last server is kept separately for each name: writing it for "Dest" leaves "Source" empty.
  EXPECT_EQ(option.ReadLastServer("Source"), "");
}

TEST_F(LogonOptionTest, SessionSectionRoundTrip) {
  struct Case {
    const char* password;
    bool savePassword;
  };
  const Case cases[] = {{"", false}, {"pw", false}, {"longer password", true}};
  for (const Case& c : cases) {
    // A folder for each case, so the section is written into a new file and the list of its keys
    // is exact.
    TempDir dir;
    std::string file = (dir / "s.mlf").string();
    TTestLogonOption saved;
    saved.Password = c.password;
    saved.SavePassword = c.savePassword;
    saved.SaveToIni(file, "TargetDB");

    TIniFile ini(file);
    EXPECT_EQ(ini.ReadSection("TargetDB"), (TStringList{"SavePassword", "PasswordEncrypted", "Password"}));
    // The default "x" tells a missing key from an empty one. That matters for the empty password,
    // whose encrypted form is also empty.
    EXPECT_EQ(ini.ReadString("TargetDB", "SavePassword", "x"), c.savePassword ? "1" : "0");
    EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", "x"), "1");
    // The password is stored whatever SavePassword says.
    EXPECT_EQ(ini.ReadString("TargetDB", "Password", "x"), EncryptPassword(c.password));

    TTestLogonOption loaded;
    loaded.Password = "stale";
    // The section was saved as "TargetDB", so this also checks that its name is found whatever the
    // case of its letters.
    loaded.LoadFromIni(file, "targetdb");
    EXPECT_EQ(loaded.Password, c.password);
    EXPECT_EQ(loaded.SavePassword, c.savePassword);
    EXPECT_TRUE(loaded.PasswordEncrypted);
  }
}

TEST_F(LogonOptionTest, SectionWithoutKeysAndPlainPasswords) {
  TempDir dir;
  std::string file = (dir / "s.mlf").string();
  // The first section has no flag, so its password is plain text. The second sets the flag and
  // holds "abcde" encrypted, in upper-case hex.
  testsupport::WriteFile(file, "[TargetDB]\nPassword=plain\n[SourceDB]\nPasswordEncrypted=1\nPassword=3BB13D58BB6974C5\n");
  TTestLogonOption option;
  option.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(option.Password, "plain");
  EXPECT_FALSE(option.SavePassword);
  EXPECT_FALSE(option.PasswordEncrypted);
  // The same object is loaded again on purpose: each load must replace what the one before it
  // left, down to the missing section, which clears the password.
  option.LoadFromIni(file, "SourceDB");
  EXPECT_EQ(option.Password, "abcde");
  option.LoadFromIni(file, "Missing");
  EXPECT_EQ(option.Password, "");
}

// The mask drops the file type and keeps the permission bits. A failed stat is reported, and the
// zeroed structure then gives mode 0. EXPECT is used because ASSERT cannot return from a function
// that has a result.
mode_t ModeOf(const std::string& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

TEST_F(LogonOptionTest, FileWithPasswordIsReadableByItsOwnerOnly) {
  TempDir dir;
  // A new file and an existing one, each given a password.
  std::string fresh = (dir / "new.mlf").string();
  std::string existing = (dir / "old.mlf").string();
  testsupport::WriteFile(existing, "[Import]\nSourceType=Csv\n");
  ::chmod(existing.c_str(), 0644);
  // The existing file starts at 0644, so saving a password has to tighten the mode of a file that
  // is already there, not just create new files with 0600.
  for (const std::string& file : {fresh, existing}) {
    TTestLogonOption option;
    option.Password = "pw";
    option.SaveToIni(file, "TargetDB");
    EXPECT_EQ(ModeOf(file), 0600u) << file;
    // A later write of other keys keeps the mode.
    TIniFile(file).WriteString("Import", "DestType", "MongoCollection");
    EXPECT_EQ(ModeOf(file), 0600u) << file;
  }
  // The earlier section must survive the save that changed the mode.
  EXPECT_EQ(TIniFile(existing).ReadString("Import", "SourceType", ""), "Csv");

  // Without a password the mode is left alone.
  std::string open = (dir / "open.mlf").string();
  // The mode is then set by chmod, so the result does not depend on the umask of the process.
  testsupport::WriteFile(open, "[Import]\n");
  ::chmod(open.c_str(), 0644);
  TTestLogonOption noPassword;
  noPassword.SaveToIni(open, "TargetDB");
  EXPECT_EQ(ModeOf(open), 0644u);
}

TEST_F(LogonOptionTest, PasswordTheCipherRefusesChangesNothing) {
  TempDir dir;
  std::string file = (dir / "s.mlf").string();
  testsupport::WriteFile(file, "[Import]\r\n");
  TTestLogonOption option;
  option.Password = "\xE2\x82\xAC uro";  // U+20AC cannot be kept by the cipher
  // The registry keeps a password only when this is set, so without it the second save below might
  // not reach the cipher.
  option.SavePassword = true;
  EXPECT_THROW(option.SaveToIni(file, "TargetDB"), Exception);
  // The bytes are unchanged, so the password has to be encrypted before anything is written to the
  // file.
  EXPECT_EQ(testsupport::ReadFile(file), "[Import]\r\n");
  EXPECT_THROW(option.SaveToRegistry("euro"), Exception);
  TRegistry reg;
  // Passes when the key was not made, or when it was made but holds no password. The && keeps
  // ValueExists from being asked without an open key.
  EXPECT_FALSE(reg.OpenKey("Software\\Quenlark\\LogonTest\\euro", false) && reg.ValueExists("Password"));
}

// Names match in any case and the first match wins, so "HOST= h " beats "host=second". Blanks in
// the value are kept. An entry without "=" gives the same empty text as a missing one.
TEST(LogonParams, ParamValue) {
  TStringList params{"session=a.mlf", "HOST= h ", "host=second", "Port"};
  EXPECT_EQ(ParamValue(params, "host"), " h ");
  EXPECT_EQ(ParamValue(params, "Session"), "a.mlf");
  EXPECT_EQ(ParamValue(params, "Port"), "");
  EXPECT_EQ(ParamValue(params, "missing"), "");
}

}  // namespace
