// The registry stand-in: keys and typed values in an INI-backed file that
// survives a writer killed mid-write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "platform/UDebugOutput.h"
#include "platform/UKnownFolders.h"
#include "platform/URegistry.h"

namespace {

class TEnvVar {
 public:
  TEnvVar(const char* name, const std::string& value) : FName(name) {
    const char* old = std::getenv(name);
    FHad = old != nullptr;
    if (old) FOld = old;
    setenv(name, value.c_str(), 1);
  }
  ~TEnvVar() {
    if (FHad) setenv(FName.c_str(), FOld.c_str(), 1);
    else unsetenv(FName.c_str());
  }

 private:
  std::string FName, FOld;
  bool FHad = false;
};

const char* kKey = "Software\\Quenlark\\Brindlecast";

}  // namespace

TEST(Registry, KeysAndValues) {
  testsupport::TempDir dir;
  TEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  EXPECT_EQ(TRegistry::RegistryFileName(), (dir / "Quenlark" / "registry.ini").string());

  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  EXPECT_EQ(reg.CurrentPath(), kKey);
  reg.WriteString("ExcelPath", "C:\\Office\\excel.exe");
  reg.WriteInteger("NotShowLaunch", 1);
  reg.WriteString("Tricky=Name", "line one\r\nline two \\n = [x]");
  EXPECT_TRUE(reg.ValueExists("excelpath"));
  EXPECT_EQ(reg.GetDataType("NotShowLaunch"), rdInteger);
  EXPECT_EQ(reg.GetDataType("ExcelPath"), rdString);
  EXPECT_EQ(reg.GetDataType("Nothing"), rdUnknown);

  TRegistry other;  // a fresh object reads the file
  ASSERT_TRUE(other.OpenKeyReadOnly("software\\quenlark\\BRINDLECAST"));
  EXPECT_EQ(other.ReadString("EXCELPATH"), "C:\\Office\\excel.exe");
  EXPECT_EQ(other.ReadInteger("notshowlaunch"), 1);
  EXPECT_EQ(other.ReadString("Tricky=Name"), "line one\r\nline two \\n = [x]");
  EXPECT_EQ(other.ReadString("Missing"), "");
  EXPECT_THROW(other.ReadInteger("ExcelPath"), ERegistryException);
  EXPECT_THROW(other.ReadString("NotShowLaunch"), ERegistryException);
  EXPECT_THROW(other.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(other.WriteString("x", "y"), ERegistryException);  // opened read-only

  // Sub-keys, relative opening, deletion.
  ASSERT_TRUE(reg.OpenKey("Recent\\Server1", true));
  EXPECT_EQ(reg.CurrentPath(), std::string(kKey) + "\\Recent\\Server1");
  reg.WriteString("Host", "h1");
  ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey + "\\Recent\\Server2", true));
  ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey + "\\Recent", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Server1", "Server2"}));
  EXPECT_TRUE(reg.KeyExists("Server1"));
  EXPECT_TRUE(reg.DeleteKey("Server1"));
  EXPECT_FALSE(reg.KeyExists("Server1"));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Server2"});
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("Software\\Quenlark"));
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"ExcelPath", "NotShowLaunch", "Tricky=Name"}));
  EXPECT_TRUE(reg.DeleteValue("notshowlaunch"));
  EXPECT_FALSE(reg.DeleteValue("notshowlaunch"));
  reg.WriteInteger("ExcelPath", -3);  // a value may change its type
  EXPECT_EQ(reg.ReadInteger("ExcelPath"), -3);
}

TEST(Registry, UnwritableFileFails) {
  testsupport::TempDir dir;
  // The config "folder" is a file, so nothing can be created below it.
  testsupport::WriteFile(dir / "config", "x");
  TEnvVar config("XDG_CONFIG_HOME", (dir / "config").string());
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey(kKey, true));
  EXPECT_THROW(reg.WriteString("a", "b"), ERegistryException);
}

TEST(Registry, IntactAfterItsWriterIsKilledMidWrite) {
  testsupport::TempDir dir;
  TEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("Keep", "kept");
    reg.WriteString("Big", std::string(1 << 20, 'A'));
  }
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Rewrites the big value over and over, alternating its letter.
      TRegistry reg;
      if (!reg.OpenKey(kKey, false)) _exit(2);
      for (int i = 0;; ++i) {
        reg.WriteString("Big", std::string(1 << 20, i % 2 ? 'B' : 'A'));
        reg.WriteInteger("Count", i);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey)) << "round " << round;
    EXPECT_EQ(reg.ReadString("Keep"), "kept") << "round " << round;
    std::string big = reg.ReadString("Big");
    ASSERT_EQ(big.size(), size_t(1) << 20) << "round " << round;
    EXPECT_TRUE(big.find_first_not_of(big[0]) == std::string::npos) << "round " << round;
  }
  // The next writer works over whatever the killed one left behind.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteString("After", "yes");
  EXPECT_EQ(reg.ReadString("After"), "yes");
  EXPECT_EQ(reg.ReadString("Keep"), "kept");
}

TEST(KnownFolders, FromTheEnvironment) {
  testsupport::TempDir dir;
  TEnvVar data("XDG_DATA_HOME", (dir / "data").string());
  TEnvVar docs("XDG_DOCUMENTS_DIR", (dir / "docs").string() + "/");
  TEnvVar cfg("XDG_CONFIG_HOME", (dir / "cfg").string());
  EXPECT_EQ(KnownFolderAppData(), (dir / "data").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
  EXPECT_EQ(KnownFolderDocuments(), (dir / "docs").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "docs"));
  EXPECT_EQ(KnownFolderConfig(), (dir / "cfg").string());
  TEnvVar home("HOME", (dir / "home").string());
  TEnvVar noData("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
  EXPECT_EQ(KnownFolderAppData(), (dir / "home" / ".local" / "share").string());
}

TEST(DebugOutput, HookTakesTheTexts) {
  std::vector<std::string> seen;
  SetDebugOutputHook([&](std::string_view text) { seen.emplace_back(text); });
  OutputDebugString("first");
  OutputDebugString("second");
  SetDebugOutputHook(nullptr);
  OutputDebugString("not seen");
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}
