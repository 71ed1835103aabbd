#pragma once
// The MongoDB row writer: each source row, handed over column by column as
// text, becomes one BSON document inserted into one collection. The type of
// every value is read from its text (see UMongoValueTyper.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/UDataWriter.h"
#include "core/UDateFormatParser.h"
#include "core/UStringList.h"
#include "mongo/bsonTree.h"
#include "mongo/mongoLink.h"

class TMongoConnection;

// The collections "Replace" has dropped so far in one many-to-many run, each
// with the item that dropped it. Later items of the run append to them.
class TMongoReplacedCollections {
 public:
  void Clear() { FItems.clear(); }
  // The item that replaced the collection of the namespace ("db.collection")
  // in this run; nullptr when none did.
  const std::string* ReplacedBy(const std::string& ns) const;
  void Add(const std::string& ns, const std::string& itemName) { FItems.emplace(ns, itemName); }

 private:
  std::unordered_map<std::string, std::string> FItems;
};

class TMongoWriter : public TDataWriter {
 public:
  TMongoWriter();
  ~TMongoWriter() override;

  const TStringList& Columns() override { return FFieldNames; }
  // Drops the collection for "Replace" (once per run, see
  // SetReplaceOncePerRun); starts a new row document.
  void BeforeWork() override;
  void AfterWork() override {}
  void BeginRecord() override;
  void SetValue(int32_t index, std::string_view value) override;
  // In a date field the date-time the text shows is stored as it is: the
  // reader knows the order of its fields, the text alone may not tell it.
  // A date cell is stored as the date-time it shows, whatever its column.
  void SetValueShownAsDate(int32_t index, std::string_view value, double shownDate) override;
  void SetValueNotDate(int32_t index, std::string_view value) override;
  // Stored as BSON null. A null does not decide whether its field is a date
  // field.
  void SetNullValue(int32_t index, std::string_view value) override;
  // With a listener: the row's document joins the pending batch, and the
  // batch is sent when it holds BatchSize documents or the next document
  // would take the insert command past the server's document size limit.
  // While the server works on one batch the next is built; its reply is
  // read before anything else is sent. A document larger than the server's
  // limit is refused at once. Without a listener the row is inserted at
  // once and a failure raises.
  void Write() override;
  bool SetWriteListener(TRowWriteListener* listener) override;
  void Flush() override;
  void DiscardPending() override;
  std::string GetDesc() override { return "To Collection: " + FCollection; }
  // A source with more columns than the field names (a session saved before
  // the source named a column it now has): the columns past them are stored
  // under their own names, and the run log says so.
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;

  // Field i is the destination field name of source column i. Where
  // several columns name one field, the first keeps the name and the later
  // ones are stored as name_2, name_3, ... (see DistinctFieldNames), so that
  // no value overwrites another; the run log says so once per name.
  void SetFieldNames(const TStringList& names);
  // The names the row documents get: the given names, a repeated name
  // replaced by the name + "_" + the lowest number from 2 up that no name of
  // the list holds and no earlier replacement took.
  static TStringList DistinctFieldNames(const TStringList& names);
  // The record holds no value for the column: its field stays out of the
  // row's document.
  void SetAbsentValue(int32_t index) override;
  // The renamed fields, one line per repeated name, the first time the
  // writer is given them.
  TStringList TakeWarnings() override;
  void SetConnection(TMongoConnection* connection) { FConnection = connection; }
  TMongoConnection* Connection() const { return FConnection; }
  // With the load type "Replace" (any letter case) the collection is dropped;
  // a collection that does not exist yet is fine, any other failure raises.
  void DropCollectionIfNeed();

  const std::string& Collection() const { return FCollection; }
  void SetCollection(std::string collection) { FCollection = std::move(collection); }
  // "Append" or "Replace".
  const std::string& LoadType() const { return FLoadType; }
  void SetLoadType(std::string loadType) { FLoadType = std::move(loadType); }

  // The record of the run's replaced collections, shared by the writers of
  // one factory; not owned.
  void SetReplacedCollections(TMongoReplacedCollections* replaced) { FReplaced = replaced; }
  // On for an item of a many-to-many run (named itemName in the log):
  // "Replace" then drops the collection only when no earlier item of the run
  // did, and appends otherwise. Off, "Replace" always drops.
  void SetReplaceOncePerRun(bool on, std::string itemName = std::string()) {
    FReplaceOncePerRun = on;
    FRunItemName = std::move(itemName);
  }

  // Documents per insert command (1 sends each row on its own and waits
  // for its answer). Also bounded by the server's maxWriteBatchSize.
  int32_t BatchSize() const { return FBatchSize; }
  void SetBatchSize(int32_t size) { FBatchSize = size < 1 ? 1 : size; }
  static constexpr int32_t DefaultBatchSize = 1000;
  // FerretDB inserts the documents of a command in groups of 100 and, after
  // a group with a refused document, still inserts the next group although
  // the command is ordered. Rows without an "_id" field of their own get an
  // ObjectId from the writer (as drivers give them), so that what the server
  // stored past a refused row can be taken back exactly. Rows that bring
  // their own _id cannot be told from documents stored earlier: their
  // commands hold at most this many documents, which such a server keeps in
  // order.
  static constexpr int32_t OwnIdBatchLimit = 100;

