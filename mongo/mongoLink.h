#pragma once
// The MongoDB wire protocol over one TCP connection. Right after connecting
// the link asks the server ({isMaster: 1} as OP_QUERY, which every server
// accepts) for its maxWireVersion: from 6 on, commands and cursor operations
// travel as OP_MSG, before that as OP_QUERY / OP_GET_MORE / OP_KILL_CURSORS.
// Callers see the same reply documents and errors either way.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "mongo/bsonTree.h"
#include "mongo/tcpSock.h"

BRINDLECAST_DECLARE_EXCEPTION(EMongoException, Exception);
BRINDLECAST_DECLARE_EXCEPTION(EMongoConnectFailed, EMongoException);
BRINDLECAST_DECLARE_EXCEPTION(EMongoNotConnected, EMongoException);
BRINDLECAST_DECLARE_EXCEPTION(EMongoTransferError, EMongoException);
BRINDLECAST_DECLARE_EXCEPTION(EMongoQueryError, EMongoException);
BRINDLECAST_DECLARE_EXCEPTION(EMongoCommandError, EMongoException);
// The server refused the logon (TMongoConnection::Connect); the message is
// the last mechanism's refusal.
BRINDLECAST_DECLARE_EXCEPTION(EMongoLogonRefused, EMongoException);

// Wire opcodes.
constexpr int32_t OP_REPLY = 1;
constexpr int32_t OP_QUERY = 2004;
constexpr int32_t OP_GET_MORE = 2005;
constexpr int32_t OP_KILL_CURSORS = 2007;
constexpr int32_t OP_MSG = 2013;
// An encoded document from this size on is sent from where it lies and
// taken over by an empty insert batch, never copied on its way out.
constexpr size_t kLongDocumentBytes = size_t(1) << 20;

// A byte buffer with a read position: requests are composed in it, replies
// read into it.
struct TWireBuffer {
  std::string Data;
  size_t Position = 0;
};

class TMongoLinkQuery;

// Documents of one insert command, encoded once when they are added. The
// command sent for them is {insert, documents: [...], ordered: true}, so the
// server stops at the first document it refuses and inserts none after it.
class TMongoInsertBatch {
 public:
  // Encodes the document at the end of the batch.
  void Add(const IBSONDocumentPtr& doc);
  // Adds a document encoded already.
  void AddEncoded(std::string_view doc);
  // Adds a document encoded already; an empty batch takes a long one over
  // (doc gets the batch's earlier buffer back) instead of copying it.
  void AdoptEncoded(std::string& doc);
  // Documents in the batch (sent or not).
  size_t Count() const { return FOffsets.size(); }
  // The batch's documents from First() on are the ones still to be sent.
  size_t First() const { return FFirst; }
  size_t Remaining() const { return FOffsets.size() - FFirst; }
  bool Empty() const { return Remaining() == 0; }
  // Forgets the first n remaining documents (inserted or failed).
  void Skip(size_t n) { FFirst = std::min(FOffsets.size(), FFirst + n); }
  void Clear();
  // Encoded size of document i and of the remaining documents as the
  // elements of the command's "documents" array.
  size_t DocumentSize(size_t i) const;
  size_t ArrayBytes() const;
  // The array bytes the document of size docSize adds when it becomes
  // element n of the array.
  static size_t ElementBytes(size_t n, size_t docSize);
  std::string_view Document(size_t i) const;

 private:
  std::string FBytes;
  std::vector<size_t> FOffsets;
  size_t FFirst = 0;
};

// One document the server refused in an insert command; Index counts from
// the command's first document.
struct TMongoWriteError {
  int32_t Index = 0;
  int32_t Code = 0;
  std::string Message;
};

// The server's answer to an insert command.
struct TMongoInsertResult {
  int32_t N = 0;
  std::vector<TMongoWriteError> WriteErrors;
  std::string WriteConcernError;  // empty: none
};

