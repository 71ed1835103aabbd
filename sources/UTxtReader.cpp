/*
 * Reads delimited text record by record. Open sets up the block reader and the field parser, then
 * calls Next, which leaves the first record current. Next takes physical lines, from the replay
 * buffer while it has unread ones and else from the file, feeds them to the parser and ends each
 * record in CompleteRecord, which also turns a header into column names. When a joined record does
 * not close, GiveUpJoining cuts it back to its first line and queues the rest for replay. Field
 * values are views into the parser's text, so copy them before calling Next again.
 */
#include "sources/UTxtReader.h"

#include <algorithm>
#include <climits>

#include "core/UException.h"
#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"

namespace {

// Blank means that no byte is above 0x20, so an empty text is blank, and so is a line of tabs
// alone even when the tab is the delimiter.
bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) > 0x20) return false;
  return true;
}

const char* const kAccessLogMask = "dd/mon/yyyy:hh24:mi:ss TZR";

}  // namespace

TTxtReader::TTxtReader() = default;

TTxtReader::~TTxtReader() = default;

int32_t TTxtReader::RecNo() { return int32_t(FRecordCount - (HasHeader() ? 1 : 0)); }

std::string TTxtReader::PositionText() { return " Line " + std::to_string(FRecordCount); }

int64_t TTxtReader::CalcStartOffset() {
  if (FStartRow <= 1) return 0;
  return FBlockReader->LineStartOffset(FStartRow);
}

void TTxtReader::ResetRecordState() {
  FReplay.clear();
  FReplayLines.clear();
  FReplayIndex = 0;
  FReplaySingles = false;
  FLastFromReplay = false;
  FRecordCount = 0;
  FEof = false;
  FBracketChars.clear();
  FFault.clear();
  FInvalidAt = -1;
}

void TTxtReader::Open() {
  LogFileInfo();
  FBlockReader.reset();
  FBlockReader = std::make_unique<TBlockTextReader>(FFileName);
  FBlockReader->SetEncodingName(FEncodingName);
  FStartOffset = CalcStartOffset();
  FBlockReader->SetStartPosition(FStartOffset);
  FBlockReader->SetReadLimit(FReadLimit);
  if (FReadLimit > 0 && FHeaderReadLimit > FReadLimit)
    FBlockReader->SetFirstLineLimit(WideHeaderReadLimit(FFileName, FBlockReader->EncodingName(), FStartRow, FDelimiter,
                                                        FQuoteChar, FReadLimit, FHeaderReadLimit));
  FLineParser.SetDelimiter(FDelimiter);
  FLineParser.SetQuoteChar(FQuoteChar);
  ResetRecordState();
  // With no column names CompleteRecord skips the surplus check, so a first record without a
  // header may have any number of fields and then makes the columns below.
  FColumnNames.clear();
  FNamedColumns = 0;
  Next();
  if (FColumnNames.empty()) {
    // FPaddedCount covers a count given by SetColumnCount: with 5 expected and a first record of 3
    // names, two blank names are added and become field4 and field5.
    for (size_t i = 0; i < FPaddedCount; ++i)
      FColumnNames.emplace_back(i < FLineParser.FieldCount() ? FLineParser.Field(i) : std::string_view());
    NameTrailingColumns();
  }
  // A record need not fill the unnamed columns (a line without the trailing
  // delimiter is whole).
  if (FExpectedColumns == 0 || FExpectedColumns == 1) FExpectedColumns = int32_t(FNamedColumns);
}

void TTxtReader::NameTrailingColumns() {
  // For id,,w,, the count of names stops at 3, so FNamedColumns is 3 and the columns are id,
  // field2, w, field4 and field5. If every name is blank, it is 0 and all of them are made up.
  size_t named = FColumnNames.size();
  while (named > 0 && IsBlankLine(FColumnNames[named - 1])) --named;
  FNamedColumns = named;
  // A blank name between names (id,,w) is named as those after the last one.
  for (size_t i = 0; i < FColumnNames.size(); ++i)
    if (i >= named || IsBlankLine(FColumnNames[i])) FColumnNames[i] = UnnamedColumnName(i);
}

void TTxtReader::Close() {
  FBlockReader.reset();
  // The expected count came from SetColumnCount or from the records of this file, so set it again
  // before the next Open; at 0 the next file's first record decides.
  FExpectedColumns = 0;
}

