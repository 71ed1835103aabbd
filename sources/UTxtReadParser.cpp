#include "sources/UTxtReadParser.h"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

#include "core/UException.h"
#include "sources/UBlockTextReader.h"
#include "sources/UHeaderGuess.h"
#include "sources/UTxtParseUtil.h"
#include "sources/UTxtReader.h"

namespace txtdetect {

using enum TFieldsCondition;

const TDelimiterStep DelimiterSteps[9] = {
    {U',', true, Any, true},
    {U'|', true, Any, true},
    {U'\t', true, Any, true},
    {U'|', false, Few, true},
    {U'#', false, Few, true},
    {U'\t', false, Few, true},
    // A semicolon wins whatever the fields so far, as in files with decimal commas.
    {U';', false, Any, true},
    {U' ', false, Few, true},
    {U',', false, Few, false},
};

const char* const HeaderSuffixes[4] = {"ID", "NAME", "SUM", "COUNT"};
const char* const HeaderWord = "DATE";
// A date value in the database shell's notation, not a column name.
const char* const HeaderNotWord = "ISODATE(";

const char32_t QuoteCandidates[2] = {U'\'', U'"'};

}  // namespace txtdetect

namespace {

bool Contains(std::string_view text, char32_t c) {
  return text.find(CodePointToUtf8(c)) != std::string_view::npos;
}

// The text without its quoted values: what a delimiter candidate must stand
// in to count. A quote opens a value where a field can start whatever the
// delimiter turns out to be (at the start, or after a blank or one of the
// candidates) and closes at the next quote that is not doubled; an open
// value at the end takes the rest.
std::string OutsideQuotes(std::string_view text, char32_t quote) {
  if (quote == 0) return std::string(text);
  const std::string q = CodePointToUtf8(quote);
  auto opensField = [&](size_t at) {
    if (at == 0) return true;
    const unsigned char before = static_cast<unsigned char>(text[at - 1]);
    if (before <= 0x20) return true;
    return std::any_of(std::begin(txtdetect::DelimiterSteps), std::end(txtdetect::DelimiterSteps),
                       [&](const txtdetect::TDelimiterStep& step) { return step.Candidate == char32_t(before); });
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, q.size(), q) != 0 || !opensField(i)) {
      out += text[i++];
      continue;
    }
    i += q.size();
    for (;;) {
      const size_t end = text.find(q, i);
      if (end == std::string_view::npos) return out;
      i = end + q.size();
      if (text.compare(i, q.size(), q) != 0) break;
      i += q.size();  // a doubled quote inside the value
    }
  }
  return out;
}

// One pair of surrounding q removed; for the double quote, doubled quotes
// inside collapse.
std::string StripPair(std::string_view text, char q, bool collapse) {
  if (text.size() < 2 || text.front() != q || text.back() != q) return std::string(text);
  std::string_view inner = text.substr(1, text.size() - 2);
  if (!collapse) return std::string(inner);
  std::string out;
  out.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == q && i + 1 < inner.size() && inner[i + 1] == q) ++i;
  }
  return out;
}

std::string UpperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool NamesColumn(std::string_view field) {
  std::string name = UpperAscii(StripPair(StripPair(field, '\'', false), '"', true));
  for (const char* suffix : txtdetect::HeaderSuffixes)
    if (EndsWith(name, suffix)) return true;
  return name.find(txtdetect::HeaderWord) != std::string::npos &&
         name.find(txtdetect::HeaderNotWord) == std::string::npos;
}

}  // namespace

void TTxtReadParser::Parse(const TTxtParseParams& params) {
  NoteChanges(params);
  CopyParams(params);
  DetectAll();
}

void TTxtReadParser::SetAllPending() {
  HeaderPending = DelimiterPending = QuotePending = ColumnCountPending = true;
}

