// Running sessions with the delimited-text reader into in-memory
// collections: the run's output lines, item statuses and summary, shared and
// per-item destinations, stopping, the row window and the bad-rows file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TestSupport.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UGridDataConverter.h"
#include "core/URunStop.h"
#include "core/USysUtils.h"
#include "helpers/SessionFixtures.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/framework/model/UNToNItemMapOptions.h"

namespace {

// Fixture that runs whole sessions through a real executor. Sessions are locals of the tests while
// the executor and both outputers are members, so the executor is handed plain pointers and a
// session has to stay alive for the length of Run. What the destinations wrote is read back from
// TTestStore, which is static and so is shared by all fixtures in the process.
class SessionExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment comes first: it registers the classes and points the folders into the
    // temporary directory, and the factory and the sessions built afterwards depend on both.
    SetUpSessionTestEnvironment(dir.path());
    in = dir / "in";
    std::filesystem::create_directories(in);
    factory.AfterConstruction();
  }

  // Builds a session from three registered type names. The caller owns the result, and the helpers
  // below cast its options with static_cast, so the names passed here decide whether those casts
  // are valid.
  std::unique_ptr<TConvertSession> Session(const std::string& convertType, const std::string& source,
                                           const std::string& dest) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = convertType;
    options->SourceType = source;
    options->DestType = dest;
    return factory.NewSession(std::move(options));
  }
  // Many-file variant: the source type is fixed to "CsvSet", whose choice options must be
  // TTestFolderChoiceOptions for the unchecked cast to hold. Only the folder is set, so the items
  // are whatever files the folder contains.
  std::unique_ptr<TConvertSession> FolderSession(const std::string& convertType, const std::string& dest) {
    auto session = Session(convertType, "CsvSet", dest);
    auto* set = static_cast<TNItemSourceSetOptions*>(session->SourceSetOptions());
    static_cast<TTestFolderChoiceOptions*>(set->ChoiceOptions())->SourceFolder = in.string();
    return session;
  }
  // One-row files a, b and c in the folder, listed in that order, into
  // collections of the database "shop".
  std::unique_ptr<TConvertSession> ThreeFilesToCollectionSet() {
    // The files are written before the session is made and before the item map gets its names.
    // Each has one data row, so a collection with one row proves that its item ran exactly once.
    for (const char* name : {"a", "b", "c"}) WriteCsv(in / (std::string(name) + ".csv"), {"1,x"});
    auto session = FolderSession("FileSetToMongoCollectionSet", "MongoCollectionSet");
    auto* destSet = static_cast<TNItemDestSetOptions*>(session->DestSetOptions());
    static_cast<TTestCollectionsContainOptions*>(destSet->ContainOptions())->Database = "shop";
    // The map takes bare names without a folder. TTestFolderChoiceOptions::ToFileName puts the
    // source folder in front of a name that has no slash, so "b.csv" becomes the path of b.csv
    // below in.
    ItemMap(*session)->SourceColumnOptions()->SetItemNames({"a.csv", "b.csv", "c.csv"});
    return session;
  }
  static TNToNItemMapOptions* ItemMap(TConvertSession& session) {
    return static_cast<TNToNItemMapOptions*>(session.ItemMapOptions());
  }
  // Returns a reference into the session's own destination options, so it is valid only as long as
  // the session is.
  TTestCollectionDestOptions& Dest(TConvertSession& session) {
    return static_cast<TTestCollectionDestOptions&>(*session.DestSetOptions()->DestOptions());
  }
  // Connects the session and both recorders, then runs. The result tells whether the run was
  // carried through, not whether the items succeeded: tests below expect true with failed items.
  // Lines and Calls are not cleared here, so a test that runs twice and counts output must clear
  // them itself.
  bool Run(TConvertSession& session) {
    executor.SetSession(&session);
    executor.SetOutputer(&outputer);
    executor.SetBatchOutputer(&batch);
    return executor.Execute();
  }

  // Declared first and therefore destroyed last, after the executor and outputers that work with
  // files below it.
  testsupport::TempDir dir;
  std::filesystem::path in;
  TTestProductFactory factory;
  TConvertSessionExecutor executor;
  TRecordingOutputer outputer;
  TRecordingBatchOutputer batch;
};