void TTxtReader::GotoIndex(int32_t index) {
  if (!FBlockReader) throw Exception("The file is not open: " + FFileName);
  FBlockReader->Reset();
  ResetRecordState();
  while (RecNo() < index && !FEof) Next();
}

bool TTxtReader::HasNext() { return !FEof; }

// Next calls this for lines read before any record is complete, so the first line that is not
// blank settles it for the lines after it. The text between the first [ and the next ] must be a
// time in the access log mask; empty brackets do not count.
void TTxtReader::DecideBracketQuoting(std::string_view line) {
  FBracketChars.clear();
  size_t open = line.find('[');
  if (open == std::string_view::npos) return;
  size_t close = line.find(']', open + 1);
  if (close == std::string_view::npos || close == open + 1) return;
  if (FDateDetector.Detect(line.substr(open + 1, close - open - 1)) == kAccessLogMask) FBracketChars = "[]";
}

// Only the first [ and the first ] of a line become the quote character, so a space delimiter
// inside a bracketed time splits nothing. An unchanged line comes back with the same data pointer,
// which Next tests before it splits in place; a changed one lies in FScratch until the next call.
std::string_view TTxtReader::ApplyBracketQuoting(std::string_view line) {
  if (FBracketChars.empty() || FQuoteChar == 0) return line;
  size_t open = line.find('[');
  size_t close = line.find(']');
  if (open == std::string_view::npos && close == std::string_view::npos) return line;
  std::string quote = CodePointToUtf8(FQuoteChar);
  FScratch.assign(line);
  if (open != std::string_view::npos) FScratch.replace(open, 1, quote);
  close = FScratch.find(']');
  if (close != std::string::npos) FScratch.replace(close, 1, quote);
  return FScratch;
}

bool TTxtReader::CompleteRecord(bool pad) {
  FLineParser.FinishRecord();
  size_t count = FLineParser.FieldCount();
  FPaddedCount = count;
  if (pad && FExpectedColumns > 0 && count < size_t(FExpectedColumns)) FPaddedCount = size_t(FExpectedColumns);
  ++FRecordCount;
  if (HasHeader() && FRecordCount == 1) {
    FColumnNames.clear();
    for (size_t i = 0; i < count; ++i) FColumnNames.emplace_back(FLineParser.Field(i));
    // The header's width replaces a count set from outside: a header of 4 fields makes 4 expected
    // even after SetColumnCount(6). Multi-line joining then works to this number.
    FExpectedColumns = int32_t(count);
    NameTrailingColumns();  // also when GotoIndex reads the header again
    FPaddedCount = 0;
    FInvalidAt = -1;
    return false;
  }
  // Without a header the first record makes the columns (Open).
  if (count > FColumnNames.size() && !FColumnNames.empty()) [[unlikely]]
    CheckSurplusFields(count, FColumnNames.size());
  // Comes last, so a record with both faults reports the encoding.
  if (FInvalidAt >= 0) [[unlikely]] RefuseInvalidBytes();
  return true;
}

void TTxtReader::RefuseInvalidBytes() {
  // The file has shown UTF-8 beyond ASCII before: these bytes are no text
  // of it, and no reading of them can be told.
  FFault = "Line " + std::to_string(FInvalidLine) + " of file \"" + FFileName +
           "\" holds bytes that are not valid UTF-8 (at byte offset " + std::to_string(FInvalidAt) +
           "), while the file's text before them is UTF-8: its encoding cannot be told, and the row is not "
           "imported. Choose the file's encoding instead of \"Auto Detect\".";
  FInvalidAt = -1;
}

// Blank surplus fields pass; the first one with text raises the fault, with the full count. With 3
// columns, a,b,c,,x is reported as 5 fields.
void TTxtReader::CheckSurplusFields(size_t count, size_t columns) {
  for (size_t i = columns; i < count; ++i) {
    if (IsBlankLine(FLineParser.Field(i))) continue;
    FFault = "Line " + std::to_string(FRecordLine) + " of file \"" + FFileName + "\" has " + std::to_string(count) +
             " fields, more than the " + std::to_string(columns) + " columns.";
    return;
  }
}

std::string_view TTxtReader::RecordFault() { return FFault; }

int32_t TTxtReader::SurplusCount() {
  if (FFault.empty()) return 0;
  const size_t count = FLineParser.FieldCount(), columns = FColumnNames.size();
  return count > columns ? int32_t(count - columns) : 0;
}

