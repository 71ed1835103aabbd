// URL download of file sources against a local HTTP server in the test
// process: the file arrives whole or an earlier file stays as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UException.h"
#include "core/UFileDownloader.h"
#include "core/UFileSourceOptions.h"
#include "core/ULog.h"
#include "LocalHttpServer.h"

namespace fs = std::filesystem;
using testhttp::LocalHttpServer;
using testhttp::Mode;
using testhttp::Route;

namespace {

// Records what the downloader reports.
class TRecordingMonitor : public TProgressMonitor {
 public:
  // Each list keeps its own calls in order, but the order between lists is not recorded; a test
  // can ask for the last step, not whether it came before Finish.
  std::vector<int32_t> Maxes, Steps, Finishes;
  std::vector<std::string> Messages;
  int Resets = 0;
  // Runs inside Step, after the value is recorded, and so in the middle of the running download.
  // The stop test uses it to act at that moment.
  std::function<void()> OnStep;
  void SetMax(int32_t total) override { Maxes.push_back(total); }
  void Step(int32_t done) override {
    Steps.push_back(done);
    if (OnStep) OnStep();
  }
  void Finish(int32_t done) override { Finishes.push_back(done); }
  void Reset() override { ++Resets; }
  void SetNotify(const std::string&) override {}
  void SetMessage(const std::string& text) override { Messages.push_back(text); }
};

// A file source with no reader of its own: enough for the download.
class TPlainFileSourceOptions : public TFileSourceOptions {
 public:
  std::unique_ptr<TDataReader> CreateDataReader() override { return nullptr; }
  void ConfigDataReader() override {}
};

// Builds exactly n bytes that are the same on every call, so a test can compare a file with a
// fresh Body(n). The numbered rows make a lost, repeated or swapped piece visible. The last row is
// cut to fit: each of the first rows has 12 bytes, so Body(25) is two rows and the "r" of the
// third.
std::string Body(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; s.size() < n; ++i) s += "row " + std::to_string(i) + ",value\n";
  s.resize(n);
  return s;
}

// Names everything in the folder, so a temporary file left behind by a download shows up. Sorting
// is needed because directory_iterator gives no fixed order.
std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DownloadTest : public ::testing::Test {
 protected:
  // Runs before each test, so routes and the earlier file start out the same whatever another test
  // did. In a Route the status and body come first, then the way of sending, the redirect target
  // and, where given, the content type.
  void SetUp() override {
    server.Add("/data.csv", Route{200, Body(100000), Mode::Whole, ""});
    server.Add("/chunked.csv", Route{200, Body(25000), Mode::Chunked, ""});
    server.Add("/empty.csv", Route{200, "", Mode::Whole, ""});
    server.Add("/cut.csv", Route{200, Body(50000), Mode::CutMidBody, ""});
    server.Add("/moved.csv", Route{302, "", Mode::Redirect, "/data.csv"});
    server.Add("/broken.csv", Route{500, "server trouble", Mode::Whole, ""});
    // An expired export link answers with a sign-in page.
    const std::string page = "<html><body><form>Sign in</form></body></html>\n";
    // The page comes with status 200, so the status alone cannot tell it from data; the content
    // type has to.
    server.Add("/signin.csv", Route{200, page, Mode::Whole, "", "text/html; charset=utf-8"});
    server.Add("/page.xml", Route{200, page, Mode::Whole, "", "application/xhtml+xml"});
    server.Add("/upper.csv", Route{200, page, Mode::Chunked, "", "TEXT/HTML"});
    // Leads to the sign-in page by a redirect, so the type that counts is that of the final
    // answer. The error must still name the URL that was asked for.
    server.Add("/gone.csv", Route{302, "", Mode::Redirect, "/signin.csv"});
    server.Add("/typed.csv", Route{200, Body(3000), Mode::Whole, "", "text/csv"});
    server.Add("/typed.xml", Route{200, "<r><a>1</a></r>\n", Mode::Whole, "", "application/xml"});
    earlier = dir / "source.csv";
    testsupport::WriteFile(earlier, "earlier,content\n");
  }

  LocalHttpServer server;
  testsupport::TempDir dir;
  fs::path earlier;
};

