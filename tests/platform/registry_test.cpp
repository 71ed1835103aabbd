// The platform stand-ins: the registry (keys and typed values in an
// INI-backed file that survives a writer killed mid-write), the known
// folders, the debug output, the crontab store of the scheduled tasks and
// the desktop's text editor (both against the fake programs of
// FakeDesktop.h, never the user's own).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <cstdlib>
#include <random>
#include <thread>

#include "FakeDesktop.h"
#include "TestSupport.h"
#include "platform/UCronTable.h"
#include "platform/UTextEditor.h"
#include "platform/UDebugOutput.h"
#include "platform/UKnownFolders.h"
#include "platform/URegistry.h"

using testsupport::TEnvVar;

namespace {

// Has no leading backslash, so it is resolved from the root only while no key is open. Tests that
// already have a key open put a backslash in front.
const char* kKey = "Software\\Quenlark\\Brindlecast";

}  // namespace

TEST(Registry, KeysAndValues) {
  testsupport::TempDir dir;
  // Set before the first registry object exists, so that keys land in the temporary folder and not
  // in the user's own configuration.
  TEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  EXPECT_EQ(TRegistry::RegistryFileName(), (dir / "Quenlark" / "registry.ini").string());

  TRegistry reg;
  // The second argument says whether a missing key may be created. With false, opening it fails
  // and creates nothing.
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  EXPECT_EQ(reg.CurrentPath(), kKey);
  reg.WriteString("ExcelPath", "C:\\Office\\excel.exe");
  reg.WriteInteger("NotShowLaunch", 1);
  // Name and value hold the characters that have a meaning in the file itself: the equals sign,
  // line breaks, brackets, and a backslash before an "n" that must not come back as a line break.
  reg.WriteString("Tricky=Name", "line one\r\nline two \\n = [x]");
  EXPECT_TRUE(reg.ValueExists("excelpath"));
  EXPECT_EQ(reg.GetDataType("NotShowLaunch"), rdInteger);
  EXPECT_EQ(reg.GetDataType("ExcelPath"), rdString);
  EXPECT_EQ(reg.GetDataType("Nothing"), rdUnknown);

  TRegistry other;  // a fresh object reads the file
  // Key paths and value names are matched without regard to case, so this opens the key written
  // above.
  ASSERT_TRUE(other.OpenKeyReadOnly("software\\quenlark\\BRINDLECAST"));
  EXPECT_EQ(other.ReadString("EXCELPATH"), "C:\\Office\\excel.exe");
  EXPECT_EQ(other.ReadInteger("notshowlaunch"), 1);
  EXPECT_EQ(other.ReadString("Tricky=Name"), "line one\r\nline two \\n = [x]");
  // A missing string reads as empty, while a missing integer throws, since no number could stand
  // for "not there".
  EXPECT_EQ(other.ReadString("Missing"), "");
  // Values keep the type they were written with; reading one as the other type throws instead of
  // converting.
  EXPECT_THROW(other.ReadInteger("ExcelPath"), ERegistryException);
  EXPECT_THROW(other.ReadString("NotShowLaunch"), ERegistryException);
  EXPECT_THROW(other.ReadInteger("Missing"), ERegistryException);
  EXPECT_THROW(other.WriteString("x", "y"), ERegistryException);  // opened read-only

  // Sub-keys, relative opening, deletion.
  ASSERT_TRUE(reg.OpenKey("Recent\\Server1", true));
  // A path without a leading backslash opened below the current key, not from the root.
  EXPECT_EQ(reg.CurrentPath(), std::string(kKey) + "\\Recent\\Server1");
  reg.WriteString("Host", "h1");
  // The leading backslash starts again at the root. Without it the whole path would be created
  // below Recent\Server1.
  ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey + "\\Recent\\Server2", true));
  ASSERT_TRUE(reg.OpenKey(std::string("\\") + kKey + "\\Recent", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Server1", "Server2"}));
  EXPECT_TRUE(reg.KeyExists("Server1"));
  // The name is relative to the open key, here Recent, so only that sub-key goes and Server2
  // stays.
  EXPECT_TRUE(reg.DeleteKey("Server1"));
  EXPECT_FALSE(reg.KeyExists("Server1"));
  EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Server2"});
  // With no key open, names count from the root again, which is why the next two lines need no
  // leading backslash.
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("Software\\Quenlark"));
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  // Names come back in the spelling they were written with, although lookups ignore case.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"ExcelPath", "NotShowLaunch", "Tricky=Name"}));
  EXPECT_TRUE(reg.DeleteValue("notshowlaunch"));
  // Deleting a value that is already gone returns false and does not throw.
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
  // Failure to create the file shows up as a false return here, but as an exception from the write
  // that follows.
  EXPECT_FALSE(reg.OpenKey(kKey, true));
  EXPECT_THROW(reg.WriteString("a", "b"), ERegistryException);
}

