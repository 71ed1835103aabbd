/*
 * Decides whether a text stands for a missing value by trimming it and comparing it with a fixed
 * list.
 */
#include "core/UPlaceholderText.h"

#include <algorithm>

namespace {

// Computed at compile time, so it follows changes to PlaceholderTexts; with the present list it is
// 7, the length of "#VALUE!".
constexpr size_t kLongestPlaceholder = [] {
  size_t n = 0;
  for (std::string_view placeholder : PlaceholderTexts) n = std::max(n, placeholder.size());
  return n;
}();

}  // namespace

bool IsPlaceholderText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  if (b == e) return true;
  // A longer value is told at once.
  if (e - b > kLongestPlaceholder) return false;
  const std::string_view value = text.substr(b, e - b);
  for (std::string_view placeholder : PlaceholderTexts)
    if (value == placeholder) return true;
  return false;
}
