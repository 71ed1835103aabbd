// The writers of whole files (a session, the settings file behind the
// registry, a batch script): a name that is a symbolic link has its target
// rewritten and stays a link; a write that fails (a full disk, a read-only
// folder) leaves the old file byte for byte, no temporary file, and says
// which file was not written. The recent-session list: written under one
// lock by processes that add at once, and a list that cannot be written
// costs a session nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/UBatchOptions.h"
#include "core/UConvertSession.h"
#include "core/UConvertTypeOptions.h"
#include "core/UException.h"
#include "core/UConvertMiscOptions.h"
#include "core/UMRUList.h"
#include "core/USourceOptions.h"
#include "sources/UTxtSourceOptions.h"
#include "core/USourceSetOptions.h"
#include "platform/URegistry.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::SmallFileSystem;
using testsupport::TempDir;
using testsupport::TEnvVar;
using testsupport::WriteFile;

namespace {

class TScript : public TBatchOptions {
 public:
  void CreateBatchFile() override { WriteBatchFile(); }
};

const char* kKey = "Software\\Quenlark\\Brindlecast\\Writers";

// The second version of each file is longer than the room a nearly full
// disk leaves (kRoom); the first fits.
constexpr size_t kRoom = 8192;
std::string Padding(int version) { return version == 0 ? std::string() : std::string(3 * kRoom, 'p'); }

// One writer of a whole file: where its file lives below a folder, how it
// writes version n, and the text that version n's file holds.
struct Writer {
  const char* Name;
  const char* Folder;  // the file's folder below the base ("" for the base)
  const char* Leaf;
  std::function<void(const fs::path& base, const fs::path& file, int version)> Write;
  std::function<std::string(int version)> Mark;
  bool NamesFile;  // its error names the file
};

class FileWriters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterBrindlecastModelClasses(); }
  TBrindlecastSessionObjectFactory factory;
  TempDir settings;  // the settings folder of the writers that are not about it
  TEnvVar config{"XDG_CONFIG_HOME", settings.path().string()};

  std::vector<Writer> Writers() {
    return {
        {"a session", "", "s.mlf",
         [this](const fs::path&, const fs::path& file, int version) {
           TConvertTypeOptions types;
           types.ConvertType = "FileToMongoCollection";
           types.SourceType = "Csv";
           types.DestType = "MongoCollection";
           std::unique_ptr<TConvertSession> session = factory.NewSession(types);
           session->ConvertMiscOptions()->ErrorsToAllow = version;
           // The last key the longest: written key by key, a disk that
           // fills on the way would take the first keys and refuse it.
           session->ConvertMiscOptions()->LogFile = "/logs/" + Padding(version) + ".log";
           session->Save(file.string());
         },
         [](int version) { return "ErrorsToAllow=" + std::to_string(version) + "\r\n"; }, true},
        {"the settings file", "Quenlark", "registry.ini",
         [](const fs::path& base, const fs::path&, int version) {
           TEnvVar here("XDG_CONFIG_HOME", base.string());
           TRegistry reg;
           if (!reg.OpenKey(kKey, true)) throw ERegistryException("Failed to open the key");
           reg.WriteString("Value", "v" + std::to_string(version) + Padding(version));
         },
         [](int version) { return "Value=s:v" + std::to_string(version); }, false},
        {"a batch script", "", "run.sh",
         [](const fs::path&, const fs::path& file, int version) {
           TScript script;
           script.SessionFile = "/sessions/s.mlf";
           script.LogFile = "/logs/log" + std::to_string(version) + Padding(version) + ".log";
           script.BatchFile = file.string();
           script.CreateBatchFile();
         },
         [](int version) { return "log" + std::to_string(version); }, true},
    };
  }
};

// The names in a folder (what a failed write must not add to).
std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Fills the file system with a file of its own until no byte more fits,
// then leaves `room` bytes free.
void Fill(const fs::path& file, size_t room) {
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(4096, 'f');
    while (out.write(block.data(), std::streamsize(block.size()))) {
    }
  }
  fs::resize_file(file, fs::file_size(file) > room ? fs::file_size(file) - room : 0);
}

}  // namespace

