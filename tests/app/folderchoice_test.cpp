// The folder source: which files a folder yields and in which order, the
// saved keys, and moving files after a run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "core/ULog.h"
#include "ui/source/model/UFolderChoiceOptions.h"
#include "ui/source/model/UFolderScanner.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Sets only these three fields; MoveFiles and MoveToFolder keep their values, so tests that need
// them set them separately.
void Set(TFolderChoiceOptions& o, const std::string& folder, const std::string& filter, bool recursive) {
  o.DataFolder = folder;
  o.Filter = filter;
  o.Recursive = recursive;
}

}  // namespace

// Each case runs a fresh scanner over the same tree. The lists are compared whole, so both the
// choice of files and their order are checked: names are sorted within a folder, and a folder's
// own files come before those of its sub-folders, as in "b.csv", "aaa/f.csv", "sub/d.csv".
TEST(FolderScanner, FiltersAndOrdersByName) {
  TempDir dir;
  const std::string root = dir.path().string();
  WriteFile(dir / "b.csv", "b\n");
  WriteFile(dir / "a.csv", "");  // empty: counted, never the first file
  WriteFile(dir / "c.CSV", "c\n");
  // Expected in none of the lists below, not even for "*.*", which does take "noext".
  WriteFile(dir / ".DS_Store", "x");
  WriteFile(dir / "noext", "n\n");
  WriteFile(dir / "sub" / "d.csv", "d\n");
  WriteFile(dir / "sub" / "deeper" / "e.csv", "e\n");
  WriteFile(dir / "aaa" / "f.csv", "f\n");

  // Masks are matched with letter case: "*.csv" leaves out "c.CSV", and "*.CSV" takes nothing
  // else. "*" takes only a name without an extension, while "*.*" takes names with and without
  // one. In "*.txt; *" the blank after the semicolon does not become part of the second mask.
  struct Case {
    const char* Filter;
    bool Recursive;
    std::vector<std::string> Files;  // relative to the folder
    const char* First;
  } cases[] = {
      {"*.csv", false, {"a.csv", "b.csv"}, "b.csv"},
      {"*.*", false, {"a.csv", "b.csv", "c.CSV", "noext"}, "b.csv"},
      {"*", false, {"noext"}, "noext"},
      {"*.CSV", false, {"c.CSV"}, "c.CSV"},
      {"*.csv", true, {"a.csv", "b.csv", "aaa/f.csv", "sub/d.csv", "sub/deeper/e.csv"}, "b.csv"},
      // Several masks: a name that one of them takes, each by its own rule.
      {"*.csv;*.CSV", false, {"a.csv", "b.csv", "c.CSV"}, "b.csv"},
      {"*.txt; *", false, {"noext"}, "noext"},
  };
  for (const Case& c : cases) {
    TFolderScanner scanner;
    scanner.SetFolder(root);
    scanner.SetFilter(c.Filter);
    scanner.SetRecursive(c.Recursive);
    scanner.Scan();
    std::vector<std::string> expected;
    for (const std::string& f : c.Files) expected.push_back(root + "/" + f);
    EXPECT_EQ(scanner.Files(), expected) << c.Filter;
    // Count includes the empty file: "*.csv" without sub-folders gives 2, although FirstFile skips
    // "a.csv" and answers "b.csv".
    EXPECT_EQ(scanner.Count(), int32_t(expected.size())) << c.Filter;
    EXPECT_EQ(scanner.FirstFile(), root + "/" + c.First) << c.Filter;
  }
}

// Each case changes one key of an otherwise equal object, so a key that Equals forgot would fail
// under its own name. Both directions are asked, since the comparison must be symmetric.
TEST(FolderChoiceOptions, EqualsComparesAllFiveKeys) {
  TFolderChoiceOptions base;
  Set(base, "/data", "*.csv", false);
  base.MoveToFolder = "/done";
  struct Case {
    const char* Key;
    void (*Change)(TFolderChoiceOptions&);
  } cases[] = {
      {"DataFolder", [](TFolderChoiceOptions& o) { o.DataFolder = "/other"; }},
      {"Filter", [](TFolderChoiceOptions& o) { o.Filter = "*.txt"; }},
      {"Recursive", [](TFolderChoiceOptions& o) { o.Recursive = true; }},
      {"MoveFiles", [](TFolderChoiceOptions& o) { o.MoveFiles = true; }},
      {"MoveToFolder", [](TFolderChoiceOptions& o) { o.MoveToFolder = "/elsewhere"; }},
  };
  TFolderChoiceOptions same;
  Set(same, "/data", "*.csv", false);
  same.MoveToFolder = "/done";
  // Checked before the cases, so that a later inequality can only come from the one changed key.
  EXPECT_TRUE(base.Equals(same));
  for (const Case& c : cases) {
    // Built anew for each case; otherwise the changes would add up and an earlier one would hide a
    // key that is not compared.
    TFolderChoiceOptions changed;
  Set(changed, "/data", "*.csv", false);
    changed.MoveToFolder = "/done";
    c.Change(changed);
    EXPECT_FALSE(base.Equals(changed)) << c.Key;
    EXPECT_FALSE(changed.Equals(base)) << c.Key;
  }
}

