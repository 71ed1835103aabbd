/*
 * Follows the owner links outwards from a component to the nearest one with a handler. DebugOut
 * and both DebugWanted overloads stop at that same component, so its level alone decides what is
 * reported.
 */
#include "UxdDebugComponent.h"

const char* const cWarnStyleNames[4] = {"info", "hint", "warn", "fail"};

void TxdDebugComponent::DebugOut(const void* sender, TxdWarnStyle level, std::string_view message) {
  for (TxdDebugComponent* c = this; c; c = c->FOwner) {
    if (c->OnDebugOut) {
      if (level >= c->FDebugLevel) c->OnDebugOut(sender, level, message);
      // Ends the search even when the level was too low, so a muted handler also hides those
      // further out.
      return;
    }
  }
}

const TxdDebugComponent* TxdDebugComponent::DebugSink() const {
  for (const TxdDebugComponent* c = this; c; c = c->FOwner)
    if (c->OnDebugOut) return c;
  return nullptr;
}

bool TxdDebugComponent::DebugWanted() const { return DebugSink() != nullptr; }

bool TxdDebugComponent::DebugWanted(TxdWarnStyle level) const {
  const TxdDebugComponent* sink = DebugSink();
  return sink && level >= sink->FDebugLevel;
}

void TxdDebugPersistent::DebugOut(const void* sender, TxdWarnStyle level, std::string_view message) {
  if (FOwner) FOwner->DebugOut(sender, level, message);
}
