/*
 * Plays the server end of the MongoDB wire protocol on a loopback socket, so that a test can
 * script what a client gets back. The constructor listens and starts a thread; Run accepts one
 * connection at a time, and Serve reads whole messages, has Parse decode them, records them and
 * either answers the handshake or calls the handler. The handler runs on that thread and answers
 * through the reply methods, which all end in SendRaw. FConn and FReceived are shared with the
 * test's thread and guarded by FLock.
 */
#include "FakeMongoPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace fakepeer {
namespace {

// Reads little-endian: the bytes 10 27 00 00 (hex) give 10000. Past the end of s the result is 0,
// so a short message yields zeros and no read out of bounds.
int32_t I32At(const std::string& s, size_t at) {
  if (at + 4 > s.size()) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
  return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                              (uint32_t(p[3]) << 24));
}

// The low half goes through uint32_t so that its top bit is not extended into the high half: low
// -1 with high 0 gives 4294967295, not -1.
int64_t I64At(const std::string& s, size_t at) {
  return static_cast<int64_t>(static_cast<uint32_t>(I32At(s, at))) |
         (static_cast<int64_t>(I32At(s, at + 4)) << 32);
}

void Put32(std::string& s, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
  s.append(b, 4);
}

void Put64(std::string& s, int64_t v) {
  Put32(s, static_cast<int32_t>(v & 0xffffffff));
  Put32(s, static_cast<int32_t>(v >> 32));
}

