// The shell's small windows and what they decide: the link label, the
// version label, the about box, the HTML window, the start-task launcher,
// the update check and the exception report, against a local HTTP stub
// standing in for the maker's web site.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>

#include "ProductTestApp.h"
#include "LocalHttpServer.h"
#include "ModalSteps.h"
#include "ScriptedServices.h"
#include "core/UDebugHelper.h"
#include "core/ULog.h"
#include "core/UMRUList.h"
#include "core/URegUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "core/UVersionUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/shell/UAboutBox.h"
#include "ui/shell/UDialogFactory.h"
#include "ui/shell/UExceptionReportDlg.h"
#include "ui/shell/UHyperLink.h"
#include "ui/shell/UMainForm.h"
#include "ui/shell/UNotifyUpdateDlg.h"
#include "ui/shell/UShellWorker.h"
#include "ui/shell/UStartTaskDlg.h"
#include "ui/shell/UVersionLabel.h"
#include "ui/shell/UWebBrowserForm.h"
#include "ui/shell/model/UExceptionReportModel.h"
#include "ui/shell/model/UUpdateCheck.h"

namespace {

// The tests share the values under this key: NotNotifyUpdate, CheckUpdateDate, NotShowLaunch and,
// with a subkey appended, the recent session lists. A test whose result depends on one of them
// writes it first instead of counting on what an earlier test left behind.
constexpr const char* Key = "Software\\Quenlark\\Brindlecast";

// Points the web site (and the support address) at a stub for one scope;
// the previous values come back after it.
class SiteScope {
 public:
  // An empty string removes the variable instead of setting it to empty, so SiteScope("") gives
  // the state in which no web site is configured. The default for `email` does the same to the
  // support address.
  explicit SiteScope(const std::string& site, const std::string& email = "") {
    Set("BRINDLECAST_WEB_SITE", site);
    Set("BRINDLECAST_SUPPORT_EMAIL", email);
  }
  // Restores in the reverse order of saving, so that a name saved twice would end with its oldest
  // value. Scopes may be nested, as the update check tests do: when the inner one ends, the
  // variable holds the outer stub's address again.
  ~SiteScope() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) Put(it->first.c_str(), it->second);
  }

 private:
  void Set(const char* name, const std::string& value) {
    // getenv returns a pointer into the environment, which a later setenv may invalidate. The old
    // value is therefore copied into FSaved before Put changes anything. nullopt records that the
    // variable did not exist, which differs from an existing empty one.
    const char* old = std::getenv(name);
    FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    Put(name, value.empty() ? std::nullopt : std::optional<std::string>(value));
  }
  static void Put(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

std::string T(const QString& s) { return s.toStdString(); }

// Local 10:00 of the day `daysBack` days before today.
std::time_t TodayAt10(int daysBack = 0) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Mid-morning stays clear of midnight and of the usual hours for clock changes, so subtracting
  // days yields the intended calendar day.
  local.tm_hour = 10;
  local.tm_min = 0;
  local.tm_sec = 0;
  // May go to zero or below. mktime normalises it: 3 March less 5 gives day -2, which becomes 26
  // February in a year of 28 February days.
  local.tm_mday -= daysBack;
  // Makes mktime work out for itself whether summer time applies on the target day. Keeping
  // today's flag could shift the result by an hour when the clocks changed in between.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The request target under which the stub files its version answer. It has to match the target the
// update check asks for character by character, which is why it uses the running executable's own
// file version and not a fixed number.
std::string VersionPath() {
  return "/versioncheck.php?product=Brindlecast&version=" + GetFileVersion(GetAppExeFile());
}

// Runs the event loop until the condition holds (at most `ms`).
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < ms) QTest::qWait(10);
  // Asks once more after the loop, so a condition that came true during the last wait still
  // counts. The condition is therefore called repeatedly and must be free of side effects. One
  // that already holds returns at once, without running the event loop.
  return done();
}

// The next modal window of the class, handed to `step`, which closes it.
template <class D>
void OnModal(std::function<void(D&)> step) {
  // `step` is captured by value because OnModal returns before the window exists. Callers arm it
  // before the call that opens the dialog, since that call comes back only after the step has
  // closed it. Locals that a step captures by reference must live until then. A modal window of
  // another class answers false and the step is not run on it.
  WhenModal([step](QWidget* modal) {
    auto* dialog = qobject_cast<D*>(modal);
    if (!dialog) return false;
    step(*dialog);
    return true;
  });
}

}  // namespace

// ---- decisions without windows

TEST(UpdateCheckModel, RemoteVersionsAreNewerOnlyWhenGreaterNumberByNumber) {
  // The rows tell a comparison part by part from one of decimal fractions. 3.12 is newer than 3.5
  // because 12 > 5, although the fraction 3.12 is smaller. 3.50 is newer than 3.5 because 50 > 5,
  // although the fractions are equal. With equal leading parts, a further part makes 3.5.1 the
  // newer one.
  struct Case {
    const char* Remote;
    const char* Local;
    bool Newer;
  } cases[] = {{"3.6", "3.5", true},  {"3.50", "3.5", true}, {"3.4", "3.5", false}, {"3.5", "3.5", false},
               {"4.0", "3.12", true}, {"3.12", "3.5", true}, {"3.5.1", "3.5", true}, {"2.99", "3.0", false}};
  // German number format has a comma as the decimal separator, so a parser that follows the locale
  // would stop at the point and read both "3.6" and "3.5" as 3. The same table must give the same
  // answers under both locales.
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    for (const Case& c : cases)
      EXPECT_EQ(updatecheck::IsNewVersion(c.Remote, c.Local), c.Newer) << c.Remote << " over " << c.Local << " in " << locale;
  }
  // The locale belongs to the whole process, so it is put back before other tests format or parse
  // numbers.
  std::setlocale(LC_ALL, "C");
  // White space around the number is dropped, but the text itself is kept: "3.50" does not become
  // "3.5". Versions that amount to zero are refused along with text that is no number, so "0" and
  // "0.0" count as no version.
  struct Answer {
    const char* Body;
    const char* Read;  // nullptr: no version
  } answers[] = {{"3.6", "3.6"}, {" 3.50\r\n", "3.50"}, {"", nullptr}, {"<html>", nullptr},
                 {"2,1", nullptr}, {"0", nullptr},      {"0.0", nullptr}, {"3..1", nullptr}};
  for (const Answer& a : answers) {
    auto read = updatecheck::ReadVersionAnswer(a.Body);
    EXPECT_EQ(read.has_value(), a.Read != nullptr) << a.Body;
    if (read && a.Read) EXPECT_EQ(*read, a.Read);
  }
}

