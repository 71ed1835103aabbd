// Rows through the converter and the MongoDB writer into the local server.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UBadFileCreator.h"
#include "core/UConvertItem.h"
#include "core/UDataReader.h"
#include "core/UDateTimeUtil.h"
#include "core/UDestOptions.h"
#include "core/UGridDataConverter.h"
#include "core/USysUtils.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoLink.h"

namespace {

// Rows held in memory, with a header of column names.
class TRowsReader : public TDataReader {
 public:
  // The reader takes its own copy of names and rows, so the views ColumnValue returns stay valid
  // as long as the reader lives.
  TRowsReader(TStringList names, std::vector<TStringList> rows)
      : FNames(std::move(names)), FRows(std::move(rows)) {
    FHasHeader = true;
  }
  void Open() override {}
  void Close() override {}
  void GotoIndex(int32_t index) override { FRecNo = index; }
  // FRecNo counts from 1: with three rows it is valid from 1 to 3, and an empty row list ends at
  // once.
  bool HasNext() override { return FRecNo >= 1 && FRecNo <= static_cast<int32_t>(FRows.size()); }
  void Next() override { ++FRecNo; }
  std::string ColumnName(int32_t index) override { return FNames.at(index); }
  // The record number is shifted by one to index the vector. Because at() checks its range,
  // reading before the first or after the last row throws instead of returning stray memory.
  std::string_view ColumnValue(int32_t index) override { return FRows.at(FRecNo - 1).at(index); }
  int32_t RowCount() override { return static_cast<int32_t>(FRows.size()); }
  int32_t ColumnCount() override { return static_cast<int32_t>(FNames.size()); }
  std::string GetDesc() override { return "From File: rows"; }
  std::string GetBadFileName() override { return "rows_bad.txt"; }

 private:
  TStringList FNames;
  std::vector<TStringList> FRows;
};

// Keeps the failed rows in memory instead of a file.
class TRowsBadFileCreator : public TBadFileCreator {
 public:
  void InitByDataReader(TDataReader* reader) override { FDataReader = reader; }
  void StartCreate() override { FHasBadRecords = false; }
  void WriteBadRecord(const TRecordCopy& record, std::string_view reason) override {
    // Only the first Count values belong to the record; Values may be longer than that.
    TStringList row(record.Values.begin(), record.Values.begin() + record.Count);
    // A reason, when given, becomes one extra cell at the end. A test that compares a bad row with
    // its source row therefore relies on the reason being empty.
    if (!reason.empty()) row.emplace_back(reason);
    Rows.push_back(row);
    FHasBadRecords = true;
  }
  void Finish() override {}
  // StartCreate does not empty this list, so it gathers the rows of every run made with the same
  // creator.
  std::vector<TStringList> Rows;
};

class TRowsItem : public TConvertItem {
 public:
  TRowsItem(TDataReader* reader, TDataWriter* writer) {
    FDataReader = reader;
    FDataWriter = writer;
    // Zero does not stop a run at its first error: FailedRowsGoToTheBadRowsWithTheirMessage has
    // four failed rows and still ends with ok set.
    FErrorsToAllow = 0;
    FBadFileCreator = std::make_unique<TRowsBadFileCreator>();
    // This points into the item itself, so a copied or moved item would refer to the options of
    // the old one.
    FDestOptions = &FDest;
  }
  // The cast holds because the constructor puts exactly this type into FBadFileCreator; replacing
  // the creator by another type would break it.
  TRowsBadFileCreator& BadRows() { return static_cast<TRowsBadFileCreator&>(*FBadFileCreator); }

 private:
  TDestOptions FDest;
};

// The outcome of one import, copied out so that it outlives the converter and the item. If Execute
// throws, ok stays false and failure holds the message.
struct TRun {
  bool ok = false;
  std::string failure;
  int32_t errorCount = 0;
  std::vector<std::string> errorTexts;
  std::vector<TStringList> badRows;
};

class WriterImport : public ::testing::Test {
 protected:
  bool Connect() {
    auto info = testsupport::PlainServer();
    if (!info) return false;
    FConnection.Host = info->host;
    FConnection.Port = info->port;
    // A database name of its own keeps a test away from other data on the server and lets TearDown
    // remove everything with one command.
    FConnection.Database = testsupport::UniqueName("writer");
    FConnection.Connect();
    FFactory.SetConnection(&FConnection);
    return true;
  }
  void TearDown() override {
    // Wire is null if the test ended before it connected; then there is nothing to clean up.
    if (FConnection.Wire) {
      IBSONDocumentPtr drop = NewBSONDocument();
      drop->Set_Item("dropDatabase", int32_t(1));
      // Cleaning up is not what the tests check, so a failure here is swallowed and does not
      // change their result.
      try {
        FConnection.Wire->RunCommand(drop);
      } catch (const Exception&) {
      }
    }
  }

