#pragma once
// Texts that stand where a value is missing. They tell nothing about a
// column: the header guess counts them as empty, and a column's date mask is
// decided by its first value that is none of them. In a date column such a
// value is stored as written.
#include <string_view>

// Compared as written (letter case counts), with blanks around them
// ignored. An empty text and blanks alone are placeholders too.
// The spreadsheet error texts stand where a formula gave no value.
inline constexpr std::string_view PlaceholderTexts[] = {
    "N/A",  "NA",      "n/a",     "-",     "--",     "null",  "NULL",
    "#N/A", "#VALUE!", "#REF!", "#DIV/0!", "#NUM!", "#NAME?", "#NULL!"};

// True for an empty text, blanks alone (characters up to U+0020), or one of
// PlaceholderTexts with blanks around it.
bool IsPlaceholderText(std::string_view text);
