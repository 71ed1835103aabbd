#pragma once
// Interns every name and text of a document: one copy of each distinct text,
// referred to by an ID (1, 2, 3 ... in order of first addition; 0 is the empty
// text). Lookups go through a hash index, so adding n texts costs O(n).
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "UxdDebugComponent.h"

class TxdStringTable : public TxdDebugComponent {
 public:
  explicit TxdStringTable(TxdDebugComponent* owner = nullptr);
  ~TxdStringTable() override;
  TxdStringTable(const TxdStringTable&) = delete;
  TxdStringTable& operator=(const TxdStringTable&) = delete;

  void Clear();
  // The ID of the text, adding it when new; 0 for the empty text.
  int Add(std::string_view text);
  // The ID of the text when present, else -1 (0 for the empty text).
  int Find(std::string_view text) const;
  // The text of an ID; empty for 0 and below. An ID beyond the table reports
  // "string ID not found" and raises EXmlListError.
  std::string_view GetString(int id) const;
  int Count() const { return static_cast<int>(FById.size()); }
  // Bytes held for texts (for the curious: benchmarks).
  size_t TextBytes() const { return FTextBytes; }

 private:
  struct TxdString {
    const char* FData;
    uint32_t FLength;
    uint32_t FHash;
  };
  static uint32_t HashOf(std::string_view text);
  const char* Store(std::string_view text);
  void Rehash(size_t slotCount);

  std::vector<TxdString> FById;      // ID - 1 -> text
  struct TxdSlot {
    uint32_t FHash;
    uint32_t FId;  // 0 = empty
  };
  std::vector<TxdSlot> FSlots;       // open addressing, at most half full
  std::vector<std::unique_ptr<char[]>> FBlocks;
  char* FBlockPos = nullptr;
  size_t FBlockLeft = 0;
  size_t FTextBytes = 0;
};
