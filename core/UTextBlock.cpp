/*
 * Keeps a growing text in one malloc'd block, with the characters starting kFrontRoom bytes in.
 * FCapacity and FLength count text bytes only, so Reallocate alone adds the front room to the
 * size. Ownership moves by nulling the source's fields, after which its destructor frees nothing.
 */
#include "core/UTextBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

TTextBlock::~TTextBlock() { std::free(FBlock); }

TTextBlock::TTextBlock(TTextBlock&& other) noexcept
    : FBlock(std::exchange(other.FBlock, nullptr)),
      FLength(std::exchange(other.FLength, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

TTextBlock& TTextBlock::operator=(TTextBlock&& other) noexcept {
  if (this != &other) {
    std::free(FBlock);
    FBlock = std::exchange(other.FBlock, nullptr);
    FLength = std::exchange(other.FLength, 0);
    FCapacity = std::exchange(other.FCapacity, 0);
  }
  return *this;
}

void TTextBlock::Reallocate(size_t capacity) {
  // The result goes into a local first: when realloc fails, the old block is still valid and
  // FBlock still owns it.
  char* block = static_cast<char*>(std::realloc(FBlock, kFrontRoom + capacity));
  if (!block) throw std::bad_alloc();
  FBlock = block;
  FCapacity = capacity;
}

// Grown by half again (realloc remaps large blocks, so the old and the new
// block are never both resident).
void TTextBlock::Grow(size_t need) {
  if (need < FLength) throw std::bad_alloc();  // the length overflowed
  // From capacity 48, a need of 49 gives 72; a need of 500 is taken as it is.
  Reallocate(std::max({need, FCapacity + FCapacity / 2, size_t{48}}));
}

void TTextBlock::reserve(size_t capacity) {
  if (capacity > FCapacity) Reallocate(capacity);
}

void TTextBlock::assign(std::string_view text) {
  FLength = 0;
  if (text.size() > FCapacity) Reallocate(text.size());
  if (!text.empty()) std::memcpy(FBlock + kFrontRoom, text.data(), text.size());
  FLength = text.size();
}

void TTextBlock::append(const char* bytes, size_t n) {
  if (n == 0) return;
  if (FCapacity - FLength < n) Grow(FLength + n);
  std::memcpy(FBlock + kFrontRoom + FLength, bytes, n);
  FLength += n;
}

void TTextBlock::EraseFront(size_t n) {
  n = std::min(n, FLength);
  if (n == 0) return;
  // The two ranges can overlap, which memmove allows and memcpy does not.
  std::memmove(FBlock + kFrontRoom, FBlock + kFrontRoom + n, FLength - n);
  FLength -= n;
}

void TTextBlock::Free() {
  std::free(FBlock);
  FBlock = nullptr;
  FLength = FCapacity = 0;
}

char* TTextBlock::Release() {
  // The null test gives even an empty text a block, so the new owner can rely on the front room.
  if (!FBlock || FCapacity != FLength) Reallocate(FLength);
  char* block = FBlock;
  FBlock = nullptr;
  FLength = FCapacity = 0;
  return block;
}