// Decoding of the server's replies, apart from the socket: each function
// takes the bytes of one whole reply message as the link received it
// (header included), checks every size before it reads and raises the
// errors the link raises.
struct TMongoOpReply {
  int32_t Flags = 0;
  int64_t CursorID = 0;
  int32_t NumberReturned = 0;  // never negative
};
struct TMongoCursorReply {
  int64_t CursorID = 0;
  std::vector<size_t> Documents;  // offsets of the batch's documents
};
namespace mongoreply {
// The header of an OP_REPLY to a query or getMore; a cursor not found and a
// query failure raise EMongoQueryError ("MongoLink.Query: ...").
TMongoOpReply DecodeQueryReply(const std::string& message);
// The one document of an OP_REPLY to a query for one document (a command
// over OP_QUERY); failures raise EMongoQueryError ("MongoLink.Get: ...").
IBSONDocumentPtr DecodeSingleReply(const std::string& message);
// The offset of the command document of an OP_MSG reply.
size_t CommandBodyOffset(const std::string& message);
// The reply to an insert command, as OP_MSG or as OP_REPLY.
TMongoInsertResult DecodeInsertReply(const std::string& message, bool opMsg);
// The cursor of a find (first) or getMore reply whose command document
// starts at body; a reply that is not ok raises EMongoQueryError.
TMongoCursorReply DecodeCursorReply(const std::string& message, size_t body, bool first);
}  // namespace mongoreply

class TMongoLink {
 public:
  explicit TMongoLink(std::string databaseName);
  ~TMongoLink();
  TMongoLink(const TMongoLink&) = delete;
  TMongoLink& operator=(const TMongoLink&) = delete;

  // Connects and asks the server for its wire version.
  void Open(const std::string& host, uint16_t port);

  // One query document from a collection (commands: the collection "$cmd").
  IBSONDocumentPtr Get(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                       const IBSONDocumentPtr& returnFieldSelector = nullptr);
  // A command on "$cmd"; raises EMongoCommandError unless the reply says ok 1.
  IBSONDocumentPtr RunCommand(const IBSONDocumentPtr& commandDoc);
  // Inserts one document; raises with the server's message when the reply
  // reports a write error.
  void Insert(std::string_view collection, const IBSONDocumentPtr& doc);
  // Whether the server answers ping on "admin".
  bool Ping();

  // Inserts the remaining documents of the batch with one ordered insert
  // command and answers the server's n and write errors. A reply that is
  // not ok raises EMongoCommandError as RunCommand does.
  TMongoInsertResult InsertBatch(std::string_view collection, const TMongoInsertBatch& batch);
  // The two halves of InsertBatch, so that a caller can build the next batch
  // while the server works: SendInsertBatch answers the request id, whose
  // reply ReadInsertReply waits for. Nothing else may be sent on the link
  // before that reply has been read (AbandonReply drops it unread).
  int32_t SendInsertBatch(std::string_view collection, const TMongoInsertBatch& batch);
  TMongoInsertResult ReadInsertReply(int32_t requestID);
  void AbandonReply(int32_t requestID);
  // Bytes of the insert command for the collection around a "documents"
  // array of arrayBytes bytes, as it goes on the wire (with "$db" for OP_MSG).
  size_t InsertCommandSize(std::string_view collection, size_t arrayBytes) const;

  // Limits the server named in its first isMaster reply: the largest
  // document (a command is one document) and the most documents in one
  // write command.
  int32_t MaxBsonObjectSize() const { return FMaxBsonObjectSize; }
  int32_t MaxWriteBatchSize() const { return FMaxWriteBatchSize; }

  const std::string& DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(std::string name) { FDatabaseName = std::move(name); }
  // The server's maxWireVersion (0 when it did not say); OP_MSG from 6 on.
  int32_t MaxWireVersion() const { return FMaxWireVersion; }
  bool UsesOpMsg() const { return FMaxWireVersion >= 6; }
  TTcpSocket& Socket() { return *FSocket; }
  // The write concern sent with inserts (none unless set).
  void SetWriteConcern(IBSONDocumentPtr writeConcern) { FWriteConcern = std::move(writeConcern); }

  // The next request id to be used (for tests of its wrap-around).
  int32_t NextRequestID() const { return FNextRequestID; }
  void SetNextRequestID(int32_t id) { FNextRequestID = id; }