// In each round a forked child rewrites the file without pause, the parent kills it after a short
// random delay, and a fresh object then reads the file. Whatever moment the kill hits, the reader
// must find one complete state, either from before or after a write.
TEST(Registry, IntactAfterItsWriterIsKilledMidWrite) {
  testsupport::TempDir dir;
  TEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  {
    // Gives the first round something to check even if its child dies before writing. The value of
    // 1 MiB makes each write long enough for a kill to land inside it.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString("Keep", "kept");
    reg.WriteString("Big", std::string(1 << 20, 'A'));
  }
  // A fixed seed gives the same row of delays in every run; where the kill lands still depends on
  // the scheduler.
  std::mt19937 random(12345);
  for (int round = 0; round < 12; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Rewrites the big value over and over, alternating its letter.
      TRegistry reg;
      // _exit ends the child without running destructors or exit handlers, which would otherwise
      // delete the temporary folder the parent still uses. Its status 2 then fails the WIFSIGNALED
      // check below.
      if (!reg.OpenKey(kKey, false)) _exit(2);
      // The loop has no end, so the child never runs on into the parent's part of the test.
      for (int i = 0;; ++i) {
        // The letter changes each time because writing an unchanged value leaves the file alone,
        // and then there would be no write to interrupt.
        reg.WriteString("Big", std::string(1 << 20, i % 2 ? 'B' : 'A'));
        reg.WriteInteger("Count", i);
      }
    }
    // Waits 5 to 64 milliseconds, so the kills fall at different points of the child's work, from
    // its start to well into its loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
    // SIGKILL cannot be caught, so the child gets no chance to finish the write or tidy up.
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    // Reaps the child and makes sure it is gone before the file is read, so the checks see a file
    // nobody is writing to.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey)) << "round " << round;
    EXPECT_EQ(reg.ReadString("Keep"), "kept") << "round " << round;
    std::string big = reg.ReadString("Big");
    // Stops the test on a short value, which also guarantees that big[0] exists below.
    ASSERT_EQ(big.size(), size_t(1) << 20) << "round " << round;
    // Every character must equal the first one. A mix of A and B would mean that parts of two
    // writes ended up in one value.
    EXPECT_TRUE(big.find_first_not_of(big[0]) == std::string::npos) << "round " << round;
  }
  // The next writer works over whatever the killed one left behind.
  TRegistry reg;
  // Opened without permission to create, so this also proves that the key itself survived.
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteString("After", "yes");
  EXPECT_EQ(reg.ReadString("After"), "yes");
  EXPECT_EQ(reg.ReadString("Keep"), "kept");
}