TEST(UpdateCheckModel, CheckDatesAndTheStartUpDecision) {
  const std::time_t now = TodayAt10();
  // Three outcomes are kept apart. An empty date is not due, while text that cannot be a date is
  // reported as unreadable: "2024133" has seven digits, "20241332" has month 13 and day 32, and
  // "abcdefgh" has the right length but no digits.
  struct Case {
    std::string Stored;
    updatecheck::TDue Due;
  } cases[] = {{updatecheck::DateText(TodayAt10(1)), updatecheck::TDue::Due},
               {updatecheck::DateText(now), updatecheck::TDue::NotDue},
               {updatecheck::DateText(TodayAt10(5)), updatecheck::TDue::Due},
               {"", updatecheck::TDue::NotDue},
               {"2024133", updatecheck::TDue::Unreadable},
               {"20241332", updatecheck::TDue::Unreadable},
               {"abcdefgh", updatecheck::TDue::Unreadable}};
  for (const Case& c : cases) EXPECT_EQ(updatecheck::IsCheckDue(c.Stored, now), c.Due) << c.Stored;

  SiteScope site("http://127.0.0.1:9");
  // A first run: the reminder value is written "False" and the check runs.
  WriteRegString(Key, "NotNotifyUpdate", "");
  WriteRegString(Key, "CheckUpdateDate", "");
  // The date is empty here too, which IsCheckDue alone would call not due. The missing reminder
  // value is what makes this a first run. This call writes that value, so the second call below
  // takes the path for later runs although the date was still empty.
  EXPECT_TRUE(updatecheck::StartupCheckIsDue(now));
  EXPECT_EQ(updatecheck::ReadNotNotifyUpdate(), "False");
  // Later runs: an empty date is written as today and nothing is due.
  EXPECT_FALSE(updatecheck::StartupCheckIsDue(now));
  EXPECT_EQ(updatecheck::ReadCheckUpdateDate(), updatecheck::DateText(now));
  // With the reminder value now "False", only the stored date decides. Yesterday's makes the check
  // due, and the same date then shows further down that switching the reminder off overrides it.
  WriteRegString(Key, "CheckUpdateDate", updatecheck::DateText(TodayAt10(1)));
  EXPECT_TRUE(updatecheck::StartupCheckIsDue(now));
  // Reminder off: no check, the date is left alone.
  WriteRegString(Key, "NotNotifyUpdate", "-1");
  EXPECT_FALSE(updatecheck::StartupCheckIsDue(now));
  EXPECT_EQ(updatecheck::ReadCheckUpdateDate(), updatecheck::DateText(TodayAt10(1)));
  EXPECT_EQ(updatecheck::VersionCheckUrl("3.5.0.12"),
            "http://127.0.0.1:9/versioncheck.php?product=Brindlecast&version=3.5.0.12");
  EXPECT_EQ(updatecheck::UpdateNewsUrl(), "http://127.0.0.1:9/update_news.php?product=Brindlecast");
}

