/*
 * Speaks the MongoDB wire protocol over one socket. Messages are built in FBuffer, numbered and
 * sent by SendMessage, and ReadMsg brings each reply into the buffer registered for its number.
 * The mongoreply functions turn raw replies into documents, insert results or offsets of cursor
 * documents. Open runs a handshake that learns the server's wire version and write limits, and
 * UsesOpMsg then selects between OP_MSG commands and the older opcodes. TMongoInsertBatch gathers
 * encoded documents for one insert command, and TMongoLinkQuery walks a cursor batch by batch. The
 * locks are recursive because these layers call one another while holding them.
 */
#include "mongo/mongoLink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kPiece = 65536;
// Larger than any message a server sends (48 MB); a length beyond it is
// garbage, not a reply.
constexpr int32_t kMaxMessage = 64 * 1024 * 1024;

// Little-endian, put together byte by byte, so neither alignment nor the host's byte order
// matters. A read past the end gives 0, which the callers that expect a length reject as too
// small.
int32_t ReadInt32At(const std::string& s, size_t at) {
  if (at + 4 > s.size()) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}

int64_t ReadInt64At(const std::string& s, size_t at) {
  if (at + 8 > s.size()) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  return static_cast<int64_t>(u);
}

void PutInt32(std::string& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  out.append(b, 4);
}

void PatchInt32(std::string& out, size_t at, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  out[at] = char(u);
  out[at + 1] = char(u >> 8);
  out[at + 2] = char(u >> 16);
  out[at + 3] = char(u >> 24);
}

// A walk over the elements of one BSON document in a buffer without decoding
// it: each element's type, key and value offset, with every size checked.
struct TRawElement {
  uint8_t Type;
  // Points into the walked buffer, so it is valid only while that string stays unchanged.
  std::string_view Key;
  size_t Value;  // offset of the value
};

// Next moves FPos from element to element up to FEnd, the offset of the closing zero byte. A
// malformed element clears FValid and ends the walk just as the normal end does, so callers must
// ask Valid afterwards to tell the two apart. The buffer is held by reference and must outlive the
// walk.
class TRawDoc {
 public:
  TRawDoc(const std::string& data, size_t at) : FData(data), FAt(at) {
    int32_t len = ReadInt32At(data, at);
    // The first test keeps the subtraction in the last one from wrapping. The smallest document
    // has 5 bytes, four of length and the closing zero. At offset 21 with length 38, elements
    // start at 25 and FEnd is 58.
    FValid = at + 5 <= data.size() && len >= 5 && static_cast<size_t>(len) <= data.size() - at;
    FEnd = FValid ? at + static_cast<size_t>(len) - 1 : at;
    FPos = at + 4;
  }
  bool Valid() const { return FValid; }
  size_t End() const { return FEnd + 1; }

  bool Next(TRawElement& e) {
    if (!FValid || FPos >= FEnd) return false;
    e.Type = static_cast<uint8_t>(FData[FPos]);
    const char* keyStart = FData.data() + FPos + 1;
    // The search stops short of the closing zero, so a key without its own terminator is rejected
    // instead of borrowing the document's.
    const void* z = std::memchr(keyStart, 0, FEnd - FPos - 1);
    if (!z) return Fail();
    e.Key = std::string_view(keyStart, static_cast<const char*>(z) - keyStart);
    e.Value = FPos + 1 + e.Key.size() + 1;
    size_t size;
    if (!ValueSize(e.Type, e.Value, size) || e.Value + size > FEnd) return Fail();
    FPos = e.Value + size;
    return true;
  }

  // Searches onward from the present position, not from the start, so elements already passed are
  // not found. Take a fresh TRawDoc for a lookup that must not depend on the order of keys.
  bool Find(std::string_view key, TRawElement& e) {
    while (Next(e))
      if (e.Key == key) return true;
    return false;
  }

 private:
  bool Fail() {
    FValid = false;
    return false;
  }
  // Works out a value's byte count from its type and, where the size varies, from its content.
  // Whether the value fits is not decided here: Next compares the result with FEnd before moving
  // on. An unknown type answers false, as nothing would tell where the next element starts.
  bool ValueSize(uint8_t type, size_t at, size_t& size) const {
    auto i32 = [&](size_t p) { return ReadInt32At(FData, p); };
    switch (type) {
      case 0x01: case 0x09: case 0x11: case 0x12: size = 8; return true;
      // The prefix of these types counts the text and its zero byte but not itself: "abc" has
      // prefix 4 and takes 8 bytes.
      case 0x02: case 0x0D: case 0x0E: {
        int32_t l = i32(at);
        if (l < 1) return false;
        size = 4 + static_cast<size_t>(l);
        return true;
      }
      // Here the length includes its own four bytes, so it is already the full size and cannot be
      // under 5.
      case 0x03: case 0x04: case 0x0F: {
        int32_t l = i32(at);
        if (l < 5) return false;
        size = static_cast<size_t>(l);
        return true;
      }
      case 0x05: {
        int32_t l = i32(at);
        if (l < 0) return false;
        size = 5 + static_cast<size_t>(l);
        return true;
      }
      case 0x06: case 0x0A: case 0x7F: case 0xFF: size = 0; return true;
      case 0x07: size = 12; return true;
      case 0x08: size = 1; return true;
      // Two zero-terminated texts in a row, both searched no further than FEnd. The size spans
      // them with their terminators: "ab" and "i" take 5 bytes.
      case 0x0B: {
        const void* a = std::memchr(FData.data() + at, 0, FEnd > at ? FEnd - at : 0);
        if (!a) return false;
        size_t p = static_cast<const char*>(a) - FData.data() + 1;
        const void* b = std::memchr(FData.data() + p, 0, FEnd > p ? FEnd - p : 0);
        if (!b) return false;
        size = static_cast<const char*>(b) - FData.data() + 1 - at;
        return true;
      }
      case 0x0C: {
        int32_t l = i32(at);
        if (l < 1) return false;
        size = 4 + static_cast<size_t>(l) + 12;
        return true;
      }
      case 0x10: size = 4; return true;
      case 0x13: size = 16; return true;
      default: return false;
    }
  }

