#pragma once
// Whether the first row of a table names its columns, told by the kinds of
// its values against the rows below it: a column whose first value is text
// over numbers or dates counts for a header, one whose first value is a
// number or a date like the values below counts against. Where the kinds
// tell nothing (every column text, or no row below), the caller's name rule
// decides. The text page and the Excel page share the rules; each gives the
// kinds its own way (texts by their shape, cells by their type).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace headerguess {

enum class TValueKind : uint8_t { Empty, Text, Number, Date };

// What a column adds to the guess: the kind of its first value over the kind
// most of the values below it have.
struct TKindVote {
  TValueKind First;
  TValueKind Below;
  int8_t Vote;  // +1 for a header, -1 against
};

// Every pair that votes; the others tell nothing.
extern const TKindVote KindVotes[6];
// How much of a table the guess looks at: the rows below the first one and
// the columns from the left.
inline constexpr int32_t SampleRows = 10;
inline constexpr size_t SampleColumns = 256;
// A longer value is text: no number or date is written that long, and the
// shape tests need not read a huge field.
inline constexpr size_t LongestTypedText = 64;

// The kind of a text value by its shape: empty (also a placeholder such as
// "N/A" or "-", IsPlaceholderText), a number (the table structure's number
// test), a date or time (a shape of the date detector), else text. One pair
// of surrounding double, then single quotes is looked through.
TValueKind KindOfText(std::string_view text);

// The kinds of a table's first row and of the rows below it, column by
// column.
class THeaderEvidence {
 public:
  explicit THeaderEvidence(size_t columns);
  size_t Columns() const { return FColumns.size(); }
  void SetFirst(size_t column, TValueKind kind);
  void AddBelow(size_t column, TValueKind kind);
  // The kind most of the values below a column have: a number or a date
  // when more of them are typed than text (the more frequent of the two),
  // text when more are text, empty when they tell nothing.
  TValueKind BelowKind(size_t column) const;
  // True or false where the columns' votes add up to a side; empty where
  // they tell nothing or cancel out.
  std::optional<bool> IsHeader() const;

 private:
  struct TColumn {
    TValueKind First = TValueKind::Empty;
    int32_t Texts = 0, Numbers = 0, Dates = 0;
  };
  std::vector<TColumn> FColumns;
};

}  // namespace headerguess
