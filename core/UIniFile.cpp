#include "core/UIniFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>
#include <sys/stat.h>
#include <vector>

#include "core/UCharsetUtil.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"

namespace {

enum class TIniEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

// The file as lines (without their line ends) and how it was encoded.
struct TIniText {
  std::vector<std::string> Lines;
  TIniEncoding Encoding = TIniEncoding::Utf8;
};

TIniText LoadIni(const std::string& fileName) {
  TIniText ini;
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return ini;  // a missing file is empty
  std::string bytes = ReadFileBytes(fileName);
  std::string text;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    ini.Encoding = TIniEncoding::Utf8Bom;
    text = bytes.substr(3);
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    ini.Encoding = TIniEncoding::Utf16LE;
    text = Utf16BytesToUtf8(std::string_view(bytes).substr(2), false);
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    ini.Encoding = TIniEncoding::Utf16BE;
    text = Utf16BytesToUtf8(std::string_view(bytes).substr(2), true);
  } else if (IsValidUtf8(bytes)) {
    text = std::move(bytes);
  } else {
    text = AnsiToUtf8(bytes);
  }
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find_first_of("\r\n", pos);
    if (e == std::string::npos) {
      ini.Lines.emplace_back(text.substr(pos));
      break;
    }
    ini.Lines.emplace_back(text.substr(pos, e - pos));
    pos = e + 1;
    if (text[e] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return ini;
}

std::string IniBytes(const TIniText& ini) {
  std::string text;
  for (const std::string& line : ini.Lines) {
    text += line;
    text += "\r\n";
  }
  std::string bytes;
  switch (ini.Encoding) {
    case TIniEncoding::Utf8: bytes = std::move(text); break;
    case TIniEncoding::Utf8Bom: bytes = "\xEF\xBB\xBF" + text; break;
    case TIniEncoding::Utf16LE: bytes = "\xFF\xFE" + Utf8ToUtf16Bytes(text, false); break;
    case TIniEncoding::Utf16BE: bytes = "\xFE\xFF" + Utf8ToUtf16Bytes(text, true); break;
  }
  return bytes;
}

}  // namespace

// A batch's file: its full name and its text as the writes left it.
struct TIniBatchText {
  std::string FullName;
  TIniText Text;
};

namespace {

// The batches open on this thread, innermost last: a file with a batch is
// read from and written to its text in memory.
thread_local std::vector<TIniBatchText*> OpenBatches;

TIniBatchText* BatchOf(const std::string& fileName) {
  if (OpenBatches.empty()) return nullptr;
  const std::string full = ExpandFileName(fileName);
  for (auto it = OpenBatches.rbegin(); it != OpenBatches.rend(); ++it)
    if ((*it)->FullName == full) return *it;
  return nullptr;
}

TIniText ReadIni(const std::string& fileName) {
  if (TIniBatchText* batch = BatchOf(fileName)) return batch->Text;
  return LoadIni(fileName);
}

void SaveIni(const std::string& fileName, TIniText ini) {
  if (TIniBatchText* batch = BatchOf(fileName)) {
    batch->Text = std::move(ini);
    return;
  }
  WriteFileAtomic(fileName, IniBytes(ini));
}

// The section name of a header line, or nullopt for other lines.
std::optional<std::string_view> SectionOf(std::string_view line) {
  std::string_view t = TrimView(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  size_t close = t.find(']');
  std::string_view name = close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1);
  return TrimView(name);
}

// Key and raw value of a key line; false for comments and lines without "=".
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view t = TrimView(line);
  if (t.empty() || t[0] == ';' || t[0] == '[') return false;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimView(t.substr(0, eq));
  value = TrimView(t.substr(eq + 1));
  return true;
}

// [begin, end) line range of the first matching section's body; begin is
// the header line index, or npos when missing.
struct TRange {
  size_t Header = std::string::npos;
  size_t End = 0;
};

TRange FindSection(const TIniText& ini, std::string_view section) {
  TRange r;
  for (size_t i = 0; i < ini.Lines.size(); ++i) {
    auto name = SectionOf(ini.Lines[i]);
    if (!name) continue;
    if (r.Header != std::string::npos) {
      r.End = i;
      return r;
    }
    if (SameText(*name, section)) r.Header = i;
  }
  if (r.Header != std::string::npos) r.End = ini.Lines.size();
  return r;
}

