// "Replace" against a scripted server: what the writer sends to drop the
// collection and how it takes a refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "helpers/FakeMongoPeer.h"
#include "core/UConvertItem.h"
#include "core/UDataReader.h"
#include "core/UDebugHelper.h"
#include "core/UGridDataConverter.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoConvertObjectFactory.h"
#include "mongo/UMongoWriter.h"
#include "mongo/bsonUtils.h"

namespace {

using fakepeer::TFakeMongoPeer;
using fakepeer::TWireMessage;

// How the scripted server answers drop and listCollections.
struct Script {
  // Both texts go through JsonToBson at the moment a command is answered, so each has to be a
  // complete JSON document, even in a test that expects no listCollections.
  std::string dropReply;  // JSON of the drop reply
  std::string listReply;  // JSON of the listCollections reply
};

// Paired with an empty listing, this refusal counts as success: there was nothing to drop.
const char* const kRefusedNotFound = "{\"ok\": 0, \"errmsg\": \"ns not found\", \"code\": 26}";
const char* const kRefusedAuth =
    "{\"ok\": 0, \"errmsg\": \"not authorized on db to execute command\", \"code\": 13}";
// The empty firstBatch is what says that the collection does not exist. A cursor id of 0 tells the
// client that the batch is complete and no further fetch is needed.
const char* const kNoCollection =
    "{\"cursor\": {\"id\": 0, \"ns\": \"db.$cmd.listCollections\", \"firstBatch\": []}, "
    "\"ok\": 1}";
const char* const kCollectionThere =
    "{\"cursor\": {\"id\": 0, \"ns\": \"db.$cmd.listCollections\", "
    "\"firstBatch\": [{\"name\": \"c\", \"type\": \"collection\"}]}, \"ok\": 1}";
// With this reply the writer learns neither that the collection exists nor that it is gone.
const char* const kListFails = "{\"ok\": 0, \"errmsg\": \"listCollections is broken\"}";

class WriterDrop : public ::testing::Test {
 protected:
  // The order matters: the script is stored before the peer can answer from it, and the peer has
  // to exist before its port can be put into the connection. A second call replaces the peer, so
  // the command list starts anew.
  void Start(const Script& script) {
    FScript = script;
    FPeer = std::make_unique<TFakeMongoPeer>([this](TFakeMongoPeer& peer, const TWireMessage& m) {
      std::string name = m.CommandName();
      // Commands other than the three below get a plain success. The names exclude one another, so
      // at most one of the tests replaces this default.
      std::string reply = "{\"ok\": 1}";
      if (name == "drop") reply = FScript.dropReply;
      if (name == "listCollections") reply = FScript.listReply;
      if (name == "insert") reply = "{\"n\": 1, \"ok\": 1}";
      peer.ReplyDoc(m, JsonToBson(reply));
    });
    FConnection.Host = "127.0.0.1";
    FConnection.Port = FPeer->Port();
    FConnection.Database = "db";
    FConnection.Connect();
    FFactory.SetConnection(&FConnection);
  }
  // The list is read afresh from the peer and covers everything since Start, so tests that start
  // several writers compare running totals.
  std::vector<std::string> Commands() {
    std::vector<std::string> names;
    for (const auto& m : FPeer->ReceivedCommands()) names.push_back(m.CommandName());
    return names;
  }
  // Each call makes a new writer, as a separate import item would. What carries over from one
  // writer to the next is held by FFactory or FConnection.
  std::unique_ptr<TMongoWriter> Writer(const std::string& collection, const std::string& loadType) {
    std::unique_ptr<TMongoWriter> writer = FFactory.NewWriter();
    writer->SetCollection(collection);
    writer->SetLoadType(loadType);
    writer->SetFieldNames({"a"});
    return writer;
  }

