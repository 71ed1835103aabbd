#pragma once
// A scripted MongoDB wire peer on loopback, for protocol corners a real
// server cannot show (legacy OP_QUERY/OP_REPLY servers, broken replies,
// silence). It accepts connections one after another, reads whole messages
// and hands each to the script, which answers with the Reply* helpers or
// raw bytes. The isMaster handshake is answered by the peer itself unless
// AutoHandshake is switched off.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mongo/bsonTree.h"

namespace fakepeer {

struct TWireMessage {
  int32_t Length = 0;
  int32_t RequestID = 0;
  int32_t ResponseTo = 0;
  int32_t OpCode = 0;
  std::string Bytes;  // the whole message as received

  // OP_QUERY, OP_GET_MORE: the full collection name ("db.coll").
  std::string Collection;
  int32_t Flags = 0;  // OP_QUERY flags / OP_MSG flagBits
  int32_t NumberToSkip = 0;
  int32_t NumberToReturn = 0;
  int64_t CursorID = 0;             // OP_GET_MORE
  std::vector<int64_t> CursorIDs;   // OP_KILL_CURSORS
  IBSONDocumentPtr Query;           // OP_QUERY query / OP_MSG kind-0 body
  IBSONDocumentPtr Selector;        // OP_QUERY return-field selector, if any
  std::string QueryBytes;           // the query / body document's bytes

  // The command's name: the first key of Query (OP_MSG, or OP_QUERY on $cmd).
  std::string CommandName() const;
};

class TFakeMongoPeer {
 public:
  using THandler = std::function<void(TFakeMongoPeer& peer, const TWireMessage& message)>;

  // maxWireVersion < 0 leaves it out of the handshake reply.
  explicit TFakeMongoPeer(THandler handler, int maxWireVersion = 17);
  ~TFakeMongoPeer();
  TFakeMongoPeer(const TFakeMongoPeer&) = delete;
  TFakeMongoPeer& operator=(const TFakeMongoPeer&) = delete;

  uint16_t Port() const { return FPort; }
  std::atomic<bool> AutoHandshake{true};

  // Every message received so far (handshakes included), in order.
  std::vector<TWireMessage> Received();
  // Messages of the given opcode / command name only.
  std::vector<TWireMessage> ReceivedCommands();  // without the handshake

  // Answers with one document: OP_MSG when the request was OP_MSG, else
  // OP_REPLY with no flags and cursor 0.
  void ReplyDoc(const TWireMessage& to, const IBSONDocumentPtr& doc);
  // OP_REPLY with the given flags, cursor and documents.
  void ReplyLegacy(const TWireMessage& to, int32_t flags, int64_t cursorID,
                   const std::vector<IBSONDocumentPtr>& docs, int32_t responseTo = -1);
  // Bytes of replies, for scripts that send them in pieces or cut short.
  static std::string OpReplyBytes(int32_t responseTo, int32_t flags, int64_t cursorID,
                                  const std::vector<IBSONDocumentPtr>& docs);
  static std::string OpMsgBytes(int32_t responseTo, const IBSONDocumentPtr& doc);
  // Sends raw bytes on the current connection, optionally in pieces with a
  // pause between them.
  void SendRaw(const std::string& bytes, size_t pieceSize = 0, int pauseMs = 0);
  // Closes the current connection.
  void CloseConnection();

 private:
  void Run();
  void Serve(int fd);

  THandler FHandler;
  int FMaxWireVersion;
  int FListen = -1;
  int FConn = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<TWireMessage> FReceived;
  std::thread FThread;
};

}  // namespace fakepeer
