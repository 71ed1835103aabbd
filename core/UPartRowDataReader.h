#pragma once
// A window of records over a reader: source record FirstRow becomes record 1
// and at most MaxRows records are presented. Everything else, PositionText
// included, is the wrapped reader's, so messages name the source's own rows.
#include <cstdint>

#include "core/UDataReader.h"

class TPartRowDataReader : public TFilterDataReader {
 public:
  TPartRowDataReader(TDataReader* dataReader, int32_t firstRow, int32_t maxRows);

  int32_t FirstRow() const { return FFirstRow; }
  int32_t MaxRows() const { return FMaxRows; }

  // min(wrapped RowCount + 1 - FirstRow, MaxRows), at least 0.
  int32_t RowCount() override;
  void GotoIndex(int32_t index) override;
  int32_t RecNo() override;

 private:
  int32_t FFirstRow;
  int32_t FMaxRows;
};
