/*
 * Turns a byte stream into the node tree of a TSimpleXml in one forward pass. ReadRaw fetches
 * bytes into FRaw, Refill decodes them into FData with CR LF folded to LF, and the Read methods
 * consume FData at FPosition. DetectEncoding must run first, as Refill delivers nothing until
 * FDecoding is set. ParseDocument loops over the top level; each node's ParseFrom reads on from
 * just behind its opening mark, and elements recurse through ParseContent. Views returned by the
 * Read methods point into FData and hold only until the next read, so texts are interned or copied
 * before that.
 */
#include "UxdXmlParser.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t cCompactThreshold = 256 * 1024;
constexpr int cLoadChunkSize = 64 * 1024;

// Only the first Count bytes are compared; the rest is padding. Skipped is true for a mark that
// must be consumed, false for bytes that are already text and must reach the decoder.
struct TBomEntry {
  uint8_t Bytes[4];
  int Count;
  TxdStringEncoding Encoding;
  bool Skipped;
};

// The first bytes of the input decide byte width and order.
const TBomEntry cBomEntries[] = {
    {{0x3C, 0x3F, 0x78, 0x6D}, 4, seAnsi, false},         // "<?xm"
    {{0xEF, 0xBB, 0xBF, 0x00}, 3, seUTF8, true},
    {{0x00, 0x00, 0xFE, 0xFF}, 4, seUTF32BE, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 4, seUTF32, true},
    {{0x00, 0x00, 0xFF, 0xFE}, 4, seUCS4_2143, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 4, seUCS4_3412, true},
    {{0xFE, 0xFF, 0x00, 0x00}, 2, seUnicodeFFFE, true},
    {{0xFF, 0xFE, 0x00, 0x00}, 2, seUTF16, true},
    {{0x00, 0x00, 0x00, 0x3C}, 4, seUTF32BE, false},
    {{0x3C, 0x00, 0x00, 0x00}, 4, seUTF32, false},
    {{0x00, 0x00, 0x3C, 0x00}, 4, seUCS4_2143, false},
    {{0x00, 0x3C, 0x00, 0x00}, 4, seUCS4_3412, false},
    {{0x00, 0x3C, 0x00, 0x3F}, 4, seUnicodeFFFE, false},  // "<?" big-endian
    {{0x3C, 0x00, 0x3F, 0x00}, 4, seUTF16, false},        // "<?" little-endian
    {{0x4C, 0x6F, 0xA7, 0x94}, 4, seEBCDIC, false},
};

struct TNameStops {
  bool Stop[256] = {};
  TNameStops() {
    // The loop variable is unsigned so that it can serve as an index. '[' is a stop because a
    // document type name may run straight into its internal subset, as in "<!DOCTYPE a[".
    for (unsigned char c : std::string_view("\t\n\r />[")) Stop[c] = true;
  }
};
const TNameStops cNameStops;