  // Composing and exchanging messages.
  void BeginMessage(int32_t opCode, int32_t flags, std::string_view collection);
  void WriteCString(std::string_view text);
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteDocument(const IBSONDocumentPtr& doc);
  // Starts an OP_MSG holding the command with "$db" appended last.
  void BeginCommandMessage(const IBSONDocumentPtr& command, std::string_view database);
  // Sends the composed message; when a reply buffer is given, its reply is
  // awaited by ReadMsg. Answers the request id.
  int32_t SendMessage(TWireBuffer* replyStream);
  // Reads replies until the one to requestID has arrived in its buffer.
  void ReadMsg(int32_t requestID);

  // Sends one command as OP_MSG and reads the reply into reply; answers the
  // offset of the reply's command document.
  size_t ExchangeCommand(const IBSONDocumentPtr& command, TWireBuffer& reply);

 private:
  friend class TMongoLinkQuery;
  struct TPending {
    int32_t RequestID = 0;
    TWireBuffer* Stream = nullptr;
  };
  IBSONDocumentPtr LegacyGet(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                             const IBSONDocumentPtr& returnFieldSelector);
  IBSONDocumentPtr MsgGet(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                          const IBSONDocumentPtr& returnFieldSelector);
  void Handshake();
  void ReadUntil(int32_t requestID);
  [[noreturn]] void InvalidResponse(const char* text);

  std::unique_ptr<TTcpSocket> FSocket;
  TWireBuffer FBuffer;
  TWireBuffer FDiscard;  // late replies of abandoned requests
  std::string FDatabaseName;
  std::recursive_mutex FExchangeLock;
  std::recursive_mutex FReplyLock;
  std::vector<TPending> FPending;
  size_t FPendingUsed = 0;
  int32_t FNextRequestID = 1;
  IBSONDocumentPtr FWriteConcern;
  int32_t FMaxWireVersion = 0;
  int32_t FMaxBsonObjectSize = kDefaultMaxBsonObjectSize;
  int32_t FMaxWriteBatchSize = kDefaultMaxWriteBatchSize;
  TWireBuffer FInsertReply;
  // Long documents of the message being composed, sent from where they lie
  // instead of copied into FBuffer: each goes in at its offset of FBuffer.
  struct TSlice {
    size_t At;
    std::string_view Bytes;
  };
  std::vector<TSlice> FSlices;
  size_t FSliceBytes = 0;

 public:
  static constexpr int32_t kDefaultMaxBsonObjectSize = 16 * 1024 * 1024;
  static constexpr int32_t kDefaultMaxWriteBatchSize = 100000;
};

class TMongoLinkQuery {
 public:
  explicit TMongoLinkQuery(TMongoLink& link);
  ~TMongoLinkQuery();
  TMongoLinkQuery(const TMongoLinkQuery&) = delete;
  TMongoLinkQuery& operator=(const TMongoLinkQuery&) = delete;

  // Starts a cursor over the collection; queryDoc and returnFieldSelector
  // may be null. Flags are the OP_QUERY flags.
  void Query(std::string_view collection, const IBSONDocumentPtr& queryDoc,
             const IBSONDocumentPtr& returnFieldSelector = nullptr, int32_t flags = 0);
  // Loads the next document into doc; false at the end.
  bool Next(const IBSONDocumentPtr& doc);
  // Closes the server cursor when one is open.
  void KillCursor();

  int32_t NumberToReturn = 0;
  int32_t NumberToSkip = 0;
  // The order of the documents (none: the server's), and the most the
  // server returns (0: all).
  IBSONDocumentPtr Sort;
  int32_t Limit = 0;
  int64_t CursorID() const { return FCursorID; }

 private:
  void ReadReply(int32_t requestID);
  void ReadCommandReply(size_t docOffset, bool first);

  TMongoLink& FLink;
  TWireBuffer FReply;
  int32_t FIndex = 0;
  int32_t FNumberReturned = 0;
  std::string FCollection;
  int64_t FCursorID = 0;
  std::vector<size_t> FBatch;  // offsets of the batch's documents (OP_MSG)
};