  const std::string& FData;
  size_t FAt;
  size_t FPos;
  size_t FEnd;
  bool FValid;
};

// The numeric value of an element (double, int32, int64, Boolean).
bool RawNumber(const std::string& data, const TRawElement& e, double& out) {
  switch (e.Type) {
    case 0x01: {
      int64_t bits = ReadInt64At(data, e.Value);
      std::memcpy(&out, &bits, 8);
      return true;
    }
    case 0x10: out = ReadInt32At(data, e.Value); return true;
    case 0x12: out = static_cast<double>(ReadInt64At(data, e.Value)); return true;
    case 0x08: out = data[e.Value] ? 1 : 0; return true;
    default: return false;
  }
}

std::string FirstKey(const IBSONDocumentPtr& doc) {
  for (size_t i = 0; i < doc->SlotCount(); ++i) {
    std::string_view key;
    const TVariant* value;
    if (doc->Slot(i, key, value)) return std::string(key);
  }
  return std::string();
}

// The offset of the kind-0 section's document of an OP_MSG reply, or npos.
size_t MsgBodyOffset(const std::string& reply) {
  int32_t length = ReadInt32At(reply, 0);
  size_t end = std::min(reply.size(), static_cast<size_t>(std::max(length, 0)));
  int32_t flags = ReadInt32At(reply, 16);
  if (flags & 1) end = end >= 4 ? end - 4 : 0;  // checksum present
  size_t p = 20;
  while (p < end) {
    uint8_t kind = static_cast<uint8_t>(reply[p]);
    // In both kinds the size counts its own four bytes but not the kind byte, hence the extra 1 in
    // the step below. Being at least 5, it also keeps the loop moving. A body section standing
    // first has its document at 21.
    int32_t size = ReadInt32At(reply, p + 1);
    if (size < 5 || p + 1 + static_cast<size_t>(size) > end) return std::string::npos;
    if (kind == 0) return p + 1;
    if (kind != 1) return std::string::npos;
    p += 1 + static_cast<size_t>(size);
  }
  return std::string::npos;
}

}  // namespace

// ---------------- reply decoding ----------------

namespace mongoreply {

// On success only the head is read: flags at 16, cursor id at 20, document count at 32. The
// documents from 36 on are left for TMongoLinkQuery::Next to load one by one.
TMongoOpReply DecodeQueryReply(const std::string& r) {
  if (r.size() < 36) throw EMongoException("MongoLink: invalid response");
  TMongoOpReply reply;
  reply.Flags = ReadInt32At(r, 16);
  reply.CursorID = ReadInt64At(r, 20);
  reply.NumberReturned = std::max(ReadInt32At(r, 32), 0);
  if (reply.Flags & 1) throw EMongoQueryError("MongoLink.Query: cursor not found");
  if (reply.Flags & 2) {
    auto doc = NewBSONDocument();
    size_t pos = 36;
    doc->Load(r, pos);
    throw EMongoQueryError("MongoLink.Query: " + doc->Get_Item("$err").ToString());
  }
  return reply;
}

IBSONDocumentPtr DecodeSingleReply(const std::string& r) {
  if (r.size() < 36) throw EMongoException("MongoLink: invalid response");
  int32_t flags = ReadInt32At(r, 16);
  if (flags & 1) throw EMongoQueryError("MongoLink.Get: cursor not found");
  // Tested before loading, since with a count of 0 there is no document at 36 to read.
  if (ReadInt32At(r, 32) == 0) throw EMongoQueryError("MongoLink.Get: no documents returned");
  auto doc = NewBSONDocument();
  size_t pos = 36;
  doc->Load(r, pos);
  if (flags & 2) throw EMongoQueryError("MongoLink.Get: " + doc->Get_Item("$err").ToString());
  return doc;
}

// The least length is 21: header, flags and one section kind. Testing the opcode at 12 keeps a
// reply of the older layout from being walked as sections.
size_t CommandBodyOffset(const std::string& r) {
  if (r.size() < 21 || ReadInt32At(r, 12) != OP_MSG) throw EMongoException("MongoLink: invalid response");
  size_t body = MsgBodyOffset(r);
  if (body == std::string::npos) throw EMongoException("MongoLink: invalid response");
  return body;
}

// Throws when the command as a whole failed, but returns refused documents and a write concern
// failure as data, so the caller can see which documents were affected.
TMongoInsertResult DecodeInsertReply(const std::string& r, bool opMsg) {
  IBSONDocumentPtr reply;
  if (opMsg) {
    size_t body = CommandBodyOffset(r);
    reply = NewBSONDocument();
    reply->Load(r, body);
  } else {
    reply = DecodeSingleReply(r);
  }
  if (!reply->Get_Item("ok").EqualsNumber(1)) {
    const TVariant& errmsg = reply->Get_Item("errmsg");
    if (errmsg.IsNull()) throw EMongoCommandError("Unspecified error with \"insert\"");
    throw EMongoCommandError("Command \"insert\" failed: " + errmsg.ToString());
  }
  TMongoInsertResult result;
  const TVariant& n = reply->Get_Item("n");
  result.N = n.IsNumeric() ? static_cast<int32_t>(n.ToInt64()) : 0;
  const TVariant& writeErrors = reply->Get_Item("writeErrors");
  if (writeErrors.IsArray() && writeErrors.RawArray()) {
    for (const TVariant& item : writeErrors.RawArray()->Items) {
      auto error = item.As<IBSONDocument>();
      if (!error) throw EMongoException("MongoLink: invalid response");
      TMongoWriteError e;
      const TVariant& index = error->Get_Item("index");
      const TVariant& code = error->Get_Item("code");
      // The index ties an error to its document in the batch, so an entry without one makes the
      // reply unusable, whereas an absent code is taken as 0.
      if (!index.IsNumeric()) throw EMongoException("MongoLink: invalid response");
      e.Index = static_cast<int32_t>(index.ToInt64());
      e.Code = code.IsNumeric() ? static_cast<int32_t>(code.ToInt64()) : 0;
      e.Message = error->Get_Item("errmsg").ToString();
      if (e.Message.empty()) e.Message = "write error";
      result.WriteErrors.push_back(std::move(e));
    }
    std::sort(result.WriteErrors.begin(), result.WriteErrors.end(),
              [](const TMongoWriteError& a, const TMongoWriteError& b) { return a.Index < b.Index; });
  }
  if (auto concern = reply->Get_Item("writeConcernError").As<IBSONDocument>()) {
    result.WriteConcernError = concern->Get_Item("errmsg").ToString();
    if (result.WriteConcernError.empty()) result.WriteConcernError = "write concern error";
  }
  return result;
}

// Finds the batch without decoding its documents. The result holds their offsets in r, so r must
// stay unchanged as long as they are used. An error reported by the server raises
// EMongoQueryError, a reply that cannot be walked EMongoException; ReadCommandReply treats the two
// differently.
TMongoCursorReply DecodeCursorReply(const std::string& r, size_t docOffset, bool first) {
  TRawDoc top(r, docOffset);
  TRawElement e;
  double ok = 0;
  bool haveOk = false;
  // A walk of its own looks for ok, so it may stand before or after the cursor element.
  if (TRawDoc probe(r, docOffset); probe.Find("ok", e)) haveOk = RawNumber(r, e, ok);
  if (!top.Valid()) throw EMongoException("MongoLink: invalid response");
  if (!haveOk || ok != 1) {
    auto reply = NewBSONDocument();
    size_t pos = docOffset;
    reply->Load(r, pos);
    if (reply->Get_Item("code").EqualsNumber(43)) throw EMongoQueryError("MongoLink.Query: cursor not found");
    throw EMongoQueryError("MongoLink.Query: " + reply->Get_Item("errmsg").ToString());
  }
  TRawDoc topAgain(r, docOffset);
  if (!topAgain.Find("cursor", e) || e.Type != 0x03) throw EMongoException("MongoLink: invalid response");
  TRawDoc cursor(r, e.Value);
  TRawElement c;
  bool haveBatch = false;
  TMongoCursorReply result;
  std::string_view batchKey = first ? "firstBatch" : "nextBatch";
  while (cursor.Next(c)) {
    if (c.Key == "id") {
      if (c.Type == 0x12) result.CursorID = ReadInt64At(r, c.Value);
      else if (c.Type == 0x10) result.CursorID = ReadInt32At(r, c.Value);
    } else if (c.Key == batchKey && c.Type == 0x04) {
      haveBatch = true;
      TRawDoc batch(r, c.Value);
      TRawElement item;
      while (batch.Next(item)) {
        if (item.Type != 0x03) throw EMongoException("MongoLink: invalid response");
        result.Documents.push_back(item.Value);
      }
      // Next ends quietly on damage too; without this test a broken batch would pass for a shorter
      // one.
      if (!batch.Valid()) throw EMongoException("MongoLink: invalid response");
    }
  }
  // The walk covers the whole cursor document, so damage after the batch is caught as well. An
  // empty batch is accepted, an absent one is not.
  if (!cursor.Valid() || !haveBatch) throw EMongoException("MongoLink: invalid response");
  return result;
}

}  // namespace mongoreply

