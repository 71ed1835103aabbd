// The converter loop with in-memory readers and writers: error limit, bad
// rows, stop, empty sources, status events and the closing steps.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "TestSupport.h"
#include "core/UConvertItem.h"
#include "core/UDebugHelper.h"
#include "core/UGridDataConverter.h"
#include "core/ULog.h"
#include "core/UOutputer.h"
#include "helpers/MemoryDataFixtures.h"

namespace {

// A convert item over a reader and writer made by the test.
class TTestConvertItem : public TConvertItem {
 public:
  // Borrows the reader and writer; the test keeps both alive for as long as the item is executed.
  // An error limit of 0 means no limit.
  TTestConvertItem(TDataReader* reader, TDataWriter* writer, int32_t errorsToAllow = 0)
      : FReader(reader), FWriter(writer), FLimit(errorsToAllow) {}
  // The base class gets its reader and writer only here. A failing Prepare is counted but throws
  // before the assignments, so the item then offers neither of them to the converter.
  void Prepare() override {
    ++PrepareCount;
    if (FailPrepare) throw ETestFailure("cannot prepare the item");
    FDataReader = FReader;
    FDataWriter = FWriter;
  }
  int32_t ErrorsToAllow() override { return FLimit; }
  int PrepareCount = 0;
  bool FailPrepare = false;

 private:
  TDataReader* FReader;
  TDataWriter* FWriter;
  int32_t FLimit;
};

// Records every status event as a short line.
struct TEventLog {
  std::vector<std::string> Events;
  // The handlers hold a pointer to this log, so it has to stay alive and in place while the status
  // raises events. Attaching before Execute is what makes the start event visible.
  void Attach(TConvertStatus& status) {
    // The numbers are taken at the moment of the event, so a TotalRows corrected later does not
    // change the recorded line.
    status.OnStart = [this](TConvertStatus& s) { Events.push_back("start " + std::to_string(s.TotalRows)); };
    status.OnEnd = [this](TConvertStatus& s) {
      Events.push_back("end " + std::to_string(s.TotalRows) + "/" + std::to_string(s.ConvertedRows));
    };
    status.OnError = [this](TConvertStatus& s) { Events.push_back("error " + s.ErrorText); };
    status.OnMessage = [this](TConvertStatus& s) { Events.push_back("message " + s.Message); };
    status.OnProgress = [this](TConvertStatus& s) {
      Events.push_back("progress " + std::to_string(s.ConvertedRows));
    };
    status.OnWarning = [this](TConvertStatus& s) { Events.push_back("warning " + s.Warning); };
  }
  // Counts the events that begin with the prefix. rfind with position 0 can match only at the
  // start of the text, and each comparison adds 0 or 1. Passing a whole event text gives a nearly
  // exact match, which still allows extra text after it.
  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& e : Events) n += e.rfind(prefix, 0) == 0;
    return n;
  }
};

// Collects the error lines of "Global" during one test.
class TErrorLines : public TLogAppender {
 public:
  // The threshold is set before the appender is added, so it never receives lines below error
  // level.
  TErrorLines() {
    SetErrorThreshold();
    TLog::GetGlobalLogger().AddAppender(this);
  }
  // Unregisters before the object is gone, since the global logger outlives the test.
  ~TErrorLines() override { TLog::GetGlobalLogger().RemoveAppender(this); }
  // Copies the text, because a string_view does not own what it points to.
  void Append(std::string_view text) override { Lines.emplace_back(text); }
  std::vector<std::string> Lines;
};

// Rows are numbered from 1 and columns from 0, like the converter's error texts. NumberedRows(2)
// gives {r1c0, r1c1} and {r2c0, r2c1}, so a value found in a message tells where it came from.
std::vector<std::vector<std::string>> NumberedRows(int n, int columns = 2) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= n; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    rows.push_back(row);
  }
  return rows;
}

