// Batch files and scheduled tasks: the "Create Batch File" dialog, the
// schedule editor, the task list over the crontab, Tools > "Create Batch
// File" / "Scheduled Tasks", and the real road from a wizard run to a script
// and a cron line that import again into the local server. Every program the
// windows start (crontab, xdg-mime, the editor) is the fake of FakeDesktop.h,
// first on PATH for the whole program: the user's own crontab is never read
// or written.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "GuiChecks.h"
#include "MainWindowSteps.h"
#include "ProductTestApp.h"
#include "FakeDesktop.h"
#include "ModalSteps.h"
#include "ScriptedServices.h"
#include "TestSupport.h"
#include "helpers/AppTestHelpers.h"
#include "core/UBatchOptions.h"
#include "core/UIniFile.h"
#include "core/ULogonBatchFileCreator.h"
#include "core/URttiUtil.h"
#include "core/USystemUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoLogonOption.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UUIPackage.h"
#include "ui/framework/UWizardHost.h"
#include "ui/mongo/UMongoLogonForm.h"
#include "ui/shell/ULogonBatchFileCreateDlg.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/UScheduleEditDlg.h"
#include "ui/shell/USelectSourceFileTypeDlg.h"
#include "ui/shell/USessionSaveDlg.h"
#include "ui/shell/UTaskListForm.h"
#include "ui/shell/model/UTaskSchedule.h"

// Drives the real dialogs through their controls and compares what they leave behind: recorded
// messages, script and session files, the crontab table and, in the last test, documents in a
// MongoDB collection. A modal dialog blocks the code that opens it, so a test first hands
// WhenModal a step and then makes the call or click that opens the dialog; the step returns false
// to be asked again and true when it is done. Message boxes, confirmations and the open dialog are
// answered by replies queued with Expect. The application, its target logon and the fake desktop
// serve all tests of the process, so tests compare with a table they set or read first and turn
// failure switches off again.
extern char** environ;

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;
using testsupport::TFakeDesktop;

namespace {

TMongoConvertApp& App() {
  return ProductTestApp();
}

// The fake desktop programs for the whole test program.
class TFakeDesktopEnvironment : public ::testing::Environment {
 public:
  // The fake programs live in a folder of the temporary directory, so the directory has to exist
  // first. TearDown goes the other way round, so the fake is gone before its folder.
  void SetUp() override {
    FDir = std::make_unique<TempDir>();
    FFake = std::make_unique<TFakeDesktop>(FDir->path() / "bin");
  }
  void TearDown() override {
    FFake.reset();
    FDir.reset();
  }
  // Static, because Fake() has no way to the environment object, which belongs to GoogleTest once
  // it is registered. Both pointers are null outside the span between SetUp and TearDown.
  static inline std::unique_ptr<TempDir> FDir;
  static inline std::unique_ptr<TFakeDesktop> FFake;
};
// Registered while the program's static objects are built, hence before the tests run. GoogleTest
// takes ownership and deletes the environment itself, so nothing here may delete it; the constant
// only gives the registration a place to happen.
const auto* const kFakeDesktop = ::testing::AddGlobalTestEnvironment(new TFakeDesktopEnvironment);

// Valid only from SetUp to TearDown of the environment: calling it from a static initialiser would
// dereference a null pointer.
TFakeDesktop& Fake() { return *TFakeDesktopEnvironment::FFake; }

// The cast is unchecked and relies on the application's target logon option being the Mongo one.
// The reference is to the shared option, so whatever a test writes through it stays for later
// tests until it is put back.
TMongoLogonOption& TargetOption() { return static_cast<TMongoLogonOption&>(*App().TargetLogonOption()); }

// Lines of other programs: a variable, a comment, a job and a blank line at the end. Tests compare
// them byte for byte, so a rewrite of the table that drops the blank line or changes a quote is
// noticed.
const std::string kForeignLines = "MAILTO=\"\"\n# the backup\n0 1 * * * /usr/bin/backup --all\n\n";

// The task's schedule line as cron runs it: the command after the schedule,
// each "\%" turned back into "%".
std::string CronCommandOf(const std::string& line) {
  std::string rest = line;
  // A schedule is one word when it starts with "@", as in "@reboot cmd", and five fields
  // otherwise: "30 2 * * * cmd" loses "30", "2" and the three stars and leaves "cmd".
  const int fields = !rest.empty() && rest.front() == '@' ? 1 : 5;
  // Cuts up to and including the next space. With no space left, find gives npos, npos + 1 wraps
  // to 0, and the text stays as it is instead of throwing.
  for (int i = 0; i < fields; ++i) rest = rest.substr(rest.find(' ') + 1);
  // Each pass removes one backslash, so the loop ends; "date +\%d" becomes "date +%d". In a
  // crontab a bare "%" would mean a line break, which is why the escape is there and why sh must
  // not see it.
  for (size_t p; (p = rest.find("\\%")) != std::string::npos;) rest.erase(p, 1);
  return rest;
}

// Runs sh (with a script or with -c command) as cron would: no display,
// PATH=/usr/bin:/bin. Answers the exit status.
int RunAsCron(const std::vector<std::string>& shArgs) {
  // Copies the environment without the display variables, so a program that needs a window cannot
  // find one, and without QT_QPA_PLATFORM, so the platform chosen for this test run does not help
  // the program started. The old PATH is left out because a second entry is added below.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || name == "PATH") continue;
    env.push_back(entry);
  }
  env.push_back("PATH=/usr/bin:/bin");
  std::vector<std::string> args = {"sh"};
  args.insert(args.end(), shArgs.begin(), shArgs.end());
  // The pointers lead into the strings of args and env, so both vectors must be complete before
  // the first pointer is taken; a later push_back could move the strings. Both lists end with a
  // null pointer, as posix_spawn requires.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  // Started by full path, so the shortened PATH matters only for what the shell itself looks up. A
  // failed start answers -1, which no exit status can be, since those run from 0 to 255.
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A shell killed by a signal has no exit status and also answers -1, so a check for 0 fails in
  // that case too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

mode_t ModeOf(const std::string& file) {
  // Zeroed first, so a file that cannot be examined gives mode 0, which equals none of the modes
  // expected here. The mask keeps the nine permission bits and drops the file type.
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_mode & 0777;
}

std::string Text(QLabel* label) { return label->text().toStdString(); }

// The scripted services' recorded texts of one kind.
std::vector<std::string> CallTexts(const TScriptedUIServices& services, const std::string& kind) {
  std::vector<std::string> texts;
  for (const TServiceCall& c : services.Calls())
    if (c.Kind == kind) texts.push_back(c.Text);
  return texts;
}

}  // namespace

