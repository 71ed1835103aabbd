/*
 * Supplies the default answers of a row reader and two layers that wrap one. The base defaults
 * describe a plain source where every row is one record, so a concrete reader overrides what
 * differs. The filter layer passes calls on to the wrapped reader, which holds the position and
 * the data, so moving through either one moves both. The column-subset layer translates a column
 * index through its list before forwarding, and takes its column count from that list.
 */
#include "core/UDataReader.h"

#include <limits>

#include "core/USysUtils.h"

int32_t TDataReader::RecNo() { return FRecNo; }

// Calls the virtual RecNo rather than reading FRecNo, so a reader with its own numbering reports
// the right row.
std::string TDataReader::PositionText() { return " Row " + IntToStr(RecNo()); }

bool TDataReader::HasHeader() { return FHasHeader; }

std::string TDataReader::GetDescription() {
  return "DataReader class " + ClassName() + "\r\n Desc: " + GetDesc();
}

void TDataReader::OpenForRead() { Open(); }

void TDataReader::OpenForSample(int32_t) { Open(); }

std::string_view TDataReader::FilteredValue(int32_t index) { return ColumnValue(index); }
bool TDataReader::ColumnDate(int32_t, double&) { return false; }
bool TDataReader::DatesByCell() { return false; }
bool TDataReader::ColumnIsNull(int32_t) { return false; }
bool TDataReader::ColumnIsAbsent(int32_t) { return false; }

bool TDataReader::IsRowCountUnknown() { return false; }

int32_t TDataReader::RowsToSkip() { return RowCount(); }

int32_t TDataReader::FirstRecordAfterRows(int32_t rows) {
  // Adding 1 to the largest int32_t would overflow, so that value comes back unchanged; 3 skipped
  // rows give record 4.
  return rows < std::numeric_limits<int32_t>::max() ? rows + 1 : rows;
}

TStringList TDataReader::TakeWarnings() { return {}; }
std::string_view TDataReader::RecordFault() { return {}; }
int32_t TDataReader::SurplusCount() { return 0; }
// SurplusCount is 0 here, so every index is out of range. Nothing is returned, which relies on the
// raise never coming back.
std::string_view TDataReader::SurplusValue(int32_t index) { RaiseListIndexError(index); }
int32_t TDataReader::LeftOutRecordCount() { return 0; }
std::string TDataReader::NoColumnsReason() { return {}; }

int32_t TFilterDataReader::RecNo() { return FDataReader->RecNo(); }
std::string TFilterDataReader::PositionText() { return FDataReader->PositionText(); }
// Answers from the wrapped reader; the FHasHeader inherited by the decorator is not consulted.
bool TFilterDataReader::HasHeader() { return FDataReader->HasHeader(); }
std::string TFilterDataReader::GetDescription() {
  return "FilterDataReader class " + ClassName() + "\r\n " + FDataReader->GetDescription();
}
void TFilterDataReader::Open() { FDataReader->Open(); }
// Must forward to OpenForRead itself: the inherited version would call Open and bypass whatever
// the wrapped reader refuses only for a run.
void TFilterDataReader::OpenForRead() { FDataReader->OpenForRead(); }
void TFilterDataReader::Close() { FDataReader->Close(); }
void TFilterDataReader::GotoIndex(int32_t index) { FDataReader->GotoIndex(index); }
bool TFilterDataReader::HasNext() { return FDataReader->HasNext(); }
void TFilterDataReader::Next() { FDataReader->Next(); }
std::string TFilterDataReader::ColumnName(int32_t index) { return FDataReader->ColumnName(index); }
std::string_view TFilterDataReader::ColumnValue(int32_t index) {
  return FDataReader->ColumnValue(index);
}
bool TFilterDataReader::ColumnDate(int32_t index, double& value) { return FDataReader->ColumnDate(index, value); }
bool TFilterDataReader::DatesByCell() { return FDataReader->DatesByCell(); }
bool TFilterDataReader::ColumnIsNull(int32_t index) { return FDataReader->ColumnIsNull(index); }
bool TFilterDataReader::ColumnIsAbsent(int32_t index) { return FDataReader->ColumnIsAbsent(index); }
// Without this override the base would return ColumnValue, losing any formatting the wrapped
// reader applies.
std::string_view TFilterDataReader::FilteredValue(int32_t index) {
  return FDataReader->FilteredValue(index);
}
int32_t TFilterDataReader::RowCount() { return FDataReader->RowCount(); }
int32_t TFilterDataReader::ColumnCount() { return FDataReader->ColumnCount(); }
int32_t TFilterDataReader::RowsToSkip() { return FDataReader->RowsToSkip(); }
int32_t TFilterDataReader::FirstRecordAfterRows(int32_t rows) { return FDataReader->FirstRecordAfterRows(rows); }
std::string TFilterDataReader::GetDesc() { return FDataReader->GetDesc(); }
std::string TFilterDataReader::GetBadFileName() { return FDataReader->GetBadFileName(); }
TStringList TFilterDataReader::TakeWarnings() { return FDataReader->TakeWarnings(); }
std::string_view TFilterDataReader::RecordFault() { return FDataReader->RecordFault(); }
int32_t TFilterDataReader::SurplusCount() { return FDataReader->SurplusCount(); }
std::string_view TFilterDataReader::SurplusValue(int32_t index) { return FDataReader->SurplusValue(index); }
int32_t TFilterDataReader::LeftOutRecordCount() { return FDataReader->LeftOutRecordCount(); }
std::string TFilterDataReader::NoColumnsReason() { return FDataReader->NoColumnsReason(); }

TPartColumnDataReader::TPartColumnDataReader(TDataReader* dataReader, const TStringList* columns)
    : TFilterDataReader(dataReader), FColumns(columns) {}

int32_t TPartColumnDataReader::SourceColumn(int32_t index) const {
  // The negative test comes first because the cast to size_t would turn -1 into a huge number.
  // With 3 entries, indexes 0 to 2 pass.
  if (index < 0 || size_t(index) >= FColumns->size()) RaiseListIndexError(index);
  // With entries "4" and "0", index 0 reads wrapped column 4 and index 1 reads column 0. The text
  // is parsed on each call, so later changes to the caller's list take effect at once.
  return StrToInt((*FColumns)[size_t(index)]);
}

std::string TPartColumnDataReader::ColumnName(int32_t index) {
  return FDataReader->ColumnName(SourceColumn(index));
}

std::string_view TPartColumnDataReader::ColumnValue(int32_t index) {
  return FDataReader->ColumnValue(SourceColumn(index));
}

bool TPartColumnDataReader::ColumnDate(int32_t index, double& value) {
  return FDataReader->ColumnDate(SourceColumn(index), value);
}
bool TPartColumnDataReader::ColumnIsNull(int32_t index) { return FDataReader->ColumnIsNull(SourceColumn(index)); }
bool TPartColumnDataReader::ColumnIsAbsent(int32_t index) {
  return FDataReader->ColumnIsAbsent(SourceColumn(index));
}
std::string_view TPartColumnDataReader::FilteredValue(int32_t index) {
  return FDataReader->FilteredValue(SourceColumn(index));
}

int32_t TPartColumnDataReader::ColumnCount() { return int32_t(FColumns->size()); }

TPartColumnDataReader* TPartColumnDataReaderAdapter::CreateReader(TDataReader* dataReader,
                                                                  const TStringList* columns) {
  // Frees the old reader before the new one is built, so the two never exist together. Pointers
  // returned by earlier calls dangle from here on.
  FReader.reset();
  FReader = std::make_unique<TPartColumnDataReader>(dataReader, columns);
  return FReader.get();
}
