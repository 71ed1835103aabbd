// Named loggers, level filtering, line formats and the memory caps.
#include <gtest/gtest.h>

#include <ctime>
#include <exception>
#include <stdexcept>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/UDateTimeUtil.h"
#include "core/UDebugHelper.h"
#include "core/UException.h"
#include "core/UExceptionStat.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"

namespace {

// Keeps what reaches it, unlabelled text included.
class TCollectingAppender : public TLogAppender {
 public:
  // The text arrives as a view, so it is copied into a string that can outlive the call.
  void Append(std::string_view text) override { Texts.emplace_back(text); }
  std::vector<std::string> Texts;
};

// Counts exception reports instead of opening a window.
class TCountingUI : public TUIServices {
 public:
  void ShowExceptionReport(std::string_view text) override { Reports.emplace_back(text); }
  std::vector<std::string> Reports;
};

// A match is 23 characters long, with a colon before the milliseconds. File lines wrap it in
// brackets and add a blank, which makes the prefix of 26 that the tests below skip.
const std::regex kTimestamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3})");

}  // namespace

// Addresses are compared, so the test proves that one logger object is shared, not merely that two
// loggers look alike.
TEST(Logging, LoggerNamesIgnoreCase) {
  TLogger& global = TLog::GetGlobalLogger();
  EXPECT_EQ(&TLog::GetLogger("global"), &global);
  EXPECT_EQ(&TLog::GetLogger("GLOBAL"), &global);
  TLogger& cmdline = TLog::GetLogger("cmdline");
  EXPECT_NE(&cmdline, &global);
  EXPECT_EQ(&TLog::GetLogger("CmdLine"), &cmdline);
}

TEST(Logging, LevelsReachAppendersAtOrAboveTheirThreshold) {
  struct Case {
    TLogLevel threshold;
    std::vector<std::string> expected;
  };
  // The expected texts stand in the order of the calls, not of severity. At the error threshold
  // the warning drops out although it is logged after the error, because warn (2) ranks below
  // error (3).
  const std::vector<Case> cases = {
      {LOG_LEVEL_DEBUG, {"[debug]\td", "[info]\ti", "[error]\te", "[warn]\tw", "[fatal]\tf", "[debug]\tx"}},
      {LOG_LEVEL_INFO, {"[info]\ti", "[error]\te", "[warn]\tw", "[fatal]\tf", "[debug]\tx"}},
      {LOG_LEVEL_ERROR, {"[error]\te", "[fatal]\tf", "[debug]\tx"}},
  };
  for (const Case& c : cases) {
    // Each pass gets the same "levels" logger back, while the appender lives on the stack of that
    // pass. It has to be removed before the pass ends, or the logger would keep a pointer to a
    // dead object.
    TLogger& logger = TLog::GetLogger("levels");
    TCollectingAppender appender;
    appender.SetThreshold(c.threshold);
    logger.AddAppender(&appender);
    logger.Debug("d");
    logger.Info("i");
    logger.Error("e");
    logger.Log(LOG_LEVEL_WARN, "w");
    logger.Log(LOG_LEVEL_FATAL, "f");
    logger.Log(-7, "below");  // under every threshold
    logger.Log(9, "x");       // above every threshold, labelled debug
    logger.RemoveAppender(&appender);
    EXPECT_EQ(appender.Texts, c.expected) << "threshold " << c.threshold;
  }
}

// Numbers outside 0 to 4 are not clamped to the nearest level: 5 gives "[debug]", not "[fatal]".
TEST(Logging, LabelsOutsideTheKnownLevelsAreDebug) {
  EXPECT_EQ(LogLevelLabel(0), "[debug]");
  EXPECT_EQ(LogLevelLabel(1), "[info]");
  EXPECT_EQ(LogLevelLabel(2), "[warn]");
  EXPECT_EQ(LogLevelLabel(3), "[error]");
  EXPECT_EQ(LogLevelLabel(4), "[fatal]");
  EXPECT_EQ(LogLevelLabel(5), "[debug]");
  EXPECT_EQ(LogLevelLabel(-1), "[debug]");
}

TEST(Logging, RemovedAppenderGetsNothing) {
  TLogger& logger = TLog::GetLogger("removal");
  TCollectingAppender a, b;
  logger.AddAppender(&a);
  logger.AddAppender(&b);
  logger.RemoveAppender(&a);
  // The message goes out while b is still attached, so b's copy proves it was sent and a's silence
  // can only come from the removal.
  logger.Info("only b");
  logger.RemoveAppender(&b);
  EXPECT_TRUE(a.Texts.empty());
  EXPECT_EQ(b.Texts, std::vector<std::string>{"[info]\tonly b"});
}

