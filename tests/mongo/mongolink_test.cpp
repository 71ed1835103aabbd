#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <memory>
#include <thread>

#include "helpers/BsonBytes.h"
#include "helpers/FakeMongoPeer.h"
#include "helpers/MongoTestUtil.h"
#include "helpers/VariantPrint.h"
#include "mongo/UMongoConnection.h"
#include "core/URunStop.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoLink.h"

using fakepeer::TFakeMongoPeer;
using fakepeer::TWireMessage;
using mongotest::ErrorOf;
using mongotest::J;

namespace {

// Shortens the socket time-outs for one test.
struct ShortTimeouts {
  // The member initializer runs before the constructor body, so this copy holds the values from
  // before the shortening. The destructor writes it back on every way out of the scope, a failed
  // ASSERT included.
  TTcpTimeouts saved = TTcpSocket::Timeouts;
  ShortTimeouts() {
    TTcpSocket::Timeouts.ConnectMs = 2000;
    TTcpSocket::Timeouts.SendMs = 2000;
    TTcpSocket::Timeouts.ReceiveMs = 300;
  }
  ~ShortTimeouts() { TTcpSocket::Timeouts = saved; }
};

// Both wire generations: the legacy server (no maxWireVersion) and a
// current one (OP_MSG).
class BothWires : public ::testing::TestWithParam<int> {};

TEST_P(BothWires, CommandsReachTheServerAndFailuresCarryItsMessage) {
  // OP_MSG starts at wire version 6: of the parameters -1, 5 and 17 only 17 makes this true.
  const bool msg = GetParam() >= 6;
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        std::string name = m.CommandName();
        if (name == "good") p.ReplyDoc(m, J("{ok: 1, value: 42}"));
        else if (name == "bad") p.ReplyDoc(m, J("{ok: 0, errmsg: \"no such thing\"}"));
        else if (name == "mute") p.ReplyDoc(m, J("{ok: 0.0}"));
        else if (name == "ping") p.ReplyDoc(m, J("{ok: 0, errmsg: \"refused\"}"));
        else p.ReplyDoc(m, J("{ok: 1.0}"));
      },
      GetParam());
  TMongoLink link("mydb");
  link.Open("127.0.0.1", peer.Port());
  EXPECT_EQ(link.UsesOpMsg(), msg);

  // A command passes when ok is numerically true; the peer answers with int32 1 here and double
  // 1.0 elsewhere, and both must count.
  auto reply = link.RunCommand(J("{good: 1}"));
  EXPECT_EQ(reply->Get_Item("value"), TVariant(int32_t(42)));
  // The error names the first key of the command document, which is the command itself; the second
  // key, "other", must not appear.
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{bad: 1, other: 2}")); }),
            "EMongoCommandError: Command \"bad\" failed: no such thing");
  // Here ok is the double 0.0 and there is no errmsg, so the link falls back to its own wording.
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{mute: 1}")); }),
            "EMongoCommandError: Unspecified error with \"mute\"");
  // A refused ping is an answer, not a failure; the database stays.
  EXPECT_FALSE(link.Ping());
  EXPECT_EQ(link.DatabaseName(), "mydb");

  // ReceivedCommands leaves out the handshake, so the indexes follow the calls above: 0 good, 1
  // bad, 2 mute, 3 ping.
  auto sent = peer.ReceivedCommands();
  ASSERT_GE(sent.size(), 4u);
  const TWireMessage& good = sent[0];
  if (msg) {
    EXPECT_EQ(good.OpCode, OP_MSG);
    EXPECT_EQ(good.Flags, 0);
    // On OP_MSG the database travels as a trailing $db field. The ping names admin there without
    // changing the link's own database.
    EXPECT_EQ(BsonToJson(good.Query), "{\"good\":1,\"$db\":\"mydb\"}");
    EXPECT_EQ(BsonToJson(sent[3].Query), "{\"ping\":1,\"$db\":\"admin\"}");
  } else {
    EXPECT_EQ(good.OpCode, OP_QUERY);
    // The legacy wire has no $db: the database is the prefix of the collection name, and a command
    // is a query on $cmd that asks for one document.
    EXPECT_EQ(good.Collection, "mydb.$cmd");
    EXPECT_EQ(good.NumberToSkip, 0);
    EXPECT_EQ(good.NumberToReturn, 1);
    EXPECT_EQ(BsonToJson(good.Query), "{\"good\":1}");
    EXPECT_EQ(sent[3].Collection, "admin.$cmd");
  }
  // The handshake is the first request of the wire.
  auto all = peer.Received();
  // Received includes the handshake, which takes request ID 1 and goes out as OP_QUERY even when
  // the server turns out to speak OP_MSG. The first command therefore carries ID 2.
  EXPECT_EQ(all[0].RequestID, 1);
  EXPECT_EQ(all[0].OpCode, OP_QUERY);
  EXPECT_EQ(all[0].Collection, "admin.$cmd");
  EXPECT_EQ(all[1].RequestID, 2);
}

