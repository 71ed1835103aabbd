#include "UxdDebugComponent.h"

const char* const cWarnStyleNames[4] = {"info", "hint", "warn", "fail"};

void TxdDebugComponent::DebugOut(const void* sender, TxdWarnStyle level, std::string_view message) {
  for (TxdDebugComponent* c = this; c; c = c->FOwner) {
    if (c->OnDebugOut) {
      c->OnDebugOut(sender, level, message);
      return;
    }
  }
}

bool TxdDebugComponent::DebugWanted() const {
  for (const TxdDebugComponent* c = this; c; c = c->FOwner)
    if (c->OnDebugOut) return true;
  return false;
}

void TxdDebugPersistent::DebugOut(const void* sender, TxdWarnStyle level, std::string_view message) {
  if (FOwner) FOwner->DebugOut(sender, level, message);
}