// ---------------- TMongoLink ----------------

TMongoLink::TMongoLink(std::string databaseName)
    : FSocket(std::make_unique<TTcpSocket>()), FDatabaseName(std::move(databaseName)) {
  FBuffer.Data.reserve(65536);
}

TMongoLink::~TMongoLink() = default;

// Drops a previous connection first. The handshake must run before other requests, because it sets
// the wire version and write limits they depend on.
void TMongoLink::Open(const std::string& host, uint16_t port) {
  FSocket->Disconnect();
  FSocket->Connect(host, port);
  if (!FSocket->Connected())
    throw EMongoConnectFailed("MongoLink: failed to connect to \"" + host + ":" + std::to_string(port) + "\"");
  FSocket->SetNoDelay(true);
  Handshake();
}

void TMongoLink::Handshake() {
  FMaxWireVersion = 0;
  std::string saved = FDatabaseName;
  // BeginMessage takes the database from FDatabaseName, so the name is switched for this one
  // request and put back on success and on failure.
  FDatabaseName = "admin";
  IBSONDocumentPtr reply;
  try {
    auto query = NewBSONDocument();
    query->Set_Item("isMaster", TVariant(int32_t(1)));
    // Goes out with the older opcode, since the wire version is learned only from this reply.
    reply = LegacyGet("$cmd", query, nullptr);
  } catch (...) {
    FDatabaseName = saved;
    throw;
  }
  FDatabaseName = saved;
  const TVariant& v = reply->Get_Item("maxWireVersion");
  FMaxWireVersion = v.IsNumeric() ? static_cast<int32_t>(v.ToInt64()) : 0;
  // The limits of write commands; a server that does not name them gets
  // the defaults every MongoDB release has used.
  auto limit = [&](const char* key, int32_t fallback) {
    const TVariant& value = reply->Get_Item(key);
    if (!value.IsNumeric()) return fallback;
    int64_t n = value.ToInt64();
    return n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : fallback;
  };
  FMaxBsonObjectSize = limit("maxBsonObjectSize", kDefaultMaxBsonObjectSize);
  FMaxWriteBatchSize = limit("maxWriteBatchSize", kDefaultMaxWriteBatchSize);
}

// Callers count on this not returning: ReadUntil goes straight on to use the header or body it has
// just tested.
void TMongoLink::InvalidResponse(const char* text) {
  // What follows on the connection can no longer be framed.
  FSocket->Disconnect();
  throw EMongoException(text);
}