  // Runs one whole import with a new reader, writer, item and converter. Repeated calls within a
  // test therefore share only the factory, the connection and what the server has stored.
  TRun Import(const std::string& collection, const std::string& loadType, const TStringList& names,
              const std::vector<TStringList>& rows) {
    TRowsReader reader(names, rows);
    std::unique_ptr<TMongoWriter> writer = FFactory.NewWriter();
    writer->SetCollection(collection);
    writer->SetLoadType(loadType);
    writer->SetFieldNames(names);
    TRowsItem item(&reader, writer.get());
    TGridDataConverter converter;
    TRun run;
    // Called for each reported error; the texts are collected because later errors would otherwise
    // hide earlier ones.
    converter.ConvertStatus().OnError = [&run](TConvertStatus& s) {
      run.errorTexts.push_back(s.ErrorText);
    };
    converter.SetConvertItem(&item);
    try {
      // False and an exception are kept apart: both leave ok false, but only the exception fills
      // failure.
      run.ok = converter.Execute();
    } catch (const Exception& e) {
      run.failure = e.Message();
    }
    run.errorCount = converter.ConvertStatus().ErrorCount;
    // The rows belong to the item's creator, which is destroyed on return, so they are copied
    // here.
    run.badRows = item.BadRows().Rows;
    return run;
  }

  // The documents of a collection in insertion order, each as its keys with
  // the BSON kinds and values read back.
  std::vector<IBSONDocumentPtr> ReadBack(const std::string& collection) {
    std::vector<IBSONDocumentPtr> docs;
    TMongoLinkQuery query(*FConnection.Wire);
    // The same variable is handed to every Next call. Encoding and decoding it again gives each
    // list entry a document of its own, so a later row cannot change one already collected.
    IBSONDocumentPtr doc = NewBSONDocument();
    query.Query(collection, nullptr);
    while (query.Next(doc)) docs.push_back(BsonDecode(BsonEncode(doc)));
    return docs;
  }

  TMongoConnection FConnection;
  TMongoConvertObjectFactory FFactory;
};

// A date value is a floating-point date-time. Printing it down to the millisecond makes a small
// shift, such as a time zone applied by mistake, show up in the comparison.
std::string DateText(const TVariant& v) {
  TDateTimeParts p = DecodeDateTime(v.RawFloat());
  return Format("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Minute,
                p.Second, p.MilliSecond);
}

TEST_F(WriterImport, TypedRowsArriveWithTheirTypes) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  const TStringList names = {"n", "x", "ok", "when", "code", "doc", "tags", "i32", "big", "note"};
  // The rows go from ordinary values to edge cases: the 64-bit limits, an empty date, empty
  // containers, a leap day and JSON with unquoted keys.
  const std::vector<TStringList> rows = {
      {"12", "3.5", "true", "2015-03-04", "007", "{\"k\": 1}", "[1, 2]", "NumberInt(7)",
       "NumberLong(9007199254740993)", "plain"},
      {"-9223372036854775808", "-0.25", "False", "", "01234", "{}", "[]", "NumberInt(-1)",
       "9223372036854775807", ""},
      {"0", "1e3", "TRUE", "2016-02-29", "0", "{ a: [ {b: 2} ] }", "[\"x\"]", "NumberInt(0)",
       "NumberLong(1)", "3,5"},
  };
  TRun run = Import("typed", "Append", names, rows);
  ASSERT_TRUE(run.ok) << run.failure;
  EXPECT_EQ(run.errorCount, 0);

