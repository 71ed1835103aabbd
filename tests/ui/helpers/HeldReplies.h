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
class TMainForm;
class TScriptedUIServices;

namespace heldreplies {

struct TWaitSeen {
  bool Waited = false;    // the window waited for the server with the reply held
  bool Answered = false;  // an event posted to the window was handled meanwhile
  QString Label;          // what the page (or the waiting box) said while it waited ("lblServerWait")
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

// An opening from the main window (an import's wizard, a saved session)
// while the server holds its replies: what showed during the wait and what
// the commands that would start another opening or log off did meanwhile.
struct TOpeningSeen {
  TWaitSeen Wait;
  bool BoxShown = false;      // the waiting box was on the screen
  QString BoxText;            // its text
  bool OpenRefused = false;   // File > Open Session asked for no file
  bool ImportRefused = false; // Import showed no source type dialog
  bool LogoffRefused = false; // Logoff left the logon as it was
  // The page the wizard showed when it opened (then closed by Cancel);
  // empty when no wizard opened.
  QString WizardPage;
  int Wizards = 0;  // wizards that opened
};

// Runs `open` on the main window with the replies held; during the wait
// tries Open Session, Import and Logoff, then gives the wait up with Escape
// on the waiting box (`giveUp`) or lets the reply go. `asClosing` runs just
// before the wizard that opens is closed (the server slow again, say).
TOpeningSeen OpenWhileReplyHeld(testsupport::WireProxy& proxy, TMainForm& form, TScriptedUIServices& services,
                                const std::function<void()>& open, bool giveUp,
                                const std::function<void()>& asClosing = {});

// Checks an opening as the user saw it: the wait off the window's thread in
// the waiting box naming `serverText`, the other commands refused
// meanwhile, one wizard on `page` (none when given up), and afterwards no
// wait left and the logon standing.
void ExpectOpeningWaitedAsAUserSeesIt(const TOpeningSeen& seen, TMainForm& form, const std::string& serverText,
                                      bool givenUp, const std::string& page);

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
