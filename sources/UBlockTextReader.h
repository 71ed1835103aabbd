#pragma once
// Line-by-line reading of text files of any size and encoding, fast line
// counting, and the small text-file helpers of the preview views and logs.
//
// Encoding names: "Auto Detect" (the byte-order mark decides; without one
// UTF-16 when the first bytes hold its zero bytes, else the file's first
// byte beyond ASCII: "Ansi" when it is not valid UTF-8, else UTF-8; see
// TBlockTextReader for a head of ASCII alone), "Ansi"
// (Windows-1252), "UTF-8", "Unicode" (UTF-16 LE),
// "Unicode Big Endian"; any other name is tried as a code page name of iconv
// ("CP1251", "SHIFT_JIS"), and read as Windows-1252 when iconv does not know it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UObject.h"
#include "core/UStringList.h"

class TTextDecoder;
class TUtf8Decoder;

// Hands out the physical lines of a file as UTF-8, decoding one block of
// 4 MiB at a time. Lines end at CR, LF or CR LF; a break at the very end of
// the file adds no empty line. Only a byte-order mark at the start of the
// file is skipped. Invalid byte sequences decode to U+FFFD.
//
// A file "Auto Detect" takes for UTF-8 from a head of ASCII alone is decided
// by its first byte beyond ASCII: a byte that is not valid UTF-8 there turns
// the reader to Windows-1252 ("Ansi"; the text before, ASCII, reads the same
// in both), and TakeNotices says so. Once the file has shown UTF-8 beyond
// ASCII, a byte that is not valid UTF-8 is no character of it:
// CurrentLineInvalidAt names it.
class TBlockTextReader : public TObject {
 public:
  static constexpr size_t BlockSize = 4194304;

  // Opens the file; raises EFOpenError when it cannot be opened.
  explicit TBlockTextReader(const std::string& fileName);
  ~TBlockTextReader() override;

  // Empty or "Auto Detect": the byte-order mark decides, else the file's head
  // (DetectTextFileCharset).
  void SetEncodingName(std::string_view name);
  // The byte offset at which reading starts and to which Reset returns.
  void SetStartPosition(int64_t offset);
  // Reads at most this many bytes of the file from the start position on
  // (0: no limit): the text ends there as if the file did, at the last whole
  // character before the limit. Keeps a sample of a file with huge lines
  // small.
  void SetReadLimit(int64_t bytes);
  // With a read limit: the first line from the start position is read whole
  // when it ends within this many bytes (else cut there), and the limit
  // counts from its end, so that a sample holds a long first line (a header)
  // and the lines after it. 0: the limit counts from the start position.
  void SetFirstLineLimit(int64_t bytes);
  // The limit ended the text before the end of the file.
  bool ReadLimitReached() const { return FReadEnd < FFileSize && FRawPos >= FReadEnd && FRawLen == 0; }
  void Reset();
  bool HasMoreLines();
  // The next line becomes CurrentLine (empty past the last line).
  void ReadLine();

  // Valid until the next ReadLine or Reset (HasMoreLines keeps it valid).
  std::string_view CurrentLine() const { return FCurrentLine; }
  // The break that ended the current line as it stands in the file
  // ("\r\n", "\n", "\r"; empty for a last line without one).
  std::string_view CurrentLineBreak() const { return FCurrentBreak; }
  int64_t LinesRead() const { return FLinesRead; }
  // False while "Auto Detect" reads a head of ASCII alone as UTF-8 and the
  // first byte beyond ASCII is still to come.
  bool EncodingDecided() const { return FUtf8Settled || !FAutoDecoder; }
  // Under "Auto Detect" read as UTF-8: the file offset of the first byte of
  // the current line that is not valid UTF-8 (read as U+FFFD), -1 for none.
  int64_t CurrentLineInvalidAt() const { return FCurrentInvalidAt; }
  // What the reader said of the file's encoding since the last call (the
  // turn to Windows-1252), one line each.
  TStringList TakeNotices();
  const std::string& EncodingName() const { return FEncodingName; }
  const std::string& BomBytes() const { return FBomBytes; }
  const std::string& FileName() const { return FFileName; }
  int64_t FileSize() const { return FFileSize; }
  int64_t StartPosition() const { return FStartPosition; }

