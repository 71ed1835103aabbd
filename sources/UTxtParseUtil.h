#pragma once
// Delimiter and quote settings between their text form (session files, the
// parse page) and the code points the delimited-text reader uses.
#include <string>
#include <string_view>

// "TAB" gives U+0009, "WHITESPACE" U+0020 (names compared with case), any
// other text its first character, the empty text U+0000.
char32_t StrToDelimiter(std::string_view text);
// U+0009 gives "TAB", U+0020 "WHITESPACE", U+0000 the empty text, any other
// character its one-character text.
std::string DelimiterToStr(char32_t delimiter);
// The first character; U+0000 for the empty text.
char32_t StrToQuoteChar(std::string_view text);
// The one-character text; empty for U+0000.
std::string QuoteCharToStr(char32_t quote);
// The first character of UTF-8 text (U+0000 when empty; a malformed byte
// is taken as the Windows-1252 character it would be in an older file).
char32_t FirstCodePoint(std::string_view text);