  // The document of the current row, as it is sent.
  // Only the fields the row gave a value: a field whose record holds nothing
  // for it (SetAbsentValue), or that no value reached since BeginRecord,
  // is left out. The row document itself is sent whenever it holds no other
  // key (a row shorter than the fields whose left-out fields never had a
  // value): its values are not copied.
  const IBSONDocumentPtr& RowDocument() {
    return FAbsentValues == 0 && (FValuesSet == FFieldNames.size() || FDocument->Count() == FValuesSet)
               ? FDocument
               : DocumentWithoutAbsent();
  }
  // The date mask remembered for a field, "not_date", or "" before its first
  // value that is no placeholder (IsPlaceholderText: empty values, blanks
  // and "N/A", "-" and the like do not decide).
  std::string FieldDateMask(std::string_view fieldName) const;

  static constexpr const char* NotDate = "not_date";

 private:
  // Per column: the remembered date mask of its field, resolved once.
  struct TColumnDate {
    bool Known = false;
    bool IsDate = false;
    const std::string* Mask = nullptr;  // into FFieldDateMasks
  };
  const IBSONDocumentPtr& DocumentWithoutAbsent();
  // Column index was given a value (or its absence) in the current row.
  void MarkValueSet(int32_t index);
  // The row documents' keys from the given names (DistinctFieldNames).
  void UseFieldNames(const TStringList& names);
  TMongoLink& Wire();
  const TColumnDate& ColumnDate(int32_t index, std::string_view value);
  void SetArray(const std::string& key, std::string_view text);
  void SetDate(const std::string& key, std::string_view text, const std::string& mask);
  // SetValue; byDateMask off, the column's date mask is not read.
  void SetTypedValue(int32_t index, std::string_view value, bool byDateMask);
  bool CollectionExists(TMongoLink& wire);
  bool IsReplace() const;
  // Sends the pending batch (after the batch on the wire is answered).
  void SendPending();
  // Reads the answer to the batch on the wire and reports its rows; rows
  // the server did not insert after a refused one are sent again. A broken
  // connection ends the writing (LoseConnection).
  void AwaitInFlight();
  bool Connected() const;
  // The rows of a command that was sent and not answered are reported with
  // an unknown outcome; every batch is dropped and EConnectionLost raised.
  [[noreturn]] void LoseConnection(const Exception& error, bool sent);
  // Reports the rows of an answered batch; false when the listener stops.
  bool ReportInFlight(const TMongoInsertResult& result);
  void DropBatches();
  // Deletes the documents of in-flight rows from..to (their ObjectIds).
  void TakeBackStored(size_t from, size_t to);
  // Puts a new ObjectId first into the encoded document in FDocBytes, which
  // was encoded after kObjectIdElementBytes of room.
  void AddObjectId();
  // Type, "_id", its terminator and the 12 bytes: the room is as long as the
  // element, with the document's length moved to its front.
  static constexpr size_t kObjectIdElementBytes = 17;

  std::string FCollection;
  std::string FLoadType;
  TMongoConnection* FConnection = nullptr;  // not owned
  TMongoReplacedCollections* FReplaced = nullptr;  // not owned
  bool FReplaceOncePerRun = false;
  std::string FRunItemName;
  TStringList FDestNames;   // as SetFieldNames was given them
  TStringList FGivenNames;  // the same, with the source's names of further columns
  TStringList FFieldNames;  // the keys of the row document
  TStringList FWarnings;
  std::unordered_map<std::string, bool> FRenamesTold;  // repeated names said in the log
  IBSONDocumentPtr FDocument;
  // The row's fields without the ones its record holds nothing for, made
  // only for a row that has such fields (FAbsentValues).
  IBSONDocumentPtr FSentDocument;
  int32_t FAbsentValues = 0;
  // Per column, the row (FRowSerial) that last gave it a value; the values
  // given in the current row.
  std::vector<uint32_t> FValueRows;
  uint32_t FRowSerial = 1;
  size_t FValuesSet = 0;
  std::unique_ptr<TDateFormatParser> FDateFormatParser;
  // Field name -> its date mask or "not_date"; kept as long as the writer.
  std::unordered_map<std::string, std::string> FFieldDateMasks;
  std::vector<TColumnDate> FColumnDates;
  IBSONDocumentPtr FArrayScratch;
  std::string FJsonScratch;

  TRowWriteListener* FListener = nullptr;  // not owned
  bool FListenerStopped = false;           // the listener said stop
  bool FAddIds = false;                    // rows get an ObjectId from the writer
  int32_t FBatchSize = DefaultBatchSize;
  TMongoInsertBatch FPending;   // built, not sent
  TMongoInsertBatch FInFlight;  // sent (or to be sent again), not answered
  int32_t FInFlightID = 0;      // request id of FInFlight on the wire; 0: none
  size_t FPendingArrayBytes = 0;
  std::string FDocBytes;
};