// Several values written at once, rewrites that change nothing, and a file
// that someone else changes between two reads.
TEST(Registry, BatchedWritesAndChangesFromElsewhere) {
  testsupport::TempDir dir;
  TEnvVar config("XDG_CONFIG_HOME", dir.path().string());
  const std::string file = TRegistry::RegistryFileName();
  // A file replaced through a rename gets another inode number, so an equal number before and
  // after means that no new file took its place. A missing file gives 0.
  auto inode = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  reg.WriteString("File1", "old one");
  reg.WriteInteger("Count", 7);
  reg.WriteString("File3", "goes");
  // The first list is set and the second deleted in one call. "file1" updates the existing File1
  // and keeps its old spelling, and File9, which does not exist, is passed over without an error.
  reg.WriteStrings({{"file1", "a.xls"}, {"File2", "b.xlsx"}}, {"File3", "File9"});
  using TValues = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(reg.ReadStrings(), (TValues{{"File1", "a.xls"}, {"File2", "b.xlsx"}}));  // the integer left out
  EXPECT_EQ(reg.ReadInteger("Count"), 7);

  // Writing what is already there does not touch the file.
  const ino_t before = inode();
  // Deleting File3 again changes nothing either, so a batch counts as unchanged when both its
  // lists are already fulfilled.
  reg.WriteStrings({{"File1", "a.xls"}, {"File2", "b.xlsx"}}, {"File3"});
  reg.WriteString("File1", "a.xls");
  reg.WriteInteger("Count", 7);
  EXPECT_EQ(inode(), before);

  // The file replaced by another program, then edited in place: each read
  // sees what the file holds now.
  testsupport::WriteFile(file + ".new", "[" + std::string(kKey) + "]\nFile1=s:from elsewhere\n");
  // The rename swaps the whole file in one step while `reg` stays open. File2 is absent from the
  // new text, so it must vanish from the object's view as well.
  ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
  EXPECT_EQ(reg.ReadString("File1"), "from elsewhere");
  EXPECT_FALSE(reg.ValueExists("File2"));
  // This edit changes the length but not the file's identity, so a reader that looked for a new
  // inode alone would still return the old text.
  testsupport::WriteFile(file, "[" + std::string(kKey) + "]\nFile1=s:edited in place, longer\n");
  EXPECT_EQ(reg.ReadString("File1"), "edited in place, longer");

  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly(kKey));
  try {
    // The refused batch must throw, and the message has to name the value that was not written.
    readOnly.WriteStrings({{"File1", "x"}}, {});
    ADD_FAILURE() << "a read-only key took the write";
  } catch (const ERegistryException& e) {
    EXPECT_EQ(e.Message(), "Failed to set data for 'File1'");
  }
}

TEST(KnownFolders, FromTheEnvironment) {
  testsupport::TempDir dir;
  TEnvVar data("XDG_DATA_HOME", (dir / "data").string());
  // The trailing slash is there on purpose: the returned path must come back without it.
  TEnvVar docs("XDG_DOCUMENTS_DIR", (dir / "docs").string() + "/");
  TEnvVar cfg("XDG_CONFIG_HOME", (dir / "cfg").string());
  EXPECT_EQ(KnownFolderAppData(), (dir / "data").string());
  // Nothing in the test creates this folder, so its existence shows that asking for the path also
  // makes it.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data"));
  EXPECT_EQ(KnownFolderDocuments(), (dir / "docs").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "docs"));
  EXPECT_EQ(KnownFolderConfig(), (dir / "cfg").string());
  // Changed only now, because HOME matters just for the fallback checked below, where the unusable
  // XDG_DATA_HOME gives way to .local/share.
  TEnvVar home("HOME", (dir / "home").string());
  TEnvVar noData("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
  EXPECT_EQ(KnownFolderAppData(), (dir / "home" / ".local" / "share").string());
}

TEST(DebugOutput, HookTakesTheTexts) {
  std::vector<std::string> seen;
  // The hook gets a view, so the text is copied into a string before the call returns.
  SetDebugOutputHook([&](std::string_view text) { seen.emplace_back(text); });
  OutputDebugString("first");
  OutputDebugString("second");
  // Removing the hook is more than part of the check: it refers to the local `seen`, and output
  // after this test would otherwise write to a dead vector.
  SetDebugOutputHook(nullptr);
  OutputDebugString("not seen");
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
}