TEST_P(BothWires, InsertSendsOneDocumentAndReportsWriteErrors) {
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        // Every command in this test is an insert of one document, so the handler can pick its
        // answer by the _id of element 0.
        auto docs = m.Query->Get_Item("documents");
        auto doc = docs.RawArray()->Items[0].As<IBSONDocument>();
        if (doc->Get_Item("_id").EqualsNumber(1))
          p.ReplyDoc(m, J("{n: 0, writeErrors: [{index: 0, code: 11000, errmsg: \"E11000 duplicate key error\"}], ok: 1}"));
        else if (doc->Get_Item("_id").EqualsNumber(2))
          p.ReplyDoc(m, J("{n: 1, writeConcernError: {code: 64, errmsg: \"waiting for replication timed out\"}, ok: 1}"));
        else
          p.ReplyDoc(m, J("{n: 1, ok: 1}"));
      },
      GetParam());
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  link.Insert("people", J("{_id: 3, name: \"x\", nothing: null}"));
  // The reply to _id 1 says ok: 1, so checking ok alone would miss the failure; the link must also
  // look into writeErrors.
  EXPECT_EQ(ErrorOf([&] { link.Insert("people", J("{_id: 1}")); }),
            "EMongoCommandError: Command \"insert\" failed: E11000 duplicate key error");
  // With _id 2 the document counts as stored (n: 1), yet the writeConcernError still has to
  // surface as a failure.
  EXPECT_EQ(ErrorOf([&] { link.Insert("people", J("{_id: 2}")); }),
            "EMongoCommandError: Command \"insert\" failed: waiting for replication timed out");
  EXPECT_EQ(ErrorOf([&] { link.Insert("people", nullptr); }), "EMongoException: MongoLink.Insert: Doc required");

  auto first = peer.ReceivedCommands()[0];
  // A field holding null stays in the document. The command ends after documents, apart from the
  // $db that OP_MSG adds.
  std::string expected = "{\"insert\":\"people\",\"documents\":[{\"_id\":3,\"name\":\"x\",\"nothing\":null}]";
  expected += GetParam() >= 6 ? ",\"$db\":\"db\"}" : "}";
  EXPECT_EQ(BsonToJson(first.Query), expected);
}

// 5 and 17 lie on either side of the switch at 6, and -1 stands for a handshake without a version.
// Test names may hold only letters, digits and underscores, so -1 becomes "NoVersion" while 5
// gives "MaxWire5".
INSTANTIATE_TEST_SUITE_P(Wire, BothWires, ::testing::Values(-1, 5, 17),
                         [](const auto& info) { return info.param < 0 ? std::string("NoVersion")
                                                                      : "MaxWire" + std::to_string(info.param); });

TEST(LegacyWire, GetSendsTheEmptyDocumentAndSelector) {
  TFakeMongoPeer peer([](TFakeMongoPeer& p, const TWireMessage& m) { p.ReplyDoc(m, J("{a: 1}")); }, 3);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  link.Get("things", nullptr);
  link.Get("things", J("{x: null}"), J("{a: 1}"));
  auto sent = peer.ReceivedCommands();
  ASSERT_EQ(sent.size(), 2u);
  // A null query still has to put a document on the wire: the smallest one is its own int32
  // length, 5, followed by the zero terminator. The selector is optional and is simply left out.
  EXPECT_EQ(bsonbytes::Hex(sent[0].QueryBytes), "05 00 00 00 00");
  EXPECT_FALSE(sent[0].Selector);
  EXPECT_EQ(sent[1].Collection, "db.things");
  // A Null in the query is sent, not dropped.
  EXPECT_EQ(BsonToJson(sent[1].Query), "{\"x\":null}");
  ASSERT_TRUE(sent[1].Selector);
  EXPECT_EQ(BsonToJson(sent[1].Selector), "{\"a\":1}");
}

TEST(LegacyWire, ReplyFlagsBecomeQueryErrors) {
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        // Commands arrive on db.$cmd and are told apart by their first key, while cursor queries
        // are told apart by collection. The number after m is the reply's flags: 1 means cursor
        // not found, 2 means query failure, with the text in $err.
        std::string name = m.CommandName();
        if (name == "lost" || m.Collection == "db.lost") p.ReplyLegacy(m, 1, 0, {});
        else if (name == "fail" || m.Collection == "db.fail") p.ReplyLegacy(m, 2, 0, {J("{$err: \"bad query\", code: 2}")});
        else p.ReplyLegacy(m, 0, 0, {});
      },
      0);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{lost: 1}")); }), "EMongoQueryError: MongoLink.Get: cursor not found");
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{fail: 1}")); }), "EMongoQueryError: MongoLink.Get: bad query");
  // Flags 0 with an empty document list is no server error, but a command needs a reply document,
  // so the link raises one of its own.
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{none: 1}")); }),
            "EMongoQueryError: MongoLink.Get: no documents returned");
  TMongoLinkQuery q(link);
  EXPECT_EQ(ErrorOf([&] { q.Query("lost", nullptr); }), "EMongoQueryError: MongoLink.Query: cursor not found");
  EXPECT_EQ(ErrorOf([&] { q.Query("fail", nullptr); }), "EMongoQueryError: MongoLink.Query: bad query");
  // The wire stays usable after query errors.
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{none: 1}")); }),
            "EMongoQueryError: MongoLink.Get: no documents returned");
}

