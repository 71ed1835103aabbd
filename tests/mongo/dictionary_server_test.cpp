// Databases, collections and fields of a server, and the query runner,
// against the running server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestSupport.h"
#include "core/USysUtils.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoUtil.h"
#include "mongo/bsonUtils.h"

namespace {

// Matches whole names, case included. The server may hold databases of its own, so a test can look
// for one name in the list but cannot compare the full list.
bool Contains(const TStringList& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// googletest builds a new fixture object for each test, so FDatabase and FConnection are never
// carried over. Connect has to succeed before Insert or any use of FConnection.Wire.
class DictionaryServer : public ::testing::Test {
 protected:
  // Connects to a fresh database holding the collection "people".
  bool Connect() {
    // Without a server the result is false and FConnection stays untouched, so the ASSERT_TRUE
    // around the call ends the test before Wire is used.
    auto server = testsupport::PlainServer();
    if (!server) return false;
    FConnection.Host = server->host;
    FConnection.Port = server->port;
    FConnection.Database = FDatabase;
    FConnection.Connect();
    return true;
  }
  void Insert(const std::string& collection, const std::string& json) {
    FConnection.Wire->Insert(collection, JsonToBson(json));
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT, or when Connect never got as far as creating the
    // wire, so a null Wire has to be accepted here.
    if (FConnection.Wire) {
      try {
        // The drop comes before Disconnect because it needs the link. Its failure is swallowed so
        // that Disconnect still runs and a cleanup problem does not fail the test.
        FConnection.RunCommand("{ dropDatabase: 1 }");
      } catch (const Exception&) {
      }
      FConnection.Disconnect();
    }
  }
  // Made once per fixture object, so Connect, the checks and the final drop work on the same name.
  std::string FDatabase = testsupport::UniqueName("dict");
  TMongoConnection FConnection;
};

TEST_F(DictionaryServer, DatabasesCollectionsAndFields) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  TMongoDictionary dictionary;
  // The dictionary is local to the test body, so it is gone before TearDown disconnects the
  // connection it was given.
  dictionary.SetConnection(&FConnection);
  EXPECT_EQ(dictionary.GetDatabaseName(), FDatabase);
  // A database without collections.
  EXPECT_TRUE(dictionary.GetCollectionNames().empty());

  // The two documents differ in fields on purpose. The field list expected below is _id, a, b
  // without z, so it reflects the first document and not the union of both.
  Insert("people", "{ _id: 1, a: \"x\", b: 2 }");
  Insert("people", "{ _id: 2, z: 1 }");
  Insert("other", "{ k: 1 }");
  // An insert would leave a document behind, so the collection without documents has to be created
  // by command.
  FConnection.RunCommand("{ create: \"empty\" }");

  EXPECT_TRUE(Contains(dictionary.GetDatabaseNames(), FDatabase));
  // The logged-on database is unchanged by the admin command.
  EXPECT_EQ(FConnection.Wire->DatabaseName(), FDatabase);
  TStringList collections = dictionary.GetCollectionNames();
  // The server promises no order for collection names, so they are sorted before the comparison.
  std::sort(collections.begin(), collections.end());
  EXPECT_EQ(collections, (TStringList{"empty", "other", "people"}));
  EXPECT_EQ(dictionary.GetFieldNames("people"), (TStringList{"_id", "a", "b"}));
  EXPECT_TRUE(dictionary.GetFieldNames("empty").empty());
  // An unknown collection gives an empty list, the same as an empty one, and raises nothing.
  EXPECT_TRUE(dictionary.GetFieldNames("missing").empty());
  // The wire stays usable after the cursors were closed.
  EXPECT_TRUE(FConnection.IsConnected());
}

TEST_F(DictionaryServer, RunQueryTextFinds) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  // Ages run from 10 to 50, so age > 20 matches _id 3, 4 and 5, and limit(2) then leaves 3 and 4.
  for (int i = 1; i <= 5; ++i)
    Insert("people", "{ _id: " + std::to_string(i) + ", name: \"n" + std::to_string(i) + "\", age: " +
                         std::to_string(10 * i) + " }");
  // This document has neither name nor age, so the age queries skip it while a find without
  // arguments returns it as the sixth.
  Insert("people", "{ _id: 6, other: { deep: [1, 2] } }");
  TMongoLink& wire = *FConnection.Wire;
  TStringList lines;

