#pragma once
// A text held in one malloc'd block that leaves room for a small header in
// front of the characters, so that whoever keeps the text for good can take
// the block over whole (Release) and put its own header there instead of
// copying the text. The block grows with realloc, which remaps large blocks
// instead of copying them: a long text is resident once while it grows.
#include <cstddef>
#include <string_view>

class TTextBlock {
 public:
  // Bytes in front of the text that belong to the block's next owner.
  static constexpr size_t kFrontRoom = 16;

  TTextBlock() = default;
  ~TTextBlock();
  TTextBlock(TTextBlock&& other) noexcept;
  TTextBlock& operator=(TTextBlock&& other) noexcept;
  TTextBlock(const TTextBlock&) = delete;
  TTextBlock& operator=(const TTextBlock&) = delete;

  const char* data() const { return FBlock ? FBlock + kFrontRoom : ""; }
  char* data() { return FBlock ? FBlock + kFrontRoom : nullptr; }
  size_t size() const { return FLength; }
  bool empty() const { return FLength == 0; }
  size_t capacity() const { return FCapacity; }
  std::string_view View() const { return {data(), FLength}; }
  operator std::string_view() const { return View(); }
  bool operator==(std::string_view text) const { return View() == text; }

  // Keeps the block: the next text reuses it.
  void clear() { FLength = 0; }
  // The text replaced; the block grows to exactly the text when it must.
  void assign(std::string_view text);
  void append(const char* bytes, size_t n);
  void append(std::string_view text) { append(text.data(), text.size()); }
  void push_back(char c) {
    if (FLength == FCapacity) [[unlikely]] Grow(FLength + 1);
    FBlock[kFrontRoom + FLength++] = c;
  }
  TTextBlock& operator+=(char c) {
    push_back(c);
    return *this;
  }
  // Room for capacity bytes of text (never shrinks).
  void reserve(size_t capacity);
  // Cuts the text to n bytes (n at most size()).
  void Truncate(size_t n) {
    if (n < FLength) FLength = n;
  }
  // Drops the first n bytes of the text.
  void EraseFront(size_t n);
  // Frees the block.
  void Free();
  // Hands the block over: kFrontRoom bytes, then size() bytes of text; the
  // block is trimmed to that and the new owner frees it with std::free. The
  // text is empty afterwards. Raises std::bad_alloc when there is no memory
  // for an empty text's block.
  char* Release();

 private:
  void Grow(size_t need);
  void Reallocate(size_t capacity);

  char* FBlock = nullptr;
  size_t FLength = 0;
  size_t FCapacity = 0;
};
