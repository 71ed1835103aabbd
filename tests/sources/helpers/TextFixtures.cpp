/*
 * Builds the bytes that text reader tests run on. Encode walks UTF-8 text one code point at a time
 * and writes each in the target encoding, while VaryingLines and JoinLines make larger texts that
 * can be passed through it. Write then puts the finished bytes on disk unchanged. The functions
 * share no changing state, so equal arguments give equal bytes.
 */
#include "TextFixtures.h"

#include <fstream>
#include <stdexcept>

namespace fixtures {

namespace {

// Decodes one code point of UTF-8 at i.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte gives the length, and the input must be well-formed because continuation bytes
  // are not checked. For the bytes E2 82 AC the length is 3, the lead byte leaves 2, and two
  // shifts by 6 bits give 0x20AC.
  int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  char32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += size_t(len);
  return cp;
}

void PutUnit(std::string& out, char16_t u, bool big) {
  if (big) {
    out += char(u >> 8);
    out += char(u & 0xFF);
  } else {
    out += char(u & 0xFF);
    out += char(u >> 8);
  }
}

// The Windows-1252 byte of a code point (the fixtures use Latin-1 and €).
char AnsiByte(char32_t cp) {
  // 0x80 to 0x9F are left out because Windows-1252 has other characters there than Latin-1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  switch (cp) {
    case 0x20AC: return char(0x80);
    case 0x201C: return char(0x93);
    case 0x201D: return char(0x94);
    case 0x2013: return char(0x96);
    default: throw std::runtime_error("no Windows-1252 byte for a fixture character");
  }
}

}  // namespace

const char* EncName(Enc enc) {
  switch (enc) {
    case Enc::Ansi: return "Ansi";
    case Enc::Utf8: return "UTF-8";
    case Enc::Utf16LE: return "Unicode";
    case Enc::Utf16BE: return "Unicode Big Endian";
  }
  return "";
}

std::string Encode(std::string_view utf8, Enc enc, bool bom) {
  std::string out;
  switch (enc) {
    case Enc::Utf8:
      if (bom) out = "\xEF\xBB\xBF";
      out += utf8;
      return out;
    case Enc::Ansi:
      // bom is ignored here, since this encoding has no byte-order mark.
      for (size_t i = 0; i < utf8.size();) out += AnsiByte(NextCodePoint(utf8, i));
      return out;
    case Enc::Utf16LE:
    case Enc::Utf16BE: {
      bool big = enc == Enc::Utf16BE;
      if (bom) PutUnit(out, 0xFEFF, big);
      for (size_t i = 0; i < utf8.size();) {
        char32_t cp = NextCodePoint(utf8, i);
        if (cp >= 0x10000) {
          // Code points above 0xFFFF need a surrogate pair: 0x1F600 becomes 0xF600, which splits
          // into 0xD83D and 0xDE00.
          cp -= 0x10000;
          PutUnit(out, char16_t(0xD800 + (cp >> 10)), big);
          PutUnit(out, char16_t(0xDC00 + (cp & 0x3FF)), big);
        } else {
          PutUnit(out, char16_t(cp), big);
        }
      }
      return out;
    }
  }
  return out;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineBreak) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += lineBreak;
  }
  return out;
}

void Write(const std::filesystem::path& file, std::string_view bytes) {
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps line breaks and marks exactly as given.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + file.string());
}

std::vector<std::string> VaryingLines(size_t minBytes, bool wide) {
  static const char* const pieces[] = {"alpha", "ß", "beta", "€", "gamma", "漢字", ",", "\"q\"", " "};
  std::vector<std::string> lines;
  size_t total = 0;
  unsigned seed = 12345;
  while (total < minBytes) {
    // Unsigned arithmetic wraps by definition, so each run yields the same lines.
    seed = seed * 1103515245u + 12345u;
    size_t len = (seed >> 16) % 300;
    std::string line = "L" + std::to_string(lines.size()) + ":";
    size_t k = seed;
    while (line.size() < len) {
      const char* piece = pieces[k++ % 9];
      // Only the lead byte needs testing. Text meant for Ansi needs wide unset, because AnsiByte
      // throws on the two Chinese characters.
      if (!wide && static_cast<unsigned char>(piece[0]) >= 0x80) piece = "x";
      line += piece;
    }
    total += line.size() + 2;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace fixtures
