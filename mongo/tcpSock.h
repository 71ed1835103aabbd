#pragma once
// A blocking TCP client socket over POSIX sockets. Sends never raise SIGPIPE;
// every call is bounded by a time-out (TTcpSocket::Timeouts), and a stop
// request of the run (RunStopOverdue), a cancel of the waiting thread
// (TWaitCancelScope) or the socket's cancel flag ends any wait.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(ETcpSocketError, Exception);
// A wait on the server that reached its time-out: the server was busy (it
// did not answer in time), which is not a lost connection. The message
// names the server and the time-out.
BRINDLECAST_DECLARE_EXCEPTION(ETcpSocketTimeout, ETcpSocketError);

// Whether the failure is a server that did not answer in time
// (ETcpSocketTimeout), as opposed to one that is gone.
bool IsServerBusy(const std::exception& e);

struct TTcpTimeouts {
  int ConnectMs = 10000;
  int SendMs = 300000;
  int ReceiveMs = 300000;
};

class TTcpSocket {
 public:
  // The time-outs of sockets created from now on (tests shorten them).
  static TTcpTimeouts Timeouts;
  // Sets the send and receive time-outs from the environment variable
  // BRINDLECAST_SOCKET_TIMEOUT_MS (milliseconds, read at start-up); answers
  // false, changing nothing, when it is set to anything but a positive
  // number.
  static bool ApplyTimeoutEnvironment();

  explicit TTcpSocket(int addressFamily = 2 /* AF_INET */);
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Resolves host (dotted address or name) and connects; raises
  // ETcpSocketError with the system's text.
  void Connect(const std::string& host, uint16_t port);
  void Disconnect();
  bool Connected() const { return FConnected; }
  // host:port of the last Connect.
  const std::string& Peer() const { return FPeer; }

  // One receive: the bytes received, 0 when the peer closed. A failure or
  // time-out disconnects and raises ETcpSocketError; a time-out raises
  // ETcpSocketTimeout, whose message says the server is busy and names it
  // and the time-out.
  int ReceiveBuf(void* buffer, int count);
  // One send: the bytes sent. A failure or time-out disconnects and raises.
  int SendBuf(const void* buffer, int count);
  // Sends every byte, looping over partial sends.
  void SendAll(const void* buffer, size_t count);
  // Receives exactly count bytes; answers the bytes received before the
  // peer closed (less than count only then).
  size_t ReceiveAll(void* buffer, size_t count);

  // True when the peer has closed its end (or the connection broke) while
  // nothing was asked of it: a server that went away between two calls.
  // Never waits.
  bool PeerClosed() const;
  // A flag another thread may set to end every wait of this socket at its
  // next slice (within 100 ms); the wait then raises ETcpSocketError and the
  // socket is disconnected. Not owned; null: none.
  void SetCancelFlag(const std::atomic<bool>* cancel) { FCancel = cancel; }

  // The connection was ended by this side because a wait was given up (a
  // time-out, a cancel, a stop), not by the peer or the network: the server
  // is still there, and a new connection may be opened at once. Cleared by
  // Connect.
  bool GaveUp() const { return FGaveUp; }

  void SetNoDelay(bool on);
  // The receive time-out of this socket from now on.
  void SetReceiveTimeoutMs(int ms) { FTimeouts.ReceiveMs = ms; }
  int ReceiveTimeoutMs() const { return FTimeouts.ReceiveMs; }
  int Handle() const { return FHandle; }

 private:
  [[noreturn]] void RaiseSocketError(int error);
  [[noreturn]] void RaiseTimeout(int timeoutMs);
  // A stop request of the run ended a wait: the exchange is given up.
  [[noreturn]] void RaiseStopped();
  // The wait was cancelled (TWaitCancelScope, or the socket's cancel flag).
  [[noreturn]] void RaiseCancelled();
  void Reopen();

  int FFamily;
  int FHandle = -1;
  bool FConnected = false;
  bool FGaveUp = false;
  std::string FPeer;  // host:port of the last Connect
  TTcpTimeouts FTimeouts;
  const std::atomic<bool>* FCancel = nullptr;
};