// ---- the schedule editor

TEST(ScheduleEditor, ChoicesGiveTheirCronExpressionAndFieldsAreChecked) {
  // Builds the application before any form is created. The same call opens each test, so a test
  // can also be run alone.
  App();
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string script = (dir.path() / "nightly run.sh").string();
  WriteFile(script, "#!/bin/sh\n");
  TScheduleEditDlg editor;
  editor.PresetScript(script);
  EXPECT_EQ(editor.windowTitle(), "Schedule Task");
  EXPECT_EQ(editor.edtTaskName->text(), "nightly run");
  EXPECT_EQ(editor.edtScript->FileName(), script);
  // A name our tasks have already is numbered.
  TScheduleEditDlg taken;
  // With "nightly run" and "nightly run (2)" taken, the first free number is 3. A proposal that
  // only appended "(2)" would collide with the second name.
  taken.SetTakenNames({"nightly run", "nightly run (2)"});
  taken.PresetScript(script);
  EXPECT_EQ(taken.edtTaskName->text(), "nightly run (3)");

  struct Choice {
    TScheduleKind kind;
    int hour, minute;
    std::vector<int> days;
    int dayOfMonth, interval;
    const char* expression;
    const char* words;
  };
  // One row for each kind. Days use cron's numbers, so {1, 5} is Monday and Friday. Fields a kind
  // does not use still carry a value, and the expected expression shows that they have no effect:
  // the Daily row has interval 1 and gives plain "30 2 * * *".
  const Choice choices[] = {
      {TScheduleKind::Daily, 2, 30, {}, 1, 1, "30 2 * * *", "Daily at 02:30"},
      {TScheduleKind::Weekly, 6, 0, {1, 5}, 1, 1, "0 6 * * 1,5", "Weekly on Monday, Friday at 06:00"},
      {TScheduleKind::Monthly, 0, 0, {}, 1, 1, "0 0 1 * *", "Monthly on day 1 at 00:00"},
      {TScheduleKind::EveryMinutes, 0, 0, {}, 1, 15, "*/15 * * * *", "Every 15 minutes"},
      {TScheduleKind::EveryHours, 0, 0, {}, 1, 4, "0 */4 * * *", "Every 4 hours"},
      {TScheduleKind::AtStartup, 0, 0, {}, 1, 1, "@reboot", "At start-up"},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.expression);
    // Through the controls, as the user chooses.
    editor.cbbKind->setCurrentIndex(int(c.kind));
    editor.tmeTime->setTime(QTime(c.hour, c.minute));
    // The check boxes are indexed by cron's day number, 0 being Sunday. Days not in the list are
    // unchecked explicitly, because the same editor serves all rows and would keep the days of an
    // earlier one.
    for (int d = 0; d < 7; ++d)
      editor.chkDays[size_t(d)]->setChecked(std::find(c.days.begin(), c.days.end(), d) != c.days.end());
    editor.speDayOfMonth->setValue(c.dayOfMonth);
    editor.speInterval->setValue(c.interval);
    EXPECT_EQ(Text(editor.lblCronExpression), c.expression);
    EXPECT_EQ(Text(editor.lblScheduleWords), c.words);
    EXPECT_EQ(editor.CheckFields(), "");
    const TCronTask task = editor.Task();
    EXPECT_EQ(task.Schedule, c.expression);
    EXPECT_EQ(task.Command, TBatchOptions::ShellQuote(script));
    // An edited task comes back with the same choices.
    TScheduleEditDlg again;
    // The way back: the expression is parsed into a fresh editor and has to give the same
    // expression again. Using a new editor keeps choices left in the old one from hiding a parsing
    // mistake.
    again.PresetTask(task);
    EXPECT_EQ(again.Schedule().CronExpression(), c.expression);
    EXPECT_EQ(again.edtScript->FileName(), script);
    EXPECT_EQ(TTaskSchedule::WordsOf(c.expression), c.words);
  }
  // A form the editor cannot offer, here a range of days, is shown as the expression itself, so
  // the user still sees when the task runs.
  EXPECT_EQ(TTaskSchedule::WordsOf("5 4 * * 1-5"), "5 4 * * 1-5");

  // OK checks the fields first; the editor stays open and names the problem.
  editor.SetTakenNames({"daily"});
  struct Check {
    const char* what;
    std::function<void()> set;
    std::string message;
    const char* focus;
  };
  // Sets kind and interval together, since the allowed range depends on the kind: 24 is a good
  // number of minutes but one too many for hours.
  auto kind = [&](TScheduleKind k, int interval) {
    editor.cbbKind->setCurrentIndex(int(k));
    editor.speInterval->setValue(interval);
  };
  // Each case spoils one field of an otherwise good task. The name " daily " is compared and
  // reported without its outer spaces. The limits are tried from outside, 0 and 60 for minutes and
  // 24 for hours, and 59 is accepted further down.
  const Check checks[] = {
      {"a name in use", [&] { editor.edtTaskName->setText(" daily "); }, "A task named \"daily\" already exists.",
       "edtTaskName"},
      {"no name", [&] { editor.edtTaskName->setText("  "); }, "Please enter the task name.", "edtTaskName"},
      {"minutes 0", [&] { kind(TScheduleKind::EveryMinutes, 0); }, "Please enter a number of minutes from 1 to 59.",
       "speInterval"},
      {"minutes 60", [&] { kind(TScheduleKind::EveryMinutes, 60); }, "Please enter a number of minutes from 1 to 59.",
       "speInterval"},
      {"hours 24", [&] { kind(TScheduleKind::EveryHours, 24); }, "Please enter a number of hours from 1 to 23.",
       "speInterval"},
      {"no day of the week",
       [&] {
         editor.cbbKind->setCurrentIndex(int(TScheduleKind::Weekly));
         for (QCheckBox* c : editor.chkDays) c->setChecked(false);
       },
       "Please choose at least one day of the week.", "chkMonday"},
      {"a missing script", [&] { editor.edtScript->SetFileName(script + ".gone"); },
       "The script \"" + script + ".gone\" does not exist.", ""},
      {"a relative script", [&] { editor.edtScript->SetFileName("run.sh"); },
       "The script \"run.sh\" needs its full path.", ""},
  };
  editor.show();
  editor.activateWindow();
  // Qt gives keyboard focus only within the active window, and the cases below compare the control
  // recorded as Focus, so the editor has to be active before the first click.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  for (const Check& c : checks) {
    SCOPED_TRACE(c.what);
    // Puts back a good script and a name proposed from it, so the problem of the case before does
    // not answer for this one.
    editor.PresetScript(script);
    c.set();
    scope.Services().Clear();
    scope.Services().Expect("ShowMessage");
    QTest::mouseClick(editor.btnOK, Qt::LeftButton);
    // Stops the test when there is no call or more than one, as the next line reads the first. It
    // also shows that the check reports a single problem at a time.
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, c.message);
    // An empty focus means the control is not compared; the two script cases check the message
    // only.
    if (*c.focus) {
      EXPECT_EQ(scope.Services().Calls()[0].Focus, c.focus);
    }
    EXPECT_TRUE(editor.isVisible());
  }
  // Fields that pass: OK closes.
  editor.PresetScript(script);
  // The highest number allowed for minutes, one below the 60 refused above.
  kind(TScheduleKind::EveryMinutes, 59);
  QTest::mouseClick(editor.btnOK, Qt::LeftButton);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  EXPECT_TRUE(scope.Services().ScriptDone());
}