// The middle item fails while it is being configured, before its reader or writer does any work.
// The run must go on to c.csv, and the totals must leave b.csv out: 2 rows from a plus 3 from c
// give 5.
TEST_F(SessionExecutorTest, ThreeItemsWhereTheSecondFailsInConfigOne) {
  WriteCsv(in / "a.csv", {"1,ann", "2,bob"});
  WriteCsv(in / "b.csv", {"3,cid"});
  WriteCsv(in / "c.csv", {"4,dan", "5,eve", "6,fay"});
  auto session = FolderSession("FileSetToMongoCollection", "MongoCollection");
  Dest(*session).Collection = "people";
  Dest(*session).LoadType = "Replace";
  // The run log named like the second source file, spelled another way.
  std::filesystem::create_directories(in / "sub");
  // The folder "sub" was created so that this path really resolves to b.csv. Its text differs from
  // the source path, so a plain string comparison would miss the match.
  session->ConvertMiscOptions()->LogFile = (in / "sub" / ".." / "b.csv").string();
  const std::string runLog = (dir / "run.log").string();
  // This is the file the outputer writes to. It is separate from the LogFile option above, which
  // is there only to provoke the refusal.
  outputer.SetLogFile(runLog);

  EXPECT_TRUE(Run(*session));
  const std::string a = (in / "a.csv").string(), b = (in / "b.csv").string(), c = (in / "c.csv").string();
  const std::vector<std::string> expected = {
      "Start Convert",
      "From File: " + a,
      "To Collection: people",
      "2 records    Elapsed: T",
      "Convert Failed",
      "ConvertSessionExecutor.Convert ConvertSession.ConfigOne(1) Exception",
      "Log File can not set to Source Data File.",
      "From File: " + c,
      "To Collection: people",
      "3 records    Elapsed: T",
      "Total Convert Records: 5",
      "End Convert",
      "Total 3 files",
      "Converted 3 files",
      "Succeeded 2 files",
      "Failed (partly) 1 files",
      "Failed (partly) files:",
      b,
  };
  // "Converted 3 files" counts the failed item too: 2 succeeded and 1 failed. The elapsed times
  // vary from run to run, hence the comparison on normalized lines.
  EXPECT_EQ(outputer.Normalized(), expected);
  // The failed item reports a status and a destination but no "rows" call, whereas the successful
  // ones report all three.
  EXPECT_EQ(batch.Calls, (std::vector<std::string>{"reset", "count 3",
                                                     "item a.csv", "status Success", "rows 2", "dest people",
                                                     "item b.csv", "status Failed", "dest people",
                                                     "item c.csv", "status Success", "rows 3", "dest people",
                                                     "total 5"}));
  // One shared destination: prepared by the first item, finished by the last.
  const TTestCollection& people = TTestStore::Collections()["people"];
  EXPECT_EQ(people.Rows.size(), 5u);
  EXPECT_EQ(people.BeforeWorkCount, 1);
  // LoadType "Replace" drops the old content once for the run. A drop for each item would lose the
  // rows of a.csv when c.csv starts.
  EXPECT_EQ(people.DropCount, 1);
  EXPECT_EQ(people.AfterWorkCount, 1);
  // The source file is untouched; the run log holds every line.
  EXPECT_EQ(testsupport::ReadFile(b), "id,name\r\n3,cid\r\n");
  const std::string log = testsupport::ReadFile(runLog);
  EXPECT_NE(log.find("] Log File can not set to Source Data File.\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] Failed (partly) files:\r\n"), std::string::npos) << log;
  // The source set hears of the succeeded items.
  auto* choice = static_cast<TTestFolderChoiceOptions*>(
      static_cast<TNItemSourceSetOptions*>(session->SourceSetOptions())->ChoiceOptions());
  // AfterConvert receives full paths rather than the bare item names, and the failed b.csv is not
  // among them.
  EXPECT_EQ(choice->Succeeded, (TStringList{a, c}));
}

