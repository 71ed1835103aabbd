#include "core/UPartRowDataReader.h"

#include <algorithm>
#include <cstdint>

TPartRowDataReader::TPartRowDataReader(TDataReader* dataReader, int32_t firstRow, int32_t maxRows)
    : TFilterDataReader(dataReader), FFirstRow(firstRow), FMaxRows(maxRows) {}

int32_t TPartRowDataReader::RowCount() {
  int64_t n = static_cast<int64_t>(FDataReader->RowCount()) + 1 - FFirstRow;
  if (n >= FMaxRows) n = FMaxRows;
  if (n < 0) n = 0;
  return static_cast<int32_t>(n);
}

void TPartRowDataReader::GotoIndex(int32_t index) {
  // A window far down the file must not wrap round to a record near its start.
  const int64_t target = static_cast<int64_t>(index) + FFirstRow - 1;
  FDataReader->GotoIndex(static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)));
}

int32_t TPartRowDataReader::RecNo() { return FDataReader->RecNo() - FFirstRow + 1; }