// ---- the batch dialog

TEST(BatchDialog, ProposesNamesMasksThePasswordWritesTheScriptAndOpensTheEditor) {
  App();
  TScriptedServicesScope scope;
  TempDir dir;
  const fs::path jobs = dir.path() / "jobs";
  const std::string session = (jobs / "daily.mlf").string();
  const std::string sessionText = "[Import]\nConvertType=FileToMongoCollection\nSourceType=Csv\n"
                                  "DestType=MongoCollection\nSourceFile=" + (jobs / "daily.csv").string() +
                                  "\nCollection=daily\nDestFields=id|amount\n";
  // The session starts readable by everyone (0644, set below), so the 0600 expected after OK can
  // only come from the dialog's own work and not from how the file was made.
  WriteFile(session, sessionText);
  ::chmod(session.c_str(), 0644);
  const std::string script = (jobs / "daily.sh").string();
  const std::string log = (jobs / "daily.log").string();
  TMongoLogonOption& option = TargetOption();
  // The option belongs to the application, so the changed fields are copied here and written back
  // at the end. A field added to the values below has to be added to both places.
  TMongoLogonOption saved;
  saved.Host = option.Host, saved.Port = option.Port, saved.Database = option.Database;
  saved.Username = option.Username, saved.Password = option.Password;
  option.Host = "db.example";
  option.Port = 27018;
  option.Database = "sales";
  option.Username = "tester";
  option.Password = "s3cret";
  // The desktop has an editor and its record of opened files is empty, so the list compared later
  // holds nothing from an earlier test.
  Fake().SetEditor(true);
  Fake().ClearOpened();
  ASSERT_EQ(std::string(TLogonBatchFileCreator::DialogClassName), "ULogonBatchFileCreateDlg.TLogonBatchFileCreateDlg");
  ASSERT_TRUE(TRttiUtil::IsRegistered(TLogonBatchFileCreator::DialogClassName));

  // The dialog the creator opens for a saved session.
  int step = 0;
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
    // Another modal window may be asked about first. Answering false leaves this step waiting for
    // the batch dialog.
    if (!dlg) return false;
    ++step;
    EXPECT_EQ(dlg->windowTitle(), "Create Batch File");
    EXPECT_EQ(dlg->edtSessionFile->FileName(), session);
    EXPECT_EQ(dlg->edtLogFile->FileName(), log);
    EXPECT_EQ(dlg->edtBatchFile->FileName(), script);
    EXPECT_EQ(dlg->edtBatchFile->Filter, "Shell scripts (*.sh)|*.sh");
    EXPECT_EQ(dlg->edtBatchFile->DefaultExt, "sh");
    EXPECT_EQ(Text(dlg->lblDestDBType), "Mongo (Target DB)");
    // The password is masked in what the dialog displays, while the other logon values appear in
    // full. The source side below stays empty, as the session reads a CSV file.
    EXPECT_EQ(Text(dlg->lblDestDBOptionString),
              " mongo_username=\"tester\" mongo_password=\"******\" mongo_host=\"db.example\" "
              "mongo_database=\"sales\" mongo_port=\"27018\"");
    EXPECT_EQ(Text(dlg->lblSourceDBType), "");
    EXPECT_EQ(Text(dlg->lblSourceDBOptionString), "");
    // Qt reads a single "&" in a button text as the mark of a shortcut key, so the doubled one is
    // what shows as one ampersand.
    EXPECT_EQ(dlg->btnScheduleTask->text(), "Create && Schedule Task");
    EXPECT_TRUE(dlg->btnOK->isDefault());

    // No batch name: the message, nothing written or opened, still open.
    dlg->edtBatchFile->SetFileName("");
    scope.Services().Expect("ShowMessage");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    EXPECT_EQ(CallTexts(scope.Services(), "ShowMessage"), (std::vector<std::string>{"Please enter batch file name."}));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_FALSE(fs::exists(script));
    // The logon goes into the session under [TargetDB]. Its absence shows that the fields are
    // checked before the session is touched.
    EXPECT_EQ(testsupport::ReadFile(session).find("TargetDB"), std::string::npos);

    // A script that cannot be written: the box names it; the dialog stays.
    const std::string blocked = session + "/daily.sh";
    dlg->edtBatchFile->SetFileName(blocked);
    scope.Services().Expect("ShowError");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    const std::vector<std::string> errors = CallTexts(scope.Services(), "ShowError");
    EXPECT_EQ(errors.size(), 1u);
    if (!errors.empty()) {
      // rfind with position 0 matches only at the very start, so this tests the beginning of the
      // text. What follows the colon is the reason, which is left open and printed if the check
      // fails.
      EXPECT_EQ(errors[0].rfind("the batch file \"" + blocked + "\": ", 0), 0u) << errors[0];
    }
    EXPECT_TRUE(dlg->isVisible());
    // Forgets the two refusals, so the check after the dialog has closed sees only the message of
    // the OK that succeeds.
    scope.Services().Clear();

    // OK: the script, the logon in the session, the message, the editor.
    dlg->edtBatchFile->SetFileName(script);
    scope.Services().Expect("ShowMessage");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    return true;
  });
  // Returns only after the step above has closed the dialog, so the checks that follow see the
  // finished files.
  App().BatchFileCreator->ExecuteForSession(session);
  EXPECT_EQ(step, 1);
  EXPECT_EQ(CallTexts(scope.Services(), "ShowMessage"), (std::vector<std::string>{"File " + script + " Created."}));
  // Compared byte for byte, with the two spaces before "session=" and with the executable and both
  // paths quoted for the shell.
  EXPECT_EQ(testsupport::ReadFile(script), "#!/bin/sh\n" + TBatchOptions::ShellQuote(GetAppExeFile()) +
                                               "  session=" + TBatchOptions::ShellQuote(session) +
                                               " logfile=" + TBatchOptions::ShellQuote(log) + "\n");
  // 0100 is the owner's execute bit. A cron line names the script itself as its command, so
  // without this bit the job could not start.
  EXPECT_TRUE(ModeOf(script) & 0100);
  TIniFile ini(session);
  EXPECT_EQ(ini.ReadString("TargetDB", "Host", ""), "db.example");
  EXPECT_EQ(ini.ReadString("TargetDB", "Username", ""), "tester");
  // Searches the whole file, not just one key, so the password in plain form would be found
  // wherever it was written.
  EXPECT_EQ(testsupport::ReadFile(session).find("s3cret"), std::string::npos);
  // A session holding a password is for its owner's eyes only.
  EXPECT_EQ(ModeOf(session), 0600u);
  // Opened for reading in the desktop's editor, never run.
  EXPECT_EQ(Fake().WaitOpened(), (std::vector<std::string>{"--view", script}));
  // The log is named in the script but does not exist yet: creating the batch file must not start
  // the import.
  EXPECT_FALSE(fs::exists(log));

  // No editor on the desktop: the box names the script.
  Fake().SetEditor(false);
  Fake().ClearOpened();
  // The script from the first round is still there. Only the message and the error are scripted,
  // so replacing it is expected to raise no further question.
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
    if (!dlg) return false;
    scope.Services().Expect("ShowMessage");
    scope.Services().Expect("ShowError");
    QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    return true;
  });
  App().BatchFileCreator->ExecuteForSession(session);
  EXPECT_EQ(CallTexts(scope.Services(), "ShowError"),
            (std::vector<std::string>{"No text editor was found to open the script \"" + script +
                                      "\" (the desktop names no text editor)."}));
  EXPECT_TRUE(Fake().Opened().empty());
  Fake().SetEditor(true);

  // Cancel writes nothing.
  const std::string other = (jobs / "other.mlf").string();
  // A fresh session without a logon, because the first one already holds [TargetDB] and could not
  // show whether Cancel wrote something.
  WriteFile(other, sessionText);
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
    if (!dlg) return false;
    QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    return true;
  });
  App().BatchFileCreator->ExecuteForSession(other);
  EXPECT_FALSE(fs::exists(jobs / "other.sh"));
  EXPECT_EQ(testsupport::ReadFile(other), sessionText);

  // Scheduling without a crontab program: its box, and nothing else.
  Fake().SetCrontabMissing(true);
  const std::string tableBefore = Fake().Table();
  scope.Services().Clear();
  WhenModal([&](QWidget* modal) {
    auto* dlg = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
    if (!dlg) return false;
    scope.Services().Expect("ShowError");
    QTest::mouseClick(dlg->btnScheduleTask, Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    // The batch dialog is still the topmost modal window, so the schedule editor was not opened
    // over it. The step then has to cancel, or the call that opened the dialog would never return.
    EXPECT_EQ(QApplication::activeModalWidget(), dlg);
    QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    return true;
  });
  App().BatchFileCreator->ExecuteForSession(other);
  Fake().SetCrontabMissing(false);
  EXPECT_EQ(CallTexts(scope.Services(), "ShowError"),
            (std::vector<std::string>{"Scheduling needs the crontab program, which was not found."}));
  EXPECT_EQ(Fake().Table(), tableBefore);
  EXPECT_TRUE(scope.Services().ScriptDone());
  // Gives the shared logon back its values, so tests that run later do not meet the made-up host.
  option.Host = saved.Host, option.Port = saved.Port, option.Database = saved.Database;
  option.Username = saved.Username, option.Password = saved.Password;
}

