#pragma once
// Finding a session's columns in a file by their source names, and the
// reader that presents a file's columns in the session's order.
//
// A session knows its columns by the names they had in the file it was made
// for. A file of another day (or another file of a folder) may list them in
// another order, lack some or hold more: each session column is found by its
// name (a repeated name by its occurrence: the second "a" of the session is
// the second "a" of the file), a column the file lacks reads as an empty
// value, and a column the session does not know follows the session's
// columns under its own name. Where the names stand where the session's
// selection expects them, positions decide, as they always did.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/UDataReader.h"
#include "core/UStringList.h"

struct TColumnBinding {
  // Per presented column: the file's column, or -1 where the file lacks it.
  std::vector<int32_t> Columns;
  // Per presented column: its name (the session's name, or the file's for
  // a column the session does not know).
  TStringList Names;
  // How many leading presented columns are the session's; the others are
  // columns the session does not know.
  size_t SessionColumns = 0;
  // Per presented column the file lacks: true where it reads as nothing at
  // all (the field is left out) rather than as an empty value.
  std::vector<bool> AbsentWhenMissing;

  // The file's columns the session does not know, by name.
  TStringList NewNames() const;
};

// Binds the session's columns (sessionNames, in the session's order) to a
// file's columns (fileNames). `selection` is the session's choice of the
// file's columns by position (0-based): when the file names them as the
// session does, in that order, the positions stand. Columns of the file that
// no session column takes are left out when their name is one of
// `excludedNames` (the session knows and leaves them out; a repeated name is
// used up once per column), and follow the session's columns otherwise.
// `madeUpName` tells names that a reader made for a column without one (the
// column is then left out where the file lacks it); may be empty.
using TMadeUpNameTest = std::function<bool(const std::string&)>;
TColumnBinding BindColumnsByName(const TStringList& sessionNames, const TStringList& excludedNames,
                                 const TStringList& fileNames, const std::vector<int32_t>& selection,
                                 const TMadeUpNameTest& madeUpName = {});

// Presents the columns of a binding over the reader it wraps (not owned);
// a column the file lacks has the empty value (or none, see
// TColumnBinding::AbsentWhenMissing). The binding is copied.
class TBoundColumnDataReader : public TFilterDataReader {
 public:
  TBoundColumnDataReader(TDataReader* dataReader, TColumnBinding binding);
  std::string ColumnName(int32_t index) override;
  std::string_view ColumnValue(int32_t index) override;
  std::string_view FilteredValue(int32_t index) override;
  bool ColumnDate(int32_t index, double& value) override;
  bool ColumnIsNull(int32_t index) override;
  bool ColumnIsAbsent(int32_t index) override;
  int32_t ColumnCount() override;

 private:
  // The wrapped column of presented column index (-1: none); EListError
  // outside the columns.
  int32_t SourceColumn(int32_t index) const;
  TColumnBinding FBinding;
};
