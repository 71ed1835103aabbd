#pragma once
// Code pages and encodings of XML documents, text conversions between UTF-8,
// UTF-16 and code pages, entity encoding and decoding, and the chunk decoder
// the parser reads its input through.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct TCodepageInfo {
  const char* Name;  // as written in declarations
  int Codepage;
};

// The code-page names an XML declaration may give, in lookup order.
extern const TCodepageInfo cCodepageInfo[143];
constexpr int cCodepageInfoCount = 143;

enum TxdStringEncoding {
  seAnsi = 0,      // an 8-bit or multi-byte code page
  seUTF8,
  seUnicodeFFFE,   // UTF-16 big-endian
  seUTF16,         // UTF-16 little-endian
  seUTF32BE,
  seUTF32,
  seUCS4_2143,
  seUCS4_3412,
  seEBCDIC
};

// "ansi", "utf-8", "unicodeFFFE", "utf-16", "utf-32BE", "utf-32", "ucs4_2143",
// "ucs4_3412", "ebcdic".
extern const char* const cStringEncodingNames[9];

// The code page of a declaration's encoding name (letter case ignored), or def.
int CodePageByName(std::string_view name, int def);
// "utf-16" for 1200, "unicodeFFFE" for 1201, "utf-8" for 65001 and for unknown
// names, "ansi" for every other code page.
TxdStringEncoding EncodingByName(std::string_view name);
// The iconv name of a code page, or nullptr when there is none to convert with.
const char* IconvNameOfCodePage(int codepage);
// Whether the code page stores characters in 16 or 32 bits (1200, 1201, 12000, 12001).
bool IsWideCodePage(int codepage);

// Conversions. Surrogate pairs and 4-byte UTF-8 sequences convert to each
// other; malformed input becomes U+FFFD.
std::string XdUtf16ToUtf8(std::u16string_view text);
std::u16string XdUtf8ToUtf16(std::string_view text);
void AppendUtf8(std::string& out, char32_t c);
// Text of a code page to UTF-8 (multi-byte characters as whole sequences).
// Raises ESimpleXmlError when the code page cannot be converted.
std::string AnsiToUtf8(std::string_view text, int codepage);
// UTF-8 to a code page; characters it lacks become "?" and set substituted.
std::string Utf8ToAnsi(std::string_view text, int codepage, bool& substituted);
// 1 for a byte below 0xC0 or anything malformed, else the length of the
// well-formed sequence starting at text[0].
int Utf8SequenceLength(std::string_view text);

// Text helpers.
// Bytes up to 0x20 removed at both ends; trimmed tells whether any were.
std::string_view TrimControl(std::string_view text, bool& trimmed);
inline std::string_view TrimControl(std::string_view text) {
  bool trimmed;
  return TrimControl(text, trimmed);
}
// Style 1: a carriage return before every line feed; style 0: unchanged.
std::string LfToCrLf(std::string_view text, int style);
// Removes every carriage return that directly precedes a line feed.
std::string CrLfToLf(std::string_view text);
// Quotes, ampersands, apostrophes, less-than and greater-than as entities.
std::string EntityEncode(std::string_view text);
// Replaces the five predefined entities and numeric character references;
// any other reference stays as written (declared entities are never expanded).
void EntityDecodeInto(std::string_view text, std::string& out);
std::string EntityDecode(std::string_view text);

// Name comparison without regard to letter case (simple Unicode case folding,
// the same whatever the process locale).
bool SameXmlName(std::string_view a, std::string_view b);

// Decodes raw input into UTF-8 chunk by chunk. A sequence cut by the end of a
// chunk is kept by the caller and handed in again with the next one.
class TxdTextDecoder {
 public:
  enum TKind { dkCopy, dkUtf16LE, dkUtf16BE, dkIconv };
  TxdTextDecoder() = default;
  ~TxdTextDecoder();
  TxdTextDecoder(const TxdTextDecoder&) = delete;
  TxdTextDecoder& operator=(const TxdTextDecoder&) = delete;

  void SetCopy();
  void SetUtf16(bool bigEndian);
  // False when iconv cannot convert from that name.
  bool SetIconv(const char* iconvName);
  TKind Kind() const { return FKind; }
  // Appends the UTF-8 of raw[0, count) to out and answers the bytes used; with
  // atEnd everything is used (a cut-off sequence becomes U+FFFD).
  size_t Decode(const char* raw, size_t count, std::string& out, bool atEnd);

 private:
  size_t DecodeUtf16(const char* raw, size_t count, std::string& out, bool atEnd);
  size_t DecodeIconv(const char* raw, size_t count, std::string& out, bool atEnd);
  TKind FKind = dkCopy;
  void* FIconv = nullptr;  // iconv_t
};
