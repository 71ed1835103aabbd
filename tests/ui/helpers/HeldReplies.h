#pragma once
// Windows that ask the server while a proxy in front of it holds the
// replies (a server slow to answer): a user's step runs, and once the window
// waits for the held reply and still handles the events posted to it, the
// test acts (lets the reply go, clicks Back or Cancel) from within the wait.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "LoopbackPeers.h"

class TMongoConnection;

namespace heldreplies {

struct TWaitSeen {
  bool Waited = false;    // the window waited for the server with the reply held
  bool Answered = false;  // an event posted to the window was handled meanwhile
  QString Label;          // what the page said while it waited ("lblServerWait")
  // The window thread stopped handling its events while a reply was held
  // (it waited on the server itself): the hold was ended from outside so
  // that the step could end.
  bool Stuck = false;
};

// Holds the proxy's replies, runs `step`, and once the window waits (and
// has answered an event) runs `whileWaiting` once. The hold ends with the
// step at the latest, or when the window has handled no event for
// StuckSeconds while a reply was held (Stuck).
constexpr int StuckSeconds = 10;
TWaitSeen WhileReplyHeld(testsupport::WireProxy& proxy, const std::function<void()>& step,
                         const std::function<void()>& whileWaiting);

// What the connection says of lost links while it lives.
class TLostLinks {
 public:
  explicit TLostLinks(TMongoConnection& connection);
  ~TLostLinks();
  TLostLinks(const TLostLinks&) = delete;
  TLostLinks& operator=(const TLostLinks&) = delete;
  const std::vector<std::string>& Texts() const { return FTexts; }

 private:
  TMongoConnection& FConnection;
  std::vector<std::string> FTexts;
};

}  // namespace heldreplies