int64_t CountLineFeeds(const char* p, size_t n) {
  int64_t count = 0;
  const char* end = p + n;
  while (p < end) {
    const void* hit = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (!hit) break;
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The caller must guarantee b.size() readable bytes at a; only the length of b is known here. Both
// sides are folded, so the case of either does not matter.
bool SameAscii(const char* a, std::string_view b) {
  for (size_t i = 0; i < b.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// A zero, which ReadChar returns at the end of input, becomes an empty string, so no NUL gets into
// a message.
std::string CharText(char c) { return c == 0 ? std::string() : std::string(1, c); }

// Kinds are used as bit numbers in a 32-bit mask, so each value tested this way must stay below
// 32.
constexpr uint32_t Bit(TXmlNodeKind kind) { return 1u << kind; }

// What ParseContent accepts after "<". xeError, xeDeclaration, xeStylesheet and xeDocType are
// absent, so each of them inside an element makes the parse fail.
const uint32_t cElementContentKinds = Bit(xeElement) | Bit(xeAttribute) | Bit(xeComment) | Bit(xeCData) |
                                      Bit(xeInstruction) | Bit(xeCharData) | Bit(xeWhiteSpace) |
                                      Bit(xeQuotedText) | Bit(xeUnknown) | Bit(xeEndTag);
const uint32_t cDocTypeKinds = Bit(xeComment) | Bit(xeDtdElement) | Bit(xeDtdAttList) | Bit(xeDtdEntity) |
                               Bit(xeDtdNotation) | Bit(xeInstruction) | Bit(xeCharData);

// Ties the nesting count to the lifetime of one TxdElement::ParseFrom call, so each return, and an
// exception from deeper down, gives the level back. The count bounds the recursion between
// ParseFrom and ParseContent.
class TDepthGuard {
 public:
  explicit TDepthGuard(TxdXmlParser& parser) : FParser(parser) { parser.EnterElement(); }
  ~TDepthGuard() { FParser.LeaveElement(); }

 private:
  TxdXmlParser& FParser;
};

}  // namespace

// ---------------------------------------------------------------------------
// Input

TxdXmlParser::TxdXmlParser(TxdStream& source, int chunkSize, TSimpleXml* owner, std::string sourceName)
    : TxdDebugPersistent(owner),
      FDocument(owner),
      FSource(source),
      FSourceName(std::move(sourceName)),
      FChunkSize(static_cast<size_t>(std::max(chunkSize, 16))) {
  FSink = owner ? owner->DebugSink() : nullptr;
  // The first chunk is read at construction, before any encoding is known; at least 16 bytes are
  // asked for, however small chunkSize is.
  ReadRaw();
}

bool TxdXmlParser::ReadRaw() {
  if (FSourceDone) return false;
  // Consumed bytes are dropped before the new chunk is appended, so FRaw holds just the undecoded
  // rest plus one chunk. Pointers into FRaw are invalid after this call, and FRawStart may have
  // changed.
  if (FRawStart > 0) {
    FRaw.erase(0, FRawStart);
    FRawStart = 0;
  }
  const size_t old = FRaw.size();
  FRaw.resize(old + FChunkSize);
  const int64_t n = FSource.Read(FRaw.data() + old, static_cast<int64_t>(FChunkSize));
  // A short read is normal and only trims the buffer. Zero or a negative count marks the source as
  // done, and it is not asked again.
  FRaw.resize(old + static_cast<size_t>(std::max<int64_t>(n, 0)));
  if (n <= 0) FSourceDone = true;
  return n > 0;
}

bool TxdXmlParser::DetectEncoding() {
  FDecoding = false;
  // A source may deliver fewer than four bytes at a time, so reading goes on until four are there
  // or the input ends.
  while (FRaw.size() - FRawStart < 4 && ReadRaw()) {
  }
  const size_t available = FRaw.size() - FRawStart;
  if (available == 0) {
    if (Reporting(wsWarn)) Report(wsWarn, "stream terminated prematurely at pos 0");
    return false;
  }
  const unsigned char* p = reinterpret_cast<const unsigned char*>(FRaw.data() + FRawStart);
  const TBomEntry* match = nullptr;
  // The first match wins, so the four-byte entries that begin with FF FE or FE FF must stand
  // before the two-byte ones. Entries longer than the input are passed over.
  for (const TBomEntry& entry : cBomEntries) {
    if (static_cast<size_t>(entry.Count) > available) continue;
    if (std::memcmp(p, entry.Bytes, static_cast<size_t>(entry.Count)) == 0) {
      match = &entry;
      break;
    }
  }
  // Input without a known start, such as "<a>", is still parsed: it is taken as 8-bit text, and
  // FBom is reset to say that no mark was found.
  if (!match) {
    if (Reporting(wsWarn)) Report(wsWarn, "unknown encoding");
    FBom = TxdBom();
    ChooseDeclaredEncoding();
    FDecoding = true;
    return true;
  }
  std::memcpy(FBom.FBytes, match->Bytes, 4);
  FBom.FLength = match->Count;
  FBom.FEncoding = match->Encoding;
  FBom.FSkipped = match->Skipped;
  switch (match->Encoding) {
    case seAnsi:
    case seUTF8:
    case seUnicodeFFFE:
    case seUTF16: break;
    // Refused before a byte is consumed. FDecoding stays false, so ParseDocument ends with an
    // empty document instead of an exception.
    default:
      FEncoding = match->Encoding;
      if (Reporting(wsFail))
        Report(wsFail, std::string("unsupported encoding (") + cStringEncodingNames[match->Encoding] + ")");
      return false;
  }
  if (match->Skipped) {
    FRawStart += static_cast<size_t>(match->Count);
    if (Reporting(wsInfo)) Report(wsInfo, std::string("BOM with encoding ") + cStringEncodingNames[match->Encoding]);
  }
  switch (match->Encoding) {
    case seUTF8:
      FEncoding = seUTF8;
      FCodePage = 65001;
      FDecoder.SetCopy();
      break;
    case seUnicodeFFFE:
      FEncoding = seUnicodeFFFE;
      FCodePage = 1201;
      FDecoder.SetUtf16(true);
      break;
    case seUTF16:
      FEncoding = seUTF16;
      FCodePage = 1200;
      FDecoder.SetUtf16(false);
      break;
    default:  // "<?xm": 8-bit input whose declaration may name a code page
      ChooseDeclaredEncoding();
      break;
  }
  FDecoding = true;
  return true;
}

// 8-bit input: a leading declaration names the code page; a missing or
// unknown name, UTF-8 and the 16/32-bit encodings (which such input cannot
// be in) all mean UTF-8. A declaration later in the input changes nothing.
void TxdXmlParser::ChooseDeclaredEncoding() {
  // Set first, so that each early return below leaves UTF-8 in force.
  FEncoding = seUTF8;
  FCodePage = 65001;
  FDecoder.SetCopy();
  // The declaration must be in the raw buffer as a whole.
  for (;;) {
    const std::string_view raw(FRaw.data() + FRawStart, FRaw.size() - FRawStart);
    // The view is rebuilt on each round because ReadRaw moves the buffer. The search gives up
    // above 64 KiB, so input without "?>" is not read in full just to look for a declaration.
    if (raw.find("?>") != std::string_view::npos || raw.size() > 64 * 1024 || !ReadRaw()) break;
  }
  std::string_view raw(FRaw.data() + FRawStart, FRaw.size() - FRawStart);
  size_t i = 0;
  while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t' || raw[i] == '\r' || raw[i] == '\n')) ++i;
  // The length test covers raw[i + 5] as well. A '-' there means "<?xml-stylesheet", which names
  // no encoding.
  if (raw.size() < i + 6 || !SameAscii(raw.data() + i, "<?xml") || raw[i + 5] == '-') return;
  const size_t end = raw.find("?>", i);
  if (end == std::string_view::npos) return;
  const std::string_view body = raw.substr(i + 5, end - i - 5);
  // name = "value" pairs
  size_t k = 0;
  auto skipBlanks = [&] {
    while (k < body.size() && static_cast<unsigned char>(body[k]) <= 0x20) ++k;
  };
  // Walks the pairs until "encoding" turns up. Any malformed pair, or the end of the body, returns
  // with UTF-8 in force. For version="1.0" encoding="x" the first round skips the version, and the
  // second stores x and leaves the loop.
  for (;;) {
    skipBlanks();
    const size_t nameStart = k;
    while (k < body.size() && body[k] != '=' && static_cast<unsigned char>(body[k]) > 0x20) ++k;
    const std::string_view name = body.substr(nameStart, k - nameStart);
    skipBlanks();
    if (k >= body.size() || body[k] != '=') return;
    ++k;
    skipBlanks();
    if (k >= body.size() || (body[k] != '"' && body[k] != '\'')) return;
    // The value ends at the same quote that opened it, so the other kind may appear inside.
    const char quote = body[k++];
    const size_t valueEnd = body.find(quote, k);
    if (valueEnd == std::string_view::npos) return;
    const std::string_view value = body.substr(k, valueEnd - k);
    k = valueEnd + 1;
    if (name.size() == 8 && SameAscii(name.data(), "encoding")) {
      FDeclaredEncoding = std::string(TrimControl(value));
      break;
    }
  }
  const int codepage = CodePageByName(FDeclaredEncoding, 65001);
  if (codepage == 65001 || IsWideCodePage(codepage)) return;
  const char* iconvName = IconvNameOfCodePage(codepage);
  // A named code page that cannot be decoded ends the load, rather than falling back to UTF-8 like
  // a missing name. FEncoding and FCodePage change only once the decoder is ready.
  if (!iconvName || !FDecoder.SetIconv(iconvName))
    throw EXmlParseError("encoding \"" + FDeclaredEncoding + "\" (code page " + std::to_string(codepage) +
                         ") cannot be decoded" + InFile());
  FEncoding = seAnsi;
  FCodePage = codepage;
}

// Decodes more input onto FData; false at the end. Carriage returns before
// line feeds are dropped, also across chunks (a trailing CR waits for the next).
bool TxdXmlParser::Refill() {
  // Appending may move FData, which ends the life of earlier views. Bytes before the old end are
  // left alone, so indexes such as start in the Read methods stay right across a refill.
  if (!FDecoding) return false;
  const size_t before = FData.size();
  bool needMore = false;
  while (FData.size() == before) {
    // needMore is set when the decoder left bytes unused, for instance half a character at the
    // chunk end. Decoding again without further input would make no progress, so the source is
    // read first. Once the source is done, the rest is decoded with atEnd set.
    if (!FSourceDone && (FRawStart >= FRaw.size() || needMore)) {
      ReadRaw();
      needMore = false;
      continue;
    }
    if (FRawStart >= FRaw.size()) break;
    const bool atEnd = FSourceDone;
    const size_t mark = FData.size();
    const size_t available = FRaw.size() - FRawStart;
    const size_t used = FDecoder.Decode(FRaw.data() + FRawStart, available, FData, atEnd);
    FRawStart += used;
    if (used < available) needMore = true;
    // Line ends of the new part.
    if (FPendingCR && FData.size() > mark) {
      // The CR held back from the last part is settled by the first new character. "a\r" then
      // "\nb" gives "a\nb", the CR being dropped; "a\r" then "b" puts it back and gives "a\rb".
      if (FData[mark] != '\n') FData.insert(FData.begin() + static_cast<std::ptrdiff_t>(mark), '\r');
      FPendingCR = false;
    }
    if (FData.size() > mark) {
      char* d = FData.data();
      const size_t n = FData.size();
      const void* cr = std::memchr(d + mark, '\r', n - mark);
      if (cr) {
        size_t w = static_cast<size_t>(static_cast<const char*>(cr) - d);
        // Compacts in place from the first CR on: r reads, w writes and never passes r. Only a CR
        // directly before a line feed is skipped, so a lone CR stays.
        for (size_t r = w; r < n; ++r) {
          if (d[r] == '\r' && r + 1 < n && d[r + 1] == '\n') continue;
          d[w++] = d[r];
        }
        FData.resize(w);
      }
      const bool finalPart = atEnd && FRawStart >= FRaw.size();
      // A CR at the end of a part may belong to a line feed not yet decoded, so it is withheld. If
      // it was the whole part, FData has not grown and the outer loop goes round again.
      if (!finalPart && FData.size() > mark && FData.back() == '\r') {
        FData.pop_back();
        FPendingCR = true;
      }
    }
  }
  // The input ended while a CR was still waiting; no line feed can follow, so it is delivered as
  // it is.
  if (FData.size() == before && FPendingCR) {
    FData.push_back('\r');
    FPendingCR = false;
  }
  return FData.size() > before;
}

bool TxdXmlParser::EndOfInput() { return FPosition >= FData.size() && !Refill(); }

// Returns 0 at the end, but a zero byte in the data looks the same. FLastEnd or EndOfInput tells
// them apart, which is why callers test both.
char TxdXmlParser::ReadChar() {
  if (FPosition < FData.size() || Refill()) {
    FLastEnd = false;
    return FData[FPosition++];
  }
  FLastEnd = true;
  return 0;
}

void TxdXmlParser::MoveBack() {
  // A read at the end did not advance FPosition, so stepping back would deliver the previous
  // character twice. Undoes one ReadChar, not several.
  if (FLastEnd) {
    FLastEnd = false;
    return;
  }
  if (FPosition > 0) --FPosition;
}

// Also consumes the first character that is no blank and returns it; callers that need it in the
// stream call MoveBack. The blanks stay in FWhitespace until the next call.
char TxdXmlParser::SkipWhitespace() {
  FWhitespace.clear();
  for (;;) {
    const char c = ReadChar();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      FWhitespace.push_back(c);
      continue;
    }
    return c;
  }
}

// Leaves the stop character unread. After a refill the scan resumes where it stopped, with start
// still marking the beginning. If the input ends first, the result is empty, even when part of a
// name was read.
std::string_view TxdXmlParser::ReadName() {
  const size_t start = FPosition;
  for (;;) {
    const size_t n = FData.size();
    size_t i = FPosition;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(FData.data());
    while (i < n && !cNameStops.Stop[d[i]]) ++i;
    FPosition = i;
    if (i < n) return std::string_view(FData).substr(start, i - start);
    if (!Refill()) {
      if (Reporting(wsWarn)) Report(wsWarn, "stream terminated prematurely at pos " + std::to_string(StreamPosition()));
      return {};
    }
  }
}

// Consumes the delimiter but does not return it. If it is missing, the remaining text is returned
// and FLastFound is false, so a caller that needs the delimiter must check LastFound before it
// trusts the text.
std::string_view TxdXmlParser::ReadUntilChar(char c) {
  const size_t start = FPosition;
  for (;;) {
    const void* hit = std::memchr(FData.data() + FPosition, c, FData.size() - FPosition);
    if (hit) {
      const size_t index = static_cast<size_t>(static_cast<const char*>(hit) - FData.data());
      FPosition = index + 1;
      FLastFound = true;
      return std::string_view(FData).substr(start, index - start);
    }
    FPosition = FData.size();
    if (!Refill()) {
      FLastFound = false;
      return std::string_view(FData).substr(start);
    }
  }
}

// text must not be empty, since its first character is used as a quick filter. Without a match
// everything is consumed, a warning goes out and the result is empty; nothing is thrown here.
std::string_view TxdXmlParser::ReadUntilText(std::string_view text) {
  const size_t start = FPosition;
  size_t from = FPosition;
  const char first = AsciiLower(text[0]);
  for (;;) {
    const size_t n = FData.size();
    for (size_t i = from; i + text.size() <= n; ++i) {
      if (AsciiLower(FData[i]) == first && SameAscii(FData.data() + i, text)) {
        FPosition = i + text.size();
        FLastFound = true;
        return std::string_view(FData).substr(start, i - start);
      }
    }
    // Backs up by one less than the length of text, so a match split between two refills is found.
    // For "-->" and n = 100 the search resumes at 98, where a trailing "--" may begin. It never
    // goes back before start.
    from = std::max(start, n >= text.size() ? n - text.size() + 1 : start);
    FPosition = n;
    if (!Refill()) {
      FLastFound = false;
      if (Reporting(wsWarn)) Report(wsWarn, "stream terminated prematurely at pos " + std::to_string(StreamPosition()));
      return {};
    }
  }
}

// Consumes the text only on a full match, so alternatives can be tried one after another from the
// same position. Input that ends too soon counts as no match.
bool TxdXmlParser::Matches(std::string_view text) {
  while (FData.size() - FPosition < text.size())
    if (!Refill()) return false;
  if (!SameAscii(FData.data() + FPosition, text)) return false;
  FPosition += text.size();
  return true;
}

// Expects the "<" to be consumed already and takes just enough to tell the kind. An instruction's
// target stays in the stream, and so does the first letter of an element name.
TXmlNodeKind TxdXmlParser::ReadTagKind() {
  const char c = ReadChar();
  if (c == 0 && FLastEnd) return xeError;
  if (c == '!') {
    const char d = ReadChar();
    switch (AsciiLower(d)) {
      case '-': return Matches("-") ? xeComment : xeError;
      case '[': return Matches("cdata[") ? xeCData : xeError;
      case 'a': return Matches("ttlist") ? xeDtdAttList : xeError;
      case 'd': return Matches("octype") ? xeDocType : xeError;
      case 'e':
        // "<!ELEMENT" and "<!ENTITY" share their first letter. The failed first attempt consumes
        // nothing, so the second starts right behind the 'e'.
        if (Matches("lement")) return xeDtdElement;
        return Matches("ntity") ? xeDtdEntity : xeError;
      case 'n': return Matches("otation") ? xeDtdNotation : xeError;
      default:
        if (Reporting(wsFail))
          Report(wsFail, "illegal tag (\"" + CharText(d) + "\") at pos " + std::to_string(StreamPosition()));
        return xeError;
    }
  }
  if (c == '/') return xeEndTag;
  if (c == '?') {
    if (Matches("xml")) return Matches("-stylesheet") ? xeStylesheet : xeDeclaration;
    return xeInstruction;
  }
  MoveBack();
  return xeElement;
}

void TxdXmlParser::Flush() {
  // Compacts only when at least 256 KiB, and at least half of the buffer, are consumed. So an
  // erase never moves more bytes than it frees: 300 KiB read of 500 KiB moves 200, while 300 of
  // 700 waits.
  if (FPosition < cCompactThreshold || FPosition * 2 < FData.size()) return;
  // Must come before the erase, because LineNumber counts line feeds in the text about to go. The
  // bases carry the dropped lines and bytes on.
  FBaseLines = LineNumber();
  FBaseOffset += static_cast<int64_t>(FPosition);
  FData.erase(0, FPosition);
  FPosition = 0;
  FLineScanPos = 0;
  FLineScanCount = 0;
}

// Counts only the line feeds between the last query and FPosition, forwards or, after MoveBack,
// backwards, so frequent calls do not rescan the buffer. The count is that of line feeds passed;
// Where adds one for display.
int64_t TxdXmlParser::LineNumber() const {
  if (FPosition >= FLineScanPos)
    FLineScanCount += CountLineFeeds(FData.data() + FLineScanPos, FPosition - FLineScanPos);
  else
    FLineScanCount -= CountLineFeeds(FData.data() + FPosition, FLineScanPos - FPosition);
  FLineScanPos = FPosition;
  return FBaseLines + FLineScanCount;
}

std::string TxdXmlParser::InFile() const {
  return FSourceName.empty() ? std::string() : " in file \"" + FSourceName + "\"";
}

std::string TxdXmlParser::Where() const {
  return " at line " + std::to_string(LineNumber() + 1) + " (pos " + std::to_string(StreamPosition()) + ")" + InFile();
}

void TxdXmlParser::Fail(const std::string& reason) const { throw EXmlParseError(reason + Where()); }

// Counts before testing, so exactly cMaxDepth nested elements are accepted and the next one fails.
void TxdXmlParser::EnterElement() {
  if (++FDepth > TSimpleXml::cMaxDepth)
    Fail("elements nested deeper than " + std::to_string(TSimpleXml::cMaxDepth) + " levels");
}

// ---------------------------------------------------------------------------
// Document

void TSimpleXml::LoadFromStream(TxdStream& stream, const std::string& sourceName) {
  // Nodes refer to names and texts by ID, and clearing the table restarts the IDs at 1, so old
  // nodes must not outlive it.
  FRootNodes.Clear();
  FStringTable.Clear();
  FArena.Reset();
  TxdXmlParser parser(stream, cLoadChunkSize, this, sourceName);
  ParseDocument(parser);
  // Taken from the parser before it goes out of scope. When parsing throws, these lines are
  // skipped, and the nodes read so far stay in FRootNodes.
  FSourceEncoding = parser.Encoding();
  FSourceCodePage = parser.CodePage();
  FSourceBom = parser.Bom();
  if (OnLoadProgress) DoLoadProgress(stream.GetSize());
}

// More lenient than ParseContent: a tag that cannot be read, or an end tag with nothing to close,
// stops the loop with a warning and keeps what was read. Errors thrown inside a node still leave
// this method.
void TSimpleXml::ParseDocument(TxdXmlParser& parser) {
  FAbortFlag = false;
  const bool decodable = parser.DetectEncoding();
  FSourceBom = parser.Bom();
  if (!decodable) return;
  while (!FAbortFlag) {
    const int64_t position = parser.StreamPosition();
    std::string_view text = parser.ReadUntilChar('<');
    const bool found = parser.LastFound();
    if (!FKeepWhitespace) text = TrimControl(text);
    if (!text.empty()) {
      TxdCharData* node = CreateNode<TxdCharData>();
      node->SetSourcePosition(position);
      node->SetRawValue(text);
      FRootNodes.Add(node);
    }
    // Comes after the text is stored, so text behind the last tag is kept. At the top level a
    // missing "<" is simply the end.
    if (!found) break;
    const TXmlNodeKind kind = parser.ReadTagKind();
    if (kind == xeError) {
      if (parser.Reporting(wsWarn))
        parser.Report(wsWarn, "illegal tag (\"<\") at pos " + std::to_string(parser.StreamPosition()));
      break;
    }
    if (kind == xeUnknown || kind == xeEndTag) {
      if (parser.Reporting(wsWarn))
        parser.Report(wsWarn, std::string("unsupported tag (\"") + cNodeKindNames[kind] + "\") at pos " +
                                  std::to_string(parser.StreamPosition()));
      break;
    }
    TXmlNode* node = CreateNodeOfKind(kind);
    FRootNodes.Add(node);
    // An element raises this event itself as soon as its name is known; other kinds raise it here,
    // before they are parsed.
    if (kind != xeElement) DoNodeCreated(node);
    node->ParseFrom(parser);
    DoNodeParsed(node);
    if (kind == xeDeclaration && parser.Reporting(wsInfo)) {
      parser.Report(wsInfo, "declaration with encoding \"" + static_cast<TxdDeclaration*>(node)->Encoding() +
                                "\" and codepage " + std::to_string(parser.CodePage()));
    }
    // The comment has to be parsed to get past it, and both events have been raised by now. It is
    // still the last root node, so the last index removes the right one.
    if (kind == xeComment && FDropCommentsOnParse) {
      if (parser.Reporting(wsInfo)) parser.Report(wsInfo, "option DropCommentsOnParse is true, deleting comment");
      FRootNodes.Delete(FRootNodes.Count() - 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Node parsing

TXmlNode* TxdQuotedText::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  const char quote = parser.SkipWhitespace();
  if (quote == '"' || quote == '\'') {
    FQuoteChar = quote;
    const std::string_view text = parser.ReadUntilChar(quote);
    // A quoted text that never closes would have swallowed the rest of the input, so this ends the
    // parse.
    if (!parser.LastFound()) parser.FailTruncated();
    FValueID = AddString(text);
  } else {
    if (quote == 0 && parser.EndOfInput()) parser.FailTruncated();
    if (parser.Reporting(parser.UnquotedLevel()))
      parser.Report(parser.UnquotedLevel(), "quote char expected at pos " + std::to_string(parser.StreamPosition()));
    // The unquoted character has been consumed and the value is the empty text. That consumption
    // is what lets ParseQuotedTexts move forward on each round.
    FValueID = 0;
  }
  return this;
}

TXmlNode* TxdAttribute::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  const std::string_view raw = parser.ReadUntilChar('=');
  if (!parser.LastFound()) parser.FailTruncated();
  const std::string_view name = TrimControl(raw);
  // For <a b><c d="1"> the text up to "=" is "b><c d"; cut at the first markup or blank, the
  // message names "b".
  if (name.find_first_of("<>") != std::string_view::npos) {
    // A name without "=" ran into markup: the start tag is broken.
    std::string shown(name.substr(0, name.find_first_of("<> \t\r\n")));
    throw EXmlParseError("attribute \"" + shown + "\" without value" + parser.Where());
  }
  // Must precede the value: name is a view into FData, and reading the value may refill and move
  // it.
  FNameID = AddString(name);
  FValueNode.ParseFrom(parser);
  return this;
}

TXmlNode* TxdComment::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  // An unclosed comment gets an empty value and a warning here. Inside an element the following
  // read then finds no "<" and fails as truncated; at the top level the loop just ends.
  FValueID = AddString(parser.ReadUntilText("-->"));
  return this;
}

TXmlNode* TxdCData::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  FValueID = AddString(parser.ReadUntilText("]]>"));
  return this;
}

TXmlNode* TxdInstruction::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  // The target is part of the value, since ReadTagKind takes only "<?": "<?a b?>" gives "a b".
  FValueID = AddString(parser.ReadUntilText("?>"));
  return this;
}

char TxdContainerNode::ParseAttributes(TxdXmlParser& parser) {
  // Returns the character that ended the list, already consumed, or 0 at the end of input. Whether
  // it fits is for the caller to judge: an element wants '/' or '>', a declaration '?'.
  for (;;) {
    const char c = parser.SkipWhitespace();
    const std::string_view whitespace = parser.LastWhitespace();
    // A single space is the normal separator. Anything else is hinted at and, with
    // FKeepWhitespace, kept as a node ahead of the attribute it precedes.
    if (!whitespace.empty() && whitespace != " ") {
      if (parser.Reporting(wsHint))
        parser.Report(wsHint, "non-default chardata at line " + std::to_string(parser.LineNumber()) + " (pos " +
                                  std::to_string(parser.StreamPosition()) + ")");
      if (FDocument()->FKeepWhitespace) {
        TxdWhiteSpace* node = FDocument()->CreateNode<TxdWhiteSpace>();
        node->SetRawValue(whitespace);
        AddSubNode(node);
      }
    }
    if (c == 0 && parser.EndOfInput()) return 0;
    if (c == '!' || c == '/' || c == '>' || c == '?') return c;
    parser.MoveBack();
    TxdAttribute* attribute = FDocument()->CreateNode<TxdAttribute>();
    AddSubNode(attribute);
    FDocument()->DoNodeCreated(attribute);
    attribute->ParseFrom(parser);
    FDocument()->DoNodeParsed(attribute);
  }
}

char TxdContainerNode::ParseQuotedTexts(TxdXmlParser& parser) {
  // Within this method unquoted text is reported as a hint only. The destructor restores the
  // former level even when a text fails as truncated.
  struct TUnquotedAsHint {
    TxdXmlParser& Parser;
    TxdWarnStyle Saved;
    explicit TUnquotedAsHint(TxdXmlParser& parser) : Parser(parser), Saved(parser.UnquotedLevel()) {
      parser.SetUnquotedLevel(wsHint);
    }
    ~TUnquotedAsHint() { Parser.SetUnquotedLevel(Saved); }
  } unquoted(parser);
  for (;;) {
    const char c = parser.SkipWhitespace();
    const std::string_view whitespace = parser.LastWhitespace();
    if (!whitespace.empty() && whitespace != " " && parser.Reporting(wsHint))
      parser.Report(wsHint, "non-default chardata at line " + std::to_string(parser.LineNumber()) + " (pos " +
                                std::to_string(parser.StreamPosition()) + ")");
    if (c == 0 && parser.EndOfInput()) return 0;
    if (c == '!' || c == '/' || c == '>' || c == '?') return c;
    parser.MoveBack();
    TxdQuotedText* text = FDocument()->CreateNode<TxdQuotedText>();
    AddSubNode(text);
    text->ParseFrom(parser);
  }
}

TXmlNode* TxdElement::ParseFrom(TxdXmlParser& parser) {
  TDepthGuard guard(parser);
  // Compacts FData, so it must run before this call takes any view. The enclosing ParseContent
  // holds none across the call; its pending blanks are in a string of its own.
  parser.Flush();
  FValueNodeIndex = -1;
  FSourcePosition = parser.StreamPosition();
  const std::string_view name = TrimControl(parser.ReadName());
  // When a name was found, its stop character still lies at FPosition, so EndOfInput does not
  // refill and the view in name stays valid.
  if (parser.EndOfInput()) parser.FailTruncated();
  FNameID = AddString(name);
  FDocument()->DoNodeCreated(this);
  const char c = ParseAttributes(parser);
  // Taken before any content is added, so it covers the attributes and the blanks kept between
  // them.
  FLeadingNodeCount = FSubNodes.Count();
  Changed();
  if (c == '/') {
    const char next = parser.ReadChar();
    if (next == '>') {
      FClosingStyle = 2;
      if (FDocument()->OnLoadProgress) FDocument()->DoLoadProgress(parser.StreamPosition());
      return this;
    }
    // A '/' followed by something other than '>' gives a warning only. The element ends here
    // without content, and the parent reads on from this place.
    if (next == 0 && parser.EndOfInput()) parser.FailTruncated();
    if (parser.Reporting(wsWarn))
      parser.Report(wsWarn, "illegal end tag (\"" + CharText(next) + "\") at line " +
                                std::to_string(parser.LineNumber()) + " (streampos " +
                                std::to_string(parser.StreamPosition()) + ")");
    return this;
  }
  if (c == 0 && parser.EndOfInput()) parser.FailTruncated();
  // Only '!' or '?' can be left at this point. As above, the element is closed without content.
  if (c != '>') {
    if (parser.Reporting(wsWarn))
      parser.Report(wsWarn, "illegal end tag (\"" + CharText(c) + "\") at line " +
                                std::to_string(parser.LineNumber()) + " (streampos " +
                                std::to_string(parser.StreamPosition()) + ")");
    return this;
  }
  // Returns this element when it was closed normally, the element to continue with after a repair,
  // or null after an abort.
  TXmlNode* result = ParseContent(parser, cElementContentKinds);
  if (FDocument()->OnLoadProgress) FDocument()->DoLoadProgress(parser.StreamPosition());
  return result;
}

namespace {
// A CDATA section, comment or instruction: text on either side of it joins
// the element's value with its blanks.
bool IsInlinePiece(TXmlNodeKind kind) {
  return kind == xeCData || kind == xeComment || kind == xeInstruction || kind == xeStylesheet;
}
}  // namespace

TxdCharData* TxdElement::ParseText(TxdXmlParser& parser, bool afterPiece, std::string& tail, int64_t& position) {
  // Reads up to the next "<" and consumes it. Trailing blanks are split off into tail, because
  // whether they count depends on the tag that follows, which only ParseContent knows. LastFound
  // must be checked by the caller.
  tail.clear();
  position = parser.StreamPosition();
  const std::string_view raw = parser.ReadUntilChar('<');
  std::string_view text = raw;
  if (!FDocument()->FKeepWhitespace) {
    const std::string_view trimmed = TrimControl(raw);
    if (trimmed.empty()) {
      // Blanks alone count only between two pieces of a value.
      if (afterPiece) tail.assign(raw);
      return nullptr;
    }
    const size_t start = static_cast<size_t>(trimmed.data() - raw.data());
    // Leading blanks are kept only behind an inline piece. For raw "  hi " start is 2: the text is
    // "hi", or "  hi" after a piece, and the tail is " ".
    text = afterPiece ? raw.substr(0, start + trimmed.size()) : trimmed;
    // Most texts end without blanks: no copy then.
    if (start + trimmed.size() < raw.size()) tail.assign(raw.substr(start + trimmed.size()));
  }
  if (text.empty()) return nullptr;
  return AddText(text, position, true);
}

TxdCharData* TxdElement::AddText(std::string_view text, int64_t position, bool valueNode) {
  TxdCharData* node = FDocument()->CreateNode<TxdCharData>();
  node->SetSourcePosition(position);
  node->SetRawValue(text);
  const int index = AddSubNode(node);
  // The first text marked as a value wins. Blanks between two pieces come with valueNode false, so
  // they never become the value node.
  if (FValueNodeIndex == -1 && valueNode) FValueNodeIndex = index;
  FDocument()->DoNodeParsed(node);
  return node;
}

TXmlNode* TxdElement::ParseContent(TxdXmlParser& parser, uint32_t allowed) {
  std::string tail;
  // Whether the last node parsed is a CDATA section, comment or instruction.
  bool afterPiece = false;
  while (!FDocument()->FAbortFlag) {
    int64_t position = 0;
    TxdCharData* text = ParseText(parser, afterPiece, tail, position);
    if (!parser.LastFound()) parser.FailTruncated();
    const TXmlNodeKind kind = parser.ReadTagKind();
    // Blanks before a CDATA section, comment or instruction are part of the
    // value they stand in.
    if (!tail.empty() && IsInlinePiece(kind)) {
      if (text)
        text->SetRawValue(std::string(text->RawValue()) + tail);
      else
        AddText(tail, position, false);
    }
    if (kind == xeError && parser.EndOfInput()) parser.FailTruncated();
    if (!(allowed & Bit(kind))) {
      // Stopping here would end every enclosing element too and quietly
      // lose the rest of the document.
      parser.Fail(kind == xeError ? std::string("illegal tag (\"<\")")
                                  : std::string("illegal tag (\"") + cNodeKindNames[kind] + "\")");
    }
    if (kind == xeEndTag) {
      const std::string_view endName = TrimControl(parser.ReadUntilChar('>'));
      if (!parser.LastFound()) parser.FailTruncated();
      FClosingStyle = 1;
      // Names are compared exactly, case included; blanks in front of '>' have been trimmed.
      if (endName == Name()) return this;
      const std::string endTag(endName);
      if (parser.Reporting(wsWarn))
        parser.Report(wsWarn, "begin and end tag mismatch: \"" + std::string(Name()) + "\" and \"" + endTag +
                                  "\" at line " + std::to_string(parser.LineNumber()) + " (pos " +
                                  std::to_string(parser.StreamPosition()) + ")");
      // Without repair, a wrong end tag still closes the current element.
      if (!FDocument()->FRepairStructure) return this;
      int level = 0;
      // Climbs until the parent bears the name of the end tag, moving this element up one level
      // each time. In <a><b><c></a> the tag reaches c: b does not match, so c moves from b to a, a
      // matches, and b and c end up side by side in a.
      for (;;) {
        TXmlNode* parent = FParent;
        if (!parent) break;
        if (parent->Name() == endTag) {
          if (parser.Reporting(wsHint))
            parser.Report(wsHint, "parent" + std::to_string(level) + " = \"" + std::string(parent->Name()) +
                                      "\", this endtag = \"" + endTag + "\": maybe \"" + std::string(Name()) +
                                      "\" should be closed");
          break;
        }
        TXmlNode* grandParent = parent->Parent();
        // The parent is at the top, so there is nowhere further to move; the element stays below
        // it.
        if (!grandParent) break;
        if (parser.Reporting(wsInfo))
          parser.Report(wsInfo, "moving node \"" + std::string(Name()) + "\" from parent \"" +
                                    std::string(parent->Name()) + "\" to grandparent \"" +
                                    std::string(grandParent->Name()) + "\"");
        parent->ExtractSubNode(this);
        grandParent->AddSubNode(this);
        ++level;
        if (grandParent->Name().empty()) break;
      }
      // The caller gets the element that the end tag is taken to close, not the one it started.
      // Each level of ParseContent compares this with its own child.
      return FParent ? FParent : this;
    }
    TXmlNode* node = FDocument()->CreateNodeOfKind(kind);
    if (!node) parser.Fail(std::string("unsupported tag (\"") + cNodeKindNames[kind] + "\")");
    const int index = AddSubNode(node);
    if (kind != xeElement) FDocument()->DoNodeCreated(node);
    TXmlNode* answered = node->ParseFrom(parser);
    // A different answer means that the end tag belonged further up. It is handed on until the
    // element it names sees itself returned and counts as closed. With </b> read inside c in
    // <a><b><c></b>, c answers b, b returns b, and a goes on.
    if (answered != node) {
      if (parser.Reporting(wsWarn))
        parser.Report(wsWarn, "level mismatch between subnode \"" + std::string(node->Name()) +
                                  "\" and endnode \"" + (answered ? std::string(answered->Name()) : "nil") +
                                  "\" at line " + std::to_string(parser.LineNumber()) + " (pos " +
                                  std::to_string(parser.StreamPosition()) + ")");
      return answered;
    }
    // A CDATA section serves as the value when no text came before it.
    if (kind == xeCData && FValueNodeIndex == -1) FValueNodeIndex = index;
    FDocument()->DoNodeParsed(node);
    afterPiece = IsInlinePiece(kind);
  }
  // Reached only on an abort. Null differs from any node, so each enclosing element stops as well.
  return nullptr;
}

TXmlNode* TxdDeclaration::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  const char c = ParseAttributes(parser);
  FLeadingNodeCount = FSubNodes.Count();
  Changed();
  char next = 0;
  // next is read only if the list ended with '?', so after another terminator nothing more is
  // consumed. The message shows whichever of the two was wrong, and the node is kept.
  if (c != '?' || (next = parser.ReadChar()) != '>') {
    if (parser.Reporting(wsWarn))
      parser.Report(wsWarn, "illegal end tag (\"" + CharText(c == '?' ? next : c) + "\") at line " +
                                std::to_string(parser.LineNumber()) + " (streampos " +
                                std::to_string(parser.StreamPosition()) + ")");
  }
  return this;
}

