/*
 * Keeps each string as one malloc block (header, font runs, text) in a vector of slots, where the
 * slot index identifies the string to the cells. Readers append without searching. FindOrAdd and
 * FindOrAdopt build the lookup when it is due and reuse an equal plain item. The lookup's keys are
 * views into the blocks, so a block has to outlive its key. Clear hands the fonts of rich strings
 * back to the style sheet, which therefore has to outlive this table.
 */
#include "excel/model/Xw12DataSST5.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/UCharsetUtil.h"

namespace {

constexpr uint8_t kWide = 1, kRich = 8;

TXw12SSTItem* InitHeader(TXw12SSTItem* item, size_t length, uint8_t options, uint32_t runCount) {
  // A new string counts as unreferenced; AddRef raises the count.
  item->RefCount = 0;
  item->Length = static_cast<uint32_t>(length);
  item->Options = options;
  std::memset(item->Reserved, 0, sizeof item->Reserved);
  item->RunCount = runCount;
  return item;
}

TXw12SSTItem* NewItem(std::string_view text, uint8_t options, uint32_t runCount) {
  // A 5-byte text with 2 runs takes the 16-byte header, 2 runs and 5 bytes. No terminating zero is
  // stored, so readers must go by Length.
  const size_t size = sizeof(TXw12SSTItem) + runCount * sizeof(TXw12FontRun) + text.size();
  auto* item = static_cast<TXw12SSTItem*>(std::malloc(size > 0 ? size : 1));
  if (!item) throw std::bad_alloc();
  InitHeader(item, text.size(), options, runCount);
  if (!text.empty())
    std::memcpy(reinterpret_cast<char*>(item + 1) + runCount * sizeof(TXw12FontRun), text.data(), text.size());
  return item;
}

// The item in the block of a text: its header goes into the block's front
// room, right before the text, as NewItem lays out a plain item.
TXw12SSTItem* AdoptItem(TTextBlock& text, uint8_t options) {
  static_assert(TTextBlock::kFrontRoom == sizeof(TXw12SSTItem), "a text block's front room holds an item header");
  // The length is read before Release, which leaves the text block empty. Clear later passes the
  // pointer to std::free.
  const size_t length = text.size();
  return InitHeader(reinterpret_cast<TXw12SSTItem*>(text.Release()), length, options, 0);
}

[[noreturn]] void RaiseIndex() { throw EXLSModelError("Index out of range"); }

}  // namespace

TXw12DataSST::TXw12DataSST(TXw12DataStyleSheet* styleSheet)
    : StyleSheet(styleSheet), Fonts(styleSheet ? styleSheet->Fonts.get() : nullptr) {}

TXw12DataSST::~TXw12DataSST() { Clear(); }

bool TXw12DataSST::IsWide(std::string_view text) { return !IsNarrowText(text); }

const char* TXw12DataSST::DataOf(const TXw12SSTItem* item) {
  switch (item->Options) {
    // These are the eight combinations of bits 0, 2 and 3; any other bit raises the error. With
    // options 9 and RunCount 3 the text starts three runs behind the header.
    case 0: case 1: case 4: case 5: case 8: case 9: case 12: case 13:
      return reinterpret_cast<const char*>(item + 1) + RunCountOf(item) * sizeof(TXw12FontRun);
    default:
      throw EXLSModelError("SST: Unhandled string type.");
  }
}

const TXw12FontRun* TXw12DataSST::RunsOf(const TXw12SSTItem* item) {
  // A rich item with no runs still gives a non-null pointer, which then addresses the text, so go
  // by RunCountOf before reading.
  return (item->Options & kRich) ? reinterpret_cast<const TXw12FontRun*>(item + 1) : nullptr;
}

uint32_t TXw12DataSST::RunCountOf(const TXw12SSTItem* item) {
  return (item->Options & kRich) ? item->RunCount : 0;
}

TXw12SSTItem* TXw12DataSST::MakeItem8(std::string_view text) { return NewItem(text, 0, 0); }
TXw12SSTItem* TXw12DataSST::MakeItem16(std::string_view text) { return NewItem(text, kWide, 0); }

void TXw12DataSST::Grow() {
  // Grows by half the capacity (at least 255 slots), so large tables are not
  // copied over and over.
  const size_t cap = FItems.size();
  // Capacity goes 0, 255, 510, 765; from 512 slots on, half the capacity is the larger step. Slots
  // from FCount up stay nullptr.
  FItems.resize(cap + std::max<size_t>(255, cap / 2), nullptr);
}

int32_t TXw12DataSST::Append(TXw12SSTItem* item) {
  if (static_cast<size_t>(FCount) >= FItems.size()) {
    // Append owns the item from the moment it is called, so a failed growth frees it here and
    // callers need no cleanup.
    try {
      Grow();
    } catch (...) {
      std::free(item);
      throw;
    }
  }
  FItems[static_cast<size_t>(FCount)] = item;
  return FCount++;
}

int32_t TXw12DataSST::AddString(std::string_view text) {
  return Append(IsWide(text) ? MakeItem16(text) : MakeItem8(text));
}

int32_t TXw12DataSST::AdoptString(TTextBlock& text) {
  // The width test is an argument, so it runs before AdoptItem empties the block.
  return Append(AdoptItem(text, IsWide(text) ? kWide : 0));
}