// Cuts each line of the debug log down to its message. The marker is nine characters long (tab,
// the seven of "[debug]", tab), so the message starts at tab + 9. Lines without the marker are
// dropped.
std::vector<std::string> DebugLines() {
  std::vector<std::string> lines;
  for (const std::string& line : TDebugHelper::DebugLog().Lines()) {
    size_t tab = line.find("\t[debug]\t");
    if (tab != std::string::npos) lines.push_back(line.substr(tab + 9));
  }
  return lines;
}

}  // namespace

TEST(Converter, CopiesEveryRecordAndRaisesEventsInOrder) {
  testsupport::TempDir dir;
  TMemoryDataReader reader({"id", "name"}, NumberedRows(3));
  reader.BadFileName = (dir / "src_bad.txt").string();
  TMemoryDataWriter writer({"id", "name"});
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);

  // The debug log is shared by the whole process. Without clearing it, steps traced by an earlier
  // test would appear in the comparison below.
  TDebugHelper::ClearLog();
  EXPECT_TRUE(converter.Execute());

  EXPECT_EQ(writer.Written, NumberedRows(3));
  EXPECT_EQ(log.Events, (std::vector<std::string>{"start 3", "progress 1", "progress 2", "progress 3",
                                                  "end 3/3"}));
  // Exact call lists also prove that nothing ran twice: one opening, one positioning on row 1 and
  // one close for the reader, one start and one finish for the writer.
  EXPECT_EQ(writer.Calls, (std::vector<std::string>{"BeforeWork", "AfterWork"}));
  EXPECT_EQ(reader.Calls, (std::vector<std::string>{"Open", "RowCount", "GotoIndex(1)", "Close"}));
  EXPECT_EQ(converter.ConvertStatus().SourceDesc, "From Memory: 3 rows");
  EXPECT_EQ(converter.ConvertStatus().DestDesc, "To Memory");
  EXPECT_EQ(converter.LoopCount(), 3);
  EXPECT_EQ(converter.CurrentStep(), "Next");
  // The bad-rows file is prepared in the trace, yet a run without failures leaves none on disk.
  EXPECT_FALSE(std::filesystem::exists(dir / "src_bad.txt"));

  // The step trace, in order.
  std::vector<std::string> expected = {
      "TGridDataConverter.Init ConvertItem.Prepare",
      "TGridDataConverter.Init DataReader",
      "TGridDataConverter.Init DataWriter",
      "TGridDataConverter.Init BadFileCreator",
      "TGridDataConverter.SetupNeedDebugOnRecordLevel: -1",
      "TGridDataConverter.Init DataReader.Open",
      "TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen",
      "TGridDataConverter.Init BadFileCreator.StartCreate",
      "CalcTotalRows: 3",
      "TGridDataConverter.StartConvert DataWriter.BeforeWork",
      "TGridDataConverter.StartConvert DataReader.GotoIndex",
      "TGridDataConverter.StartConvert Done",
      "TGridDataConverter.EndConvert DataWriter.AfterWork",
      "TGridDataConverter.EndConvert Done"};
  // Keeps only lines that equal an expected step, so other debug output does not disturb the test.
  // Order and repetition still count: a step traced twice would make the list longer than
  // expected.
  std::vector<std::string> trace;
  for (const std::string& line : DebugLines())
    for (const std::string& step : expected)
      if (line == step) trace.push_back(line);
  EXPECT_EQ(trace, expected);
}