TXmlNode* TxdDocType::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  char c = parser.SkipWhitespace();
  if (c == 0 && parser.EndOfInput()) parser.FailTruncated();
  // Puts back the first letter of the name, which SkipWhitespace consumed.
  parser.MoveBack();
  FNameID = AddString(TrimControl(parser.ReadName()));
  c = parser.SkipWhitespace();
  if (c == 0 && parser.EndOfInput()) parser.FailTruncated();
  if (c != '>' && c != '[') {
    parser.MoveBack();
    // Accepted in any case but stored in capitals. PUBLIC is followed by two literals, the public
    // one first; SYSTEM has one.
    if (parser.Matches("SYSTEM")) {
      FExternalKind.SetRawValue("SYSTEM");
      FSystemLiteral.ParseFrom(parser);
    } else if (parser.Matches("PUBLIC")) {
      FExternalKind.SetRawValue("PUBLIC");
      FPublicLiteral.ParseFrom(parser);
      FSystemLiteral.ParseFrom(parser);
    } else {
      c = parser.ReadChar();
      if (parser.Reporting(wsWarn))
        parser.Report(wsWarn, "illegal tag (\"" + CharText(c) + "\") at pos " + std::to_string(parser.StreamPosition()));
      return this;
    }
    c = parser.SkipWhitespace();
  }
  if (c == '[') {
    // The internal subset: declarations are kept as nodes; text between them
    // (parameter-entity references included) is dropped. Nothing is expanded
    // and nothing external is ever fetched.
    while (!FDocument()->FAbortFlag) {
      char d;
      // Skips text between declarations one character at a time. Only a ']' outside a declaration
      // ends the subset, since each node consumes its own content.
      do {
        d = parser.ReadChar();
        if (d == 0 && parser.EndOfInput()) parser.FailTruncated();
      } while (d != '<' && d != ']');
      if (d == ']') break;
      const TXmlNodeKind kind = parser.ReadTagKind();
      if (kind == xeError && parser.EndOfInput()) parser.FailTruncated();
      // Stricter than the top level: a kind not allowed here throws instead of ending with a
      // warning.
      if (!(cDocTypeKinds & Bit(kind)))
        parser.Fail(kind == xeError ? std::string("illegal tag (\"<\")")
                                    : std::string("illegal tag (\"") + cNodeKindNames[kind] + "\")");
      TXmlNode* node = FDocument()->CreateNodeOfKind(kind);
      AddSubNode(node);
      FDocument()->DoNodeCreated(node);
      node->ParseFrom(parser);
      FDocument()->DoNodeParsed(node);
    }
    c = parser.SkipWhitespace();
  }
  if (c == 0 && parser.EndOfInput()) parser.FailTruncated();
  if (c != '>' && parser.Reporting(wsWarn))
    parser.Report(wsWarn, "illegal tag (\"" + CharText(c) + "\") at pos " + std::to_string(parser.StreamPosition()));
  return this;
}

TXmlNode* TxdDtdElement::ParseFrom(TxdXmlParser& parser) {
  FSourcePosition = parser.StreamPosition();
  const char c = parser.SkipWhitespace();
  if (c == 0 && parser.EndOfInput()) parser.FailTruncated();
  parser.MoveBack();
  FNameID = AddString(TrimControl(parser.ReadName()));
  // Each unquoted character becomes an empty text node: "(b)" adds three, for '(', 'b' and ')',
  // and '>' then ends the list.
  const char end = ParseQuotedTexts(parser);
  if (end == 0 && parser.EndOfInput()) parser.FailTruncated();
  // '!', '/' and '?' end the list too but cannot close this declaration. Unlike a bad element tag,
  // this throws.
  if (end != '>') {
    throw EXmlParseError("illegal end tag (\"" + CharText(end) + "\") at line " +
                         std::to_string(parser.LineNumber() + 1) + " (streampos " +
                         std::to_string(parser.StreamPosition()) + ")" + parser.InFile());
  }
  return this;
}