  // Members are destroyed in reverse order: the factory goes before the connection it points to,
  // and the peer before the script its handler reads.
  Script FScript;
  std::unique_ptr<TFakeMongoPeer> FPeer;
  TMongoConnection FConnection;
  TMongoConvertObjectFactory FFactory;
};

TEST_F(WriterDrop, TheDropIsADocumentHoldingTheNameAsItIs) {
  Start({"{\"ok\": 1}", kNoCollection});
  // Pasted between the quotes of a JSON command, this name would give {"drop": "c"}, {"drop":
  // "other"}, that is, two documents. As a BSON string value it stays one odd name.
  const std::string name = "c\"}, {\"drop\": \"other";
  Writer(name, "Replace")->BeforeWork();
  std::vector<TWireMessage> sent = FPeer->ReceivedCommands();
  // One command in all also shows that an accepted drop is not followed by listCollections.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].CommandName(), "drop");
  EXPECT_EQ(sent[0].Query->Get_Item("drop").RawText(), name);
}

// Letter case is ignored but blanks are not trimmed: "Replace " with a trailing blank does not
// drop.
TEST_F(WriterDrop, OnlyReplaceDropsInAnyLetterCase) {
  Start({"{\"ok\": 1}", kNoCollection});
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Replace", true}, {"REPLACE", true}, {"replace", true},
      {"Append", false}, {"", false},       {"Replace ", false}};
  // Running total over the cases: 1, 2, 3 after the three spellings of "Replace", then 3 for the
  // rest.
  size_t drops = 0;
  for (const auto& [loadType, dropsHere] : cases) {
    SCOPED_TRACE("load type \"" + loadType + "\"");
    Writer("c", loadType)->BeforeWork();
    if (dropsHere) ++drops;
    std::vector<std::string> names = Commands();
    // All commands are counted, not just drops, so a start that does not replace must send
    // nothing.
    EXPECT_EQ(names.size(), drops);
  }
}

TEST_F(WriterDrop, AMissingCollectionIsNoError) {
  Start({kRefusedNotFound, kNoCollection});
  // The log outlives a single writer. Without clearing it, a line logged earlier could satisfy the
  // search below.
  TDebugHelper::ClearLog();
  EXPECT_NO_THROW(Writer("c", "Replace")->BeforeWork());
  // The listing is asked for after the refusal, to tell a missing collection from a real failure.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"drop", "listCollections"}));
  EXPECT_NE(TDebugHelper::GetLogText().find(
                "TMongoWriter.DropCollectionIfNeed: {drop:\"c\"} Command \"drop\" failed: ns not found"),
            std::string::npos)
      << TDebugHelper::GetLogText();
}

TEST_F(WriterDrop, ARefusedDropFailsTheStart) {
  // Only an empty listing excuses a refused drop. If the collection is there, or the listing
  // itself fails, going on would append rows to data that should have been replaced.
  const std::vector<std::pair<std::string, Script>> cases = {
      {"the collection is there", {kRefusedAuth, kCollectionThere}},
      {"its existence is unknown", {kRefusedAuth, kListFails}},
  };
  for (const auto& [what, script] : cases) {
    SCOPED_TRACE(what);
    Start(script);
    try {
      Writer("c", "Replace")->BeforeWork();
      // ADD_FAILURE records the failure and lets the loop reach the next case.
      ADD_FAILURE() << "the refused drop passed";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("\"c\""), std::string::npos) << e.Message();
      // The message has to carry the server's reason for refusing the drop, also in the case where
      // listCollections fails afterwards with a text of its own.
      EXPECT_NE(e.Message().find("not authorized on db"), std::string::npos) << e.Message();
    }
  }
}

TEST_F(WriterDrop, AManyToManyRunReplacesACollectionOnce) {
  Start({"{\"ok\": 1}", kNoCollection});
  // Each call acts as one item of a run: a new writer that knows of earlier items only through the
  // factory's ReplacedCollections.
  auto begin = [this](const std::string& collection, const std::string& loadType, const std::string& item,
                      bool oncePerRun = true) {
    std::unique_ptr<TMongoWriter> writer = Writer(collection, loadType);
    writer->SetReplaceOncePerRun(oncePerRun, item);
    writer->BeforeWork();
  };
  auto drops = [this] {
    std::vector<std::string> names = Commands();
    return std::count(names.begin(), names.end(), "drop");
  };
  // An empty record marks the start of a run, so the first "Replace" of a collection has to drop
  // it.
  FFactory.ReplacedCollections().Clear();
  TDebugHelper::ClearLog();
  // "Append" first leaves the first "Replace" its drop.
  begin("c", "Append", "a.tsv");
  EXPECT_EQ(drops(), 0);
  begin("c", "Replace", "b.tsv");
  EXPECT_EQ(drops(), 1);
  begin("c", "Replace", "c.tsv");
  EXPECT_EQ(drops(), 1);
  EXPECT_NE(TDebugHelper::GetLogText().find("Collection c was written by b.tsv in this run; c.tsv is appended to it"),
            std::string::npos)
      << TDebugHelper::GetLogText();
  // A different collection has its own first replace, so the total goes from 1 to 2.
  begin("d", "replace", "d.tsv");
  EXPECT_EQ(drops(), 2);
  // Outside a many-to-many run "Replace" always drops.
  begin("c", "Replace", "", false);
  EXPECT_EQ(drops(), 3);
  // The same name in another database is another collection.
  FConnection.Database = "other";
  begin("c", "Replace", "e.tsv");
  EXPECT_EQ(drops(), 4);
  // A new run replaces again.
  FFactory.ReplacedCollections().Clear();
  // The connection still points to "other", where e.tsv has just replaced c. Only the cleared
  // record makes this a drop instead of an append.
  begin("c", "Replace", "f.tsv");
  EXPECT_EQ(drops(), 5);
}

