/*
 * Maps a column path to the position of the column that takes it, giving each further occurrence
 * of a repeated name the next column of that name. SetColumns groups the positions by case-folded
 * name and must run first; the lookups then work on those groups. ResetOccurrences is due before
 * each record, because IndexOfColumn advances a counter kept in the group. RepeatedColumns reads
 * the groups without moving that counter.
 */
#include "sources/UDuplicateColumnIndicator.h"

#include "common/src/xml/UxdCodepages.h"

namespace {

bool HasNonAscii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

// ASCII letters are folded here; other bytes hash as they are, so two names
// that differ only in the case of a non-ASCII letter may land apart, which
// Find makes up for with a scan.
size_t TDuplicateColumnIndicator::TFoldHash::operator()(std::string_view s) const noexcept {
  uint64_t h = 1469598103934665603ull;
  for (const char c : s) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    h = (h ^ b) * 1099511628211ull;
  }
  return static_cast<size_t>(h);
}

bool TDuplicateColumnIndicator::TFoldEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return SameXmlName(a, b);
}

int32_t TDuplicateColumnIndicator::Find(std::string_view path) const {
  const auto it = FIndex.find(path);
  if (it != FIndex.end()) return it->second;
  // The scan costs a comparison per entry, so it runs only when both the path and some column name
  // hold non-ASCII bytes.
  if (FHasWideNames && HasNonAscii(path)) {
    for (size_t i = 0; i < FEntryNames.size(); ++i)
      if (SameXmlName(FEntryNames[i], path)) return static_cast<int32_t>(i);
  }
  return -1;
}

void TDuplicateColumnIndicator::SetColumns(const TStringList* list) {
  FColumns = list;
  // FEntryNames holds views of the keys freed here, so both are emptied before Find runs again
  // below.
  FIndex.clear();
  FEntries.clear();
  FEntryNames.clear();
  FRepeated.clear();
  FHasWideNames = false;
  if (!list) return;
  for (size_t i = 0; i < list->size(); ++i) {
    const std::string& name = (*list)[i];
    int32_t entry = Find(name);
    if (entry < 0) {
      entry = static_cast<int32_t>(FEntries.size());
      FEntries.emplace_back();
      // Map keys stay where they are, so the name can be viewed there.
      FEntryNames.push_back(FIndex.emplace(name, entry).first->first);
      if (HasNonAscii(name)) FHasWideNames = true;
    }
    FEntries[entry].Indexes.push_back(static_cast<int32_t>(i));
  }
  for (size_t e = 0; e < FEntries.size(); ++e)
    if (FEntries[e].Indexes.size() > 1) FRepeated.push_back(static_cast<int32_t>(e));
}

void TDuplicateColumnIndicator::ResetOccurrences() {
  // Entries with one column never touch their counter, so resetting the repeated ones is enough.
  for (const int32_t e : FRepeated) FEntries[e].Occurrence = -1;
}

int32_t TDuplicateColumnIndicator::IndexOfColumn(std::string_view path) {
  const int32_t e = Find(path);
  if (e < 0) return -1;
  TEntry& entry = FEntries[e];
  if (entry.Indexes.size() == 1) return entry.Indexes[0];
  // The counter stops at the number of columns, so surplus occurrences keep giving -1: columns a,
  // b, a hold positions 0 and 2 for a, and four calls give 0, 2, -1, -1.
  if (entry.Occurrence < static_cast<int32_t>(entry.Indexes.size())) ++entry.Occurrence;
  return entry.Occurrence < static_cast<int32_t>(entry.Indexes.size()) ? entry.Indexes[entry.Occurrence] : -1;
}

TStringList TDuplicateColumnIndicator::RepeatedColumns() const {
  TStringList result;
  for (const int32_t e : FRepeated) {
    std::string line(FEntryNames[e]);
    line += '=';
    for (size_t k = 0; k < FEntries[e].Indexes.size(); ++k) {
      if (k) line += ',';
      line += std::to_string(FEntries[e].Indexes[k]);
    }
    result.push_back(std::move(line));
  }
  return result;
}
