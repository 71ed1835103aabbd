/*
 * Provides two local peers for testing how a client copes with a bad connection. SilentPeer only
 * listens, while WireProxy passes bytes between its clients and a real server. One proxy thread
 * runs Loop, which can delay answers, hold them back, or stop all traffic once the clients have
 * sent a set number of bytes. Tests reach either peer through its Info, and HoldAnswers changes
 * the delay while the thread runs.
 */
#include "LoopbackPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <string_view>

namespace testsupport {

namespace {

// A listening socket on 127.0.0.1 and a free port.
int Listen(uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // The system completes connections up to the backlog by itself, so a client can connect even
  // though nobody accepts.
  listen(fd, 16);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // No port was set before bind, so the system chose one; this is how the caller learns it.
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

SilentPeer::SilentPeer() { FHandle = Listen(FPort); }

SilentPeer::~SilentPeer() { close(FHandle); }

ServerInfo SilentPeer::Info() const {
  ServerInfo info;
  info.host = "127.0.0.1";
  info.port = FPort;
  return info;
}

WireProxy::WireProxy(const ServerInfo& upstream, int64_t limit, Mode mode)
    : FUpstream(upstream), FLimit(limit), FMode(mode) {
  FListener = Listen(FPort);
  // The listener is ready before the thread starts, because Loop polls it at once.
  FThread = std::thread([this] { Loop(); });
}

// Joins first, since Loop uses these descriptors and adds to FOpen.
WireProxy::~WireProxy() {
  FStop = true;
  FThread.join();
  for (int fd : FOpen) close(fd);
  close(FListener);
}

ServerInfo WireProxy::Info() const {
  // Starts from the upstream's info, so whatever else it carries stays the same for the client.
  ServerInfo info = FUpstream;
  info.host = "127.0.0.1";
  info.port = FPort;
  return info;
}

int WireProxy::Upstream() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(FUpstream.port);
  // Takes a numeric IPv4 address, not a host name.
  inet_pton(AF_INET, FUpstream.host.c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Takes effect with the next bytes a client sends; answers already held keep their time. An empty
// marker matches every request, and 0 ms turns the delay off.
void WireProxy::HoldAnswers(int ms, const std::string& marker) {
  std::lock_guard<std::mutex> guard(FHoldLock);
  FHoldMs = ms;
  FHoldMarker = marker;
}

void WireProxy::Loop() {
  std::vector<std::pair<int, int>> pairs;
  char buffer[65536];
  using Clock = std::chrono::steady_clock;
  struct THeld {
    int To;
    std::string Bytes;
    Clock::time_point Due;
  };
  std::deque<THeld> held;  // the server's answers held back, in order
  // Per pair: the answers to its client's last request are held for so long.
  std::vector<int> holdingMs;
  auto pass = [](int to, const char* bytes, size_t n) {
    for (size_t sent = 0; sent < n;) {
      const ssize_t k = send(to, bytes + sent, n - sent, MSG_NOSIGNAL);
      if (k <= 0) break;
      sent += size_t(k);
    }
  };
  while (!FStop) {
    // What is due goes on, each client's bytes in their order.
    std::vector<int> waitingFor;
    for (auto it = held.begin(); it != held.end();) {
      // An answer that is due still waits behind an earlier one for the same client. If A is due
      // in 100 ms and B now, B goes after A.
      const bool behind = std::find(waitingFor.begin(), waitingFor.end(), it->To) != waitingFor.end();
      if (behind || it->Due > Clock::now()) {
        waitingFor.push_back(it->To);
        ++it;
        continue;
      }
      pass(it->To, it->Bytes.data(), it->Bytes.size());
      it = held.erase(it);
    }
    auto holdsFor = [&](int to) {
      return std::any_of(held.begin(), held.end(), [to](const THeld& h) { return h.To == to; });
    };
    std::vector<pollfd> watched{{FListener, POLLIN, 0}};
    // Read once per round, so that the polling and the check further down agree.
    const bool holdAll = FHeld;
    if (!FStalled)
      for (auto [client, server] : pairs) {
        // The order matters: the listener is at 0, then each pair adds its client and its server.
        // The loop below works the pair out from the index.
        watched.push_back({client, POLLIN, 0});
        // Held: the server's bytes are not asked for (they stay in its socket).
        watched.push_back({server, short(holdAll ? 0 : POLLIN), 0});
        char byte;
        // Peeks without taking the byte, so FHolding tells that an answer really is waiting.
        if (holdAll && recv(server, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) FHolding = true;
      }
    if (!holdAll) FHolding = false;
    // Polls more often while answers are held, so they leave close to their time.
    if (poll(watched.data(), watched.size(), held.empty() ? 50 : 5) <= 0) continue;
    if (watched[0].revents & POLLIN) {
      const int client = accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        FOpen.push_back(client);
        // After the stall a new client gets no server: it is shut down in Cut mode and otherwise
        // left open without an answer.
        const int server = FStalled ? -1 : Upstream();
        if (server >= 0) {
          FOpen.push_back(server);
          pairs.emplace_back(client, server);
          holdingMs.push_back(0);
        } else if (FMode == Mode::Cut) {
          shutdown(client, SHUT_RDWR);
        }
      }
    }
    for (size_t i = 1; i < watched.size() && !FStalled; ++i) {
      if (!(watched[i].revents & (POLLIN | POLLHUP))) continue;
      // Index 4 gives pair 1 and, as 3 is odd, its server side. A pair accepted in this round is
      // not in watched yet, but it was added at the end and shifts nothing.
      const auto& pair = pairs[(i - 1) / 2];
      const bool fromClient = (i - 1) % 2 == 0;
      // poll can report a hang-up even when no events were asked for.
      if (!fromClient && holdAll) continue;
      const int from = fromClient ? pair.first : pair.second;
      const int to = fromClient ? pair.second : pair.first;
      size_t want = sizeof buffer;
      // Never reads past the limit: with 100 allowed and 90 passed, at most 10 bytes are taken.
      if (fromClient) want = static_cast<size_t>(std::min<int64_t>(want, FLimit - FPassed));
      const ssize_t n = recv(from, buffer, want, 0);
      if (n <= 0) continue;
      const size_t pairIndex = (i - 1) / 2;
      if (fromClient) {
        std::lock_guard<std::mutex> guard(FHoldLock);
        const bool marked =
            FHoldMarker.empty() || std::string_view(buffer, size_t(n)).find(FHoldMarker) != std::string_view::npos;
        // Each read from the client decides anew, so one without the marker ends the delay for
        // later answers.
        holdingMs[pairIndex] = marked ? FHoldMs : 0;
      } else if (holdingMs[pairIndex] > 0 || holdsFor(to)) {
        // Behind what is held already, so the bytes keep their order.
        held.push_back({to, std::string(buffer, size_t(n)),
                        Clock::now() + std::chrono::milliseconds(holdingMs[pairIndex])});
        continue;
      }
      pass(to, buffer, size_t(n));
      // Counts client bytes over all connections together. The last ones still reach the server
      // before everything stops.
      if (fromClient && (FPassed += n) >= FLimit) FStalled = true;
    }
    if (FStalled && FMode == Mode::Cut) {
      // Both ends see the connection end; the descriptors close with the proxy.
      for (auto [client, server] : pairs) {
        shutdown(client, SHUT_RDWR);
        shutdown(server, SHUT_RDWR);
      }
      // Emptied so that the shutdown runs once per pair; FOpen keeps the descriptors for the
      // destructor.
      pairs.clear();
      holdingMs.clear();
    }
  }
}

}  // namespace testsupport
