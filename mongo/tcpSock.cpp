#include "mongo/tcpSock.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/URunStop.h"

TTcpTimeouts TTcpSocket::Timeouts;

namespace {

std::string SystemText(int error) {
  char buf[256];
  // GNU strerror_r answers the text (maybe not in buf).
  const char* text = strerror_r(error, buf, sizeof buf);
  return text ? text : "Unknown error";
}

enum class TWaitEnd { Ready, TimedOut, Stopped, Cancelled };

// Waits for the socket to become ready, up to the time-out. The wait is cut
// into short slices, so that a stop request of the run (a signal, which does
// not end poll when it comes just before it, or the windows' Stop), a
// cancel of the waiting thread (a logon given up) or the socket's cancel
// flag (set by another thread: a query's Stop Fetch) are seen at once, and
// an interrupted poll goes on with the time that is left, not the whole.
TWaitEnd WaitFor(int fd, short events, int timeoutMs, const std::atomic<bool>* cancel) {
  constexpr int SliceMs = 100;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pollfd p{fd, events, 0};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return TWaitEnd::TimedOut;
    const int rc = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, SliceMs)));
    if (rc > 0) return TWaitEnd::Ready;
    if (rc < 0 && errno != EINTR) return TWaitEnd::Ready;  // the following call reports the error
    if (WaitCancelled()) return TWaitEnd::Cancelled;
    if (RunStopOverdue()) return TWaitEnd::Stopped;
    if (cancel && cancel->load(std::memory_order_relaxed)) return TWaitEnd::Cancelled;
  }
}

}  // namespace

TTcpSocket::TTcpSocket(int addressFamily) : FFamily(addressFamily), FTimeouts(Timeouts) { Reopen(); }

TTcpSocket::~TTcpSocket() {
  if (FHandle >= 0) close(FHandle);
}

void TTcpSocket::Reopen() {
  if (FHandle >= 0) close(FHandle);
  FHandle = socket(FFamily, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (FHandle < 0) RaiseSocketError(errno);
}

void TTcpSocket::RaiseSocketError(int error) { throw ETcpSocketError(SystemText(error)); }

bool IsServerBusy(const std::exception& e) { return dynamic_cast<const ETcpSocketTimeout*>(&e) != nullptr; }

void TTcpSocket::RaiseStopped() {
  Disconnect();
  FGaveUp = true;
  throw ETcpSocketError("The run was stopped while waiting for the server " + FPeer);
}

void TTcpSocket::RaiseCancelled() {
  Disconnect();
  FGaveUp = true;
  throw ETcpSocketError("Waiting for the server " + FPeer + " was cancelled");
}

void TTcpSocket::RaiseTimeout(int timeoutMs) {
  // What the server still sends for the request can no longer be told from
  // the next reply: the connection is given up, not lost.
  Disconnect();
  FGaveUp = true;
  throw ETcpSocketTimeout("The server " + FPeer + " is busy: it did not answer within the socket time-out of " +
                          std::to_string(timeoutMs) + " ms");
}

bool TTcpSocket::ApplyTimeoutEnvironment() {
  const char* text = std::getenv("BRINDLECAST_SOCKET_TIMEOUT_MS");
  if (!text) return true;
  char* end = nullptr;
  errno = 0;
  const long ms = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || ms <= 0 || ms > INT32_MAX) return false;
  Timeouts.SendMs = static_cast<int>(ms);
  Timeouts.ReceiveMs = static_cast<int>(ms);
  return true;
}

void TTcpSocket::Connect(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = FFamily;
  FPeer = host + ":" + std::to_string(port);
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.empty() ? nullptr : host.c_str(), std::to_string(port).c_str(), &hints, &res);
  if (rc != 0) {
    if (rc == EAI_SYSTEM) RaiseSocketError(errno);
    throw ETcpSocketError(gai_strerror(rc));
  }
  int lastError = ECONNREFUSED;
  bool ok = false;
  // A socket that was connected before (or shut down) cannot connect again.
  FConnected = false;
  FGaveUp = false;
  for (addrinfo* ai = res; ai && !ok; ai = ai->ai_next) {
    Reopen();
    int flags = fcntl(FHandle, F_GETFL, 0);
    fcntl(FHandle, F_SETFL, flags | O_NONBLOCK);
    rc = connect(FHandle, ai->ai_addr, ai->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      const TWaitEnd end = WaitFor(FHandle, POLLOUT, FTimeouts.ConnectMs, FCancel);
      if (end == TWaitEnd::Stopped || end == TWaitEnd::Cancelled) {
        freeaddrinfo(res);
        Reopen();
        if (end == TWaitEnd::Cancelled) RaiseCancelled();
        RaiseStopped();
      }
      if (end == TWaitEnd::TimedOut) {
        lastError = ETIMEDOUT;
        continue;
      }
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err == 0 ? 0 : -1;
      if (err) errno = err;
    }
    if (rc == 0) {
      fcntl(FHandle, F_SETFL, flags);
      ok = true;
    } else {
      lastError = errno;
    }
  }
  freeaddrinfo(res);
  if (!ok) {
    Reopen();
    RaiseSocketError(lastError);
  }
  FConnected = true;
}

void TTcpSocket::Disconnect() {
  if (!FConnected) return;
  FConnected = false;
  shutdown(FHandle, SHUT_RDWR);
}

int TTcpSocket::ReceiveBuf(void* buffer, int count) {
  for (;;) {
    const TWaitEnd end = WaitFor(FHandle, POLLIN, FTimeouts.ReceiveMs, FCancel);
    if (end == TWaitEnd::Stopped) RaiseStopped();
    if (end == TWaitEnd::Cancelled) RaiseCancelled();
    if (end == TWaitEnd::TimedOut) RaiseTimeout(FTimeouts.ReceiveMs);
    ssize_t n = recv(FHandle, buffer, static_cast<size_t>(count), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR || errno == EAGAIN) continue;
    int error = errno;
    Disconnect();
    RaiseSocketError(error);
  }
}

int TTcpSocket::SendBuf(const void* buffer, int count) {
  for (;;) {
    const TWaitEnd end = WaitFor(FHandle, POLLOUT, FTimeouts.SendMs, FCancel);
    if (end == TWaitEnd::Stopped) RaiseStopped();
    if (end == TWaitEnd::Cancelled) RaiseCancelled();
    if (end == TWaitEnd::TimedOut) RaiseTimeout(FTimeouts.SendMs);
    ssize_t n = send(FHandle, buffer, static_cast<size_t>(count), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR || errno == EAGAIN) continue;
    int error = errno;
    Disconnect();
    RaiseSocketError(error);
  }
}

void TTcpSocket::SendAll(const void* buffer, size_t count) {
  const char* p = static_cast<const char*>(buffer);
  while (count > 0) {
    int piece = static_cast<int>(std::min<size_t>(count, 1 << 30));
    int n = SendBuf(p, piece);
    p += n;
    count -= static_cast<size_t>(n);
  }
}

size_t TTcpSocket::ReceiveAll(void* buffer, size_t count) {
  char* p = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < count) {
    int piece = static_cast<int>(std::min<size_t>(count - got, 1 << 30));
    int n = ReceiveBuf(p + got, piece);
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool TTcpSocket::PeerClosed() const {
  if (!FConnected) return true;
  pollfd p{FHandle, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
  // Readable between two calls: the end of the stream, or a late reply of a
  // call that gave up (which the next read skips).
  char byte;
  return recv(FHandle, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void TTcpSocket::SetNoDelay(bool on) {
  int v = on ? 1 : 0;
  setsockopt(FHandle, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
}
