// The outputers: the lines of a log outputer, and the progress display of
// the windowed outputer with its update interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UOutputer.h"
#include "core/UProgressMonitor.h"
#include "core/USysUtils.h"

namespace {

// Records what a progress display was asked to show.
class TRecordingMonitor : public TProgressMonitor {
 public:
  // Points to a vector owned by the test. The outputer owns the monitor, so the tests declare the
  // vector before the outputer, and it is destroyed after it.
  std::vector<std::string>* Calls;
  explicit TRecordingMonitor(std::vector<std::string>* calls) : Calls(calls) {}
  // Each call is kept as one string, such as "max 250", so a test can compare arguments and order
  // together.
  void SetMax(int32_t total) override { Calls->push_back("max " + std::to_string(total)); }
  void Step(int32_t done) override { Calls->push_back("step " + std::to_string(done)); }
  void Finish(int32_t done) override { Calls->push_back("finish " + std::to_string(done)); }
  void Reset() override { Calls->push_back("reset"); }
  void SetNotify(const std::string& text) override { Calls->push_back("notify " + text); }
  void SetMessage(const std::string& text) override { Calls->push_back("message " + text); }
};

struct TMemo : IOutputMemo {
  std::vector<std::string> Lines;
  // The view is copied into a string, since the text behind it need not outlive the call.
  void AddLine(std::string_view line) override { Lines.emplace_back(line); }
  void Clear() override { Lines.clear(); }
};

// The interval is a hundredth of the total, held between 1 and 100: 250 gives 2.5 and becomes 3,
// while 20000 would give 200 and is cut to 100. Totals of 0 and -1 give 1.
TEST(SessionOutputerTest, UpdateIntervalFollowsTheTotal) {
  struct Case {
    int32_t total, interval;
  } cases[] = {{-1, 1}, {0, 1}, {99, 1}, {100, 1}, {250, 3}, {10000, 100}, {20000, 100}};
  for (const Case& c : cases) {
    std::vector<std::string> calls;
    TProgressConvertOutputer outputer(std::make_unique<TRecordingMonitor>(&calls));
    TConvertStatus status;
    outputer.SetConvertStatus(&status);
    // The status must be set before Attach(), and both come before Start(), whose notification
    // reaches the outputer through them.
    outputer.Attach();
    // The total goes in before Start(), which is when the interval is worked out from it.
    status.TotalRows = c.total;
    status.Start();
    EXPECT_EQ(outputer.ProgressMonitor().UpdateInterval, c.interval) << c.total;
    // The whole list is compared, so Start() makes just these two calls. A total of -1 is passed
    // on unchanged.
    EXPECT_EQ(calls, (std::vector<std::string>{"max " + std::to_string(c.total), "step 0"}));
  }
}

// Follows a run of three rows, two converted and one refused, through three outputs: the memo gets
// the error and the end line, the monitor gets the steps and the notice, and the log gets the
// error with a time stamp.
TEST(SessionOutputerTest, WindowedEndLineAndNotice) {
  testsupport::TempDir dir;
  std::vector<std::string> calls;
  TProgressConvertOutputer outputer(std::make_unique<TRecordingMonitor>(&calls));
  TMemo memo;
  outputer.SetOutputMemo(&memo);
  outputer.SetLogFile((dir / "run.log").string());
  TConvertStatus status;
  outputer.SetConvertStatus(&status);
  outputer.Attach();
  status.TotalRows = 3;
  status.Start();
  status.ConvertedRows = 2;
  // A total of 3 gives an interval of 1, so this progress is shown at once as "step 2".
  status.NotifyProgress();
  status.ErrorCount = 1;
  status.ErrorText = "Set Value Error";
  status.NotifyError();
  status.Message = "Maxinum error count (1) exceeded. ";
  status.SourceDesc = "From File: a.csv";
  status.DestDesc = "To Collection: c";
  status.Finish();
  ASSERT_EQ(memo.Lines.size(), 2u);
  EXPECT_EQ(memo.Lines[0], "Set Value Error");
  const std::string& end = memo.Lines[1];
  // rfind with position 0 tests for a prefix. The text stops after the minutes because the seconds
  // vary from run to run.
  EXPECT_EQ(end.rfind("2 records,    Elapsed: 00:00:", 0), 0u) << end;
  EXPECT_NE(end.find(".    From File: a.csv,    To Collection: c.    1 rows can not convert."), std::string::npos)
      << end;
  // The notice is the last call to the monitor, so it comes after "finish 3".
  EXPECT_EQ(calls.back(), "notify Error, please see log.    Maxinum error count (1) exceeded. ");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "step 2"), calls.end());
  // The bar ends on the rows processed, the refused one included.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "finish 3"), calls.end());
  const std::string log = testsupport::ReadFile(dir / "run.log");
  // The search begins at the bracket that closes the time stamp, so the time itself does not
  // matter.
  EXPECT_NE(log.find("] Set Value Error\r\n"), std::string::npos) << log;
  outputer.Clear();
  EXPECT_TRUE(memo.Lines.empty());
  EXPECT_EQ(calls.back(), "reset");
}

