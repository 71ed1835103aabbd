#pragma once
// Recognition of date and time texts by their shape. The table of shapes
// (regular expression + mask) is built and compiled once per process; every
// detector and parser shares it.
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"

// What a capture group of a row's expression holds.
enum class TDatePartRole {
  None,        // matched, not used (GMT/UTC words, day-of-week words)
  Year4,
  Year2,       // 2000 to 2099
  Month,       // 1 to 12
  MonthWord,   // English abbreviation
  Day,
  Hour,
  Minute,
  Second,
  Fraction,    // decimal fraction of a second, any number of digits
  Meridiem,    // AM / PM word
  ZoneHour,    // zone offset: its hours, or all its digits when written without a colon
  ZoneMinute,  // zone offset: its minutes
};

// How a row's match turns into a date-time.
enum class TDateRowKind {
  Parts,        // by its capture groups
  ExcelSerial,  // the text is an Excel serial number (days since 30 Dec 1899)
  NoValue,      // recognised, but holds no convertible value (ISODate prefix)
};

struct TDateFormatRow {
  std::string Mask;
  std::string Expression;                 // "^...$" as matched
  std::vector<std::string> GroupTexts;    // the parenthesised fragments, in order
  std::vector<TDatePartRole> GroupRoles;  // one per capture group
  TDateRowKind Kind = TDateRowKind::Parts;
  // For a row with a zone offset (TZR): the row of the same shape without
  // the offset, -1 when the table has none.
  int PlainRow = -1;
  // The other rows of the same shape whose seconds have a fraction where
  // this row has none, or none where it has one, or another number of
  // fraction digits ("yyyy-mm-ddThh24:mi:ssZ" and
  // "yyyy-mm-ddThh24:mi:ss.fffZ"), in table order.
  std::vector<int> FractionKin;
};

// The process-wide table, in matching order; compiled on first use.
const std::vector<TDateFormatRow>& DateFormatRows();
// Index of the row with this mask (letter case ignored), -1 when absent.
int FindDateFormatRow(std::string_view mask);

// Capture groups of one match: [start, end) byte offsets per group, -1 when unset.
struct TDateMatch {
  int Row = -1;
  std::vector<std::pair<long, long>> Groups;
};

// Matches text against the expression of one row.
bool MatchDateFormatRow(int row, std::string_view text, TDateMatch* match);

// The text as the detector looks at it: trimmed of blanks and control
// characters, letters a-z upper-cased, one pair of surrounding double and
// then single quotes removed.
std::string NormalizeDateText(std::string_view value);

class TDateFormatDetector : public TObject {
 public:
  TDateFormatDetector();
  // The mask of the first row whose expression matches the value,
  // or "Cannot Detect".
  std::string Detect(std::string_view value) const;
  // The same, also telling which row matched (-1 for none).
  int DetectRow(std::string_view value) const;

  static constexpr const char* CannotDetect = "Cannot Detect";
};
