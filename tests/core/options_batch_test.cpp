// Batch options and the batch file: checks, the logon sections written into
// the session file, and the exact script that runs the session.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UCryptUtil.h"
#include "core/UIniFile.h"
#include "core/ULogonBatchOptions.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

class TTestLogonOption : public TLogonOption {
 public:
  std::string Host;
  std::string GetRegistryKey() const override { return "Software\\Quenlark\\BatchTest"; }
  // Success leaves ErrorText as it was, so the text means something only after a false result.
  bool Validate() override {
    if (!Host.empty()) return true;
    ErrorText = "Please enter Host (hostname or ip).";
    return false;
  }
  std::string GetDBTypeName() const override { return "Test"; }
  void LoadFromParams(const TStringList&) override {}
  // The password appears here in plain text; the masked form comes from GetTargetLogonText.
  std::string GetCmdLineParams() const override {
    return " user=\"u\" password=\"" + Password + "\" host=\"" + Host + "\"";
  }
};

// Replaces the path of the running program, so that a test can choose what the script starts.
class TTestBatchOptions : public TLogonBatchOptions {
 public:
  std::string ExeName;
  std::string GetExeName() const override { return ExeName; }
};

TEST(BatchOptions, ValidateReportsTheFirstMissingItem) {
  TTestLogonOption source, target;
  source.Host = "s";
  target.Host = "t";
  struct Case {
    const char* session;
    const char* log;
    const char* batch;
    TLogonOption* sourceOption;
    TLogonOption* targetOption;
    const char* error;  // nullptr: valid
  };
  TTestLogonOption noHost;
  // The rows fix the order of the checks. A logon option without a host is reported even when the
  // three names are empty, so logon options come first; then the session, log and batch names; and
  // two equal names are compared only once none is empty. "./s.mlf" counts as s.mlf, so files are
  // compared and not spellings.
  const Case cases[] = {
      {"", "", "", nullptr, nullptr, "Please enter sessoin file name."},
      {"s.mlf", "", "", nullptr, nullptr, "Please enter log file name."},
      {"s.mlf", "s.log", "", nullptr, nullptr, "Please enter batch file name."},
      {"s.mlf", "s.log", "s.sh", nullptr, nullptr, nullptr},
      {"", "", "", nullptr, &noHost, "Please enter Host (hostname or ip)."},
      {"s.mlf", "s.log", "s.sh", &noHost, &target, "Please enter Host (hostname or ip)."},
      {"", "s.log", "s.sh", &source, &target, "Please enter sessoin file name."},
      {"s.mlf", "s.log", "s.sh", &source, &target, nullptr},
      // One file for two purposes: the script or the run's log would
      // overwrite the session, or the log would grow into the script.
      {"s.mlf", "s.mlf", "s.sh", nullptr, nullptr, "The log file can not be the session file."},
      {"s.mlf", "s.log", "./s.mlf", nullptr, nullptr, "The batch file can not be the session file."},
      {"s.mlf", "s.sh", "s.sh", nullptr, nullptr, "The batch file can not be the log file."},
      {"s.mlf", "s.mlf", "s.mlf", nullptr, nullptr, "The log file can not be the session file."},
      {"", "s.mlf", "s.mlf", nullptr, nullptr, "Please enter sessoin file name."},
      // A session that is not there (a typing slip, a folder) gets no
      // logon sections and no script.
      {"gone.mlf", "s.log", "s.sh", &source, &target, "session file: gone.mlf not exists."},
      {"folder.mlf", "s.log", "s.sh", nullptr, nullptr, "session file: folder.mlf not exists."},
  };
  // The names are relative to a folder that holds the session s.mlf.
  TempDir dir;
  WriteFile(dir / "s.mlf", "[Import]\n");
  // A folder of this name makes the path exist without being a session file.
  fs::create_directory(dir / "folder.mlf");
  // The working directory belongs to the whole process, so it is restored before the temporary
  // folder goes away.
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  for (const Case& c : cases) {
    TLogonBatchOptions options;
    EXPECT_EQ(options.Kind, "session");
    options.SessionFile = c.session;
    options.LogFile = c.log;
    options.BatchFile = c.batch;
    options.SourceLogonOption = c.sourceOption;
    options.TargetLogonOption = c.targetOption;
    // A failed EXPECT lets the loop go on, so the working directory is restored; an ASSERT would
    // return before that.
    EXPECT_EQ(options.Validate(), c.error == nullptr) << c.session << c.log << c.batch;
    if (c.error) {
      EXPECT_EQ(options.ErrorText, c.error);
    }
  }
  fs::current_path(before);
}