TEST(Converter, EmptyReader) {
  struct Case {
    int32_t reportedRows;
    int32_t totalAfter;
  };
  // A reader that claims rows but has none ends with TotalRows 0.
  for (const Case& c : std::vector<Case>{{-2, 0}, {5, 0}}) {
    TMemoryDataReader reader({"a"}, {});
    // The reader's claim is set apart from its real rows, here none. Both a negative count and a
    // claim of 5 have to end at 0.
    reader.ReportedRowCount = c.reportedRows;
    TMemoryDataWriter writer({"a"});
    TTestConvertItem item(&reader, &writer);
    TGridDataConverter converter;
    TEventLog log;
    log.Attach(converter.ConvertStatus());
    converter.SetConvertItem(&item);
    EXPECT_TRUE(converter.Execute());
    EXPECT_TRUE(writer.Written.empty());
    EXPECT_EQ(converter.ConvertStatus().ConvertedRows, 0);
    EXPECT_EQ(converter.ConvertStatus().TotalRows, c.totalAfter);
    EXPECT_EQ(log.Count("progress"), 0u);
    // The end event must already carry the corrected total, not the 5 that the reader claimed.
    EXPECT_EQ(log.Events.back(), "end 0/0");
    EXPECT_EQ(converter.LoopCount(), 0);
    EXPECT_EQ(reader.CloseCount, 1);
  }
}

