// The writer's batches on a scripted peer: how rows are grouped into insert
// commands within the limits the server names in its handshake, and how the
// server's answer maps back to each row, on both wire generations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/FakeMongoPeer.h"
#include "helpers/MongoTestUtil.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonUtils.h"
#include "mongo/mongoLink.h"

using fakepeer::TFakeMongoPeer;
using fakepeer::TWireMessage;
using mongotest::J;

namespace {

// What the writer reported of each row, in order: "+" stored, "-message"
// failed, "?message" outcome unknown.
class TRecordingListener : public TRowWriteListener {
 public:
  std::vector<std::string> Outcomes;
  int StopAfter = -1;  // answer "stop" after this many outcomes
  bool RowWritten() override {
    Outcomes.push_back("+");
    return GoOn();
  }
  bool RowFailed(const Exception& error) override {
    Outcomes.push_back("-" + error.Message());
    return GoOn();
  }
  bool RowOutcomeUnknown(const Exception& error) override {
    Outcomes.push_back("?" + error.Message());
    return GoOn();
  }

 private:
  bool GoOn() const { return StopAfter < 0 || static_cast<int>(Outcomes.size()) < StopAfter; }
};

struct TLimits {
  int MaxBsonObjectSize = -1;  // -1: not named in the handshake
  int MaxWriteBatchSize = -1;
};

// A server with the given limits. An insert command is refused as a whole
// when a document's v is "all"; a document whose v is "bad" is refused with
// a write error and the command stops there; at a document whose v is
// "hangup" the server closes the connection without an answer; every other
// document is stored.
struct TScriptedServer {
  explicit TScriptedServer(int maxWireVersion, TLimits limits)
      : Peer(
            [limits, maxWireVersion](TFakeMongoPeer& p, const TWireMessage& m) {
              const std::string name = m.CommandName();
              if (name == "isMaster") {
                auto reply = J("{ismaster: true, ok: 1}");
                if (maxWireVersion >= 0) reply->Set_Item("maxWireVersion", TVariant(int32_t(maxWireVersion)));
                if (limits.MaxBsonObjectSize > 0)
                  reply->Set_Item("maxBsonObjectSize", TVariant(int32_t(limits.MaxBsonObjectSize)));
                if (limits.MaxWriteBatchSize > 0)
                  reply->Set_Item("maxWriteBatchSize", TVariant(int32_t(limits.MaxWriteBatchSize)));
                p.ReplyDoc(m, reply);
                return;
              }
              const auto& docs = m.Query->Get_Item("documents").RawArray()->Items;
              for (size_t i = 0; i < docs.size(); ++i) {
                const std::string v = docs[i].As<IBSONDocument>()->Get_Item("v").ToString();
                if (v == "hangup") {
                  p.CloseConnection();
                  return;
                }
                if (v == "all") {
                  p.ReplyDoc(m, J("{ok: 0, errmsg: \"not today\"}"));
                  return;
                }
                if (v == "bad") {
                  auto reply = J("{n: " + std::to_string(i) + ", ok: 1}");
                  reply->Set_Item("writeErrors", VarArrayOf(varVariant, {TVariant(J(
                                                     "{index: " + std::to_string(i) +
                                                     ", code: 11000, errmsg: \"E11000 duplicate key error\"}"))}));
                  p.ReplyDoc(m, reply);
                  return;
                }
              }
              p.ReplyDoc(m, J("{n: " + std::to_string(docs.size()) + ", ok: 1}"));
            },
            maxWireVersion) {
    Peer.AutoHandshake = false;
  }
  // The v of every document of every insert command, one list per command.
  std::vector<std::vector<std::string>> Commands() {
    std::vector<std::vector<std::string>> out;
    for (const TWireMessage& m : Peer.Received()) {
      if (m.CommandName() != "insert") continue;
      std::vector<std::string> vs;
      for (const TVariant& d : m.Query->Get_Item("documents").RawArray()->Items)
        vs.push_back(d.As<IBSONDocument>()->Get_Item("v").ToString());
      out.push_back(vs);
    }
    return out;
  }
  std::vector<size_t> CommandSizes() {
    std::vector<size_t> out;
    for (const TWireMessage& m : Peer.Received())
      if (m.CommandName() == "insert") out.push_back(m.QueryBytes.size());
    return out;
  }
  TFakeMongoPeer Peer;
};

class WriterBatches : public ::testing::TestWithParam<int> {
 protected:
  // Writes the rows (values of v) through a writer with the batch size and
  // a listener, then flushes.
  void Write(TScriptedServer& server, int batchSize, const std::vector<std::string>& rows) {
    FConnection.Host = "127.0.0.1";
    FConnection.Port = server.Peer.Port();
    FConnection.Database = "db";
    FConnection.Connect();
    TMongoWriter writer;
    writer.SetConnection(&FConnection);
    writer.SetCollection("c");
    writer.SetLoadType("Append");
    writer.SetFieldNames({"v"});
    writer.SetBatchSize(batchSize);
    writer.BeforeWork();
    ASSERT_TRUE(writer.SetWriteListener(&Listener));
    for (const std::string& v : rows) {
      writer.BeginRecord();
      writer.SetValue(0, v);
      try {
        writer.Write();
      } catch (const Exception& e) {
        Refused.push_back(e.Message());
      }
    }
    try {
      writer.Flush();
    } catch (const Exception& e) {
      Refused.push_back(e.Message());
    }
    writer.SetWriteListener(nullptr);
  }
  TMongoConnection FConnection;
  TRecordingListener Listener;
  std::vector<std::string> Refused;
};

std::vector<std::string> Texts(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back("r" + std::to_string(i));
  return out;
}

TEST_P(WriterBatches, RowsAreGroupedWithinTheBatchSizeAndTheServersCount) {
  struct Case {
    const char* What;
    TLimits Limits;
    int BatchSize;
    int Rows;
    std::vector<size_t> Expected;  // documents per command
  } cases[] = {
      {"the batch size", {}, 100, 250, {100, 100, 50}},
      {"one row per command", {}, 1, 3, {1, 1, 1}},
      {"the server's maxWriteBatchSize", {-1, 3}, 100, 7, {3, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TScriptedServer server(GetParam(), c.Limits);
    Listener.Outcomes.clear();
    Write(server, c.BatchSize, Texts(1, c.Rows));
    std::vector<size_t> counts;
    std::vector<std::string> all;
    for (const auto& command : server.Commands()) {
      counts.push_back(command.size());
      all.insert(all.end(), command.begin(), command.end());
    }
    EXPECT_EQ(counts, c.Expected);
    EXPECT_EQ(all, Texts(1, c.Rows));
    EXPECT_EQ(Listener.Outcomes, std::vector<std::string>(c.Rows, "+"));
  }
}

TEST_P(WriterBatches, CommandsStayWithinTheServersDocumentSize) {
  TScriptedServer server(GetParam(), {1000, -1});
  // Documents of about 250 bytes (with the ObjectId the writer adds): three
  // fit in one command of 1,000 bytes.
  std::vector<std::string> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(std::string(200, char('a' + i)));
  // A document larger than the limit is refused before it is sent; the
  // rows around it go on.
  rows.insert(rows.begin() + 5, std::string(1200, 'z'));
  Write(server, 100, rows);
  const auto sizes = server.CommandSizes();
  ASSERT_GT(sizes.size(), 2u);
  for (size_t size : sizes) EXPECT_LE(size, 1000u);
  size_t sent = 0;
  for (const auto& command : server.Commands()) sent += command.size();
  EXPECT_EQ(sent, 10u);
  EXPECT_EQ(Listener.Outcomes, std::vector<std::string>(10, "+"));
  ASSERT_EQ(Refused.size(), 1u);
  EXPECT_EQ(Refused[0],
            "The row is too large for one document: it makes 1230 bytes, more than the 1000 bytes the "
            "server accepts in one document");
}

TEST_P(WriterBatches, LongDocumentsArriveWhole) {
  // Long documents go out from where they lie rather than copied into the
  // message: first in a batch, after short ones, and one after another.
  const std::string one(kLongDocumentBytes + 3, 'x');
  const std::string two(2 * kLongDocumentBytes, 'y');
  const std::vector<std::string> rows = {one, "a", two, "b", one, two};
  TScriptedServer server(GetParam(), {});
  Write(server, 100, rows);
  const auto commands = server.Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_TRUE(commands[0] == rows) << "the documents differ from the rows";
  EXPECT_EQ(Listener.Outcomes, std::vector<std::string>(rows.size(), "+"));
  EXPECT_TRUE(Refused.empty());
}

TEST_P(WriterBatches, EachRowHearsItsOwnOutcome) {
  struct Case {
    const char* What;
    std::vector<std::string> Rows;
    int StopAfter;
    std::vector<std::string> Outcomes;
    std::vector<std::vector<std::string>> Commands;
  } cases[] = {
      {"a refused row: the rows after it are sent again",
       {"a", "bad", "c", "d"},
       -1,
       {"+", "-Command \"insert\" failed: E11000 duplicate key error", "+", "+"},
       {{"a", "bad", "c", "d"}, {"c", "d"}}},
      {"a command refused as a whole: each row takes the error in turn",
       {"all", "b"},
       -1,
       {"-Command \"insert\" failed: not today", "+"},
       {{"all", "b"}, {"b"}}},
      {"the listener stops at a refused row: nothing after it is sent",
       {"a", "bad", "c", "d", "e", "f"},
       2,
       {"+", "-Command \"insert\" failed: E11000 duplicate key error"},
       {{"a", "bad", "c", "d"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TScriptedServer server(GetParam(), {});
    Listener.Outcomes.clear();
    Listener.StopAfter = c.StopAfter;
    Write(server, 4, c.Rows);
    EXPECT_EQ(Listener.Outcomes, c.Outcomes);
    EXPECT_EQ(server.Commands(), c.Commands);
  }
}

TEST_P(WriterBatches, ALostConnectionLeavesTheSentRowsUnknownAndEndsTheWriting) {
  TScriptedServer server(GetParam(), {});
  Write(server, 3, {"a", "b", "c", "d", "e", "hangup", "g", "h", "i", "j"});
  const std::string lost = "The connection to the server 127.0.0.1:" + std::to_string(server.Peer.Port()) +
                           " was lost: MongoLink: the server closed the connection";
  // The command the server never answered may have been carried out.
  EXPECT_EQ(Listener.Outcomes, (std::vector<std::string>{"+", "+", "+", "?" + lost, "?" + lost, "?" + lost}));
  // Raised once, by the Write that waited for the answer; the rows after
  // the unanswered command are neither sent nor reported by the writer.
  EXPECT_EQ(Refused, std::vector<std::string>{lost});
  EXPECT_EQ(server.Commands(), (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"d", "e", "hangup"}}));
}

TEST_P(WriterBatches, InsertCommandIsOrderedAndItsSizeIsKnownBeforeSending) {
  TScriptedServer server(GetParam(), {});
  TMongoLink link("db");
  link.Open("127.0.0.1", server.Peer.Port());
  EXPECT_EQ(link.MaxBsonObjectSize(), 16 * 1024 * 1024);
  EXPECT_EQ(link.MaxWriteBatchSize(), 100000);
  TMongoInsertBatch batch;
  batch.Add(J("{v: \"x\"}"));
  batch.Add(J("{v: \"bad\"}"));
  batch.Add(J("{v: \"z\"}"));
  TMongoInsertResult result = link.InsertBatch("people", batch);
  EXPECT_EQ(result.N, 1);
  ASSERT_EQ(result.WriteErrors.size(), 1u);
  EXPECT_EQ(result.WriteErrors[0].Index, 1);
  EXPECT_EQ(result.WriteErrors[0].Code, 11000);
  EXPECT_EQ(result.WriteErrors[0].Message, "E11000 duplicate key error");
  // The rest of the batch goes out as a command of its own.
  batch.Skip(2);
  EXPECT_EQ(link.InsertBatch("people", batch).N, 1);

  const auto sent = server.Peer.ReceivedCommands();
  ASSERT_EQ(sent.size(), 2u);
  std::string expected = "{\"insert\":\"people\",\"documents\":[{\"v\":\"x\"},{\"v\":\"bad\"},{\"v\":\"z\"}],\"ordered\":true";
  expected += GetParam() >= 6 ? ",\"$db\":\"db\"}" : "}";
  EXPECT_EQ(BsonToJson(sent[0].Query), expected);
  const std::string second = "{\"insert\":\"people\",\"documents\":[{\"v\":\"z\"}],\"ordered\":true";
  EXPECT_EQ(BsonToJson(sent[1].Query).substr(0, second.size()), second);
  batch.Clear();
  batch.Add(J("{v: \"x\"}"));
  batch.Add(J("{v: \"bad\"}"));
  batch.Add(J("{v: \"z\"}"));
  EXPECT_EQ(link.InsertCommandSize("people", batch.ArrayBytes()), sent[0].QueryBytes.size());
}

INSTANTIATE_TEST_SUITE_P(Wire, WriterBatches, ::testing::Values(-1, 17),
                         [](const auto& info) { return info.param < 0 ? std::string("Legacy") : std::string("OpMsg"); });

}  // namespace
