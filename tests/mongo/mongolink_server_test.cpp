/*
 * Drives TMongoLink against running servers: it inserts documents, reads them back through
 * cursors, provokes refusals and drops what it created. The steps of the first test build on one
 * another over a single link, so a reply left unread by one would upset the next. The second test
 * logs on with credentials, falling back from MONGODB-CR to SCRAM-SHA-1, and then checks a wrong
 * password on a link of its own.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "helpers/MongoTestUtil.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoCred.h"
#include "mongo/mongoCred3.h"
#include "mongo/mongoLink.h"

using mongotest::ErrorOf;
using mongotest::J;

namespace {

TEST(MongoLinkServer, CommandsInsertCursorAndDrop) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  // A fresh name keeps the counts below independent of other data, and makes it safe to drop the
  // whole database at the end.
  const std::string db = testsupport::UniqueName("linkdb");
  const std::string coll = "people";
  TMongoLink link(db);
  link.Open(server.host, server.port);
  EXPECT_TRUE(link.UsesOpMsg());
  EXPECT_TRUE(link.Ping());
  EXPECT_EQ(link.DatabaseName(), db);

  for (int i = 1; i <= 7; ++i)
    link.Insert(coll, J("{_id: " + std::to_string(i) + ", name: \"n" + std::to_string(i) +
                        "\", when: ISODate(\"2020-01-31T10:11:12.345Z\"), tags: [\"a\", \"b\"], sub: {x: " +
                        std::to_string(i * 10) + "}, gone: null}"));

  // The database now shows in the list.
  auto dbs = link.RunCommand(J("{ listDatabases: 1 }"));
  std::string listed = BsonToJson(dbs);
  EXPECT_NE(listed.find("\"" + db + "\""), std::string::npos) << listed;

  // Read back with batches of two: needs getMore.
  {
    TMongoLinkQuery q(link);
    q.NumberToReturn = 2;
    // Six of the seven documents match, as _id 1 is left out; at two per batch they cannot all
    // come with the first reply.
    q.Query(coll, J("{_id: {$gte: 2}}"), J("{name: 1, when: 1, tags: 1, sub: 1, gone: 1}"));
    // One document object is handed to each Next, so the names are copied out before the next
    // round.
    auto doc = NewBSONDocument();
    std::vector<std::string> names;
    while (q.Next(doc)) {
      names.push_back(doc->Get_Item("name").ToString());
      // Both searches stop at the same place when the value after the key is the date with
      // milliseconds and without the trailing Z.
      EXPECT_EQ(BsonToJson(doc).find("\"when\":\"2020-01-31T10:11:12.345\""), BsonToJson(doc).find("\"when\""));
      EXPECT_TRUE(doc->Get_Item("gone").IsNull());
      // A null field must arrive as a field holding varNull, not as an empty value.
      EXPECT_EQ(doc->Get_Item("gone").VarType(), varNull);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"n2", "n3", "n4", "n5", "n6", "n7"}));
  }
  // A query for Null finds the documents that hold it.
  {
    TMongoLinkQuery q(link);
    q.Query(coll, J("{gone: null, _id: 3}"));
    auto doc = NewBSONDocument();
    ASSERT_TRUE(q.Next(doc));
    EXPECT_EQ(doc->Get_Item("_id"), TVariant(int32_t(3)));
    EXPECT_FALSE(q.Next(doc));
  }
  // A cursor left open is killed and the wire stays in step.
  {
    TMongoLinkQuery q(link);
    q.NumberToReturn = 1;
    q.Query(coll, nullptr);
    auto doc = NewBSONDocument();
    ASSERT_TRUE(q.Next(doc));
    // One of seven documents has been read, so the server still holds the cursor, and its number
    // is not 0. The query object ends with this block and has to close the cursor there.
    EXPECT_NE(q.CursorID(), 0);
  }
  EXPECT_TRUE(link.Ping());
  auto one = link.Get(coll, J("{_id: 5}"));
  EXPECT_EQ(one->Get_Item("name"), TVariant("n5"));

  // A duplicate key carries the server's message.
  std::string dup = ErrorOf([&] { link.Insert(coll, J("{_id: 1, name: \"again\"}")); });
  // Only the start is ours and fixed. The rest is the server's wording, so just "duplicate key" is
  // looked for.
  EXPECT_EQ(dup.rfind("EMongoCommandError: Command \"insert\" failed: ", 0), 0u) << dup;
  EXPECT_NE(dup.find("duplicate key"), std::string::npos) << dup;

  // A refused command names itself.
  std::string bad = ErrorOf([&] { link.RunCommand(J("{ noSuchCommandAtAll: 1 }")); });
  EXPECT_EQ(bad.rfind("EMongoCommandError: Command \"noSuchCommandAtAll\" failed: ", 0), 0u) << bad;
  std::string badQuery = ErrorOf([&] {
    TMongoLinkQuery q(link);
    q.Query(coll, J("{_id: {$noSuchOperator: 1}}"));
  });
  // A refused query raises EMongoQueryError with its own prefix, not the EMongoCommandError of the
  // commands above.
  EXPECT_EQ(badQuery.rfind("EMongoQueryError: MongoLink.Query: ", 0), 0u) << badQuery;

  link.RunCommand(J("{ drop: \"" + coll + "\" }"));
  {
    TMongoLinkQuery q(link);
    q.Query(coll, nullptr);
    auto doc = NewBSONDocument();
    // Querying a dropped collection gives no documents and no error.
    EXPECT_FALSE(q.Next(doc));
  }
  link.RunCommand(J("{ dropDatabase: 1 }"));
}

TEST(MongoLinkServer, ScramLogonAndWrongPassword) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  {
    TMongoLink link(server.database);
    link.Open(server.host, server.port);
    // The fallback order of a connection: MONGODB-CR first, SCRAM-SHA-1 next.
    try {
      // Both attempts use the same link, so a refused first attempt must leave it open and in step
      // for the second.
      mongoCred::Authenticate(link, server.user, server.password);
    } catch (const Exception&) {
      mongoCred3::AuthenticateScramSha1(link, server.user, server.password);
    }
    const std::string coll = testsupport::UniqueName("authcoll");
    link.Insert(coll, J("{a: 1}"));
    // Without a filter any document would do; the collection is new and holds just one.
    EXPECT_EQ(link.Get(coll, nullptr)->Get_Item("a"), TVariant(int32_t(1)));
    link.RunCommand(J("{ drop: \"" + coll + "\" }"));
  }
  {
    TMongoLink link(server.database);
    link.Open(server.host, server.port);
    // A new link is needed, since the one above was already authenticated.
    EXPECT_EQ(ErrorOf([&] { mongoCred3::AuthenticateScramSha1(link, server.user, server.password + "x"); }),
              "EMongoAuthenticationFailed: MongoLink: failed to authenticate as \"" + server.user + "\"");
  }
}

}  // namespace
