/*
 * Provides the memory behind JSON trees: an arena that carves pieces out of malloc'ed blocks and
 * gives them back together, and a hash table that stores repeated strings once. Acquire reuses the
 * one pooled arena or makes a new one, and Release resets it and offers it back to the pool. The
 * table's slots point at text in the arena passed to Unify, so its entries must not outlive that
 * arena's contents.
 */
#include "jsUtils.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Holds at most one idle arena; the atomic exchange hands it to a single caller.
std::atomic<TBlockArena*> gPooledArena{nullptr};

// Frees the pooled arena when the process ends.
struct TArenaPoolFinalizer {
  ~TArenaPoolFinalizer() { delete gPooledArena.exchange(nullptr); }
} gArenaPoolFinalizer;

const char kAsciiChars[128] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,
    32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  62,  63,
    64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

}  // namespace

std::string_view AsciiCharString(unsigned char c) noexcept {
  return {&kAsciiChars[c & 0x7F], 1};
}

TBlockArena* TBlockArena::Acquire() {
  TBlockArena* arena = gPooledArena.exchange(nullptr, std::memory_order_acquire);
  return arena ? arena : new TBlockArena();
}

void TBlockArena::Release(TBlockArena* arena) noexcept {
  if (!arena) return;
  arena->Reset();
  TBlockArena* expected = nullptr;
  // The arena is pooled only if the slot is empty; otherwise it is deleted.
  if (!gPooledArena.compare_exchange_strong(expected, arena, std::memory_order_release))
    delete arena;
}

TBlockArena::~TBlockArena() {
  while (FBlocks) {
    TBlock* next = FBlocks->Next;
    std::free(FBlocks);
    FBlocks = next;
  }
}

void* TBlockArena::AllocateSlow(size_t size, size_t align) {
  // The extra align bytes leave room to round the start up, wherever the block's data begins.
  const size_t need = size + align;
  auto newBlock = [](size_t bytes) {
    void* raw = std::malloc(sizeof(TBlock) + bytes);
    if (!raw) throw std::bad_alloc();
    TBlock* block = static_cast<TBlock*>(raw);
    block->Size = bytes;
    return block;
  };
  if (FBlocks && need > FNextBlockSize / 4) {
    // A big piece gets a block of its own behind the current one, which
    // keeps serving the small pieces.
    TBlock* block = newBlock(need);
    // Linked second because FCurrent and FLimit still describe the head block.
    block->Next = FBlocks->Next;
    FBlocks->Next = block;
    // Rounds up to a multiple of align, a power of two: with align 8, 0x1003 becomes 0x1008.
    uintptr_t p = (reinterpret_cast<uintptr_t>(block->Data()) + (align - 1)) & ~uintptr_t(align - 1);
    return reinterpret_cast<void*>(p);
  }
  TBlock* block = newBlock(need > FNextBlockSize ? need : FNextBlockSize);
  block->Next = FBlocks;
  FBlocks = block;
  FCurrent = block->Data();
  FLimit = FCurrent + block->Size;
  if (FNextBlockSize < kMaxGrowBlockSize) FNextBlockSize *= 2;
  return Allocate(size, align);
}

std::string_view TBlockArena::Adopt(std::string&& text) {
  // Each string has its own heap object because a short text may sit inside the string itself;
  // growing the vector then leaves earlier views valid.
  FAdopted.push_back(std::make_unique<std::string>(std::move(text)));
  return *FAdopted.back();
}

void TBlockArena::Reset() noexcept {
  FAdopted.clear();
  // Keep the largest block of moderate size for the next use, free the rest.
  TBlock* keep = nullptr;
  for (TBlock* b = FBlocks; b; b = b->Next)
    if (b->Size <= kMaxKeptBlockSize && (!keep || b->Size > keep->Size)) keep = b;
  TBlock* b = FBlocks;
  while (b) {
    TBlock* next = b->Next;
    if (b != keep) std::free(b);
    b = next;
  }
  FBlocks = keep;
  if (keep) {
    keep->Next = nullptr;
    FCurrent = keep->Data();
    FLimit = FCurrent + keep->Size;
    // Growth resumes from the kept block: the next one is twice its size, up to the cap.
    FNextBlockSize = keep->Size * 2 < kMaxGrowBlockSize ? keep->Size * 2 : kMaxGrowBlockSize;
  } else {
    FCurrent = FLimit = nullptr;
    FNextBlockSize = kFirstBlockSize;
  }
}

size_t TBlockArena::ReservedBytes() const noexcept {
  size_t total = 0;
  for (TBlock* b = FBlocks; b; b = b->Next) total += sizeof(TBlock) + b->Size;
  return total;
}

TStringUnifier::TStringUnifier() { Clear(); }

void TStringUnifier::Clear() {
  std::vector<TSlot> fresh(64, TSlot{nullptr, 0, 0});
  FSlots.swap(fresh);
  FCount = 0;
  // With 64 slots the limit is 40, so a probe always meets an empty slot and ends.
  FGrowAt = FSlots.size() * 5 / 8;
}

void TStringUnifier::Grow() {
  std::vector<TSlot> old(FSlots.size() * 2, TSlot{nullptr, 0, 0});
  old.swap(FSlots);
  // The slot count stays a power of two, so the mask replaces a modulo.
  const size_t mask = FSlots.size() - 1;
  for (const TSlot& s : old) {
    if (!s.Text) continue;
    size_t i = s.Hash & mask;
    while (FSlots[i].Text) i = (i + 1) & mask;
    FSlots[i] = s;
  }
  FGrowAt = FSlots.size() * 5 / 8;
}

std::string_view TStringUnifier::Unify(std::string_view text, uint32_t hash, TBlockArena& arena) {
  if (text.empty()) return {};
  if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80)
    return AsciiCharString(static_cast<unsigned char>(text[0]));
  // Slot lengths have 32 bits, so a longer text is copied without being shared.
  if (text.size() > UINT32_MAX) return arena.CopyText(text);
  const size_t mask = FSlots.size() - 1;
  size_t i = hash & mask;
  while (FSlots[i].Text) {
    const TSlot& s = FSlots[i];
    // Equal texts must come with equal hashes, or each gets its own copy.
    if (s.Hash == hash && s.Length == text.size() && std::memcmp(s.Text, text.data(), text.size()) == 0)
      return {s.Text, s.Length};
    i = (i + 1) & mask;
  }
  std::string_view copy = arena.CopyText(text);
  FSlots[i] = TSlot{copy.data(), static_cast<uint32_t>(copy.size()), hash};
  // Growing moves the slots but not the text, so copy stays valid.
  if (++FCount >= FGrowAt) Grow();
  return copy;
}
