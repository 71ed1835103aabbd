#pragma once
// Format detection of delimited text for the parse page: the quote
// character, the delimiter, whether the first record is a header, and the
// number of columns, from the sample line at the start row and the lines
// after it. Each Parse re-runs only the detections that the user has not
// overridden since the last change of file, encoding or start row, then
// collects the column names with the page's settings.
#include <cstdint>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"
#include "sources/ULineTextParser.h"

struct TTxtParseParams {
  std::string FileName;
  // "Auto Detect", "Ansi", "UTF-8", "Unicode", "Unicode Big Endian".
  std::string EncodingName;
  // 1-based.
  int32_t StartRow = 0;
  bool MultiLine = false;
  bool Header = false;
  // Code points; 0 means none.
  char32_t Delimiter = 0;
  char32_t QuoteChar = 0;
  // 0: automatic.
  int32_t ColumnCount = 0;
};

class TReadParser : public TObject {
 public:
  ~TReadParser() override = default;
};

class TTxtReadParser : public TReadParser {
 public:
  TTxtReadParser() = default;

  // NoteChanges, CopyParams, DetectAll. Raises "Can not find file: " or
  // "The file is empty: " + the file name.
  void Parse(const TTxtParseParams& params);

  TTxtParseParams Params;
  // How many bytes of the file the detection reads at most (0: as many as
  // its lines take). A page sets it so that a file of huge lines is detected
  // from a sample of fixed size.
  int64_t SampleReadLimit = 0;
  // A first line (the header) is read whole when it ends within so many
  // bytes, and the sample counts from its end (TTxtReader::SetHeaderReadLimit):
  // a header longer than the sample gives every name, and the lines below it
  // are still there to compare it with.
  int64_t HeaderReadLimit = 0;
  bool DetectedHeader = false;
  char32_t DetectedDelimiter = 0;
  char32_t DetectedQuote = 0;
  int32_t DetectedColumnCount = 0;
  std::string SampleLine;
  std::string NextLine;
  // The lines after the sample line that the header detection compares it
  // with (NextLine first).
  TStringList LinesBelow;
  bool HeaderPending = false;
  bool DelimiterPending = false;
  bool QuotePending = false;
  bool ColumnCountPending = false;
  // The fields of the last split; after a pass, the column names.
  TStringList Fields;

 private:
  void NoteChanges(const TTxtParseParams& params);
  void CopyParams(const TTxtParseParams& params);
  void DetectAll();
  void DetectQuote();
  void DetectDelimiter();
  void DetectHeader();
  void DetectColumnCount();
  // Fields := the fields of text split with the delimiter and the quote.
  void SplitLine(const std::string& text, char32_t delimiter, char32_t quote);
  void SetAllPending();

  TLineTextParser LineParser;
  // The last quote detection found a quote in its line.
  bool QuoteSeen = false;
};

// The rules the detection applies, kept as data so that they can be read
// (and tested) as tables.
namespace txtdetect {

enum class TFieldsCondition : uint8_t { Any, Few };

// One step of the delimiter detection: try Candidate when the conditions
// hold.
struct TDelimiterStep {
  char32_t Candidate;
  // The delimiter given by the page must already be the candidate.
  bool WhenCurrent;
  // Few fields: the last split gave fewer than 2.
  TFieldsCondition Fields;
  // The sample must contain the candidate.
  bool WhenContained;
};

// In the order they are tried.
extern const TDelimiterStep DelimiterSteps[9];
// Where the kinds of the sample's values against those of the lines below
// tell nothing (see sources/UHeaderGuess.h), the names decide:
// a field ending with one of these (upper-cased) names a column.
extern const char* const HeaderSuffixes[4];
// A field containing HeaderWord but not HeaderNotWord names a column.
extern const char* const HeaderWord;
extern const char* const HeaderNotWord;
// The quote a first field starts with, when it is one of these.
extern const char32_t QuoteCandidates[2];

}  // namespace txtdetect