size_t FindKey(const TIniText& ini, const TRange& r, std::string_view key) {
  if (r.Header == std::string::npos) return std::string::npos;
  for (size_t i = r.Header + 1; i < r.End; ++i) {
    std::string_view k, v;
    if (KeyOf(ini.Lines[i], k, v) && SameText(k, key)) return i;
  }
  return std::string::npos;
}

// A value holding a line break is written as "TEXT", TEXT the value with
// "\\" for a backslash, "\r", "\n", "\t" and "\xHH" for control characters,
// and "\xHH" for a blank or quote at either end. TEXT needs no enclosing of
// its own, so the plain writer never wrote such a line: files written before
// read as they did, and the reader decodes only a pair that encloses valid
// escapes standing for at least one line break.
bool HoldsLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

std::string EscapedValueText(std::string_view value) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string text = "\"";
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    const bool atEnd = i == 0 || i + 1 == value.size();
    if (c == '\\') text += "\\\\";
    else if (c == '\r') text += "\\r";
    else if (c == '\n') text += "\\n";
    else if (c == '\t') text += "\\t";
    else if (c < 0x20 || c == 0x7F || (atEnd && (c == ' ' || c == '"' || c == '\''))) {
      text += "\\x";
      text += kHex[c >> 4];
      text += kHex[c & 15];
    } else {
      text += char(c);
    }
  }
  text += '"';
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value an EscapedValueText line stands for; nullopt for every other line.
std::optional<std::string> UnescapedValue(std::string_view raw) {
  if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') return std::nullopt;
  const std::string_view inner = raw.substr(1, raw.size() - 2);
  if (inner.find('\\') == std::string_view::npos || IniValueNeedsEnclosing(inner)) return std::nullopt;
  std::string value;
  value.reserve(inner.size());
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\') {
      value += inner[i];
      continue;
    }
    if (++i == inner.size()) return std::nullopt;
    switch (inner[i]) {
      case '\\': value += '\\'; break;
      case 'r': value += '\r'; break;
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'x': {
        const int hi = i + 2 < inner.size() ? HexDigit(inner[i + 1]) : -1;
        const int lo = hi >= 0 ? HexDigit(inner[i + 2]) : -1;
        if (lo < 0) return std::nullopt;
        value += char(hi * 16 + lo);
        i += 2;
        break;
      }
      default: return std::nullopt;
    }
  }
  if (!HoldsLineBreak(value)) return std::nullopt;
  return value;
}

std::string Unquote(std::string_view value) {
  if (std::optional<std::string> escaped = UnescapedValue(value)) return std::move(*escaped);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

}  // namespace

bool IniValueNeedsEnclosing(std::string_view value) {
  if (value.empty()) return false;
  if (static_cast<unsigned char>(value.front()) <= ' ' || static_cast<unsigned char>(value.back()) <= ' ')
    return true;
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

std::string IniValueText(std::string_view value) {
  if (HoldsLineBreak(value)) return EscapedValueText(value);
  if (!IniValueNeedsEnclosing(value)) return std::string(value);
  std::string text;
  text.reserve(value.size() + 2);
  text += '"';
  text += value;
  text += '"';
  return text;
}

std::string TIniFile::ReadListString(std::string_view section, std::string_view key, std::string_view def,
                                     const std::function<bool(std::string_view)>& isListText) {
  TIniText ini = ReadIni(FFileName);
  size_t line = FindKey(ini, FindSection(ini, section), key);
  if (line == std::string::npos) return std::string(def);
  std::string_view k, v;
  KeyOf(ini.Lines[line], k, v);
  if (std::optional<std::string> escaped = UnescapedValue(v)) return std::move(*escaped);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    const std::string_view inner = v.substr(1, v.size() - 2);
    if (IniValueNeedsEnclosing(inner) && (!isListText || isListText(inner))) return std::string(inner);
  }
  return std::string(v);
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view def) {
  TIniText ini = ReadIni(FFileName);
  TRange r = FindSection(ini, section);
  size_t line = FindKey(ini, r, key);
  if (line == std::string::npos) return std::string(def);
  std::string_view k, v;
  KeyOf(ini.Lines[line], k, v);
  return Unquote(v);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) {
  std::string s = ReadString(section, key, "");
  if (s.empty()) return def;
  return StrToIntDef(s, def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) {
  std::string s = ReadString(section, key, "");
  double v = 0;
  return !s.empty() && TryStrToFloat(s, v) ? v : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) {
  // A line break in a name would end the line early and let the rest pass
  // for other keys or sections: refused, and the file is left as it was.
  // Values hold any text (IniValueText).
  for (std::string_view part : {section, key})
    if (HoldsLineBreak(part))
      throw EInOutError("Cannot write a line break into \"" + FFileName + "\", section [" +
                        std::string(section) + "], key " + std::string(key));
  TIniText ini = ReadIni(FFileName);
  std::string line = std::string(key) + "=" + IniValueText(value);
  TRange r = FindSection(ini, section);
  if (r.Header == std::string::npos) {
    ini.Lines.push_back("[" + std::string(section) + "]");
    ini.Lines.push_back(line);
  } else {
    size_t at = FindKey(ini, r, key);
    if (at != std::string::npos) {
      ini.Lines[at] = line;
    } else {
      // After the section's last non-blank line.
      size_t insert = r.End;
      while (insert > r.Header + 1 && TrimView(ini.Lines[insert - 1]).empty()) --insert;
      ini.Lines.insert(ini.Lines.begin() + std::ptrdiff_t(insert), line);
    }
  }
  SaveIni(FFileName, std::move(ini));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FloatToStr(value));
}

