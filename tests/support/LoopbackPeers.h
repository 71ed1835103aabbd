#pragma once
// Loopback peers that fail a client the way a network or a server does:
// a listener that accepts connections and never answers, and a proxy in
// front of a real server that passes the bytes both ways until the client
// has sent a given number of bytes, then either stops passing anything
// (a server that stops answering) or closes both sides (a connection cut);
// the proxy can also hold every answer of the server for a while before it
// passes it on (a busy server).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

// A loopback listener whose backlog accepts connections that nobody reads.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;
  uint16_t Port() const { return FPort; }
  ServerInfo Info() const;

 private:
  int FHandle = -1;
  uint16_t FPort = 0;
};

class WireProxy {
 public:
  enum class Mode {
    Stall,  // passes nothing more either way and keeps every connection open
    Cut,    // closes both sides of every connection open then
  };
  WireProxy(const ServerInfo& upstream, int64_t limit, Mode mode = Mode::Stall);
  ~WireProxy();
  WireProxy(const WireProxy&) = delete;
  WireProxy& operator=(const WireProxy&) = delete;
  uint16_t Port() const { return FPort; }
  // The upstream's information with the proxy's port.
  ServerInfo Info() const;
  // The limit was reached.
  bool Stalled() const { return FStalled; }
  // While held, what the server sends waits in the proxy's sockets (the
  // client's requests still reach the server): a server that is slow to
  // answer. Released, the replies go on to the client as they came.
  void Hold(bool on) { FHeld = on; }
  // A reply is held now: the server sent something the client has not got.
  bool Holding() const { return FHolding; }
  // From now on each answer of the server reaches the client `ms` later
  // (0: at once again); with a marker, only the answers to requests that
  // hold its bytes (a server busy with one query, quick with the rest).
  void HoldAnswers(int ms, const std::string& marker = std::string());

 private:
  int Upstream();
  // Pairs of (client, server) sockets; one thread polls them all.
  void Loop();

  ServerInfo FUpstream;
  int64_t FLimit;
  Mode FMode;
  int64_t FPassed = 0;
  int FListener = -1;
  uint16_t FPort = 0;
  std::vector<int> FOpen;
  std::atomic<bool> FStop{false};
  std::atomic<bool> FStalled{false};
  std::atomic<bool> FHeld{false};
  std::atomic<bool> FHolding{false};
  std::mutex FHoldLock;
  int FHoldMs = 0;
  std::string FHoldMarker;
  std::thread FThread;
};

}  // namespace testsupport