  std::vector<IBSONDocumentPtr> docs = ReadBack("typed");
  ASSERT_EQ(docs.size(), 3u);
  const IBSONDocumentPtr& d0 = docs[0];
  // A bare whole number is stored as int64 even when it would fit 32 bits; int32 is used below for
  // the cell written as NumberInt(7).
  EXPECT_EQ(d0->Get_Item("n").VarType(), varInt64);
  EXPECT_EQ(d0->Get_Item("n").RawInt(), 12);
  EXPECT_EQ(d0->Get_Item("x").VarType(), varDouble);
  EXPECT_EQ(d0->Get_Item("x").RawFloat(), 3.5);
  EXPECT_EQ(d0->Get_Item("ok").VarType(), varBoolean);
  EXPECT_TRUE(d0->Get_Item("ok").RawBool());
  EXPECT_EQ(d0->Get_Item("when").VarType(), varDate);
  EXPECT_EQ(DateText(d0->Get_Item("when")), "2015-03-04 00:00:00.000");
  // A leading zero marks a code, not a number; as an integer "007" would lose its zeros.
  EXPECT_EQ(d0->Get_Item("code").VarType(), varOleStr);
  EXPECT_EQ(d0->Get_Item("code").RawText(), "007");
  // The blank of the source cell is gone because the text is written anew from the parsed
  // document.
  EXPECT_EQ(BsonToJson(d0->Get_Item("doc").As<IBSONDocument>()), "{\"k\":1}");
  ASSERT_TRUE(d0->Get_Item("tags").IsArray());
  EXPECT_EQ(d0->Get_Item("tags").RawArray()->Items.size(), 2u);
  EXPECT_EQ(d0->Get_Item("i32").VarType(), varInteger);
  EXPECT_EQ(d0->Get_Item("i32").RawInt(), 7);
  EXPECT_EQ(d0->Get_Item("big").VarType(), varInt64);
  // This is 2^53 + 1, which a double cannot hold. A detour through floating point would give
  // 9007199254740992.
  EXPECT_EQ(d0->Get_Item("big").RawInt(), 9007199254740993LL);
  EXPECT_EQ(d0->Get_Item("note").RawText(), "plain");
  EXPECT_TRUE(d0->Get_Item("_id").IsText()) << "the server adds an ObjectId";

  const IBSONDocumentPtr& d1 = docs[1];
  EXPECT_EQ(d1->Get_Item("n").RawInt(), INT64_MIN);
  EXPECT_EQ(d1->Get_Item("ok").VarType(), varBoolean);
  EXPECT_FALSE(d1->Get_Item("ok").RawBool());
  // An empty cell stays an empty string even though the first row made this a date field.
  EXPECT_EQ(d1->Get_Item("when").VarType(), varOleStr);
  EXPECT_EQ(d1->Get_Item("when").RawText(), "");
  EXPECT_EQ(d1->Get_Item("code").RawText(), "01234");
  EXPECT_EQ(d1->Get_Item("big").RawInt(), INT64_MAX);
  EXPECT_EQ(d1->Get_Item("note").RawText(), "");

  const IBSONDocumentPtr& d2 = docs[2];
  EXPECT_EQ(d2->Get_Item("x").RawFloat(), 1000.0);
  EXPECT_EQ(DateText(d2->Get_Item("when")), "2016-02-29 00:00:00.000");
  // Numbers are typed cell by cell, not by column: "0" has no superfluous zero, so it is int64 in
  // a field that holds strings in the other rows.
  EXPECT_EQ(d2->Get_Item("code").VarType(), varInt64);
  EXPECT_EQ(BsonToJson(d2->Get_Item("doc").As<IBSONDocument>()), "{\"a\":[{\"b\":2}]}");
  // A comma is not taken for a decimal point, so the cell remains text.
  EXPECT_EQ(d2->Get_Item("note").RawText(), "3,5");
}

TEST_F(WriterImport, ReplaceKeepsOneCopyAppendAddsOne) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  const TStringList names = {"a", "b"};
  const std::vector<TStringList> rows = {{"1", "x"}, {"2", "y"}};
  // The documents expected after each import, counting what earlier steps left behind: two rows
  // replace to 2, append to 4 and then 6, and the last replace brings the count back to 2.
  struct Step {
    std::string loadType;
    size_t documents;
  };
  // The first "Replace" finds no collection yet; that is no error.
  const std::vector<Step> steps = {{"Replace", 2}, {"Replace", 2}, {"REPLACE", 2},
                                   {"Append", 4},  {"Append", 6},  {"replace", 2}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.loadType);
    TRun run = Import("people", step.loadType, names, rows);
    ASSERT_TRUE(run.ok) << run.failure;
    EXPECT_EQ(ReadBack("people").size(), step.documents);
  }
}

