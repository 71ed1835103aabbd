/*
 * Maps Windows code page numbers to names and to iconv converters, and on that basis converts text
 * between UTF-8, UTF-16 and legacy code pages. It also holds small text helpers for trimming, line
 * ends, XML entities and caseless name comparison. UTF-8 is the common internal form.
 * Utf8SequenceLength decides what counts as a well-formed sequence for the hand-written readers,
 * and AppendUtf8 is the encoder for single code points. AnsiToUtf8 drives TxdTextDecoder, which
 * must be given a mode by one of its Set methods before Decode is fed raw chunks. Damaged input is
 * replaced with U+FFFD or "?", while a code page without a converter raises ESimpleXmlError.
 */
#include "UxdCodepages.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "UxdErrors.h"

// Row order matters, because CodePageByName takes the first name that matches without regard to
// case. "iso-2022-jp" is listed for 50220 and 50222 and resolves to 50220, and "euc-jp" resolves
// to 20932 rather than 51932. The bound has to follow the number of rows: a larger one would leave
// zeroed entries at the end that the search would still walk over.
const TCodepageInfo cCodepageInfo[143] = {
    {"IBM037", 37}, {"IBM437", 437}, {"IBM500", 500}, {"ASMO-708", 708}, {"ASMO-449+", 709},
    {"BCON V4", 709}, {"Arabic", 710}, {"DOS-720", 720}, {"ibm737", 737}, {"ibm775", 775},
    {"ibm850", 850}, {"ibm852", 852}, {"IBM855", 855}, {"ibm857", 857}, {"IBM00858", 858},
    {"IBM860", 860}, {"ibm861", 861}, {"DOS-862", 862}, {"IBM863", 863}, {"IBM864", 864},
    {"IBM865", 865}, {"cp866", 866}, {"ibm869", 869}, {"IBM870", 870}, {"windows-874", 874},
    {"cp875", 875}, {"shift_jis", 932}, {"gb2312", 936}, {"ks_c_5601-1987", 949}, {"big5", 950},
    {"IBM1026", 1026}, {"IBM01047", 1047}, {"IBM01140", 1140}, {"IBM01141", 1141},
    {"IBM01142", 1142}, {"IBM01143", 1143}, {"IBM01144", 1144}, {"IBM01145", 1145},
    {"IBM01146", 1146}, {"IBM01147", 1147}, {"IBM01148", 1148}, {"IBM01149", 1149},
    {"utf-16", 1200}, {"unicodeFFFE", 1201}, {"windows-1250", 1250}, {"windows-1251", 1251},
    {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"Johab", 1361}, {"macintosh", 10000}, {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002}, {"x-mac-korean", 10003}, {"x-mac-arabic", 10004},
    {"x-mac-hebrew", 10005}, {"x-mac-greek", 10006}, {"x-mac-cyrillic", 10007},
    {"x-mac-chinesesimp", 10008}, {"x-mac-romanian", 10010}, {"x-mac-ukrainian", 10017},
    {"x-mac-thai", 10021}, {"x-mac-ce", 10029}, {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081}, {"x-mac-croatian", 10082}, {"utf-32", 12000}, {"utf-32BE", 12001},
    {"x-Chinese_CNS", 20000}, {"x-cp20001", 20001}, {"x_Chinese-Eten", 20002},
    {"x-cp20003", 20003}, {"x-cp20004", 20004}, {"x-cp20005", 20005}, {"x-IA5", 20105},
    {"x-IA5-German", 20106}, {"x-IA5-Swedish", 20107}, {"x-IA5-Norwegian", 20108},
    {"us-ascii", 20127}, {"x-cp20261", 20261}, {"x-cp20269", 20269}, {"IBM273", 20273},
    {"IBM277", 20277}, {"IBM278", 20278}, {"IBM280", 20280}, {"IBM284", 20284},
    {"IBM285", 20285}, {"IBM290", 20290}, {"IBM297", 20297}, {"IBM420", 20420},
    {"IBM423", 20423}, {"IBM424", 20424}, {"x-EBCDIC-KoreanExtended", 20833},
    {"IBM-Thai", 20838}, {"koi8-r", 20866}, {"IBM871", 20871}, {"IBM880", 20880},
    {"IBM905", 20905}, {"IBM00924", 20924}, {"EUC-JP", 20932}, {"x-cp20936", 20936},
    {"x-cp20949", 20949}, {"cp1025", 21025}, {"koi8-u", 21866}, {"iso-8859-1", 28591},
    {"iso-8859-2", 28592}, {"iso-8859-3", 28593}, {"iso-8859-4", 28594}, {"iso-8859-5", 28595},
    {"iso-8859-6", 28596}, {"iso-8859-7", 28597}, {"iso-8859-8", 28598}, {"iso-8859-9", 28599},
    {"iso-8859-13", 28603}, {"iso-8859-15", 28605}, {"x-Europa", 29001},
    {"iso-8859-8-i", 38598}, {"iso-2022-jp", 50220}, {"csISO2022JP", 50221},
    {"iso-2022-jp", 50222}, {"iso-2022-kr", 50225}, {"x-cp50227", 50227}, {"euc-jp", 51932},
    {"EUC-CN", 51936}, {"euc-kr", 51949}, {"hz-gb-2312", 52936}, {"GB18030", 54936},
    {"x-iscii-de", 57002}, {"x-iscii-be", 57003}, {"x-iscii-ta", 57004}, {"x-iscii-te", 57005},
    {"x-iscii-as", 57006}, {"x-iscii-or", 57007}, {"x-iscii-ka", 57008}, {"x-iscii-ma", 57009},
    {"x-iscii-gu", 57010}, {"x-iscii-pa", 57011}, {"utf-7", 65000}, {"utf-8", 65001}};

