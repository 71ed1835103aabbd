#pragma once
// Copies the records that failed in the writer, as read, into the bad-rows
// file: UTF-8 with byte-order mark, comma-delimited, every value and column
// name in double quotes (inner quotes doubled, CR turned into a blank, LF
// dropped), the column names first when the source has a header row.
//
// The file is named after the source (the reader's GetBadFileName) and
// created, when the first row fails, beside the source or, when that folder
// cannot be written, in "Brindlecast" under My Documents. A bad-rows file of
// an earlier run at that path is moved to FileName + ".bak" first. After a
// run without failed rows the file at the path is deleted.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"
#include "core/UStringList.h"
#include "core/UTxtWriter.h"

class TDataReader;

// One record's column values as read, copied so that they outlive the
// reader's current row. A column whose value could not be read keeps the
// error's message instead.
struct TRecordCopy {
  std::string Position;  // the reader's PositionText
  std::vector<std::string> Values;
  std::vector<char> Failed;
  int32_t Count = 0;
  // Values beyond the columns (TDataReader::SurplusValue), kept after them.
  std::vector<std::string> Surplus;
  // Copies columns 0 to columnCount - 1 of the reader's current record,
  // reusing the strings of an earlier copy; no surplus values.
  void CopyFrom(TDataReader& reader, int32_t columnCount);
  // Adds the record's values beyond its columns.
  void CopySurplusFrom(TDataReader& reader);
};

class TBadFileCreator : public TObject {
 public:
  TBadFileCreator();
  ~TBadFileCreator() override;

  // Points the creator at an opened reader: file name, header, columns.
  virtual void InitByDataReader(TDataReader* reader);
  // HasBadRecords := false.
  virtual void StartCreate();
  // Copies a record (the values as read of every column, then its surplus
  // values), creating the file first. A reason, when given, follows the row's values as one more value
  // (rows whose outcome is unknown carry "outcome unknown"). Failures are
  // logged, never raised.
  virtual void WriteBadRecord(const TRecordCopy& record, std::string_view reason = {});
  // Closes the file; deletes the file at FileName when nothing was written.
  virtual void Finish();
  // Refused rows of the run (StartCreate on), and those the file lacks: its
  // creation or a write failed (a full or read-only disk), or a value could
  // not be read. After a failed write the file keeps its whole rows only.
  int32_t RefusedRows() const { return FRefusedRows; }
  int32_t LostRows() const { return FLostRows; }
  // "The bad-rows file <name> lacks N of the M refused rows: <reason>", or
  // empty when it lacks none.
  std::string LostRowsText() const;

  const std::string& FileName() const { return FFileName; }
  bool HasBadRecords() const { return FHasBadRecords; }
  bool Opened() const { return FOpened; }
  int32_t ColumnCount() const { return FColumnCount; }
  TTxtWriter& Writer() { return *FWriter; }

 protected:
  void CreateFile();
  // Falls back to the My Documents folder when FileName's folder cannot be written.
  void CheckBadFilePath();
  void CloseFile();
  void DeleteIfEmpty();
  void NoteLost(const std::string& reason);

  std::string FFileName;
  bool FHasBadRecords = false;
  bool FOpened = false;
  TDataReader* FDataReader = nullptr;  // not owned
  std::unique_ptr<TTxtWriter> FWriter;
  int32_t FColumnCount = 0;
  int32_t FRefusedRows = 0;
  int32_t FLostRows = 0;
  std::string FLostReason;
  std::string FCreateFailure;  // why the last CreateFile failed
  std::string FBesideSourceFailure;  // why the file could not go beside its source
  bool FWriteFailed = false;
  int64_t FGoodSize = -1;  // the file's size after its last whole row
};