TEST(LegacyWire, CursorWithGetMoreAndKillCursors) {
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        // The cursor ID changes from batch to batch: 77 with documents 1 and 2, then 78 with 3,
        // then 0 with 4, which ends the cursor. A reader that kept using 77 would get document 3
        // over and over. OP_KILL_CURSORS matches no branch because the protocol has no reply to
        // it.
        if (m.OpCode == OP_QUERY) p.ReplyLegacy(m, 0, 77, {J("{i: 1}"), J("{i: 2}")});
        else if (m.OpCode == OP_GET_MORE && m.CursorID == 77) p.ReplyLegacy(m, 0, 78, {J("{i: 3}")});
        else if (m.OpCode == OP_GET_MORE) p.ReplyLegacy(m, 0, 0, {J("{i: 4}")});
      },
      2);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  {
    TMongoLinkQuery q(link);
    q.NumberToReturn = 2;
    // The last argument arrives as the Flags of the query, as the check on sent[0] shows.
    q.Query("items", J("{k: 1}"), J("{i: 1}"), 4);
    auto doc = NewBSONDocument();
    std::vector<int64_t> seen;
    while (q.Next(doc)) seen.push_back(doc->Get_Item("i").ToInt64());
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
    size_t before = peer.Received().size();
    EXPECT_FALSE(q.Next(doc));  // finished: no traffic
    EXPECT_EQ(peer.Received().size(), before);
    // NumberToSkip was not set in this block; it reads 4 after four documents were handed out.
    EXPECT_EQ(q.NumberToSkip, 4);
    EXPECT_THROW(q.Next(nullptr), EMongoException);
  }
  {
    TMongoLinkQuery q(link);
    q.Query("items", nullptr);
    auto doc = NewBSONDocument();
    EXPECT_TRUE(q.Next(doc));
  }  // freed with an open cursor: killed
  // A request after the kill still gets its own reply.
  TMongoLinkQuery q(link);
  // The peer answers this query only after reading the kill sent before it on the same connection,
  // so the kill is sure to be in the record when it is read below.
  q.Query("items", nullptr);
  EXPECT_EQ(q.CursorID(), 77);

  auto sent = peer.ReceivedCommands();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(sent[0].OpCode, OP_QUERY);
  EXPECT_EQ(sent[0].Flags, 4);
  EXPECT_EQ(sent[0].NumberToReturn, 2);
  EXPECT_EQ(sent[0].Collection, "db.items");
  EXPECT_EQ(BsonToJson(sent[0].Selector), "{\"i\":1}");
  EXPECT_EQ(sent[1].OpCode, OP_GET_MORE);
  EXPECT_EQ(sent[1].Collection, "db.items");
  EXPECT_EQ(sent[1].NumberToReturn, 2);
  EXPECT_EQ(sent[1].CursorID, 77);
  EXPECT_EQ(sent[2].CursorID, 78);
  EXPECT_EQ(sent[3].OpCode, OP_QUERY);
  EXPECT_EQ(sent[4].OpCode, OP_KILL_CURSORS);
  // 16 bytes of header, 4 reserved, 4 for the count and 8 for the one cursor ID make 32.
  EXPECT_EQ(sent[4].Length, 32);
  EXPECT_EQ(sent[4].CursorIDs, (std::vector<int64_t>{77}));
}