TEST(ExceptionReportModel, CaptionsAdviceFieldsAndForm) {
  // The matching is case-sensitive: "Error in UniDAC" is recognised but "error in unidac" is shown
  // as it came, and so is a message with a small "assertion". An assertion caption also loses the
  // source file and line that follow in brackets.
  struct Caption {
    const char* Message;
    const char* Shown;
  } captions[] = {{"Assertion failure (x.cpp, line 3)", "Assertion failure"},
                  {"Access violation at address 0", "Memory Error"},
                  {"Error in UniDAC: no table", "Database Error"},
                  {"error in unidac: no table", "error in unidac: no table"},
                  {"An assertion failure", "An assertion failure"}};
  for (const Caption& c : captions) EXPECT_EQ(ReportMessageCaption(c.Message), c.Shown) << c.Message;

  const std::string advice =
      "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install Microsoft "
      "Access Database Engine.";
  // For a message about an .accdb file the advice appears when no Access version is known, when
  // Access is 64-bit, or when its version is as old as 11. A 32-bit version 16 gets none. Messages
  // without a new-format file get none whatever the facts are.
  struct Advice {
    const char* Text;
    TOfficeFacts Facts;
    bool Found;
  } advices[] = {
      {"Cannot open C:/db/a.accdb", {"x64", "x64", "x86", ""}, true},               // no Access registered
      {"Cannot open C:/db/a.accdb", {"x64", "x64", "x64", "v16.0.1 build 2"}, true},  // 64-bit Access
      {"Cannot open C:/db/a.accdb", {"x64", "x64", "x86", "v16.0.1 build 2"}, false},
      {"Cannot open C:/db/a.accdb", {"x64", "x64", "x86", "v11.0.0 build 1"}, true},
      {"Cannot open C:/db/a.mdb", {"x64", "x64", "x64", ""}, false},
      {"Cannot create ODBC alias", {"x64", "x64", "x64", ""}, false},
      {"Disk full", {"x64", "x64", "x64", ""}, false}};
  for (const Advice& a : advices) {
    // A fresh object for each row, so that the text and keyword of one match cannot show up in the
    // next. Without a match both must stay empty.
    TOfficeVersionSolution solution(a.Facts);
    EXPECT_EQ(solution.Find(a.Text), a.Found) << a.Text << " " << a.Facts.AccessArch << " " << a.Facts.AccessVersion;
    EXPECT_EQ(solution.SolutionText, a.Found ? advice : "");
    EXPECT_EQ(solution.Keyword, a.Found ? "office_engine" : "");
  }
  // The Access path of the registry stand-in: a 64-bit executable.
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath", GetAppExeFile());
  // The settings point at the test program itself, so the answer "x64" holds because the program
  // is built as a 64-bit x86 executable. The facts come from the file named in the settings, not
  // from an installed Access.
  EXPECT_EQ(TOfficeFacts::OfThisSystem().AccessArch, "x64");
  EXPECT_TRUE(TOfficeVersionSolution().Find("a.accdb"));
  // The path has to be emptied again: the Office table further down and the report test expect "
  // (x86)" when no Access is named.
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath", "");

  TReportFields fields = NewReportFields("Boom", "Info");
  std::vector<std::string> names;
  for (const auto& [name, value] : fields.Lines()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                             "excel_version", "info", "msg"}));
  EXPECT_EQ(fields.Value("info"), "Exception: Boom\r\n\r\nSystem Info: Info");
  EXPECT_EQ(fields.Value("app_version"), GetAppVersionText());
  // Setting a field to an empty string takes its line out: seven lines become six. Reading a field
  // that has no line gives an empty string, so Value alone cannot tell an absent field from an
  // empty one.
  fields.Set("msg", "");
  EXPECT_EQ(fields.Value("msg"), "");
  EXPECT_EQ(fields.Lines().size(), 6u);

  // The Office fields: version and bitness of the executables the settings
  // name, as the settings are set and unset.
  const std::string key = "Software\\Quenlark\\" + GetAppExeName();
  const std::string missing = "/nonexistent/office/EXCEL.EXE";
  const std::string noFile = Format("GetFileVersionInfo failed: (%d) %s", ENOENT, SysErrorMessage(ENOENT).c_str());
  // Each field is the version, a space and the bitness in brackets. With no path the version is
  // empty, which leaves " (x86)" with its leading space. A path to a missing file puts the error
  // text in the version's place, and the bitness again falls back to x86.
  struct Office {
    std::string AccessPath, ExcelPath, Access, Excel;
  } offices[] = {
      {"", "", " (x86)", " (x86)"},
      {GetAppExeFile(), "", GetExeVersionText(GetAppExeFile()) + " (x64)", " (x86)"},
      {"", missing, " (x86)", noFile + " (x86)"},
      {missing, GetAppExeFile(), noFile + " (x86)", GetExeVersionText(GetAppExeFile()) + " (x64)"},
  };
  for (const Office& o : offices) {
    SCOPED_TRACE(o.AccessPath + " / " + o.ExcelPath);
    // Both settings are written before NewReportFields runs, because the fields take their values
    // from the settings at that moment. Every row writes both, so nothing carries over from the
    // row before.
    WriteRegString(key, "AccessPath", o.AccessPath);
    WriteRegString(key, "ExcelPath", o.ExcelPath);
    const TReportFields office = NewReportFields("Boom", "Info");
    EXPECT_EQ(office.Value("access_version"), o.Access);
    EXPECT_EQ(office.Value("excel_version"), o.Excel);
    EXPECT_EQ(office.Value("access_version"), GetAccessVersion() + " (" + GetAccessArch() + ")");
  }
  WriteRegString(key, "AccessPath", "");
  WriteRegString(key, "ExcelPath", "");

  // The process id keeps test processes that run at the same time from removing each other's
  // files.
  const std::string dir = std::filesystem::temp_directory_path() / ("bc-report-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The order of the rows matters. The ending .bmp is not a known one, so the last part takes
  // image/png from the row before it; placed after shot.GIF it would be image/gif. The capital
  // letters in shot.GIF show that the case of the ending does not count.
  struct Type {
    const char* Name;
    const char* Media;
  } types[] = {{"shot.jpg", "image/jpeg"}, {"shot.GIF", "image/gif"}, {"shot.png", "image/png"}, {"shot.bmp", "image/png"}};
  TReportFields form;
  form.Set("msg", "m");
  for (size_t i = 0; i < std::size(types); ++i) {
    const std::string file = dir + "/" + types[i].Name;
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before ReportForm reads it.
    std::ofstream(file) << "x";
    form.Set("screenshot" + std::to_string(i), file);
  }
  std::vector<THttpFormPart> parts = ReportForm(form);
  // One text part for msg and four file parts. An ASSERT, because the checks below index up to
  // parts[4].
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_FALSE(parts[0].IsFile);
  for (size_t i = 0; i < std::size(types); ++i) {
    EXPECT_TRUE(parts[i + 1].IsFile);
    // A name without a known ending keeps the type of the part before it.
    EXPECT_EQ(parts[i + 1].ContentType, types[i].Media) << types[i].Name;
  }
  // Set replaces the value of a name that is already there. A screenshot that cannot be read makes
  // the whole form fail with an exception; it is not left out silently.
  form.Set("screenshot0", dir + "/missing.jpg");
  EXPECT_THROW(ReportForm(form), Exception);
  std::filesystem::remove_all(dir);
}

TEST(ShellLabels, VersionCaptionsLinkTextsAndHtml) {
  struct Version {
    const char* Text;
    const char* Caption;
  } versions[] = {{"3.5.0.12", "Version 3.5 (Release 0 Build 12)"},
                  {"3.12.0.5", "Version 3.12 (Release 0 Build 5)"},
                  {"x.x.x.x", "Version x.x (Release x Build x)"},
                  {"", "Version x.x (Release x Build x)"}};
  for (const Version& v : versions) EXPECT_EQ(VersionCaption(TVersionLabel::DefaultMask, v.Text), v.Caption);
  TVersionLabel label;
  label.SetFileName("brindlecast");
  EXPECT_EQ(T(label.text()), VersionCaption(TVersionLabel::DefaultMask, GetFileVersion(GetAppExeFile())));
  // A new mask must change the text at once, without setting the file name again. With only two
  // placeholders the release and build parts are left out.
  label.SetMask("%s-%s");
  EXPECT_EQ(T(label.text()), VersionCaption("%s-%s", GetFileVersion(GetAppExeFile())));

  // Leading blanks are dropped, then "<html>" is put in front unless the text already starts with
  // it. That comparison is case-sensitive, so "<HTML>a" receives a second tag. No closing tag is
  // added.
  struct Html {
    const char* Text;
    const char* Loaded;
  } htmls[] = {{"  <html><p>x</p></html>", "<html><p>x</p></html>"},
               {" <p>x</p>", "<html><p>x</p>"},
               {"<HTML>a", "<html><HTML>a"}};
  for (const Html& h : htmls) EXPECT_EQ(HtmlDocumentText(h.Text), h.Loaded);

  TScriptedServicesScope scope;
  THyperLink link;
  link.show();
  // The style of a link not yet visited. A click without a URL must leave it unchanged, which
  // shows that such a click does not mark the link as visited.
  const QString blue = link.styleSheet();
  QTest::mouseClick(&link, Qt::LeftButton);  // no URL: nothing
  EXPECT_TRUE(scope.Services().Calls().empty());
  EXPECT_EQ(link.styleSheet(), blue);
  link.URL = "http://127.0.0.1:9/x";
  // Each status is the scripted answer of OpenDocument. "0" means opened, and the others lead to
  // one message box and leave the link unvisited. The successful row stands last because the check
  // for the visited colour after the loop needs it.
  struct Open {
    const char* Status;
    const char* Message;  // nullptr: opened
  } opens[] = {{"2", "The specified file was not found."},
               {"3", "There is no application associated with the given filename extension."},
               {"4", "Unknownrror in ShellExecte."},
               {"0", nullptr}};
  for (const Open& o : opens) {
    // Empties the recorded calls, so the counts below are those of this row's click alone: one
    // call when the link opens, two when a message follows.
    scope.Services().Clear();
    scope.Services().Expect("OpenDocument", o.Status);
    if (o.Message) scope.Services().Expect("ShowMessage");
    QTest::mouseClick(&link, Qt::LeftButton);
    ASSERT_EQ(scope.Services().Calls().size(), o.Message ? 2u : 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Text, "http://127.0.0.1:9/x");
    if (o.Message) EXPECT_EQ(scope.Services().Calls()[1].Text, o.Message);
    EXPECT_EQ(link.Visited(), o.Message == nullptr);
  }
  EXPECT_TRUE(link.styleSheet().contains("purple"));
}