const char* const cStringEncodingNames[9] = {"ansi",     "utf-8",     "unicodeFFFE",
                                              "utf-16",   "utf-32BE",  "utf-32",
                                              "ucs4_2143", "ucs4_3412", "ebcdic"};

namespace {

// Code page -> iconv name; code pages missing here have no converter.
struct TIconvName {
  int Codepage;
  const char* Name;
};
// Several pages may share one converter: 50220, 50221 and 50222 all use ISO-2022-JP, and 28598 and
// 38598 both use ISO-8859-8. The names here are those passed to iconv_open and may differ from the
// names in cCodepageInfo, as for 932, which is "shift_jis" there and "CP932" here.
const TIconvName cIconvNames[] = {
    {37, "IBM037"},       {437, "IBM437"},      {500, "IBM500"},      {708, "ASMO-708"},
    {709, "ASMO_449"},    {737, "CP737"},       {775, "CP775"},       {850, "IBM850"},
    {852, "IBM852"},      {855, "IBM855"},      {857, "IBM857"},      {858, "IBM858"},
    {860, "IBM860"},      {861, "IBM861"},      {862, "IBM862"},      {863, "IBM863"},
    {864, "IBM864"},      {865, "IBM865"},      {866, "IBM866"},      {869, "IBM869"},
    {870, "IBM870"},      {874, "CP874"},       {875, "IBM875"},      {932, "CP932"},
    {936, "CP936"},       {949, "CP949"},       {950, "CP950"},       {1026, "IBM1026"},
    {1047, "IBM1047"},    {1140, "IBM1140"},    {1141, "IBM1141"},    {1142, "IBM1142"},
    {1143, "IBM1143"},    {1144, "IBM1144"},    {1145, "IBM1145"},    {1146, "IBM1146"},
    {1147, "IBM1147"},    {1148, "IBM1148"},    {1149, "IBM1149"},    {1200, "UTF-16LE"},
    {1201, "UTF-16BE"},   {1250, "CP1250"},     {1251, "CP1251"},     {1252, "CP1252"},
    {1253, "CP1253"},     {1254, "CP1254"},     {1255, "CP1255"},     {1256, "CP1256"},
    {1257, "CP1257"},     {1258, "CP1258"},     {1361, "JOHAB"},      {10000, "MACINTOSH"},
    {10007, "MAC-CYRILLIC"}, {10017, "MAC-UK"}, {10029, "MAC-CENTRALEUROPE"},
    {10079, "MAC-IS"},    {12000, "UTF-32LE"},  {12001, "UTF-32BE"},  {20106, "ISO646-DE"},
    {20107, "ISO646-SE"}, {20108, "ISO646-NO"}, {20127, "ASCII"},     {20261, "T.61-8BIT"},
    {20269, "ISO_6937"},  {20273, "IBM273"},    {20277, "IBM277"},    {20278, "IBM278"},
    {20280, "IBM280"},    {20284, "IBM284"},    {20285, "IBM285"},    {20290, "IBM290"},
    {20297, "IBM297"},    {20420, "IBM420"},    {20423, "IBM423"},    {20424, "IBM424"},
    {20866, "KOI8-R"},    {20871, "IBM871"},    {20880, "IBM880"},    {20905, "IBM905"},
    {20932, "EUC-JP"},    {20936, "EUC-CN"},    {20949, "EUC-KR"},    {21025, "IBM1025"},
    {21866, "KOI8-U"},    {28591, "ISO-8859-1"}, {28592, "ISO-8859-2"}, {28593, "ISO-8859-3"},
    {28594, "ISO-8859-4"}, {28595, "ISO-8859-5"}, {28596, "ISO-8859-6"}, {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"}, {28599, "ISO-8859-9"}, {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"}, {38598, "ISO-8859-8"}, {50220, "ISO-2022-JP"},
    {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"}, {50225, "ISO-2022-KR"},
    {50227, "ISO-2022-CN"}, {51932, "EUC-JP"},  {51936, "EUC-CN"},    {51949, "EUC-KR"},
    {54936, "GB18030"},   {65000, "UTF-7"},     {65001, "UTF-8"}};

// Works on the byte value alone, independent of the process locale; 'A' (65) becomes 'a' (97).
// Bytes of multi-byte UTF-8 characters pass through unchanged.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Decodes one code point at text[i], advancing i; a malformed byte answers
// itself (above the Unicode range so it never equals a real character).
char32_t NextCodePoint(std::string_view text, size_t& i) {
  const unsigned char b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // A length of 1 for a byte of 0x80 or more means that it starts no complete sequence, since
  // ASCII was handled above.
  const int len = Utf8SequenceLength(text.substr(i));
  if (len == 1) {
    ++i;
    return 0x110000u + b0;
  }
  // The mask strips the length bits of the lead byte, then each continuation byte adds 6 bits. For
  // C3 A9 this gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
  char32_t c = b0 & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
  for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += len;
  return c;
}

// The locale object is created on first use and kept for the life of the process. It is separate
// from the global locale, so setlocale calls elsewhere do not change how names compare. The result
// is null when the system has no "C.UTF-8".
locale_t FoldLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// Folds one character to one character, so pairs that differ in length, such as "ß" and "SS", stay
// different. ASCII is settled without the locale, so it still folds when FoldLocale gives null;
// other characters then compare exactly.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return static_cast<char32_t>(AsciiLower(static_cast<char>(c)));
  // Values above the Unicode range are the marks NextCodePoint makes for malformed bytes. They
  // must not reach towlower_l and have to stay distinct from real characters.
  if (c > 0x10FFFF) return c;
  const locale_t locale = FoldLocale();
  if (!locale) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

// Closes the descriptor on every way out of the scope, including an exception from a growing
// string. Do not copy an instance: both copies would close the same descriptor.
class TIconvHandle {
 public:
  TIconvHandle(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TIconvHandle() {
    if (Valid()) iconv_close(FHandle);
  }
  // iconv_open reports failure as (iconv_t)-1, not as null, so a null test would not detect it.
  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return FHandle; }

 private:
  iconv_t FHandle;
};

// U+FFFD encoded in UTF-8. The array also holds the terminating zero, so users pass the length 3
// explicitly.
const char cReplacement[] = "\xEF\xBF\xBD";

}  // namespace

// Returns def when no name matches, which lets the caller choose what an unknown name means.
int CodePageByName(std::string_view name, int def) {
  for (const TCodepageInfo& info : cCodepageInfo)
    if (SameAsciiText(info.Name, name)) return info.Codepage;
  return def;
}

// An unknown name is looked up with 65001 as the default and so becomes seUTF8. A known page other
// than 1200, 1201 and 65001 becomes seAnsi, and that includes "utf-32" (12000).
TxdStringEncoding EncodingByName(std::string_view name) {
  switch (CodePageByName(name, 65001)) {
    case 1200: return seUTF16;
    case 1201: return seUnicodeFFFE;
    case 65001: return seUTF8;
    default: return seAnsi;
  }
}

// Null means there is no converter for the page, even though cCodepageInfo may know it, as with
// 57002. Callers test for null before opening iconv.
const char* IconvNameOfCodePage(int codepage) {
  for (const TIconvName& entry : cIconvNames)
    if (entry.Codepage == codepage) return entry.Name;
  return nullptr;
}

// The pages listed are UTF-16 and UTF-32 in both byte orders, whose code units take 2 or 4 bytes.
bool IsWideCodePage(int codepage) {
  return codepage == 1200 || codepage == 1201 || codepage == 12000 || codepage == 12001;
}

// Picks the shortest form for the value. U+20AC falls in the three-byte range: 0xE0 | 2, 0x80 | 2
// and 0x80 | 0x2C give E2 82 AC. Surrogate values and values above 0x10FFFF have no valid UTF-8
// form and come out as U+FFFD, so callers need not filter them first.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    if (c >= 0xD800 && c <= 0xDFFF) {
      out.append(cReplacement, 3);
      return;
    }
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c <= 0x10FFFF) {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.append(cReplacement, 3);
  }
}