TEST(MsgWire, CursorAsFindGetMoreAndKillCursorsCommands) {
  TFakeMongoPeer peer([](TFakeMongoPeer& p, const TWireMessage& m) {
    // The cursor IDs lie above the 32-bit range, so any narrowing on the way would show. The path
    // is find (9000000000), getMore (9000000001), then an empty batch with ID 0. An error with
    // code 43 is reported as "cursor not found" whatever its errmsg says, while code 2 keeps the
    // server's text.
    std::string name = m.CommandName();
    if (name == "find" && m.Query->Get_Item("find").RawText() == "gone")
      p.ReplyDoc(m, J("{ok: 0, code: 43, errmsg: \"cursor id 5 not found\"}"));
    else if (name == "find" && m.Query->Get_Item("find").RawText() == "bad")
      p.ReplyDoc(m, J("{ok: 0, code: 2, errmsg: \"unknown operator: $foo\"}"));
    else if (name == "find")
      p.ReplyDoc(m, J("{cursor: {firstBatch: [{i: 1}, {i: 2}], id: 9000000000, ns: \"db.items\"}, ok: 1}"));
    else if (name == "getMore" && m.Query->Get_Item("getMore").ToInt64() == 9000000000)
      p.ReplyDoc(m, J("{cursor: {nextBatch: [{i: 3}], id: 9000000001, ns: \"db.items\"}, ok: 1}"));
    else if (name == "getMore")
      p.ReplyDoc(m, J("{cursor: {nextBatch: [], id: 0, ns: \"db.items\"}, ok: 1}"));
    else if (name == "killCursors")
      p.ReplyDoc(m, J("{cursorsKilled: [9000000000], ok: 1}"));
  });
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  {
    TMongoLinkQuery q(link);
    q.NumberToReturn = 2;
    q.NumberToSkip = 3;
    q.Query("items", J("{k: {$gt: 1}}"), J("{i: 1}"));
    auto doc = NewBSONDocument();
    // The third request returns an empty batch with ID 0, so Next must give false there rather
    // than hand out a document: 1, 2 and 3 are seen after one find and two getMores.
    std::vector<int64_t> seen;
    while (q.Next(doc)) seen.push_back(doc->Get_Item("i").ToInt64());
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3}));
  }
  {
    TMongoLinkQuery q(link);
    // An empty projection counts as none, and a null query becomes an empty filter; sent[3] below
    // shows both, and also that an unset skip and batch size are left out.
    q.Query("items", nullptr, NewBSONDocument());
    EXPECT_EQ(q.CursorID(), 9000000000);
    // Unlike the legacy kill, this command is answered. That answer must not be taken for the
    // reply to the find that follows.
    q.KillCursor();
    EXPECT_EQ(q.CursorID(), 0);
    EXPECT_EQ(ErrorOf([&] { q.Query("gone", nullptr); }), "EMongoQueryError: MongoLink.Query: cursor not found");
    EXPECT_EQ(ErrorOf([&] { q.Query("bad", nullptr); }), "EMongoQueryError: MongoLink.Query: unknown operator: $foo");
  }
  EXPECT_TRUE(link.RunCommand(J("{killCursors: \"x\", cursors: []}")));  // the wire is still in step

  auto sent = peer.ReceivedCommands();
  ASSERT_GE(sent.size(), 6u);
  EXPECT_EQ(BsonToJson(sent[0].Query),
            "{\"find\":\"items\",\"filter\":{\"k\":{\"$gt\":1}},\"projection\":{\"i\":1},\"skip\":3,\"batchSize\":2,"
            "\"$db\":\"db\"}");
  EXPECT_EQ(BsonToJson(sent[1].Query),
            "{\"getMore\":9000000000,\"collection\":\"items\",\"batchSize\":2,\"$db\":\"db\"}");
  // The JSON text does not show the number's type, so it is checked apart: the server expects a
  // getMore ID as a 64-bit integer, not a double.
  EXPECT_EQ(sent[1].Query->Get_Item("getMore").VarType(), varInt64);
  EXPECT_EQ(BsonToJson(sent[3].Query), "{\"find\":\"items\",\"filter\":{},\"$db\":\"db\"}");
  EXPECT_EQ(BsonToJson(sent[4].Query), "{\"killCursors\":\"items\",\"cursors\":[9000000000],\"$db\":\"db\"}");
}

TEST(MsgWire, GetOnACollectionReadsOneDocument) {
  TFakeMongoPeer peer([](TFakeMongoPeer& p, const TWireMessage& m) {
    if (m.Query->Get_Item("find").RawText() == "empty")
      p.ReplyDoc(m, J("{cursor: {firstBatch: [], id: 0, ns: \"db.empty\"}, ok: 1}"));
    else
      p.ReplyDoc(m, J("{cursor: {firstBatch: [{a: 5}], id: 0, ns: \"db.c\"}, ok: 1}"));
  });
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  EXPECT_EQ(link.Get("c", J("{a: 5}"))->Get_Item("a"), TVariant(int32_t(5)));
  EXPECT_EQ(ErrorOf([&] { link.Get("empty", nullptr); }), "EMongoQueryError: MongoLink.Get: no documents returned");
  // With limit 1 and singleBatch the server closes the cursor itself, so Get has none to kill.
  EXPECT_EQ(BsonToJson(peer.ReceivedCommands()[0].Query),
            "{\"find\":\"c\",\"filter\":{\"a\":5},\"limit\":1,\"singleBatch\":true,\"$db\":\"db\"}");
}

