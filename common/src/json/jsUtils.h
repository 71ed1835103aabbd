#pragma once
// Memory helpers of the JSON value tree: the block arena every parsed tree
// lives in, and the string unifier that lets repeated strings of big texts
// share one copy.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// An append-only arena of blocks. Everything a tree allocates goes here and
// is released at once with the tree; nothing is freed piecemeal. One released
// arena waits in a process-wide slot for the next parse, so parsing one small
// document after another allocates nothing once warm.
class TBlockArena {
 public:
  static TBlockArena* Acquire();
  // Empties the arena and pools or frees it; `arena` may be null.
  static void Release(TBlockArena* arena) noexcept;

  TBlockArena(const TBlockArena&) = delete;
  TBlockArena& operator=(const TBlockArena&) = delete;
  ~TBlockArena();

  void* Allocate(size_t size, size_t align = alignof(std::max_align_t)) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(FCurrent) + (align - 1)) & ~uintptr_t(align - 1);
    if (p + size > reinterpret_cast<uintptr_t>(FLimit)) return AllocateSlow(size, align);
    FCurrent = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  // A copy of `text` in the arena; the view stays valid as long as the arena.
  std::string_view CopyText(std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(Allocate(text.size(), 1));
    std::char_traits<char>::copy(p, text.data(), text.size());
    return {p, text.size()};
  }

  // Keeps `text` until the arena is emptied; answers a view of it.
  std::string_view Adopt(std::string&& text);

  // Bytes taken from the system, for tests and benchmarks.
  size_t ReservedBytes() const noexcept;

 private:
  struct TBlock {
    TBlock* Next;
    size_t Size;  // usable bytes after the header
    char* Data() { return reinterpret_cast<char*>(this + 1); }
  };

  TBlockArena() = default;
  void* AllocateSlow(size_t size, size_t align);
  void Reset() noexcept;

  TBlock* FBlocks = nullptr;  // newest first
  std::vector<std::unique_ptr<std::string>> FAdopted;
  char* FCurrent = nullptr;
  char* FLimit = nullptr;
  size_t FNextBlockSize = kFirstBlockSize;

  static constexpr size_t kFirstBlockSize = 8192 - sizeof(TBlock) - 32;
  static constexpr size_t kMaxGrowBlockSize = 1 << 20;
  static constexpr size_t kMaxKeptBlockSize = 256 * 1024;
};

// Open-addressing table of (hash, string) with linear probing: the first copy
// of each string is stored in the caller's arena, later equal strings get
// that copy back. 64 slots at first, doubled when five eighths are used.
class TStringUnifier {
 public:
  TStringUnifier();
  std::string_view Unify(std::string_view text, uint32_t hash, TBlockArena& arena);
  void Clear();
  size_t Count() const noexcept { return FCount; }

 private:
  struct TSlot {
    const char* Text;
    uint32_t Length;
    uint32_t Hash;
  };
  void Grow();

  std::vector<TSlot> FSlots;
  size_t FCount = 0;
  size_t FGrowAt = 0;
};

// The strings of one character below U+0080 as ready-made views.
std::string_view AsciiCharString(unsigned char c) noexcept;