TEST(Converter, ErrorLimit) {
  struct Case {
    int32_t limit;
    int records;
    int attempted;  // records that reached Write
    bool stopMessage;
  };
  const std::vector<Case> cases = {
      {0, 10, 10, false},    // no limit: every record is tried
      {-1, 10, 10, false},   // negative is no limit too
      {3, 10, 4, true},      // stops after the 4th failure
      {50, 60, 51, true},    // before the record after the 51st failure
      {5, 5, 5, false},      // the last record ends the loop before the test
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    TMemoryDataReader reader({"a", "b"}, NumberedRows(c.records));
    reader.BadFileName = (dir / "bad.txt").string();
    TMemoryDataWriter writer({"a", "b"});
    // Each write fails, so the number of attempts equals the number of errors and shows directly
    // where the loop stopped.
    writer.OnWrite = [](size_t) { throw ETestFailure("refused"); };
    TTestConvertItem item(&reader, &writer, c.limit);
    TGridDataConverter converter;
    TEventLog log;
    log.Attach(converter.ConvertStatus());
    converter.SetConvertItem(&item);
    // Reaching the error limit is a regular end of the run: Execute still answers true and does
    // not throw.
    EXPECT_TRUE(converter.Execute()) << c.limit;
    EXPECT_EQ(int(writer.Attempts), c.attempted) << c.limit;
    EXPECT_EQ(converter.ConvertStatus().ErrorCount, c.attempted) << c.limit;
    EXPECT_EQ(converter.ConvertStatus().ConvertedRows, 0) << c.limit;
    if (c.stopMessage) {
      // The text is compared exactly, including its trailing space. With limit 3 it names the
      // limit, not the 4 errors counted.
      std::string expected = "Maxinum error count (" + std::to_string(c.limit) + ") exceeded. ";
      EXPECT_EQ(converter.ConvertStatus().Message, expected);
      EXPECT_EQ(log.Count("message " + expected), 1u);
    } else {
      EXPECT_EQ(converter.ConvertStatus().Message, "");
    }
    // Every failed write went to the bad-rows file.
    std::string bad = testsupport::ReadFile(dir / "bad.txt");
    size_t lines = 0;
    // Counts CRLF pairs, stepping over both characters of each match. The reader has no header
    // flag set, so the file holds data lines only, and four failed writes mean four lines.
    for (size_t p = 0; (p = bad.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
    EXPECT_EQ(int(lines), c.attempted) << c.limit;
  }
}

TEST(Converter, FailedValueEndsTheRecordAndGoesToTheBadRows) {
  testsupport::TempDir dir;
  // The third value of record 2 carries quotes and a line break, which lets one failure check both
  // the raw error text and the escaping in the bad-rows file.
  TMemoryDataReader reader({"c0", "c1", "c2", "c3"},
                           {{"a", "b", "c", "d"}, {"e", "f", "BAD \"x\"\r\ny", "h"}, {"i", "j", "k", "l"}});
  reader.SetHasHeader(true);
  reader.BadFileName = (dir / "orders_bad.txt").string();
  TMemoryDataWriter writer({"c0", "c1", "c2", "c3"});
  std::vector<std::pair<int32_t, std::string>> setCalls;
  // The call is recorded before it may throw, so the failing column appears in the list as well.
  writer.OnSetValue = [&](int32_t i, std::string_view v) {
    setCalls.emplace_back(i, std::string(v));
    if (v.substr(0, 3) == "BAD") throw ETestFailure("not a value: " + std::string(v));
  };
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());

  // Record 2: columns 0 and 1 set, column 2 failed, column 3 never set, no write.
  EXPECT_EQ(writer.Written, (std::vector<std::vector<std::string>>{{"a", "b", "c", "d"}, {"i", "j", "k", "l"}}));
  // Record 1 used calls 0 to 3. Record 2 made three calls, 4 to 6, before it failed, so the range
  // ends at 7.
  std::vector<std::pair<int32_t, std::string>> record2(setCalls.begin() + 4, setCalls.begin() + 7);
  EXPECT_EQ(record2, (std::vector<std::pair<int32_t, std::string>>{{0, "e"}, {1, "f"}, {2, "BAD \"x\"\r\ny"}}));
  // 4 calls for record 1, 3 for the broken record 2 and 4 for record 3. A twelfth would mean
  // column 3 was set after the failure.
  EXPECT_EQ(setCalls.size(), 11u);
  EXPECT_EQ(converter.ConvertStatus().ErrorCount, 1);

  // The row counts from 1 and the column from 0, with the column name in brackets. The value
  // appears unchanged here, line break included.
  std::string errorEvent = "error Set Value Error, at  Row 2, Col: 2 [c2], Value: BAD \"x\"\r\ny\r\nnot a value: BAD \"x\"\r\ny";
  EXPECT_EQ(log.Count(errorEvent), 1u);
  // The closing notice names the bad-rows file.
  std::string notice = "error On record index 4, Please see the Bad File: " + reader.BadFileName + ".";
  EXPECT_EQ(log.Count(notice), 1u);

  std::string bad = testsupport::ReadFile(reader.BadFileName);
  // The file starts with a UTF-8 byte order mark and the header. Quotes inside a value are doubled
  // and its line break becomes one space, so a bad record stays on one line. Column 3 ("h") is
  // present although the writer never received it.
  EXPECT_EQ(bad, "\xEF\xBB\xBF\"c0\",\"c1\",\"c2\",\"c3\"\r\n\"e\",\"f\",\"BAD \"\"x\"\" y\",\"h\"\r\n");
  // No earlier bad-rows file, so no backup.
  EXPECT_FALSE(std::filesystem::exists(reader.BadFileName + ".bak"));

  // A later run without failures removes the old bad-rows file.
  writer.OnSetValue = nullptr;
  EXPECT_TRUE(converter.Execute());
  EXPECT_FALSE(std::filesystem::exists(reader.BadFileName));
  EXPECT_FALSE(std::filesystem::exists(reader.BadFileName + ".bak"));
}

TEST(Converter, FailedReadIsCountedWithoutABadRow) {
  testsupport::TempDir dir;
  TMemoryDataReader reader({"a", "b"}, NumberedRows(3));
  reader.BadFileName = (dir / "bad.txt").string();
  // The pair is row 2, column 1, as the error text below shows. Reading fails here, before the
  // writer gets that value.
  reader.FailingValues = {{2, 1}};
  TMemoryDataWriter writer({"a", "b"});
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(writer.Written.size(), 2u);
  // An unreadable record counts as an error like a refused one, and the run goes on to record 3.
  EXPECT_EQ(converter.ConvertStatus().ErrorCount, 1);
  EXPECT_EQ(log.Count("error Read Data Error, at:  Row 2\r\ncannot read column 1"), 1u);
  // The record could not be read completely, so there is no full row to store and no file appears.
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.txt"));
  // TotalRows is not adjusted when a record failed.
  EXPECT_EQ(log.Events.back(), "end 3/2");
}

TEST(Converter, FailedWritesAreTracedTwentyTimesAndLoggedFiveTimes) {
  testsupport::TempDir dir;
  // 25 failures go past both limits under test: 20 traced lines and 5 logged errors.
  TMemoryDataReader reader({"a", "b"}, NumberedRows(25));
  reader.BadFileName = (dir / "bad.txt").string();
  TMemoryDataWriter writer({"a", "b"});
  // The attempt number starts at 0, so adding 1 makes the refusal text agree with the row number.
  writer.OnWrite = [](size_t n) { throw ETestFailure("write " + std::to_string(n + 1) + " refused"); };
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);
  // Declared before Execute so that it catches the run's errors; its destructor detaches it at the
  // end of the test.
  TErrorLines errors;
  TDebugHelper::ClearLog();
  EXPECT_TRUE(converter.Execute());

  std::vector<std::string> traced;
  size_t over = 0;
  for (const std::string& line : DebugLines()) {
    // Matches the prefix up to "Row " so that the summary line, which has no row number, is
    // counted separately below.
    if (line.rfind("TGridDataConverter.ConvertOneRecord DataWriter.Write  Row ", 0) == 0) traced.push_back(line);
    if (line == "TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20") ++over;
  }
  // Must hold before front() and back() are used, as both are undefined on an empty vector.
  ASSERT_EQ(traced.size(), 20u);
  EXPECT_EQ(traced.front(), "TGridDataConverter.ConvertOneRecord DataWriter.Write  Row 1: write 1 refused");
  EXPECT_EQ(traced.back(), "TGridDataConverter.ConvertOneRecord DataWriter.Write  Row 20: write 20 refused");
  // The summary line is written once when the limit is passed, not again for failures 22 to 25.
  EXPECT_EQ(over, 1u);

  // The outputers see all 25; the error log the first five and the notice.
  EXPECT_EQ(log.Count("error Write Data Error"), 25u);
  // Five write errors plus the closing notice; a wrong count stops the test before the lines are
  // indexed.
  ASSERT_EQ(errors.Lines.size(), 6u);
  EXPECT_EQ(errors.Lines[0], "[error]\twrite 1 refused");
  EXPECT_EQ(errors.Lines[4], "[error]\twrite 5 refused");
  EXPECT_EQ(errors.Lines[5], "[error]\tPlease see the Bad File: " + reader.BadFileName + ".");
  // The notice is logged without being counted, and the counter stays at 5 even though 25 writes
  // failed.
  EXPECT_EQ(converter.LoggedErrorCount(), 5);

  // The write-error text lists every column as read, trimmed, with its length.
  std::string expected = "error Write Data Error, at:  Row 25\r\nCol: 0  Value: r25c0  Length: 5\r\n"
                         "Col: 1  Value: r25c1  Length: 5\r\n\r\nwrite 25 refused";
  EXPECT_EQ(log.Count(expected), 1u);
}

