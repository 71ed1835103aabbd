// Arbitrary bytes as a delimited text file: the first bytes choose the
// encoding, delimiter, quote and layout; the rest is the file, read through
// TTxtReader record by record, every column of every record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/UException.h"
#include "sources/UTxtReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

struct TEncodingChoice {
  const char* Name;
  const char* Bom;  // written before the rest of the input
};
const TEncodingChoice kEncodings[] = {
    {"UTF-8", ""},    {"UTF-8", "\xEF\xBB\xBF"}, {"Unicode", ""}, {"Unicode Big Endian", ""},
    {"Ansi", ""},     {"Auto Detect", ""},       {"SHIFT_JIS", ""},
};
const char32_t kDelimiters[] = {U',', U';', U'\t', U'|', U' ', 0, U'\u00A7'};
const char32_t kQuotes[] = {U'"', U'\'', 0, U'['};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::TInput input(data, size);
  const TEncodingChoice& encoding = kEncodings[input.Byte() % std::size(kEncodings)];
  const char32_t delimiter = kDelimiters[input.Byte() % std::size(kDelimiters)];
  const char32_t quote = kQuotes[input.Byte() % std::size(kQuotes)];
  const uint8_t layout = input.Byte();
  std::string bytes = encoding.Bom;
  bytes += input.Rest();
  if (bytes.empty()) return 0;  // refused before any reading
  const std::string file = fuzzsupport::ScratchFile(bytes, "fuzz.csv");
  TTxtReader reader;
  try {
    reader.SetFileName(file);
    reader.SetEncodingName(encoding.Name);
    reader.SetDelimiter(delimiter);
    reader.SetQuoteChar(quote);
    reader.SetMultiLine(layout & 1);
    reader.SetHasHeader(layout & 2);
    reader.SetStartRow(1 + ((layout >> 2) & 3));
    reader.SetColumnCount((layout >> 4) & 3);
    if (layout & 0x40) reader.SetMaxRecordBytes(64);
    reader.Open();
    reader.GotoIndex(1);
    for (int32_t c = 0; c < reader.ColumnCount(); ++c) reader.ColumnName(c);
    for (int records = 0; records < 100000 && reader.HasNext(); ++records) {
      for (int32_t c = 0; c < reader.ColumnCount(); ++c) reader.ColumnValue(c);
      reader.PositionText();
      reader.Next();
    }
    reader.Close();
  } catch (const Exception&) {
  }
  return 0;
}