// ---- windows

TEST(AboutBox, NameArchitectureVersionAndTheSupportLink) {
  TScriptedServicesScope scope;
  // The caption decides what the address means. "Support:" turns it into a mailto: address,
  // "Homepage:" opens it unchanged, and any other caption still shows the link but a click on it
  // opens nothing.
  struct Case {
    const char* HyperType;
    const char* Url;
    const char* Opened;  // nullptr: nothing opens
  } cases[] = {{"Support:", "help@example.test", "mailto:help@example.test"},
               {"Homepage:", "http://127.0.0.1:9/brindlecast/", "http://127.0.0.1:9/brindlecast/"},
               {"Other:", "x", nullptr}};
  for (const Case& c : cases) {
    scope.Services().Clear();
    if (c.Opened) scope.Services().Expect("OpenDocument", "0");
    TAboutBoxDialog about;
    about.ProductName = "Brindlecast";
    about.Copyright = "Copyright";
    about.Comments = "Comment";
    about.HyperType = c.HyperType;
    about.URL = c.Url;
    // Set inside the step and checked after Execute. If the window never came up, the expectations
    // in the step would not run at all and the test would pass without having looked at anything.
    bool checked = false;
    OnModal<TAboutBox>([&](TAboutBox& box) {
      checked = true;
      EXPECT_EQ(box.windowTitle(), "About");
      EXPECT_EQ(T(box.ProductName->text()), "Brindlecast (" + GetAppArch() + ")");
      EXPECT_EQ(T(box.VersionLabel1->text()), VersionCaption(TVersionLabel::DefaultMask, GetFileVersion(GetAppExeFile())));
      EXPECT_EQ(T(box.HyperType->text()), c.HyperType);
      EXPECT_TRUE(box.HyperLink1->isVisible());
      QTest::mouseClick(box.HyperLink1, Qt::LeftButton);
      box.OKButton->click();
    });
    EXPECT_TRUE(about.Execute());
    EXPECT_TRUE(checked);
    if (c.Opened) {
      ASSERT_EQ(scope.Services().Calls().size(), 1u);
      EXPECT_EQ(scope.Services().Calls()[0].Text, c.Opened);
    } else {
      EXPECT_TRUE(scope.Services().Calls().empty());
    }
  }
  // No address: no link.
  TAboutBoxDialog about;
  about.HyperType = "Support:";
  // A caption without an address is hidden together with the link, although HyperType was given.
  OnModal<TAboutBox>([](TAboutBox& box) {
    EXPECT_FALSE(box.HyperLink1->isVisible());
    EXPECT_FALSE(box.HyperType->isVisible());
    box.OKButton->click();
  });
  about.Execute();
}

TEST(WebBrowser, ShowsTheTextMaximisedWhenAsked) {
  for (bool maximised : {false, true}) {
    bool seen = false;
    OnModal<TWebBrowserForm>([&](TWebBrowserForm& form) {
      seen = true;
      EXPECT_EQ(form.windowTitle(), "Web Browser");
      EXPECT_TRUE(form.WebBrowser->toPlainText().contains("Known solution"));
      EXPECT_EQ(form.isMaximized(), maximised);
      form.close();
    });
    // The call returns once the step has closed the form, so `seen` can be checked directly. The
    // picture's address has nothing behind it, and the text must show regardless.
    ShowHtml(" <p>Known solution</p><img src='http://127.0.0.1:9/x.png'>", maximised);
    EXPECT_TRUE(seen);
  }
}

