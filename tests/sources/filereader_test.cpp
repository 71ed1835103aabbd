// The file reader base: file checks, bad-rows file names, the one-time file
// description and the line-count cache.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UDebugHelper.h"
#include "core/UException.h"
#include "helpers/TextFixtures.h"
#include "platform/UDebugOutput.h"
#include "sources/UFileReader.h"

namespace {

// A file reader with nothing to read: the base's own behaviour.
class PlainFileReader : public TFileReader {
 public:
  // Answers NeedCountLines. Set it before SetFileName, as the noCount case does; with false,
  // LineCount gives 0.
  bool Counting = true;
  void Open() override { LogFileInfo(); }
  void Close() override {}
  void GotoIndex(int32_t) override {}
  bool HasNext() override { return false; }
  void Next() override {}
  std::string ColumnName(int32_t) override { return std::string(); }
  std::string_view ColumnValue(int32_t) override { return std::string_view(); }
  int32_t RowCount() override { return 0; }
  int32_t ColumnCount() override { return 0; }
  bool NeedCountLines() override { return Counting; }
  // Puts the name straight into the base's field, past the checks of SetFileName, so names of
  // files that do not exist can be tried.
  void SetRawFileName(const std::string& name) { FFileName = name; }
};

// Counts the "CountFileLine Start" debugger strings while it lives.
class CountWatcher {
 public:
  // The hook captures this, so a watcher must stay at the address where it was built. The
  // destructor sets a null hook rather than putting back an earlier one, so two watchers must not
  // overlap.
  CountWatcher() {
    SetDebugOutputHook([this](std::string_view text) {
      // With position 0, rfind tests only the start of the text. The prefix is 20 characters long,
      // so substr(20) keeps just what follows it.
      if (text.rfind("CountFileLine Start ", 0) == 0) Starts.emplace_back(text.substr(20));
    });
  }
  ~CountWatcher() { SetDebugOutputHook(nullptr); }
  std::vector<std::string> Starts;
};

// Call it after writing the file, because a write moves the time again. A failed ASSERT_EQ leaves
// only this helper; the calling test goes on.
void SetModifiedTime(const std::string& file, time_t seconds, long nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = seconds;
  times[0].tv_nsec = nanoseconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

TEST(FileReader, SetFileNameChecksTheFile) {
  testsupport::TempDir dir;
  PlainFileReader reader;
  std::string good = (dir / "good.csv").string();
  // The last line has no break and still counts, hence 3.
  fixtures::Write(good, "a\nb\nc");
  reader.SetFileName(good);
  EXPECT_EQ(reader.FileName(), good);
  EXPECT_EQ(reader.LineCount(), 3);
  EXPECT_EQ(reader.GetDesc(), "From File: " + good);

  std::string missing = (dir / "missing.csv").string();
  std::string empty = (dir / "empty.csv").string();
  fixtures::Write(empty, "");
  try {
    reader.SetFileName(missing);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find file: " + missing);
  }
  try {
    reader.SetFileName(empty);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The file is empty: " + empty);
  }
  // The previous file and count stay.
  EXPECT_EQ(reader.FileName(), good);
  EXPECT_EQ(reader.LineCount(), 3);

  PlainFileReader noCount;
  noCount.Counting = false;
  noCount.SetFileName(good);
  EXPECT_EQ(noCount.LineCount(), 0);
}

TEST(FileReader, BadRowsFileNames) {
  struct Case {
    const char* Source;
    const char* Bad;
  };
  // A .txt source gets a .csv name, a .csv source a .txt name, and both workbook types get .csv.
  // Anything else falls back to .txt, including ORDERS.TXT, as the extension is compared by case.
  // In /data/v1.2/noext the dot belongs to the folder, so the suffix goes to the end of the name.
  const Case cases[] = {
      {"/data/orders.txt", "/data/orders_bad.csv"},
      {"/data/orders.csv", "/data/orders_bad.txt"},
      {"/data/ORDERS.TXT", "/data/ORDERS_bad.txt"},
      {"/data/book.xls", "/data/book_bad.csv"},
      {"/data/book.xlsx", "/data/book_bad.csv"},
      {"/data/feed.json", "/data/feed_bad.txt"},
      {"/data/v1.2/noext", "/data/v1.2/noext_bad.txt"},
  };
  for (const Case& c : cases) {
    PlainFileReader reader;
    reader.SetRawFileName(c.Source);
    EXPECT_EQ(reader.GetBadFileName(), c.Bad) << c.Source;
  }
}

TEST(FileReader, DescribesEachFileOnce) {
  testsupport::TempDir dir;
  std::string file = (dir / "Described.csv").string();
  std::string sameButCase = (dir / "described.csv").string();
  fixtures::Write(file, "x,y\n1,2\n");
  fixtures::Write(sameButCase, "x\n");
  // The log is shared by the whole process, so text left by earlier tests could satisfy or break
  // the searches below.
  TDebugHelper::ClearLog();
  // Three separate readers show that the memory of described files outlives a single reader
  // object.
  PlainFileReader first, second, third;
  first.SetFileName(file);
  first.Open();
  second.SetFileName(file);
  second.Open();
  third.SetFileName(sameButCase);
  third.Open();
  std::string log = TDebugHelper::GetLogText();
  EXPECT_NE(log.find("2 lines"), std::string::npos) << log;
  EXPECT_NE(log.find("8 Bytes"), std::string::npos) << log;
  EXPECT_NE(log.find("x,y\r\n1,2\r\n"), std::string::npos) << log;  // the preview
  // The tab before and the line break after the path make this match the whole entry, not a
  // mention inside other text.
  size_t firstAt = log.find("\t" + file + "\r\n");
  ASSERT_NE(firstAt, std::string::npos) << log;
  // Searching from one past the first hit finds a second entry only if the second reader logged
  // one.
  EXPECT_EQ(log.find("\t" + file + "\r\n", firstAt + 1), std::string::npos) << "described twice";
  EXPECT_NE(log.find("\t" + sameButCase + "\r\n"), std::string::npos) << "paths differing in case are two files";
}

TEST(FileLineCountCache, CountsOnceUntilTheFileChanges) {
  testsupport::TempDir dir;
  std::string file = (dir / "cache.csv").string();
  fixtures::Write(file, "1\n2\n3\n");
  // A fixed time lets the later steps change either the time or the size while the other stays
  // equal.
  SetModifiedTime(file, 1700000000, 100);
  CountWatcher watcher;
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 3);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 3);
  EXPECT_EQ(watcher.Starts.size(), 1u);