TEST(WireFaults, RepliesSplitAcrossReadsAreJoined) {
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        // The bytes form a complete, valid reply and only their delivery is broken up, so the link
        // has to gather header and body before it decodes anything.
        p.SendRaw(TFakeMongoPeer::OpReplyBytes(m.RequestID, 0, 0, {J("{ok: 1, text: \"split\"}")}), 5, 20);
      },
      0);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  EXPECT_EQ(link.RunCommand(J("{x: 1}"))->Get_Item("text"), TVariant("split"));
}

TEST(WireFaults, PeerClosingMidReplyIsReported) {
  struct Case {
    const char* name;
    size_t keep;  // bytes of the reply sent before closing
    std::string error;
  };
  // The header is 16 bytes, so 7 stops inside it. 30 lies past the header but short of either full
  // reply: 54 bytes as OP_MSG, 69 as OP_REPLY. Each stage has its own message.
  const Case cases[] = {
      {"inside the header", 7, "EMongoException: MongoLink: invalid response"},
      {"inside the body", 30, "EMongoException: MongoLink: response aborted"},
      {"before anything", 0, "EMongoException: MongoLink: the server closed the connection"},
  };
  for (int wire : {0, 17}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " wire " + std::to_string(wire));
      size_t keep = c.keep;
      TFakeMongoPeer peer(
          [keep](TFakeMongoPeer& p, const TWireMessage& m) {
            std::string bytes = m.OpCode == OP_MSG ? TFakeMongoPeer::OpMsgBytes(m.RequestID, J("{ok: 1, pad: \"0123456789\"}"))
                                                   : TFakeMongoPeer::OpReplyBytes(m.RequestID, 0, 0, {J("{ok: 1, pad: \"0123456789\"}")});
            p.SendRaw(bytes.substr(0, keep));
            p.CloseConnection();
          },
          wire);
      TMongoLink link("db");
      link.Open("127.0.0.1", peer.Port());
      EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{x: 1}")); }), c.error);
      // The first failure drops the connection, so the second command fails at once instead of
      // reading on in a broken stream.
      EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{x: 1}")); }), "EMongoNotConnected: MongoLink: not connected");
    }
  }
}

TEST(WireFaults, GarbageRepliesNeverCrash) {
  // The lengths are passed explicitly because the strings hold zero bytes, at which a plain
  // literal would end. The third entry claims 20 bytes, while an OP_REPLY needs 36 before its
  // first document.
  const std::string garbage[] = {
      std::string("\x03\x00\x00\x00", 4) + std::string(8, '\0'),                  // length below a header
      std::string("\xff\xff\xff\x7f", 4) + std::string(8, '\0'),                  // absurd length
      bsonbytes::I32(20) + bsonbytes::I32(1) + bsonbytes::I32(2) + bsonbytes::I32(1) + bsonbytes::I32(0),  // short reply
  };
  for (const auto& g : garbage) {
    TFakeMongoPeer peer(
        [g](TFakeMongoPeer& p, const TWireMessage& m) {
          std::string bytes = g;
          // Bytes 8 to 11 name the request being answered. With the real ID in place the reply
          // cannot be turned away as a stray one, so the check reaches the malformed part.
          if (bytes.size() >= 12) bytes.replace(8, 4, bsonbytes::I32(m.RequestID));
          p.SendRaw(bytes);
        },
        0);
    TMongoLink link("db");
    link.Open("127.0.0.1", peer.Port());
    EXPECT_THROW(link.RunCommand(J("{x: 1}")), EMongoException);
  }
  // A reply document that does not decode.
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        std::string bytes = TFakeMongoPeer::OpReplyBytes(m.RequestID, 0, 0, {J("{ok: 1, s: \"abc\"}")});
        // The last byte ends the document and the one before it ends the string. The reported
        // offset 0C is 12: 4 bytes of length and 8 for the ok element, which is where element s
        // starts.
        bytes[bytes.size() - 2] = 'X';  // the string's terminator
        p.SendRaw(bytes);
      },
      0);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{x: 1}")); }),
            "EBSONException: BSON string incorrectly terminated at offset 0000000C");
}

TEST(WireFaults, UnmatchedReplyIsDrainedAndReported) {
  TFakeMongoPeer peer(
      [](TFakeMongoPeer& p, const TWireMessage& m) {
        if (m.CommandName() == "stray") {
          // The 999 replaces the ID of the request being answered, so this reply belongs to
          // nobody. The correct one follows directly and is still unread when the link raises its
          // error.
          p.ReplyLegacy(m, 0, 0, {J("{ok: 1, junk: \"0123456789\"}")}, 999);
          p.ReplyLegacy(m, 0, 0, {J("{ok: 1}")});
        } else {
          p.ReplyDoc(m, J("{ok: 1, after: true}"));
        }
      },
      0);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{stray: 1}")); }),
            "EMongoTransferError: MongoLink: unexpected response, requestID:999");
  // The late reply of the abandoned request is dropped; the wire stays in step.
  EXPECT_EQ(link.RunCommand(J("{next: 1}"))->Get_Item("after"), TVariant(true));
  EXPECT_EQ(link.RunCommand(J("{next: 2}"))->Get_Item("after"), TVariant(true));
  EXPECT_EQ(ErrorOf([&] { link.ReadMsg(12345); }),
            "EMongoException: MongoLink: ReadMsg called on not queued requestID");
}