TEST(Launcher, OncePerRunItsMenusAndItsLinks) {
  ProductTestApp();  // the main window's commands need the session factory
  TScriptedServicesScope scope;
  // ShowLaunch is static and shared by the whole process, and this test changes it several times.
  // The value found here is put back at the end.
  const bool shown = TAppSettings::ShowLaunch;
  TMRUList sessions;
  sessions.SetSubKey(std::string(Key) + "\\FileToCollectionSessions");
  sessions.Clear();
  // The list puts the latest entry first, so a&b.mlf, added second, becomes item 0 of the menu and
  // missing.mlf item 1. The steps below rely on these positions.
  sessions.Add("/gone/missing.mlf");
  sessions.Add("/jobs/a&b.mlf");
  TMRUList none;
  none.SetSubKey(std::string(Key) + "\\FilesToCollectionSessions");
  none.Clear();

  TMainForm form;
  int opened = 0;
  auto countLauncher = [&] {
    OnModal<TStartTaskDlg>([&](TStartTaskDlg& dlg) {
      ++opened;
      dlg.btnClose->click();
    });
  };
  TAppSettings::ShowLaunch = false;
  // No step is armed, as no window may open. This suppressed call does not use up the one showing
  // per run either: the next call, with ShowLaunch on, still opens the launcher, and only the one
  // after that does nothing.
  form.DialogFactory().ShowStartTaskOnce();
  EXPECT_EQ(opened, 0);
  TAppSettings::ShowLaunch = true;
  countLauncher();
  form.DialogFactory().ShowStartTaskOnce();
  form.DialogFactory().ShowStartTaskOnce();
  EXPECT_EQ(opened, 1);
  // The toolbar's "Select Task" opens it at any time.
  countLauncher();
  form.DialogFactory().ShowStartTask();
  EXPECT_EQ(opened, 2);

  // Its texts, its menus, "Do not show on start".
  OnModal<TStartTaskDlg>([&](TStartTaskDlg& dlg) {
    EXPECT_EQ(T(dlg.windowTitle()), "Start a task - Brindlecast");
    EXPECT_EQ(T(dlg.lblSessionFolderToCollections->text()), "Session - N Files To N  Collections");
    QStringList items;
    for (QAction* a : dlg.pmFileToCollectionSessions->actions()) items << a->data().toString();
    EXPECT_EQ(items, (QStringList{"/jobs/a&b.mlf", "/gone/missing.mlf"}));
    // Qt reads a single & in a menu text as the marker of a shortcut letter, so it is doubled for
    // display. The item's data keeps the path as it is, because that is what gets opened.
    EXPECT_EQ(dlg.pmFileToCollectionSessions->actions()[0]->text(), "/jobs/a&&b.mlf");
    EXPECT_TRUE(dlg.pmFolderToCollectionSessions->actions().isEmpty());
    EXPECT_FALSE(dlg.chkNotShow->isChecked());
    // The box takes effect on the click, before the dialog is closed. The stored value is the
    // negation of the flag: "-1" under NotShowLaunch goes with ShowLaunch false. The second click
    // stores "0".
    QTest::mouseClick(dlg.chkNotShow, Qt::LeftButton);
    EXPECT_EQ(ReadRegString(Key, "NotShowLaunch"), "-1");
    EXPECT_FALSE(TAppSettings::ShowLaunch);
    QTest::mouseClick(dlg.chkNotShow, Qt::LeftButton);
    EXPECT_EQ(ReadRegString(Key, "NotShowLaunch"), "0");
    dlg.btnClose->click();
  });
  form.DialogFactory().ShowStartTask();

  // A recent session opens through the main window; one that cannot be
  // opened (a file that is gone gives its error box) leaves the launcher
  // open.
  scope.Services().Expect("ShowError");
  bool closed = false, stayed = false;
  OnModal<TStartTaskDlg>([&](TStartTaskDlg& dlg) {
    QObject::connect(&dlg, &QDialog::finished, [&] { closed = true; });
    dlg.pmFileToCollectionSessions->actions()[1]->trigger();
    // Read directly after the trigger and before the Close button, since afterwards the dialog is
    // finished in either case. `closed` then shows that the signal was really connected, so
    // `stayed` is not true merely for want of a signal.
    stayed = !closed && dlg.isVisible();
    dlg.btnClose->click();
  });
  form.DialogFactory().ShowStartTask();
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(closed);
  ASSERT_FALSE(scope.Services().Calls().empty());
  EXPECT_EQ(scope.Services().Calls().back().Text, "session file: /gone/missing.mlf not exists.");

  TAppSettings::ShowLaunch = shown;
}

// A recent session's path longer than the menu's room is shown elided in its
// middle, so its folder's start and its file name stay; the whole path is
// the item's tooltip and what it opens. A short one shows whole.
TEST(Launcher, ALongRecentPathIsElidedInItsMiddleWithTheWholePathAsTooltip) {
  ProductTestApp();
  TScriptedServicesScope scope;
  // 179 characters: 10 for the folder's start, 150 letters d and 19 for the last part. The shown
  // text must come out shorter than that even though the ellipsis and the doubled & add to it.
  const std::string longPath = "/home/ann/" + std::string(150, 'd') + "/orders & stock.mla";
  const std::string shortPath = "/jobs/short.mla";
  TMRUList sessions;
  sessions.SetSubKey(std::string(Key) + "\\FilesToCollectionsSessions");
  sessions.Clear();
  // The short path goes in first, so the long one, added last, stands at index 0 of the menu.
  sessions.Add(shortPath);
  sessions.Add(longPath);
  TMainForm form;
  bool ran = false;
  OnModal<TStartTaskDlg>([&](TStartTaskDlg& dlg) {
    ran = true;
    const QList<QAction*> items = dlg.pmFolderToCollectionsSessions->actions();
    ASSERT_EQ(items.size(), 2);
    const QString shown = items[0]->text();
    EXPECT_EQ(T(items[0]->data().toString()), longPath);
    EXPECT_EQ(T(items[0]->toolTip()), longPath);
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << T(shown);
    EXPECT_TRUE(shown.startsWith("/home/ann/")) << T(shown);
    EXPECT_TRUE(shown.endsWith("/orders && stock.mla")) << T(shown);
    EXPECT_LT(shown.size(), int(longPath.size()));
    // A QMenu does not show the tooltips of its actions by default. Without this property the
    // whole path would be set on the item but never appear.
    EXPECT_TRUE(dlg.pmFolderToCollectionsSessions->toolTipsVisible());
    EXPECT_EQ(T(items[1]->text()), shortPath);
    EXPECT_EQ(T(items[1]->toolTip()), shortPath);
    dlg.btnClose->click();
  });
  form.DialogFactory().ShowStartTask();
  EXPECT_TRUE(ran);
  sessions.Clear();
}

// A session link (or its picture, or its arrow button) runs the main
// window's open command, whose file dialog names the kind; Cancel there
// leaves the launcher open, as a session that cannot be opened does.
TEST(Launcher, CancelInTheOpenSessionDialogKeepsTheLauncherOpen) {
  ProductTestApp();
  TScriptedServicesScope scope;
  TMainForm form;
  // One row for each way to start the command, a link, a picture and an arrow button, and at the
  // same time one for each kind of session file. The filter in the recorded call proves that the
  // control ran the command for its own kind.
  struct Case {
    const char* Control;
    const char* Filter;
  };
  const Case cases[] = {
      {"lblSessionFileToCollection", "File To Collection Session(*.mlf)|*.mlf"},
      {"Image2", "Files To Collection Session(*.mlm)|*.mlm"},
      {"btnAllSessions", "Files To Collections Session(*.mla)|*.mla"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Control);
    scope.Services().Clear();
    // An empty file name as the scripted answer stands for Cancel.
    scope.Services().Expect("OpenFileDialog", "");
    bool finished = false, stayed = false, ran = false;
    OnModal<TStartTaskDlg>([&](TStartTaskDlg& dlg) {
      ran = true;
      QObject::connect(&dlg, &QDialog::finished, [&] { finished = true; });
      auto* control = dlg.findChild<QWidget*>(c.Control);
      ASSERT_NE(control, nullptr);
      // The arrow is a tool button and is pressed through click(). The link and the picture are
      // not, so they receive a real mouse event.
      if (auto* button = qobject_cast<QToolButton*>(control)) button->click();
      else QTest::mouseClick(control, Qt::LeftButton);
      stayed = !finished && dlg.isVisible();
      dlg.btnClose->click();
    });
    form.DialogFactory().ShowStartTask();
    EXPECT_TRUE(ran);
    // The scripted dialog was asked for, and the count of one below rules out an error box after
    // it: cancelling is not reported as a failure.
    EXPECT_TRUE(scope.Services().ScriptDone());
    ASSERT_EQ(scope.Services().Calls().size(), 1u);
    EXPECT_EQ(scope.Services().Calls()[0].Kind, "OpenFileDialog");
    EXPECT_EQ(scope.Services().Calls()[0].Text, c.Filter);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(finished);
  }
}