void TTxtReadParser::NoteChanges(const TTxtParseParams& p) {
  if (p.FileName != Params.FileName) {
    Params.FileName = p.FileName;
    SetAllPending();
  } else if (p.EncodingName != Params.EncodingName) {
    Params.EncodingName = p.EncodingName;
    SetAllPending();
  } else if (p.StartRow != Params.StartRow) {
    Params.StartRow = p.StartRow;
    SetAllPending();
  } else if (p.MultiLine != Params.MultiLine) {
    Params.MultiLine = p.MultiLine;
    ColumnCountPending = true;
  } else if (p.Header != DetectedHeader) {
    Params.Header = DetectedHeader = p.Header;
    HeaderPending = false;
    ColumnCountPending = true;
  } else if (p.ColumnCount != DetectedColumnCount) {
    Params.ColumnCount = DetectedColumnCount = p.ColumnCount;
    ColumnCountPending = false;
  } else if (p.Delimiter != DetectedDelimiter) {
    Params.Delimiter = DetectedDelimiter = p.Delimiter;
    DelimiterPending = false;
    ColumnCountPending = true;
  } else if (p.QuoteChar != DetectedQuote) {
    Params.QuoteChar = DetectedQuote = p.QuoteChar;
    QuotePending = false;
    ColumnCountPending = true;
  }
}

void TTxtReadParser::CopyParams(const TTxtParseParams& p) {
  Params.EncodingName = p.EncodingName;
  Params.StartRow = p.StartRow;
  Params.Header = p.Header;
  Params.MultiLine = p.MultiLine;
  Params.ColumnCount = p.ColumnCount;
  Params.Delimiter = p.Delimiter;
  Params.QuoteChar = p.QuoteChar;
}

void TTxtReadParser::SplitLine(const std::string& text, char32_t delimiter, char32_t quote) {
  LineParser.SetText(text);
  LineParser.SetDelimiter(delimiter);
  LineParser.SetQuoteChar(quote);
  LineParser.Split();
  LineParser.CopyFieldsTo(Fields);
}

