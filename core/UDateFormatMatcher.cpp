/*
 * Picks a date mask for a field by handing its column of rows to the parser, with virtual methods
 * deciding whether that happens at all.
 */
#include "core/UDateFormatMatcher.h"

TDateFormatParser* TDateFormatMatcher::GetDateFormatParser() { return FParser; }

std::string TDateFormatMatcher::DetectColumnDateFormat(int column, const TRows& rows) {
  TDateFormatParser* parser = GetDateFormatParser();
  return parser ? parser->GetColumnDateFormat(rows, column) : std::string();
}

bool TDateFormatMatcher::IsEnabled() { return false; }

bool TDateFormatMatcher::IsDateField(const std::string&) { return false; }

std::string TDateFormatMatcher::MatchDateFormat(const std::string& fieldName, int column, const TRows& rows) {
  // Both base checks return false, so a subclass must override both and supply a parser.
  // DetectColumnDateFormat and GetDateFormatList skip these switches.
  if (!IsEnabled() || !IsDateField(fieldName) || !GetDateFormatParser()) return std::string();
  return DetectColumnDateFormat(column, rows);
}

std::vector<std::string> TDateFormatMatcher::GetDateFormatList() {
  TDateFormatParser* parser = GetDateFormatParser();
  return parser ? parser->FormatList() : std::vector<std::string>();
}