// ---- the crontab store

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// A table without any task of ours: variables, a comment and a blank line, each of which must come
// through an operation unchanged.
const std::string kForeign =
    "SHELL=/bin/sh\nMAILTO=\"\"\n# nightly backup\n\n0 1 * * * /usr/bin/backup --all\n";
// A task takes two lines, a marker with its name and the schedule line below it.
const std::string kDaily = "# Brindlecast task: daily\n30 2 * * * '/jobs/daily.sh'\n";
// A task that is off keeps its marker and has its schedule line commented out, so switching it on
// again only removes one "#".
const std::string kDailyOff = "# Brindlecast task: daily\n#30 2 * * * '/jobs/daily.sh'\n";
const std::string kWeeklyOff = "# Brindlecast task: weekly\n#0 6 * * 1,5 '/jobs/weekly.sh'\n";
const std::string kWeeklyOn = "# Brindlecast task: weekly\n0 6 * * 1,5 '/jobs/weekly.sh'\n";
// The bare percent sign belongs to a foreign line and must stay as it is; escaping applies only to
// the commands the store writes itself.
const std::string kOther = "*/5 * * * * /usr/bin/other %s\n";
const std::string kOursHead = "PATH=/usr/bin:/bin\n";
const std::string kKeep = "\n# keep me\n";
// Joined from pieces so that each expected table can be written as the same sum with one piece
// exchanged or left out.
const std::string kOurs = kOursHead + kDaily + kKeep + kWeeklyOff + kOther;
const std::string kFresh = "# Brindlecast task: fresh\n0 0 1 * * '/jobs/fresh.sh'\n";

enum class TOp { Add, Edit, Off, On, Delete };

}  // namespace