TEST_F(FileWriters, ANameThatIsALinkHasItsTargetWrittenAndStaysALink) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.Name);
    TempDir dir;
    const fs::path real = dir / "real" / w.Folder / w.Leaf;
    const fs::path link = dir / "linkdir" / w.Folder / w.Leaf;
    fs::create_directories(real.parent_path());
    fs::create_directories(link.parent_path());
    w.Write(dir / "real", real, 0);
    // A relative link, as dotfile managers make them.
    fs::create_symlink(fs::relative(real, link.parent_path()), link);
    const fs::path linkText = fs::read_symlink(link);
    w.Write(dir / "linkdir", link, 5);
    EXPECT_TRUE(fs::is_symlink(link));
    if (fs::is_symlink(link)) {
      EXPECT_EQ(fs::read_symlink(link), linkText);
    }
    EXPECT_NE(ReadFile(real).find(w.Mark(5)), std::string::npos) << ReadFile(real);
    EXPECT_EQ(ReadFile(real).find(w.Mark(0)), std::string::npos) << ReadFile(real);
    for (const std::string& name : NamesIn(link.parent_path()))
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(FileWriters, AWriteThatFailsLeavesTheOldFileAndNoTemporaryFile) {
  struct Situation {
    const char* Name;
    bool ReadOnly;
  } situations[] = {{"a disk that fills on the way", false}, {"a read-only folder", true}};
  for (const Situation& s : situations) {
    for (const Writer& w : Writers()) {
      SCOPED_TRACE(std::string(s.Name) + ", " + w.Name);
      SmallFileSystem disk(64 * 1024);
      REQUIRE_SMALL_FILE_SYSTEM(disk);
      const fs::path file = disk / w.Folder / w.Leaf;
      fs::create_directories(file.parent_path());
      w.Write(disk.path(), file, 0);
      const std::string before = ReadFile(file);
      ASSERT_NE(before.find(w.Mark(0)), std::string::npos) << before;
      if (s.ReadOnly) {
        ASSERT_TRUE(disk.MakeReadOnly());
      } else {
        Fill(disk / "filler", kRoom);
      }
      const std::vector<std::string> names = NamesIn(file.parent_path());
      try {
        w.Write(disk.path(), file, 5);
        ADD_FAILURE() << "the write did not fail";
      } catch (const Exception& e) {
        if (w.NamesFile) {
          EXPECT_NE(e.Message().find("\"" + file.string() + "\""), std::string::npos) << e.Message();
        }
      }
      EXPECT_EQ(ReadFile(file), before);
      // Nothing new beside it but the backup of the old session.
      std::vector<std::string> after = NamesIn(file.parent_path());
      const fs::path backup = file.string() + ".bak";
      if (fs::exists(backup)) {
        EXPECT_EQ(ReadFile(backup), before);
        after.erase(std::find(after.begin(), after.end(), backup.filename().string()));
      }
      EXPECT_EQ(after, names);
    }
  }
}

// Processes started in the same moment (as cron starts them) each add their
// session to the recent list: every entry is kept.
TEST(RecentList, ProcessesAddingAtOnceKeepEveryEntry) {
  TempDir dir;
  TEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  const std::string subKey = "Software\\Quenlark\\Brindlecast\\RecentTest";
  const fs::path go = dir / "go";
  constexpr int kProcesses = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      while (!fs::exists(go)) std::this_thread::yield();
      TMRUList list;
      list.SetSubKey(subKey);
      try {
        list.Add("/sessions/s" + std::to_string(i) + ".mlf");
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    children.push_back(child);
  }
  WriteFile(go, "");
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  TMRUList list;
  list.SetSubKey(subKey);
  TStringList items = list.Items();
  std::sort(items.begin(), items.end());
  TStringList expected;
  for (int i = 0; i < kProcesses; ++i) expected.push_back("/sessions/s" + std::to_string(i) + ".mlf");
  EXPECT_EQ(items, expected);
}

// A settings folder that cannot be written: the session is saved and opened
// all the same; the list's failure is a warning.
TEST_F(FileWriters, ARecentListThatCannotBeWrittenCostsTheSessionNothing) {
  SmallFileSystem cfg(64 * 1024);
  REQUIRE_SMALL_FILE_SYSTEM(cfg);
  TEnvVar here("XDG_CONFIG_HOME", cfg.path().string());
  ASSERT_TRUE(cfg.MakeReadOnly());
  TempDir dir;
  const std::string file = (dir / "p1.mlf").string();
  TConvertTypeOptions types;
  types.ConvertType = "FileToMongoCollection";
  types.SourceType = "Csv";
  types.DestType = "MongoCollection";
  std::unique_ptr<TConvertSession> saved = factory.NewSession(types);
  WriteFile(dir / "p1.csv", "id,name\n1,Ann\n");
  auto* source = dynamic_cast<TTxtSourceOptions*>(saved->SourceSetOptions()->SourceOptions());
  ASSERT_NE(source, nullptr);
  source->FileChoice.FileName = (dir / "p1.csv").string();
  source->SetDataFile((dir / "p1.csv").string());
  saved->ConvertMiscOptions()->ErrorsToAllow = 7;
  ASSERT_NO_THROW(saved->Save(file));
  EXPECT_EQ(saved->FileName(), file);
  EXPECT_NE(ReadFile(file).find("ErrorsToAllow=7\r\n"), std::string::npos);
  const TStringList saveWarnings = saved->TakeWarnings();
  ASSERT_EQ(saveWarnings.size(), 1u);
  EXPECT_NE(saveWarnings[0].find("recent-session list"), std::string::npos) << saveWarnings[0];
  EXPECT_NE(saveWarnings[0].find(file), std::string::npos) << saveWarnings[0];

  std::unique_ptr<TConvertSession> loaded;
  try {
    loaded = factory.NewConvertSessionFromFile(file);
  } catch (const Exception& e) {
    FAIL() << e.Message() << "\n" << ReadFile(file);
  }
  EXPECT_EQ(loaded->FileName(), file);
  EXPECT_TRUE(loaded->Equals(*saved));
  EXPECT_EQ(loaded->TakeWarnings().size(), 1u);
}
