/*
 * Builds each record as one line in FLine and writes it out whole. BeginRecord empties the line,
 * SetValue adds a value and its separator, and Write ends the line and passes it to WriteText.
 * BeforeWork has to come first, since it opens the file and writes the header.
 */
#include "core/UTxtWriter.h"

#include "core/UConvertUtil.h"

TTxtWriter::TTxtWriter() = default;

void TTxtWriter::AppendQuoted(std::string& out, std::string_view text) const {
  // Room at once for a long text, rather than growing by doubling.
  if (text.size() >= 65536) out.reserve(out.size() + text.size() + 2 * FQuote.size());
  out += FQuote;
  const bool doubleQuotes = FQuote == "\"";
  // Copies runs of plain bytes at once; only quotes and line breaks are looked at.
  size_t start = 0;
  // With the default settings, a"b becomes "a""b", and a CR LF between two words becomes a single
  // blank: the CR turns into it and the LF is dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '"' && c != '\r' && c != '\n') continue;
    if (c == '"' && doubleQuotes) {
      // The + 1 takes the quote itself along with the run; the next line adds its double.
      out.append(text.data() + start, i - start + 1);
      out += '"';
    } else if (FFlattenLineBreaks && c == '\r') {
      out.append(text.data() + start, i - start);
      out += ' ';
    } else if (FFlattenLineBreaks && c == '\n') {
      out.append(text.data() + start, i - start);
    } else {
      out.append(text.data() + start, i - start + 1);
    }
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
  out += FQuote;
}

std::string TTxtWriter::QuoteText(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + 2);
  AppendQuoted(out, text);
  return out;
}

void TTxtWriter::AppendSeparator(int32_t index) {
  const bool last = index + 1 >= static_cast<int32_t>(FColumns.size());
  if (!last || FDelimiterAtLineEnd) FLine += FDelimiter;
}

void TTxtWriter::BeforeWork() {
  OpenFile();
  if (!FHasHeader) return;
  std::string header;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    header += QuoteText(FColumns[i]);
    if (i + 1 < FColumns.size() || FDelimiterAtLineEnd) header += FDelimiter;
  }
  WriteText(header + "\r\n");
}

void TTxtWriter::BeginRecord() { FLine.clear(); }

void TTxtWriter::SetValue(int32_t index, std::string_view value) {
  // A value goes out unquoted only when FQuoteAll is off and its column has a numeric type in
  // FFieldTypes; an index outside FColumns is quoted.
  bool raw = false;
  if (!FQuoteAll && index >= 0 && static_cast<size_t>(index) < FColumns.size()) {
    auto it = FFieldTypes.find(FColumns[index]);
    raw = it != FFieldTypes.end() && IsNumericFieldType(it->second);
  }
  if (raw)
    FLine.append(value);
  else
    AppendQuoted(FLine, value);
  AppendSeparator(index);
}

void TTxtWriter::AddTrailingValue(std::string_view value) {
  // Exactly one delimiter must precede the value. After "1","2" it is added here; with
  // FDelimiterAtLineEnd the last SetValue has already written it, and one follows the value
  // instead.
  if (!FDelimiterAtLineEnd) FLine += FDelimiter;
  AppendQuoted(FLine, value);
  if (FDelimiterAtLineEnd) FLine += FDelimiter;
}

void TTxtWriter::Write() {
  FLine += "\r\n";
  WriteText(FLine);
  // A line that held a long value does not keep its memory.
  if (FLine.capacity() >= (size_t(1) << 20)) std::string().swap(FLine);
}