// A session path with a typing slip, a folder or a file that is no session:
// both buttons refuse it with the command line's words and write nothing.
TEST(BatchDialog, RefusesASessionThatDoesNotExistOrIsNoSession) {
  App();
  TScriptedServicesScope scope;
  TempDir dir;
  ::chmod(dir.path().c_str(), 0700);
  const std::string notes = (dir.path() / "notes.mlf").string();
  WriteFile(notes, "shopping list\n");
  // A folder with a session's extension: the path exists, yet it must be refused with the same
  // words as a missing file.
  fs::create_directory(dir.path() / "folder.mlf");
  struct Case {
    std::string session, message;
  };
  const std::string typo = (dir.path() / "daliy.mlf").string();
  const std::string folder = (dir.path() / "folder.mlf").string();
  const std::vector<Case> cases = {
      {typo, "session file: " + typo + " not exists."},
      {folder, "session file: " + folder + " not exists."},
      {notes, "session file: " + notes +
                  " can not be opened: it is no File To Collection Session file: it has no section [Import]."},
  };
  const std::string tableBefore = Fake().Table();
  // Were a session let through, scheduling would stop at its own box
  // instead of opening the task list.
  Fake().SetCrontabMissing(true);
  for (const Case& c : cases) {
    // The buttons are found by object name, so each session is tried with both. Every round opens
    // a new dialog and starts with cleared records, which keeps one refusal from being counted
    // twice.
    for (const char* button : {"btnOK", "btnScheduleTask"}) {
      scope.Services().Clear();
      // Asks the proposing function itself for the path, so the later check that no script exists
      // looks exactly where the dialog would have written it.
      const std::string script = TBatchOptions::ProposeBatchFile(c.session);
      int shown = 0;
      WhenModal([&](QWidget* modal) {
        auto* dlg = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
        if (!dlg) return false;
        ++shown;
        // Typed by hand: the other two names follow the session's.
        dlg->edtSessionFile->SetFileName(c.session);
        EXPECT_EQ(dlg->edtBatchFile->FileName(), script);
        scope.Services().Expect("ShowMessage");
        QTest::mouseClick(dlg->findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_TRUE(dlg->isVisible()) << button;
        // A refusal leaves the dialog open, so the step closes it itself; otherwise Execute below
        // would not return.
        QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
        return true;
      });
      App().BatchFileCreator->Execute();
      EXPECT_EQ(shown, 1);
      EXPECT_EQ(CallTexts(scope.Services(), "ShowMessage"), (std::vector<std::string>{c.message})) << button;
      EXPECT_FALSE(fs::exists(script)) << script;
      EXPECT_FALSE(fs::exists(TBatchOptions::ProposeLogFile(c.session)));
    }
    // Only the notes are a regular file. For the mistyped name this shows that no file was created
    // by trying to read or write it, and for the folder that it is still a folder.
    EXPECT_EQ(fs::is_regular_file(c.session), c.session == notes) << c.session;
  }
  Fake().SetCrontabMissing(false);
  EXPECT_EQ(testsupport::ReadFile(notes), "shopping list\n");
  EXPECT_EQ(Fake().Table(), tableBefore);
  EXPECT_TRUE(scope.Services().ScriptDone());
}

// ---- the task list

TEST(TaskList, ListsOurTasksAndChangesOnlyTheirLines) {
  App();
  TScriptedServicesScope scope;
  TempDir dir;
  const std::string daily = (dir.path() / "daily.sh").string();
  const std::string hourly = (dir.path() / "hourly.sh").string();
  WriteFile(daily, "#!/bin/sh\n");
  WriteFile(hourly, "#!/bin/sh\n");
  // A task of ours takes two lines: a marker with its name and, right below, the schedule with the
  // quoted script. The marker is what tells it from other people's jobs.
  const std::string dailyTask = "# Brindlecast task: daily\n30 2 * * * " + TBatchOptions::ShellQuote(daily) + "\n";
  // Foreign lines stand before and after our task, so a rewrite that moves or loses either side
  // changes the table compared below. The "@reboot" line has no marker and must not become a row.
  const std::string start = kForeignLines + dailyTask + "@reboot /usr/bin/other\n";
  Fake().SetTable(start);

  TTaskListForm list;
  EXPECT_EQ(list.windowTitle(), "Task Scheduler");
  ASSERT_TRUE(list.RefreshList());
  list.show();
  ASSERT_EQ(list.grdTasks->rowCount(), 1);
  // Reads the cells anew at each call, as the list is filled again after a change; keeping item
  // pointers across a refresh would be risky.
  auto row = [&](int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < list.grdTasks->columnCount(); ++c) cells.push_back(list.grdTasks->item(r, c)->text().toStdString());
    return cells;
  };
  EXPECT_EQ(row(0), (std::vector<std::string>{"daily", "Daily at 02:30", "30 2 * * *", daily, "On"}));
  EXPECT_EQ(list.btnSwitch->text(), "Switch Off");

  // Switch off and on again: only our schedule line changes.
  QTest::mouseClick(list.btnSwitch, Qt::LeftButton);
  EXPECT_EQ(Fake().Table(), kForeignLines + "# Brindlecast task: daily\n#30 2 * * * " +
                                TBatchOptions::ShellQuote(daily) + "\n@reboot /usr/bin/other\n");
  EXPECT_EQ(row(0).back(), "Off");
  EXPECT_EQ(list.btnSwitch->text(), "Switch On");
  // The backup holds the table as it was before the change, byte for byte.
  EXPECT_EQ(testsupport::ReadFile(CronBackupFile()), start);
  QTest::mouseClick(list.btnSwitch, Qt::LeftButton);
  EXPECT_EQ(Fake().Table(), start);

  // New: the script through the open dialog, then the editor.
  WhenModal([&](QWidget* modal) {
    auto* editor = qobject_cast<TScheduleEditDlg*>(modal);
    if (!editor) return false;
    EXPECT_EQ(editor->edtTaskName->text(), "hourly");
    editor->cbbKind->setCurrentIndex(int(TScheduleKind::EveryHours));
    editor->speInterval->setValue(4);
    QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    return true;
  });
  // The open dialog is answered by this reply and never becomes a modal window, so the step above
  // meets only the schedule editor that follows it.
  scope.Services().Expect("OpenFileDialog", hourly);
  QTest::mouseClick(list.btnNew, Qt::LeftButton);
  const std::string hourlyTask = "# Brindlecast task: hourly\n0 */4 * * * " + TBatchOptions::ShellQuote(hourly) + "\n";
  // A new task goes to the end, after the foreign "@reboot" line, and nothing above it moves. The
  // list then selects the new row.
  EXPECT_EQ(Fake().Table(), start + hourlyTask);
  ASSERT_EQ(list.grdTasks->rowCount(), 2);
  EXPECT_EQ(list.SelectedRow(), 1);

  // Edit: the editor comes with the task's choices; a name in use is refused.
  list.SelectRow(0);
  WhenModal([&](QWidget* modal) {
    auto* editor = qobject_cast<TScheduleEditDlg*>(modal);
    if (!editor) return false;
    EXPECT_EQ(editor->edtTaskName->text(), "daily");
    EXPECT_EQ(editor->tmeTime->time(), QTime(2, 30));
    // First a name held by the other task, which must keep the editor open, then a free one. Both
    // clicks happen in one step because the refusal does not end the dialog.
    editor->edtTaskName->setText("hourly");
    scope.Services().Expect("ShowMessage");
    QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    EXPECT_TRUE(editor->isVisible());
    editor->edtTaskName->setText("nightly");
    editor->tmeTime->setTime(QTime(3, 15));
    QTest::mouseClick(editor->btnOK, Qt::LeftButton);
    return true;
  });
  QTest::mouseClick(list.btnEdit, Qt::LeftButton);
  const std::string nightlyTask = "# Brindlecast task: nightly\n15 3 * * * " + TBatchOptions::ShellQuote(daily) + "\n";
  // The edited task keeps its place between the foreign lines; it is rewritten there, not removed
  // and added at the end.
  EXPECT_EQ(Fake().Table(), kForeignLines + nightlyTask + "@reboot /usr/bin/other\n" + hourlyTask);

  // A failed write: its message; the list and the table as they were.
  Fake().SetWriteFails(true);
  scope.Services().Clear();
  scope.Services().Expect("ShowError");
  QTest::mouseClick(list.btnSwitch, Qt::LeftButton);
  Fake().SetWriteFails(false);
  EXPECT_EQ(CallTexts(scope.Services(), "ShowError"),
            (std::vector<std::string>{"\"crontab -\" failed with exit status 3: crontab: installing new crontab failed"}));
  // The row must not run ahead of the table: since the write failed, the task is still on.
  EXPECT_EQ(row(0).back(), "On");

  // Delete asks first; No keeps the task, Yes removes both lines.
  list.SelectRow(1);
  // The second argument is the answer given to the question. After "No" the row stays selected, so
  // the second click below asks about the same task without selecting it again.
  scope.Services().Expect("Confirm", "No");
  QTest::mouseClick(list.btnDelete, Qt::LeftButton);
  EXPECT_EQ(list.grdTasks->rowCount(), 2);
  scope.Services().Expect("Confirm", "Yes");
  QTest::mouseClick(list.btnDelete, Qt::LeftButton);
  EXPECT_EQ(CallTexts(scope.Services(), "Confirm").back(), "Confirm: Delete the scheduled task \"hourly\"?");
  EXPECT_EQ(Fake().Table(), kForeignLines + nightlyTask + "@reboot /usr/bin/other\n");
  EXPECT_EQ(list.grdTasks->rowCount(), 1);
  list.SelectRow(0);
  scope.Services().Expect("Confirm", "Yes");
  QTest::mouseClick(list.btnDelete, Qt::LeftButton);
  EXPECT_EQ(Fake().Table(), kForeignLines + "@reboot /usr/bin/other\n");
  EXPECT_EQ(list.grdTasks->rowCount(), 0);
  // With no row left there is nothing to delete, and the button says so by being disabled.
  EXPECT_FALSE(list.btnDelete->isEnabled());

  // No crontab program: the box and no list.
  Fake().SetCrontabMissing(true);
  bool shown = false;
  scope.Services().Clear();
  scope.Services().Expect("ShowError");
  // The timer below has this form as its context, so it is cancelled with the form when the test
  // ends. It closes the form only if the form is the active modal window, and leaves other dialogs
  // alone.
  TTaskListForm missing;
  // Were the list shown, this closes it (and the test fails) instead of
  // waiting for ever.
  QTimer::singleShot(3000, &missing, [&] {
    if (QApplication::activeModalWidget() != &missing) return;
    shown = true;
    missing.reject();
  });
  missing.Execute();
  Fake().SetCrontabMissing(false);
  EXPECT_FALSE(shown);
  EXPECT_EQ(CallTexts(scope.Services(), "ShowError"),
            (std::vector<std::string>{"Scheduling needs the crontab program, which was not found."}));
  EXPECT_TRUE(scope.Services().ScriptDone());
}

