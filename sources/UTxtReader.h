#pragma once
// The row reader of delimited text (CSV, TXT, TSV and the like).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UDateFormatDetector.h"
#include "core/UStringList.h"
#include "sources/UBlockTextReader.h"
#include "sources/UFileReader.h"
#include "sources/ULineTextParser.h"

// Reads physical lines, skips blank ones, joins the lines of a record when
// MultiLine is on (while a quoted field is open, or while the record has
// fewer fields than expected), takes the column names from the header or the
// first record and pads short records with empty fields.
//
// With MultiLine on, a line break inside a quoted field stays in the value as
// it stands in the file.
//
// A record with a non-empty field beyond the columns (an unquoted delimiter
// in a value shifts the row) is a bad row: RecordFault names its line and
// counts, SurplusValue gives the fields beyond the columns. Empty fields
// there (a trailing delimiter) are no fault. So is a record with bytes that
// are not valid UTF-8 in a file "Auto Detect" reads as UTF-8 for what it
// showed before them.
//
// A header (or, without one, a first record) that ends with a delimiter has
// fields that name nothing after its last name: each becomes a column named
// "field" + its number from 1 (UnnamedColumnName), so that a value there is
// kept. A record whose field there is empty or missing holds nothing for
// that column (ColumnIsAbsent): its document gets no such field. A blank
// name between names is named the same way, and its column is an ordinary
// one.
class TTxtReader : public TFileReader {
 public:
  TTxtReader();
  ~TTxtReader() override;

  void SetEncodingName(std::string_view name) { FEncodingName = std::string(name); }
  void SetStartRow(int32_t row) { FStartRow = row; }
  void SetMultiLine(bool value) { FMultiLine = value; }
  // Code points; 0 means none.
  void SetDelimiter(char32_t delimiter) { FDelimiter = delimiter; }
  void SetQuoteChar(char32_t quote) { FQuoteChar = quote; }
  // The number of fields a record must have; 0 and 1: the first record decides.
  void SetColumnCount(int32_t count) { FExpectedColumns = count; }
  // How long a record of several lines may grow before the reader takes its
  // opening quote for a stray one: the record is then its first line alone
  // and the lines after it are read again as records (an error line says so).
  void SetMaxRecordBytes(size_t bytes) { FMaxRecordBytes = bytes; }
  static constexpr size_t DefaultMaxRecordBytes = 16 * 1024 * 1024;
  // Reads at most this many bytes from the start row on (0: the whole file):
  // a sample of a file whose lines may be huge. Set before Open.
  void SetReadLimit(int64_t bytes) { FReadLimit = bytes; }
  int64_t ReadLimit() const { return FReadLimit; }
  // With a read limit: a first line (the header, or the record that names
  // the columns) longer than the limit is read whole when it ends within so
  // many bytes and the row below it is as wide as its part within the limit
  // (WideHeaderReadLimit), and the limit then counts from its end, so that a
  // sample names every column of a wide header. 0: the limit alone. Set
  // before Open.
  void SetHeaderReadLimit(int64_t bytes) { FHeaderReadLimit = bytes; }

  int32_t RecNo() override;
  // " Line " + the records completed, the header included.
  std::string PositionText() override;
  void Open() override;
  void Close() override;
  void GotoIndex(int32_t index) override;
  bool HasNext() override;
  void Next() override;
  std::string ColumnName(int32_t index) override;
  std::string_view ColumnValue(int32_t index) override;
  bool ColumnIsAbsent(int32_t index) override;
  int32_t RowCount() override;
  int32_t ColumnCount() override;
  bool NeedLogFilePreview() override;
  std::string_view RecordFault() override;
  // What the reading said of the file's encoding (Auto Detect turning to
  // Windows-1252), one line each.
  TStringList TakeWarnings() override;
  int32_t SurplusCount() override;
  std::string_view SurplusValue(int32_t index) override;