TEST(Logging, FileLineFormat) {
  testsupport::TempDir dir;
  std::string file = (dir / "run.log").string();
  TFileLogAppender appender(file);
  appender.SetInfoThreshold();
  TLogger& logger = TLog::GetLogger("filelog");
  logger.AddAppender(&appender);
  logger.Debug("not written");
  logger.Info("first message");
  logger.Error("second message");
  logger.RemoveAppender(&appender);
  // The file is read while the appender still exists, so the lines must have reached it by the end
  // of each call and not only when the appender is destroyed.
  std::string text = testsupport::ReadFile(file);
  std::regex format(
      R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] \[info\]\tfirst message\r\n)"
      R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] \[error\]\tsecond message\r\n$)");
  EXPECT_TRUE(std::regex_match(text, format)) << text;
}

TEST(Logging, TimestampsAreLocalTimeToTheMillisecond) {
  struct Case {
    TDateTime when;
    const char* text;
  };
  const std::vector<Case> cases = {
      {EncodeDate(2018, 3, 5) + EncodeTime(14, 7, 9, 123), "2018-03-05 14:07:09:123"},
      {EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999), "1999-12-31 23:59:59:999"},
      {EncodeDate(2024, 2, 29), "2024-02-29 00:00:00:000"},
  };
  // A date alone stands for midnight. The 999 millisecond case guards against rounding up, which
  // would turn the last moment of 1999 into the year 2000.
  for (const Case& c : cases) EXPECT_EQ(FormatLogTimestamp(c.when), c.text);

  // A file line carries the local clock time, not UTC.
  const char* oldTz = std::getenv("TZ");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards oldTz
  // only tells whether the variable was set at all.
  std::string savedTz = oldTz ? oldTz : "";
  ::setenv("TZ", "IST-5:30", 1);
  ::tzset();
  // In the POSIX notation "IST-5:30" lies five and a half hours east of UTC, so a stamp written in
  // UTC would fall well before the time this returns.
  auto local = [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &tm);
    return std::string(buffer);
  };
  testsupport::TempDir dir;
  std::string file = (dir / "local.log").string();
  // The clock is read on both sides of the write, so a second that ticks over in between does no
  // harm. Year-first text of fixed width sorts like the time itself, which lets the strings be
  // compared directly.
  std::string before = local();
  AppendLogFile(file, "x");
  std::string after = local();
  // The zone is put back before the checks so that later tests run in the original one; a variable
  // that was not set is removed instead of being left empty.
  if (oldTz) ::setenv("TZ", savedTz.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  // Skips the opening bracket and takes 19 characters, up to the seconds: "[2018-03-05
  // 14:07:09:123]" gives "2018-03-05 14:07:09".
  std::string stamp = testsupport::ReadFile(file).substr(1, 19);
  EXPECT_LE(before, stamp);
  EXPECT_GE(after, stamp);
}

// The first call has to create the file, and the second must add to it: truncating would lose
// "one" and fail the match.
TEST(Logging, AppendLogFileCreatesAndAppends) {
  testsupport::TempDir dir;
  std::string file = (dir / "out.log").string();
  AppendLogFile(file, "one");
  AppendLogFile(file, "two");
  std::string text = testsupport::ReadFile(file);
  std::regex format(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] one\r\n\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\] two\r\n$)");
  EXPECT_TRUE(std::regex_match(text, format)) << text;
}

TEST(Logging, AppendLogFileSerialisesThreads) {
  testsupport::TempDir dir;
  std::string file = (dir / "threads.log").string();
  // A long payload of one repeated letter makes mixed writes visible, as a wrong line length or a
  // foreign character within the run.
  std::string payload(2000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) AppendLogFile(file, std::to_string(t) + payload);
    });
  // The threads capture file and payload by reference, and the count below needs their writes
  // finished, so they are joined first.
  for (auto& th : threads) th.join();
  std::string text = testsupport::ReadFile(file);
  size_t pos = 0, lines = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    // This must stop the test: with npos, e + 2 would wrap round to 1 and the loop would scan the
    // same text without end.
    ASSERT_NE(e, std::string::npos);
    std::string line = text.substr(pos, e - pos);
    // The prefix of 26, one digit for the thread (0 to 3) and the payload of 2,000 make 2,027
    // bytes.
    EXPECT_EQ(line.size(), 26 + 1 + payload.size());
    EXPECT_EQ(line.substr(27), payload);
    pos = e + 2;
    ++lines;
  }
  EXPECT_EQ(lines, 200u);
}