  // A last argument of 0 sets no cap of its own, and the return value is the number of documents
  // put into lines.
  EXPECT_EQ(RunQueryText(wire, "db.people.find({age: {$gt: 20}}).limit(2)", lines, 0), 2);
  EXPECT_EQ(lines, (TStringList{"{\n  \"_id\": 3,\n  \"name\": \"n3\",\n  \"age\": 30\n}",
                                "{\n  \"_id\": 4,\n  \"name\": \"n4\",\n  \"age\": 40\n}"}));

  // Query and selector; the count argument caps before the limit does.
  EXPECT_EQ(RunQueryText(wire, "db.people.find({age: {$gt: 20}}, {name: 1}).limit(5)", lines, 1), 1);
  // The selector names only name, yet _id is there too: MongoDB returns _id unless it is excluded
  // explicitly.
  EXPECT_EQ(lines, TStringList{"{\n  \"_id\": 3,\n  \"name\": \"n3\"\n}"});

  // No "db." and no arguments: every document, of any shape.
  EXPECT_EQ(RunQueryText(wire, "people.find()", lines, 0), 6);
  EXPECT_EQ(lines.back(), "{\n  \"_id\": 6,\n  \"other\": {\n    \"deep\": [\n      1,\n      2\n    ]\n  }\n}");
  EXPECT_EQ(lines.front(), "{\n  \"_id\": 1,\n  \"name\": \"n1\",\n  \"age\": 10\n}");

  EXPECT_EQ(RunQueryText(wire, "db.people.find({age: 999})", lines, 0), 0);
  // lines held six entries from the find before, so an empty list shows that each run replaces the
  // old content even when nothing matches.
  EXPECT_TRUE(lines.empty());

  EXPECT_THROW(RunQueryText(wire, "db.people.find().limit(x)", lines, 0), EConvertError);
  EXPECT_THROW(RunQueryText(wire, "db.people.find({age: })", lines, 0), EJsonDecodeException);
  EXPECT_TRUE(FConnection.IsConnected());
}

TEST_F(DictionaryServer, RunQueryTextCallbackMayStopTheFetch) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  for (int i = 1; i <= 6; ++i) Insert("many", "{ _id: " + std::to_string(i) + " }");
  TMongoLink& wire = *FConnection.Wire;
  TStringList lines;
  struct Case {
    int StopAfter;  // 0: never stops
    int Read;
  };
  // A find, and an aggregate whose results come in batches of two.
  for (const char* text : {"db.many.find()", "db.many.aggregate([{$sort: {_id: 1}}], {cursor: {batchSize: 2}})"}) {
    SCOPED_TRACE(text);
    // With StopAfter 3 the callback returns true for 1 and 2 and false for 3, so three documents
    // are read. In the aggregate the third document opens the second batch of two, so the stop
    // comes while the server still has results to give.
    for (const Case& c : {Case{1, 1}, Case{3, 3}, Case{0, 6}}) {
      std::vector<int32_t> seen;
      EXPECT_EQ(RunQueryText(wire, text, lines, 0,
                             [&](int32_t read) {
                               // read is a running count that starts at 1. The document for which
                               // the callback returns false is still kept in lines, hence equal
                               // sizes below.
                               seen.push_back(read);
                               return c.StopAfter == 0 || read < c.StopAfter;
                             }),
                c.Read);
      EXPECT_EQ(int(lines.size()), c.Read);
      EXPECT_EQ(int(seen.size()), c.Read);
      EXPECT_EQ(seen.back(), c.Read);
    }
    // The link stays usable after a stopped fetch.
    EXPECT_EQ(RunQueryText(wire, text, lines, 0), 6);
  }
  EXPECT_TRUE(FConnection.IsConnected());
}

