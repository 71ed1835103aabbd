#pragma once
// The shared-string table: every text the cells of a workbook show. A text
// cell holds only the index of its string here. Each string is one block
// holding its UTF-8 text (and the font runs of rich text), so reading a text
// hands out a view without converting.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/UTextBlock.h"
#include "excel/model/Xw12DataStyleSheet5.h"

// One string block: this header, then RunCount font runs, then Length bytes
// of UTF-8 text. Options: bit 0 the text has characters from U+0100 up,
// bit 2 extended (phonetic) data, bit 3 rich text.
struct TXw12SSTItem {
  int32_t RefCount;
  uint32_t Length;  // bytes of UTF-8 text; 32 bits, so long texts are never cut
  uint8_t Options;
  uint8_t Reserved[3];
  uint32_t RunCount;
};
static_assert(sizeof(TXw12SSTItem) == 16, "string block header");

// Text to index for find-or-add; of two equal keys the later one is found.
class TStringHash {
 public:
  void Add(std::string_view key, int32_t value) { FMap.insert_or_assign(key, value); }
  // -1 when absent.
  int32_t ValueOf(std::string_view key) const {
    const auto it = FMap.find(key);
    return it == FMap.end() ? -1 : it->second;
  }
  void Clear() { FMap.clear(); }
  size_t Count() const { return FMap.size(); }

 private:
  // Keys are views of the texts held by the string blocks.
  std::unordered_map<std::string_view, int32_t> FMap;
};

class TXw12DataSST : public TXw12Data {
 public:
  explicit TXw12DataSST(TXw12DataStyleSheet* styleSheet);
  ~TXw12DataSST() override;
  TXw12DataSST(const TXw12DataSST&) = delete;
  TXw12DataSST& operator=(const TXw12DataSST&) = delete;

  // Readers: append without lookup.
  int32_t AddString(std::string_view text);
  // The same taking the text's block over: the text is not copied (a long
  // text is held once) and the block is left empty.
  int32_t AdoptString(TTextBlock& text);
  int32_t AddFormattedString(std::string_view text, const TXw12DynFontRunArray& runs);
  // The characters of an XLS SST record: bytes as U+0000..U+00FF, or
  // UTF-16 code units.
  int32_t AddString8(int length, const uint8_t* bytes);
  int32_t AddString16(int length, const char16_t* chars);

  // The index of a plain item holding exactly this text, added when there is
  // none. The text is stored as given.
  int32_t FindOrAdd(std::string_view text);
  // The same; a text the table does not hold yet is taken over from its
  // block (which is left empty), a text it holds leaves the block as it is.
  int32_t FindOrAdopt(TTextBlock& text);
  // Raises the item's reference count; "Index out of range" outside the
  // table, "SST String is Nil" for an empty slot.
  TXw12SSTItem* AddRef(int32_t index);
  // "Index out of range" outside 0..Count-1.
  void GetItemText(int32_t index, std::string& text) const;
  std::string_view ItemText(int32_t index) const;
  // Raises "Index out of range" outside 0..Count-1.
  void CheckIndex(int32_t index) const;
  const TXw12SSTItem* Item(int32_t index) const;

  // After a load the lookup is due: it is built by the first FindOrAdd, so
  // that a workbook only read pays nothing for it.
  void AfterRead() { LookupValid = false; }
  void BuildLookup();
  void Clear();

  int32_t Count() const { return FCount; }
  int32_t Capacity() const { return static_cast<int32_t>(FItems.size()); }

  // Helpers over string blocks.
  static bool IsWide(std::string_view text);
  // Address of the text; "SST: Unhandled string type." for an unknown kind.
  static const char* DataOf(const TXw12SSTItem* item);
  static const TXw12FontRun* RunsOf(const TXw12SSTItem* item);
  static uint32_t RunCountOf(const TXw12SSTItem* item);
  static TXw12SSTItem* MakeItem8(std::string_view text);
  static TXw12SSTItem* MakeItem16(std::string_view text);
  // Escapes every "_xHHHH_" of a text as "_x005F_xHHHH_" (the SpreadsheetML
  // rule for storing such a text literally).
  static std::string EscapeText(std::string_view text);

  TStringHash Lookup;
  bool LookupValid = false;
  TXw12DataStyleSheet* StyleSheet;
  TXw12Fonts* Fonts;
  int32_t FreeSlots = 0;
  bool NoEscape = true;  // set by the model from the workbook version

 private:
  int32_t Append(TXw12SSTItem* item);
  int32_t Place(TXw12SSTItem* item);
  void Grow();

  std::vector<TXw12SSTItem*> FItems;  // slots; Capacity() of them
  int32_t FCount = 0;
};
