/*
 * Decides from a cell's text alone which BSON type it is to be stored as. ClassifyMarkup comes
 * first and tells three outcomes apart: a rule applies, none applies, or one applies but its
 * content is broken, which raises EMongoValueError. ClassifyScalar takes the texts it declined and
 * never raises; whatever fits no number or Boolean stays a String. Both first check the shape of
 * the text and only then convert it, so a text that is merely partly a number is never cut down to
 * one. Nothing here keeps state between calls.
 */
#include "UMongoValueTyper.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

// Plain ASCII ranges: the locale plays no part, and a negative char is simply not a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Line breaks do not count as blanks, so a call text followed by one is treated as not closed.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// "0" followed by a digit, after an optional sign: "007", "-01", "00.5".
bool HasLeadingZero(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  // "0" alone and "0.5" pass as numbers, because the second character must be a digit for the zero
  // to count as leading.
  return s.size() >= 2 && s[0] == '0' && IsDigit(s[1]);
}

// Optional sign and at least one digit, nothing else.
bool IsIntegerShape(std::string_view s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Optional sign, digits with at most one ".", at least one digit in all,
// then optionally "e"/"E", an optional sign and at least one digit.
bool IsDecimalShape(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  bool dot = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !dot) {
      dot = true;
    } else {
      break;
    }
  }
  // Without this a lone "-" or "." would pass as a number; "5." and ".5" have their digit and are
  // accepted.
  if (digits == 0) return false;
  if (i == s.size()) return true;
  if (s[i] != 'e' && s[i] != 'E') return false;
  ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t expDigits = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) ++expDigits;
  // Both halves matter: "1.5e" has no exponent digit, and "1e5x" has text left over.
  return expDigits > 0 && i == s.size();
}

// The argument of a NumberInt/NumberLong call as an integer; a quoted
// argument (the shell writes NumberLong("9007199254740993")) is accepted.
int64_t CallInteger(std::string_view text, std::string_view name,
                    std::string_view argument, bool closed, int64_t low,
                    int64_t high, const char* what) {
  std::string_view arg = TrimBlanks(argument);
  // The size test keeps a single quote character from being taken as both the opening and the
  // closing one.
  if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
    arg = TrimBlanks(arg.substr(1, arg.size() - 2));
  int64_t v = 0;
  if (!closed)
    throw EMongoValueError(std::string(name) + " value " + QuotedValue(text) +
                           " has no closing \")\" at its end");
  // The order counts: v is compared with the range only after it was parsed. NumberInt(3000000000)
  // parses as 64-bit but exceeds 2147483647, so it raises instead of being truncated by the
  // writer's cast to int32.
  if (!IsIntegerShape(arg) || !TMongoValueTyper::ParseInt64(arg, v) || v < low ||
      v > high)
    throw EMongoValueError(std::string(name) + " value " + QuotedValue(text) + ": " +
                           QuotedValue(argument) + " is not " + what);
  return v;
}

}  // namespace

bool TMongoValueTyper::ParseInt64(std::string_view text, int64_t& value) {
  if (!IsIntegerShape(text)) return false;
  std::string_view s = text;
  // from_chars accepts a minus but no plus sign. The shape test has already ruled out a second
  // sign, so "+-5" cannot slip through here.
  if (s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // On overflow the caller's value stays untouched, since only a complete parse is copied out.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = v;
  return true;
}

bool TMongoValueTyper::ParseDouble(std::string_view text, double& value) {
  if (!IsDecimalShape(text)) return false;
  std::string_view s = text;
  if (s.front() == '+') s.remove_prefix(1);
  // from_chars reads "." whatever the process locale says.
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v,
                                   std::chars_format::general);
  // A text such as "1e400" has a valid shape but is out of range; it fails here and ClassifyScalar
  // leaves it as text.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    return false;
  value = v;
  return true;
}

bool TMongoValueTyper::ParseBoolean(std::string_view text, bool& value) {
  // Only s is folded to lower case, so word must be given in lower case. Blanks are not trimmed:
  // "TRUE" matches, "true " does not.
  auto equalsWord = [](std::string_view s, std::string_view word) {
    if (s.size() != word.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    return true;
  };
  if (equalsWord(text, "true")) {
    value = true;
    return true;
  }
  if (equalsWord(text, "false")) {
    value = false;
    return true;
  }
  return false;
}

bool TMongoValueTyper::CallArgument(std::string_view text, std::string_view name,
                                    std::string_view& argument, bool& closed) {
  if (!StartsWith(text, name)) return false;
  size_t i = name.size();
  while (i < text.size() && IsBlank(text[i])) ++i;
  // The bracket must follow the name, so "NumberInteger(5)" is no NumberInt call and goes on as
  // ordinary text.
  if (i >= text.size() || text[i] != '(') return false;
  size_t open = i;
  size_t end = text.size();
  while (end > open + 1 && IsBlank(text[end - 1])) --end;
  // For "NumberInt (5) " open is 10 and end drops from 14 to 13, past the trailing blank; the
  // argument is then the one character at 11. A missing bracket still answers true with closed
  // false, which lets the callers raise instead of storing the text as a string.
  closed = end > open + 1 && text[end - 1] == ')';
  argument = closed ? text.substr(open + 1, end - 1 - (open + 1))
                    : text.substr(open + 1);
  return true;
}

bool TMongoValueTyper::IsGuidText(std::string_view s) {
  if (s.size() != 38 || s.front() != '{' || s.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    // Positions are shifted by one for the opening brace: groups of 8, 4, 4, 4 and 12 hex digits,
    // 38 characters with dashes and braces.
    bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != '-' : !IsHex(s[i])) return false;
  }
  return true;
}

