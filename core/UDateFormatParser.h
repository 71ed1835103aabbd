#pragma once
// Date masks of sample columns, and conversion of date texts by mask.
#include <string>
#include <string_view>
#include <vector>

#include "core/UDateFormatDetector.h"
#include "core/UDateLocaleTranslator.h"
#include "core/UDateTimeUtil.h"
#include "core/UObject.h"

class TDateFormatParser : public TObject {
 public:
  // Sample rows: up to a few rows, each the texts of its columns.
  using TRows = std::vector<std::vector<std::string>>;

  TDateFormatParser();

  // The display form of a mask (the mask itself here).
  virtual std::string TranslateMask(const std::string& mask) const;
  // DetectFormat through TranslateMask, or GetDefaultFormat when nothing is detected.
  virtual std::string DetectFormatOrDefault(std::string_view value) const;

  // The detector's mask of one value, or "Cannot Detect".
  std::string DetectFormat(std::string_view value) const;
  // "yyyy-mm-dd hh24:mi:ss" through TranslateMask.
  std::string GetDefaultFormat() const;
  // The mask of the last value of the column that is no placeholder
  // (IsPlaceholderText), or "CANNOT DETECT" when there is none (or no rows,
  // or too few columns).
  std::string DetectColumnDateFormat(const TRows& rows, int column) const;
  // The mask of the last value that is no placeholder; the default mask when
  // there is none or it is not recognised.
  std::string GetColumnDateFormat(const TRows& rows, int column) const;

  // The date-time a text holds by a mask of the table. The text is looked at
  // as the detector looks at it (trimmed, upper-cased, dequoted). Raises
  // EConvertError naming the value and the mask when the mask is unknown,
  // the text does not fit it, a part does not convert or the parts are no
  // valid date-time. A text with a zone offset (masks with TZR) gives the
  // instant in UTC: "2024-01-15T10:30:00+02:00" is 08:30; under such a mask
  // a "Z" in the offset's place reads as +00:00, and under a mask that ends
  // with "Z" a signed offset is read as its mask with TZR reads it. "Z",
  // "UTC" and texts without an offset give the clock time as written.
  TDateTime StrToDateTimeByFormat(std::string_view value, std::string_view mask);
  // The same as broken-down parts (no rounding through the floating value).
  TDateTimeParts StrToDateTimePartsByFormat(std::string_view value, std::string_view mask);

  // The expression of a mask (letter case ignored), empty when unknown.
  std::string MaskToRegex(std::string_view mask) const;
  // "Auto Detect" and the table's masks in order, through TranslateMask.
  const std::vector<std::string>& FormatList();
  // The parenthesised parts of the expression of the last conversion.
  const std::vector<std::string>& GroupTexts() const { return FGroupTexts; }

  const TDateFormatDetector& Detector() const { return FDetector; }
  const TDateLocaleTranslator& Translator() const { return FTranslator; }

 private:
  TDateFormatDetector FDetector;
  TDateLocaleTranslator FTranslator;
  std::vector<std::string> FFormatList;
  std::vector<std::string> FGroupTexts;
};
