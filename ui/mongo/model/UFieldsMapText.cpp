/*
 * Reads and writes the one-line texts that hold column maps and name lists. The map functions
 * escape the separators inside names, so a text can be split at "|" and then at "#" before any
 * name is unescaped. The comma-text functions protect names by quoting instead. The name=value
 * helpers work on plain lines and take the first "=" as the end of the name.
 */
#include "UFieldsMapText.h"

#include "core/UStringUtil.h"
#include "core/USysUtils.h"

// Numbers are tried first, so "-1" and "2" are both true; a word such as "yes" raises instead of
// counting as false.
bool FieldsMapBool(std::string_view text) {
  text = TrimView(text);
  int64_t n = 0;
  if (TryStrToInt64(text, n)) return n != 0;
  if (SameText(text, "True")) return true;
  if (SameText(text, "False")) return false;
  throw EFieldsMapError("'" + std::string(text) + "' is not a valid boolean value");
}

std::vector<TFieldsMapItem> FieldsMapFromText(std::string_view text) {
  std::vector<TFieldsMapItem> items;
  if (Trim(text).empty()) return items;
  // Split as written: the blanks of a name at either end of an item (or of
  // the text) are the name's.
  TStringList pieces = SplitExact(text, "|");
  for (size_t i = 0; i < pieces.size(); ++i) {
    TStringList fields = SplitExact(pieces[i], "#");
    if (fields.size() < 3)
      throw EFieldsMapError("Invalid fields map item #" + IntToStr(int64_t(i) + 1) + ": \"" + pieces[i] +
                            "\" (include#source#dest expected)");
    TFieldsMapItem item;
    item.Include = FieldsMapBool(fields[0]);
    item.Source = UnescapeMapName(fields[1]);
    item.Dest = UnescapeMapName(fields[2]);
    // Format and flag are optional: "-1#a%23b#c" gives an included item from "a#b" to "c" with an
    // empty format and a false flag.
    if (fields.size() > 3) item.Format = UnescapeMapName(fields[3]);
    if (fields.size() > 4) item.Flag = FieldsMapBool(fields[4]);
    items.push_back(std::move(item));
  }
  return items;
}

// An included item from "a|b" to "c" without format or flag becomes "-1#a%7Cb#c##0".
std::string FieldsMapToText(const std::vector<TFieldsMapItem>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) text += '|';
    const TFieldsMapItem& it = items[i];
    text += it.Include ? "-1" : "0";
    text += '#';
    text += EscapeMapName(it.Source);
    text += '#';
    text += EscapeMapName(it.Dest);
    text += '#';
    text += EscapeMapName(it.Format);
    text += '#';
    text += it.Flag ? "-1" : "0";
  }
  return text;
}

namespace {

// The bytes are compared unsigned; where char is signed, the bytes of a non-ASCII letter would be
// negative and pass for control characters.
bool NeedsQuotes(const std::string& s) {
  for (unsigned char c : s)
    if (c <= ' ' || c == ',' || c == '"') return true;
  return false;
}

bool IsBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// The names a, b c and d"e give a,"b c","d""e".
std::string ToCommaText(const TStringList& list) {
  std::string text;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) text += ',';
    const std::string& s = list[i];
    if (!NeedsQuotes(s)) {
      text += s;
      continue;
    }
    text += '"';
    for (char c : s) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

TStringList FromCommaText(std::string_view text) {
  TStringList list;
  size_t p = 0, n = text.size();
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string s;
    if (text[p] == '"') {
      ++p;
      // A quoted name without a closing quote runs to the end of the text.
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            s += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        s += text[p++];
      }
      // Anything glued to the closing quote belongs to the same name.
      while (p < n && !IsBlank(text[p]) && text[p] != ',') s += text[p++];
    } else {
      while (p < n && !IsBlank(text[p]) && text[p] != ',') s += text[p++];
    }
    list.push_back(std::move(s));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // A comma that ends the text announces one more, empty name, which the loop would not reach:
      // "a," gives "a" and "".
      if (p + 1 == n) list.emplace_back();
      ++p;
      while (p < n && IsBlank(text[p])) ++p;
    }
  }
  return list;
}

// The text a b is read as two names but written back as a,b, so it does not count.
bool IsCommaText(std::string_view text) { return ToCommaText(FromCommaText(text)) == text; }

std::string ValueOfName(const TStringList& lines, std::string_view name) {
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Only the first "=" splits the line, so a value may hold more of them: "a=x=y" gives "x=y"
    // for "a".
    if (std::string_view(line).substr(0, eq) == name) return line.substr(eq + 1);
  }
  return std::string();
}

// A replaced line keeps its place in the list; lines without "=" are passed over and stay.
void SetValueOfName(TStringList& lines, std::string_view name, std::string_view value) {
  std::string line = std::string(name) + "=" + std::string(value);
  for (std::string& existing : lines) {
    size_t eq = existing.find('=');
    if (eq == std::string::npos) continue;
    if (std::string_view(existing).substr(0, eq) == name) {
      existing = line;
      return;
    }
  }
  lines.push_back(std::move(line));
}