int32_t TXw12DataSST::AddFormattedString(std::string_view text, const TXw12DynFontRunArray& runs) {
  const uint8_t options = static_cast<uint8_t>(kRich | (IsWide(text) ? kWide : 0));
  TXw12SSTItem* item = NewItem(text, options, static_cast<uint32_t>(runs.size()));
  // The runs are copied with their font pointers but no usage is raised here. Clear lowers the
  // usage of these fonts, so the caller has to have raised it, as UseFontRuns does.
  if (!runs.empty()) std::memcpy(static_cast<void*>(item + 1), runs.data(), runs.size() * sizeof(TXw12FontRun));
  return Append(item);
}

int32_t TXw12DataSST::AddString8(int length, const uint8_t* bytes) {
  std::string text;
  // Each byte is a code point below U+0100, so the item is never wide. Bytes from 0x80 up take two
  // bytes in UTF-8: 0xE9 is stored as C3 A9, and Length counts both.
  for (int i = 0; i < length; ++i) AppendCodePointUtf8(text, bytes[i]);
  return Append(NewItem(text, 0, 0));
}

int32_t TXw12DataSST::AddString16(int length, const char16_t* chars) {
  const std::string text = Utf16ToUtf8(std::u16string_view(chars, length > 0 ? static_cast<size_t>(length) : 0));
  return Append(NewItem(text, kWide, 0));
}

int32_t TXw12DataSST::FindOrAdd(std::string_view text) {
  if (!LookupValid) BuildLookup();
  const int32_t found = Lookup.ValueOf(text);
  if (found >= 0) return found;
  return Place(IsWide(text) ? MakeItem16(text) : MakeItem8(text));
}

int32_t TXw12DataSST::FindOrAdopt(TTextBlock& text) {
  if (!LookupValid) BuildLookup();
  const int32_t found = Lookup.ValueOf(text);
  if (found >= 0) return found;
  return Place(AdoptItem(text, IsWide(text) ? kWide : 0));
}

// A new plain item into the first free slot or at the end, and into the
// lookup.
int32_t TXw12DataSST::Place(TXw12SSTItem* item) {
  int32_t index = -1;
  // The count of free slots spares a scan of the whole table when there is no hole to fill.
  if (FreeSlots > 0) {
    for (int32_t i = 0; i < FCount; ++i)
      if (!FItems[static_cast<size_t>(i)]) {
        index = i;
        --FreeSlots;
        FItems[static_cast<size_t>(i)] = item;
        break;
      }
  }
  if (index < 0) index = Append(item);
  // The key is taken from the stored block and not from the caller's text, which may be gone by
  // the next search.
  Lookup.Add(std::string_view(DataOf(item), item->Length), index);
  return index;
}

void TXw12DataSST::CheckIndex(int32_t index) const {
  if (index < 0 || index >= FCount) RaiseIndex();
}

TXw12SSTItem* TXw12DataSST::AddRef(int32_t index) {
  CheckIndex(index);
  TXw12SSTItem* item = FItems[static_cast<size_t>(index)];
  if (!item) throw EXLSModelError("SST String is Nil");
  ++item->RefCount;
  return item;
}

const TXw12SSTItem* TXw12DataSST::Item(int32_t index) const {
  CheckIndex(index);
  return FItems[static_cast<size_t>(index)];
}

std::string_view TXw12DataSST::ItemText(int32_t index) const {
  const TXw12SSTItem* item = Item(index);
  // An empty slot reads as an empty text here, whereas AddRef raises an error for it.
  if (!item) return {};
  return std::string_view(DataOf(item), item->Length);
}

void TXw12DataSST::GetItemText(int32_t index, std::string& text) const { text = ItemText(index); }

void TXw12DataSST::BuildLookup() {
  Lookup.Clear();
  for (int32_t i = 0; i < FCount; ++i) {
    const TXw12SSTItem* item = FItems[static_cast<size_t>(i)];
    // Rich items stay out, because a plain text must not be matched to a string that carries font
    // runs.
    if (item && !(item->Options & kRich)) Lookup.Add(std::string_view(DataOf(item), item->Length), i);
  }
  LookupValid = true;
}

void TXw12DataSST::Clear() {
  // The keys point into the blocks freed below, so the lookup goes first.
  Lookup.Clear();
  for (int32_t i = 0; i < FCount; ++i) {
    TXw12SSTItem* item = FItems[static_cast<size_t>(i)];
    if (!item) continue;
    // The runs live inside the block, so their fonts are released before it is freed.
    if ((item->Options & kRich) && StyleSheet && item->RunCount > 0)
      StyleSheet->XFEditor->ReleaseFontRunArray(RunsOf(item), static_cast<int>(item->RunCount));
    std::free(item);
  }
  FItems.clear();
  FItems.shrink_to_fit();
  FCount = 0;
  FreeSlots = 0;
  LookupValid = false;
}

std::string TXw12DataSST::EscapeText(std::string_view text) {
  std::u16string w = Utf8ToUtf16(text);
  size_t p = 0;
  while (p + 6 < w.size()) {
    if (w[p] == u'_' && w[p + 1] == u'x' && w[p + 6] == u'_') {
      // Six units go in before a sequence of seven, hence the step of 13: "_x000D_" becomes
      // "_x005F_x000D_", and the scan goes on behind its last underscore.
      w.insert(p, u"_x005F");
      p += 13;  // behind the escaped sequence
    } else {
      ++p;
    }
  }
  return Utf16ToUtf8(w);
}
