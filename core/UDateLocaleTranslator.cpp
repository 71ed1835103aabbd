/*
 * Turns month words into numbers in two passes over tables filled by the constructor: capitalised
 * abbreviations become lower-case ones, then those become digits. Both methods work on a copy and
 * change no members.
 */
#include "core/UDateLocaleTranslator.h"

#include "core/USysUtils.h"

namespace {
const char* const kLocalMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kEnglishMonths[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  size_t p = text.find(from);
  if (p != std::string::npos) text.replace(p, from.size(), to);
}
}  // namespace

TDateLocaleTranslator::TDateLocaleTranslator() {
  for (int i = 0; i < 12; ++i) {
    FLocalMonths[i] = kLocalMonths[i];
    FEnglishMonths[i] = kEnglishMonths[i];
  }
}

std::string TDateLocaleTranslator::TranslateMonthNames(std::string_view text) const {
  std::string s(text);
  for (int i = 0; i < 12; ++i) ReplaceFirst(s, FLocalMonths[i], FEnglishMonths[i]);
  return s;
}

std::string TDateLocaleTranslator::MonthNamesToNumbers(std::string_view text) const {
  std::string s = TranslateMonthNames(text);
  // Lower-casing covers the whole text, not just the month, and the number gets no leading zero:
  // "05-MAR-2024T" gives "05-3-2024t".
  for (int i = 0; i < 12; ++i) {
    s = LowerCase(s);
    ReplaceFirst(s, FEnglishMonths[i], std::to_string(i + 1));
  }
  return s;
}