TEST_F(WriterImport, ACollectionNameWithJsonCharactersIsReplacedAsItIs) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  // Spliced into JSON text, "\n" would read as a line feed.
  const std::string name = "odd\\name}";
  // The second pass is the real check: if the drop named another collection than the insert, the
  // first row would survive and the count below would be 2.
  for (int i = 0; i < 2; ++i) {
    TRun run = Import(name, "Replace", {"a"}, {{"1"}});
    ASSERT_TRUE(run.ok) << run.failure;
    EXPECT_EQ(run.errorCount, 0) << (run.errorTexts.empty() ? "" : run.errorTexts[0]);
  }
  EXPECT_EQ(ReadBack(name).size(), 1u);
}

TEST_F(WriterImport, FailedRowsGoToTheBadRowsWithTheirMessage) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  const TStringList names = {"_id", "d", "n"};
  // Each failing row breaks in a different way, and good rows stand first and last, so the test
  // also shows that the run goes on after the errors.
  const std::vector<TStringList> rows = {
      {"1", "04-Mar-15", "NumberInt(1)"},
      {"2", "04-June-15", "NumberInt(2)"},  // not a date of the field's mask
      {"1", "05-Mar-15", "NumberInt(3)"},   // the server refuses the duplicate key
      {"3", "", "NumberInt(x)"},            // not an integer
      {"4", "", "[1], \"_id\": [9]"},       // not one array
      {"5", "06-Mar-15", "NumberInt(5)"},
  };
  TRun run = Import("bad", "Append", names, rows);
  // Failed rows do not make the run itself fail; they show in errorCount and in the bad rows.
  ASSERT_TRUE(run.ok) << run.failure;
  EXPECT_EQ(run.errorCount, 4);
  ASSERT_EQ(run.badRows.size(), 4u);
  // Bad rows keep the source order and the source texts, including the cells of the row that had
  // been typed without error.
  EXPECT_EQ(run.badRows[0], rows[1]);
  EXPECT_EQ(run.badRows[1], rows[2]);
  EXPECT_EQ(run.badRows[2], rows[3]);
  EXPECT_EQ(run.badRows[3], rows[4]);

  auto texts = [&run](const std::string& part) {
    for (const auto& t : run.errorTexts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  };
  // Rows are counted from 1 and columns from 0 in this message: "d" is the second name and is
  // reported as column 1.
  EXPECT_TRUE(texts("Set Value Error, at  Row 2, Col: 1 [d], Value: 04-June-15"));
  EXPECT_TRUE(texts("\"JUNE\" is not a month"));
  // The third row has a valid date and integer, so it passes the typing and fails only when it is
  // sent.
  EXPECT_TRUE(texts("Write Data Error, at:  Row 3"));
  EXPECT_TRUE(texts("duplicate key")) << "the server's message";
  EXPECT_TRUE(texts("Value: NumberInt(x)"));
  EXPECT_TRUE(texts("is not one JSON array"));
  EXPECT_TRUE(texts("Please see the Bad File: "));

  std::vector<IBSONDocumentPtr> docs = ReadBack("bad");
  // The documents with _id 1 and 5 remain. That n is 1 in the first shows that the refused
  // duplicate did not overwrite it.
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]->Get_Item("_id").RawInt(), 1);
  EXPECT_EQ(docs[0]->Get_Item("n").RawInt(), 1);
  EXPECT_EQ(docs[1]->Get_Item("_id").RawInt(), 5);
}

TEST_F(WriterImport, ADroppedConnectionFailsEveryRow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  // This connection is never opened. No load type is set either, so the start has nothing to drop
  // and the failure appears at the rows.
  TMongoConnection unconnected;
  TMongoConvertObjectFactory factory(&unconnected);
  std::unique_ptr<TMongoWriter> writer = factory.NewWriter();
  writer->SetCollection("c");
  writer->SetFieldNames({"a"});
  TRowsReader reader({"a"}, {{"1"}, {"2"}});
  TRowsItem item(&reader, writer.get());
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  // The missing connection is counted once per row, and the run still reaches its end and returns
  // true.
  EXPECT_TRUE(converter.Execute());
  EXPECT_EQ(converter.ConvertStatus().ErrorCount, 2);
  EXPECT_EQ(item.BadRows().Rows.size(), 2u);
}

}  // namespace