// Lays down the fixed head: length and request id as zeros until SendMessage fills them in,
// responseTo at 8, opcode at 12, flags at 16. The content follows from 20. Whatever FBuffer held
// is discarded, so offsets into an earlier reply stored there stop being valid.
void TMongoLink::BeginMessage(int32_t opCode, int32_t flags, std::string_view collection) {
  if (!FSocket->Connected()) throw EMongoNotConnected("MongoLink: not connected");
  FBuffer.Data.assign(8, '\0');
  FSlices.clear();
  FSliceBytes = 0;
  PutInt32(FBuffer.Data, 0);  // responseTo
  PutInt32(FBuffer.Data, opCode);
  PutInt32(FBuffer.Data, flags);
  FBuffer.Position = FBuffer.Data.size();
  if (opCode != OP_KILL_CURSORS && opCode != OP_MSG) {
    std::string full = FDatabaseName;
    full += '.';
    full.append(collection);
    WriteCString(full);
  }
}

void TMongoLink::WriteCString(std::string_view text) {
  FBuffer.Data.append(text);
  FBuffer.Data.push_back('\0');
}

void TMongoLink::WriteInt32(int32_t value) { PutInt32(FBuffer.Data, value); }

void TMongoLink::WriteInt64(int64_t value) {
  uint64_t u = static_cast<uint64_t>(value);
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = char(u >> (8 * i));
  FBuffer.Data.append(b, 8);
}

// A null document is written as the empty one, length 5 and the closing zero. The literal contains
// zero bytes, so its size has to be given.
void TMongoLink::WriteDocument(const IBSONDocumentPtr& doc) {
  if (doc)
    doc->Save(FBuffer.Data, true);
  else
    FBuffer.Data.append("\x05\x00\x00\x00\x00", 5);
}

void TMongoLink::BeginCommandMessage(const IBSONDocumentPtr& command, std::string_view database) {
  BeginMessage(OP_MSG, 0, {});
  FBuffer.Data.push_back('\0');  // section kind 0: the command document
  size_t start = FBuffer.Data.size();
  WriteDocument(command);
  // "$db" goes in as the last element, without touching the caller's document.
  FBuffer.Data.pop_back();
  FBuffer.Data.push_back(0x02);
  FBuffer.Data.append("$db", 4);
  // The length counts the string's zero byte: "admin" gives 6, and the whole element adds 1 + 4 +
  // 4 + 6 = 15 bytes.
  PutInt32(FBuffer.Data, static_cast<int32_t>(database.size() + 1));
  FBuffer.Data.append(database);
  // This zero ends the string; the next one closes the document in place of the byte popped above.
  FBuffer.Data.push_back('\0');
  FBuffer.Data.push_back('\0');
  PatchInt32(FBuffer.Data, start, static_cast<int32_t>(FBuffer.Data.size() - start));
}

// Gives the message its id, registers replyStream for the answer and sends. A null replyStream is
// for messages that get no reply. Otherwise the buffer must live until the reply is in, and the
// returned id has to go to ReadMsg, which frees the pending entry.
int32_t TMongoLink::SendMessage(TWireBuffer* replyStream) {
  int32_t id = FNextRequestID;
  // Ids run from 1 to INT32_MAX and start over at 1; 0 is left out because it marks a free pending
  // entry.
  FNextRequestID = id == INT32_MAX ? 1 : id + 1;
  if (replyStream) {
    size_t slot = FPendingUsed;
    for (size_t i = 0; i < FPendingUsed; ++i)
      if (FPending[i].RequestID == 0) {
        slot = i;
        break;
      }
    if (slot == FPendingUsed) {
      if (FPendingUsed == FPending.size()) FPending.resize(FPending.size() + 4);
      ++FPendingUsed;
    }
    FPending[slot] = TPending{id, replyStream};
  }
  PatchInt32(FBuffer.Data, 0, static_cast<int32_t>(FBuffer.Data.size() + FSliceBytes));
  PatchInt32(FBuffer.Data, 4, id);
  try {
    // Slices are sent at their offsets: with 100 bytes in the buffer and a 20000-byte slice at 60,
    // the sends are bytes 0 to 59, the slice, then bytes 60 to 99, and the length field says
    // 20100. A slice refers to the batch's own memory, which must not change before this is done.
    size_t from = 0;
    for (const TSlice& slice : FSlices) {
      FSocket->SendAll(FBuffer.Data.data() + from, slice.At - from);
      FSocket->SendAll(slice.Bytes.data(), slice.Bytes.size());
      from = slice.At;
    }
    FSlices.clear();
    FSliceBytes = 0;
    FSocket->SendAll(FBuffer.Data.data() + from, FBuffer.Data.size() - from);
  } catch (...) {
    FSlices.clear();
    FSliceBytes = 0;
    for (size_t i = 0; i < FPendingUsed; ++i)
      if (FPending[i].RequestID == id) FPending[i] = TPending{};
    throw;
  }
  return id;
}

void TMongoLink::ReadMsg(int32_t requestID) {
  std::lock_guard<std::recursive_mutex> lock(FReplyLock);
  size_t entry = FPendingUsed;
  for (size_t i = 0; i < FPendingUsed; ++i)
    if (FPending[i].RequestID == requestID) {
      entry = i;
      break;
    }
  if (requestID == 0 || entry == FPendingUsed)
    throw EMongoException("MongoLink: ReadMsg called on not queued requestID");
  // A null stream means that an earlier wait has already received this reply into its buffer; only
  // the entry is left to free.
  if (!FPending[entry].Stream) {
    FPending[entry] = TPending{};
    return;
  }
  try {
    ReadUntil(requestID);
  } catch (...) {
    // Nobody waits for this reply any more. When it comes late it is read
    // into a scratch buffer (its own may be gone by then) and dropped, so
    // the replies after it still find their requests.
    for (size_t i = 0; i < FPendingUsed; ++i)
      if (FPending[i].RequestID == requestID) {
        if (FPending[i].Stream)
          FPending[i].Stream = &FDiscard;
        else
          FPending[i] = TPending{};
      }
    throw;
  }
}