  // The byte offset at which physical line `line` (1-based) starts in this
  // reader's encoding, the byte-order mark included; the file size when the
  // file has fewer lines.
  int64_t LineStartOffset(int64_t line);
  // The offset after the break that ends the line at the start position,
  // looked for within maxBytes of it; -1 when the line goes on beyond them.
  int64_t FirstLineEnd(int64_t maxBytes);

 private:
  // The offset after the `lines`-th line break from `pos` on, in this
  // reader's encoding; -1 when the text before `end` holds fewer breaks.
  int64_t OffsetAfterBreaks(int64_t pos, int64_t lines, int64_t end);
  bool LoadMore();  // decodes the next block; false at the end of the file
  void TurnToAnsi(int64_t offset, unsigned char byte);
  void CountUndecidedBreaks(const char* bytes, size_t n);
  // The invalid spots before lineEnd (in FText) belong to the current line.
  void TakeInvalidSpots(size_t lineEnd);
  size_t FindBreak(char c, size_t& cache);
  size_t FindLineBreak();

  std::string FFileName;
  int FFile = -1;
  int64_t FFileSize = 0;
  int64_t FStartPosition = 0;
  int64_t FRawPos = 0;  // next byte of the file to decode
  int64_t FReadLimit = 0;  // 0: none
  int64_t FReadEnd = 0;    // the file size, or where the limit ends reading
  int64_t FFirstLineLimit = 0;
  // Where the limit ends reading, found once for a start position.
  int64_t FLimitEndFrom = -1;
  int64_t FLimitEnd = 0;
  std::string FEncodingName;
  std::string FBomBytes;
  std::unique_ptr<TTextDecoder> FDecoder;
  // "Auto Detect" read as UTF-8: the decoder (in FDecoder), and whether the
  // file has shown UTF-8 beyond ASCII (or was decided from its head).
  TUtf8Decoder* FAutoDecoder = nullptr;
  bool FUtf8Settled = true;
  // Line breaks decoded while the encoding is undecided (from the file's
  // start), so that the byte that decides is named by its line.
  int64_t FUndecidedBreaks = 0;
  bool FUndecidedAfterCR = false;
  std::vector<std::pair<size_t, int64_t>> FInvalidSpots;  // FText offset, file offset
  size_t FSpotIndex = 0;  // the spots before it belong to lines returned
  int64_t FCurrentInvalidAt = -1;
  TStringList FNotices;

  std::unique_ptr<char[]> FRawBuf;  // raw bytes of the block being decoded
  size_t FRawLen = 0;               // bytes carried over to the next block
  std::string FText;   // decoded lines, from FPos on not yet returned
  std::string FSpare;  // the previous block, which may hold the current line
  size_t FPos = 0;
  size_t FNextLF = 0, FNextCR = 0;  // next break at or after FPos, or how far scanned
  size_t FScanned = 0;              // no break from FPos up to here
  bool FSkipLF = false;             // the last line ended with CR at the end of FText
  bool FReportedInvalid = false;    // invalid bytes are logged once per reader
  std::string_view FCurrentLine;
  std::string_view FCurrentBreak;
  int64_t FLinesRead = 0;
};

// Counts the lines of a file from its raw bytes, split as TBlockTextReader
// splits them: CR, LF and CR LF (in the file's encoding) each end a line; a
// last line without a break counts, a final break adds none.
class TTxtFileLineCounter : public TObject {
 public:
  explicit TTxtFileLineCounter(std::string fileName) : FFileName(std::move(fileName)) {}
  // 0 when the file cannot be read.
  static int64_t CountLines(const std::string& fileName);
  // False when the file cannot be opened or read.
  static bool TryCountLines(const std::string& fileName, int64_t& count);
  int64_t Execute();