std::string_view TTxtReader::SurplusValue(int32_t index) {
  if (index < 0 || index >= SurplusCount()) RaiseListIndexError(index);
  return FLineParser.Field(FColumnNames.size() + size_t(index));
}

namespace {

std::string_view BreakText(uint8_t kind) {
  switch (kind) {
    case 1: return "\n";
    case 2: return "\r";
    case 3: return "\r\n";
    default: return std::string_view();
  }
}

uint8_t BreakKind(std::string_view text) {
  if (text.size() == 2) return 3;
  if (text.size() == 1) return text[0] == '\n' ? 1 : 2;
  return 0;
}

}  // namespace

bool TTxtReader::HasMoreLines() {
  return FReplayIndex < FReplayLines.size() || (FBlockReader && FBlockReader->HasMoreLines());
}

void TTxtReader::ReadPhysicalLine(std::string_view& line, uint8_t& lineBreak) {
  if (FReplayIndex < FReplayLines.size()) {
    const TLineRef& ref = FReplayLines[FReplayIndex++];
    line = std::string_view(FReplay.data() + ref.Offset, ref.Length);
    lineBreak = ref.Break;
    FLineNo = ref.Line;
    FLastFromReplay = true;
    return;
  }
  FLastFromReplay = false;
  FReplaySingles = false;
  // The used-up replay is cleared only now, when the next line comes from the file: the record
  // before may have been split in place inside FReplay, with its fields pointing there.
  if (!FReplayLines.empty()) {
    FReplayLines.clear();
    FReplay.clear();
    FReplayIndex = 0;
  }
  FBlockReader->ReadLine();
  FLineNo = std::max<int64_t>(FStartRow, 1) - 1 + FBlockReader->LinesRead();
  line = FBlockReader->CurrentLine();
  lineBreak = BreakKind(FBlockReader->CurrentLineBreak());
  if (FBlockReader->CurrentLineInvalidAt() >= 0 && FInvalidAt < 0) [[unlikely]] {
    FInvalidAt = FBlockReader->CurrentLineInvalidAt();
    FInvalidLine = FLineNo;
  }
}

void TTxtReader::KeepLine(std::string_view line, uint8_t lineBreak) {
  FKeptLines.push_back({FKept.size(), line.size(), FLineNo, lineBreak});
  FKept.append(line);
}

void TTxtReader::GiveUpJoining(bool singles) {
  const std::string record = "Record " + std::to_string(FRecordCount + 1 - (HasHeader() ? 1 : 0)) + " of " + FFileName;
  if (singles)
    TLog::GetGlobalLogger().DataError(record + " does not end among the lines read again after an unclosed quote; it "
                                  "and the lines after it are read as single lines");
  else
    TLog::GetGlobalLogger().DataError(record + " goes on for more than " + std::to_string(FMaxRecordBytes) +
                                  " bytes (an unclosed quote?); it is read as a single line");
  // The record ends with its first line; the lines after it are read again
  // as records of their own.
  FLineParser.Restore(FFirstLineMark);
  std::string replay;
  std::vector<TLineRef> refs;
  for (const TLineRef& r : FKeptLines) {
    refs.push_back({replay.size(), r.Length, r.Line, r.Break});
    replay.append(FKept, r.Offset, r.Length);
  }
  for (size_t k = FReplayIndex; k < FReplayLines.size(); ++k) {
    const TLineRef& r = FReplayLines[k];
    refs.push_back({replay.size(), r.Length, r.Line, r.Break});
    replay.append(FReplay, r.Offset, r.Length);
  }
  FReplay.swap(replay);
  FReplayLines.swap(refs);
  FReplayIndex = 0;
  FReplaySingles = singles;
  FKept.clear();
  FKeptLines.clear();
}

