#pragma once
// Copies the records that failed in the writer, as read, into the bad-rows
// file: UTF-8 with byte-order mark, comma-delimited, every value in double
// quotes (inner quotes doubled, CR turned into a blank, LF dropped), the
// column names first when the source has a header row.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"

class TDataReader;

class TBadFileCreator : public TObject {
 public:
  TBadFileCreator();
  ~TBadFileCreator() override;

  // Points the creator at an opened reader: file name, header, columns.
  virtual void InitByDataReader(TDataReader* reader);
  // HasBadRecords := false.
  virtual void StartCreate();
  // Copies the reader's current record (ColumnValue of every column), creating
  // the file first. Failures are logged, never raised.
  virtual void WriteBadRecord();
  // Closes the file; deletes the file at FileName when nothing was written.
  virtual void Finish();

  const std::string& FileName() const { return FFileName; }
  bool HasBadRecords() const { return FHasBadRecords; }
  bool Opened() const { return FOpened; }
  int32_t ColumnCount() const { return FColumnCount; }

 protected:
  void CreateFile();
  void CloseFile();
  void DeleteIfEmpty();

  std::string FFileName;
  bool FHasBadRecords = false;
  bool FOpened = false;
  TDataReader* FDataReader = nullptr;
  bool FHasHeader = false;
  TStringList FColumns;
  int32_t FColumnCount = 0;
  std::ofstream FStream;
};