// Start() is not called here, so any entry in calls would have to come from the warnings.
TEST(SessionOutputerTest, WindowedWarningsGoToMemoAndLog) {
  testsupport::TempDir dir;
  std::vector<std::string> calls;
  TProgressConvertOutputer outputer(std::make_unique<TRecordingMonitor>(&calls));
  TMemo memo;
  outputer.SetOutputMemo(&memo);
  outputer.SetLogFile((dir / "run.log").string());
  TConvertStatus status;
  outputer.SetConvertStatus(&status);
  outputer.Attach();
  for (const char* line : {"first warning", "second warning"}) {
    status.Warning = line;
    status.NotifyWarning();
  }
  EXPECT_EQ(memo.Lines, (std::vector<std::string>{"first warning", "second warning"}));
  const std::string log = testsupport::ReadFile(dir / "run.log");
  const size_t first = log.find("] first warning\r\n");
  ASSERT_NE(first, std::string::npos) << log;
  // Searching on from the first match also proves the order of the two lines.
  EXPECT_NE(log.find("] second warning\r\n", first), std::string::npos) << log;
  EXPECT_TRUE(calls.empty());  // the progress display is left alone
}

// A line that quotes something huge reaches the run page's Output and the
// run log cut to the same few dozen KiB, never copied whole.
TEST(SessionOutputerTest, AHugeLineIsCutForTheOutputAndTheLog) {
  testsupport::TempDir dir;
  std::vector<std::string> calls;
  TProgressConvertOutputer outputer(std::make_unique<TRecordingMonitor>(&calls));
  TMemo memo;
  outputer.SetOutputMemo(&memo);
  outputer.SetLogFile((dir / "run.log").string());
  TConvertStatus status;
  outputer.SetConvertStatus(&status);
  outputer.Attach();
  // 20 << 20 is 20,971,520 bytes of filler between a recognisable start and end, so the checks
  // below can tell which parts survive the cut.
  status.ErrorText = "Write Data Error, at: Row 2\r\nCol: 0  Value: " + std::string(20 << 20, 'v') + "\r\nrefused";
  status.NotifyError();
  ASSERT_EQ(memo.Lines.size(), 1u);
  const std::string& shown = memo.Lines[0];
  // The limit covers the whole shown line, with the note about the cut included.
  EXPECT_EQ(shown.size(), LogLineBytes);
  EXPECT_EQ(shown.rfind("Write Data Error, at: Row 2\r\nCol: 0  Value: vvv", 0), 0u);
  EXPECT_NE(shown.find(" ...[cut: " + std::to_string(status.ErrorText.size()) + " bytes in all]... vvv"),
            std::string::npos);
  // The tail is nine bytes: a line break of two and the seven letters of "refused".
  EXPECT_EQ(shown.substr(shown.size() - 9), "\r\nrefused");
  const std::string log = testsupport::ReadFile(dir / "run.log");
  EXPECT_NE(log.find("] " + shown + "\r\n"), std::string::npos);
  // The log adds a 26-byte time stamp and a 2-byte line end to the cut line, well below the 64
  // allowed.
  EXPECT_LT(log.size(), shown.size() + 64);
}

// Without a memo or monitor, each event becomes a line of the log. Finish() writes the source, the
// destination and the totals as three lines, where the windowed outputer joins them into one.
TEST(SessionOutputerTest, LogOutputerLines) {
  testsupport::TempDir dir;
  TLogConvertOutputer outputer;
  outputer.SetLogFile((dir / "run.log").string());
  TConvertStatus status;
  outputer.SetConvertStatus(&status);
  outputer.Attach();
  status.TotalRows = 5;
  status.Start();
  status.ErrorText = "Write Data Error, at:  Row 1";
  status.NotifyError();
  status.Message = "notice";
  status.NotifyMessage();
  status.ConvertedRows = 4;
  status.ErrorCount = 1;
  status.SourceDesc = "From File: a.csv";
  status.DestDesc = "To Collection: c";
  status.Finish();
  const std::string log = testsupport::ReadFile(dir / "run.log");
  std::vector<std::string> lines;
  // Each pass takes the text up to the next line end and moves on by its two characters.
  // substr(26) throws if a line is shorter than the time stamp, so each line must carry one.
  for (size_t p = 0, q; (q = log.find("\r\n", p)) != std::string::npos; p = q + 2)
    lines.push_back(log.substr(p, q - p).substr(26));  // past "[yyyy-mm-dd hh:mm:ss:zzz] "
  // One error, one notice and three closing lines make five, so Start() leaves nothing in the log.
  ASSERT_EQ(lines.size(), 5u) << log;
  EXPECT_EQ(lines[0], "Write Data Error, at:  Row 1");
  EXPECT_EQ(lines[1], "notice");
  EXPECT_EQ(lines[2], "From File: a.csv");
  EXPECT_EQ(lines[3], "To Collection: c");
  EXPECT_EQ(lines[4].rfind("4 records    Elapsed: 00:00:", 0), 0u) << lines[4];
  // The expected ending is exactly 26 characters long, so the text before it, with the varying
  // time, is left out.
  EXPECT_EQ(lines[4].substr(lines[4].size() - 26), ".  1 rows can not convert.") << lines[4];
}

}  // namespace