// Each row sets up a table, runs one operation and compares the complete text afterwards.
// Comparing everything, not just the task, is what shows that foreign lines, blank lines and the
// order of tasks are kept.
TEST(CronTable, OperationsKeepEveryOtherLineByteForByte) {
  TempDir dir;
  testsupport::TFakeDesktop fake(dir / "bin");
  const std::string backup = (dir / "crontab.bak").string();
  const TCronTable table(backup);
  const TCronTask fresh{"fresh", "0 0 1 * *", "'/jobs/fresh.sh'", true};
  const TCronTask dailyAt3{"daily", "15 3 * * *", "'/jobs/daily.sh'", true};
  struct Case {
    const char* what;
    std::optional<std::string> start;  // nullopt: the user has no table
    TOp op;
    // The task to look up for an edit, switch or delete. Additions leave it empty, as their name
    // comes from `task`.
    std::string name;
    TCronTask task;
    std::string expected;  // the table afterwards
    // Empty when the operation should succeed; this also decides which of the two backup checks
    // applies.
    std::string error;     // or the failure, the table unchanged
  };
  const std::string none;
  const Case cases[] = {
      {"add to no table", std::nullopt, TOp::Add, "", fresh, kFresh, ""},
      {"add to foreign lines", kForeign, TOp::Add, "", fresh, kForeign + kFresh, ""},
      {"add after a last line without LF", std::string("@hourly date"), TOp::Add, "", fresh,
       "@hourly date\n" + kFresh, ""},
      {"add beside our tasks", kOurs, TOp::Add, "", fresh, kOurs + kFresh, ""},
      {"add a name in use", kOurs, TOp::Add, "", TCronTask{"daily", "0 0 * * *", "'/x.sh'", true}, kOurs,
       "A task named \"daily\" already exists."},
      {"edit in place", kOurs, TOp::Edit, "daily", dailyAt3,
       kOursHead + "# Brindlecast task: daily\n15 3 * * * '/jobs/daily.sh'\n" + kKeep + kWeeklyOff + kOther, ""},
      {"edit and rename", kOurs, TOp::Edit, "daily", TCronTask{"nightly", "@reboot", "'/jobs/daily.sh'", true},
       kOursHead + "# Brindlecast task: nightly\n@reboot '/jobs/daily.sh'\n" + kKeep + kWeeklyOff + kOther, ""},
      {"rename onto another task", kOurs, TOp::Edit, "daily", TCronTask{"weekly", "@reboot", "'/a.sh'", true}, kOurs,
       "A task named \"weekly\" already exists."},
      {"switch off", kOurs, TOp::Off, "daily", {}, kOursHead + kDailyOff + kKeep + kWeeklyOff + kOther, ""},
      {"switch on", kOurs, TOp::On, "weekly", {}, kOursHead + kDaily + kKeep + kWeeklyOn + kOther, ""},
      {"delete", kOurs, TOp::Delete, "daily", {}, kOursHead + kKeep + kWeeklyOff + kOther, ""},
      {"delete the last task", kOursHead + kDaily, TOp::Delete, "daily", {}, kOursHead, ""},
      {"delete a missing task", kForeign, TOp::Delete, "x", {}, kForeign,
       "There is no scheduled task named \"x\"."},
      {"switch a missing task", std::nullopt, TOp::Off, "x", {}, none, "There is no scheduled task named \"x\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.start) fake.SetTable(*c.start);
    else fake.RemoveTable();
    // Removed before each row, so a backup found afterwards can only come from this row's
    // operation.
    std::filesystem::remove(backup);
    std::string error;
    try {
      switch (c.op) {
        case TOp::Add: table.Add(c.task); break;
        case TOp::Edit: table.Replace(c.name, c.task); break;
        case TOp::Off: table.SetEnabled(c.name, false); break;
        case TOp::On: table.SetEnabled(c.name, true); break;
        case TOp::Delete: table.Remove(c.name); break;
      }
    } catch (const ECronTableError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fake.Table(), c.expected);
    if (c.error.empty()) {
      // The text before the write is kept.
      ASSERT_TRUE(std::filesystem::exists(backup));
      // A user without a table still gets a backup, an empty one.
      EXPECT_EQ(testsupport::ReadFile(backup), c.start.value_or(""));
    } else {
      // An operation refused for its name must stop before the backup is made, so an earlier
      // backup would not be overwritten for nothing.
      EXPECT_FALSE(std::filesystem::exists(backup));
      // An empty table and no table read alike as text, so this tells them apart: switching a
      // missing task must not leave an empty table behind.
      EXPECT_EQ(fake.HasTable(), c.start.has_value());
    }
  }

  // What the list reads from a table with tasks on and off among foreign
  // lines; a marker without a schedule line after it is not ours.
  fake.SetTable(kOurs + "# Brindlecast task: broken\n# just a comment\n");
  // The broken marker yields no entry, and the disabled task is listed with its schedule free of
  // the "#", the state being carried by the last field.
  EXPECT_EQ(table.Tasks(), (std::vector<TCronTask>{{"daily", "30 2 * * *", "'/jobs/daily.sh'", true},
                                                   {"weekly", "0 6 * * 1,5", "'/jobs/weekly.sh'", false}}));
  // Listing only reads: the last call the fake saw is the read, with no write after it.
  EXPECT_EQ(fake.CrontabCalls().back(), "crontab -l");
}

// Cron turns a bare "%" in a command into a line break, so the store has to escape it, while the
// shell needs quotes for the blank and the apostrophe. The test checks the stored text, then plays
// cron's part and runs the result.
TEST(CronTable, PercentBlankAndQuoteInTheScriptRunAsCronRunsThem) {
  TempDir dir;
  testsupport::TFakeDesktop fake(dir / "bin");
  const TCronTable table((dir / "crontab.bak").string());
  const std::string folder = (dir / "my jobs").string();
  std::filesystem::create_directories(folder);
  const std::string script = folder + "/it's 100%.sh";
  const std::string ran = (dir / "ran.txt").string();
  WriteFile(script, "#!/bin/sh\necho ran >> '" + ran + "'\n");
  ::chmod(script.c_str(), 0755);
  // The script's path as the shell quotes it: '...'\''...'.
  const std::string command = "'" + folder + "/it'\\''s 100%.sh'";
  table.Add(TCronTask{"odd", "30 2 * * *", command, true});
  // The stored line differs from `command` only in the backslash before the percent sign; the
  // shell quoting passes through untouched.
  const std::string line = "30 2 * * * '" + folder + "/it'\\''s 100\\%.sh'";
  EXPECT_EQ(fake.Table(), "# Brindlecast task: odd\n" + line + "\n");
  ASSERT_EQ(table.Tasks().size(), 1u);
  // Reading takes the escape away again. Otherwise each edit and save would add another backslash.
  EXPECT_EQ(table.Tasks()[0].Command, command);

  // Cron: every "\%" becomes "%", the rest goes to sh -c.
  std::string cronCommand = line.substr(std::string("30 2 * * * ").size());
  // Erases just the backslash of each pair, which leaves 100% in the path. Every pass removes one
  // pair, so the loop ends.
  for (size_t p; (p = cronCommand.find("\\%")) != std::string::npos;) cronCommand.erase(p, 1);
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", cronCommand.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails; the status 127 then makes the exit check below fail.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cronCommand;
  // The script appends its line, so this text proves that it ran exactly once.
  EXPECT_EQ(testsupport::ReadFile(ran), "ran\n");
}

TEST(CronTable, FailuresLeaveTheTableAndSayWhy) {
  TempDir dir;
  testsupport::TFakeDesktop fake(dir / "bin");
  const std::string backup = (dir / "crontab.bak").string();
  const TCronTable table(backup);
  const TCronTask task{"fresh", "0 0 1 * *", "'/jobs/fresh.sh'", true};
  // Turns an operation into its error message so that each case fits in one comparison. Exceptions
  // of other types pass through and fail the test.
  auto failure = [&](const std::function<void()>& work) {
    try {
      work();
    } catch (const ECronTableError& e) {
      return e.Message();
    }
    return std::string("no failure");
  };

  // A failed write: its message and exit status; the table as it was.
  fake.SetTable(kOurs);
  fake.SetWriteFails(true);
  // The program's own error output is added after the exit status, so the user sees the reason as
  // well as the number.
  EXPECT_EQ(failure([&] { table.Add(task); }),
            "\"crontab -\" failed with exit status 3: crontab: installing new crontab failed");
  EXPECT_EQ(fake.Table(), kOurs);
  fake.SetWriteFails(false);

  // A failed read other than "no crontab for": nothing is written.
  fake.SetReadFails(true);
  // The task exists, so the message can only come from the read. Treating such a failure as an
  // empty table would make the next write wipe out the user's lines.
  EXPECT_EQ(failure([&] { table.Remove("daily"); }),
            "\"crontab -l\" failed with exit status 2: crontab: cannot read the table");
  EXPECT_EQ(fake.Table(), kOurs);
  fake.SetReadFails(false);

  // No crontab program at all.
  std::filesystem::remove(backup);
  fake.SetCrontabMissing(true);
  EXPECT_EQ(failure([&] { table.Tasks(); }), TCronTable::MissingProgramText);
  EXPECT_EQ(failure([&] { table.Add(task); }), TCronTable::MissingProgramText);
  fake.SetCrontabMissing(false);
  EXPECT_EQ(fake.Table(), kOurs);
  EXPECT_FALSE(std::filesystem::exists(backup));

  // Tasks that cannot be two lines are refused before anything runs.
  for (const TCronTask& bad : {TCronTask{"", "@reboot", "'/a.sh'", true}, TCronTask{"a\nb", "@reboot", "'/a.sh'", true},
                               TCronTask{"a", "1 2 3", "'/a.sh'", true}, TCronTask{"a", "@reboot", "", true},
                               TCronTask{"a", "@reboot now", "'/a.sh'", true}})
    EXPECT_NE(failure([&] { table.Add(bad); }), "no failure") << bad.Name;
  // The tasks above are refused for an empty name, a line break in the name, a schedule of three
  // fields, an empty command and a word after @reboot. Only the refusal is fixed here, not its
  // wording.
  EXPECT_EQ(fake.Table(), kOurs);
}

// ---- the desktop's text editor

TEST(TextEditor, ExecLinesBecomeArguments) {
  struct Case {
    const char* exec;
    std::vector<std::string> args;
  };
  // File codes such as %U, %f and %F become the path, which stays one argument despite its blank;
  // without such a code the path is added at the end. %i gives two arguments, "--icon" and the
  // icon name, and %d is dropped. So "ed %k %% %d" becomes the program, the entry's path, a
  // percent sign and then the file. An empty line gives no arguments, not even the file.
  const Case cases[] = {
      {"gedit %U", {"gedit", "/j/a b.sh"}},
      {"kate -b %f", {"kate", "-b", "/j/a b.sh"}},
      {"editor", {"editor", "/j/a b.sh"}},
      {"\"/opt/my editor/ed\" --name=%c %i %F", {"/opt/my editor/ed", "--name=Ed", "--icon", "ed-icon", "/j/a b.sh"}},
      {"ed %k %% %d", {"ed", "/apps/ed.desktop", "%", "/j/a b.sh"}},
      {"sh -c \"echo \\\"\\$x\\\"\" %f", {"sh", "-c", "echo \"$x\"", "/j/a b.sh"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DesktopExecArgs(c.exec, "/j/a b.sh", "Ed", "ed-icon", "/apps/ed.desktop"), c.args) << c.exec;
}

TEST(TextEditor, TheEntryXdgMimeNamesOpensTheFile) {
  TempDir dir;
  TEnvVar data("XDG_DATA_HOME", (dir / "data").string());
  // Points at a folder that is never created, so entries installed on the machine cannot be found
  // in place of the fake one.
  TEnvVar dirs("XDG_DATA_DIRS", (dir / "none").string());
  testsupport::TFakeDesktop fake(dir / "bin");
  EXPECT_EQ(FindDesktopEntry(testsupport::TFakeDesktop::EditorEntry),
            (dir / "data" / "applications" / testsupport::TFakeDesktop::EditorEntry).string());
  // An empty result means success; otherwise the text is the reason for the failure.
  EXPECT_EQ(OpenInTextEditor("/jobs/my daily.sh"), "");
  // The editor runs as a process of its own, so the test has to wait for its record of the
  // arguments. "--view" comes from the entry, and the path arrives as one argument.
  EXPECT_EQ(fake.WaitOpened(), (std::vector<std::string>{"--view", "/jobs/my daily.sh"}));

  // No editor named, or named but without its entry.
  fake.SetEditor(false);
  EXPECT_EQ(OpenInTextEditor("/jobs/x.sh"), "the desktop names no text editor");
  fake.SetEditor(true);
  // The desktop still names this editor, so the failure now comes from the lookup of the entry and
  // names it.
  std::filesystem::remove(dir / "data" / "applications" / testsupport::TFakeDesktop::EditorEntry);
  EXPECT_EQ(OpenInTextEditor("/jobs/x.sh"),
            std::string("the desktop entry \"") + testsupport::TFakeDesktop::EditorEntry + "\" was not found");
  // An entry whose program is not there.
  WriteFile(dir / "data" / "applications" / "vendor" / "ed.desktop",
            "[Desktop Entry]\nExec=" + (dir / "missing-editor").string() + " %f\n");
  // The hyphen in the entry's name stands for a subfolder: vendor-ed.desktop is found as
  // vendor/ed.desktop.
  WriteFile(fake.Bin / "xdg-mime.answer", "vendor-ed.desktop\n");
  // The program is missing only when it is to be started, yet the caller still gets the system's
  // reason instead of a success.
  EXPECT_EQ(OpenInTextEditor("/jobs/x.sh"),
            "\"" + (dir / "missing-editor").string() + "\" could not be started: No such file or directory");
}