bool TIniFile::SectionExists(std::string_view section) {
  return FindSection(ReadIni(FFileName), section).Header != std::string::npos;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) {
  TIniText ini = ReadIni(FFileName);
  return FindKey(ini, FindSection(ini, section), key) != std::string::npos;
}

TStringList TIniFile::ReadSection(std::string_view section) {
  TIniText ini = ReadIni(FFileName);
  TRange r = FindSection(ini, section);
  TStringList keys;
  if (r.Header == std::string::npos) return keys;
  // Names met so far, as SameText compares them (letter case of ASCII ignored).
  std::unordered_set<std::string> seen;
  for (size_t i = r.Header + 1; i < r.End; ++i) {
    std::string_view k, v;
    if (!KeyOf(ini.Lines[i], k, v)) continue;
    if (seen.insert(LowerCase(k)).second) keys.emplace_back(k);
  }
  return keys;
}

TStringList TIniFile::ReadSections() {
  TIniText ini = ReadIni(FFileName);
  TStringList sections;
  // Names met so far, as SameText compares them (letter case of ASCII ignored).
  std::unordered_set<std::string> seen;
  for (const std::string& line : ini.Lines) {
    auto name = SectionOf(line);
    if (!name) continue;
    if (seen.insert(LowerCase(*name)).second) sections.emplace_back(*name);
  }
  return sections;
}

void TIniFile::EraseSection(std::string_view section) {
  TIniText ini = ReadIni(FFileName);
  TRange r = FindSection(ini, section);
  if (r.Header == std::string::npos) return;
  ini.Lines.erase(ini.Lines.begin() + std::ptrdiff_t(r.Header),
                  ini.Lines.begin() + std::ptrdiff_t(r.End));
  SaveIni(FFileName, std::move(ini));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  TIniText ini = ReadIni(FFileName);
  size_t at = FindKey(ini, FindSection(ini, section), key);
  if (at == std::string::npos) return;
  ini.Lines.erase(ini.Lines.begin() + std::ptrdiff_t(at));
  SaveIni(FFileName, std::move(ini));
}

TIniFileBatch::TIniFileBatch(const std::string& fileName)
    : FFileName(fileName), FText(std::make_unique<TIniBatchText>()) {
  FText->FullName = ExpandFileName(fileName);
  FText->Text = ReadIni(fileName);
  OpenBatches.push_back(FText.get());
}

TIniFileBatch::~TIniFileBatch() { Close(); }

void TIniFileBatch::Close() {
  if (!FOpen) return;
  FOpen = false;
  OpenBatches.erase(std::find(OpenBatches.begin(), OpenBatches.end(), FText.get()));
}

void TIniFileBatch::Commit() {
  Close();
  WriteFileAtomic(FFileName, IniBytes(FText->Text));
}
