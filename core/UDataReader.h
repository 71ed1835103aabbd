#pragma once
// The row reader every source implements, and the decorators that reshape a
// reader without copying its data.
//
// Values are views: a view returned by ColumnValue or FilteredValue stays
// valid until the next call of any operation on the same reader (a reader may
// keep one scratch buffer). Callers that keep a value copy it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/UObject.h"
#include "core/UStringList.h"

// Column names made from a source's own texts and sample values are for
// showing and naming: they keep at most this many bytes of a longer text
// (UTF-8 sequences whole), so that one long value is not held again in each
// of them.
constexpr size_t kShownTextBytes = 65536;

class TDataReader : public TObject {
 public:
  void SetHasHeader(bool value) { FHasHeader = value; }

  // The current record, counted from 1.
  virtual int32_t RecNo();
  // Where the reader stands, for error messages: " Row " + RecNo.
  virtual std::string PositionText();
  virtual bool HasHeader();
  // "DataReader class " + class name + CR LF + " Desc: " + GetDesc.
  virtual std::string GetDescription();
  virtual void Open() = 0;
  virtual void Close() = 0;
  // Opens for a run (the converter): Open, and a reader may refuse here what
  // it only warns about when opened for a look (a path that finds nothing).
  virtual void OpenForRead();
  virtual void OpenForSample(int32_t rows);    // calls Open; rows ignored
  // Positions on a record counted from 1.
  virtual void GotoIndex(int32_t index) = 0;
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual std::string ColumnName(int32_t index) = 0;
  // The value as read.
  virtual std::string_view ColumnValue(int32_t index) = 0;
  // The value handed to the writer; ColumnValue unless a reader formats it.
  virtual std::string_view FilteredValue(int32_t index);
  // Where the reader knows that a value is a date shown as text (a
  // workbook cell under a date or time format): true and the date-time the
  // text shows (days since 30 December 1899); false by default.
  virtual bool ColumnDate(int32_t index, double& value);
  // True where every value's own cell says whether it is a date (a
  // workbook): ColumnDate alone makes a date then, and a value that is no
  // date cell is never read as a date by its column's date mask. False by
  // default.
  virtual bool DatesByCell();
  // Where the source holds a null in the column (a JSON null), not a text:
  // true, and ColumnValue gives the text shown for it; false by default.
  virtual bool ColumnIsNull(int32_t index);
  // True where the current record holds nothing for the column, not even an
  // empty value (a delimited record whose field under an unnamed trailing
  // column is empty): the writer leaves the field out. Asked only for an
  // empty value; false by default.
  virtual bool ColumnIsAbsent(int32_t index);
  // Records, the header row not counted.
  virtual int32_t RowCount() = 0;
  virtual int32_t ColumnCount() = 0;
  virtual bool IsRowCountUnknown();
  // Skipped rows are counted as they stand in the source, where some rows
  // may make no record (a workbook's blank rows): the rows there are to
  // skip, and the first record after the first `rows` of them. Where every
  // row is one record these are RowCount and rows + 1.
  virtual int32_t RowsToSkip();
  virtual int32_t FirstRecordAfterRows(int32_t rows);
  // Short description of the source ("From File: " + name for files).
  virtual std::string GetDesc() = 0;
  // Full path of the bad-rows file for this source.
  virtual std::string GetBadFileName() = 0;
  // Load warnings collected since the last call, one line each (the run log
  // shows them); none by default. Readers also say here, once per name, what
  // the records held that no column takes.
  virtual TStringList TakeWarnings();
  // What makes the current record as a whole a bad row although each of its
  // values reads (a delimited row with more fields than the columns), or
  // empty. Asked once per record: answers at once.
  virtual std::string_view RecordFault();
  // The current record's values beyond its columns, which the bad-rows file
  // keeps after the columns' values; none by default.
  virtual int32_t SurplusCount();
  virtual std::string_view SurplusValue(int32_t index);
  // Records since the last GotoIndex that held values no column takes (their
  // values were not imported); 0 by default.
  virtual int32_t LeftOutRecordCount();
  // Where the source has records but they give no column (nothing of them
  // could be imported), why, worded for the user; empty otherwise, and for
  // a source without records. Asked after Open.
  virtual std::string NoColumnsReason();

 protected:
  bool FHasHeader = false;
  int32_t FRecNo = 0;
};

// Forwards everything to the reader it wraps (not owned); the wrapped reader
// must outlive the decorator.
class TFilterDataReader : public TDataReader {
 public:
  TDataReader* DataReader() const { return FDataReader; }

  int32_t RecNo() override;
  std::string PositionText() override;
  bool HasHeader() override;
  // "FilterDataReader class " + class name + CR LF + " " + the wrapped
  // reader's GetDescription.
  std::string GetDescription() override;
  void Open() override;
  void OpenForRead() override;
  void Close() override;
  void GotoIndex(int32_t index) override;
  bool HasNext() override;
  void Next() override;
  std::string ColumnName(int32_t index) override;
  std::string_view ColumnValue(int32_t index) override;
  std::string_view FilteredValue(int32_t index) override;
  bool ColumnDate(int32_t index, double& value) override;
  bool DatesByCell() override;
  bool ColumnIsNull(int32_t index) override;
  bool ColumnIsAbsent(int32_t index) override;
  int32_t RowCount() override;
  int32_t ColumnCount() override;
  int32_t RowsToSkip() override;
  int32_t FirstRecordAfterRows(int32_t rows) override;
  std::string GetDesc() override;
  std::string GetBadFileName() override;
  TStringList TakeWarnings() override;
  std::string_view RecordFault() override;
  int32_t SurplusCount() override;
  std::string_view SurplusValue(int32_t index) override;
  int32_t LeftOutRecordCount() override;
  std::string NoColumnsReason() override;

 protected:
  explicit TFilterDataReader(TDataReader* dataReader) : FDataReader(dataReader) {}
  TDataReader* FDataReader;
};

// Presents the wrapped reader's columns listed in a column list: entry i is
// the decimal text of the wrapped column shown as column i. The list belongs
// to the caller and must outlive the decorator.
class TPartColumnDataReader : public TFilterDataReader {
 public:
  TPartColumnDataReader(TDataReader* dataReader, const TStringList* columns);
  std::string ColumnName(int32_t index) override;
  std::string_view ColumnValue(int32_t index) override;
  std::string_view FilteredValue(int32_t index) override;
  bool ColumnDate(int32_t index, double& value) override;
  bool ColumnIsNull(int32_t index) override;
  bool ColumnIsAbsent(int32_t index) override;
  int32_t ColumnCount() override;

 private:
  // The wrapped column of entry index: EListError when outside the list,
  // EConvertError when the entry is not a number.
  int32_t SourceColumn(int32_t index) const;
  const TStringList* FColumns;
};

// Owns the one current TPartColumnDataReader; each CreateReader frees the
// previous one.
class TPartColumnDataReaderAdapter : public TObject {
 public:
  TPartColumnDataReader* CreateReader(TDataReader* dataReader, const TStringList* columns);
  TPartColumnDataReader* Reader() const { return FReader.get(); }

 private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};