TEST(BatchOptions, MaskPassword) {
  struct Case {
    const char* text;
    const char* masked;
  };
  // The mask has six stars for "p w" and for an empty password alike, so it does not show the
  // length. A missing closing quote masks up to the end of the text, and a longer key such as
  // mongo_password is matched too.
  const Case cases[] = {
      {" mongo_username=\"u\" mongo_password=\"p w\" mongo_host=\"h\"",
       " mongo_username=\"u\" mongo_password=\"******\" mongo_host=\"h\""},
      {"password=\"\"", "password=\"******\""},
      {"password=\"open", "password=\"******\""},
      {" user=\"u\" host=\"h\"", " user=\"u\" host=\"h\""},
      {"password=unquoted", "password=unquoted"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TLogonBatchOptions::MaskPassword(c.text), c.masked) << c.text;

  TLogonBatchOptions options;
  TTestLogonOption target;
  target.Password = "secret";
  target.Host = "h";
  // Without a logon option both texts are empty, so callers need no check of their own. Setting
  // the target leaves the source texts empty.
  EXPECT_EQ(options.GetTargetLogonText(), "");
  EXPECT_EQ(options.GetTargetDBTypeName(), "");
  options.TargetLogonOption = &target;
  EXPECT_EQ(options.GetTargetLogonText(), " user=\"u\" password=\"******\" host=\"h\"");
  EXPECT_EQ(options.GetTargetDBTypeName(), "Test");
  EXPECT_EQ(options.GetSourceLogonText(), "");
  EXPECT_EQ(options.GetSourceDBTypeName(), "");
}

TEST(BatchOptions, ProposedNamesAndTheRunningExecutable) {
  EXPECT_EQ(TBatchOptions::ProposeLogFile("/jobs/daily.mlf"), "/jobs/daily.log");
  EXPECT_EQ(TBatchOptions::ProposeBatchFile("/jobs/daily.mlf"), "/jobs/daily.sh");
  TLogonBatchOptions options;
  EXPECT_EQ(options.GetExeName(), GetAppExeFile());
  // The path must be absolute, because the script may be started from another folder.
  EXPECT_EQ(options.GetExeName().front(), '/');
}

// Runs the script with /bin/sh; the "executable" it starts is a script that
// writes each argument it gets on its own line into a file.
void RunBatch(const std::string& batch) {
  // The shell behind system() removes the quoting and passes the path on as $0, which the inner
  // shell runs as a command. The script is thus started as a file of its own and needs its execute
  // bit.
  std::string cmd = "/bin/sh -c '\"$0\"' " + TBatchOptions::ShellQuote(batch);
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
}

TEST(BatchOptions, ScriptForAwkwardPaths) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  struct Case {
    std::string folder;  // below the temporary folder
  };
  // The folder names hold characters that a shell would split on, expand or take as the end of a
  // quoted string.
  const Case cases[] = {
      {"plain"},
      {"with blanks  in it"},
      {"it's quoted"},
      {"dollar $HOME and `ls` and $(echo x)"},
      {"mixed ' \" \\ * ; & | >"},
  };
  for (const Case& c : cases) {
    std::string folder = (dir / c.folder).string();
    std::string argsFile = folder + "/args.txt";
    // The blank means that the program name needs quoting as well, even in the plain folder.
    std::string exe = folder + "/tool run";
    // The stand-in executable records its arguments.
    WriteFile(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                       TBatchOptions::ShellQuote(argsFile) + "\n");
    ::chmod(exe.c_str(), 0755);

    TTestBatchOptions options;
    options.ExeName = exe;
    options.SessionFile = folder + "/a.mlf";
    options.LogFile = folder + "/a b.log";
    options.BatchFile = folder + "/a.sh";
    TTestLogonOption target;
    target.Host = "h";
    target.Password = "pw";
    options.TargetLogonOption = &target;
    // The session must exist before CreateBatchFile, which refuses a missing one.
    WriteFile(options.SessionFile, "[Import]\n");
    options.CreateBatchFile();

    std::string expected = "#!/bin/sh\n" + TBatchOptions::ShellQuote(exe) + "  session=" +
                           TBatchOptions::ShellQuote(options.SessionFile) +
                           " logfile=" + TBatchOptions::ShellQuote(options.LogFile) + "\n";
    EXPECT_EQ(ReadFile(options.BatchFile), expected) << c.folder;
    struct stat st {};
    ASSERT_EQ(::stat(options.BatchFile.c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    RunBatch(options.BatchFile);
    // Each argument must arrive whole and without its quotes; one split at a blank would show as
    // an extra line.
    EXPECT_EQ(ReadFile(argsFile),
              "session=" + options.SessionFile + "\nlogfile=" + options.LogFile + "\n")
        << c.folder;

    // The session file got the logon section, with the encrypted password.
    TIniFile ini(options.SessionFile);
    // This comparison relies on EncryptPassword giving the same result for the same text.
    EXPECT_EQ(ini.ReadString("TargetDB", "Password", ""), EncryptPassword("pw"));
    EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", ""), "1");
    // No source logon option was set, so no section may be written for it.
    EXPECT_FALSE(ini.SectionExists("SourceDB"));
  }
}

TEST(BatchOptions, ScriptNeverReplacesTheSessionOrItsLog) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  const std::string session = (dir / "a.mlf").string();
  const std::string log = (dir / "a.log").string();
  // The session is compared byte for byte, line ends included, so a logon section written before
  // the refusal would show.
  const std::string sessionText = "[Import]\r\nSourceType=Csv\r\n";
  struct Case {
    std::string log, batch, error;
  };
  const std::vector<Case> cases = {
      {log, session, "The batch file can not be the session file."},
      {log, (dir / "." / "a.mlf").string(), "The batch file can not be the session file."},
      {log, log, "The batch file can not be the log file."},
  };
  for (const Case& c : cases) {
    WriteFile(session, sessionText);
    TTestBatchOptions options;
    options.ExeName = "/bin/true";
    options.SessionFile = session;
    options.LogFile = c.log;
    options.BatchFile = c.batch;
    TTestLogonOption target;
    target.Host = "h";
    options.TargetLogonOption = &target;
    try {
      options.CreateBatchFile();
      // Records the failure without leaving the test, so the file checks below still run.
      ADD_FAILURE() << c.batch;
    } catch (const EInOutError& e) {
      EXPECT_EQ(e.Message(), c.error);
    }
    EXPECT_EQ(ReadFile(session), sessionText) << c.batch;
    // WriteBatchFile is also called directly, since it must refuse on its own and not depend on
    // the checks of CreateBatchFile.
    EXPECT_THROW(options.WriteBatchFile(), EInOutError);
    EXPECT_EQ(ReadFile(session), sessionText) << c.batch;
  }
}

TEST(BatchOptions, AMissingSessionGetsNoLogonSectionsAndNoScript) {
  TempDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  TTestBatchOptions options;
  options.ExeName = "/bin/true";
  options.SessionFile = (dir / "typo.mlf").string();
  options.LogFile = (dir / "typo.log").string();
  options.BatchFile = (dir / "typo.sh").string();
  TTestLogonOption target;
  target.Host = "h";
  options.TargetLogonOption = &target;
  try {
    options.CreateBatchFile();
    ADD_FAILURE() << "a script for a session that does not exist";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "session file: " + options.SessionFile + " not exists.");
  }
  // Writing a logon section would create the missing session file, so its absence proves that the
  // check came first.
  EXPECT_FALSE(fs::exists(options.SessionFile));
  EXPECT_FALSE(fs::exists(options.BatchFile));
}

// Nothing can be escaped inside single quotes, so a quote in the text closes the string, adds \'
// and opens it again: it's becomes 'it'\''s'. An empty text becomes '' so that it still counts as
// an argument.
TEST(BatchOptions, ShellQuoteBytes) {
  struct Case {
    const char* text;
    const char* quoted;
  };
  const Case cases[] = {
      {"", "''"},
      {"/a b/c", "'/a b/c'"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
      {"''", "''\\'''\\'''"},
  };
  for (const Case& c : cases) EXPECT_EQ(TBatchOptions::ShellQuote(c.text), c.quoted) << c.text;
}

}  // namespace