void TMongoLink::ReadUntil(int32_t requestID) {
  for (;;) {
    if (!FSocket->Connected()) throw EMongoNotConnected("MongoLink: not connected");
    // Twelve bytes are enough to learn the length and the request being answered; the opcode comes
    // in with the body.
    char header[12];
    const size_t got = FSocket->ReceiveAll(header, 12);
    if (got == 0) InvalidResponse("MongoLink: the server closed the connection");
    if (got != 12) InvalidResponse("MongoLink: invalid response");
    std::string head(header, 12);
    int32_t length = ReadInt32At(head, 0);
    int32_t responseTo = ReadInt32At(head, 8);
    if (length < 16 || length > kMaxMessage) InvalidResponse("MongoLink: invalid response");
    size_t target = FPendingUsed;
    for (size_t i = 0; i < FPendingUsed; ++i)
      if (responseTo != 0 && FPending[i].RequestID == responseTo && FPending[i].Stream) {
        target = i;
        break;
      }
    if (target == FPendingUsed) {
      // An unmatched message is read to its end before the error is raised, so that the next read
      // starts at a message header and not inside this body.
      char sink[4096];
      size_t left = static_cast<size_t>(length) - 12;
      while (left > 0) {
        int n = FSocket->ReceiveBuf(sink, static_cast<int>(std::min(left, sizeof sink)));
        if (n == 0) break;
        left -= static_cast<size_t>(n);
      }
      throw EMongoTransferError("MongoLink: unexpected response, requestID:" + std::to_string(responseTo));
    }
    TWireBuffer* stream = FPending[target].Stream;
    FPending[target].Stream = nullptr;
    // The wanted reply and a discarded one are finished with, so their entries become free.
    // Another request's entry keeps its id with a null stream, which tells its own ReadMsg that
    // the reply is in.
    if (responseTo == requestID || stream == &FDiscard) FPending[target] = TPending{};
    stream->Data.assign(header, 12);
    size_t left = static_cast<size_t>(length) - 12;
    stream->Data.resize(static_cast<size_t>(length));
    size_t at = 12;
    while (left > 0) {
      size_t piece = std::min(left, kPiece);
      size_t got = FSocket->ReceiveAll(&stream->Data[at], piece);
      if (got < piece) {
        stream->Data.resize(at + got);
        InvalidResponse("MongoLink: response aborted");
      }
      at += got;
      left -= got;
    }
    // Documents of the older replies begin at 36, and TMongoLinkQuery::Next loads from Position. A
    // shorter message puts it at the end.
    stream->Position = static_cast<size_t>(length) >= 36 ? 36 : static_cast<size_t>(length);
    if (responseTo == requestID) return;
  }
}

// Sends one command, waits for it and answers the offset of the reply document in reply.Data. The
// exchange lock spans both halves; the reply lock covers building and sending, as FBuffer and the
// pending table are shared.
size_t TMongoLink::ExchangeCommand(const IBSONDocumentPtr& command, TWireBuffer& reply) {
  std::lock_guard<std::recursive_mutex> lock(FExchangeLock);
  int32_t id;
  {
    std::lock_guard<std::recursive_mutex> replyLock(FReplyLock);
    BeginCommandMessage(command, FDatabaseName);
    id = SendMessage(&reply);
  }
  ReadMsg(id);
  return mongoreply::CommandBodyOffset(reply.Data);
}

IBSONDocumentPtr TMongoLink::LegacyGet(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                                       const IBSONDocumentPtr& returnFieldSelector) {
  std::lock_guard<std::recursive_mutex> lock(FExchangeLock);
  BeginMessage(OP_QUERY, 0, collection);
  WriteInt32(0);  // numberToSkip
  WriteInt32(1);  // numberToReturn
  WriteDocument(queryDoc);
  if (returnFieldSelector) WriteDocument(returnFieldSelector);
  // One buffer serves both directions: the request has left it once SendMessage returns, so the
  // reply may overwrite it.
  int32_t id = SendMessage(&FBuffer);
  ReadMsg(id);
  return mongoreply::DecodeSingleReply(FBuffer.Data);
}

IBSONDocumentPtr TMongoLink::MsgGet(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                                    const IBSONDocumentPtr& returnFieldSelector) {
  std::lock_guard<std::recursive_mutex> lock(FExchangeLock);
  // For "$cmd" the query is itself the command. Its reply is returned whole and ok is not tested,
  // so callers must do that.
  if (collection == "$cmd") {
    size_t body = ExchangeCommand(queryDoc ? queryDoc : NewBSONDocument(), FBuffer);
    auto doc = NewBSONDocument();
    doc->Load(FBuffer.Data, body);
    return doc;
  }
  // One document of an ordinary collection: a find of one.
  auto find = NewBSONDocument();
  find->Set_Item("find", TVariant(collection));
  find->Set_Item("filter", TVariant(queryDoc ? queryDoc : NewBSONDocument()));
  if (returnFieldSelector && returnFieldSelector->Count() > 0)
    find->Set_Item("projection", TVariant(returnFieldSelector));
  find->Set_Item("limit", TVariant(int32_t(1)));
  // With a single batch the server closes the cursor itself, so there is none to kill afterwards.
  find->Set_Item("singleBatch", TVariant(true));
  size_t body = ExchangeCommand(find, FBuffer);
  auto reply = NewBSONDocument();
  reply->Load(FBuffer.Data, body);
  if (!reply->Get_Item("ok").EqualsNumber(1)) {
    if (reply->Get_Item("code").EqualsNumber(43)) throw EMongoQueryError("MongoLink.Get: cursor not found");
    throw EMongoQueryError("MongoLink.Get: " + reply->Get_Item("errmsg").ToString());
  }
  auto cursor = reply->Get_Item("cursor").As<IBSONDocument>();
  const TVariant& batch = cursor ? cursor->Get_Item("firstBatch") : TVariant::Null();
  if (!batch.IsArray() || !batch.RawArray() || batch.RawArray()->Items.empty())
    throw EMongoQueryError("MongoLink.Get: no documents returned");
  auto first = batch.RawArray()->Items[0].As<IBSONDocument>();
  if (!first) throw EMongoException("MongoLink: invalid response");
  return first;
}

