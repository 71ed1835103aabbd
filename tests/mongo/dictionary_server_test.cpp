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

bool Contains(const TStringList& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

class DictionaryServer : public ::testing::Test {
 protected:
  // Connects to a fresh database holding the collection "people".
  bool Connect() {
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
    if (FConnection.Wire) {
      try {
        FConnection.RunCommand("{ dropDatabase: 1 }");
      } catch (const Exception&) {
      }
      FConnection.Disconnect();
    }
  }
  std::string FDatabase = testsupport::UniqueName("dict");
  TMongoConnection FConnection;
};

TEST_F(DictionaryServer, DatabasesCollectionsAndFields) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  TMongoDictionary dictionary;
  dictionary.SetConnection(&FConnection);
  EXPECT_EQ(dictionary.GetDatabaseName(), FDatabase);
  // A database without collections.
  EXPECT_TRUE(dictionary.GetCollectionNames().empty());

  Insert("people", "{ _id: 1, a: \"x\", b: 2 }");
  Insert("people", "{ _id: 2, z: 1 }");
  Insert("other", "{ k: 1 }");
  FConnection.RunCommand("{ create: \"empty\" }");

  EXPECT_TRUE(Contains(dictionary.GetDatabaseNames(), FDatabase));
  // The logged-on database is unchanged by the admin command.
  EXPECT_EQ(FConnection.Wire->DatabaseName(), FDatabase);
  TStringList collections = dictionary.GetCollectionNames();
  std::sort(collections.begin(), collections.end());
  EXPECT_EQ(collections, (TStringList{"empty", "other", "people"}));
  EXPECT_EQ(dictionary.GetFieldNames("people"), (TStringList{"_id", "a", "b"}));
  EXPECT_TRUE(dictionary.GetFieldNames("empty").empty());
  EXPECT_TRUE(dictionary.GetFieldNames("missing").empty());
  // The wire stays usable after the cursors were closed.
  EXPECT_TRUE(FConnection.IsConnected());
}

TEST_F(DictionaryServer, RunQueryTextFinds) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  for (int i = 1; i <= 5; ++i)
    Insert("people", "{ _id: " + std::to_string(i) + ", name: \"n" + std::to_string(i) + "\", age: " +
                         std::to_string(10 * i) + " }");
  Insert("people", "{ _id: 6, other: { deep: [1, 2] } }");
  TMongoLink& wire = *FConnection.Wire;
  TStringList lines;

  EXPECT_EQ(RunQueryText(wire, "db.people.find({age: {$gt: 20}}).limit(2)", lines, 0), 2);
  EXPECT_EQ(lines, (TStringList{"{\n  \"_id\": 3,\n  \"name\": \"n3\",\n  \"age\": 30\n}",
                                "{\n  \"_id\": 4,\n  \"name\": \"n4\",\n  \"age\": 40\n}"}));

  // Query and selector; the count argument caps before the limit does.
  EXPECT_EQ(RunQueryText(wire, "db.people.find({age: {$gt: 20}}, {name: 1}).limit(5)", lines, 1), 1);
  EXPECT_EQ(lines, TStringList{"{\n  \"_id\": 3,\n  \"name\": \"n3\"\n}"});

  // No "db." and no arguments: every document, of any shape.
  EXPECT_EQ(RunQueryText(wire, "people.find()", lines, 0), 6);
  EXPECT_EQ(lines.back(), "{\n  \"_id\": 6,\n  \"other\": {\n    \"deep\": [\n      1,\n      2\n    ]\n  }\n}");
  EXPECT_EQ(lines.front(), "{\n  \"_id\": 1,\n  \"name\": \"n1\",\n  \"age\": 10\n}");

  EXPECT_EQ(RunQueryText(wire, "db.people.find({age: 999})", lines, 0), 0);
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
  for (const Case& c : {Case{1, 1}, Case{4, 4}, Case{0, 6}}) {
    std::vector<int32_t> seen;
    EXPECT_EQ(RunQueryText(wire, "db.many.find()", lines, 0,
                           [&](int32_t read) {
                             seen.push_back(read);
                             return c.StopAfter == 0 || read < c.StopAfter;
                           }),
              c.Read);
    EXPECT_EQ(int(lines.size()), c.Read);
    EXPECT_EQ(int(seen.size()), c.Read);
    EXPECT_EQ(seen.back(), c.Read);
  }
  // The link stays usable after a stopped fetch.
  EXPECT_EQ(RunQueryText(wire, "db.many.find()", lines, 0), 6);
  EXPECT_TRUE(FConnection.IsConnected());
}

TEST_F(DictionaryServer, OtherTextIsEvaluated) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(Connect());
  TStringList lines{"stale"};
  // A count is no find expression; a server without eval answers with its
  // refusal, which is shown as the reply.
  EXPECT_EQ(RunQueryText(*FConnection.Wire, "db.people.find({}).count()", lines, 0), 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"ok\": 0"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("eval"), std::string::npos) << lines[0];
  EXPECT_EQ(RunEval(*FConnection.Wire, "1 + 1"), lines[0]);
  EXPECT_TRUE(FConnection.IsConnected());
}

}  // namespace