// ---- the real road

TEST(RealFlow, WizardRunSavedWithABatchFileThenScriptAndCronLineImportAgain) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  App();
  TScriptedServicesScope scope;
  TempDir dir;
  // One unique name serves as collection, CSV file, session, script and log. The dialogs derive
  // their proposals from file names, so each proposal can be compared with this name.
  const std::string collection = testsupport::UniqueName("nightly");
  const std::string csv = (dir.path() / (collection + ".csv")).string();
  std::string rows = "id,name,amount\n";
  // Twelve rows, the amount being five times the id: row 7 is "7,item 7,35". That row is counted
  // at the end of the test.
  for (int i = 1; i <= 12; ++i) rows += std::to_string(i) + ",item " + std::to_string(i) + "," + std::to_string(i * 5) + "\n";
  WriteFile(csv, rows);
  // The blank in the folder name makes the quoting count: unquoted, the shell would split each
  // path in the script and in the cron line at that point.
  const fs::path jobs = dir.path() / "night jobs";
  const std::string session = (jobs / (collection + ".mlf")).string();
  const std::string script = (jobs / (collection + ".sh")).string();
  const std::string log = (jobs / (collection + ".log")).string();
  fs::create_directories(jobs);
  Fake().SetTable(kForeignLines);
  Fake().SetEditor(true);
  Fake().ClearOpened();

  // The real logon dialog against the server with a user and password.
  TMongoLogon& logon = TargetMongoObjectFactory->Logon();
  // Ends an earlier connection and discards its form, so the logon below goes through a newly made
  // dialog. The step that fills it in is installed before the window exists.
  logon.Logoff();
  logon.FreeLogonForm();
  WhenModal([&](QWidget* modal) {
    auto* form = qobject_cast<TMongoLogonForm*>(modal);
    if (!form) return false;
    form->edServer->setText(QString::fromStdString(server.host));
    form->edtPort->setValue(server.port);
    form->cbbDatabase->setEditText(QString::fromStdString(server.database));
    form->edUsername->setText(QString::fromStdString(server.user));
    form->edPassword->setText(QString::fromStdString(server.password));
    QTest::mouseClick(form->btnConnect, Qt::LeftButton);
    return true;
  });
  auto window = std::make_unique<TMainForm>();
  // The launcher of the start-up is not part of this road.
  window->OnStartTask = [] {};
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_TRUE(WaitUntil([&] { return window->actImportFileToCollection->isEnabled(); }, 5000, "the commands after the logon"));

  // File > Import from 1 File to 1 Collection, CSV from a file, to the end
  // of the run; Save Session > "Save && Make Batch File"; the batch dialog
  // preset with the session; OK.
  WhenModal([](QWidget* modal) {
    auto* dlg = qobject_cast<TSelectSourceFileTypeDlg*>(modal);
    if (!dlg) return false;
    dlg->rgSourceFormat->SetItemIndex(1);
    dlg->rgSourceFrom->SetItemIndex(0);
    QTest::mouseClick(dlg->btnNext, Qt::LeftButton);
    return true;
  });
  int stage = 0;
  bool batchShown = false;
  // The wizard is one modal window with changing pages, so this step is called again for the same
  // host and stage tells which page is due: 0 the file, 1 the target, 2 the summary, 3 the end of
  // the run. Each call handles one page, and only the last answers true.
  WhenModal([&](QWidget* modal) {
    auto* host = qobject_cast<TWizardHost*>(modal);
    if (!host) return false;
    TWizardDlg* page = host->CurrentPage();
    auto click = [&](const char* name) { QTest::mouseClick(FindControl<QPushButton>(page, name), Qt::LeftButton); };
    switch (stage++) {
      case 0: {
        mainsteps::TypeTextFile(page, csv, true);
        click("btnNext");
        return false;
      }
      case 1:
        // The collection is proposed from the name of the CSV file. The load type "Append" is what
        // makes every later run add twelve documents instead of replacing them.
        EXPECT_EQ(FindControl<QComboBox>(page, "cbbDestCollection")->currentText().toStdString(), collection);
        EXPECT_EQ(FindControl<QComboBox>(page, "cbbLoadType")->currentText(), "Append");
        click("btnNext");
        return false;
      case 2:
        click("btnNext");  // the summary starts the run
        return false;
      default: {
        // The steps are nested in the order the dialogs open. Each is installed before the click
        // that opens its dialog, because that click returns only when the dialog has closed.
        WhenModal([&](QWidget* dialog) {
          auto* save = qobject_cast<TSessionSaveDlg*>(dialog);
          if (!save) return false;
          EXPECT_TRUE(save->btnBatch->isEnabled());
          save->edtSessionFile->SetFileName(session);
          WhenModal([&](QWidget* next) {
            auto* batch = qobject_cast<TLogonBatchFileCreateDlg*>(next);
            if (!batch) return false;
            batchShown = true;
            EXPECT_EQ(batch->edtSessionFile->FileName(), session);
            EXPECT_EQ(batch->edtLogFile->FileName(), log);
            EXPECT_EQ(batch->edtBatchFile->FileName(), script);
            EXPECT_NE(Text(batch->lblDestDBOptionString).find("mongo_password=\"******\""), std::string::npos);
            EXPECT_EQ(Text(batch->lblDestDBOptionString).find(server.password), std::string::npos);
            scope.Services().Expect("ShowMessage");
            QTest::mouseClick(batch->btnOK, Qt::LeftButton);
            return true;
          });
          QTest::mouseClick(save->btnBatch, Qt::LeftButton);
          return true;
        });
        // Comes back after both the save dialog and the batch dialog are finished, so the wizard
        // can be closed right after it.
        click("btnSaveConfig");
        click("btnClose");
        return true;
      }
    }
  });
  window->actImportFileToCollection->trigger();
  // Four calls were counted: three pages with a Next button and the one that saved the session.
  EXPECT_GE(stage, 4);
  ASSERT_TRUE(batchShown);
  EXPECT_EQ(apptest::CountDocs(server, server.database, collection), 12);
  ASSERT_TRUE(fs::exists(script));
  EXPECT_EQ(Fake().WaitOpened(), (std::vector<std::string>{"--view", script}));
  EXPECT_EQ(ModeOf(session), 0600u);
  EXPECT_EQ(TIniFile(session).ReadString("TargetDB", "Username", ""), server.user);

  // The script names the running program; this test program stands in for
  // the product here, so the script is pointed at the product's executable
  // (nothing else of it changes) before it runs as cron would run it.
  const std::string testExe = TBatchOptions::ShellQuote(GetAppExeFile());
  // Also needed a second time, because creating the batch file again writes the script anew with
  // this test program's path. A failed ASSERT inside the lambda leaves only the lambda and marks
  // the test as failed.
  auto pointAtProduct = [&] {
    std::string text = testsupport::ReadFile(script);
    const size_t at = text.find(testExe);
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, testExe.size(), TBatchOptions::ShellQuote(apptest::ExePath().string()));
    WriteFile(script, text);
  };
  pointAtProduct();
  EXPECT_EQ(RunAsCron({script}), 0) << testsupport::ReadFile(log);
  // Twelve documents from the wizard and twelve more from the script, which has to log on with
  // what the session holds.
  EXPECT_EQ(apptest::CountDocs(server, server.database, collection), 24) << testsupport::ReadFile(log);

  // Tools > "Create Batch File": empty names; the session typed in proposes
  // the others; "Create && Schedule Task" with a daily schedule; in the list
  // the cron line runs as cron runs it, then Switch Off.
  std::string cronLine;
  WhenModal([&](QWidget* modal) {
    auto* batch = qobject_cast<TLogonBatchFileCreateDlg*>(modal);
    if (!batch) return false;
    EXPECT_EQ(batch->edtSessionFile->FileName(), "");
    EXPECT_EQ(batch->edtLogFile->FileName(), "");
    EXPECT_EQ(batch->edtBatchFile->FileName(), "");
    // Focus and Tab need the dialog to be the active window, which a slow
    // machine may not have made it yet.
    batch->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(batch, 5000));
    batch->edtSessionFile->LineEdit()->setFocus();
    QTest::keyClicks(batch->edtSessionFile->LineEdit(), QString::fromStdString(session));
    // Leaving the box (Enter would be the dialog's OK).
    QTest::keyClick(batch->edtSessionFile->LineEdit(), Qt::Key_Tab);
    EXPECT_EQ(batch->edtBatchFile->FileName(), script);
    WhenModal([&](QWidget* next) {
      auto* editor = qobject_cast<TScheduleEditDlg*>(next);
      if (!editor) return false;
      // Over the dialog it came from, not at the screen's corner.
      const QPoint offset = editor->frameGeometry().center() - batch->frameGeometry().center();
      // The distance between the two centres, sideways and downwards added up: 15 and 20 pixels
      // make 35 and pass. The allowance leaves room for the window frame and for rounding.
      EXPECT_LE(offset.manhattanLength(), 40) << offset.x() << "," << offset.y();
      EXPECT_TRUE(batch->frameGeometry().contains(editor->frameGeometry().center()));
      EXPECT_EQ(editor->edtTaskName->text().toStdString(), collection);
      EXPECT_EQ(editor->edtScript->FileName(), script);
      editor->cbbKind->setCurrentIndex(int(TScheduleKind::Daily));
      editor->tmeTime->setTime(QTime(2, 30));
      QTest::mouseClick(editor->btnOK, Qt::LeftButton);
      // Installed after the click on OK, unlike the steps above: the click only ends the editor,
      // and the task list opens once this step has returned.
      WhenModal([&](QWidget* last) {
        auto* list = qobject_cast<TTaskListForm*>(last);
        if (!list) return false;
        EXPECT_EQ(list->grdTasks->rowCount(), 1);
        EXPECT_EQ(list->grdTasks->item(0, 0)->text().toStdString(), collection);
        const std::string table = Fake().Table();
        EXPECT_EQ(table.substr(0, kForeignLines.size()), kForeignLines);
        // What follows the foreign lines must be our marker and one schedule line. The last
        // character, its line break, is taken off so the line can be compared and run; an empty
        // rest is left alone, as pop_back on it is undefined.
        const std::string ours = table.substr(kForeignLines.size());
        const std::string marker = "# Brindlecast task: " + collection + "\n";
        EXPECT_EQ(ours.substr(0, marker.size()), marker);
        cronLine = ours.substr(marker.size());
        if (!cronLine.empty()) cronLine.pop_back();
        EXPECT_EQ(cronLine, "30 2 * * * " + TBatchOptions::ShellQuote(script));
        pointAtProduct();
        // Here sh gets the command part of the line, which is the script itself, so this run also
        // needs the execute bit. The earlier run handed the script to sh as an argument and did
        // not.
        EXPECT_EQ(RunAsCron({"-c", CronCommandOf(cronLine)}), 0) << testsupport::ReadFile(log);
        QTest::mouseClick(list->btnSwitch, Qt::LeftButton);
        EXPECT_EQ(Fake().Table(), kForeignLines + marker + "#" + cronLine + "\n");
        QTest::mouseClick(list->btnClose, Qt::LeftButton);
        return true;
      });
      return true;
    });
    QTest::mouseClick(batch->btnScheduleTask, Qt::LeftButton);
    return true;
  });
  window->actCreateBatchFile->trigger();
  // The third import: 12 from the wizard, 12 from the script and 12 from the cron line.
  EXPECT_EQ(apptest::CountDocs(server, server.database, collection), 36);

  // Tools > "Scheduled Tasks": the task, switched off; Delete removes both
  // lines and leaves the foreign ones.
  bool listed = false;
  WhenModal([&](QWidget* modal) {
    auto* list = qobject_cast<TTaskListForm*>(modal);
    if (!list) return false;
    listed = true;
    EXPECT_EQ(list->grdTasks->rowCount(), 1);
    // Column 4 holds the state. The list was opened anew, so "Off" was read back from the "#" in
    // the table.
    EXPECT_EQ(list->grdTasks->item(0, 4)->text(), "Off");
    list->SelectRow(0);
    scope.Services().Expect("Confirm", "Yes");
    QTest::mouseClick(list->btnDelete, Qt::LeftButton);
    QTest::mouseClick(list->btnClose, Qt::LeftButton);
    return true;
  });
  window->Action("ScheduledTasks1")->trigger();
  EXPECT_TRUE(listed);
  EXPECT_EQ(Fake().Table(), kForeignLines);
  const std::vector<std::string> docs = apptest::PyReadBack(server, server.database, collection);
  EXPECT_EQ(docs.size(), 36u);
  // Three imports of the same file leave row 7 three times, so the values as well as the number of
  // documents came through on each road.
  EXPECT_EQ(std::count(docs.begin(), docs.end(), "id=7\tname=item 7\tamount=35"), 3);
  EXPECT_TRUE(scope.Services().ScriptDone());

  // The collection is dropped while the connection is still open, so it has to come before the
  // logoff. The window goes next, and the logon is left closed, without a form, for whatever test
  // runs afterwards.
  TargetMongoObjectFactory->Connection().RunCommand("{ \"drop\" : \"" + collection + "\" }");
  window.reset();
  logon.Logoff();
  logon.FreeLogonForm();
}