TEST(FolderChoiceOptions, KeysRoundTripAndTheOldExtKey) {
  TempDir dir;
  WriteFile(dir / "data" / "x.txt", "x\n");
  const std::string session = (dir / "s.mlm").string();
  TFolderChoiceOptions saved;
  Set(saved, (dir / "data").string(), "*.txt", true);
  saved.MoveFiles = true;
  saved.MoveToFolder = (dir / "done").string();
  saved.SaveToFile(session, "Import");
  TFolderChoiceOptions loaded;
  loaded.LoadFromFile(session, "Import");
  EXPECT_TRUE(loaded.Equals(saved));
  // The count and the names come from the loaded object, so the folder and filter it read back
  // must really find "x.txt".
  EXPECT_EQ(loaded.GetFileCount(), 1);
  EXPECT_EQ(loaded.GetItemNames(), TStringList{"x.txt"});

  // Ext is read only when the Filter key is absent: "all" becomes "*.*" and "txt" becomes "*.txt".
  // A Filter key that is present but empty still wins over Ext=txt and gives "*.*". With neither
  // key the filter is "*.*" too.
  struct Case {
    const char* Section;
    const char* Expected;
  } cases[] = {{"[Import]\nExt=all\n", "*.*"}, {"[Import]\nExt=txt\n", "*.txt"}, {"[Import]\n", "*.*"},
               {"[Import]\nFilter=*.csv\nExt=txt\n", "*.csv"}, {"[Import]\nFilter=\nExt=txt\n", "*.*"}};
  for (const Case& c : cases) {
    WriteFile(dir / "old.mlm", c.Section);
    // A new object each time, so a filter loaded by the case before can not pass for this one's
    // result.
    TFolderChoiceOptions old;
    old.LoadFromFile((dir / "old.mlm").string(), "Import");
    EXPECT_EQ(old.Filter, c.Expected) << c.Section;
  }
}

// An item name is the path below the data folder. A path outside that folder stays whole, and a
// full path given to ToFileName is not prefixed again. The display name also drops the extension.
TEST(FolderChoiceOptions, ItemNamesAndFiles) {
  TFolderChoiceOptions o;
  Set(o, "/data", "*.*", true);
  EXPECT_EQ(o.ToItemName("/data/2024/a.csv"), "2024/a.csv");
  EXPECT_EQ(o.ToItemName("/elsewhere/a.csv"), "/elsewhere/a.csv");
  EXPECT_EQ(o.ToFileName("2024/a.csv"), "/data/2024/a.csv");
  EXPECT_EQ(o.ToFileName("/data/a.csv"), "/data/a.csv");
  EXPECT_EQ(o.GetItemDisplayName("/data/sub/orders.csv"), "sub/orders");
}

TEST(FolderChoiceOptions, MovesSucceededFilesAndLogsAFailedMove) {
  TempDir dir;
  WriteFile(dir / "in" / "a.csv", "a\n");
  WriteFile(dir / "in" / "b.csv", "b\n");
  // Takes the name that "b.csv" would move to, which makes that one move fail while "a.csv" still
  // goes through.
  WriteFile(dir / "done" / "b.csv", "older b\n");
  TFolderChoiceOptions o;
  Set(o, (dir / "in").string(), "*.csv", false);
  o.MoveFiles = true;
  o.MoveToFolder = (dir / "done").string();
  TMemoryLogAppender log;
  TLog::GetGlobalLogger().AddAppender(&log);
  const TAfterConvertFailures notMoved =
      o.AfterConvert({(dir / "in" / "a.csv").string(), (dir / "in" / "b.csv").string()});
  // The global logger was given the address of a local, so it is removed here, before the first
  // ASSERT can leave the test early.
  TLog::GetGlobalLogger().RemoveAppender(&log);
  // The file that stayed is answered with a line naming it and the reason.
  ASSERT_EQ(notMoved.size(), 1u);
  EXPECT_EQ(notMoved[0].Entry, (dir / "in" / "b.csv").string());
  EXPECT_EQ(notMoved[0].Message, "Can not move file " + (dir / "in" / "b.csv").string() + " to " +
                                     (dir / "done" / "b.csv").string() + ": File exists");

  EXPECT_FALSE(fs::exists(dir / "in" / "a.csv"));
  EXPECT_EQ(testsupport::ReadFile(dir / "done" / "a.csv"), "a\n");
  // The name was taken: the file stays, nothing is overwritten.
  EXPECT_EQ(testsupport::ReadFile(dir / "in" / "b.csv"), "b\n");
  EXPECT_EQ(testsupport::ReadFile(dir / "done" / "b.csv"), "older b\n");
  const std::string text = log.GetText();
  const std::string bMove = "Move file " + (dir / "in" / "b.csv").string() + " to " + (dir / "done" / "b.csv").string();
  const size_t at = text.find(bMove);
  // The failure text is searched from b.csv's own move line onward, which ties the failure to that
  // file.
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("Move file failed: ", at), std::string::npos) << text;
  EXPECT_NE(text.find("Move file " + (dir / "in" / "a.csv").string()), std::string::npos);
}