TEST_F(SessionExecutorTest, ManyToOneWhoseFirstItemFailsStillReplacesOnce) {
  struct Case {
    std::string name;
    bool logFileIsFirstSource;  // else the row window starts beyond the first file
  } cases[] = {{"fails in ConfigOne", true}, {"fails in the converter", false}};
  for (const Case& c : cases) {
    TTestStore::Clear();
    std::filesystem::remove_all(in);
    std::filesystem::create_directories(in);
    WriteCsv(in / "a.csv", {"1,ann"});
    WriteCsv(in / "b.csv", {"2,bob", "3,cid"});
    WriteCsv(in / "c.csv", {"4,dan", "5,eve"});
    // A row from an earlier load. If the replace were skipped, "old" would show up among the ids
    // compared below.
    TTestStore::Collections()["people"].Rows = {{"old", "row"}};
    auto session = FolderSession("FileSetToMongoCollection", "MongoCollection");
    Dest(*session).Collection = "people";
    Dest(*session).LoadType = "Replace";
    if (c.logFileIsFirstSource) {
      session->ConvertMiscOptions()->LogFile = (in / "a.csv").string();
    } else {
      session->ConvertRowsSelectOptions()->LoadRowsType = "part";
      // Skipping 1 row uses up the only row of a.csv, so that item fails in the converter. The
      // window applies to each file by itself: b.csv loses row 2 and keeps 3, c.csv loses 4 and
      // keeps 5.
      session->ConvertRowsSelectOptions()->SkipRows = 1;
      session->ConvertRowsSelectOptions()->LoadRows = 10;
    }
    // The recorder is shared by both cases, and without this the summary line of the first case
    // would satisfy the check in the second.
    outputer.Lines.clear();
    EXPECT_TRUE(Run(*session)) << c.name;
    const TTestCollection& people = TTestStore::Collections()["people"];
    EXPECT_EQ(people.DropCount, 1) << c.name;
    EXPECT_EQ(people.BeforeWorkCount, 1) << c.name;
    EXPECT_EQ(people.AfterWorkCount, 1) << c.name;
    std::vector<std::string> ids;
    for (const auto& row : people.Rows) ids.push_back(row.at(0));
    EXPECT_EQ(ids, c.logFileIsFirstSource ? (std::vector<std::string>{"2", "3", "4", "5"})
                                          : (std::vector<std::string>{"3", "5"}))
        << c.name;
    const auto lines = outputer.Normalized();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed (partly) 1 files"), lines.end()) << c.name;
  }
}

TEST_F(SessionExecutorTest, AnItemThatFailsBeforeItsFileIsSetIsNamedInTheSummary) {
  // The second item's file went away after the session was made: its item
  // fails before the source options take its file, and the summary names
  // that file, not the first item's.
  auto session = ThreeFilesToCollectionSet();
  // "To Be Created" is a placeholder, not a collection name. The run replaces it with a name made
  // from the source, so a.csv goes to collection "a".
  for (auto& item : ItemMap(*session)->Items()) item->DestName = "To Be Created";
  std::filesystem::remove(in / "b.csv");
  EXPECT_TRUE(Run(*session));
  const auto lines = outputer.Normalized();
  const std::vector<std::string> expected = {"Failed (partly) 1 files", "Failed (partly) files:",
                                             (in / "b.csv").string()};
  // std::search wants the three lines next to each other and in this order, so the path checked is
  // the one listed under the failure heading and not a mention elsewhere in the output.
  EXPECT_NE(std::search(lines.begin(), lines.end(), expected.begin(), expected.end()), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Can not find file: " + (in / "b.csv").string()), lines.end());
  EXPECT_EQ(TTestStore::Collections()["a"].Rows.size(), 1u);
  EXPECT_EQ(TTestStore::Collections()["c"].Rows.size(), 1u);
}

TEST_F(SessionExecutorTest, FailuresOfAnyKindFailOnlyTheirItem) {
  auto session = ThreeFilesToCollectionSet();
  auto* map = ItemMap(*session);
  for (auto& item : map->Items()) item->DestName = "To Be Created";
  // a: the sharing violation of a locked file; b: a fault outside our own
  // exceptions; c: fine.
  TTestStore::OnConfig() = [](const std::string& collection) {
    if (collection == "a") throw EInOutError(" I/O error 32 ");
  };
  // std::out_of_range is not derived from the library's Exception. It shows that the executor also
  // confines standard exceptions to the item that raised them.
  TTestStore::OnWrite() = [](const std::string& collection, size_t) {
    if (collection == "b") throw std::out_of_range("vector index");
  };
  EXPECT_TRUE(Run(*session));
  const auto lines = outputer.Normalized();
  const std::vector<std::string> failures[] = {
      {"Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception", " I/O error 32 ",
       "Please close data file if it is opened in other application."},
      {"Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception", "vector index"},
  };
  for (const auto& expected : failures) {
    auto at = std::search(lines.begin(), lines.end(), expected.begin(), expected.end());
    EXPECT_NE(at, lines.end()) << expected[2];
  }
  // The advice to close the file belongs to the sharing violation of item a alone; the fault of
  // item b must not bring it up a second time.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Please close data file if it is opened in other application."), 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Succeeded 1 files"), lines.end());
  EXPECT_EQ(TTestStore::Collections()["c"].Rows.size(), 1u);
  EXPECT_EQ(std::count(batch.Calls.begin(), batch.Calls.end(), "status Failed"), 2);
}

// A single item ends with "End Convert" and no file counts after it. The writer refuses the text
// "BAD", so 2 of the 3 rows are stored and the item counts as partly done rather than failed.
TEST_F(SessionExecutorTest, OneItemRunHasNoSummary) {
  WriteCsv(in / "a.csv", {"1,ann", "2,BAD", "3,cid"});
  auto session = Session("FileToMongoCollection", "Csv", "MongoCollection");
  session->SourceSetOptions()->SourceOptions()->SetDataFile((in / "a.csv").string());
  Dest(*session).Collection = "one";
  EXPECT_TRUE(Run(*session));
  const std::vector<std::string> lines = outputer.Normalized();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "Start Convert");
  EXPECT_EQ(lines[lines.size() - 3], "2 records    Elapsed: T.  1 rows can not convert.");
  EXPECT_EQ(lines[lines.size() - 2], "Total Convert Records: 2");
  EXPECT_EQ(lines.back(), "End Convert");
  // Index 3 follows "reset", "count" and "item", so it is the status of the only item.
  EXPECT_EQ(batch.Calls[3], "status Partly");
  // A ".csv" source gets a "_bad.txt" file.
  EXPECT_EQ(testsupport::ReadFile(in / "a_bad.txt"), "\xEF\xBB\xBF\"id\",\"name\"\r\n\"2\",\"BAD\"\r\n");
}

