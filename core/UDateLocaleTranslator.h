#pragma once
// Month words to month numbers. Month words are the English abbreviations
// whatever the process locale, so a run under any LANG reads the same dates.
#include <array>
#include <string>
#include <string_view>

#include "core/UObject.h"

class TDateLocaleTranslator : public TObject {
 public:
  TDateLocaleTranslator();
  // The first occurrence of each month's local abbreviation (letter case
  // counts) replaced by the English one in lower case.
  std::string TranslateMonthNames(std::string_view text) const;
  // TranslateMonthNames, then per month the first occurrence of its English
  // abbreviation (letter case ignored) replaced by the month number: "Mar"
  // gives "3", "june" gives "6e".
  std::string MonthNamesToNumbers(std::string_view text) const;

  const std::array<std::string, 12>& LocalMonths() const { return FLocalMonths; }
  const std::array<std::string, 12>& EnglishMonths() const { return FEnglishMonths; }

 private:
  std::array<std::string, 12> FLocalMonths;
  std::array<std::string, 12> FEnglishMonths;
};
