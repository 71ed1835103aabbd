/*
 * Text helpers that cut, join, search, unquote and escape byte strings. The splitters all end in
 * SplitExact, which copies each piece, so their results do not depend on the caller's text staying
 * alive. The marker functions build on one another: TextBetween runs TextAfter and then TextBefore
 * on what that returned. EscapeMapName and UnescapeMapName form a pair and must be called with the
 * same equals flag for a name to come back as it was.
 */
#include "core/UStringUtil.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

// The whole text is trimmed once; the items keep their blanks.
void SplitString(std::string_view text, std::string_view delimiter, TStringList& list) {
  // SplitExact builds a complete new list before the assignment replaces the old one, so text may
  // even view an entry of list. Splitting " a | b " at "|" gives "a " and " b": only the outer
  // blanks go.
  list = SplitExact(TrimView(text), delimiter);
}

TStringList SplitString(std::string_view text, std::string_view delimiter) {
  TStringList list;
  SplitString(text, delimiter, list);
  return list;
}

TStringList SplitExact(std::string_view text, std::string_view delimiter) {
  TStringList list;
  // An empty delimiter would be found at position 0 on every pass and remove nothing, so the loop
  // would never end. Skipping it returns the whole text as one piece.
  if (!delimiter.empty()) {
    size_t p;
    while ((p = text.find(delimiter)) != std::string_view::npos) {
      list.emplace_back(text.substr(0, p));
      text.remove_prefix(p + delimiter.size());
    }
  }
  // The rest is added even when empty, so there is always one piece more than there were
  // delimiters, and JoinStrings with the same delimiter restores the text.
  list.emplace_back(text);
  return list;
}

std::string DequoteString(std::string_view text, char quote) {
  std::string result(text);
  if (!text.empty() && text[0] == quote) {
    // Look for the closing quote; a doubled quote stands for one.
    std::string inner;
    // Stays false when the text ends before a closing quote. The result is then still the raw
    // text, and the code below removes the lone opening quote: "ab with no closing quote becomes
    // ab.
    bool closed = false;
    size_t i = 1;
    while (i < text.size()) {
      if (text[i] == quote) {
        // The doubled quote must be tested before the quote is taken as the closing one. With the
        // input "a""b"x the pair adds one quote, the quote after b closes, and x is dropped, which
        // leaves a"b.
        if (i + 1 < text.size() && text[i + 1] == quote) {
          inner += quote;
          i += 2;
          continue;
        }
        closed = true;
        break;
      }
      inner += text[i++];
    }
    if (closed) result = inner;
  }
  bool starts = !result.empty() && result.front() == quote;
  bool ends = !result.empty() && result.back() == quote;
  if (starts && !ends) {
    result.erase(0, 1);
  } else if (ends && !starts) {
    result.pop_back();
  }
  if (result.size() == 2 && result[0] == quote && result[1] == quote) result.clear();
  return result;
}

int32_t CountSubString(std::string_view part, std::string_view text) {
  // An empty part would match without moving p forward, and the loop would not end.
  if (part.empty()) return 0;
  int32_t n = 0;
  size_t p = 0;
  while ((p = text.find(part, p)) != std::string_view::npos) {
    ++n;
    // Stepping over the whole match prevents overlaps: "aa" is counted twice in "aaaa", not three
    // times.
    p += part.size();
  }
  return n;
}

int32_t LastIndexOfChar(char c, std::string_view text) {
  size_t p = text.rfind(c);
  if (p == std::string_view::npos) return -1;
  // rfind gives a byte offset, so the code points before it are counted instead. In "äb" the b is
  // at byte offset 2, one code point precedes it, and the result is 2.
  return int32_t(Utf8Length(text.substr(0, p))) + 1;
}

std::string TextAfterLastChar(std::string_view text, char c) {
  size_t p = text.rfind(c);
  return p == std::string_view::npos ? std::string(text) : std::string(text.substr(p + 1));
}

std::string TextAfter(std::string_view text, std::string_view marker) {
  size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(p + marker.size()));
}

std::string TextBefore(std::string_view text, std::string_view marker) {
  size_t p = text.find(marker);
  return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p));
}

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
  // The end marker is looked for only behind the start marker: "a]b[c]" with "[" and "]" gives
  // "c". If either marker is absent the result is empty, just as when nothing stands between them.
  return TextBefore(TextAfter(text, startMarker), endMarker);
}

std::string RegexFirstMatch(std::string_view text, std::string_view pattern) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // The compiled pattern is owned here, so it is freed on each return and also when the match data
  // or a string cannot be allocated.
  std::unique_ptr<pcre2_code, void (*)(pcre2_code*)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                    &errorCode, &errorOffset, nullptr),
      pcre2_code_free);
  if (!code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(errorCode, message, sizeof message);
    throw EConvertError("Invalid regular expression \"" + std::string(pattern) + "\" at offset " +
                        std::to_string(errorOffset) + ": " +
                        reinterpret_cast<const char*>(message));
  }
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> match(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), pcre2_match_data_free);
  int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                       0, match.get(), nullptr);
  // Any negative code gives empty text, whether nothing matched or matching itself failed. An
  // empty match gives the same result, so callers cannot tell these apart.
  if (rc < 0) return std::string();
  PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  // A \K inside a lookahead can put the reported start after the end. The offsets are unsigned, so
  // the length below would then wrap to a huge number.
  if (ovector[1] < ovector[0]) return std::string();
  return std::string(text.substr(ovector[0], ovector[1] - ovector[0]));
}

std::string RemoveTrailingChar(std::string_view text, char c) {
  if (!text.empty() && text.back() == c) text.remove_suffix(1);
  return std::string(text);
}

void TrimTrailingBlankLines(TStringList& list) {
  while (!list.empty() && TrimView(list.back()).empty()) list.pop_back();
}

std::string JoinStrings(const TStringList& list, std::string_view separator) {
  std::string r;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) r += separator;
    r += list[i];
  }
  return r;
}

int32_t IndexOfString(const TStringList& list, std::string_view text, bool ignoreCase) {
  for (size_t i = 0; i < list.size(); ++i)
    if (ignoreCase ? SameText(list[i], text) : list[i] == text) return int32_t(i);
  return -1;
}

std::string EscapeMapName(std::string_view name, bool equals) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    switch (c) {
      // The percent sign is escaped too, or a name that really contains "%23" would come back as
      // "#". It is written as "%2523" instead.
      case '%': out += "%25"; break;
      case '#': out += "%23"; break;
      case '|': out += "%7C"; break;
      case '=':
        if (equals) {
          out += "%3D";
          break;
        }
        [[fallthrough]];
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeMapName(std::string_view text, bool equals) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  struct TCode {
    const char* Hex;
    char Ch;
    bool EqualsOnly;
  };
  static constexpr TCode Codes[] = {{"25", '%', false}, {"23", '#', false}, {"7C", '|', false}, {"3D", '=', true}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      bool done = false;
      for (const TCode& code : Codes) {
        // Without the flag "%3D" is ordinary text, because EscapeMapName leaves "=" alone in that
        // case.
        if (code.EqualsOnly && !equals) continue;
        if (SameText(text.substr(i + 1, 2), code.Hex)) {
          out += code.Ch;
          // Together with the loop's own step this passes all three bytes. Decoded output is not
          // scanned again, so "%2523" becomes "%23" and not "#".
          i += 2;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += text[i];
  }
  return out;
}