TEST(FolderChoiceOptions, MovesOntoAnotherFileSystemAndLeavesFolders) {
  TempDir dir;
  WriteFile(dir / "in" / "a.csv", "a\n");
  // A folder whose name looks like a data file. It is handed to AfterConvert directly, so the move
  // itself has to refuse it.
  fs::create_directories(dir / "in" / "sub.csv");
  // /dev/shm is a memory file system: a move there crosses devices.
  const fs::path shm = "/dev/shm";
  struct stat here {}, there {};
  // Crossing devices needs differing device numbers and a writable target. Where that is not
  // given, the test falls back to a folder in the temporary directory and still checks everything
  // except the crossing.
  const bool otherDevice = ::stat(dir.path().c_str(), &here) == 0 && ::stat(shm.c_str(), &there) == 0 &&
                           here.st_dev != there.st_dev && ::access(shm.c_str(), W_OK) == 0;
  const fs::path done = otherDevice ? shm / testsupport::UniqueName("moved") : dir / "done";
  fs::create_directories(done);
  TFolderChoiceOptions o;
  Set(o, (dir / "in").string(), "*.*", false);
  o.MoveFiles = true;
  o.MoveToFolder = done.string();
  TMemoryLogAppender log;
  TLog::GetGlobalLogger().AddAppender(&log);
  const TAfterConvertFailures notMoved =
      o.AfterConvert({(dir / "in" / "a.csv").string(), (dir / "in" / "sub.csv").string()});
  TLog::GetGlobalLogger().RemoveAppender(&log);
  ASSERT_EQ(notMoved.size(), 1u);
  EXPECT_EQ(notMoved[0].Entry, (dir / "in" / "sub.csv").string());

  EXPECT_FALSE(fs::exists(dir / "in" / "a.csv"));
  // A plain rename can not cross file systems, so the content must arrive complete as well as the
  // source being gone.
  EXPECT_EQ(testsupport::ReadFile(done / "a.csv"), "a\n");
  // A folder is not a file to move.
  EXPECT_TRUE(fs::is_directory(dir / "in" / "sub.csv"));
  EXPECT_FALSE(fs::exists(done / "sub.csv"));
  const std::string text = log.GetText();
  // The only failed move is the folder's.
  const size_t folderAt = text.find("Move file " + (dir / "in" / "sub.csv").string());
  ASSERT_NE(folderAt, std::string::npos) << text;
  EXPECT_NE(text.find("Move file failed: ", folderAt), std::string::npos) << text;
  // The first failure in the whole log must be the one found after the folder's line, so none was
  // logged earlier for a.csv.
  EXPECT_EQ(text.find("Move file failed: "), text.find("Move file failed: ", folderAt)) << text;
  std::error_code ec;
  // The target in /dev/shm lies outside the TempDir and needs its own removal; the error code
  // overload keeps a failed cleanup from throwing.
  if (otherDevice) fs::remove_all(done, ec);
}

TEST(FolderChoiceOptions, AMissingFolderIsAnErrorNotAnEmptyRun) {
  TempDir dir;
  WriteFile(dir / "a.csv", "a\n");
  TFolderChoiceOptions o;
  Set(o, (dir / "gone").string(), "*.csv", false);
  o.Refresh();
  try {
    o.GetFileCount();
    FAIL() << "a missing folder gave a file count";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find folder: " + (dir / "gone").string());
  }
  // The same object is pointed at an existing folder, and after Refresh it must count normally:
  // the earlier error does not stick.
  Set(o, dir.path().string(), "*.csv", false);
  o.Refresh();
  EXPECT_EQ(o.GetFileCount(), 1);
}
