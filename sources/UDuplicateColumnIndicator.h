#pragma once
// Sends the n-th occurrence of a column path within one record to the n-th
// column of that name, so that repeated child elements (<a>1</a><a>2</a>)
// fill the repeated columns a, a in order. Names match without regard to
// letter case.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/UObject.h"
#include "core/UStringList.h"

class TDuplicateColumnIndicator : public TObject {
 public:
  // Stores the columns (borrowed; they must outlive the indicator's use) and
  // finds the names that occur more than once.
  void SetColumns(const TStringList* list);
  // Starts a new record: every name's next occurrence is its first again.
  void ResetOccurrences();
  // The column for this occurrence of path: for a name that occurs once its
  // column; for a repeated name the next of its columns in ascending order.
  // -1 when the path has no column, or no column left for this occurrence.
  int32_t IndexOfColumn(std::string_view path);

  // "name=2,5,9" per repeated name, in order of first occurrence.
  TStringList RepeatedColumns() const;
  const TStringList* Columns() const { return FColumns; }

 private:
  struct TEntry {
    std::vector<int32_t> Indexes;  // ascending
    int32_t Occurrence = -1;       // the one last placed in this record
  };
  struct TFoldHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
  };
  struct TFoldEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  // The entry of a name, -1 when none.
  int32_t Find(std::string_view path) const;

  const TStringList* FColumns = nullptr;
  std::unordered_map<std::string, int32_t, TFoldHash, TFoldEqual> FIndex;
  std::vector<TEntry> FEntries;
  std::vector<std::string_view> FEntryNames;
  std::vector<int32_t> FRepeated;  // entries with more than one column
  bool FHasWideNames = false;      // some name holds non-ASCII bytes
};