TEST(Converter, StopEndsTheLoopBeforeTheNextRecord) {
  TMemoryDataReader reader({"a"}, NumberedRows(10, 1));
  TMemoryDataWriter writer({"a"});
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  // Attempts count from 0, so the stop is requested during the third write. That record is still
  // completed, and the loop ends before the fourth.
  writer.OnWrite = [&](size_t n) {
    if (n == 2) converter.Stop();
  };
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());
  // The flag remains set after the run, so a caller can tell a stopped run from a completed one:
  // Execute answers true in both cases.
  EXPECT_TRUE(converter.IsStopped());
  EXPECT_EQ(writer.Written.size(), 3u);
  EXPECT_EQ(converter.ConvertStatus().ConvertedRows, 3);
  EXPECT_EQ(converter.ConvertStatus().TotalRows, 10);  // kept, not adjusted
  EXPECT_EQ(log.Events.back(), "end 10/3");
  // A stopped run still finishes its destination.
  EXPECT_EQ(writer.AfterWorkCount, 1);
  // The next run starts again.
  writer.OnWrite = nullptr;
  // Emptied so that the 10 rows below come from the second run alone.
  writer.Written.clear();
  EXPECT_TRUE(converter.Execute());
  // Starting again clears the earlier stop without a call from outside.
  EXPECT_FALSE(converter.IsStopped());
  EXPECT_EQ(writer.Written.size(), 10u);
}