std::string XdUtf16ToUtf8(std::u16string_view text) {
  std::string out;
  // Only a starting guess; text made of three-byte characters makes the string grow further.
  out.reserve(text.size() * 3 / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Both halves must be present to form a pair. A lone half stays in c as it is, and AppendUtf8
    // turns it into U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra step of i skips the low half, which has been used here.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Looks at the bit pattern of the lead byte and at the continuation bytes it calls for, not at the
// decoded value. The result is never below 1, even for empty text, so loops that step by it always
// advance. A result of 1 covers both ASCII and a stray or cut byte; callers tell them apart by
// whether the byte is below 0x80.
int Utf8SequenceLength(std::string_view text) {
  if (text.empty()) return 1;
  const unsigned char b = static_cast<unsigned char>(text[0]);
  auto cont = [&](size_t k) {
    return k < text.size() && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80;
  };
  if (b < 0xC0) return 1;
  if ((b & 0xE0) == 0xC0) return cont(1) ? 2 : 1;
  if ((b & 0xF0) == 0xE0) return cont(1) && cont(2) ? 3 : 1;
  if ((b & 0xF8) == 0xF0) return cont(1) && cont(2) && cont(3) ? 4 : 1;
  return 1;
}

std::u16string XdUtf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: one to three bytes give at most one unit, and four bytes give at most
  // two.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const int len = Utf8SequenceLength(text.substr(i));
    if (len == 1) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // Above 0xFFFF a character needs two units: 0x1F600 less 0x10000 is 0xF600, whose upper 10
    // bits give D83D and lower 10 bits DE00. Four-byte patterns can also spell values past
    // 0x10FFFF, such as F4 90 80 80, and these become U+FFFD.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else if (c > 0x10FFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// Code pages 0 and 65001 are treated as already being UTF-8, so the bytes are copied without
// checking them.
std::string AnsiToUtf8(std::string_view text, int codepage) {
  if (codepage == 0 || codepage == 65001) return std::string(text);
  const char* name = IconvNameOfCodePage(codepage);
  TxdTextDecoder decoder;
  if (!name || !decoder.SetIconv(name))
    throw ESimpleXmlError("code page " + std::to_string(codepage) + " cannot be converted");
  std::string out;
  // The whole text is one final chunk, so an incomplete character at its end becomes U+FFFD
  // instead of being held back.
  decoder.Decode(text.data(), text.size(), out, true);
  return out;
}

std::string Utf8ToAnsi(std::string_view text, int codepage, bool& substituted) {
  // Reset before the early return, so the caller's flag reports on this call alone.
  substituted = false;
  if (codepage == 0 || codepage == 65001) return std::string(text);
  const char* name = IconvNameOfCodePage(codepage);
  if (!name) throw ESimpleXmlError("code page " + std::to_string(codepage) + " cannot be converted");
  TIconvHandle cd(name, "UTF-8");
  if (!cd.Valid()) throw ESimpleXmlError("code page " + std::to_string(codepage) + " cannot be converted");
  std::string out;
  std::vector<char> buffer(4096);
  size_t i = 0;
  while (i < text.size()) {
    // iconv takes a non-const input pointer but only moves it; the text itself is not written to.
    char* in = const_cast<char*>(text.data() + i);
    size_t inLeft = text.size() - i;
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    const size_t r = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer.data(), buffer.size() - outLeft);
    // iconv lowers inLeft by what it has converted, even when it stops early, so i stays exact on
    // success, on a full buffer and on an error.
    i = text.size() - inLeft;
    if (r == static_cast<size_t>(-1)) {
      // The output buffer was full. Its contents are already in out, so the next round goes on at
      // i with an empty buffer.
      if (errno == E2BIG) continue;
      // A character the code page lacks, or malformed input: one "?" for it.
      out.push_back('?');
      substituted = true;
      // iconv stops in front of the character it could not convert, so the entire sequence is
      // skipped. For "a€b" going to a page without the euro sign it stops at i = 1, adds "?" and
      // goes on at i = 4, giving "a?b".
      i += static_cast<size_t>(Utf8SequenceLength(text.substr(i)));
    }
  }
  char* outPtr = buffer.data();
  size_t outLeft = buffer.size();
  // A null input makes iconv write whatever returns a stateful encoding such as ISO-2022-JP to its
  // initial state. Without it the text could end in a shifted state.
  iconv(cd.Get(), nullptr, nullptr, &outPtr, &outLeft);
  out.append(buffer.data(), buffer.size() - outLeft);
  return out;
}

// Cuts bytes up to 0x20 from both ends; the unsigned casts keep bytes from 0x80 up from counting
// as negative and being cut. "  a\n" gives "a" with trimmed set, and blank text gives an empty
// view. The result points into the caller's text and lives no longer than that does.
std::string_view TrimControl(std::string_view text, bool& trimmed) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  trimmed = b > 0 || e < text.size();
  return text.substr(b, e - b);
}

