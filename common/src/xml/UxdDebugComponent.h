#pragma once
// The chain through which the document model and the parser report problems:
// a message goes from owner to owner until a component with a handler takes it.
#include <functional>
#include <string_view>

enum TxdWarnStyle { wsInfo = 0, wsHint = 1, wsWarn = 2, wsFail = 3 };

// "info", "hint", "warn", "fail".
extern const char* const cWarnStyleNames[4];

using TxdDebugEvent = std::function<void(const void* sender, TxdWarnStyle level, std::string_view message)>;

class TxdDebugComponent {
 public:
  explicit TxdDebugComponent(TxdDebugComponent* owner = nullptr) : FOwner(owner) {}
  virtual ~TxdDebugComponent() = default;
  virtual void DebugOut(const void* sender, TxdWarnStyle level, std::string_view message);
  // Whether some component on the chain has a handler (so messages are worth composing).
  bool DebugWanted() const;
  TxdDebugComponent* Owner() const { return FOwner; }
  void SetOwner(TxdDebugComponent* owner) { FOwner = owner; }

  TxdDebugEvent OnDebugOut;

 private:
  TxdDebugComponent* FOwner;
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