TEST_F(DownloadTest, SuccessfulDownloadsReplaceTheFileWhole) {
  struct Case {
    const char* path;
    std::string expected;
    // Selects the progress scale to expect: bytes when the length is known ahead, otherwise a
    // fixed scale up to 100.
    bool sizeKnown;
  };
  const Case cases[] = {
      {"/data.csv", Body(100000), true},
      {"/chunked.csv", Body(25000), false},
      {"/moved.csv", Body(100000), true},  // redirect followed
      {"/empty.csv", "", false},
      {"/typed.csv", Body(3000), true},
      {"/typed.xml", "<r><a>1</a></r>\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The round before has replaced this file. Without the reset, a download that wrote nothing
    // could pass on older content, as /data.csv and /moved.csv deliver the same bytes.
    testsupport::WriteFile(earlier, "earlier,content\n");
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetProgressMonitor(&monitor);
    downloader.Download(server.Url(c.path), earlier.string());
    EXPECT_EQ(testsupport::ReadFile(earlier), c.expected);
    EXPECT_EQ(monitor.Resets, 1);
    // Exactly one maximum and one finish are expected, and the fatal checks protect the indexing
    // below.
    ASSERT_EQ(monitor.Maxes.size(), 1u);
    ASSERT_EQ(monitor.Finishes.size(), 1u);
    // For /data.csv this is 100000, its size in bytes; for /chunked.csv it is 100.
    const int32_t total = c.sizeKnown ? static_cast<int32_t>(c.expected.size()) : 100;
    EXPECT_EQ(monitor.Maxes[0], total);
    EXPECT_EQ(monitor.Finishes[0], total);
    ASSERT_FALSE(monitor.Messages.empty());
    EXPECT_EQ(monitor.Messages.back(), "Download Complete.");
    // With an unknown length no step is demanded, since a short body may end before one is
    // reported.
    if (c.sizeKnown) {
      ASSERT_FALSE(monitor.Steps.empty());
      EXPECT_EQ(monitor.Steps.back(), total);
    }
    for (int32_t step : monitor.Steps) {
      EXPECT_GE(step, 0);
      // Without a known length the steps stay at 95 or below, so the bar reaches 100 only through
      // Finish.
      EXPECT_LE(step, c.sizeKnown ? total : 95);
    }
    // The target must be the only file left; a partial file beside it would make the list longer.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"source.csv"});
  }
}

TEST_F(DownloadTest, UnknownLengthShowsACyclingBar) {
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetProgressMonitor(&monitor);
  // Sent in chunks, without a length ahead, and long enough for the repeated steps this test
  // needs.
  server.Add("/long-chunked.csv", Route{200, Body(400000), Mode::Chunked, ""});
  downloader.Download(server.Url("/long-chunked.csv"), earlier.string());
  ASSERT_GE(monitor.Steps.size(), 2u);
  // 5, 10, ... 95, then 85, 90, 95 over and over.
  int32_t expected = 0;
  for (int32_t step : monitor.Steps) {
    // Mirrors the bar's rule. Starting at 0, nineteen steps lead from 5 to 95; then 95 is above
    // 90, so the value falls back to 80 and the twentieth step is 85. At 90 nothing falls back,
    // and the next step is 95.
    if (expected > 90) expected = 80;
    expected += 5;
    EXPECT_EQ(step, expected);
  }
}

TEST_F(DownloadTest, FailedDownloadsLeaveTheEarlierFileAsItWas) {
  struct Case {
    std::string url;
    // Only a telling part of the message is compared, so the wording around it may change.
    std::string messagePart;
  };
  const Case cases[] = {
      {server.Url("/missing.csv"), "404"},
      {server.Url("/broken.csv"), "500"},
      {server.Url("/cut.csv"), "closed"},
      // Nothing listens on port 1.
      {"http://127.0.0.1:1/nothing.csv", "connect"},
      // Capital scheme still means TLS, which the plain server does not speak.
      {server.Url("/data.csv", "HTTPS"), "SSL"},
      // Only HTTP and HTTPS are fetched.
      {"file:///etc/hostname", "not supported"},
      // A web page is no data file: named with the URL and its type.
      {server.Url("/signin.csv"), "The URL " + server.Url("/signin.csv") + " answered with a web page (text/html; charset=utf-8)"},
      {server.Url("/page.xml"), "The URL " + server.Url("/page.xml") + " answered with a web page (application/xhtml+xml)"},
      {server.Url("/upper.csv"), "(TEXT/HTML)"},
      {server.Url("/gone.csv"), "The URL " + server.Url("/gone.csv") + " answered with a web page (text/html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    TRecordingMonitor monitor;
    TFileDownloader downloader;
    downloader.SetProgressMonitor(&monitor);
    try {
      downloader.Download(c.url, earlier.string());
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_FALSE(e.Message().empty());
      EXPECT_NE(e.Message().find(c.messagePart), std::string::npos) << e.Message();
    }
    // The file is written once in SetUp and not restored between rounds, so damage done by one
    // failure is caught in that same round.
    EXPECT_EQ(testsupport::ReadFile(earlier), "earlier,content\n");
    ASSERT_FALSE(monitor.Messages.empty());
    EXPECT_EQ(monitor.Messages.back(), "Download Failed.");
    ASSERT_FALSE(monitor.Steps.empty());
    // A failed download sets the bar back to 0 instead of leaving it where it stopped.
    EXPECT_EQ(monitor.Steps.back(), 0);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"source.csv"});
  }
  EXPECT_EQ(server.Requests("/data.csv"), 0);  // the TLS attempt never became a request
}