bool TMongoValueTyper::IsSingleJsonArray(std::string_view s) {
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return false;
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (inString) {
      // The escaped character is skipped, so the quote in "a\"]" does not end the string and
      // expose the bracket after it.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      --depth;
      // The first return to depth zero must be the last character. "[1],[2]" gets there at index 2
      // of 6 and is refused. Brackets and braces share one depth, so a mismatched pair is left to
      // the JSON parser.
      if (depth <= 0) return depth == 0 && i == s.size() - 1;
    }
  }
  return false;
}

bool TMongoValueTyper::IsDateMask(std::string_view mask) {
  // "yy" is also found inside "yyyy". A mask with slashes, such as "dd/mm/yyyy", fails for want of
  // a dash, and the writer then treats the column as no date column.
  return mask.find("yy") != std::string_view::npos &&
         mask.find("dd") != std::string_view::npos &&
         mask.find('-') != std::string_view::npos;
}

bool TMongoValueTyper::ClassifyMarkup(std::string_view text, TMongoTypedText& out) {
  if (text.empty()) return false;
  // Only the outer braces are looked at; the writer's JSON parse judges the content.
  if (text.front() == '{' && text.back() == '}' && text.size() >= 2 &&
      !IsGuidText(text)) {
    // A GUID text goes on as a string; the BSON encoder stores it as a UUID.
    out = TMongoTypedText{TMongoValueRule::JsonDocument};
    return true;
  }
  if (text.front() == '[' && text.back() == ']' && text.size() >= 2) {
    if (!IsSingleJsonArray(text))
      throw EMongoValueError("Value " + QuotedValue(text) + " is not one JSON array");
    out = TMongoTypedText{TMongoValueRule::JsonArray};
    return true;
  }
  std::string_view arg;
  bool closed = false;
  if (CallArgument(text, "NumberInt", arg, closed)) {
    out = TMongoTypedText{TMongoValueRule::NumberInt};
    out.Integer = CallInteger(text, "NumberInt", arg, closed,
                              std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max(), "a 32-bit integer");
    return true;
  }
  if (CallArgument(text, "NumberLong", arg, closed)) {
    out = TMongoTypedText{TMongoValueRule::NumberLong};
    out.Integer = CallInteger(text, "NumberLong", arg, closed,
                              std::numeric_limits<int64_t>::min(),
                              std::numeric_limits<int64_t>::max(), "a 64-bit integer");
    return true;
  }
  if (CallArgument(text, "ISODate", arg, closed)) {
    if (!closed)
      throw EMongoValueError("ISODate value " + QuotedValue(text) +
                             " has no closing \")\" at its end");
    // Only the rule is set: the date itself is read by the writer from the whole text.
    out = TMongoTypedText{TMongoValueRule::ISODate};
    return true;
  }
  return false;
}

TMongoTypedText TMongoValueTyper::ClassifyScalar(std::string_view text) {
  TMongoTypedText r;
  if (text.empty()) return r;
  if (IsIntegerShape(text)) {
    // An integer beyond 64 bits would lose digits as a double: kept as text.
    if (!HasLeadingZero(text) && ParseInt64(text, r.Integer))
      r.Rule = TMongoValueRule::Int64;
    // A text of integer shape ends here even when it stays a String; it must not reach the decimal
    // rule, which would accept its digits and round them.
    return r;
  }
  if (IsDecimalShape(text)) {
    if (!HasLeadingZero(text) && ParseDouble(text, r.Float))
      r.Rule = TMongoValueRule::Double;
    return r;
  }
  if (ParseBoolean(text, r.Boolean)) r.Rule = TMongoValueRule::Boolean;
  return r;
}

// Quotes inside the text are not escaped, so the result suits messages rather than JSON.
std::string QuotedValue(std::string_view text) {
  std::string r;
  r.reserve(text.size() + 2);
  r += '"';
  r += text;
  r += '"';
  return r;
}