// By keyboard alone: Tab reaches every link of the launcher, in the order
// they stand, and Enter on a link does what its click does.
TEST(Launcher, TabReachesEveryLinkAndEnterFollowsIt) {
  ProductTestApp();
  TScriptedServicesScope scope;
  TMainForm form;
  const QStringList links = {"lblFileToCollection",        "lblFolderToCollection",
                             "lblFolderToCollections",     "lblSessionFileToCollection",
                             "lblSessionFolderToCollection", "lblSessionFolderToCollections"};
  QStringList reached;
  bool ran = false;
  scope.Services().Expect("OpenFileDialog", "");
  OnModal<TStartTaskDlg>([&](TStartTaskDlg& dlg) {
    ran = true;
    dlg.activateWindow();
    // QApplication::focusWidget() is null while no window of the application is active. Without
    // this wait the loop below could end before its first Tab.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // The limit of 40 ends the walk if Tab goes round without meeting the last link. Other
    // controls on the way are passed over, and each link is noted only on its first visit, so
    // `reached` holds the order in which they gained focus.
    for (int i = 0; i < 40 && QApplication::focusWidget(); ++i) {
      QWidget* focus = QApplication::focusWidget();
      const QString name = focus->objectName();
      if (links.contains(name) && !reached.contains(name)) reached << name;
      // Stops before another Tab is sent, which leaves the focus on the last link for the Enter
      // key below.
      if (name == "lblSessionFolderToCollections") break;
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, links);
    // Enter on the last link: the main window's open command (its dialog).
    EXPECT_EQ(QApplication::focusWidget(), dlg.lblSessionFolderToCollections);
    if (QApplication::focusWidget() == dlg.lblSessionFolderToCollections)
      QTest::keyClick(dlg.lblSessionFolderToCollections, Qt::Key_Return);
    // The file dialog was cancelled, so the launcher should still be open. It is closed here so
    // that ShowStartTask can return.
    if (dlg.isVisible()) dlg.btnClose->click();
  });
  form.DialogFactory().ShowStartTask();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(scope.Services().ScriptDone());
}

// ---- update check against the stub

TEST(UpdateCheck, ManualAnswersForEveryOutcome) {
  TScriptedServicesScope scope;
  // Sent back by the stub in the second row below, so the remote version equals the local one and
  // the answer must be "latest".
  const std::string local = GetMajorMinorVersion(GetAppExeFile());
  {
    // No site: nothing is contacted.
    SiteScope none("");
    bool seen = false;
    OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg& dlg) {
      seen = true;
      EXPECT_EQ(T(dlg.lblHeader->text()), "Could not check for updates: no web site is configured");
      dlg.btnClose->click();
    });
    // Without a site the dialog opens inside this call, so `seen` is checked straight after it.
    // With a site the answer arrives later from background work, and the checks further down have
    // to wait for it.
    TNotifyUpdateDlg::CheckUpdate();
    EXPECT_TRUE(seen);
  }
  testhttp::LocalHttpServer stub;
  SiteScope site(stub.Url(""));
  // The link follows the outcome: the product page for a newer version, the news page when up to
  // date, and none, with the label hidden, for a failed check. The line break after 99.0 must not
  // reach the header.
  struct Case {
    int Status;
    std::string Body;
    std::string Header;
    std::string Link;
  } cases[] = {
      {200, "99.0\n", "Updates are available for Brindlecast, version 99.0", stub.Url("/brindlecast/")},
      {200, local, "This is the latest version (" + local + ") of Brindlecast",
       stub.Url("/update_news.php?product=Brindlecast")},
      {404, "gone", "Could not check for updates: the server answered with status 404", ""},
      {200, "", "Could not check for updates: the server's answer is empty", ""},
      {200, "<html>", "Could not check for updates: the server's answer \"<html>\" is not a version number", ""},
      // The answer's text is shown as it stands, never as markup.
      {200, "<b>9</b><img src=x>", "Could not check for updates: the server's answer \"<b>9</b><img src=x>\" is not a version number", ""}};
  for (const Case& c : cases) {
    // All rows use the same target, so each Add replaces the answer of the row before it.
    stub.Add(VersionPath(), {c.Status, c.Body});
    bool seen = false;
    OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg& dlg) {
      seen = true;
      EXPECT_EQ(T(dlg.windowTitle()), "Check Update");
      EXPECT_EQ(T(dlg.lblHeader->text()), c.Header);
      EXPECT_EQ(dlg.lblLink->URL, c.Link);
      EXPECT_EQ(dlg.lblLink->isVisible(), !c.Link.empty());
      // A QLabel left at its automatic text format treats text that looks like HTML as rich text.
      // An answer such as "<b>9</b><img src=x>" would then be rendered instead of quoted, so all
      // three labels must be set to plain text.
      for (QLabel* label : {dlg.lblHeader, dlg.lblNotify, static_cast<QLabel*>(dlg.lblLink)})
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << T(label->objectName());
      dlg.btnClose->click();
    });
    TNotifyUpdateDlg::CheckUpdate();
    EXPECT_TRUE(WaitFor([&] { return seen; })) << c.Header;
    // The dialog can be closed before the background work is counted as finished. Waiting for zero
    // keeps one row's check from running into the next row's answer.
    EXPECT_TRUE(WaitFor([] { return RunningShellWork() == 0; }));
  }
  EXPECT_EQ(updatecheck::ReadCheckUpdateDate(), updatecheck::DateText(std::time(nullptr)));
  // A site that is not there.
  {
    SiteScope closed("http://127.0.0.1:9");
    std::string header;
    OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg& dlg) {
      header = T(dlg.lblHeader->text());
      dlg.btnClose->click();
    });
    TNotifyUpdateDlg::CheckUpdate();
    EXPECT_TRUE(WaitFor([&] { return !header.empty(); }));
    // rfind with position 0 tests for the beginning only. The rest of the header is the network
    // error, whose wording differs between systems.
    EXPECT_EQ(header.rfind("Could not check for updates: ", 0), 0u) << header;
  }
}