TEST_F(DownloadTest, AFileThatCannotBeWrittenFailsNamingIt) {
  // The folder does not exist, so the failure comes from the local side although the URL is good.
  // The message must name that folder, and the download must not create it.
  const fs::path target = dir / "no-such-folder" / "source.csv";
  TFileDownloader downloader;
  try {
    downloader.Download(server.Url("/data.csv"), target.string());
    FAIL() << "no failure";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find((dir / "no-such-folder").string()), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(DownloadTest, StopEndsTheReportAndKeepsTheEarlierFile) {
  // The body is large so that the download is still under way when the first step is reported and
  // Stop is called.
  server.Add("/big.csv", Route{200, Body(4000000), Mode::Whole, ""});
  TRecordingMonitor monitor;
  TFileDownloader downloader;
  downloader.SetProgressMonitor(&monitor);
  // Stop is called from within Download, on the downloader's own call path. The check of Stopped
  // keeps later steps from calling it again.
  monitor.OnStep = [&] {
    if (!downloader.Stopped) downloader.Stop();
  };
  try {
    downloader.Download(server.Url("/big.csv"), earlier.string());
    FAIL() << "no failure";
  } catch (const Exception& e) {
    // A stop ends in an exception as a failure does, but with its own text, so a caller can tell
    // the user's choice from an error.
    EXPECT_EQ(e.Message(), "Download Stopped.");
  }
  ASSERT_FALSE(monitor.Messages.empty());
  EXPECT_EQ(monitor.Messages.back(), "Download Stopped.");
  EXPECT_EQ(testsupport::ReadFile(earlier), "earlier,content\n");
  EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"source.csv"});
}

// The source options download in a run without windows and log to "cmdline".
TEST_F(DownloadTest, SourceOptionsDownloadBeforeTheRunAndLog) {
  TMemoryLogAppender log;
  TLog::GetLogger("cmdline").AddAppender(&log);
  struct Case {
    const char* path;
    bool ok;
  };
  for (const Case& c : {Case{"/data.csv", true}, Case{"/missing.csv", false}}) {
    SCOPED_TRACE(c.path);
    // Drops the lines of the round before, because the count below must cover one download only.
    log.Clear();
    testsupport::WriteFile(earlier, "earlier,content\n");
    TPlainFileSourceOptions options;
    options.SetSourceFile(earlier.string());
    options.SetSourceParam("URL", server.Url(c.path));
    if (c.ok) {
      // This call performs the download; the options need only the file and the URL to be set
      // before it.
      options.DoBeforePrepareConvert();
      EXPECT_EQ(testsupport::ReadFile(earlier), Body(100000));
    } else {
      try {
        options.DoBeforePrepareConvert();
        ADD_FAILURE() << "no failure";
      } catch (const Exception& e) {
        // rfind with position 0 tests for a prefix. The options put their own words in front, and
        // the cause, here the 404, must remain in the message.
        EXPECT_EQ(e.Message().rfind("Download exception: ", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("404"), std::string::npos) << e.Message();
      }
      EXPECT_EQ(testsupport::ReadFile(earlier), "earlier,content\n");
    }
    std::vector<std::string> lines = log.Lines();
    // The same four lines are expected in both rounds, so "End download" is logged after a failure
    // too.
    std::vector<std::string> expected = {"Start download", "From " + server.Url(c.path),
                                         "To " + earlier.string(), "End download"};
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find("[info]\t" + expected[i]), std::string::npos) << lines[i];
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"source.csv"});
  }
  // The logger was handed the address of a local object, so it must let go of it before that
  // object is destroyed.
  TLog::GetLogger("cmdline").RemoveAppender(&log);
}

TEST_F(DownloadTest, AFileSourceWithoutUrlDownloadsNothing) {
  TPlainFileSourceOptions options;
  options.SetSourceFile(earlier.string());
  // Without a URL this returns normally and leaves the local file alone.
  options.DoBeforePrepareConvert();
  EXPECT_EQ(testsupport::ReadFile(earlier), "earlier,content\n");
}

}  // namespace