  // Same size, a time that differs in nanoseconds only: counted again.
  fixtures::Write(file, "1\n2\n\n\n");
  // Both contents are 6 bytes long and the seconds agree, so only the step from 100 to 200
  // nanoseconds tells them apart. The two empty lines at the end count, which makes 4.
  SetModifiedTime(file, 1700000000, 200);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 4);
  EXPECT_EQ(watcher.Starts.size(), 2u);

  // Same time, another size: counted again.
  fixtures::Write(file, "1\n");
  SetModifiedTime(file, 1700000000, 200);
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 1);
  EXPECT_EQ(watcher.Starts.size(), 3u);

  // The exact path is the key.
  std::string other = (dir / "Cache.csv").string();
  fixtures::Write(other, "a\nb\n");
  EXPECT_EQ(TFileLineCountCache::GetLineCount(other), 2);
  // The entry for the first path is still valid after the other path was counted, so only one new
  // start is added, from 3 to 4.
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 1);
  EXPECT_EQ(watcher.Starts.size(), 4u);
}

TEST(FileLineCountCache, AFailedCountIsNotKept) {
  testsupport::TempDir dir;
  std::string file = (dir / "locked.csv").string();
  fixtures::Write(file, "1\n2\n");
  if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not stop root";
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  CountWatcher watcher;
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  // chmod changes neither size nor modification time, so a stored 0 would still look current here.
  // The result 2 and the second start prove that the failed count was dropped.
  EXPECT_EQ(TFileLineCountCache::GetLineCount(file), 2);
  EXPECT_EQ(watcher.Starts.size(), 2u);
}

}  // namespace
