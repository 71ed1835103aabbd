#pragma once
// How the MongoDB writer reads the type of a cell from its text alone.
// The shape tests live here, free of documents and connections, so that they
// can be checked case by case; TMongoWriter applies them in order:
// markup (JSON object or array, NumberInt, NumberLong, ISODate), then the
// field's date mask, then integer, decimal, Boolean, and text for the rest.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UException.h"

// A cell text that claims a type it cannot hold (NumberInt(abc), a JSON text
// that is not one value, a date that does not fit its field's mask).
BRINDLECAST_DECLARE_EXCEPTION(EMongoValueError, Exception);

enum class TMongoValueRule {
  JsonDocument,  // {...}: parsed as an embedded document
  JsonArray,     // [...]: parsed as one array stored under the field's key
  NumberInt,     // NumberInt(n): int32
  NumberLong,    // NumberLong(n): int64
  ISODate,       // ISODate("..."): a date
  Int64,
  Double,
  Boolean,
  String,
};

struct TMongoTypedText {
  TMongoValueRule Rule = TMongoValueRule::String;
  int64_t Integer = 0;  // NumberInt, NumberLong, Int64
  double Float = 0;     // Double
  bool Boolean = false; // Boolean
};

class TMongoValueTyper {
 public:
  // The markup rules. Answers false when none applies; raises
  // EMongoValueError when one applies but its content is malformed
  // (a NumberInt argument that is no 32-bit integer, an array text that is
  // more than one array).
  static bool ClassifyMarkup(std::string_view text, TMongoTypedText& out);

  // The rules after the date test: Int64, Double, Boolean, else String.
  // Numbers are read without regard to the process locale: an optional sign,
  // digits, one "." and an optional exponent; a number text with a leading
  // zero ("007", "-01") stays text, and so does an integer beyond 64 bits
  // or a decimal beyond the double range (either would be stored changed).
  static TMongoTypedText ClassifyScalar(std::string_view text);

  // A detected mask makes a date field only when it has a two-digit year,
  // a day and a dash in it ("yyyy-mm-dd", "dd-mon-yy").
  static bool IsDateMask(std::string_view mask);

  // The text is exactly one JSON array: the "[" at its start is closed by
  // the "]" at its end (strings and nesting taken into account).
  static bool IsSingleJsonArray(std::string_view text);

  // A braced GUID text "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
  static bool IsGuidText(std::string_view text);

  // Strict number and word readers used by the rules above.
  static bool ParseInt64(std::string_view text, int64_t& value);
  static bool ParseDouble(std::string_view text, double& value);
  static bool ParseBoolean(std::string_view text, bool& value);
  // The argument of NumberInt(...)/NumberLong(...)/ISODate(...) calls:
  // answers false when the text does not start with the name followed by
  // "(" (blanks allowed between); `argument` is the text between that "("
  // and the closing ")", which must end the text (trailing blanks allowed).
  static bool CallArgument(std::string_view text, std::string_view name,
                           std::string_view& argument, bool& closed);
};

// The text in double quotes, as messages about a value name it.
std::string QuotedValue(std::string_view text);