// Sort, skip and limit of a find chain, and count, distinct and aggregate
// through the server's commands, each result one line as a document is.
TEST_F(DictionaryServer, RunQueryTextRunsEachKindOfText) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  // n falls as _id rises (99 for 1, 92 for 8), so sorting by n descending gives _id ascending, and
  // skip(2).limit(2) yields 3 and 4.
  for (int i = 1; i <= 8; ++i)
    Insert("big", "{ _id: " + std::to_string(i) + ", g: \"" + (i % 2 ? "odd" : "even") + "\", n: " +
                      std::to_string(100 - i) + " }");
  // Results without blanks and line breaks (the data has none of its own).
  auto compact = [](const TStringList& lines) {
    std::vector<std::string> out;
    for (std::string line : lines) {
      std::erase_if(line, [](char c) { return c == ' ' || c == '\n'; });
      out.push_back(line);
    }
    return out;
  };
  auto ids = [](std::initializer_list<int> list) {
    std::vector<std::string> out;
    for (int id : list) out.push_back("{\"_id\":" + std::to_string(id) + "}");
    return out;
  };
  using Lines = std::vector<std::string>;
  struct Case {
    const char* Text;
    Lines Expected;
    // Set for distinct, whose values come in no promised order; both sides are then sorted before
    // comparing.
    bool AnyOrder = false;
  };
  // The order of the chained calls does not matter: limit(2).sort({_id: -1}) still sorts first and
  // gives 8 and 7, not 2 and 1.
  const Case cases[] = {
      {"db.big.find({}, {_id: 1}).sort({\"_id\":-1}).limit(3)", ids({8, 7, 6})},
      {"db.big.find({}, {_id: 1}).sort({n: -1}).skip(2).limit(2)", ids({3, 4})},
      {"db.big.find({g: \"odd\"}, {_id: 1}).sort({_id: -1})", ids({7, 5, 3, 1})},
      {"db.big.find({}, {_id: 1}).limit(2).sort({_id: -1}).pretty()", ids({8, 7})},
      {"db.big.count()", {"8"}},
      {"db.big.count({g: \"odd\"})", {"4"}},
      {"db.big.find({_id: {$gt: 6}}).count()", {"2"}},
      {"db.missing.count()", {"0"}},
      {"db.big.distinct(\"g\")", {"\"even\"", "\"odd\""}, true},
      {"db.big.distinct('n', {_id: {$lt: 3}})", {"98", "99"}, true},
      {"db.big.aggregate([{$match: {g: \"even\"}}, {$sort: {_id: 1}}, {$project: {_id: 1}}])", ids({2, 4, 6, 8})},
      {"db.big.aggregate([{$group: {_id: \"$g\", c: {$sum: 1}}}, {$sort: {_id: 1}}])",
       {"{\"_id\":\"even\",\"c\":4}", "{\"_id\":\"odd\",\"c\":4}"}},
      {"db.big.aggregate({$match: {_id: 2}}, {$project: {_id: 1}})", ids({2})},
      {"db.getCollection(\"big\").find({_id: 5}, {_id: 1})", ids({5})},
  };
  TMongoLink& wire = *FConnection.Wire;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    // The stale entry would show up in the comparison if a run appended to lines instead of
    // replacing them.
    TStringList lines{"stale"};
    int32_t read = -1;
    // Catching here reports the failing text and lets the remaining cases run.
    try {
      read = RunQueryText(wire, c.Text, lines, 0);
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    Lines got = compact(lines);
    Lines expected = c.Expected;
    if (c.AnyOrder) {
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(got, expected);
    // Counts result lines, not the value in them: count() over eight documents gives the single
    // line "8" and a read of 1.
    EXPECT_EQ(read, int32_t(c.Expected.size()));
  }

  // Refusals name the command and give the server's message; the link
  // goes on.
  struct Refusal {
    const char* Text;
    const char* Start;
  };
  for (const Refusal& r : {Refusal{"1 + 1", "The server refused \"eval\": "},
                           Refusal{"db.big.find().batchSize(2)", "The server refused \"eval\": "},
                           Refusal{"db.big.aggregate([{$nosuchstage: 1}])", "The server refused \"aggregate\": "}}) {
    SCOPED_TRACE(r.Text);
    TStringList lines;
    try {
      RunQueryText(wire, r.Text, lines, 0);
      ADD_FAILURE() << "no refusal";
    } catch (const EMongoCommandError& e) {
      // rfind with position 0 can match only at the start, so 0 means the message begins with
      // r.Start. The size check after it makes sure that the server's own text follows.
      EXPECT_EQ(e.Message().rfind(r.Start, 0), 0u) << e.Message();
      EXPECT_GT(e.Message().size(), std::string(r.Start).size()) << e.Message();
    }
  }
  TStringList lines;
  EXPECT_EQ(RunQueryText(wire, "db.big.count()", lines, 0), 1);
  EXPECT_TRUE(FConnection.IsConnected());
}

}  // namespace