TEST(WireFaults, SilenceTimesOutAndDisconnects) {
  ShortTimeouts timeouts;
  // The handler stays silent, but the peer answers the handshake by itself, so Open succeeds and
  // only the command runs into the time-out.
  TFakeMongoPeer peer([](TFakeMongoPeer&, const TWireMessage&) {}, 17);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  // The message names the server and the time-out.
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{x: 1}")); }),
            "ETcpSocketTimeout: The server 127.0.0.1:" + std::to_string(peer.Port()) +
                " is busy: it did not answer within the socket time-out of 300 ms");
  EXPECT_FALSE(link.Socket().Connected());
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{x: 1}")); }), "EMongoNotConnected: MongoLink: not connected");
}

// A reply that does not come within the time-out is a busy server, a
// connection the server ends is a lost one. The windows' connection opens a
// link it gave up again without a word (the logon stands); a lost one is
// opened again and told.
TEST(WireFaults, ABusyServerIsToldFromALostOneAndKeepsTheLogon) {
  struct TCase {
    const char* Name;
    const char* Command;  // what the peer does not answer ("slow") or answers by closing ("gone")
    bool Busy;
  };
  const TCase cases[] = {{"reply later than the time-out", "slow", true}, {"connection closed", "gone", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ShortTimeouts timeouts;
    TFakeMongoPeer peer([](TFakeMongoPeer& p, const TWireMessage& m) {
      if (m.CommandName() == "slow") return;
      if (m.CommandName() == "gone") {
        p.CloseConnection();
        return;
      }
      p.ReplyDoc(m, J("{ok: 1}"));
    });
    TMongoConnection connection;
    connection.Host = "127.0.0.1";
    connection.Port = peer.Port();
    connection.Database = "db";
    connection.Connect();
    std::vector<std::pair<std::string, bool>> told;
    connection.OnLostLink = [&](const std::string& text, bool reconnected) { told.emplace_back(text, reconnected); };
    const std::string server = "127.0.0.1:" + std::to_string(peer.Port());
    // The exception object itself is needed for IsServerBusy, so ErrorOf, which gives only text,
    // would not do here.
    try {
      connection.RunCommand(std::string("{ \"") + c.Command + "\" : 1 }");
      ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
      EXPECT_EQ(IsServerBusy(e), c.Busy) << e.Message();
      if (c.Busy)
        EXPECT_EQ(e.Message(), "The server " + server + " is busy: it did not answer within the socket time-out of 300 ms");
      else
        EXPECT_EQ(e.Message().find("busy"), std::string::npos) << e.Message();
    }
    ASSERT_TRUE(connection.Wire);
    // The link object outlives the failure, and its socket remembers whether this side stopped
    // waiting. That separates the silent reopening from the one that is told.
    EXPECT_EQ(connection.Wire->Socket().GaveUp(), c.Busy);
    // The next call answers on a link opened again.
    EXPECT_EQ(connection.RunCommand("{ \"ping\" : 1 }"), "{\"ok\":1}");
    if (c.Busy) {
      // The streamed message is evaluated only if the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(told.empty()) << told.front().first;
    } else {
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0].first, "The connection to the server " + server + " was lost; logged on again.");
      EXPECT_TRUE(told[0].second);
    }
    // The callback refers to told, which is declared after the connection and so destroyed before
    // it. Clearing the callback keeps a late call from reaching a dead vector.
    connection.OnLostLink = nullptr;
  }
}