TEST(UpdateCheck, StartUpIsSilentUnlessNewerAndKeepsTheWindowResponsive) {
  TScriptedServicesScope scope;
  testhttp::LocalHttpServer stub;
  SiteScope site(stub.Url(""));
  // First run, the site knows nothing newer: no window, the values written.
  WriteRegString(Key, "NotNotifyUpdate", "");
  WriteRegString(Key, "CheckUpdateDate", "");
  stub.Add(VersionPath(), {200, "0.1"});
  TNotifyUpdateDlg::NotifyUpdate();
  EXPECT_TRUE(WaitFor([&] { return stub.Requests(VersionPath()) == 1 && RunningShellWork() == 0; }));
  // The request has been answered and the work is over. This pause lets a window that was still
  // queued appear, so that finding no modal window afterwards means something.
  QTest::qWait(50);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(updatecheck::ReadNotNotifyUpdate(), "False");
  EXPECT_EQ(updatecheck::ReadCheckUpdateDate(), updatecheck::DateText(std::time(nullptr)));

  // Due again and newer: the notice, captioned "Upgrade Notify"; its check
  // box switches the reminder off.
  WriteRegString(Key, "CheckUpdateDate", updatecheck::DateText(TodayAt10(2)));
  stub.Add(VersionPath(), {200, "99.1"});
  bool seen = false;
  OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg& dlg) {
    seen = true;
    EXPECT_EQ(T(dlg.windowTitle()), "Upgrade Notify");
    EXPECT_EQ(T(dlg.lblHeader->text()), "Updates are available for Brindlecast, version 99.1");
    QTest::mouseClick(dlg.chkNotShow, Qt::LeftButton);
    dlg.btnClose->click();
  });
  TNotifyUpdateDlg::NotifyUpdate();
  EXPECT_TRUE(WaitFor([&] { return seen; }));
  EXPECT_EQ(updatecheck::ReadNotNotifyUpdate(), "-1");

  // Reminder off: nothing asked, the date stays.
  const int asked = stub.Requests(VersionPath());
  // A date long past would make the check due, so nothing but the reminder setting can hold it
  // back. The request count taken before and the unchanged date afterwards show that the site was
  // not asked.
  WriteRegString(Key, "CheckUpdateDate", "20200101");
  TNotifyUpdateDlg::NotifyUpdate();
  QTest::qWait(200);
  EXPECT_EQ(stub.Requests(VersionPath()), asked);
  EXPECT_EQ(updatecheck::ReadCheckUpdateDate(), "20200101");

  // A site that never answers: the window goes on handling events, and
  // giving up returns at once.
  stub.Add(VersionPath(), {200, "", testhttp::Mode::Never});
  TNotifyUpdateDlg::CheckUpdate();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  QTest::qWait(300);
  // A 10 ms timer could fire about 30 times in the 300 ms. More than 10 leaves room for a slow
  // machine and still proves that the event loop ran while the request was hanging.
  EXPECT_GT(ticks, 10);
  EXPECT_EQ(RunningShellWork(), 1);
  // The stub never answers, so a return within a second shows that giving up does not wait for the
  // reply. The count must be zero as soon as the call is back.
  QElapsedTimer quitting;
  quitting.start();
  AbandonShellWork();
  EXPECT_EQ(RunningShellWork(), 0);
  EXPECT_LT(quitting.elapsed(), 1000);
  // The check box above left the reminder switched off; this removes that "-1" for whatever runs
  // later.
  WriteRegString(Key, "NotNotifyUpdate", "0");
}

// ---- exception report against the stub

namespace {

// A window that is active when the error happens.
struct ActiveWindow {
  QWidget window;
  ActiveWindow() {
    window.resize(320, 200);
    window.setWindowTitle("Active");
    window.show();
    window.activateWindow();
    // The report's screenshot depends on there being an active window, as the next test shows by
    // hiding it. Waiting here ensures that activation has finished before the error is raised.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
};

}  // namespace

TEST(ExceptionReport, ShownSentOnlyOnRequestWithTheFieldsInOrder) {
  TScriptedServicesScope scope;
  testhttp::LocalHttpServer stub;
  stub.Add("/report_exception.php", {200, "<p>Known solution</p>"});
  SiteScope site(stub.Url(""));
  TDebugHelper::ClearLog();
  TLog::GetGlobalLogger().Info("line of the debug log");
  // Makes the last check of this test meaningful. If the line had never reached the log, not
  // finding it after the send would prove nothing.
  ASSERT_NE(TDebugHelper::GetLogText().find("line of the debug log"), std::string::npos);

  ActiveWindow active;
  bool replyShown = false;
  OnModal<TExceptionReportDlg>([&](TExceptionReportDlg& dlg) {
    EXPECT_EQ(T(dlg.windowTitle()), "Error Message");
    EXPECT_EQ(T(dlg.lblMessage->text()), "Memory Error");
    EXPECT_EQ(T(dlg.lblNotify->text()), "Report error and search the solution");
    EXPECT_TRUE(dlg.chkScreenshot->isChecked());
    EXPECT_TRUE(dlg.chkLog->isChecked());
    EXPECT_FALSE(dlg.imgScreenshot->pixmap().isNull());
    // The notice is only text: a click sends nothing.
    QTest::mouseClick(dlg.lblNotify, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_TRUE(stub.Log().empty());
    // Armed from within the report's step, before the click that sends, because the reply window
    // opens while the report dialog is still being handled.
    OnModal<TWebBrowserForm>([&](TWebBrowserForm& form) {
      replyShown = form.WebBrowser->toPlainText().contains("Known solution");
      EXPECT_FALSE(form.isMaximized());
      form.close();
    });
    // This step does not press Close. ShowExceptionReport returns all the same, so a report that
    // was sent ends the dialog by itself.
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
  });
  TExceptionReportDlg::ShowExceptionReport("Access violation at address 00000000");
  EXPECT_TRUE(replyShown);
  ASSERT_EQ(stub.Log().size(), 1u);
  const testhttp::Request request = stub.Log()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/report_exception.php");
  // The seven fields that NewReportFields supplies come first, then the two ticked extras,
  // screenshot before log. The comparison covers the order as well as the names.
  std::vector<std::string> names;
  for (const auto& p : request.parts) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                             "excel_version", "info", "msg", "screenshot", "log"}));
  for (const auto& p : request.parts) {
    if (p.name == "msg") EXPECT_EQ(p.value, "Access violation at address 00000000");
    // No Access or Excel named in the settings: only the bitness.
    if (p.name == "access_version" || p.name == "excel_version") EXPECT_EQ(p.value, " (x86)") << p.name;
    if (p.name == "app_name") EXPECT_EQ(p.value, "Brindlecast");
    if (p.name == "screenshot") {
      EXPECT_EQ(p.filename, "screenshot.jpg");
      EXPECT_EQ(p.contentType, "image/jpeg");
      // FF D8 is the marker that begins every JPEG file, so the content really is of the type the
      // part declares.
      EXPECT_EQ(p.value.substr(0, 2), "\xFF\xD8");
    }
    if (p.name == "log") EXPECT_NE(p.value.find("line of the debug log"), std::string::npos);
    // Text parts have to name their character set; the screenshot is binary and is excepted.
    if (p.name != "screenshot") EXPECT_NE(p.headers.find("charset=UTF-8"), std::string::npos) << p.name;
  }
  EXPECT_EQ(ReportScreenshotFile(), GetAppDataDir("Brindlecast") + "screenshot.jpg");
  // The log that was sent is emptied.
  EXPECT_EQ(TDebugHelper::GetLogText().find("line of the debug log"), std::string::npos);
}