void TTxtReadParser::DetectAll() {
  // The messages the reader gives, before anything is read.
  struct stat st;
  if (Params.FileName.empty() || ::stat(Params.FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    throw Exception("Can not find file: " + Params.FileName);
  if (st.st_size == 0) throw Exception("The file is empty: " + Params.FileName);

  const int64_t k = std::max<int64_t>(Params.StartRow - 1, 0);
  TStringList lines;
  const bool headCut = ReadFileLinesFrom(Params.FileName, k + 1, 1 + headerguess::SampleRows, lines,
                                         Params.EncodingName, SampleReadLimit, 0) &&
                       lines.size() == 1;
  if (lines.empty()) return;
  auto takeLines = [&] {
    SampleLine = lines[0];
    NextLine = lines.size() > 1 ? lines[1] : std::string();
    LinesBelow.assign(lines.begin() + 1, lines.end());
  };
  takeLines();

  if (QuotePending) DetectQuote();
  if (DelimiterPending) DetectDelimiter();
  // A first line longer than the sample: a wide header is read to its end,
  // so that its names are counted and compared with the rows below it.
  if (headCut && HeaderReadLimit > SampleReadLimit) {
    const char32_t delimiter = DelimiterPending ? DetectedDelimiter : Params.Delimiter;
    const char32_t quote = QuotePending ? DetectedQuote : Params.QuoteChar;
    const int64_t headerLimit = WideHeaderReadLimit(Params.FileName, Params.EncodingName, int32_t(k + 1), delimiter,
                                                    quote, SampleReadLimit, HeaderReadLimit);
    if (headerLimit > 0) {
      ReadFileLinesFrom(Params.FileName, k + 1, 1 + headerguess::SampleRows, lines, Params.EncodingName,
                        SampleReadLimit, headerLimit);
      takeLines();
    }
  }
  if (HeaderPending && !(Params.MultiLine && Params.Header)) {
    DetectHeader();
    if (DetectedHeader && QuotePending && !QuoteSeen) {
      Params.Header = true;
      DetectQuote();
    }
  }
  if (ColumnCountPending && (!Params.MultiLine || Params.ColumnCount == 0)) DetectColumnCount();

  TTxtReader reader;
  reader.SetFileName(Params.FileName);
  reader.SetEncodingName(Params.EncodingName);
  reader.SetStartRow(Params.StartRow);
  reader.SetDelimiter(Params.Delimiter);
  reader.SetQuoteChar(Params.QuoteChar);
  reader.SetMultiLine(Params.MultiLine);
  reader.SetHasHeader(Params.Header);
  reader.SetColumnCount(Params.ColumnCount);
  reader.SetReadLimit(SampleReadLimit);
  reader.SetHeaderReadLimit(HeaderReadLimit);
  Fields.clear();
  reader.Open();
  try {
    for (int32_t i = 0; i < reader.ColumnCount(); ++i) Fields.push_back(reader.ColumnName(i));
  } catch (...) {
    reader.Close();
    throw;
  }
  reader.Close();
  Params.ColumnCount = static_cast<int32_t>(Fields.size());
}

void TTxtReadParser::DetectQuote() {
  if (SampleLine.empty()) return;
  const std::string& x = Params.Header && !NextLine.empty() ? NextLine : SampleLine;
  SplitLine(x, Params.Delimiter, U'"');
  if (Fields.empty()) return;
  const char32_t first = FirstCodePoint(Fields.front());
  for (char32_t quote : txtdetect::QuoteCandidates) {
    if (first == quote) {
      DetectedQuote = quote;
      QuoteSeen = true;
      return;
    }
  }
  QuoteSeen = Contains(x, U'"');
  // A sample without quotes says nothing about the lines below it: the quote
  // the page held stays (the double quote when it held none). A quote counts
  // only where a field starts, so it never changes how an unquoted file reads.
  if (QuoteSeen)
    DetectedQuote = U'"';
  else
    DetectedQuote = Params.QuoteChar != 0 ? Params.QuoteChar : U'"';
}

void TTxtReadParser::DetectDelimiter() {
  if (SampleLine.empty()) return;
  // A delimiter inside a quoted value does not count.
  const std::string outside = OutsideQuotes(SampleLine, QuotePending ? DetectedQuote : Params.QuoteChar);
  // Nor do the pieces quoted values leave when the page's delimiter is not
  // in the text: nothing has split it yet.
  if (Params.Delimiter == 0 || !Contains(outside, Params.Delimiter)) Fields.assign(1, SampleLine);
  for (const txtdetect::TDelimiterStep& step : txtdetect::DelimiterSteps) {
    const bool few = Fields.size() < 2;
    if (step.WhenCurrent && Params.Delimiter != step.Candidate) continue;
    if (step.Fields == txtdetect::TFieldsCondition::Few && !few) continue;
    if (step.WhenContained && !Contains(outside, step.Candidate)) continue;
    DetectedDelimiter = step.Candidate;
    SplitLine(SampleLine, step.Candidate, Params.QuoteChar);
  }
}

void TTxtReadParser::DetectHeader() {
  if (SampleLine.empty()) return;
  DetectedHeader = false;
  // The kinds of the sample's values against those of the lines below it
  // decide; the names decide where the kinds tell nothing.
  SplitLine(SampleLine, DetectedDelimiter, DetectedQuote);
  const TStringList sample = Fields;
  headerguess::THeaderEvidence evidence(std::min(sample.size(), headerguess::SampleColumns));
  for (size_t i = 0; i < evidence.Columns(); ++i) evidence.SetFirst(i, headerguess::KindOfText(sample[i]));
  for (const std::string& line : LinesBelow) {
    if (line.empty()) continue;
    SplitLine(line, DetectedDelimiter, DetectedQuote);
    for (size_t i = 0; i < evidence.Columns() && i < Fields.size(); ++i)
      evidence.AddBelow(i, headerguess::KindOfText(Fields[i]));
  }
  Fields = sample;
  if (const std::optional<bool> byKinds = evidence.IsHeader()) {
    DetectedHeader = *byKinds;
    return;
  }
  DetectedHeader = std::any_of(Fields.begin(), Fields.end(),
                               [](const std::string& field) { return NamesColumn(field); });
}

void TTxtReadParser::DetectColumnCount() {
  if (SampleLine.empty()) return;
  SplitLine(SampleLine, DetectedDelimiter, DetectedQuote);
  DetectedColumnCount = static_cast<int32_t>(Fields.size());
}