TEST(Converter, RowCountDecidesTheEnd) {
  struct Case {
    int32_t reported;
    size_t written;
    int32_t totalAfter;
  };
  const std::vector<Case> cases = {
      {3, 3, 3},     // fewer rows claimed than there are: the loop stops past RowCount
      {50, 8, 8},    // an estimate above the truth is corrected after a clean run
  };
  for (const Case& c : cases) {
    TMemoryDataReader reader({"a"}, NumberedRows(8, 1));
    // All eight rows exist in both cases; only the reader's claim differs. With 3 claimed, the
    // last five are never written.
    reader.ReportedRowCount = c.reported;
    TMemoryDataWriter writer({"a"});
    TTestConvertItem item(&reader, &writer);
    TGridDataConverter converter;
    converter.SetConvertItem(&item);
    EXPECT_TRUE(converter.Execute());
    EXPECT_EQ(writer.Written.size(), c.written);
    EXPECT_EQ(converter.ConvertStatus().TotalRows, c.totalAfter);
  }
}

TEST(Converter, SharedDestinationIsPreparedOnceAndFinishedOnce) {
  TMemoryDataWriter writer({"a"});
  TDestOptions dest;
  // Marks the destination as used by several items. The first and last flags set in the loop then
  // decide when it is prepared and finished.
  dest.SetSharedDest(true);
  TGridDataConverter converter;
  // Owns the readers beyond a single pass, because the converter is reused and the items only
  // borrow them.
  std::vector<std::unique_ptr<TMemoryDataReader>> readers;
  for (int i = 0; i < 3; ++i) {
    readers.push_back(std::make_unique<TMemoryDataReader>(std::vector<std::string>{"a"}, NumberedRows(2, 1)));
    // The item lives for one pass only. That is enough because the next pass hands over a new item
    // before Execute runs again.
    TTestConvertItem item(readers.back().get(), &writer);
    item.SetDestOptions(&dest);
    dest.SetFirstItem(i == 0);
    dest.SetLastItem(i == 2);
    converter.SetConvertItem(&item);
    EXPECT_TRUE(converter.Execute());
    // Stays 1 through the three passes: the second and third items must not prepare the
    // destination again and so disturb rows already written.
    EXPECT_EQ(writer.BeforeWorkCount, 1);
    // 0 after the first two items and 1 after the last, which shows that finishing waits for the
    // last flag.
    EXPECT_EQ(writer.AfterWorkCount, i == 2 ? 1 : 0);
  }
  EXPECT_EQ(writer.Calls, (std::vector<std::string>{"BeforeWork", "AfterWork"}));
  // Three items of two rows each, collected in the same writer.
  EXPECT_EQ(writer.Written.size(), 6u);
}

TEST(Converter, FailingAfterWorkIsReportedThenRaisedAfterFinishing) {
  testsupport::TempDir dir;
  TMemoryDataReader reader({"a"}, NumberedRows(2, 1));
  reader.BadFileName = (dir / "bad.txt").string();
  TMemoryDataWriter writer({"a"});
  writer.FailAfterWork = true;
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);
  // Attached before the run because the failure has to reach the global error log as well as the
  // caller.
  TErrorLines errors;
  try {
    converter.Execute();
    // Reached only when nothing was thrown; a silent return would hide an unfinished destination.
    FAIL() << "Execute returned although the destination failed to finish";
  } catch (const ETestFailure& e) {
    EXPECT_EQ(e.Message(), "cannot finish the memory destination");
    // FinishConvert ran before the exception left Execute.
    EXPECT_EQ(reader.CloseCount, 1);
  }
  // Both records were converted by then, so the index stands one past them, at 3.
  EXPECT_EQ(log.Count("error On record index 3, cannot finish the memory destination"), 1u);
  // The end event reports success and must not appear when finishing failed.
  EXPECT_EQ(log.Count("end"), 0u);
  EXPECT_EQ(errors.Lines, std::vector<std::string>{"[error]\tcannot finish the memory destination"});
}