// Waits in steps of 100 ms so that stop is noticed while the client is silent. False means
// stopped, closed by the client or failed; n = 0 succeeds at once, as for a message that is only a
// header.
bool ReadExactly(int fd, char* buf, size_t n, const std::atomic<bool>& stop) {
  size_t got = 0;
  while (got < n) {
    pollfd p{fd, POLLIN, 0};
    int rc = poll(&p, 1, 100);
    if (stop) return false;
    if (rc <= 0) continue;
    ssize_t r = recv(fd, buf + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// Load moves pos past the document. Parse relies on that to cut out the document's bytes and to
// find what follows it.
IBSONDocumentPtr DecodeAt(const std::string& bytes, size_t& pos) {
  auto doc = NewBSONDocument();
  doc->Load(bytes, pos);
  return doc;
}

TWireMessage Parse(std::string bytes) {
  TWireMessage m;
  m.Length = I32At(bytes, 0);
  m.RequestID = I32At(bytes, 4);
  m.ResponseTo = I32At(bytes, 8);
  m.OpCode = I32At(bytes, 12);
  m.Bytes = std::move(bytes);
  const std::string& b = m.Bytes;
  try {
    // OP_QUERY and OP_GET_MORE both carry a 32-bit word at 16 and a zero-terminated collection
    // name from 20; the fields after the name differ.
    if (m.OpCode == 2004 || m.OpCode == 2005) {
      m.Flags = I32At(b, 16);
      size_t end = b.find('\0', 20);
      m.Collection = b.substr(20, end - 20);
      size_t pos = end + 1;
      if (m.OpCode == 2004) {
        m.NumberToSkip = I32At(b, pos);
        m.NumberToReturn = I32At(b, pos + 4);
        pos += 8;
        size_t start = pos;
        m.Query = DecodeAt(b, pos);
        m.QueryBytes = b.substr(start, pos - start);
        // The selector is optional on the wire, and bytes left over after the query are its only
        // sign.
        if (pos < b.size()) m.Selector = DecodeAt(b, pos);
      } else {
        m.NumberToReturn = I32At(b, pos);
        m.CursorID = I64At(b, pos + 4);
      }
    } else if (m.OpCode == 2007) {
      // OP_KILL_CURSORS holds the number of ids at 20 and the 8-byte ids from 24, so the third one
      // is at 40.
      int32_t n = I32At(b, 20);
      for (int32_t i = 0; i < n; ++i) m.CursorIDs.push_back(I64At(b, 24 + 8 * static_cast<size_t>(i)));
    } else if (m.OpCode == 2013) {
      m.Flags = I32At(b, 16);
      size_t pos = 20;
      while (pos < b.size()) {
        uint8_t kind = static_cast<uint8_t>(b[pos]);
        if (kind == 0) {
          size_t start = ++pos;
          m.Query = DecodeAt(b, pos);
          m.QueryBytes = b.substr(start, pos - start);
        } else {
          // Other sections start with a size that counts itself but not the kind byte, hence the
          // extra 1 to reach the next section.
          pos += 1 + static_cast<size_t>(I32At(b, pos + 1));
        }
      }
    }
  } catch (const std::exception&) {
    // Left unparsed; the script sees the raw bytes.
  }
  return m;
}

}  // namespace

std::string TWireMessage::CommandName() const {
  if (!Query) return std::string();
  // An OP_QUERY is a command only on a "$cmd" collection: "admin.$cmd" gives the first key of the
  // query, "db.people" an empty name.
  if (OpCode == 2004 && Collection.size() < 5) return std::string();
  if (OpCode == 2004 && Collection.substr(Collection.size() - 5) != ".$cmd") return std::string();
  std::string_view key;
  const TVariant* value;
  for (size_t i = 0; i < Query->SlotCount(); ++i)
    if (Query->Slot(i, key, value)) return std::string(key);
  return std::string();
}

TFakeMongoPeer::TFakeMongoPeer(THandler handler, int maxWireVersion)
    : FHandler(std::move(handler)), FMaxWireVersion(maxWireVersion) {
  FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below. The thread
  // starts last, when the socket and FPort are ready.
  addr.sin_port = 0;
  if (bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(FListen, 4) != 0)
    throw std::runtime_error("fake peer: cannot listen");
  socklen_t len = sizeof addr;
  getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  FThread = std::thread([this] { Run(); });
}

TFakeMongoPeer::~TFakeMongoPeer() {
  FStop = true;
  // Joined before FListen is closed, because Run still polls that socket until it sees FStop.
  if (FThread.joinable()) FThread.join();
  if (FListen >= 0) close(FListen);
}

void TFakeMongoPeer::Run() {
  while (!FStop) {
    pollfd p{FListen, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    int fd = accept(FListen, nullptr, nullptr);
    if (fd < 0) continue;
    Serve(fd);
  }
}

void TFakeMongoPeer::Serve(int fd) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FConn = fd;
  }
  for (;;) {
    char header[16];
    if (!ReadExactly(fd, header, 16, FStop)) break;
    std::string bytes(header, 16);
    int32_t length = I32At(bytes, 0);
    // A length below 16 would wrap around in the subtraction below, and the upper bound keeps a
    // broken header from causing a huge allocation.
    if (length < 16 || length > 64 * 1024 * 1024) break;
    bytes.resize(static_cast<size_t>(length));
    if (!ReadExactly(fd, &bytes[16], static_cast<size_t>(length) - 16, FStop)) break;
    TWireMessage m = Parse(std::move(bytes));
    {
      std::lock_guard<std::mutex> lock(FLock);
      // Recorded before the handler runs, so a message the script leaves unanswered is still seen
      // by the test.
      FReceived.push_back(m);
    }
    std::string name = m.CommandName();
    if (AutoHandshake && m.OpCode == 2004 && (name == "isMaster" || name == "ismaster" || name == "hello")) {
      auto reply = NewBSONDocument();
      reply->Set_Item("ismaster", TVariant(true));
      if (FMaxWireVersion >= 0) {
        reply->Set_Item("minWireVersion", TVariant(int32_t(0)));
        reply->Set_Item("maxWireVersion", TVariant(int32_t(FMaxWireVersion)));
      }
      reply->Set_Item("ok", TVariant(1.0));
      ReplyDoc(m, reply);
      continue;
    }
    // A throwing script drops this connection only; Run then accepts the next one.
    try {
      FHandler(*this, m);
    } catch (const std::exception&) {
      break;
    }
    std::lock_guard<std::mutex> lock(FLock);
    // CloseConnection has already closed the descriptor. A second close could hit another socket
    // that has since been given the same number.
    if (FConn < 0) return;  // the script closed it
  }
  std::lock_guard<std::mutex> lock(FLock);
  if (FConn >= 0) close(FConn);
  FConn = -1;
}

std::vector<TWireMessage> TFakeMongoPeer::Received() {
  std::lock_guard<std::mutex> lock(FLock);
  return FReceived;
}

std::vector<TWireMessage> TFakeMongoPeer::ReceivedCommands() {
  std::vector<TWireMessage> out;
  for (auto& m : Received()) {
    std::string name = m.CommandName();
    if (m.OpCode == 2004 && (name == "isMaster" || name == "ismaster" || name == "hello")) continue;
    out.push_back(std::move(m));
  }
  return out;
}

// The length is written as 0 and patched once the documents are in. The id is computed unsigned so
// that a large responseTo cannot overflow. Without documents the message is 36 bytes long.
std::string TFakeMongoPeer::OpReplyBytes(int32_t responseTo, int32_t flags, int64_t cursorID,
                                         const std::vector<IBSONDocumentPtr>& docs) {
  std::string s;
  Put32(s, 0);
  Put32(s, static_cast<int32_t>(static_cast<uint32_t>(responseTo) + 1000u));
  Put32(s, responseTo);
  Put32(s, 1);
  Put32(s, flags);
  Put64(s, cursorID);
  Put32(s, 0);
  Put32(s, static_cast<int32_t>(docs.size()));
  for (const auto& d : docs) d->Save(s, false);
  std::string len;
  Put32(len, static_cast<int32_t>(s.size()));
  s.replace(0, 4, len);
  return s;
}

std::string TFakeMongoPeer::OpMsgBytes(int32_t responseTo, const IBSONDocumentPtr& doc) {
  std::string s;
  Put32(s, 0);
  Put32(s, static_cast<int32_t>(static_cast<uint32_t>(responseTo) + 1000u));
  Put32(s, responseTo);
  Put32(s, 2013);
  Put32(s, 0);
  s.push_back('\0');
  doc->Save(s, false);
  std::string len;
  Put32(len, static_cast<int32_t>(s.size()));
  s.replace(0, 4, len);
  return s;
}

void TFakeMongoPeer::ReplyDoc(const TWireMessage& to, const IBSONDocumentPtr& doc) {
  if (to.OpCode == 2013)
    SendRaw(OpMsgBytes(to.RequestID, doc));
  else
    SendRaw(OpReplyBytes(to.RequestID, 0, 0, {doc}));
}

void TFakeMongoPeer::ReplyLegacy(const TWireMessage& to, int32_t flags, int64_t cursorID,
                                 const std::vector<IBSONDocumentPtr>& docs, int32_t responseTo) {
  // -1 stands for the request's own id; another value lets a script send a reply that belongs to a
  // different request.
  SendRaw(OpReplyBytes(responseTo == -1 ? to.RequestID : responseTo, flags, cursorID, docs));
}

void TFakeMongoPeer::SendRaw(const std::string& bytes, size_t pieceSize, int pauseMs) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // Only the copy is made under the lock, so a slow send with pauses does not block Received. As
    // an example, 40 bytes in pieces of 16 go out as 16, 16 and 8, with a pause after the first
    // two.
    fd = FConn;
  }
  if (fd < 0) return;
  size_t step = pieceSize ? pieceSize : bytes.size();
  for (size_t at = 0; at < bytes.size(); at += step) {
    size_t n = std::min(step, bytes.size() - at);
    if (send(fd, bytes.data() + at, n, MSG_NOSIGNAL) < 0) return;
    if (pauseMs && at + n < bytes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

void TFakeMongoPeer::CloseConnection() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FConn >= 0) {
    shutdown(FConn, SHUT_RDWR);
    close(FConn);
  }
  FConn = -1;
}

}  // namespace fakepeer