// A stop request belongs to one run: it ends the waits of the threads bound
// to that run, and a wait of another run's thread, or of a thread bound to
// none (a query tab's), waits on until its own end.
TEST(WireFaults, AStopEndsTheWaitsOfItsOwnRunOnly) {
  ShortTimeouts timeouts;
  // Overrides the 300 ms just set, and is still undone by the destructor of timeouts. A wait that
  // is not stopped then names 3000 ms in its message.
  TTcpSocket::Timeouts.ReceiveMs = 3000;
  enum class Bound { None, ThisRun, OtherRun };
  enum class Asked { ThisRun, Process };
  // A process-wide stop reaches only threads bound to no run, and a run's stop only the threads
  // bound to that run. The flag Stopped follows from these two rules.
  const struct {
    const char* Name;
    Bound Waiter;
    Asked Stop;
    bool Stopped;
  } cases[] = {
      {"the run's own thread", Bound::ThisRun, Asked::ThisRun, true},
      {"another run's thread", Bound::OtherRun, Asked::ThisRun, false},
      {"a thread of no run", Bound::None, Asked::ThisRun, false},
      {"a signal to the process, a thread of no run", Bound::None, Asked::Process, true},
      {"a signal to the process, a windowed run's thread", Bound::ThisRun, Asked::Process, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeMongoPeer peer([](TFakeMongoPeer&, const TWireMessage&) {}, 17);
    TRunStop thisRun, otherRun;
    // The process stop outlives a case, so it is cleared before each one. The stop is then
    // requested before the thread starts, which leaves no race between the request and the wait.
    ProcessRunStop().Clear();
    (c.Stop == Asked::ThisRun ? thisRun : ProcessRunStop()).Request();
    std::string error;
    std::thread waiter([&] {
      // The binding belongs to the thread that creates the scope, so it is made inside the waiter.
      // The pointer lets the unbound cases skip it and keeps it alive through Open and RunCommand.
      std::unique_ptr<TRunStopScope> scope;
      if (c.Waiter != Bound::None) scope = std::make_unique<TRunStopScope>(c.Waiter == Bound::ThisRun ? thisRun : otherRun);
      TMongoLink link("db");
      link.Open("127.0.0.1", peer.Port());
      error = ErrorOf([&] { link.RunCommand(J("{x: 1}")); });
    });
    // The join must come before error is read, as the other thread writes it.
    waiter.join();
    const std::string stopped =
        "ETcpSocketError: The run was stopped while waiting for the server 127.0.0.1:" + std::to_string(peer.Port());
    if (c.Stopped) {
      EXPECT_EQ(error, stopped);
    } else {
      EXPECT_EQ(error.find("stopped"), std::string::npos) << error;
      EXPECT_NE(error.find("3000 ms"), std::string::npos) << error;
    }
  }
  // The last case leaves the process stop requested; left standing, it would end the waits of
  // later tests.
  ProcessRunStop().Clear();
}

TEST(WireFaults, ConnectFailuresCarryTheSystemText) {
  ShortTimeouts timeouts;
  // A peer is started only to learn a port and then destroyed, so nothing listens there and the
  // system refuses the connection.
  uint16_t port;
  {
    TFakeMongoPeer peer([](TFakeMongoPeer&, const TWireMessage&) {});
    port = peer.Port();
  }
  TMongoLink link("db");
  EXPECT_EQ(ErrorOf([&] { link.Open("127.0.0.1", port); }), std::string("ETcpSocketError: ") + std::strerror(ECONNREFUSED));
  EXPECT_EQ(ErrorOf([&] { link.RunCommand(J("{x: 1}")); }), "EMongoNotConnected: MongoLink: not connected");
  // The top-level name "invalid" is reserved and does not resolve, so this fails in the name
  // lookup instead of the connect.
  EXPECT_THROW(link.Open("no-such-host.invalid", 27017), ETcpSocketError);
}

TEST(WireProtocol, RepliesAreRoutedToTheirOwnRequests) {
  // Two requests outstanding; the server answers the second one first and
  // the first one in between: each reply lands in its own buffer.
  std::vector<TWireMessage> held;
  TFakeMongoPeer peer(
      [&held](TFakeMongoPeer& p, const TWireMessage& m) {
        if (m.CommandName() == "first") {
          held.push_back(m);
          return;
        }
        // Nothing is answered until "second" arrives; then the reply to "first" goes out ahead of
        // its own. ReadMsg(b) therefore meets a reply for a, which it must file in the other
        // buffer before reading on.
        if (m.CommandName() == "second") p.ReplyDoc(held.at(0), J("{ok: 1, which: \"first\"}"));
        p.ReplyDoc(m, J("{ok: 1, which: \"" + m.CommandName() + "\"}"));
      },
      0);
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  TWireBuffer first, second;
  auto send = [&link](const char* json, TWireBuffer& reply) {
    link.BeginMessage(OP_QUERY, 0, "$cmd");
    link.WriteInt32(0);
    link.WriteInt32(1);
    link.WriteDocument(J(json));
    // SendMessage ties the buffer to the returned request ID, so the buffer has to stay alive
    // until ReadMsg has been called for that ID.
    return link.SendMessage(&reply);
  };
  int32_t a = send("{first: 1}", first);
  int32_t b = send("{second: 1}", second);
  link.ReadMsg(b);  // reads the first reply on the way
  link.ReadMsg(a);  // already there: no read
  auto decode = [](TWireBuffer& reply) {
    auto doc = NewBSONDocument();
    // The buffer holds the whole message. In an OP_REPLY the documents start at 36: 16 bytes of
    // header, then flags (4), cursor ID (8), starting position (4) and count (4).
    size_t pos = 36;
    doc->Load(reply.Data, pos);
    return doc->Get_Item("which").RawText();
  };
  EXPECT_EQ(decode(first), "first");
  EXPECT_EQ(decode(second), "second");
  // Reading a reply takes its ID out of the queue, so each ID can be read once.
  EXPECT_EQ(ErrorOf([&] { link.ReadMsg(a); }), "EMongoException: MongoLink: ReadMsg called on not queued requestID");
  // The wire is in step for the next command.
  EXPECT_EQ(link.RunCommand(J("{third: 1}"))->Get_Item("which"), TVariant("third"));
}

TEST(WireProtocol, LargeMessagesGoOutWhole) {
  // Several megabytes each way: sends and receives loop over partial transfers.
  const std::string big(6 * 1024 * 1024 + 7, 'x');
  for (int wire : {0, 17}) {
    SCOPED_TRACE(wire);
    TFakeMongoPeer peer(
        [&big](TFakeMongoPeer& p, const TWireMessage& m) {
          auto docs = m.Query->Get_Item("documents");
          auto doc = docs.IsArray() ? docs.RawArray()->Items[0].As<IBSONDocument>() : nullptr;
          auto reply = NewBSONDocument();
          // n is 1 only if the string arrived unchanged, so it proves the way out, while the
          // echoed copy proves the way back.
          reply->Set_Item("n", TVariant(int32_t(doc && doc->Get_Item("s").RawText() == big ? 1 : 0)));
          reply->Set_Item("echo", TVariant(big));
          reply->Set_Item("ok", TVariant(1.0));
          p.ReplyDoc(m, reply);
        },
        wire);
    TMongoLink link("db");
    link.Open("127.0.0.1", peer.Port());
    auto doc = NewBSONDocument();
    doc->Set_Item("s", TVariant(big));
    link.Insert("c", doc);
    // The same insert is sent again as a plain command, because the test needs the reply document
    // to check n and echo.
    auto reply = link.RunCommand(BuildBSON({TVariant("insert"), TVariant("c"), TVariant("documents"),
                                            VarArrayOf(varVariant, {TVariant(doc)})}));
    EXPECT_EQ(reply->Get_Item("n"), TVariant(int32_t(1)));
    EXPECT_EQ(reply->Get_Item("echo").RawText().size(), big.size());
  }
}

TEST(WireProtocol, RequestIdsWrapAroundToOne) {
  TFakeMongoPeer peer([](TFakeMongoPeer& p, const TWireMessage& m) { p.ReplyDoc(m, J("{ok: 1}")); });
  TMongoLink link("db");
  link.Open("127.0.0.1", peer.Port());
  // Set after Open, so the handshake has already used its ID. The largest int32 is still sent as
  // it is; the next ID must be 1, not an overflowed negative number.
  link.SetNextRequestID(2147483647);
  link.RunCommand(J("{a: 1}"));
  link.RunCommand(J("{b: 1}"));
  auto sent = peer.ReceivedCommands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].RequestID, 2147483647);
  EXPECT_EQ(sent[1].RequestID, 1);
}

