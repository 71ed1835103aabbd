/*
 * Guesses a type for each named source column from sample rows. ReadSourceSampleForFieldTypes
 * starts each name at ftString and then tries long text, date mask, integer and float in that
 * order; the first test that holds decides. The number tests run a single-value parser over the
 * column through EverySampledValue. FieldNames has to be filled before the sample is read, because
 * a name's position in it is also its column index in the rows.
 */
#include "core/UTableStruct.h"

#include <charconv>
#include <cstdint>
#include <limits>

#include "core/USysUtils.h"

namespace {

// A sample value that the numeric tests pass over.
bool IsSkippedValue(std::string_view value) { return value.empty() || SameText(value, "N/A"); }

// Only the first row's width counts: when it holds 3 values, index 2 passes and index 3 fails,
// whatever later rows hold.
bool HasColumn(const TSampleRows& rows, int32_t index) {
  return !rows.empty() && index >= 0 && static_cast<size_t>(index) < rows.front().size();
}

// True when the column has a value that is not passed over and every such
// value passes the test.
template <class TTest>
bool EverySampledValue(const TSampleRows& rows, int32_t index, TTest test) {
  if (!HasColumn(rows, index)) return false;
  bool any = false;
  for (const TStringList& row : rows) {
    // A later row may be shorter than the first; it is passed over, which also keeps row[index] in
    // range.
    if (static_cast<size_t>(index) >= row.size()) continue;
    const std::string& value = row[index];
    if (IsSkippedValue(value)) continue;
    if (!test(value)) return false;
    any = true;
  }
  // A column of nothing but empty and "N/A" values gives false, so it is not taken for a number
  // column.
  return any;
}

// Leading blanks, then an optional sign; returns the rest.
std::string_view SkipBlanksAndSign(std::string_view text, bool& negative) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  return text.substr(i);
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

template <class TInt>
bool FitsInteger(std::string_view text) {
  bool negative = false;
  std::string_view digits = SkipBlanksAndSign(text, negative);
  if (!AllDigits(digits)) return false;
  // std::from_chars accepts "-" but not "+", so a plus is dropped and a minus put back. The minus
  // must be parsed with the digits: "-2147483648" fits int32_t, while 2147483648 alone overflows.
  std::string s = negative ? "-" + std::string(digits) : std::string(digits);
  TInt value{};
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}

}  // namespace

TTableStruct::TTableStruct() : FDateFormatParser(std::make_unique<TDateFormatParser>()) {}
TTableStruct::~TTableStruct() = default;

void TTableStruct::Clear() {
  FieldNames.clear();
  FieldTypes.clear();
}

void TTableStruct::SetFieldNames(const TStringList& names) { FieldNames = names; }

TFieldType TTableStruct::GetFieldType(const std::string& name) const {
  auto it = FieldTypes.find(name);
  return it == FieldTypes.end() ? ftString : it->second;
}

bool TTableStruct::IsIntegerText(std::string_view text) { return FitsInteger<int32_t>(text); }

bool TTableStruct::IsFloatText(std::string_view text) {
  // Whole numbers are settled here; one too large for int64_t goes on and is read as floating
  // point.
  if (FitsInteger<int64_t>(text)) return true;
  bool negative = false;
  std::string_view s = SkipBlanksAndSign(text, negative);
  // digits [ "." digits ] | "." digits, then an optional exponent
  size_t i = 0, intDigits = 0, fracDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++intDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++fracDigits;
  }
  // "5." and ".5" pass, a lone "." or an empty rest does not.
  if (intDigits + fracDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  double value = 0;
  // The scan above has already refused words such as "inf" and "nan", which std::from_chars would
  // accept. What it still catches is range: "1e999" is well formed but does not fit a double.
  std::string copy(s);
  auto [ptr, ec] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  return ec == std::errc() && ptr == copy.data() + copy.size();
}

bool TTableStruct::IsLongTextColumn(const TSampleRows& rows, int32_t index) {
  if (!HasColumn(rows, index)) return false;
  for (const TStringList& row : rows) {
    if (static_cast<size_t>(index) >= row.size()) continue;
    // One value of length 256 settles the column; the rows after it are not read.
    if (Utf8Length(row[index]) >= 256) return true;
  }
  return false;
}

bool TTableStruct::IsIntegerColumn(const TSampleRows& rows, int32_t index) {
  return EverySampledValue(rows, index, IsIntegerText);
}

bool TTableStruct::IsFloatColumn(const TSampleRows& rows, int32_t index) {
  return EverySampledValue(rows, index, IsFloatText);
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
  FieldTypes.clear();
  for (const std::string& name : FieldNames) {
    if (!FieldTypes.emplace(name, ftString).second) throw EListError("Duplicates not allowed");
  }
  // Without rows each field stays ftString, and front() below needs a row.
  if (rows.empty()) return;
  const int32_t m = static_cast<int32_t>(rows.front().size());
  for (int32_t i = 0; i < static_cast<int32_t>(FieldNames.size()); ++i) {
    const std::string& name = FieldNames[i];
    // More names than source columns is an error: with m = 3, the fourth name (i = 3) raises.
    // Surplus source columns are simply not looked at.
    if (i > m - 1)
      throw Exception("TTableStruct.ReadSourceSampleForFieldTypes, FieldName: " + name +
                      " FieldIndex: " + IntToStr(i) + " > " + " Source Column Count: " +
                      IntToStr(m) + " - 1");
    TFieldType& type = FieldTypes[name];
    if (IsLongTextColumn(rows, i)) {
      type = ftMemo;
      continue;
    }
    const std::string mask = FDateFormatParser->DetectColumnDateFormat(rows, i);
    const std::string upper = UpperCase(mask);
    // A value such as 202401 fits a six-digit mask but is a plain whole number too, so columns
    // with these two masks go on to the number tests.
    if (upper != "CANNOT DETECT" && upper.find("EXCEL") == std::string::npos &&
        mask != "yyyymm" && mask != "yymmdd") {
      type = FDateFormatParser->TranslateMask(mask).find("ff") != std::string::npos ? ftTimeStamp
                                                                                     : ftDateTime;
      continue;
    }
    // Integer is tried first because any integer text also passes IsFloatText. Values 1 and 2 give
    // ftInteger, 1 and 2.5 give ftFloat, 1 and "x" leave ftString.
    if (IsIntegerColumn(rows, i))
      type = ftInteger;
    else if (IsFloatColumn(rows, i))
      type = ftFloat;
  }
}