void TTxtReader::Next() {
  if (!FFault.empty()) FFault.clear();
  FInvalidAt = -1;
  if (!HasMoreLines()) {
    FEof = true;
    ++FRecordCount;
    FPaddedCount = 0;
    return;
  }
  FLineParser.BeginRecord();
  FKept.clear();
  FKeptLines.clear();
  FPaddedCount = 0;
  bool isNew = true;
  bool fromReplay = false;  // the record's first line is one read again
  uint8_t lastBreak = 0;
  while (HasMoreLines()) {
    std::string_view line;
    uint8_t lineBreak = 0;
    ReadPhysicalLine(line, lineBreak);
    if (FRecordCount == 0 && isNew) DecideBracketQuoting(line);
    if (IsBlankLine(line)) {
      if (!isNew && FLineParser.InQuotedField()) {
        // Blank lines inside a quoted value are part of it.
        FLineParser.AppendText(BreakText(lastBreak));
        FLineParser.AppendText(line);
        KeepLine(line, lineBreak);
        lastBreak = lineBreak;
      }
      if (!HasMoreLines()) {
        // The last record of the file.
        if (!isNew && CompleteRecord(!FLineParser.InQuotedField())) return;
        FEof = true;
        ++FRecordCount;
        FPaddedCount = 0;
        return;
      }
      // The size is tested here too, as a run of blank lines in an open quote does not reach the
      // test below.
      if (!isNew && FLineParser.TextSize() > FMaxRecordBytes) {
        GiveUpJoining(fromReplay);
        if (CompleteRecord(true)) return;
        FLineParser.BeginRecord();
        isNew = true;
      }
      continue;
    }
    // The line is kept as read, with its brackets, because a replay passes it through
    // ApplyBracketQuoting again.
    std::string_view raw = line;
    line = ApplyBracketQuoting(line);
    bool first = isNew;
    if (isNew) {
      fromReplay = FLastFromReplay;
      FRecordLine = FLineNo;
      // A line of its own is split where it stands (the line is ours).
      if (line.data() == raw.data()) {
        FLineParser.BeginRecordInPlace(const_cast<char*>(line.data()), line.size());
      } else {
        FLineParser.BeginRecord();
        FLineParser.AppendText(line);
      }
      isNew = false;
    } else {
      // Outside a quote the lines join with nothing between them: with 3 columns expected, a,b
      // followed by ,c gives a, b and c, while a,b followed by c,d gives a, bc and d.
      if (FLineParser.InQuotedField()) FLineParser.AppendText(BreakText(lastBreak));
      FLineParser.AppendText(line);
    }
    lastBreak = lineBreak;
    bool goesOn = false;
    // Without MultiLine each line that is not blank ends its record, open quote or not. With it,
    // an open quote goes on even at the last line, where the loop ends and the record is completed
    // unpadded below; a short record goes on only if a further line exists.
    if (FMultiLine) {
      if (FLineParser.InQuotedField())
        goesOn = true;
      else if (FExpectedColumns > 0 && FLineParser.PendingFieldCount() < size_t(FExpectedColumns) &&
               HasMoreLines())
        goesOn = true;
    }
    if (goesOn && FLastFromReplay && FReplaySingles) goesOn = false;
    if (goesOn) {
      if (first) {
        FFirstLineMark = FLineParser.Mark();
        FLineParser.DetachText();  // the next ReadLine may reuse the line's memory
      } else
        KeepLine(raw, lineBreak);
      // A record that starts among lines read again ends with them.
      const bool pastReplay = fromReplay && FReplayIndex >= FReplayLines.size();
      if (!pastReplay && FLineParser.TextSize() <= FMaxRecordBytes) continue;
      GiveUpJoining(fromReplay);
    }
    if (CompleteRecord(true)) return;
    // That was the header: the first data record starts new.
    FLineParser.BeginRecord();
    FKept.clear();
    FKeptLines.clear();
    isNew = true;
    if (!HasMoreLines()) {
      FEof = true;
      return;
    }
  }
  // The lines ran out inside an open quoted field: the record as it reads.
  if (!isNew) {
    if (CompleteRecord(false)) return;
    FEof = true;
  }
}

std::string TTxtReader::ColumnName(int32_t index) {
  if (index < 0 || size_t(index) >= FColumnNames.size()) RaiseListIndexError(index);
  return FColumnNames[size_t(index)];
}

