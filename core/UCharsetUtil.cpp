/*
 * Detects how a file's text is encoded and converts between UTF-8, UTF-16 and Windows-1252. The
 * conversions meet at single code points: NextCodePoint takes them out of UTF-8, and
 * EncodeCodePointUtf8 puts them back. Malformed UTF-8 or UTF-16 raises no error but turns into
 * U+FFFD, and IsValidUtf8 relies on how far the decoder moved to tell such a replacement from a
 * real one. Detection reads only the first few bytes of a file.
 */
#include "core/UCharsetUtil.h"

#include <cerrno>
#include <fstream>

#include "core/USysUtils.h"

namespace {
std::string ReadFirstBytes(std::string_view fileName, size_t count) {
  std::string name(fileName);
  std::ifstream in(name, std::ios::binary);
  if (!in) RaiseFileOpenError(name, errno ? errno : ENOENT);
  std::string bytes(count, '\0');
  in.read(bytes.data(), std::streamsize(count));
  // A file shorter than count gives a shorter string, and the callers test its size before they
  // index into it.
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

// Windows-1252 code points of the bytes 0x80..0x9F (the undefined ones keep
// their C1 value).
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8Internal(std::string& out, uint32_t cp) {
  char bytes[4];
  out.append(bytes, EncodeCodePointUtf8(cp, bytes));
}

// Decodes one code point at s[i]; malformed input gives U+FFFD and one byte.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte gives the sequence length and its own payload bits; each following byte adds six
  // more. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
  int len = 0;
  uint32_t cp = 0;
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text is caught before its missing bytes are read. As with
  // every malformed case only one byte is consumed, so the bytes after it are decoded afresh and a
  // valid character there survives.
  if (i + size_t(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
    if ((cc & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Indexed by length: the smallest code point that needs that many bytes. C0 80 decodes to 0 and
  // is refused, being below 0x80; surrogates and values above U+10FFFF are refused as well.
  static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += size_t(len);
  return cp;
}
}  // namespace

std::string ReadFileBom(std::string_view fileName) {
  std::string bytes = ReadFirstBytes(fileName, 3);
  if (bytes.size() < 2) return std::string();
  if (bytes.size() == 3 && bytes == "\xEF\xBB\xBF") return bytes;
  // The UTF-16 marks need only two bytes, so a file holding nothing but such a mark is still
  // recognized.
  std::string two = bytes.substr(0, 2);
  if (two == "\xFE\xFF" || two == "\xFF\xFE") return two;
  return std::string();
}

std::string BomToCharsetName(std::string_view bom) {
  if (bom == "\xEF\xBB\xBF") return "UTF-8";
  if (bom == "\xFF\xFE") return "Unicode";
  if (bom == "\xFE\xFF") return "Unicode Big Endian";
  return "Ansi";
}

std::string GuessUnicodeCharset(std::string_view fileName) { return GuessUnicodeCharsetOfHead(ReadFirstBytes(fileName, 4)); }

std::string GuessUnicodeCharsetOfHead(std::string_view b) {
  if (b.size() < 4) return "UTF-8";
  // ASCII characters in UTF-16 have a zero high byte: "AB" is 41 00 42 00 in little endian, so the
  // second and fourth bytes are zero. Four zero bytes count as big endian, which is tested first.
  if (b[0] == 0 && b[2] == 0) return "Unicode Big Endian";
  if (b[1] == 0 && b[3] == 0) return "Unicode";
  return "UTF-8";
}

int ReadStreamByteAt(std::istream& stream, int64_t position) {
  std::istream::pos_type saved = stream.tellg();
  // A stream that has hit its end carries error flags that would make the seek or the read fail.
  // They are cleared here, and again before the position is restored, because a read beyond the
  // end sets them anew.
  stream.clear();
  stream.seekg(position - 1, std::ios::beg);
  int c = stream.get();
  int result = stream ? (c & 0xFF) : -1;
  stream.clear();
  stream.seekg(saved);
  return result;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else if (c < 0xA0) {
      AppendUtf8Internal(out, kCp1252High[c - 0x80]);
    } else {
      AppendUtf8Internal(out, c);
    }
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = NextCodePoint(utf8, i);
    // These code points are their own byte value. The others are looked up in the table, where the
    // index gives the byte: U+20AC is entry 0 and yields 0x80. A malformed input byte arrives as
    // U+FFFD and so becomes "?".
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += char(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp) {
        mapped = char(0x80 + k);
        break;
      }
    out += mapped;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits of the value less 0x10000: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = U+1F600. The extra step of i skips the low half, which would otherwise be
      // taken for a lone surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      u = 0xFFFD;
    }
    AppendUtf8Internal(out, u);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      // Splits the value into the two halves that Utf16ToUtf8 joins: U+1F600 leaves 0xF600, hence
      // D83D and DE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

// A byte-order mark is not removed: it comes out as the character U+FEFF, so a caller that does
// not want it must cut it off first.
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    unsigned char a = static_cast<unsigned char>(bytes[i]);
    unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
    units += bigEndian ? char16_t((a << 8) | b) : char16_t((b << 8) | a);
  }
  return Utf16ToUtf8(units);
}

std::string Utf8ToUtf16Bytes(std::string_view text, bool bigEndian) {
  std::u16string units = Utf8ToUtf16(text);
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    if (bigEndian) {
      out += char(u >> 8);
      out += char(u & 0xFF);
    } else {
      out += char(u & 0xFF);
      out += char(u >> 8);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t before = i;
    uint32_t cp = NextCodePoint(bytes, i);
    // A real U+FFFD in the text takes three bytes, while a decoding error moves on by just one;
    // without this test, text containing that character would count as malformed.
    if (cp == 0xFFFD && !(i - before == 3 && bytes.substr(before, 3) == "\xEF\xBF\xBD"))
      return false;
  }
  return true;
}

// Each trailing byte holds six bits and the lead byte the rest: U+00E9 becomes C3 A9. No
// terminating zero is written, so callers must use the returned length.
size_t EncodeCodePointUtf8(uint32_t cp, char out[4]) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (cp >> 18));
  out[1] = char(0x80 | ((cp >> 12) & 0x3F));
  out[2] = char(0x80 | ((cp >> 6) & 0x3F));
  out[3] = char(0x80 | (cp & 0x3F));
  return 4;
}

void AppendCodePointUtf8(std::string& out, uint32_t codePoint) { AppendUtf8Internal(out, codePoint); }