TEST_F(SessionExecutorTest, ManyToManyWithIncludedItemsAndNewDestinations) {
  auto session = ThreeFilesToCollectionSet();
  auto* map = ItemMap(*session);
  // Lower case here and mixed case in other tests: the placeholder is recognised either way.
  map->Items()[0]->DestName = "to be created";
  map->Items()[1]->Include = false;
  map->Items()[2]->DestName = "coll_c";
  // Only included items count. From here on index 0 means a.csv and index 1 means c.csv, although
  // c.csv sits at position 2 of the map.
  EXPECT_EQ(session->ItemCount(), 2);

  EXPECT_TRUE(Run(*session));
  EXPECT_EQ(TTestStore::Collections()["a"].Rows.size(), 1u);
  EXPECT_EQ(TTestStore::Collections()["coll_c"].Rows.size(), 1u);
  EXPECT_EQ(TTestStore::Collections().count("b"), 0u);
  EXPECT_EQ(map->Items()[0]->DestName, "a");  // the name that was used
  EXPECT_TRUE(session->DestSetOptions()->DestOptions()->ItemConfigured());
  auto* dest = static_cast<TTestItemMapDestColumnOptions*>(map->DestColumnOptions());
  // PrepareItem is called for the included items only, and also for c.csv, whose destination
  // already had a name.
  EXPECT_EQ(dest->Prepared, (std::vector<std::string>{"a.csv", "c.csv"}));
  EXPECT_EQ(dest->RunsStarted, 1);
  const auto lines = outputer.Normalized();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Succeeded 2 files"), lines.end());
  // Index 5 follows "reset", "count", "item", "status" and "rows". The batch view gets the name
  // actually used, not the placeholder.
  EXPECT_EQ(batch.Calls[5], "dest a");

  try {
    // Two items are included, so 0 and 1 are the valid indexes and 2 is the first one out of
    // range.
    map->ConfigOne(2);
    FAIL() << "a third included item";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TNToNItemMapOptions.GetOriginIndex(2)");
  }
  EXPECT_EQ(dest->RunsStarted, 1);
  // A run whose first item can not be configured has started all the same.
  map->Items()[0]->SourceName = "gone.csv";
  // Configuring index 0 is what starts a run, and StartRun comes before the source is looked up.
  // The count therefore rises to 2 although the call throws, while the failed index 2 above left
  // it at 1.
  EXPECT_THROW(map->ConfigOne(0), Exception);
  EXPECT_EQ(dest->RunsStarted, 2);
}

