#pragma once
// Text helpers. Positions and lengths count code points where the text may
// be non-ASCII; delimiters and markers are matched bytewise (UTF-8 safe).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UStringList.h"
#include "core/USysUtils.h"

// Clears the list; trims blanks and control characters from both ends of the
// whole text; appends each piece before a delimiter, then what remains (also
// when empty): "" gives one empty entry, "a|b|" gives a, b, "".
void SplitString(std::string_view text, std::string_view delimiter, TStringList& list);
TStringList SplitString(std::string_view text, std::string_view delimiter);
// Cuts at every delimiter and keeps each piece as it stands, blanks
// included (names that begin or end with a blank keep it); "" gives one
// empty piece.
TStringList SplitExact(std::string_view text, std::string_view delimiter);
// Removes a quote pair (a doubled quote inside stands for one; text after the
// closing quote is dropped); a quote only at the start or only at the end is
// removed; two quotes alone give empty text.
std::string DequoteString(std::string_view text, char quote);
// Occurrences counted left to right without overlap (0 for an empty part).
int32_t CountSubString(std::string_view part, std::string_view text);
// 1-based code-point position of the last occurrence; -1 when absent.
int32_t LastIndexOfChar(char c, std::string_view text);
// The text after the last occurrence; the whole text when absent.
std::string TextAfterLastChar(std::string_view text, char c);
// The text after / before the first occurrence of marker; empty when absent.
std::string TextAfter(std::string_view text, std::string_view marker);
std::string TextBefore(std::string_view text, std::string_view marker);
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker);
// The whole first match of a PCRE2 pattern (UTF, Unicode classes); empty when nothing
// matches. An invalid pattern raises EConvertError naming it.
std::string RegexFirstMatch(std::string_view text, std::string_view pattern);
std::string RemoveTrailingChar(std::string_view text, char c);
// Deletes trailing lines that are empty after trimming.
void TrimTrailingBlankLines(TStringList& list);
// Joins with a separator.
std::string JoinStrings(const TStringList& list, std::string_view separator);
// Index of the first entry equal to text (ignoring ASCII case when asked); -1.
int32_t IndexOfString(const TStringList& list, std::string_view text, bool ignoreCase = true);

// A name as written into a "#"/"|"-separated map text: "%" as "%25", "#" as
// "%23", "|" as "%7C" and, with `equals`, "=" as "%3D" (names used as the
// name of a name=value line).
std::string EscapeMapName(std::string_view name, bool equals = false);
// The reverse: decodes exactly those sequences (hex digits in either case);
// any other "%" stays as it is, so texts written before escaping read as
// they did.
std::string UnescapeMapName(std::string_view text, bool equals = false);