// Only style 1 changes anything. A CR is put before each LF without looking at the preceding byte,
// so the input is expected to have bare LF line ends.
std::string LfToCrLf(std::string_view text, int style) {
  if (style != 1) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Drops a CR only when an LF follows directly. A lone CR is kept, and "\r\r\n" becomes "\r\n".
std::string CrLfToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

// One pass over the source, so the "&" of an inserted entity is not encoded again. Both quote
// characters are replaced, which lets the result stand in an attribute value with either kind of
// quote.
std::string EntityEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {
// The character of a numeric reference body ("#233" or "#x20AC"), 0 when it is none.
char32_t NumericReference(std::string_view body) {
  // 0 can serve as "none" because a reference to character zero is refused as well. "#x" without
  // digits also ends up as 0.
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  size_t i = hex ? 2 : 1;
  if (i >= body.size()) return 0;
  uint32_t value = 0;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f') digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    else return 0;
    value = value * (hex ? 16 : 10) + digit;
    // Checked after each digit, so value is at most 0x10FFFF before the next multiplication and
    // cannot overflow 32 bits however long the digit string is.
    if (value > 0x10FFFF) return 0;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return value;
}
}  // namespace

// Replaces the contents of out, which is cleared first, so text must not be a view into out.
// Decoded output is not scanned again: "&amp;lt;" becomes "&lt;", not "<". For "a&amp;b&lt" the
// first reference gives "&", while the second has no ";" and stays as it is, so the result is
// "a&b&lt".
void EntityDecodeInto(std::string_view text, std::string& out) {
  out.clear();
  size_t amp = text.find('&');
  if (amp == std::string_view::npos) {
    out.assign(text);
    return;
  }
  out.reserve(text.size());
  size_t i = 0;
  while (amp != std::string_view::npos) {
    out.append(text.substr(i, amp - i));
    const size_t nextAmp = text.find('&', amp + 1);
    // The ";" is looked for only up to the next "&": a long text of many "&"
    // and no ";" (a query string) stays linear.
    const size_t semi = text.substr(0, nextAmp).find(';', amp + 1);
    if (semi == std::string_view::npos) {
      // Without a ";" this "&" is plain text. Only the "&" itself is written here; the bytes after
      // it are copied by the next append from i.
      out.push_back('&');
      i = amp + 1;
      amp = nextAmp;
      continue;
    }
    const std::string_view body = text.substr(amp + 1, semi - amp - 1);
    if (body == "amp") out.push_back('&');
    else if (body == "lt") out.push_back('<');
    else if (body == "gt") out.push_back('>');
    else if (body == "apos") out.push_back('\'');
    else if (body == "quot") out.push_back('"');
    else if (const char32_t c = NumericReference(body)) AppendUtf8(out, c);
    else out.append(text.substr(amp, semi - amp + 1));  // declared or unknown: as written
    // The search resumes behind the ";", so i always marks the first source byte not yet written
    // to out.
    i = semi + 1;
    amp = text.find('&', i);
  }
  out.append(text.substr(i));
}

std::string EntityDecode(std::string_view text) {
  std::string out;
  EntityDecodeInto(text, out);
  return out;
}

// Compares without regard to case, character by character and not by byte length, because two
// cases of a letter can differ in their UTF-8 length: the Kelvin sign U+212A takes three bytes and
// its lower case "k" takes one. That is why unequal sizes do not end the comparison early.
bool SameXmlName(std::string_view a, std::string_view b) {
  // A quick answer for identical bytes, which also makes malformed names equal to themselves. The
  // test for empty keeps memcmp from being given the null pointer of a default-constructed view.
  if (a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)) return true;
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    if (ca < 0x80 && cb < 0x80) {
      if (AsciiLower(static_cast<char>(ca)) != AsciiLower(static_cast<char>(cb))) return false;
      ++i;
      ++j;
      continue;
    }
    // Reached when either side is not ASCII. NextCodePoint accepts ASCII too and moves i and j by
    // their own lengths.
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  }
  // Both must be used up; otherwise one name is only the beginning of the other.
  return i == a.size() && j == b.size();
}