// A line longer than 64 KiB is cut once, around one mark that gives its
// whole size, between whole UTF-8 characters, keeping its head and its tail:
// whether it is written to the file directly or through a logger.
TEST(Logging, ALongLineIsCutOnceWithTheMark) {
  // The repeated piece has 10 bytes, so the loop stops at 102,404 and "TAIL" brings the text to
  // 102,408, the number the mark must show.
  std::string text = "HEAD";
  while (text.size() < 100 * 1024) text += "row \xC3\xA9t\xC3\xA9 ";  // "été": two-byte characters
  text += "TAIL";
  const std::string mark = " ...[cut: " + std::to_string(text.size()) + " bytes in all]... ";
  struct Road {
    const char* name;
    const char* label;  // what the line holds before the text
    void (*write)(const std::string& file, const std::string& text);
  };
  const Road roads[] = {
      {"AppendLogFile", "", [](const std::string& file, const std::string& t) { AppendLogFile(file, t); }},
      {"a logger's file appender", "[info]\t",
       [](const std::string& file, const std::string& t) {
         TFileLogAppender appender(file);
         appender.SetInfoThreshold();
         TLogger& logger = TLog::GetLogger("longline");
         logger.AddAppender(&appender);
         logger.Info(t);
         // The appender ends with this lambda while the logger lives on, so it is detached first.
         logger.RemoveAppender(&appender);
       }},
  };
  testsupport::TempDir dir;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string file = (dir / (std::string(road.name) + ".log")).string();
    road.write(file, text);
    const std::string written = testsupport::ReadFile(file);
    ASSERT_GE(written.size(), 2u);
    // The first line break must also be the last two bytes, which rules out a text split over
    // several lines.
    ASSERT_EQ(written.find("\r\n"), written.size() - 2) << "one line";
    const std::string line = written.substr(0, written.size() - 2);
    ASSERT_TRUE(std::regex_search(line.substr(0, 26), kTimestamp));
    // The label is skipped along with the prefix: for the logger that is 26 + 7 bytes, for the
    // direct call 26.
    const std::string body = line.substr(26 + std::string(road.label).size());
    EXPECT_EQ(line.substr(26, std::string(road.label).size()), road.label);
    EXPECT_LE(line.size(), LogLineBytes + 32);
    const size_t at = body.find(mark);
    ASSERT_NE(at, std::string::npos) << body.substr(0, 200);
    // Only the fixed beginning of the mark is searched for, so a second mark would be found even
    // if it gave a different size.
    EXPECT_EQ(body.find(" ...[cut: ", at + 1), std::string::npos) << "cut a second time";
    EXPECT_EQ(body.substr(0, 4), "HEAD");
    EXPECT_EQ(body.substr(body.size() - 4), "TAIL");
    const std::string head = body.substr(0, at), tail = body.substr(at + mark.size());
    // The head must be a true beginning of the text and the tail a true end, so nothing but the
    // middle may be missing.
    EXPECT_EQ(text.compare(0, head.size(), head), 0);
    EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
    EXPECT_GT(head.size(), LogLineBytes / 2);
    for (const std::string& part : {head, tail}) {
      ASSERT_FALSE(part.empty());
      // Whole characters: no part ends inside "é" or starts in its middle.
      EXPECT_NE(static_cast<unsigned char>(part.back()), 0xC3);
      // Continuation bytes have 10 as their top two bits: 0xA9 & 0xC0 is 0x80, so such a first
      // byte would mean a split character.
      EXPECT_NE(static_cast<unsigned char>(part.front()) & 0xC0, 0x80);
    }
  }
}

// An empty name means no file and no error, both for an appender and for a direct call. A missing
// folder is not created: the call raises, and its message must contain the path.
TEST(Logging, EmptyFileNameDropsMessagesAndBadFolderRaises) {
  TFileLogAppender silent("");
  EXPECT_NO_THROW(silent.Append("[info]\tnothing"));
  AppendLogFile("", "nothing");
  testsupport::TempDir dir;
  std::string missing = (dir / "no-such-folder" / "x.log").string();
  try {
    AppendLogFile(missing, "text");
    FAIL() << "no error for a missing folder";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
  }
}