TEST(ExceptionReport, AdviceUntickedPartsAndFailedSends) {
  TScriptedServicesScope scope;
  testhttp::LocalHttpServer stub;
  stub.Add("/report_exception.php", {200, "<p>Install the engine</p>"});
  SiteScope site(stub.Url(""));
  // A 64-bit Access is what brings up the advice for the .accdb message below. The missing Excel
  // file makes its field carry the error text. Both paths are emptied again after the checks.
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath", GetAppExeFile());
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "ExcelPath", "/nonexistent/office/EXCEL.EXE");
  TLog::GetGlobalLogger().Info("kept log line");

  // No active window: no screenshot; the log unticked stays; the advice and
  // its keyword; the reply maximised.
  QWidget* active = QApplication::activeWindow();
  // An active window left from earlier would be photographed and the screenshot box ticked. The
  // short wait after hiding it lets the change of activation be processed.
  if (active) active->hide();
  QTest::qWait(20);
  bool maximised = false;
  OnModal<TExceptionReportDlg>([&](TExceptionReportDlg& dlg) {
    EXPECT_FALSE(dlg.chkScreenshot->isChecked());
    EXPECT_NE(T(dlg.lblNotify->text()).find("Microsoft Access Database Engine"), std::string::npos);
    QTest::mouseClick(dlg.chkLog, Qt::LeftButton);
    EXPECT_FALSE(dlg.memLog->isVisible());
    OnModal<TWebBrowserForm>([&](TWebBrowserForm& form) {
      maximised = form.isMaximized();
      form.close();
    });
    dlg.OKBtn->click();
  });
  TExceptionReportDlg::ShowExceptionReport("Cannot open C:/db/a.accdb");
  EXPECT_TRUE(maximised);
  const std::vector<testhttp::Request> log = stub.Log();
  ASSERT_EQ(log.size(), 1u);
  std::vector<std::string> names;
  for (const auto& p : log[0].parts) {
    names.push_back(p.name);
    if (p.name == "keyword") EXPECT_EQ(p.value, "office_engine");
    // The settings name a 64-bit Access and an Excel that is not there.
    if (p.name == "access_version") EXPECT_EQ(p.value, GetExeVersionText(GetAppExeFile()) + " (x64)");
    if (p.name == "excel_version")
      EXPECT_EQ(p.value, Format("GetFileVersionInfo failed: (%d) %s (x86)", ENOENT, SysErrorMessage(ENOENT).c_str()));
  }
  // The keyword follows the seven basic fields. Neither screenshot nor log is there, since both
  // boxes were unticked when the report was sent.
  EXPECT_EQ(names, (std::vector<std::string>{"app_name", "os_version", "app_version", "access_version",
                                             "excel_version", "info", "msg", "keyword"}));
  // Only a log that was sent is emptied. This one was unticked, so its line must still be there.
  EXPECT_NE(TDebugHelper::GetLogText().find("kept log line"), std::string::npos);
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath", "");
  WriteRegString("Software\\Quenlark\\" + GetAppExeName(), "ExcelPath", "");

  // A site that is gone: an error box, the dialog stays usable; Close.
  {
    SiteScope gone("http://127.0.0.1:9");
    scope.Services().Expect("ShowError");
    bool stayed = false;
    OnModal<TExceptionReportDlg>([&](TExceptionReportDlg& dlg) {
      dlg.OKBtn->click();
      // The click returns while the send is still running. The wait runs the event loop inside the
      // dialog until the failure has been handled; only then can the OK button be expected to be
      // enabled again for another try.
      EXPECT_TRUE(WaitFor([&] { return !dlg.Sending(); }));
      stayed = dlg.isVisible() && dlg.OKBtn->isEnabled();
      dlg.CancelBtn->click();
    });
    TExceptionReportDlg::ShowExceptionReport("Boom");
    EXPECT_TRUE(stayed);
    ASSERT_FALSE(scope.Services().Calls().empty());
    EXPECT_EQ(scope.Services().Calls().back().Text.rfind("The report could not be sent: ", 0), 0u);
  }
  // No site: nothing sent, the dialog stays open.
  {
    SiteScope none("");
    scope.Services().Expect("ShowMessage");
    bool stayed = false;
    OnModal<TExceptionReportDlg>([&](TExceptionReportDlg& dlg) {
      dlg.OKBtn->click();
      // Checked without waiting: with no site there is no background send, and the message is
      // given during the click itself.
      stayed = dlg.isVisible();
      dlg.CancelBtn->click();
    });
    TExceptionReportDlg::ShowExceptionReport("Boom");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(scope.Services().Calls().back().Text, "The report cannot be sent: no web site is configured.");
  }
  // Close while a send is under way abandons it.
  stub.Add("/report_exception.php", {200, "", testhttp::Mode::Never});
  OnModal<TExceptionReportDlg>([&](TExceptionReportDlg& dlg) {
    dlg.OKBtn->click();
    EXPECT_TRUE(dlg.Sending());
    EXPECT_EQ(T(dlg.lblNotify->text()), "Sending the report …");
    dlg.CancelBtn->click();
  });
  TExceptionReportDlg::ShowExceptionReport("Boom");
  // As the stub stays silent, the count can reach zero only because closing the dialog gave the
  // send up. Two seconds are allowed for it instead of the usual five.
  EXPECT_TRUE(WaitFor([] { return RunningShellWork() == 0; }, 2000));
}