// ---------------------------------------------------------------------------

TxdTextDecoder::~TxdTextDecoder() {
  if (FIconv) iconv_close(static_cast<iconv_t>(FIconv));
}

// Frees any open converter and clears the pointer, so that the destructor does not close it a
// second time. The other Set methods pass through here for this reason.
void TxdTextDecoder::SetCopy() {
  if (FIconv) iconv_close(static_cast<iconv_t>(FIconv));
  FIconv = nullptr;
  FKind = dkCopy;
}

void TxdTextDecoder::SetUtf16(bool bigEndian) {
  SetCopy();
  FKind = bigEndian ? dkUtf16BE : dkUtf16LE;
}

// The new converter is opened before the old one is released, so on failure the decoder keeps its
// previous mode.
bool TxdTextDecoder::SetIconv(const char* iconvName) {
  iconv_t cd = iconv_open("UTF-8", iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  SetCopy();
  FIconv = cd;
  FKind = dkIconv;
  return true;
}

// Appends to out and returns how many raw bytes were used. With atEnd false this can be less than
// count when a character is cut by the chunk end. The decoder keeps no copy of those bytes, so the
// caller has to pass them again in front of the next data.
size_t TxdTextDecoder::Decode(const char* raw, size_t count, std::string& out, bool atEnd) {
  switch (FKind) {
    case dkCopy: out.append(raw, count); return count;
    case dkUtf16LE:
    case dkUtf16BE: return DecodeUtf16(raw, count, out, atEnd);
    case dkIconv: return DecodeIconv(raw, count, out, atEnd);
  }
  return count;
}

size_t TxdTextDecoder::DecodeUtf16(const char* raw, size_t count, std::string& out, bool atEnd) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(raw);
  const bool be = FKind == dkUtf16BE;
  auto unit = [&](size_t i) -> char32_t {
    return be ? static_cast<char32_t>((p[i] << 8) | p[i + 1]) : static_cast<char32_t>(p[i] | (p[i + 1] << 8));
  };
  const size_t start = out.size();
  // Room for the worst case is made at once, three bytes per unit, so the loop can write through a
  // bare pointer without bounds checks. The string must not be resized again until the final trim,
  // or o would dangle.
  out.resize(start + count / 2 * 3 + 4);
  char* o = out.data() + start;
  size_t i = 0;
  // Needs a full unit of two bytes; an odd last byte is left out and, with atEnd false, is not
  // counted as used.
  while (i + 1 < count) {
    char32_t c = unit(i);
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      i += 2;
      continue;
    }
    if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
      i += 2;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= count) {
        if (!atEnd) break;  // the low half comes with the next chunk
        o = std::copy(cReplacement, cReplacement + 3, o);
        i += 2;
        continue;
      }
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        // Up to 4 bytes from 4 raw bytes: the reserve of 3 per unit holds.
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
        i += 4;
        continue;
      }
      o = std::copy(cReplacement, cReplacement + 3, o);
      // Only the high half is used up here. The unit after it is no low half and is decoded by
      // itself in the next round.
      i += 2;
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      o = std::copy(cReplacement, cReplacement + 3, o);
      i += 2;
      continue;
    }
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
    i += 2;
  }
  out.resize(static_cast<size_t>(o - out.data()));
  if (atEnd) return count;  // a trailing odd byte is dropped
  return i;
}

