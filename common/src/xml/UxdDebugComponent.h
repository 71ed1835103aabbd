#pragma once
// The chain through which the document model and the parser report problems:
// a message goes from owner to owner until a component with a handler takes it.
// A handler says from which level on it wants messages, so that whoever
// reports can skip composing the ones nobody reads.
#include <functional>
#include <string_view>

enum TxdWarnStyle { wsInfo = 0, wsHint = 1, wsWarn = 2, wsFail = 3 };

// "info", "hint", "warn", "fail".
extern const char* const cWarnStyleNames[4];

// A debug level above every report: the handler wants nothing (for now).
constexpr int cDebugSilent = wsFail + 1;

using TxdDebugEvent = std::function<void(const void* sender, TxdWarnStyle level, std::string_view message)>;

class TxdDebugComponent {
 public:
  explicit TxdDebugComponent(TxdDebugComponent* owner = nullptr) : FOwner(owner) {}
  virtual ~TxdDebugComponent() = default;
  // Hands the message to the first handler on the chain, which drops it when
  // it is below that handler's DebugLevel.
  virtual void DebugOut(const void* sender, TxdWarnStyle level, std::string_view message);
  // Whether some component on the chain has a handler (so messages are worth composing).
  bool DebugWanted() const;
  // Whether a message of this level would reach a handler.
  bool DebugWanted(TxdWarnStyle level) const;
  // The component whose handler takes this component's messages, nullptr when none.
  const TxdDebugComponent* DebugSink() const;
  TxdDebugComponent* Owner() const { return FOwner; }
  void SetOwner(TxdDebugComponent* owner) { FOwner = owner; }

  // The lowest level OnDebugOut receives (wsInfo: all); cDebugSilent mutes it.
  int DebugLevel() const { return FDebugLevel; }
  void SetDebugLevel(int level) { FDebugLevel = level; }

  TxdDebugEvent OnDebugOut;

 private:
  TxdDebugComponent* FOwner;
  int FDebugLevel = wsInfo;
};

class TxdDebugPersistent {
 public:
  explicit TxdDebugPersistent(TxdDebugComponent* owner) : FOwner(owner) {}
  virtual ~TxdDebugPersistent() = default;
  virtual void DebugOut(const void* sender, TxdWarnStyle level, std::string_view message);
  TxdDebugComponent* Owner() const { return FOwner; }

 protected:
  TxdDebugComponent* FOwner;
};