 private:
  std::string FFileName;
};

// CountLines bracketed by the debug-output strings "CountFileLine Start " and
// "CountFileLine  Done " + file name.
int64_t CountFileLine(const std::string& fileName);
bool TryCountFileLine(const std::string& fileName, int64_t& count);

// The encoding "Auto Detect" reads a file in: the byte-order mark's, else
// UTF-16 by its zero bytes, else "Ansi" when the first byte beyond ASCII in
// the first 64 KiB is not valid UTF-8, else "UTF-8". Raises EFOpenError.
std::string DetectTextFileCharset(const std::string& fileName);
// What "Auto Detect" says when it reads the file as Windows-1252: the notice
// naming the byte that decided by its line and offset, in the head or after
// it (read up to byteLimit bytes, 0 for the whole file, and no further than
// its first byte beyond ASCII); empty when it reads the file otherwise.
std::string AutoDetectAnsiNotice(const std::string& fileName, int64_t byteLimit = 0);

// Up to n first lines, each with trailing blanks and control characters
// removed. With a byte limit (SetReadLimit) only that many bytes are read;
// the result tells whether the limit cut the last line returned.
bool ReadFileFirstLines(const std::string& fileName, int64_t n, TStringList& lines,
                        std::string_view encodingName, int64_t byteLimit = 0);
// Up to n lines from the 1-based line firstLine on, as ReadFileFirstLines;
// the byte limit counts from there, and with firstLineLimit from the end of
// that first line when it ends within so many bytes
// (TBlockTextReader::SetFirstLineLimit).
bool ReadFileLinesFrom(const std::string& fileName, int64_t firstLine, int64_t n, TStringList& lines,
                       std::string_view encodingName, int64_t byteLimit, int64_t firstLineLimit);
std::string ReadFileFirstLine(const std::string& fileName);

// A line shown cut ends with this mark.
inline constexpr std::string_view kCutLineMark = " \u2026";
// How many bytes of a line a preview shows.
inline constexpr size_t kPreviewLineBytes = 65536;
// How many bytes of a file a preview reads at most.
inline constexpr int64_t kPreviewReadBytes = 4194304;
// The line as shown: at most maxBytes of it, cut at a whole UTF-8 character;
// kCutLineMark follows when something was cut off or when `cut` says the
// line went on in the file.
std::string ShownLine(std::string_view line, size_t maxBytes, bool cut = false);

// The first n lines in the file's detected charset, each followed by CR LF.
// With lineBytes each line is shown as ShownLine cuts it, from at most
// kPreviewReadBytes of the file.
std::string ReadFileFirstLinesText(const std::string& fileName, int64_t n, size_t lineBytes = 0);
// The last min(n, size) bytes as text in the file's charset; empty for a
// missing file. A character cut at the start of the tail is dropped.
std::string ReadFileTail(const std::string& fileName, int64_t n);
// The last n lines of a text, each followed by CR LF, when it has more; the
// text unchanged otherwise (and for n = 0).
std::string LastLinesOfText(std::string_view text, int64_t n);
// With lineBytes each line is shown as ShownLine cuts it.
std::string ReadFileLastLinesText(const std::string& fileName, int64_t n, size_t lineBytes = 0);
// The first n characters of the file's text, lines joined with CR LF; reads
// only what it returns.
std::string ReadFileFirstChars(const std::string& fileName, int64_t n);
// A preview for logs and preview views: head, "..." and tail of long files;
// a line longer than kPreviewLineBytes is shown cut, with kCutLineMark.
std::string GetFilePreviewText(const std::string& fileName, int64_t lineCount);
// Empty when the file can be created or written, else the reason. Never
// truncates an existing file; a missing one is created empty.
std::string CheckFileCreatable(const std::string& fileName);