TEST(Converter, FailingBeforeWorkIsReportedAndRaised) {
  TMemoryDataReader reader({"a"}, NumberedRows(2, 1));
  TMemoryDataWriter writer({"a"});
  // Makes the writer fail after the reader was opened and its rows were counted, but before the
  // first record.
  writer.FailBeforeWork = true;
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  TEventLog log;
  log.Attach(converter.ConvertStatus());
  converter.SetConvertItem(&item);
  try {
    converter.Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "cannot prepare the memory destination");
  }
  // The complete event list: the start was already announced with 2 rows, and index 0 shows that
  // no record had begun. No end event follows.
  EXPECT_EQ(log.Events, (std::vector<std::string>{"start 2", "error On record index 0, cannot prepare the memory destination"}));
  EXPECT_TRUE(writer.Written.empty());
  // The reader was already open, so it has to be closed even though nothing was converted.
  EXPECT_EQ(reader.CloseCount, 1);
}

TEST(Converter, FailedPrepareClosesNothingOfTheEarlierItem) {
  TMemoryDataReader first({"a"}, NumberedRows(2, 1));
  TMemoryDataWriter writer({"a"});
  TGridDataConverter converter;
  TTestConvertItem item1(&first, &writer);
  converter.SetConvertItem(&item1);
  EXPECT_TRUE(converter.Execute());
  // The first run closes its reader. This count is the baseline for the check after the failed
  // run.
  EXPECT_EQ(first.CloseCount, 1);

  TMemoryDataReader second({"a"}, NumberedRows(2, 1));
  TTestConvertItem item2(&second, &writer);
  item2.FailPrepare = true;
  // Same converter, new item: the reader of the first run could still be remembered when Prepare
  // fails.
  converter.SetConvertItem(&item2);
  EXPECT_THROW(converter.Execute(), ETestFailure);
  // Still 1: the failed run must not close the earlier item's reader a second time.
  EXPECT_EQ(first.CloseCount, 1);
  // The second reader never reached the converter, so there is nothing of it to close.
  EXPECT_EQ(second.CloseCount, 0);
  // Null shows that the converter let go of the earlier reader, which keeps a later step from
  // using it by mistake.
  EXPECT_EQ(converter.DataReader(), nullptr);
}

TEST(Converter, FailedOpenStillClosesTheReader) {
  TMemoryDataReader reader({"a"}, NumberedRows(2, 1));
  // Fails inside Open, when the converter already has the reader, unlike a failed Prepare.
  reader.FailOpen = true;
  TMemoryDataWriter writer({"a"});
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  EXPECT_THROW(converter.Execute(), ETestFailure);
  // Closed once although Open never succeeded, so a reader's closing step has to cope with a
  // half-opened state.
  EXPECT_EQ(reader.CloseCount, 1);
}

TEST(Converter, WriterWithFewerColumnsFailsBeforeAnyRecord) {
  TMemoryDataReader reader({"a", "b", "c", "d", "e"}, NumberedRows(2, 5));
  // One column short: 5 are read and 4 can be written, so the fifth value would have no target.
  TMemoryDataWriter narrow({"a", "b", "c", "d"});
  TTestConvertItem item(&reader, &narrow);
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  try {
    converter.Execute();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // Only the start of the message is compared; the rest is shown if the check fails.
    EXPECT_EQ(e.Message().rfind("ReadColumnCount: 5 > WriteColumnCount: 4, ", 0), 0u) << e.Message();
  }
  EXPECT_TRUE(narrow.Written.empty());
  // A wider writer is accepted.
  TMemoryDataWriter wide({"a", "b", "c", "d", "e", "f"});
  // Reuses the reader and converter after the failed run, which also shows that the failure left
  // both usable.
  TTestConvertItem item2(&reader, &wide);
  converter.SetConvertItem(&item2);
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(wide.Written.size(), 2u);
}