TEST(Logging, MemoryLogLines) {
  TMemoryLogAppender log;
  log.Append("[info]\tone");
  log.Append("[error]\ttwo");
  std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  // Lines in memory carry the bare timestamp of 23 characters and a tab, without the brackets of
  // the file format.
  EXPECT_TRUE(std::regex_match(lines[0].substr(0, 23), kTimestamp));
  EXPECT_EQ(lines[0].substr(23), "\t[info]\tone");
  EXPECT_EQ(lines[1].substr(23), "\t[error]\ttwo");
  EXPECT_EQ(log.GetText(), lines[0] + "\r\n" + lines[1] + "\r\n");
  log.Clear();
  EXPECT_EQ(log.GetText(), "");
}

// The cap covers the six dots and the line end too. With 10, four characters remain after the
// dots, "yz" and CR LF; with 12, six remain, "6789" and CR LF; with 9, three remain, the last
// umlaut and CR LF, although that takes four bytes.
TEST(Logging, MemoryCapKeepsTheLastCharacters) {
  struct Case {
    int32_t maxChars;
    std::string message;
    std::string expected;
  };
  // Each line is timestamp (23) + tab + message + CR LF.
  const std::vector<Case> cases = {
      {10, std::string(28, 'a') + "yz", "......yz\r\n"},
      {12, "0123456789", "......6789\r\n"},
      // Code points, not bytes: a multi-byte character is kept whole.
      {9, "\xC3\xA4\xC3\xB6\xC3\xBC", "......\xC3\xBC\r\n"},
  };
  for (const Case& c : cases) {
    TMemoryLogAppender log(c.maxChars);
    log.Append(c.message);
    EXPECT_EQ(log.GetText(), c.expected) << c.maxChars;
  }
  // Below the cap nothing is cut.
  TMemoryLogAppender roomy(200);
  roomy.Append("short");
  EXPECT_EQ(roomy.GetText().substr(23), "\tshort\r\n");
}

TEST(Logging, MemoryCapHoldsAcrossManyLines) {
  TMemoryLogAppender log(1024);
  // A line here has at most 49 characters, so some twenty fill the cap and the text is cut many
  // times over. The result must still be exactly 1,024 long and end with the newest line.
  for (int i = 0; i < 500; ++i) log.Append("[error]\tline number " + std::to_string(i));
  std::string text = log.GetText();
  EXPECT_EQ(text.size(), 1024u);
  EXPECT_EQ(text.substr(0, 6), "......");
  EXPECT_EQ(text.substr(text.size() - 17), "line number 499\r\n");
}

TEST(Logging, DebugLogGetsEverythingOfGlobal) {
  // The debug log is shared by the whole program, so it is emptied first to keep the lines of
  // other tests out.
  TDebugHelper::ClearLog();
  TLog::GetGlobalLogger().Debug("a debug line for the debug log");
  std::string text = TDebugHelper::GetLogText();
  EXPECT_NE(text.find("\t[debug]\ta debug line for the debug log\r\n"), std::string::npos) << text;
  EXPECT_EQ(TDebugHelper::DebugLog().MaxChars(), 524288);
  TDebugHelper::ClearLog();
  EXPECT_EQ(TDebugHelper::GetLogText(), "");
}

TEST(Logging, DebugLogIsCappedAtItsSize) {
  TDebugHelper::ClearLog();
  std::string big(100000, 'q');
  // Eight lines of 100,000 characters exceed the cap of 524,288, so the front must be cut. The
  // text is plain ASCII, which lets size() count characters.
  for (int i = 0; i < 8; ++i) TLog::GetGlobalLogger().Debug(big);
  std::string text = TDebugHelper::GetLogText();
  EXPECT_EQ(text.size(), 524288u);
  EXPECT_EQ(text.substr(0, 6), "......");
  TDebugHelper::ClearLog();
}

TEST(Logging, DebugKeysCompareExactly) {
  TDebugHelper::ClearLog();
  const std::string lower = "/data/orders.csv";
  const std::string upper = "/data/Orders.csv";
  EXPECT_FALSE(TDebugHelper::HasDebugKey(lower));
  TDebugHelper::AddDebugKey(lower);
  EXPECT_TRUE(TDebugHelper::HasDebugKey(lower));
  // A path that differs only in case is another file, described on its own.
  EXPECT_FALSE(TDebugHelper::HasDebugKey(upper));
  TDebugHelper::AddDebugKey(upper);
  EXPECT_TRUE(TDebugHelper::HasDebugKey(upper));
  // ClearLog forgets the keys along with the text, so a file can be described again in the emptied
  // log.
  TDebugHelper::ClearLog();
  EXPECT_FALSE(TDebugHelper::HasDebugKey(lower));
  EXPECT_FALSE(TDebugHelper::HasDebugKey(upper));
}