// A collection may be recorded as replaced only once its drop has succeeded. Recording it earlier
// would let b.tsv be appended to the old contents without an error.
TEST_F(WriterDrop, ARefusedDropIsNotTakenForAReplace) {
  Start({kRefusedAuth, kCollectionThere});
  FFactory.ReplacedCollections().Clear();
  for (const char* item : {"a.tsv", "b.tsv"}) {
    std::unique_ptr<TMongoWriter> writer = Writer("c", "Replace");
    writer->SetReplaceOncePerRun(true, item);
    EXPECT_THROW(writer->BeforeWork(), Exception) << item;
  }
  // Each writer tried to drop.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"drop", "listCollections", "drop", "listCollections"}));
}

// One row in memory.
class TOneRowReader : public TDataReader {
 public:
  void Open() override {}
  void Close() override {}
  void GotoIndex(int32_t index) override { FRecNo = index; }
  // Record numbers start at 1, so after GotoIndex(1) there is one row, and Next moves to 2 and
  // ends the loop.
  bool HasNext() override { return FRecNo == 1; }
  void Next() override { ++FRecNo; }
  std::string ColumnName(int32_t) override { return "a"; }
  std::string_view ColumnValue(int32_t) override { return "1"; }
  int32_t RowCount() override { return 1; }
  int32_t ColumnCount() override { return 1; }
  std::string GetDesc() override { return "From File: one"; }
  std::string GetBadFileName() override { return "/nonexistent/one_bad.txt"; }
};

class TOneRowItem : public TConvertItem {
 public:
  // The item is given plain pointers. The test declares reader and writer before the item, so both
  // outlive it.
  TOneRowItem(TDataReader* reader, TDataWriter* writer) {
    FDataReader = reader;
    FDataWriter = writer;
  }
};

TEST_F(WriterDrop, ARefusedDropFailsTheItemBeforeAnyRow) {
  Start({kRefusedAuth, kCollectionThere});
  std::unique_ptr<TMongoWriter> writer = Writer("c", "Replace");
  TOneRowReader reader;
  TOneRowItem item(&reader, writer.get());
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  std::string reported;
  // The error has to arrive twice: as text through OnError and as the exception that leaves
  // Execute.
  converter.ConvertStatus().OnError = [&reported](TConvertStatus& s) { reported = s.ErrorText; };
  EXPECT_THROW(converter.Execute(), Exception);
  EXPECT_NE(reported.find("not authorized on db"), std::string::npos) << reported;
  // No "insert" in the list proves that the run stopped before the row was sent.
  EXPECT_EQ(Commands(), (std::vector<std::string>{"drop", "listCollections"}));
}

TEST_F(WriterDrop, ARowIsOneInsertOfItsDocument) {
  Start({"{\"ok\": 1}", kNoCollection});
  std::unique_ptr<TMongoWriter> writer = Writer("c", "Append");
  // For "Append" this sends nothing, which is why the insert is the only command counted below.
  writer->BeforeWork();
  writer->BeginRecord();
  writer->SetValue(0, "12");
  writer->Write();
  std::vector<TWireMessage> sent = FPeer->ReceivedCommands();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].CommandName(), "insert");
  EXPECT_EQ(sent[0].Query->Get_Item("insert").RawText(), "c");
}

}  // namespace