IBSONDocumentPtr TMongoLink::Get(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                                 const IBSONDocumentPtr& returnFieldSelector) {
  if (UsesOpMsg()) return MsgGet(collection, queryDoc, returnFieldSelector);
  return LegacyGet(collection, queryDoc, returnFieldSelector);
}

// Get leaves ok to its caller; here a reply without ok 1 becomes an EMongoCommandError with the
// command's first key and the server's errmsg.
IBSONDocumentPtr TMongoLink::RunCommand(const IBSONDocumentPtr& commandDoc) {
  IBSONDocumentPtr reply = Get("$cmd", commandDoc);
  if (reply->Get_Item("ok").EqualsNumber(1)) return reply;
  std::string text;
  try {
    std::string name = commandDoc ? FirstKey(commandDoc) : std::string();
    const TVariant& errmsg = reply->Get_Item("errmsg");
    if (errmsg.IsNull())
      text = "Unspecified error with \"" + name + "\"";
    else
      text = "Command \"" + name + "\" failed: " + errmsg.ToString();
  } catch (...) {
    throw EMongoCommandError("Command failed");
  }
  throw EMongoCommandError(text);
}

void TMongoLink::Insert(std::string_view collection, const IBSONDocumentPtr& doc) {
  if (!doc) throw EMongoException("MongoLink.Insert: Doc required");
  IBSONDocumentPtr command = BuildBSON({TVariant("insert"), TVariant(collection), TVariant("documents"),
                                        VarArrayOf(varVariant, {TVariant(doc)}), TVariant("writeConcern"),
                                        TVariant(FWriteConcern)});
  IBSONDocumentPtr reply = RunCommand(command);
  // Servers answer ok 1 even when the document was refused.
  const TVariant& writeErrors = reply->Get_Item("writeErrors");
  if (writeErrors.IsArray() && writeErrors.RawArray() && !writeErrors.RawArray()->Items.empty()) {
    auto first = writeErrors.RawArray()->Items[0].As<IBSONDocument>();
    std::string message = first ? first->Get_Item("errmsg").ToString() : std::string();
    if (message.empty()) message = "write error";
    throw EMongoCommandError("Command \"insert\" failed: " + message);
  }
  if (auto concern = reply->Get_Item("writeConcernError").As<IBSONDocument>()) {
    std::string message = concern->Get_Item("errmsg").ToString();
    if (message.empty()) message = "write concern error";
    throw EMongoCommandError("Command \"insert\" failed: " + message);
  }
}

// ---------------- batched inserts ----------------