TEST(Logging, ErrorLogReportsOnce) {
  auto ui = std::make_unique<TCountingUI>();
  // Ownership passes to SetUIServices on the next line, so a plain pointer is kept for reading the
  // reports. It must not be used after SetUIServices(nullptr) at the end.
  TCountingUI* counting = ui.get();
  SetUIServices(std::move(ui));
  EXPECT_FALSE(TExceptionStat::HasErrors());  // no error log outside windowed runs
  TLog::GetGlobalLogger().Error("before the error log");
  // Without an error log this call shows nothing, even though an error has just been logged.
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_TRUE(counting->Reports.empty());

  // Collecting starts here: the error logged earlier does not count, as the HasErrors check below
  // shows.
  TExceptionStat::CreateErrorLog();
  TLog::GetGlobalLogger().Info("info does not count");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TLog::GetGlobalLogger().Error("something failed");
  EXPECT_TRUE(TExceptionStat::HasErrors());
  EXPECT_NE(TExceptionStat::GetErrorText().find("[error]\tsomething failed"), std::string::npos);
  // The first call shows the report and clears the errors, so the second finds none and only one
  // report arrives.
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  EXPECT_EQ(counting->Reports, std::vector<std::string>{"Convert Has Exception."});
  EXPECT_FALSE(TExceptionStat::HasErrors());

  // The error log is capped at 1,024 characters.
  for (int i = 0; i < 100; ++i) TLog::GetGlobalLogger().Error("error line " + std::to_string(i));
  // A hundred lines of about 47 characters come to over 4,000, well past the cap.
  EXPECT_EQ(TExceptionStat::GetErrorText().size(), 1024u);

  // The error log belongs to the program, not to this test, so it is freed here; errors logged
  // afterwards no longer count.
  TExceptionStat::FreeErrorLog();
  TLog::GetGlobalLogger().Error("after the error log");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  SetUIServices(nullptr);
}

// The report is for program faults: errors of the user's data and of a run's
// items reach the other appenders at error level but not the error log.
TEST(Logging, ErrorLogKeepsProgramFaultsOnly) {
  TExceptionStat::CreateErrorLog();
  TMemoryLogAppender everything;
  // This appender shows that a message went out even when the error log ignores it. It lives on
  // the stack and so is removed again at the end of the test.
  TLog::GetGlobalLogger().AddAppender(&everything);
  TLog::GetGlobalLogger().DataError("Write Data Error, at:  Row 2");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  EXPECT_NE(everything.GetText().find("[error]\tWrite Data Error, at:  Row 2"), std::string::npos);

  struct Case {
    const char* name;
    std::exception_ptr error;
    bool fault;
  };
  // An exception_ptr keeps the real type of the exception, so one table can hold unrelated classes
  // and each is judged after a rethrow, as in a real handler.
  const Case cases[] = {
      {"a missing file", std::make_exception_ptr(EFOpenError("Can not find file: a.csv")), false},
      {"a refused logon", std::make_exception_ptr(Exception("failed to authenticate")), false},
      {"a bad cast", std::make_exception_ptr(EInvalidCast("Invalid class typecast")), true},
      {"an index out of a list", std::make_exception_ptr(EListError("List index out of bounds (3)")), true},
      {"the standard library's", std::make_exception_ptr(std::out_of_range("vector::at")), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both logs are emptied so that a fault from the previous case cannot satisfy the checks of
    // this one.
    TExceptionStat::ClearErrors();
    everything.Clear();
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(TExceptionStat::IsProgramFault(e), c.fault);
      // LogFailure must follow the same division as IsProgramFault: a bad cast reaches both logs,
      // a missing file only the other appenders.
      TExceptionStat::LogFailure(e, std::string("In GridDataConverter.Execute, ") + e.what());
    }
    EXPECT_EQ(TExceptionStat::HasErrors(), c.fault);
    EXPECT_NE(everything.GetText().find("[error]\tIn GridDataConverter.Execute, "), std::string::npos);
  }
  TLog::GetGlobalLogger().RemoveAppender(&everything);
  TExceptionStat::FreeErrorLog();
}
