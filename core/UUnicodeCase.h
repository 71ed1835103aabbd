#pragma once
// Case-insensitive comparison of names over all of Unicode: locale-free
// simple case folding (one code point to one code point), the same whatever
// the process locale. Bytes that are not well-formed UTF-8 are kept as they
// are and compare only with the same bytes.
#include <string>
#include <string_view>

// The text with every code point replaced by its simple case folding.
std::string FoldCase(std::string_view text);
// True when both texts fold to the same code points (malformed bytes
// compared as bytes).
bool SameTextFold(std::string_view a, std::string_view b);