namespace {

size_t DecimalDigits(size_t n) {
  size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

void PutCStringKey(std::string& out, char type, std::string_view key) {
  out.push_back(type);
  out.append(key);
  out.push_back('\0');
}

}  // namespace

void TMongoInsertBatch::Add(const IBSONDocumentPtr& doc) {
  if (!doc) throw EMongoException("MongoLink.Insert: Doc required");
  // Equality means that the batch is empty or fully consumed, so storage starts over and offsets
  // count from 0 again.
  if (FFirst == FOffsets.size()) Clear();
  size_t at = FBytes.size();
  // Save may have appended part of the document when it throws; cutting back to at keeps FBytes in
  // step with FOffsets.
  try {
    doc->Save(FBytes, true);
  } catch (...) {
    FBytes.resize(at);
    throw;
  }
  FOffsets.push_back(at);
}

void TMongoInsertBatch::AddEncoded(std::string_view doc) {
  if (FFirst == FOffsets.size()) Clear();
  FOffsets.push_back(FBytes.size());
  FBytes.append(doc);
}

// A long document that comes first is taken over by swapping strings, which saves a copy and
// leaves doc empty. Otherwise the bytes are copied and doc keeps its content, so callers should
// rely on neither.
void TMongoInsertBatch::AdoptEncoded(std::string& doc) {
  if (FFirst == FOffsets.size()) Clear();
  if (FOffsets.empty() && doc.size() >= kLongDocumentBytes) {
    FBytes.swap(doc);
    doc.clear();
    FOffsets.push_back(0);
    return;
  }
  AddEncoded(doc);
}

void TMongoInsertBatch::Clear() {
  FBytes.clear();
  FOffsets.clear();
  FFirst = 0;
}

// Documents lie back to back, so one ends where the next starts: offsets 0 and 40 in 100 bytes
// give sizes 40 and 60. The index also counts documents already consumed.
size_t TMongoInsertBatch::DocumentSize(size_t i) const {
  size_t end = i + 1 < FOffsets.size() ? FOffsets[i + 1] : FBytes.size();
  return end - FOffsets[i];
}

std::string_view TMongoInsertBatch::Document(size_t i) const {
  return std::string_view(FBytes).substr(FOffsets[i], DocumentSize(i));
}

// Type byte, decimal key, zero byte and document: n 12 with 100 bytes takes 1 + 2 + 1 + 100 = 104.
size_t TMongoInsertBatch::ElementBytes(size_t n, size_t docSize) {
  return 1 + DecimalDigits(n) + 1 + docSize;
}

size_t TMongoInsertBatch::ArrayBytes() const {
  size_t bytes = 0;
  for (size_t i = FFirst; i < FOffsets.size(); ++i) bytes += ElementBytes(i - FFirst, DocumentSize(i));
  return bytes;
}

// Must match what SendInsertBatch writes, element for element. Collection "items", 104 array
// bytes, no write concern and OP_MSG on database "test" give 4 + 18 + 120 + 10 + 14 + 1 = 167.
size_t TMongoLink::InsertCommandSize(std::string_view collection, size_t arrayBytes) const {
  size_t size = 4;                                      // length
  size += 1 + 7 + 4 + collection.size() + 1;            // insert: collection
  size += 1 + 10 + 4 + arrayBytes + 1;                  // documents: [...]
  size += 1 + 8 + 1;                                    // ordered: true
  if (FWriteConcern) size += 1 + 13 + BsonEncode(FWriteConcern).size();
  if (UsesOpMsg()) size += 1 + 4 + 4 + FDatabaseName.size() + 1;  // $db
  return size + 1;
}

// Writes the insert command by hand around the encoded documents and sends it without waiting. The
// returned id has to go to ReadInsertReply or AbandonReply. Both locks are held while FBuffer, the
// slices and the pending table are in use.
int32_t TMongoLink::SendInsertBatch(std::string_view collection, const TMongoInsertBatch& batch) {
  if (batch.Empty()) throw EMongoException("MongoLink.Insert: Doc required");
  std::lock_guard<std::recursive_mutex> lock(FExchangeLock);
  std::lock_guard<std::recursive_mutex> replyLock(FReplyLock);
  if (UsesOpMsg()) {
    BeginMessage(OP_MSG, 0, {});
    FBuffer.Data.push_back('\0');  // section kind 0: the command document
  } else {
    BeginMessage(OP_QUERY, 0, "$cmd");
    WriteInt32(0);  // numberToSkip
    WriteInt32(1);  // numberToReturn
  }
  std::string& out = FBuffer.Data;
  const size_t start = out.size();
  PutInt32(out, 0);
  PutCStringKey(out, 0x02, "insert");
  PutInt32(out, static_cast<int32_t>(collection.size() + 1));
  out.append(collection);
  out.push_back('\0');
  PutCStringKey(out, 0x04, "documents");
  const size_t arrayStart = out.size();
  PutInt32(out, 0);
  char key[24];
  for (size_t i = batch.First(); i < batch.Count(); ++i) {
    // Array keys restart at 0 for each command, so the Index of a write error counts from
    // batch.First().
    int n = std::snprintf(key, sizeof key, "%zu", i - batch.First());
    PutCStringKey(out, 0x03, std::string_view(key, static_cast<size_t>(n)));
    const std::string_view doc = batch.Document(i);
    // A long document stays in the batch and is only noted with the place where it belongs;
    // SendMessage feeds it in there.
    if (doc.size() >= kLongDocumentBytes) {
      FSlices.push_back(TSlice{out.size(), doc});
      FSliceBytes += doc.size();
    } else {
      out.append(doc);
    }
  }
  out.push_back('\0');
  // Slice bytes are not part of out.size() and have to be added. All of them lie inside the array,
  // so the same sum serves for the whole command's length below.
  PatchInt32(out, arrayStart, static_cast<int32_t>(out.size() - arrayStart + FSliceBytes));
  PutCStringKey(out, 0x08, "ordered");
  out.push_back('\x01');
  if (FWriteConcern) {
    PutCStringKey(out, 0x03, "writeConcern");
    FWriteConcern->Save(out, true);
  }
  if (UsesOpMsg()) {
    PutCStringKey(out, 0x02, "$db");
    PutInt32(out, static_cast<int32_t>(FDatabaseName.size() + 1));
    out.append(FDatabaseName);
    out.push_back('\0');
  }
  out.push_back('\0');
  PatchInt32(out, start, static_cast<int32_t>(out.size() - start + FSliceBytes));
  // Insert replies share the one FInsertReply, so each must be decoded before the next one is
  // received.
  return SendMessage(&FInsertReply);
}

TMongoInsertResult TMongoLink::ReadInsertReply(int32_t requestID) {
  std::lock_guard<std::recursive_mutex> lock(FExchangeLock);
  ReadMsg(requestID);
  return mongoreply::DecodeInsertReply(FInsertReply.Data, UsesOpMsg());
}

void TMongoLink::AbandonReply(int32_t requestID) {
  // The reply is read and dropped, so that the next request finds its own.
  try {
    ReadMsg(requestID);
  } catch (const Exception&) {
  }
}

TMongoInsertResult TMongoLink::InsertBatch(std::string_view collection, const TMongoInsertBatch& batch) {
  std::lock_guard<std::recursive_mutex> lock(FExchangeLock);
  return ReadInsertReply(SendInsertBatch(collection, batch));
}

bool TMongoLink::Ping() {
  std::string saved = FDatabaseName;
  FDatabaseName = "admin";
  bool result = false;
  try {
    IBSONDocumentPtr reply = Get("$cmd", BuildBSON({TVariant("ping"), TVariant(int32_t(1))}));
    result = reply->Get_Item("ok").EqualsNumber(1);
  } catch (const std::exception&) {
    result = false;
  }
  FDatabaseName = saved;
  return result;
}

// ---------------- TMongoLinkQuery ----------------

TMongoLinkQuery::TMongoLinkQuery(TMongoLink& link) : FLink(link) { FReply.Data.reserve(65536); }

TMongoLinkQuery::~TMongoLinkQuery() {
  try {
    KillCursor();
  } catch (...) {
    // A cursor the server cannot be told about times out there by itself.
  }
}

void TMongoLinkQuery::Query(std::string_view collection, const IBSONDocumentPtr& queryDoc,
                            const IBSONDocumentPtr& returnFieldSelector, int32_t flags) {
  // Has to come before FCollection changes, since killCursors names the old cursor's collection.
  KillCursor();
  FIndex = 0;
  FNumberReturned = 0;
  FBatch.clear();
  if (FLink.UsesOpMsg()) {
    auto find = NewBSONDocument();
    find->Set_Item("find", TVariant(collection));
    find->Set_Item("filter", TVariant(queryDoc ? queryDoc : NewBSONDocument()));
    if (returnFieldSelector && returnFieldSelector->Count() > 0)
      find->Set_Item("projection", TVariant(returnFieldSelector));
    if (Sort && Sort->Count() > 0) find->Set_Item("sort", TVariant(Sort));
    if (NumberToSkip > 0) find->Set_Item("skip", TVariant(NumberToSkip));
    if (Limit > 0) find->Set_Item("limit", TVariant(Limit));
    if (NumberToReturn > 0) find->Set_Item("batchSize", TVariant(NumberToReturn));
    // The OP_QUERY flag bits become named fields of find, while the older path passes flags on
    // unchanged. For example 34, which is 2 + 32, asks for a tailable cursor with awaitData.
    if (flags & 2) find->Set_Item("tailable", TVariant(true));
    if (flags & 16) find->Set_Item("noCursorTimeout", TVariant(true));
    if (flags & 32) find->Set_Item("awaitData", TVariant(true));
    if (flags & 128) find->Set_Item("allowPartialResults", TVariant(true));
    size_t body = FLink.ExchangeCommand(find, FReply);
    FCollection = std::string(collection);
    ReadCommandReply(body, true);
    return;
  }
  int32_t id;
  {
    std::lock_guard<std::recursive_mutex> lock(FLink.FReplyLock);
    FLink.BeginMessage(OP_QUERY, flags, collection);
    FLink.WriteInt32(NumberToSkip);
    FLink.WriteInt32(NumberToReturn);
    // OP_QUERY has no field for a sort, so it travels with the filter in a wrapper document.
    if (Sort && Sort->Count() > 0) {
      auto wrapped = NewBSONDocument();
      wrapped->Set_Item("$query", TVariant(queryDoc ? queryDoc : NewBSONDocument()));
      wrapped->Set_Item("$orderby", TVariant(Sort));
      FLink.WriteDocument(wrapped);
    } else {
      FLink.WriteDocument(queryDoc);
    }
    if (returnFieldSelector) FLink.WriteDocument(returnFieldSelector);
    id = FLink.SendMessage(&FReply);
  }
  ReadReply(id);
  FCollection = std::string(collection);
}

void TMongoLinkQuery::ReadReply(int32_t requestID) {
  FLink.ReadMsg(requestID);
  TMongoOpReply reply;
  try {
    // When the server reports an error the state is reset, so neither Next nor KillCursor uses the
    // old id. Other failures pass through with the state as it was.
    reply = mongoreply::DecodeQueryReply(FReply.Data);
  } catch (const EMongoQueryError&) {
    FCursorID = 0;
    FNumberReturned = 0;
    FIndex = 0;
    throw;
  }
  FCursorID = reply.CursorID;
  FNumberReturned = reply.NumberReturned;
  FIndex = 0;
}

void TMongoLinkQuery::ReadCommandReply(size_t docOffset, bool first) {
  FBatch.clear();
  FIndex = 0;
  FNumberReturned = 0;
  TMongoCursorReply reply;
  try {
    reply = mongoreply::DecodeCursorReply(FReply.Data, docOffset, first);
  } catch (const EMongoQueryError&) {
    FCursorID = 0;
    throw;
  }
  FCursorID = reply.CursorID;
  FBatch = std::move(reply.Documents);
  FNumberReturned = static_cast<int32_t>(FBatch.size());
}

bool TMongoLinkQuery::Next(const IBSONDocumentPtr& doc) {
  if (!doc) throw EMongoException("MongoLinkQuery.Next: Doc required");
  if (FIndex >= FNumberReturned) {
    if (FCursorID == 0) return false;
    if (FLink.UsesOpMsg()) {
      auto more = NewBSONDocument();
      more->Set_Item("getMore", TVariant(FCursorID));
      more->Set_Item("collection", TVariant(FCollection));
      if (NumberToReturn > 0) more->Set_Item("batchSize", TVariant(NumberToReturn));
      size_t body = FLink.ExchangeCommand(more, FReply);
      ReadCommandReply(body, false);
    } else {
      int32_t id;
      {
        std::lock_guard<std::recursive_mutex> lock(FLink.FReplyLock);
        FLink.BeginMessage(OP_GET_MORE, 0, FCollection);
        FLink.WriteInt32(NumberToReturn);
        FLink.WriteInt64(FCursorID);
        id = FLink.SendMessage(&FReply);
      }
      ReadReply(id);
    }
    // An empty batch ends this call, yet the cursor id may still be set, as with a tailable
    // cursor; the next call then asks again.
    if (FNumberReturned <= 0) return false;
  }
  // Counts the documents handed out, so a repeated Query goes on after them: starting at 0 and
  // reading three leaves 3.
  ++NumberToSkip;
  if (FLink.UsesOpMsg()) {
    size_t pos = FBatch[static_cast<size_t>(FIndex)];
    // Counted before loading, so a document that fails to decode is passed over by the next call.
    ++FIndex;
    doc->Clear();
    doc->Load(FReply.Data, pos);
  } else {
    ++FIndex;
    doc->Clear();
    // Successive calls rely on Load moving Position to the end of the document it read.
    doc->Load(FReply.Data, FReply.Position);
  }
  return true;
}

void TMongoLinkQuery::KillCursor() {
  if (FCursorID == 0) return;
  int64_t id = FCursorID;
  // Cleared before sending, so a failure here does not bring a second attempt from the destructor.
  FCursorID = 0;
  if (FLink.UsesOpMsg()) {
    auto kill = NewBSONDocument();
    kill->Set_Item("killCursors", TVariant(FCollection));
    kill->Set_Item("cursors", VarArrayOf(varInt64, {TVariant(id)}));
    TWireBuffer reply;
    FLink.ExchangeCommand(kill, reply);  // awaited: an unread reply would stall the next request
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(FLink.FReplyLock);
  FLink.BeginMessage(OP_KILL_CURSORS, 0, {});
  FLink.WriteInt32(1);
  FLink.WriteInt64(id);
  // OP_KILL_CURSORS gets no answer, so no buffer is registered; its entry would stay pending.
  FLink.SendMessage(nullptr);
}