TEST_F(SessionExecutorTest, StopDuringTheSecondItem) {
  for (const char* name : {"a", "b", "c"}) WriteCsv(in / (std::string(name) + ".csv"), {"1,x", "2,y", "3,z"});
  auto session = FolderSession("FileSetToMongoCollection", "MongoCollection");
  Dest(*session).Collection = "all";
  TTestStore::OnWrite() = [&](const std::string&, size_t row) {
    // Rows are numbered from 0 across the shared collection: a.csv stores 0 to 2, so row 4 is the
    // second row of b.csv. The hook runs before the row is stored and the stop acts between rows,
    // so row 4 is still written and 3 + 2 = 5 rows remain.
    if (row == 4) executor.Stop();
  };
  EXPECT_TRUE(Run(*session));
  const auto lines = outputer.Normalized();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Stopped"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Converted 2 files"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Failed (partly) 1 files"), lines.end());
  EXPECT_EQ(TTestStore::Collections()["all"].Rows.size(), 5u);
  EXPECT_EQ(std::count(batch.Calls.begin(), batch.Calls.end(), "status Partly"), 1);
  EXPECT_EQ(std::count(batch.Calls.begin(), batch.Calls.end(), "item c.csv"), 0);
  // The next run starts normally.
  TTestStore::OnWrite() = nullptr;
  outputer.Lines.clear();
  EXPECT_TRUE(Run(*session));
  // The default load type appends: the 5 rows of the stopped run stay and the full run adds 3
  // files of 3 rows, giving 14.
  EXPECT_EQ(TTestStore::Collections()["all"].Rows.size(), 14u);
}

// A stop request from outside (what a signal to a command-line run makes) is
// acted on through the executor's Stop, between rows and between items: the
// run ends as with the Stop button, and once the request is gone the next
// run starts normally.
TEST_F(SessionExecutorTest, AStopRequestStopsTheRunLikeStop) {
  for (const char* name : {"a", "b", "c"}) WriteCsv(in / (std::string(name) + ".csv"), {"1,x", "2,y", "3,z"});
  auto session = FolderSession("FileSetToMongoCollection", "MongoCollection");
  Dest(*session).Collection = "all";
  struct Case {
    const char* Name;
    size_t RequestAtRow;  // 0: before the run
    const char* Converted;
    size_t Rows;
  };
  const Case cases[] = {{"during the second item", 4, "Converted 2 files", 5},
                        {"before the run", 0, "Converted 0 files", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestStore::Collections().clear();
    outputer.Lines.clear();
    batch.Calls.clear();
    ClearRunStopRequest();
    // With the request already pending the run converts nothing, so the hook below, which would
    // match row 0, is not reached in this case.
    if (c.RequestAtRow == 0) RequestRunStop();
    TTestStore::OnWrite() = [&](const std::string&, size_t row) {
      if (row == c.RequestAtRow) RequestRunStop();
    };
    {
      // The action ties a pending request to the executor's Stop only for this scope, so the
      // callback is gone before the results are checked.
      TRunStopAction action([this] { executor.Stop(); });
      EXPECT_TRUE(Run(*session));
    }
    const auto lines = outputer.Normalized();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Stopped"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.Converted), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "End Convert"), lines.end());
    EXPECT_EQ(TTestStore::Collections()["all"].Rows.size(), c.Rows);
    EXPECT_EQ(std::count(batch.Calls.begin(), batch.Calls.end(), "item c.csv"), 0);
  }
  TTestStore::OnWrite() = nullptr;
  // The last case leaves its request pending; it is cleared so that it can't carry over into the
  // run below.
  ClearRunStopRequest();
  outputer.Lines.clear();
  TTestStore::Collections().clear();
  EXPECT_TRUE(Run(*session));
  // The store was emptied first, so a full run gives 3 files of 3 rows, which is 9.
  EXPECT_EQ(TTestStore::Collections()["all"].Rows.size(), 9u);
}

TEST_F(SessionExecutorTest, RowWindowOverAHundredRecords) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 100; ++i) rows.push_back(std::to_string(i) + ",n" + std::to_string(i));
  WriteCsv(in / "big.csv", rows);
  auto session = Session("FileToMongoCollection", "Csv", "MongoCollection");
  session->SourceSetOptions()->SourceOptions()->SetDataFile((in / "big.csv").string());
  Dest(*session).Collection = "window";
  session->ConvertRowsSelectOptions()->LoadRowsType = "Part";
  session->ConvertRowsSelectOptions()->SkipRows = 10;
  session->ConvertRowsSelectOptions()->LoadRows = 5;
  EXPECT_TRUE(Run(*session));
  std::vector<std::string> ids;
  for (const auto& row : TTestStore::Collections()["window"].Rows) ids.push_back(row.at(0));
  // Skipping 10 of the rows numbered from 1 makes 11 the first id, and loading 5 ends the window
  // at 15.
  EXPECT_EQ(ids, (std::vector<std::string>{"11", "12", "13", "14", "15"}));

  // The boundary case: skipping exactly as many rows as there are is already an error, not an
  // empty load. The run itself still returns true.
  session->ConvertRowsSelectOptions()->SkipRows = 100;
  outputer.Lines.clear();
  EXPECT_TRUE(Run(*session));
  const auto lines = outputer.Normalized();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error: Skip rows (100) >= Total rows (100)"), lines.end());
}

