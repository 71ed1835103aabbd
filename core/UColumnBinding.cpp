/*
 * Matches a session's column list to the columns a file really has, then serves the file's rows
 * through that match. BindColumnsByName first tries the selected positions, falls back to matching
 * by name, and appends the file columns that are neither bound nor excluded. The resulting
 * TColumnBinding holds parallel vectors, one entry per presented column, with the session's
 * columns in front. TBoundColumnDataReader translates a presented index through it and asks the
 * wrapped reader, or answers by itself where the file has no such column.
 */
#include "core/UColumnBinding.h"

#include <string_view>
#include <unordered_map>

#include "core/USysUtils.h"

namespace {

// Positions of each name, in order, and how many of them are used up.
class TNamePositions {
 public:
  explicit TNamePositions(const TStringList& names) {
    for (size_t i = 0; i < names.size(); ++i) FPositions[names[i]].Items.push_back(int32_t(i));
  }
  // The next unused position of the name; -1 when none is left.
  int32_t Take(std::string_view name) {
    auto it = FPositions.find(name);
    if (it == FPositions.end() || it->second.Used == it->second.Items.size()) return -1;
    return it->second.Items[it->second.Used++];
  }

 private:
  struct TEntry {
    std::vector<int32_t> Items;
    size_t Used = 0;
  };
  // The keys are views into the list passed to the constructor, so that list must outlive this
  // object and stay unchanged.
  std::unordered_map<std::string_view, TEntry> FPositions;
};

// The session's columns stand where the selection puts them, named as the
// session names them.
bool NamesStandAtSelection(const TStringList& sessionNames, const TStringList& fileNames,
                           const std::vector<int32_t>& selection) {
  if (selection.size() < sessionNames.size()) return false;
  for (size_t k = 0; k < sessionNames.size(); ++k) {
    const int32_t column = selection[k];
    // A position outside the file is a mismatch, not an error: the caller then goes by names.
    if (column < 0 || size_t(column) >= fileNames.size() || fileNames[size_t(column)] != sessionNames[k]) return false;
  }
  return true;
}

}  // namespace

TStringList TColumnBinding::NewNames() const {
  return TStringList(Names.begin() + std::ptrdiff_t(SessionColumns), Names.end());
}

TColumnBinding BindColumnsByName(const TStringList& sessionNames, const TStringList& excludedNames,
                                 const TStringList& fileNames, const std::vector<int32_t>& selection,
                                 const TMadeUpNameTest& madeUpName) {
  TColumnBinding binding;
  const size_t m = sessionNames.size();
  binding.SessionColumns = m;
  binding.Names = sessionNames;
  binding.AbsentWhenMissing.assign(m, false);
  std::vector<bool> taken(fileNames.size(), false);
  if (NamesStandAtSelection(sessionNames, fileNames, selection)) {
    binding.Columns.assign(selection.begin(), selection.begin() + std::ptrdiff_t(m));
  } else {
    TNamePositions positions(fileNames);
    binding.Columns.reserve(m);
    for (size_t k = 0; k < m; ++k) {
      // Session a, b, a on a file a, a, b gives columns 0, 2, 1; a third a would get -1.
      const int32_t column = positions.Take(sessionNames[k]);
      binding.Columns.push_back(column);
      if (column < 0 && madeUpName) binding.AbsentWhenMissing[k] = madeUpName(sessionNames[k]);
    }
  }
  for (int32_t column : binding.Columns)
    if (column >= 0) taken[size_t(column)] = true;
  // What no session column takes: left out where the session leaves it out,
  // else stored under its own name after the session's columns.
  TNamePositions excluded(excludedNames);
  for (size_t i = 0; i < fileNames.size(); ++i) {
    // The taken test comes first so that a bound column uses up no exclusion. With x excluded
    // once, a file with two unbound x columns loses the first and keeps the second.
    if (taken[i] || excluded.Take(fileNames[i]) >= 0) continue;
    binding.Columns.push_back(int32_t(i));
    binding.Names.push_back(fileNames[i]);
    binding.AbsentWhenMissing.push_back(false);
  }
  // Columns with made-up names that the file lacks, at the end: nothing is
  // presented for them (a file without a header's trailing delimiter).
  while (binding.SessionColumns == binding.Columns.size() && binding.SessionColumns > 0 &&
         binding.Columns.back() < 0 && binding.AbsentWhenMissing.back()) {
    // The three vectors and the count shrink together. Only the tail may go, since dropping a
    // middle column would shift the indexes after it. Session a, b and a made-up name on a file a,
    // b: columns 0, 1, -1 become 0, 1 and SessionColumns becomes 2.
    binding.Columns.pop_back();
    binding.Names.pop_back();
    binding.AbsentWhenMissing.pop_back();
    --binding.SessionColumns;
  }
  return binding;
}

TBoundColumnDataReader::TBoundColumnDataReader(TDataReader* dataReader, TColumnBinding binding)
    : TFilterDataReader(dataReader), FBinding(std::move(binding)) {}

int32_t TBoundColumnDataReader::SourceColumn(int32_t index) const {
  if (index < 0 || size_t(index) >= FBinding.Columns.size()) RaiseListIndexError(index);
  return FBinding.Columns[size_t(index)];
}

std::string TBoundColumnDataReader::ColumnName(int32_t index) {
  // Called for its range check alone; the name exists even where the file lacks the column.
  SourceColumn(index);
  return FBinding.Names[size_t(index)];
}

std::string_view TBoundColumnDataReader::ColumnValue(int32_t index) {
  const int32_t column = SourceColumn(index);
  return column < 0 ? std::string_view() : FDataReader->ColumnValue(column);
}

std::string_view TBoundColumnDataReader::FilteredValue(int32_t index) {
  const int32_t column = SourceColumn(index);
  return column < 0 ? std::string_view() : FDataReader->FilteredValue(column);
}

bool TBoundColumnDataReader::ColumnDate(int32_t index, double& value) {
  const int32_t column = SourceColumn(index);
  // For a column the file lacks, value stays untouched.
  return column >= 0 && FDataReader->ColumnDate(column, value);
}

bool TBoundColumnDataReader::ColumnIsNull(int32_t index) {
  const int32_t column = SourceColumn(index);
  // A column the file lacks is not null; it reads as empty or as absent.
  return column >= 0 && FDataReader->ColumnIsNull(column);
}

bool TBoundColumnDataReader::ColumnIsAbsent(int32_t index) {
  const int32_t column = SourceColumn(index);
  return column < 0 ? FBinding.AbsentWhenMissing[size_t(index)] : FDataReader->ColumnIsAbsent(column);
}

int32_t TBoundColumnDataReader::ColumnCount() { return int32_t(FBinding.Columns.size()); }
