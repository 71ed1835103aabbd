/*
 * Guesses whether a table's first row is a header by comparing the kind of each column's first
 * value with the majority kind below it. KindOfText turns a text into a kind, SetFirst and
 * AddBelow gather the kinds per column, and IsHeader adds up the votes from KindVotes. Call
 * IsHeader after the sample rows have been added, since it judges by the counts reached so far.
 */
#include "sources/UHeaderGuess.h"

#include "core/UDateFormatDetector.h"
#include "core/UPlaceholderText.h"
#include "core/UTableStruct.h"

namespace headerguess {

using enum TValueKind;

const TKindVote KindVotes[6] = {
    {Text, Number, +1}, {Text, Date, +1},
    {Number, Number, -1}, {Number, Date, -1},
    {Date, Date, -1}, {Date, Number, -1},
};

namespace {

std::string_view TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

std::string_view Unquoted(std::string_view text, char quote) {
  if (text.size() >= 2 && text.front() == quote && text.back() == quote) return text.substr(1, text.size() - 2);
  return text;
}

bool HasDigit(std::string_view text) {
  for (char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool IsDateText(std::string_view text) {
  // Every date and time shape holds a digit; a word never is one.
  if (!HasDigit(text)) return false;
  static const TDateFormatDetector detector;
  const int row = detector.DetectRow(text);
  if (row < 0) return false;
  const TDateFormatRow& shape = DateFormatRows()[size_t(row)];
  switch (shape.Kind) {
    case TDateRowKind::Parts:
      return true;
    case TDateRowKind::ExcelSerial:  // a bare number: counted as one
      return false;
    case TDateRowKind::NoValue:  // ISODate(...), not a name that starts with it
      return text.find('(') != std::string_view::npos;
  }
  return false;
}

}  // namespace

TValueKind KindOfText(std::string_view text) {
  // Double quotes come off before single ones: "'12'" is read as 12, a number, while '"12"' keeps
  // its inner double quotes.
  const std::string_view value = Unquoted(Unquoted(TrimBlanks(text), '"'), '\'');
  if (IsPlaceholderText(value)) return Empty;
  if (value.size() > LongestTypedText) return Text;
  if (TTableStruct::IsFloatText(value)) return Number;
  if (IsDateText(value)) return Date;
  return Text;
}

THeaderEvidence::THeaderEvidence(size_t columns) : FColumns(columns) {}

void THeaderEvidence::SetFirst(size_t column, TValueKind kind) {
  if (column < FColumns.size()) FColumns[column].First = kind;
}

void THeaderEvidence::AddBelow(size_t column, TValueKind kind) {
  if (column >= FColumns.size()) return;
  TColumn& c = FColumns[column];
  // Empty values add to no count, so gaps in a column do not weigh on its majority.
  if (kind == Text) ++c.Texts;
  else if (kind == Number) ++c.Numbers;
  else if (kind == Date) ++c.Dates;
}

TValueKind THeaderEvidence::BelowKind(size_t column) const {
  if (column >= FColumns.size()) return Empty;
  const TColumn& c = FColumns[column];
  const int32_t typed = c.Numbers + c.Dates;
  // Typed values need to outnumber the texts: 3 numbers, 2 dates and 4 texts give 5 against 4,
  // hence Number. An equal split, or no values, gives Empty, which matches no vote.
  if (typed > c.Texts) return c.Dates > c.Numbers ? Date : Number;
  if (c.Texts > typed) return Text;
  return Empty;
}

std::optional<bool> THeaderEvidence::IsHeader() const {
  int64_t sum = 0;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const TValueKind below = BelowKind(i);
    for (const TKindVote& vote : KindVotes)
      if (vote.First == FColumns[i].First && vote.Below == below) sum += vote.Vote;
  }
  // Text over text adds nothing: with first values name, age, born above texts, numbers and dates
  // the votes are 0 + 1 + 1 = 2, a header.
  if (sum == 0) return std::nullopt;
  return sum > 0;
}

}  // namespace headerguess
