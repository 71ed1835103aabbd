/*
 * Keeps one copy of each distinct text and hands out a small number for it. Add hashes the text
 * and probes the slots; on a miss Store copies the bytes into a block, the entry goes to the end
 * of FById, and a slot gets hash and ID. Find walks the same probe path without adding, and
 * GetString goes straight from ID to entry. Blocks stay where they are until Clear or destruction,
 * so the pointers in FById stay good while the vectors grow.
 */
#include "UxdStringTable.h"

#include <cstring>
#include <string>

#include "UxdErrors.h"

namespace {
constexpr size_t cBlockSize = 1 << 20;
constexpr size_t cInitialSlots = 1024;  // a power of two
}  // namespace

TxdStringTable::TxdStringTable(TxdDebugComponent* owner) : TxdDebugComponent(owner) {
  FSlots.assign(cInitialSlots, TxdSlot{0, 0});
}

TxdStringTable::~TxdStringTable() = default;

void TxdStringTable::Clear() {
  FById.clear();
  FById.shrink_to_fit();
  FSlots.assign(cInitialSlots, TxdSlot{0, 0});
  FSlots.shrink_to_fit();
  FBlocks.clear();
  FBlockPos = nullptr;
  FBlockLeft = 0;
  FTextBytes = 0;
}

uint32_t TxdStringTable::HashOf(std::string_view text) {
  // 8-byte words multiplied in, the last word overlapping its predecessor;
  // short texts read as two overlapping halves. Then a final mix.
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
  };
  if (n >= 8) {
    size_t i = 0;
    // The bound is strict, which leaves the last word to the read below: 16 bytes mix the words at
    // 0 and 8, 9 bytes those at 0 and 1.
    for (; i + 8 < n; i += 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      mix(w);
    }
    uint64_t w;
    std::memcpy(&w, p + n - 8, 8);
    mix(w);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    mix((static_cast<uint64_t>(a) << 32) | b);
  } else if (n > 0) {
    // Stays in bounds for 1 to 3 bytes: with n = 1 all picks are p[0], with n = 2 they are p[0],
    // p[1], p[1].
    const uint64_t w = static_cast<unsigned char>(p[0]) | (static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8) |
                       (static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16);
    mix(w);
  }
  h *= 0x94d049bb133111ebull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

const char* TxdStringTable::Store(std::string_view text) {
  // A text above 256 KiB gets its own block, and FBlockPos goes on serving the shared one. So a
  // shared block is given up with less than 256 KiB unused.
  if (text.size() > cBlockSize / 4) {
    FBlocks.emplace_back(new char[text.size()]);
    std::memcpy(FBlocks.back().get(), text.data(), text.size());
    return FBlocks.back().get();
  }
  if (FBlockLeft < text.size()) {
    FBlocks.emplace_back(new char[cBlockSize]);
    FBlockPos = FBlocks.back().get();
    FBlockLeft = cBlockSize;
  }
  char* p = FBlockPos;
  std::memcpy(p, text.data(), text.size());
  FBlockPos += text.size();
  FBlockLeft -= text.size();
  return p;
}

void TxdStringTable::Rehash(size_t slotCount) {
  std::vector<TxdSlot> slots(slotCount, TxdSlot{0, 0});
  const size_t mask = slotCount - 1;
  // Entries are distinct and carry their hash, so no text is read again. slotCount must be a power
  // of two for the mask to reach each slot.
  for (size_t i = 0; i < FById.size(); ++i) {
    size_t s = FById[i].FHash & mask;
    while (slots[s].FId != 0) s = (s + 1) & mask;
    slots[s] = TxdSlot{FById[i].FHash, static_cast<uint32_t>(i + 1)};
  }
  FSlots.swap(slots);
}

int TxdStringTable::Find(std::string_view text) const {
  if (text.empty()) return 0;
  const uint32_t hash = HashOf(text);
  const size_t mask = FSlots.size() - 1;
  // Ends because at least half of the slots are free.
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    const TxdSlot slot = FSlots[s];
    if (slot.FId == 0) return -1;
    if (slot.FHash != hash) continue;
    const TxdString& entry = FById[slot.FId - 1];
    if (entry.FLength == text.size() &&
        (text.empty() || std::memcmp(entry.FData, text.data(), text.size()) == 0))
      return static_cast<int>(slot.FId);
  }
}

int TxdStringTable::Add(std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() > UINT32_MAX) throw ESimpleXmlError("text too long for the string table");
  const uint32_t hash = HashOf(text);
  size_t mask = FSlots.size() - 1;
  size_t s = hash & mask;
  for (;; s = (s + 1) & mask) {
    const TxdSlot slot = FSlots[s];
    if (slot.FId == 0) break;
    if (slot.FHash != hash) continue;
    const TxdString& entry = FById[slot.FId - 1];
    if (entry.FLength == text.size() &&
        (text.empty() || std::memcmp(entry.FData, text.data(), text.size()) == 0))
      return static_cast<int>(slot.FId);
  }
  if (FById.size() >= 0x7ffffffeu) throw ESimpleXmlError("too many distinct texts in one document");
  FById.push_back({Store(text), static_cast<uint32_t>(text.size()), hash});
  FTextBytes += text.size();
  const uint32_t newId = static_cast<uint32_t>(FById.size());
  // The 513th text makes 1026 > 1024 and doubles the index to 2048 slots. s belongs to the old
  // index, so it is used only without a rehash.
  if (FById.size() * 2 > FSlots.size()) {
    Rehash(FSlots.size() * 2);  // places the new entry as well
  } else {
    FSlots[s] = TxdSlot{hash, newId};
  }
  return static_cast<int>(newId);
}

std::string_view TxdStringTable::GetString(int id) const {
  if (id <= 0) return {};
  if (static_cast<size_t>(id) > FById.size()) {
    const_cast<TxdStringTable*>(this)->DebugOut(this, wsWarn, "string ID not found");
    throw EXmlListError("List index out of bounds (" + std::to_string(id - 1) + ")");
  }
  const TxdString& entry = FById[static_cast<size_t>(id) - 1];
  return {entry.FData, entry.FLength};
}
