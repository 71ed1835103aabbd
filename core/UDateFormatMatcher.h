#pragma once
// Decides for a destination whether a field gets a date format, and which.
// The base matcher is switched off; destinations that offer date formats
// supply a parser and switch it on.
#include <string>
#include <vector>

#include "core/UDateFormatParser.h"
#include "core/UObject.h"

class TDateFormatMatcher : public TObject {
 public:
  using TRows = TDateFormatParser::TRows;

  virtual TDateFormatParser* GetDateFormatParser();
  virtual std::string DetectColumnDateFormat(int column, const TRows& rows);
  virtual bool IsEnabled();
  virtual bool IsDateField(const std::string& fieldName);

  // Empty unless enabled, the field is a date field and a parser exists.
  std::string MatchDateFormat(const std::string& fieldName, int column, const TRows& rows);
  // The parser's mask list; empty without a parser.
  std::vector<std::string> GetDateFormatList();

 protected:
  TDateFormatParser* FParser = nullptr;  // not owned
};