size_t TxdTextDecoder::DecodeIconv(const char* raw, size_t count, std::string& out, bool atEnd) {
  // The descriptor remembers the shift state between calls, so the chunks of one text must go
  // through the same decoder in order.
  iconv_t cd = static_cast<iconv_t>(FIconv);
  size_t used = 0;
  while (used < count) {
    const size_t start = out.size();
    // A guess of four output bytes for each raw byte. If it is too small, iconv reports E2BIG and
    // the next round makes new room for what remains.
    const size_t room = (count - used) * 4 + 16;
    out.resize(start + room);
    char* in = const_cast<char*>(raw + used);
    size_t inLeft = count - used;
    char* o = out.data() + start;
    size_t outLeft = room;
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    // Cuts the string back to what iconv wrote; otherwise zero bytes from the resize would stay in
    // the text.
    out.resize(start + (room - outLeft));
    used = count - inLeft;
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {  // a sequence cut by the end of the chunk
      if (!atEnd) return used;
      out.append(cReplacement, 3);
      used = count;
      break;
    }
    // EILSEQ: a byte that starts no character of the code page.
    out.append(cReplacement, 3);
    // Skips one byte and tries again from the next, so a single damaged byte does not cost the
    // rest of the chunk.
    ++used;
  }
  // The reset belongs to the end of the text only; done between chunks, it would lose the shift
  // state the next chunk depends on.
  if (atEnd) {
    char buffer[64];
    char* o = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &o, &outLeft);  // returns a stateful encoding to its initial shift
    out.append(buffer, sizeof buffer - outLeft);
  }
  return used;
}
