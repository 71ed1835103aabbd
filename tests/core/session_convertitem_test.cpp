// The convert item with its option models and the converter: the row window,
// the column check, and the bad-rows file with its backup and fallback folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "core/UConvertItem.h"
#include "core/UConvertMiscOptions.h"
#include "core/UConvertRowsSelectOptions.h"
#include "core/UGridDataConverter.h"
#include "helpers/SessionTestClasses.h"

namespace {

using sessiontest::TMemorySources;

// One item over a memory source and a memory destination.
struct TItemRun {
  // The option models are declared before the item and the converter, which hold pointers to them.
  // Members are destroyed in reverse order, so the models outlive their users.
  TTestMemorySourceOptions Source;
  TTestMemoryDestOptions Dest;
  TConvertRowsSelectOptions Rows;
  TConvertMiscOptions Misc;
  TConvertItem Item;
  TGridDataConverter Converter;
  std::vector<std::string> Errors;

  explicit TItemRun(const std::string& sourceName) {
    Source.Name = sourceName;
    // Zero does not mean stopping at the first error: runs below with a failing row still end with
    // "ok".
    Misc.ErrorsToAllow = 0;
    Item.SetSourceOptions(&Source);
    Item.SetDestOptions(&Dest);
    Item.SetConvertRowsSelectOptions(&Rows);
    Item.SetConvertMiscOptions(&Misc);
    Converter.SetConvertItem(&Item);
    // The handler keeps a pointer to this object, so a TItemRun must stay where it was built.
    // Tests that collect several of them hold them through unique_ptr.
    Converter.ConvertStatus().OnError = [this](TConvertStatus& s) { Errors.push_back(s.ErrorText); };
  }
  // The converter's answer, or the message that ended the item.
  std::string Run() {
    try {
      Converter.Execute();
      return "ok";
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  // The first column holds the record number in most sources here, so this shows which records
  // arrived and in which order.
  std::vector<std::string> FirstColumn() {
    std::vector<std::string> values;
    for (const auto& row : Dest.Writer().Written) values.push_back(row.at(0));
    return values;
  }
};

// Numbering starts at 1, so the id of a record is also its row number in the source: Records(2)
// gives 1, v1 and 2, v2.
std::vector<std::vector<std::string>> Records(int count) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({std::to_string(i), "v" + std::to_string(i)});
  return rows;
}

TEST(SessionConvertItemTest, RowWindow) {
  // A source holds its column names, its rows and the path of its bad-rows file. Runs find it by
  // name, so it has to be registered before they start.
  TMemorySources::All()["hundred"] = {{"id", "value"}, Records(100), ""};
  TMemorySources::All()["none"] = {{"id", "value"}, {}, ""};
  struct Case {
    std::string source, type;
    int32_t skip, load;
    std::string outcome;
    int first, count;
  } cases[] = {
      {"hundred", "part", 10, 5, "ok", 11, 5},
      {"hundred", "PART", 10, 5, "ok", 11, 5},
      {"hundred", "Part", 10, 100, "ok", 11, 90},
      {"hundred", "All", 10, 5, "ok", 1, 100},
      {"hundred", "", 0, 0, "ok", 1, 100},
      {"hundred", "part", 0, 0, "ok", 0, 0},
      {"hundred", "part", 100, 5, "Error: Skip rows (100) >= Total rows (100)", 0, 0},
      {"hundred", "part", -5, 3, "ok", 1, 3},  // a negative count skips nothing
      {"none", "part", 2147483647, 5, "ok", 0, 0},
      {"none", "part", 100, 5, "ok", 0, 0},
  };
  // Skipping 10 and loading 5 gives the records 11 to 15, and loading 100 stops at the end with
  // 90. The counts matter only for "part", in any case of letters. Skipping all 100 rows is an
  // error, but an empty source is not, even with the largest 32-bit skip, where adding the load
  // count would overflow.
  for (const Case& c : cases) {
    TItemRun run(c.source);
    run.Rows.LoadRowsType = c.type;
    run.Rows.SkipRows = c.skip;
    run.Rows.LoadRows = c.load;
    EXPECT_EQ(run.Run(), c.outcome) << c.type << " " << c.skip << " " << c.load;
    std::vector<std::string> expected;
    for (int i = 0; i < c.count; ++i) expected.push_back(std::to_string(c.first + i));
    EXPECT_EQ(run.FirstColumn(), expected) << c.type << " " << c.skip << " " << c.load;
    // TotalRows counts the window and not the source, for example 90 of the 100 rows.
    if (c.outcome == "ok") {
      EXPECT_EQ(run.Converter.ConvertStatus().TotalRows, c.count);
    }
  }
}

TEST(SessionConvertItemTest, MessagesInAWindowNameTheSourceRow) {
  auto rows = Records(100);
  // Index 11 is record 12, the second row of the window set below. The memory writer refuses the
  // text FAIL without being told to.
  rows[11][1] = "FAIL";  // source record 12
  TMemorySources::All()["window"] = {{"id", "value"}, rows, ""};
  TItemRun run("window");
  run.Rows.LoadRowsType = "part";
  run.Rows.SkipRows = 10;
  run.Rows.LoadRows = 5;
  EXPECT_EQ(run.Run(), "ok");
  ASSERT_EQ(run.Errors.size(), 1u);
  // Finding the text at position 0 means that the message starts with it. The row is counted in
  // the source, so it is 12 and not 2, while the column is counted from zero.
  EXPECT_EQ(run.Errors[0].rfind("Set Value Error, at  Row 12, Col: 1 [value], Value: FAIL", 0), 0u) << run.Errors[0];
  // The failing record is left out and the rest of the window is still written.
  EXPECT_EQ(run.FirstColumn(), (std::vector<std::string>{"11", "13", "14", "15"}));
}

TEST(SessionConvertItemTest, AWriterWithFewerColumnsFailsTheItem) {
  TMemorySources::All()["five"] = {{"a", "b", "c", "d", "e"}, {{"1", "2", "3", "4", "5"}}, ""};
  TItemRun run("five");
  // The writer reports one column fewer than the reader, 4 against 5. The check has to stop the
  // item before a row is written, or values would be lost without notice.
  run.Dest.Writer().ExtraColumns = -1;
  EXPECT_EQ(run.Run(),
            "ReadColumnCount: 5 > WriteColumnCount: 4, SourceOptions.SelectedColumnCount: 5, "
            "SourceOptions.OriginColumnCount: 5. ");
  EXPECT_TRUE(run.Dest.Writer().Written.empty());
}

TEST(SessionConvertItemTest, SharedDestinationIsPreparedOnceAndKeptByLaterItems) {
  TMemorySources::All()["one"] = {{"id", "value"}, Records(2), ""};
  TTestMemoryDestOptions dest;
  dest.SetSharedDest(true);
  std::vector<std::unique_ptr<TItemRun>> runs;
  TDataWriter* firstWriter = nullptr;
  for (int i = 0; i < 3; ++i) {
    auto run = std::make_unique<TItemRun>("one");
    // Replaces the destination that the constructor set, so the run's own Dest stays unused.
    run->Item.SetDestOptions(&dest);
    // The flags belong to the shared destination and not to the item, so they must be set again
    // before each run.
    dest.SetFirstItem(i == 0);
    dest.SetLastItem(i == 2);
    EXPECT_EQ(run->Run(), "ok");
    if (i == 0) firstWriter = run->Item.DataWriter();
    // Later items have to reuse the first writer. A new one would prepare the destination again.
    EXPECT_EQ(run->Item.DataWriter(), firstWriter);
    runs.push_back(std::move(run));
  }
  // One start and one end for three items, with 3 x 2 = 6 rows in between.
  EXPECT_EQ(dest.Writer().BeforeWorkCount, 1);
  EXPECT_EQ(dest.Writer().AfterWorkCount, 1);
  EXPECT_EQ(dest.Writer().Written.size(), 6u);
}

TEST(SessionConvertItemTest, SharedDestinationStartsOnlyOnceItsWriterStarted) {
  // Many items into one destination, flags set as the many-to-one item map
  // sets them. An item that fails before the writer's BeforeWork (which
  // drops a replaced collection) leaves the start to the next item, so
  // "Replace" never turns into "Append".
  TMemorySources::All()["two"] = {{"id", "value"}, Records(2), ""};
  // Columns fails an item at its column check, and Started fails it after the reader has opened.
  // In both cases the writer has not started yet.
  enum Failure { None, Columns, Started };
  struct Case {
    const char* name;
    Failure failures[3];
    // Two rows for each item that does not fail, so one failure among three leaves 4.
    int written;
  } cases[] = {
      {"none fails", {None, None, None}, 6},
      {"first fails its column check", {Columns, None, None}, 4},
      {"first fails after its reader opened", {Started, None, None}, 4},
      {"first two fail after their readers opened", {Started, Started, None}, 2},
      {"second fails after its reader opened", {None, Started, None}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTestMemoryDestOptions dest;
    dest.SetSharedDest(true);
    std::vector<std::unique_ptr<TItemRun>> runs;
    int failed = 0;
    for (int i = 0; i < 3; ++i) {
      auto run = std::make_unique<TItemRun>("two");
      run->Item.SetDestOptions(&dest);
      // Cleared once before the first item. Clearing it for each item would make every one of them
      // the first.
      if (i == 0) dest.SetSharedWriterStarted(false);
      // The first item is the one that finds the writer not started, not the one with index 0.
      // When item 0 fails early, item 1 is first again; when item 1 fails after item 0 succeeded,
      // item 2 is not.
      dest.SetFirstItem(!dest.SharedWriterStarted());
      dest.SetLastItem(i == 2);
      run->Item.Prepare();  // makes reader and writer, to set their faults
      // The writer is shared, so the fault of the item before has to be set back to 0 here.
      dest.Writer().ExtraColumns = c.failures[i] == Columns ? -1 : 0;
      // The start of the run fails once the reader is open (counting its
      // rows, say): after the column check, before the writer starts.
      if (c.failures[i] == Started)
        run->Converter.ConvertStatus().OnStart = [](TConvertStatus&) { throw ETestFailure("cannot start"); };
      if (run->Run() != "ok") ++failed;
      runs.push_back(std::move(run));
    }
    // Makes sure that the planned faults really happened; otherwise the counts below could pass
    // for the wrong reason.
    EXPECT_EQ(failed, int(std::count_if(std::begin(c.failures), std::end(c.failures),
                                          [](Failure f) { return f != None; })));
    EXPECT_EQ(dest.Writer().BeforeWorkCount, 1);
    EXPECT_EQ(dest.Writer().AfterWorkCount, 1);
    EXPECT_EQ(dest.Writer().Written.size(), size_t(c.written));
  }
}

class SessionBadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is only named here and not created, so the code that falls back to it has to make
    // it.
    documents = (dir / "Documents").string();
    setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
  }
  // The variable belongs to the whole process. Left set, it would lead later tests to a folder
  // that is gone.
  void TearDown() override { unsetenv("XDG_DOCUMENTS_DIR"); }
  testsupport::TempDir dir;
  std::string documents;
};

TEST_F(SessionBadFileTest, ExactBytesAndTheBackupOfTheEarlierRun) {
  const std::string bad = (dir / "orders_bad.txt").string();
  TMemorySources::All()["orders"] = {{"id", "say \"what\""},
                                     {{"1", "ok"}, {"2", "FAIL"}, {"3", "a \"q\"\r\nb"}, {"4", "ok"}},
                                     bad};
  {
    // The braces end the run and its objects before the file is read.
    TItemRun run("orders");
    run.Dest.Writer().FailValue = "FAIL";
    EXPECT_EQ(run.Run(), "ok");
    // The index in the closing message is one past the last record: 5 for four records here, and 2
    // for the single record of the fallback test.
    EXPECT_EQ(run.Errors.back(), "On record index 5, Please see the Bad File: " + bad + ".");
  }
  // A UTF-8 byte order mark, then the header and the failed record. Each value is quoted, quotes
  // inside it are doubled, and lines end in CRLF.
  const std::string firstRun = "\xEF\xBB\xBF\"id\",\"say \"\"what\"\"\"\r\n\"2\",\"FAIL\"\r\n";
  EXPECT_EQ(testsupport::ReadFile(bad), firstRun);
  EXPECT_FALSE(std::filesystem::exists(bad + ".bak"));

  // A second run with another failing row keeps the first run's file as backup.
  {
    TItemRun run("orders");
    // Now records 1 and 4 fail and record 2 passes. The new file must hold just these two, with
    // the earlier file moved to the backup and not added to.
    run.Dest.Writer().FailValue = "ok";
    EXPECT_EQ(run.Run(), "ok");
  }
  EXPECT_EQ(testsupport::ReadFile(bad), "\xEF\xBB\xBF\"id\",\"say \"\"what\"\"\"\r\n\"1\",\"ok\"\r\n\"4\",\"ok\"\r\n");
  EXPECT_EQ(testsupport::ReadFile(bad + ".bak"), firstRun);

  // The value with quotes and a line break, as read.
  {
    TItemRun run("orders");
    run.Dest.Writer().FailValue = "a \"q\"\r\nb";
    EXPECT_EQ(run.Run(), "ok");
  }
  // The line break inside the value is written as one blank, so a record stays on one line of the
  // file.
  EXPECT_EQ(testsupport::ReadFile(bad), "\xEF\xBB\xBF\"id\",\"say \"\"what\"\"\"\r\n\"3\",\"a \"\"q\"\" b\"\r\n");

  // A run without failures removes the file; its backup stays.
  {
    TItemRun run("orders");
    // With no value to refuse, no record fails.
    run.Dest.Writer().FailValue.clear();
    EXPECT_EQ(run.Run(), "ok");
  }
  EXPECT_FALSE(std::filesystem::exists(bad));
  EXPECT_TRUE(std::filesystem::exists(bad + ".bak"));
}

TEST_F(SessionBadFileTest, AnUnwritableFolderFallsBackToMyDocuments) {
  // A plain file in the path stops the folder from being made even for root, whom folder
  // permissions would not stop.
  testsupport::WriteFile(dir / "blocker", "a file where a folder should be");
  const std::string bad = (dir / "blocker" / "sub" / "x_bad.txt").string();
  TMemorySources::All()["blocked"] = {{"id"}, {{"FAIL"}}, bad};
  TItemRun run("blocked");
  EXPECT_EQ(run.Run(), "ok");
  // Only the file name is kept from the wanted path; the folder "sub" is not rebuilt under the
  // documents folder.
  const std::string fallback = documents + "/Brindlecast/x_bad.txt";
  // The message has to name the file really written, or the user would look in the folder that
  // could not be made.
  EXPECT_EQ(run.Errors.back(), "On record index 2, Please see the Bad File: " + fallback + ".");
  EXPECT_EQ(testsupport::ReadFile(fallback), "\xEF\xBB\xBF\"id\"\r\n\"FAIL\"\r\n");
}

}  // namespace