TEST_F(SessionExecutorTest, BadRowsFileOfARunAndItsBackupAfterTheNext) {
  // Row 3 reads say "BAD" once its doubled quotes are undone. It contains the text but is not
  // equal to it, so the writer accepts it and only row 2 is refused.
  testsupport::WriteFile(in / "orders.txt", "id,note\r\n1,fine\r\n2,BAD\r\n3,\"say \"\"BAD\"\"\"\r\n");
  auto session = Session("FileToMongoCollection", "Txt", "MongoCollection");
  session->SourceSetOptions()->SourceOptions()->SetDataFile((in / "orders.txt").string());
  Dest(*session).Collection = "orders";
  EXPECT_TRUE(Run(*session));
  // A ".txt" source gets a "_bad.csv" file, the reverse of the ".csv" case tested above.
  const std::string bad = (in / "orders_bad.csv").string();
  const std::string first = "\xEF\xBB\xBF\"id\",\"note\"\r\n\"2\",\"BAD\"\r\n";
  EXPECT_EQ(testsupport::ReadFile(bad), first);
  EXPECT_FALSE(std::filesystem::exists(bad + ".bak"));
  const auto lines = outputer.Normalized();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "On record index 4, Please see the Bad File: " + bad + "."),
            lines.end());

  testsupport::WriteFile(in / "orders.txt", "id,note\r\n1,BAD\r\n");
  EXPECT_TRUE(Run(*session));
  EXPECT_EQ(testsupport::ReadFile(bad), "\xEF\xBB\xBF\"id\",\"note\"\r\n\"1\",\"BAD\"\r\n");
  // The second run keeps the earlier bad-rows file under ".bak" and writes a new one, instead of
  // appending to it.
  EXPECT_EQ(testsupport::ReadFile(bad + ".bak"), first);
}

TEST_F(SessionExecutorTest, AnOutputerWithoutStatusEventsEndsTheRun) {
  // Derives from TOutputer directly and so lacks what the executor needs from a status-aware
  // outputer. The failed cast is reported as a line through Output and Execute returns false,
  // before "Start Convert" is written.
  struct TPlainOutputer : TOutputer {
    std::vector<std::string> Lines;
    void Attach() override {}
    void Output(std::string_view line) override { Lines.emplace_back(line); }
  } plain;
  auto session = Session("FileToMongoCollection", "Csv", "MongoCollection");
  executor.SetSession(session.get());
  executor.SetOutputer(&plain);
  EXPECT_FALSE(executor.Execute());
  EXPECT_EQ(plain.Lines, (std::vector<std::string>{"Invalid class typecast"}));
}