  const std::string& EncodingName() const { return FEncodingName; }
  int32_t StartRow() const { return FStartRow; }
  bool MultiLine() const { return FMultiLine; }
  char32_t Delimiter() const { return FDelimiter; }
  char32_t QuoteChar() const { return FQuoteChar; }
  int32_t ExpectedColumns() const { return FExpectedColumns; }
  int64_t RecordCount() const { return FRecordCount; }
  int64_t StartOffset() const { return FStartOffset; }
  bool Eof() const { return FEof; }
  const std::string& BracketChars() const { return FBracketChars; }
  const TStringList& ColumnNames() const { return FColumnNames; }
  // Fields of the current record, padding not counted.
  size_t DataCount() const { return FLineParser.FieldCount(); }
  // The physical line (1-based, in the file) on which the current record starts.
  int64_t RecordLine() const { return FRecordLine; }
  // The columns up to the header's last name; the ones after them are unnamed.
  size_t NamedColumns() const { return FNamedColumns; }
  // The name of an unnamed column at the 0-based index.
  static std::string UnnamedColumnName(size_t index) { return ::UnnamedColumnName(index); }

 private:
  int64_t CalcStartOffset();
  // Back to before the first record: no replay, no records read.
  void ResetRecordState();
  void DecideBracketQuoting(std::string_view line);
  std::string_view ApplyBracketQuoting(std::string_view line);
  // The record just split is complete: the header or the current record.
  // Returns true when it is the current record.
  bool CompleteRecord(bool pad);
  // The column names end with their last name that is not blank; the blank
  // ones after it, and those between names, get UnnamedColumnName.
  void NameTrailingColumns();
  // A data record with more fields than the columns: FFault says so when a
  // field beyond them is not blank.
  void CheckSurplusFields(size_t count, size_t columns);
  struct TLineRef {
    size_t Offset;
    size_t Length;
    int64_t Line;   // the physical line
    uint8_t Break;  // 0 none, 1 LF, 2 CR, 3 CR LF
  };
  bool HasMoreLines();
  void ReadPhysicalLine(std::string_view& line, uint8_t& lineBreak);
  void KeepLine(std::string_view line, uint8_t lineBreak);
  int64_t FLineNo = 0;       // the physical line read last
  int64_t FRecordLine = 0;   // the physical line the current record starts on
  std::string FFault;        // why the current record is a bad row, or empty
  // A byte of the current record that is not valid in the encoding "Auto
  // Detect" chose (TBlockTextReader::CurrentLineInvalidAt): its file offset
  // and line; -1 for none.
  int64_t FInvalidAt = -1;
  int64_t FInvalidLine = 0;
  void RefuseInvalidBytes();
  // The record being joined becomes its first line; the lines after it are
  // read again. Lines read again may join each other but never lines beyond
  // them; when a record among them fails that way too (singles), the rest
  // of them are read as single lines, so every line is joined at most twice.
  void GiveUpJoining(bool singles);

  std::unique_ptr<TBlockTextReader> FBlockReader;
  TLineTextParser FLineParser;
  std::string FEncodingName;
  int32_t FStartRow = 1;
  TStringList FColumnNames;
  size_t FNamedColumns = 0;
  char32_t FDelimiter = 0;
  char32_t FQuoteChar = 0;
  bool FMultiLine = false;
  int32_t FExpectedColumns = 0;
  bool FEof = true;
  int64_t FRecordCount = 0;
  int64_t FStartOffset = 0;
  std::string FBracketChars;
  TDateFormatDetector FDateDetector;
  size_t FPaddedCount = 0;   // fields of the current record with padding
  std::string FScratch;      // a line with its brackets turned into quotes
  size_t FMaxRecordBytes = DefaultMaxRecordBytes;
  int64_t FReadLimit = 0;
  int64_t FHeaderReadLimit = 0;
  // Where the split stood after the first line of the record being joined,
  // and the lines after it, as read.
  TLineTextParser::TMark FFirstLineMark{};
  std::string FKept;
  std::vector<TLineRef> FKeptLines;
  // Lines to read again before the file goes on.
  std::string FReplay;
  std::vector<TLineRef> FReplayLines;
  size_t FReplayIndex = 0;
  bool FReplaySingles = false;   // lines read again are records of their own
  bool FLastFromReplay = false;  // the line just read came from the replay
};

// How far a sample of sampleBytes from the 1-based line startRow on reads
// that line (TBlockTextReader::SetFirstLineLimit): mostBytes when the line
// is longer than the sample, ends within mostBytes, and the line below it
// has at least as many fields as the line's part within the sample, or is
// itself longer than the sample: a header of more columns than the sample
// holds. Else 0: a huge line over narrow rows (a JSON document picked as
// text) stays cut at the sample.
int64_t WideHeaderReadLimit(const std::string& fileName, std::string_view encodingName, int32_t startRow,
                            char32_t delimiter, char32_t quote, int64_t sampleBytes, int64_t mostBytes);