// A first record id,w,, without a header makes 4 columns but, with no count set, expects 2. For
// the record 1,2 the indexes 2 and 3 then give empty text, while 4 is logged and raises.
std::string_view TTxtReader::ColumnValue(int32_t index) {
  if (index >= 0 && size_t(index) < FPaddedCount) {
    return size_t(index) < FLineParser.FieldCount() ? FLineParser.Field(size_t(index)) : std::string_view();
  }
  // Every column the reader names has a value, also when the column count
  // it was given is below the first record's.
  if (index >= FExpectedColumns && index >= 0 && size_t(index) < FColumnNames.size()) return std::string_view();
  if (index < 0 || index >= FExpectedColumns) {
    TLog::GetGlobalLogger().Error("Out of index, TTxtReader.ColumnValue, ColumnCount: " +
                                  std::to_string(FExpectedColumns) + ", column: " + std::to_string(index));
    throw Exception("Read Data, Out of index: " + std::to_string(index));
  }
  // Past the last record (a sample that ends before the lines counted)
  // every value is empty; that is no news worth a line per value.
  if (!FEof)
    TLog::GetGlobalLogger().Debug("DataList.Count: " + std::to_string(FPaddedCount) +
                                  ", ColumnCount: " + std::to_string(FExpectedColumns) +
                                  ", column: " + std::to_string(index));
  return std::string_view();
}

// Applies to the columns after the last name alone. With the header id,w, the record 1,2, has
// column 2 absent, while 1,2,x has a value there.
bool TTxtReader::ColumnIsAbsent(int32_t index) {
  if (index < 0 || size_t(index) < FNamedColumns || size_t(index) >= FColumnNames.size()) return false;
  return size_t(index) >= FLineParser.FieldCount() || FLineParser.Field(size_t(index)).empty();
}

int32_t TTxtReader::RowCount() {
  // Goes by lines, not records, so a record joined from several lines counts once for each: 100
  // lines, start row 3 and a header give 100 - 3 - 1 + 1 = 97.
  int64_t rows = FLineCount - std::max<int32_t>(FStartRow, 1) - (HasHeader() ? 1 : 0) + 1;
  return int32_t(std::clamp<int64_t>(rows, 0, INT32_MAX));
}

int32_t TTxtReader::ColumnCount() { return int32_t(FColumnNames.size()); }

bool TTxtReader::NeedLogFilePreview() { return false; }

TStringList TTxtReader::TakeWarnings() { return FBlockReader ? FBlockReader->TakeNotices() : TStringList(); }
namespace {

// The fields of the first line of a sample: how many, and whether the
// sample cut the line.
struct TSampledLine {
  size_t Fields = 0;
  bool Cut = false;
};

TSampledLine SampleFirstLine(const std::string& fileName, std::string_view encodingName, int64_t offset,
                             char32_t delimiter, char32_t quote, int64_t sampleBytes) {
  TBlockTextReader reader(fileName);
  reader.SetEncodingName(encodingName);
  reader.SetStartPosition(offset);
  reader.SetReadLimit(sampleBytes);
  TSampledLine sampled;
  if (!reader.HasMoreLines()) return sampled;
  reader.ReadLine();
  sampled.Cut = reader.CurrentLineBreak().empty() && reader.ReadLimitReached();
  TLineTextParser parser;
  parser.SetDelimiter(delimiter);
  parser.SetQuoteChar(quote);
  parser.SetText(reader.CurrentLine());
  parser.Split();
  sampled.Fields = parser.Fields().size();
  return sampled;
}

}  // namespace

int64_t WideHeaderReadLimit(const std::string& fileName, std::string_view encodingName, int32_t startRow,
                            char32_t delimiter, char32_t quote, int64_t sampleBytes, int64_t mostBytes) {
  if (sampleBytes <= 0 || mostBytes <= sampleBytes) return 0;
  TBlockTextReader reader(fileName);
  reader.SetEncodingName(encodingName);
  const int64_t start = startRow > 1 ? reader.LineStartOffset(startRow) : 0;
  reader.SetStartPosition(start);
  const int64_t end = reader.FirstLineEnd(mostBytes);
  // A negative end means no line end within mostBytes, a line within the sample needs no wider
  // limit, and a line that ends the file has nothing below it to compare with.
  if (end < 0 || end - start <= sampleBytes || end >= reader.FileSize()) return 0;
  const std::string encoding = reader.EncodingName();
  const TSampledLine header = SampleFirstLine(fileName, encoding, start, delimiter, quote, sampleBytes);
  // Both samples have the same size: if 1,000 bytes of a 5,000-byte header hold 120 fields, a row
  // with 300 in its sample gives mostBytes, and a whole row of 3 gives 0.
  const TSampledLine below = SampleFirstLine(fileName, encoding, end, delimiter, quote, sampleBytes);
  return below.Cut || below.Fields >= header.Fields ? mostBytes : 0;
}