TEST_F(SessionExecutorTest, TheRunLogIsNeverTheSourceFile) {
  WriteCsv(in / "a.csv", {"1,ann"});
  std::filesystem::create_symlink(in / "a.csv", dir / "link.csv");
  const std::filesystem::path cwd = std::filesystem::current_path();
  // The relative names in the table resolve against the current folder. That setting belongs to
  // the whole process, so it is put back after the loop, before the temporary directory goes away.
  std::filesystem::current_path(dir.path());
  struct Case {
    std::string logFile, url;
    bool refused;
  } cases[] = {
      {(in / "a.csv").string(), "", true},
      {"in/a.csv", "", true},                             // relative to the current folder
      {"./in/../in/a.csv", "", true},
      {(dir / "link.csv").string(), "", true},            // a symbolic link to it
      {(in / "a.csv").string(), "http://127.0.0.1:9/a.csv", true},  // the download target of a URL source
      {(in / "a.log").string(), "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    auto session = Session("FileToMongoCollection", "Csv", "MongoCollection");
    auto* source = static_cast<TTestTxtSourceOptions*>(session->SourceSetOptions()->SourceOptions());
    source->SetDataFile((in / "a.csv").string());
    source->SourceUrl = c.url;
    session->ConvertMiscOptions()->LogFile = c.logFile;
    std::string message;
    try {
      // Called without the executor, which would turn the exception into output lines. Here it
      // reaches the test, and an empty message means that the log file was accepted.
      session->ConfigOne(0);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_EQ(message, c.refused ? "Log File can not set to Source Data File." : "") << c.logFile;
  }
  std::filesystem::current_path(cwd);
  EXPECT_EQ(testsupport::ReadFile(in / "a.csv"), "id,name\r\n1,ann\r\n");
}

}  // namespace

namespace {

// Two rows of one column, with two load warnings handed over once.
class TWarningReader : public TDataReader {
 public:
  TStringList Warnings{"first warning", "second warning"};
  void Open() override {}
  void Close() override {}
  void GotoIndex(int32_t index) override { FRecNo = index; }
  // Positions start at 1, so GotoIndex(1) selects the first row and Next after row 2 moves to 3,
  // where this becomes false.
  bool HasNext() override { return FRecNo >= 1 && FRecNo <= 2; }
  void Next() override { ++FRecNo; }
  std::string ColumnName(int32_t) override { return "n"; }
  // The returned view points at string literals, which live for the whole program, so it stays
  // valid after the reader moves on.
  std::string_view ColumnValue(int32_t) override { return FRecNo == 1 ? "one" : "two"; }
  int32_t RowCount() override { return 2; }
  int32_t ColumnCount() override { return 1; }
  std::string GetDesc() override { return "From Memory"; }
  std::string GetBadFileName() override { return ""; }
  TStringList TakeWarnings() override {
    TStringList taken;
    // The swap empties Warnings, so a second call returns nothing and the warnings can't be
    // reported twice.
    taken.swap(Warnings);
    return taken;
  }
};

// Accepts any value and lists them in order. With a single column, one entry stands for one row.
class TListWriter : public TDataWriter {
 public:
  TStringList Values;
  const TStringList& Columns() override { return FColumns; }
  void SetValue(int32_t, std::string_view value) override { Values.emplace_back(value); }
  std::string GetDesc() override { return "To List"; }

 private:
  TStringList FColumns{"n"};
};

// Puts a ready-made reader and writer into the base class's fields, so the converter can run
// without a session. The test passes in objects on its stack, which must outlive the item.
// FDestOptions points at the item's own FDest, so a copied item would still point into the one it
// was copied from.
class TDirectItem : public TConvertItem {
 public:
  TDirectItem(TDataReader* reader, TDataWriter* writer) {
    FDataReader = reader;
    FDataWriter = writer;
    FDestOptions = &FDest;
  }

 private:
  TDestOptions FDest;
};

}  // namespace

TEST(SessionOutputers, RecordingOutputerGetsLoadWarningsBeforeTheRecords) {
  // An outputer that only overrides Output gets the reader's load warnings
  // as lines of its own, in the order given, before anything of the records.
  testsupport::TempDir dir;
  TWarningReader reader;
  TListWriter writer;
  TDirectItem item(&reader, &writer);
  TGridDataConverter converter;
  TRecordingOutputer outputer;
  outputer.SetLogFile((dir / "run.log").string());
  // The status object must be connected before Attach, since Attach has to hook the outputer up to
  // the converter's events. The log file is set beforehand as well, so the first warning already
  // lands in it.
  outputer.SetConvertStatus(&converter.ConvertStatus());
  outputer.Attach();
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(writer.Values, (TStringList{"one", "two"}));
  // The converter runs here without the executor, so no "Start Convert" or totals frame the lines.
  // The warnings come even before the "From Memory" description.
  EXPECT_EQ(outputer.Normalized(), (std::vector<std::string>{"first warning", "second warning", "From Memory",
                                                              "To List", "2 records    Elapsed: T"}));
  EXPECT_NE(testsupport::ReadFile(dir / "run.log").find("] second warning\r\n"), std::string::npos);
}