TEST(Converter, ForeignExceptionsPassThrough) {
  TMemoryDataReader reader({"a"}, NumberedRows(3, 1));
  TMemoryDataWriter writer({"a"});
  // std::runtime_error stands for an error outside the application's own exception classes. Such
  // an error must not be counted as a bad record and skipped.
  writer.OnSetValue = [](int32_t, std::string_view) { throw std::runtime_error("not ours"); };
  TTestConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  EXPECT_THROW(converter.Execute(), std::runtime_error);
  // The exception leaves Execute, but the reader is closed on the way out.
  EXPECT_EQ(reader.CloseCount, 1);
  // The step keeps the place where the run broke off, whereas a completed run ends on "Next".
  EXPECT_EQ(converter.CurrentStep(), "ConvertOneRecord");
}

TEST(Converter, LoadWarningsReachTheRunLogBeforeTheFirstRecord) {
  testsupport::TempDir dir;
  TMemoryDataReader reader({"id", "name"}, NumberedRows(2));
  reader.Warnings = {"Sheet \"B\" has 1 header columns, sheet \"A\" has 2", "second warning"};
  TMemoryDataWriter writer({"id", "name"});
  // Fails the first write only, to give the log an error entry whose position can be compared with
  // the warnings. The limit of 5 lets the run continue.
  writer.OnWrite = [](size_t attempt) {
    if (attempt == 0) throw ETestFailure("cannot store the first record");
  };
  TTestConvertItem item(&reader, &writer, 5);
  TGridDataConverter converter;
  TLogConvertOutputer outputer;
  // The outputer gets its file and its status before it is attached, and it is attached before
  // Execute, because the warnings come ahead of the first record.
  outputer.SetLogFile((dir / "run.log").string());
  outputer.SetConvertStatus(&converter.ConvertStatus());
  outputer.Attach();
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());

  const std::string log = testsupport::ReadFile(dir / "run.log");
  std::vector<std::string> lines;
  // Walks the log line by line, with q at the next CRLF and p moved past it. Text after the last
  // CRLF is not looked at. Lines that do not start with "[" continue a longer entry, such as the
  // column list of a write error, and are left out.
  for (size_t p = 0, q; (q = log.find("\r\n", p)) != std::string::npos; p = q + 2) {
    const std::string line = log.substr(p, q - p);
    // Lines that begin a log entry, past "[yyyy-mm-dd hh:mm:ss:zzz] ".
    if (line.size() >= 26 && line[0] == '[') lines.push_back(line.substr(26));
  }
  // Shows the whole log on failure and protects the three indexed checks below.
  ASSERT_GE(lines.size(), 3u) << log;
  EXPECT_EQ(lines[0], "Sheet \"B\" has 1 header columns, sheet \"A\" has 2");
  EXPECT_EQ(lines[1], "second warning");
  EXPECT_EQ(lines[2].rfind("Write Data Error, at:  Row 1", 0), 0u) << lines[2];
  // The run takes the warnings out of the reader, so running the same reader again would not
  // repeat them.
  EXPECT_TRUE(reader.Warnings.empty());

  // The events: warnings first, once each, before the run starts.
  TMemoryDataReader again({"id"}, NumberedRows(1, 1));
  again.Warnings = {"w1", "w2"};
  TMemoryDataWriter sink({"id"});
  TTestConvertItem second(&again, &sink);
  TGridDataConverter plain;
  TEventLog events;
  events.Attach(plain.ConvertStatus());
  plain.SetConvertItem(&second);
  EXPECT_TRUE(plain.Execute());
  // The full list fixes the order: both warnings come before "start 1", and neither is repeated
  // later.
  EXPECT_EQ(events.Events, (std::vector<std::string>{"warning w1", "warning w2", "start 1", "progress 1",
                                                     "end 1/1"}));
}