TEST(WireFaults, TimeOutsFromTheEnvironment) {
  ShortTimeouts timeouts;
  struct Case {
    const char* value;  // nullptr: unset
    bool accepted;
    int sendAndReceiveMs;
  };
  // Unset counts as accepted and changes nothing. Zero, negative numbers, trailing letters, empty
  // text and values too large for an int are refused, and the 2000 ms in force stay.
  const Case cases[] = {
      {nullptr, true, 2000}, {"2500", true, 2500}, {"0", false, 2000},  {"-5", false, 2000},
      {"12ms", false, 2000}, {"", false, 2000},    {"99999999999", false, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    // Reset for each case; otherwise the 2500 taken from the second one would still stand when the
    // refused values are checked against 2000.
    TTcpSocket::Timeouts.SendMs = TTcpSocket::Timeouts.ReceiveMs = 2000;
    if (c.value)
      setenv("BRINDLECAST_SOCKET_TIMEOUT_MS", c.value, 1);
    else
      unsetenv("BRINDLECAST_SOCKET_TIMEOUT_MS");
    EXPECT_EQ(TTcpSocket::ApplyTimeoutEnvironment(), c.accepted);
    EXPECT_EQ(TTcpSocket::Timeouts.SendMs, c.sendAndReceiveMs);
    EXPECT_EQ(TTcpSocket::Timeouts.ReceiveMs, c.sendAndReceiveMs);
    // The variable governs sending and receiving only; the connect time-out keeps the 2000 ms set
    // by ShortTimeouts.
    EXPECT_EQ(TTcpSocket::Timeouts.ConnectMs, 2000);
  }
  // The environment belongs to the whole process, and ShortTimeouts does not restore it.
  unsetenv("BRINDLECAST_SOCKET_TIMEOUT_MS");
}

}  // namespace
