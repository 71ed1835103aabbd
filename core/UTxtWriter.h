#pragma once
// The delimited-text file writer (the bad-rows file is one): values between
// quote characters, an inner double quote doubled, CR turned into a blank and
// LF dropped, lines ended by CR LF.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UFileWriter.h"

class TTxtWriter : public TFlatFileWriter {
 public:
  TTxtWriter();

  // Opens the file and writes the header line when HasHeader: every column
  // name quoted and escaped like a value.
  void BeforeWork() override;
  void BeginRecord() override;
  void SetValue(int32_t index, std::string_view value) override;
  // One more value after the last column's.
  void AddTrailingValue(std::string_view value);
  // The line + CR LF.
  void Write() override;

  void SetDelimiter(const std::string& delimiter) { FDelimiter = delimiter; }
  void SetQuote(char quote) { FQuote = std::string(1, quote); }
  void SetHasHeader(bool value) { FHasHeader = value; }
  void SetQuoteAll(bool value) { FQuoteAll = value; }
  void SetFlattenLineBreaks(bool value) { FFlattenLineBreaks = value; }
  void SetDelimiterAtLineEnd(bool value) { FDelimiterAtLineEnd = value; }

  const std::string& Delimiter() const { return FDelimiter; }
  const std::string& Quote() const { return FQuote; }
  bool HasHeader() const { return FHasHeader; }

  // Quote + the escaped text + Quote.
  std::string QuoteText(std::string_view text) const;

 private:
  void AppendSeparator(int32_t index);
  void AppendQuoted(std::string& out, std::string_view text) const;

  std::string FDelimiter = ",";
  std::string FQuote = "\"";
  bool FHasHeader = false;
  bool FDelimiterAtLineEnd = false;
  bool FQuoteAll = true;
  bool FFlattenLineBreaks = true;
};
