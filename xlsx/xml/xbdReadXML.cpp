#include "xbdReadXML.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/UCharsetUtil.h"
#include "xbdPUtils.h"

const char* const kXbdNsSpreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kXbdNsPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kXbdNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
const char* const kXbdNsRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

namespace {

const char* const kEofMessage = "Unexcpected end of file in XML";

// Byte classes for the name and tag scans: 1 ends an element name (blank,
// "/", ">"), 2 is the colon, 4 ends an attribute name (blank, "=", quotes,
// "/", ">"), 8 is a blank. R classes the bytes of texts and attribute values: kNeedsDecode
// ("&", NUL), kMultiByte (a byte of a UTF-8 sequence) and the bytes that end
// a run ("<", the two quotes).
constexpr unsigned char kNeedsDecode = 1, kMultiByte = 2, kUnchecked = 4;
constexpr unsigned char kEndsText = 8, kEndsDoubleQuoted = 16, kEndsSingleQuoted = 32;
struct TByteClasses {
  unsigned char C[256] = {};
  unsigned char R[256] = {};
  TByteClasses() {
    R[0] = R[static_cast<unsigned char>('&')] = R[static_cast<unsigned char>('\r')] = kNeedsDecode;
    for (int b = 0x80; b < 256; ++b) R[b] = kMultiByte;
    R[static_cast<unsigned char>('<')] = kEndsText;
    R[static_cast<unsigned char>('"')] = kEndsDoubleQuoted;
    R[static_cast<unsigned char>('\'')] = kEndsSingleQuoted;
    for (unsigned char b : {' ', '\t', '\n', '\r'}) C[b] |= 1 | 4 | 8;
    C[static_cast<unsigned char>('/')] |= 1 | 4;
    C[static_cast<unsigned char>('>')] |= 1 | 4;
    C[static_cast<unsigned char>(':')] |= 2;
    C[static_cast<unsigned char>('=')] |= 4;
    C[static_cast<unsigned char>('"')] |= 4;
    C[static_cast<unsigned char>('\'')] |= 4;
  }
};
const TByteClasses kClasses;
inline unsigned char ClassOf(char c) { return kClasses.C[static_cast<unsigned char>(c)]; }
inline bool IsBlank(char c) { return (ClassOf(c) & 8) != 0; }

// Offset of the first byte at or after i (below end) that ends a run of text
// or value (stop, of class stopClass); end when there is none. The classes of
// the bytes passed are ORed into seen: a short run is classed byte by byte,
// beyond that the library search takes over and seen gets kUnchecked.
inline size_t ScanRun(const char* b, size_t i, size_t end, char stop, unsigned char stopClass,
                      unsigned char& seen) {
  for (const size_t near = std::min(end, i + 32); i < near; ++i) {
    const unsigned char k = kClasses.R[static_cast<unsigned char>(b[i])];
    if (k & stopClass) return i;
    seen |= k;
  }
  if (i >= end) return end;
  seen |= kUnchecked;
  const void* p = std::memchr(b + i, stop, end - i);
  return p ? static_cast<size_t>(static_cast<const char*>(p) - b) : end;
}

constexpr uint32_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at s[i] (1..4), 0 when it is not one
// (bad lead byte, bad continuation, overlong form, surrogate, beyond U+10FFFF).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const size_t left = s.size() - i;
  auto cont = [&](size_t k) { return k < left && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

bool IsRefNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '_' ||
         c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// The code point of "#123" or "#x7B"; kReplacement when it is not one XML
// allows.
uint32_t CharReference(std::string_view ref) {
  uint64_t v = 0;
  size_t i = 1;
  int base = 10;
  if (ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i >= ref.size()) return kReplacement;
  for (; i < ref.size(); ++i) {
    const char c = ref[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return kReplacement;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > 0x10FFFF) return kReplacement;
  }
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
  return static_cast<uint32_t>(v);
}

}  // namespace

bool XbdTextIsPlain(std::string_view raw) {
  // 1: "&", NUL or CR (never plain), 2: a byte of a multi-byte sequence.
  static const struct TPlainTable {
    unsigned char C[256] = {};
    TPlainTable() {
      C[0] = C[static_cast<unsigned char>('&')] = C[static_cast<unsigned char>('\r')] = 1;
      for (int b = 0x80; b < 256; ++b) C[b] = 2;
    }
  } table;
  unsigned char seen = 0;
  for (char c : raw) seen |= table.C[static_cast<unsigned char>(c)];
  if (seen == 0) return true;
  if (seen & 1) return false;
  for (size_t i = 0; i < raw.size();) {
    const size_t n = Utf8SequenceLength(raw, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

// Appends the UTF-8 form of a code point (one XML allows).
template <class Out>
void PutCodePoint(Out& out, uint32_t cp) {
  char u[4];
  out.append(u, EncodeCodePointUtf8(cp, u));
}

// Appends raw to out (a std::string or a TTextBlock) as valid UTF-8; with
// entities, references decoded. Line ends are those of XML: CR LF and a lone
// CR read as LF (a CR written as a character reference stays a CR).
template <class Out>
void DecodeInto(std::string_view raw, Out& out, bool entities) {
  size_t i = 0;
  const size_t n = raw.size();
  const unsigned char amp = entities ? '&' : 0;
  while (i < n) {
    // A run of plain ASCII goes in one piece.
    size_t run = i;
    while (run < n) {
      const unsigned char c = static_cast<unsigned char>(raw[run]);
      if (c == amp || c == 0 || c == '\r' || c >= 0x80) break;
      ++run;
    }
    if (run > i) {
      out.append(raw.data() + i, run - i);
      i = run;
      if (i >= n) break;
    }
    const char c = raw[i];
    if (c == '\r') {
      out += '\n';
      i += (i + 1 < n && raw[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (entities && c == '&') {
      size_t j = i + 1;
      while (j < n && raw[j] != ';' && IsRefNameChar(raw[j])) ++j;
      if (j >= n || raw[j] != ';' || j == i + 1) {
        // Not a reference: the ampersand stands for itself.
        out += '&';
        ++i;
        continue;
      }
      const std::string_view name = raw.substr(i + 1, j - i - 1);
      if (name == "lt") out += '<';
      else if (name == "gt") out += '>';
      else if (name == "amp") out += '&';
      else if (name == "apos") out += '\'';
      else if (name == "quot") out += '"';
      else if (name[0] == '#') PutCodePoint(out, CharReference(name));
      // Any other entity is dropped: nothing declared is ever expanded.
      i = j + 1;
      continue;
    }
    if (c == '\0') {
      PutCodePoint(out, kReplacement);
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceLength(raw, i);
    if (len == 0) {
      PutCodePoint(out, kReplacement);
      ++i;
    } else {
      out.append(raw.data() + i, len);
      i += len;
    }
  }
}

// Where a piece of text (or of CDATA, without entities) that continues
// beyond end may be cut so that decoding the pieces one by one gives what
// decoding the whole gives: not inside a reference ("&" and name characters
// that may yet end in ";"), not after a CR that may be followed by LF, not
// inside a UTF-8 sequence. Returns an offset in start..end.
size_t SafeCut(const char* b, size_t start, size_t end, bool entities) {
  size_t cut = end;
  if (entities) {
    size_t k = cut;
    while (k > start && IsRefNameChar(b[k - 1])) --k;
    if (k > start && b[k - 1] == '&') cut = k - 1;
  }
  if (cut > start && b[cut - 1] == '\r') --cut;
  for (size_t back = 1; back <= 3 && back <= cut - start; ++back) {
    const unsigned char c = static_cast<unsigned char>(b[cut - back]);
    if ((c & 0xC0) == 0x80) continue;
    if (c >= 0xC0) {
      const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      if (need > back) cut -= back;
    }
    break;
  }
  return cut;
}

}  // namespace

void XbdDecodeText(std::string_view raw, std::string& out) { DecodeInto(raw, out, true); }

// ---------------------------------------------------------------------------
// TXbdXMLAttributeList

void TXbdXMLAttributeList::RaiseIndex(int index) {
  throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

std::string_view TXbdXMLAttributeList::GetAttributes(int index) const {
  Check(index);
  return Record(index).Name();
}

// The value of a record not yet decoded: its own text, or the raw value
// checked and decoded once.
std::string_view TXbdXMLAttributeList::DecodeValue(TXbdXMLAttribute& a) {
  if (a.FValueOwned) return a.FValueText;
  if (XbdTextIsPlain(a.FRawValue)) {
    a.FValue = a.FRawValue;
  } else {
    a.FValueText.clear();
    XbdDecodeText(a.FRawValue, a.FValueText);
    a.FValue = a.FValueText;
  }
  a.FValueDecoded = true;
  return a.FValue;
}

std::string_view TXbdXMLAttributeList::GetWrittenName(int index) const {
  Check(index);
  const TXbdXMLAttribute& a = Record(index);
  // Records added by text have no written form other than their name.
  return a.FName.empty() ? a.Name() : a.FName;
}

uint32_t TXbdXMLAttributeList::GetHashB(int index) const {
  Check(index);
  return HashB(Record(index).Name());
}

std::string TXbdXMLAttributeList::AsText(int index) {
  std::string out(GetAttributes(index));
  out += "=\"";
  out += GetValues(index);
  out += '"';
  return out;
}

void TXbdXMLAttributeList::Grow() {
  FItems.resize(FItems.size() + 255);
  FAllocated = static_cast<int>(FItems.size());
}

void TXbdXMLAttributeList::Add(std::string_view name, std::string_view value) {
  // Copy first: name or value may point into a record about to be reused.
  std::string n(name), v(value);
  TXbdXMLAttribute& a = NewRecord();
  a.FName = {};
  a.FNameText = std::move(n);
  a.FNameOwned = true;
  a.FValueText = std::move(v);
  a.FValueOwned = true;
  a.FHashA = HashA(a.FNameText);
}

void TXbdXMLAttributeList::AddFrom(TXbdXMLAttributeList& other, int n) {
  n = std::min(n, other.Count());
  for (int i = 0; i < n; ++i) Add(other.GetAttributes(i), other.GetValues(i));
}

void TXbdXMLAttributeList::Assign(TXbdXMLAttributeList& other) {
  if (&other == this) return;
  Clear();
  AddFrom(other, other.Count());
}

// ---------------------------------------------------------------------------
// TXbdReadXML

TXbdReadXML::TXbdReadXML() = default;
TXbdReadXML::~TXbdReadXML() = default;

void TXbdReadXML::TFree::operator()(char* p) const noexcept { std::free(p); }

void TXbdReadXML::Reset() { FStop = false; }

int64_t TXbdReadXML::Parse(TStream& stream) { return DoParse(stream, false); }

int64_t TXbdReadXML::ParseLoose(TStream& stream) { return DoParse(stream, true); }

uint32_t TXbdReadXML::QNameHashRS() const { return HashB(FQName); }

std::string_view TXbdReadXML::Text() {
  if (!FHasText) return {};
  if (!FTextReady) {
    if (XbdTextIsPlain(FRawText)) {
      FText = FRawText;
    } else {
      FTextBuf.clear();
      XbdDecodeText(FRawText, FTextBuf);
      FText = FTextBuf;
    }
    FTextReady = true;
  }
  return FText;
}

void TXbdReadXML::TakeText(TTextBlock& text) {
  if (!FHasText) {
    text.clear();
    return;
  }
  const std::string_view t = Text();
  if (FSpilled) {
    // The long text's block itself, which t views (in ParseLoose its leading
    // line breaks may have been passed over).
    const size_t front = static_cast<size_t>(t.data() - FLongText.data());
    FLongText.Truncate(front + t.size());
    FLongText.EraseFront(front);
    text = std::move(FLongText);
    FSpilled = false;
  } else {
    text.assign(t);
  }
  FText = text.View();
}

std::string TXbdReadXML::FindRawAttribute(std::string_view name) const {
  for (int i = 0; i < FAttributes.Count(); ++i) {
    const TXbdXMLAttribute& a = FAttributes.Record(i);
    if (a.Name() == name) return std::string(a.FValueOwned ? std::string_view(a.FValueText) : a.FRawValue);
  }
  return {};
}

void TXbdReadXML::ProcessingInstruction() {
  if (FLocalName != "xml") return;
  for (int i = 0; i < FAttributes.Count(); ++i) {
    if (FAttributes.Record(i).Name() != "encoding") continue;
    const std::string value = FindRawAttribute("encoding");
    std::string lower = value;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (lower != "utf-8") throw Exception("Unsupported encoding of xml: \"" + value + "\". Must be utf-8");
    return;
  }
}

void TXbdReadXML::RaiseEof() { throw Exception(kEofMessage); }

// Moves what is left to the front (or grows the buffer when a single token
// fills it) and reads more. False at the end of the stream.
bool TXbdReadXML::Fill() {
  if (FEof) return false;
  if (FBeg > 0) {
    const size_t left = FEnd - FBeg;
    if (left > 0) std::memmove(FBuf.get(), FBuf.get() + FBeg, left);
    FBeg = 0;
    FEnd = left;
    Shrink();
  }
  if (FEnd == FCap) {
    // Grown by an eighth (a block at least), and never beyond what is held
    // plus what the stream has left: one long text costs little more than
    // its own size. Large blocks are remapped by realloc, not copied.
    size_t cap = FCap + std::max(kBlockSize, FCap / 8);
    int64_t left = -1;
    try {
      left = FStream->GetSize() - FStream->GetPosition();
    } catch (const Exception&) {
      left = -1;  // a stream that cannot tell: doubled
    }
    if (left >= 0 && static_cast<uint64_t>(left) < cap - FEnd) cap = FEnd + std::max<size_t>(static_cast<size_t>(left), 1);
    char* grown = static_cast<char*>(std::realloc(FBuf.get(), cap));
    if (!grown) throw std::bad_alloc();
    (void)FBuf.release();
    FBuf.reset(grown);
    FCap = cap;
    FMaxBufferSize = std::max(FMaxBufferSize, FCap);
  }
  const size_t before = FEnd;
  while (FEnd < FCap) {
    const int64_t n = FStream->Read(FBuf.get() + FEnd, static_cast<int64_t>(FCap - FEnd));
    if (n <= 0) {
      FEof = true;
      break;
    }
    FEnd += static_cast<size_t>(n);
    FBytesRead += n;
  }
  return FEnd > before;
}

// A buffer grown for one long text goes back to its block size once the
// text is passed, so that the text is not held here while its reader keeps
// its own copy.
void TXbdReadXML::Shrink() {
  const size_t left = FEnd - FBeg;
  if (FCap <= 4 * kBlockSize || left >= kBlockSize) return;
  if (FBeg > 0) {
    if (left > 0) std::memmove(FBuf.get(), FBuf.get() + FBeg, left);
    FBeg = 0;
    FEnd = left;
  }
  if (char* shrunk = static_cast<char*>(std::realloc(FBuf.get(), kBlockSize))) {
    (void)FBuf.release();
    FBuf.reset(shrunk);
    FCap = kBlockSize;
  }
}

bool TXbdReadXML::Ensure(size_t n) {
  while (FEnd - FBeg < n)
    if (!Fill()) return false;
  return true;
}

// Offset (from FBeg) of the next c at or after from; raises at the end.
size_t TXbdReadXML::FindChar(size_t from, char c) {
  for (;;) {
    const size_t avail = FEnd - FBeg;
    // Mostly near: a few bytes by hand before the library search.
    const char* b = FBuf.get() + FBeg;
    for (const size_t near = std::min(avail, from + 16); from < near; ++from)
      if (b[from] == c) return from;
    if (from < avail) {
      const void* p = std::memchr(FBuf.get() + FBeg + from, c, avail - from);
      if (p) return static_cast<size_t>(static_cast<const char*>(p) - (FBuf.get() + FBeg));
      from = avail;
    }
    if (!Fill()) RaiseEof();
  }
}

// Offset of the start of seq at or after from; raises at the end.
size_t TXbdReadXML::FindSeq(size_t from, std::string_view seq) {
  for (;;) {
    const size_t at = FindChar(from, seq[0]);
    if (!Ensure(at + seq.size())) RaiseEof();
    if (std::memcmp(FBuf.get() + FBeg + at, seq.data(), seq.size()) == 0) return at;
    from = at + 1;
  }
}

int64_t TXbdReadXML::DoParse(TStream& stream, bool loose) {
  FStream = &stream;
  FLoose = loose;
  FEof = false;
  FBytesRead = 0;
  FCap = kBlockSize;
  FBuf.reset(static_cast<char*>(std::malloc(FCap)));
  if (!FBuf) throw std::bad_alloc();
  FSawElement = false;
  FMaxBufferSize = FCap;
  FBeg = FEnd = 0;
  FDepth = 0;
  FNsCount = 0;
  FAttributes.Clear();
  struct TRelease {
    TXbdReadXML& R;
    ~TRelease() {
      R.FBuf.reset();
      R.FLongText.Free();
      R.FSpilled = false;
      R.FCap = R.FBeg = R.FEnd = 0;
      R.FStream = nullptr;
    }
  } release{*this};

  while (!FStop) {
    const size_t avail = FEnd - FBeg;
    if (avail >= 2 && FBuf[FBeg] == '<') {
      const char c = FBuf[FBeg + 1];
      if (c == '/') ParseEndTag();
      else if (c == '?' || c == '!') ParseMarkup();
      else ParseStartTag();
      continue;
    }
    // Skip to the next "<": a byte-order mark, blanks, text after an end tag.
    const void* p = avail ? std::memchr(FBuf.get() + FBeg, '<', avail) : nullptr;
    if (!p) {
      FBeg = FEnd;
      if (!Fill()) break;
      continue;
    }
    FBeg = static_cast<size_t>(static_cast<const char*>(p) - FBuf.get());
    ParseMarkup();
  }
  if (!FStop && FDepth > 0) RaiseEof();
  return FBytesRead;
}

void TXbdReadXML::ParseMarkup() {
  if (!Ensure(2)) RaiseEof();
  const char c = FBuf[FBeg + 1];
  if (c == '/') {
    ParseEndTag();
  } else if (c == '?') {
    ParseProcessingInstruction();
  } else if (c == '!') {
    if (Ensure(4) && FBuf[FBeg + 2] == '-' && FBuf[FBeg + 3] == '-') {
      ParseComment();
    } else if (Ensure(9) && std::memcmp(FBuf.get() + FBeg, "<![CDATA[", 9) == 0) {
      // Character data outside an element's text: skipped.
      FBeg += FindSeq(9, "]]>") + 3;
    } else {
      SkipDeclaration();
    }
  } else {
    ParseStartTag();
  }
}

void TXbdReadXML::ParseComment() {
  size_t close;
  size_t next;
  if (FLoose) {
    close = FindChar(4, '>');
    next = close + 1;
    const char* b = FBuf.get() + FBeg;
    size_t end = close;
    while (end > 4 && b[end - 1] == '-') --end;
    FComment = std::string_view(b + 4, end - 4);
  } else {
    close = FindSeq(4, "-->");
    next = close + 3;
    FComment = std::string_view(FBuf.get() + FBeg + 4, close - 4);
  }
  Comment();
  FBeg += next;
}

// A document type declaration is refused: package parts carry none, and
// nothing one declares is ever expanded or fetched. Any other declaration is
// skipped whole.
void TXbdReadXML::SkipDeclaration() {
  if (Ensure(9) && std::memcmp(FBuf.get() + FBeg, "<!DOCTYPE", 9) == 0)
    throw Exception("Document type declaration in XML refused");
  if (FLoose) {
    FBeg += FindChar(2, '>') + 1;
    return;
  }
  size_t i = 2;
  char quote = 0;
  int brackets = 0;
  for (;;) {
    if (!Ensure(i + 1)) RaiseEof();
    const char c = FBuf[FBeg + i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (brackets > 0) --brackets;
    } else if (c == '<' && brackets > 0 && Ensure(i + 4) && std::memcmp(FBuf.get() + FBeg + i, "<!--", 4) == 0) {
      i = FindSeq(i + 4, "-->") + 3;
      continue;
    } else if (c == '>' && brackets == 0) {
      FBeg += i + 1;
      return;
    }
    ++i;
  }
}

// Name at i (blanks before it skipped), up to avail: notes where it runs,
// where its last colon is and its byte sums; returns where it ends.
inline size_t TXbdReadXML::ScanName(size_t i, size_t avail) {
  const char* b = FBuf.get() + FBeg;
  while (i < avail && IsBlank(b[i])) ++i;
  const size_t start = i;
  size_t colon = std::string_view::npos;
  int32_t sum = 0, prefixSum = 0;
  for (; i < avail; ++i) {
    const char c = b[i];
    const unsigned char k = ClassOf(c);
    if (k) {
      if (k & 1) break;
      if (k & 2) {
        colon = i;
        prefixSum = sum;
      }
    }
    sum += static_cast<unsigned char>(c);
  }
  FNameStart = start;
  FNameEnd = i;
  FNameColon = colon;
  FQNameHash = sum;
  FPrefixHash = prefixSum;
  return i;
}

// The name noted by ScanName as views into the buffer.
inline void TXbdReadXML::TakeNameViews() {
  const char* b = FBuf.get() + FBeg;
  FQName = std::string_view(b + FNameStart, FNameEnd - FNameStart);
  FWrittenQName = FQName;
  if (FNameColon != std::string_view::npos) {
    FHasPrefix = true;
    FPrefix = std::string_view(b + FNameStart, FNameColon - FNameStart);
    FLocalName = std::string_view(b + FNameColon + 1, FNameEnd - FNameColon - 1);
  } else {
    FHasPrefix = false;
    FPrefix = {};
    FLocalName = FQName;
    FPrefixHash = 0;
  }
}

// One pass over a start tag or processing instruction from offset from: the
// name, then the attributes (as offsets, so that the buffer may still move),
// up to the ">" that ends the tag outside quotes. Returns the offset of that
// ">", or npos when the buffer ends first (the caller reads more and scans
// again). Blanks around "=" are allowed; an unquoted value is kept only by
// ParseLoose; a name without value is dropped.
size_t TXbdReadXML::ScanTag(size_t from) {
  constexpr size_t npos = std::string_view::npos;
  const char* b = FBuf.get() + FBeg;
  const size_t avail = FEnd - FBeg;
  FAttributes.Clear();
  FSawNsDecl = false;
  FSawPrefixedAttr = false;
  FEmptyTag = false;
  size_t i = ScanName(from, avail);
  for (;;) {
    if (i >= avail) return npos;
    const char c = b[i];
    if (c == '>') return i;
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      if (i + 1 >= avail) return npos;
      if (b[i + 1] == '>') {
        FEmptyTag = true;
        return i + 1;
      }
      ++i;
      continue;
    }
    if (c == '"' || c == '\'') {
      // A quoted text without a name: skipped.
      const void* q = std::memchr(b + i + 1, c, avail - i - 1);
      if (!q) return npos;
      i = static_cast<size_t>(static_cast<const char*>(q) - b) + 1;
      continue;
    }
    const size_t nameStart = i;
    int32_t sum = 0;
    bool colon = false;
    for (; i < avail; ++i) {
      const char d = b[i];
      const unsigned char k = ClassOf(d);
      if (k & 4) break;
      colon |= (k & 2) != 0;
      sum += static_cast<unsigned char>(d);
    }
    const size_t nameEnd = i;
    while (i < avail && IsBlank(b[i])) ++i;
    if (i >= avail) return npos;
    if (b[i] != '=') continue;  // a name without value
    ++i;
    while (i < avail && IsBlank(b[i])) ++i;
    if (i >= avail) return npos;
    size_t valueStart, valueEnd;
    unsigned char seen = 0;
    if (b[i] == '"' || b[i] == '\'') {
      const char quote = b[i];
      const size_t q = ScanRun(b, i + 1, avail, quote, quote == '"' ? kEndsDoubleQuoted : kEndsSingleQuoted, seen);
      if (q >= avail) return npos;
      valueStart = i + 1;
      valueEnd = q;
      i = valueEnd + 1;
    } else {
      seen = kUnchecked;
      valueStart = i;
      while (i < avail && !IsBlank(b[i]) && b[i] != '>' && !(b[i] == '/' && i + 1 < avail && b[i + 1] == '>')) ++i;
      if (i >= avail) return npos;
      valueEnd = i;
      if (!FLoose) continue;  // unquoted values are dropped
    }
    if (nameEnd == nameStart) continue;
    TXbdXMLAttribute& a = FAttributes.NewRecord();
    a.FNameOff = nameStart;
    a.FNameLen = nameEnd - nameStart;
    a.FValueOff = valueStart;
    a.FValueLen = valueEnd - valueStart;
    a.FHashA = sum;
    a.FPlain = seen == 0;
    if (colon) {
      if (a.FNameLen > 6 && std::memcmp(b + nameStart, "xmlns:", 6) == 0)
        FSawNsDecl = true;
      else
        FSawPrefixedAttr = true;
    }
  }
}

// The attributes noted by ScanTag as views into the buffer.
inline void TXbdReadXML::TakeAttributeViews() {
  const char* b = FBuf.get() + FBeg;
  for (int k = 0; k < FAttributes.Count(); ++k) {
    TXbdXMLAttribute& a = FAttributes.Record(k);
    a.FName = std::string_view(b + a.FNameOff, a.FNameLen);
    a.FRawValue = std::string_view(b + a.FValueOff, a.FValueLen);
    if (a.FPlain) {
      a.FValue = a.FRawValue;
      a.FValueDecoded = true;
    }
  }
}

int TXbdReadXML::NsKindOf(std::string_view prefix) const {
  for (size_t k = FNsCount; k-- > 0;)
    if (FNs[k].Prefix == prefix) return FNs[k].Kind;
  return 0;
}

// Applies the namespace declarations of the current tag and reports names
// bound to the reader's own namespaces without prefix, and attributes of the
// relationships namespace as "r:" + local name.
void TXbdReadXML::ResolveNames(bool attributes) {
  if (attributes && FSawNsDecl) {
    for (int k = 0; k < FAttributes.Count(); ++k) {
      TXbdXMLAttribute& a = FAttributes.Record(k);
      const std::string_view name = a.Name();
      if (name.size() <= 6 || name.substr(0, 6) != "xmlns:") continue;
      std::string_view uri = FAttributes.GetValues(k);
      int kind = 0;
      if (uri == kXbdNsRelationships) kind = 2;
      for (const std::string& own : FOwnNamespaces)
        if (uri == own) kind = 1;
      if (FNsCount == FNs.size()) FNs.emplace_back();
      TNsDecl& d = FNs[FNsCount++];
      d.Prefix.assign(name.substr(6));
      d.Depth = FDepth + 1;
      d.Kind = kind;
    }
  }
  if (FNsCount == 0) return;
  if (FHasPrefix && NsKindOf(FPrefix) == 1) {
    FQName = FLocalName;
    FQNameHash -= FPrefixHash + ':';
    FHasPrefix = false;
    FPrefix = {};
  }
  if (attributes && FSawPrefixedAttr) {
    for (int k = 0; k < FAttributes.Count(); ++k) {
      TXbdXMLAttribute& a = FAttributes.Record(k);
      const std::string_view name = a.Name();
      const size_t colon = name.find(':');
      if (colon == std::string_view::npos || name.substr(0, 6) == "xmlns:") continue;
      const std::string_view prefix = name.substr(0, colon);
      if (prefix == "r" || NsKindOf(prefix) != 2) continue;
      a.FNameText.assign("r:");
      a.FNameText.append(name.substr(colon + 1));
      a.FNameOwned = true;
      a.FHashA = HashA(a.FNameText);
    }
  }
}

void TXbdReadXML::PopNamespaces() {
  while (FNsCount > 0 && FNs[FNsCount - 1].Depth > FDepth) --FNsCount;
}

// The text after a start tag from offset from: plain runs and CDATA
// sections up to the next other markup. Returns the offset where it ends.
// A text that does not fit into the buffer is not held there: what has been
// scanned of it is decoded into FLongText and dropped from the buffer (the
// start tag before it stays), and FSpilled is set.
size_t TXbdReadXML::CollectText(size_t from) {
  FSegments.clear();
  FTextHasCData = false;
  FSpilled = false;
  size_t i = from;
  for (;;) {
    // The text runs to the next "<" (or to the end of the input).
    size_t lt = i;
    unsigned char seen = 0;
    for (;;) {
      const size_t avail = FEnd - FBeg;
      lt = ScanRun(FBuf.get() + FBeg, lt, avail, '<', kEndsText, seen);
      if (lt < avail) break;
      if (avail == FCap && !FEof) {
        if (const size_t dropped = SpillText(from, i, lt, false)) {
          lt -= dropped;
          i = from;
        }
      }
      if (!Fill()) break;
    }
    if (lt + 9 > FCap && FEnd - FBeg < lt + 9 && !FEof) {
      // The markup after the text may start a CDATA section: room for its
      // opening rather than a grown buffer.
      if (const size_t dropped = SpillText(from, i, lt, false)) {
        lt -= dropped;
        i = from;
      }
    }
    if (lt > i) {
      FSegments.push_back({i, lt, false});
      FRawTextPlain = seen == 0;
    }
    if (!Ensure(lt + 2) || FBuf[FBeg + lt + 1] != '!') return lt;
    if (!Ensure(lt + 9) || std::memcmp(FBuf.get() + FBeg + lt, "<![CDATA[", 9) != 0) return lt;
    size_t content = lt + 9;
    const size_t close = FindCDataEnd(from, content);
    FSegments.push_back({content, close, true});
    FTextHasCData = true;
    i = close + 3;
  }
}

// Offset of the "]]>" that ends the CDATA section whose content starts at
// contentStart; raises at the end of the input. A section that does not fit
// into the buffer is spilled as a long text is (contentStart then moves).
size_t TXbdReadXML::FindCDataEnd(size_t textStart, size_t& contentStart) {
  size_t from = contentStart;
  for (;;) {
    const size_t avail = FEnd - FBeg;
    const char* b = FBuf.get() + FBeg;
    size_t at = from;
    while (at + 2 < avail) {
      const void* p = std::memchr(b + at, ']', avail - 2 - at);
      if (!p) {
        at = avail - 2;
        break;
      }
      at = static_cast<size_t>(static_cast<const char*>(p) - b);
      if (b[at + 1] == ']' && b[at + 2] == '>') return at;
      ++at;
    }
    from = at;  // fewer than three bytes left from here
    if (avail == FCap && !FEof) {
      if (const size_t dropped = SpillText(textStart, contentStart, from, true)) {
        from -= dropped;
        contentStart = textStart;
      }
    }
    if (!Fill()) RaiseEof();
  }
}

// Decodes the text's segments so far and its current piece from segStart up
// to a safe cut before end into FLongText, and drops those bytes (and the
// CDATA markup between them) from the buffer: what follows the cut moves to
// textStart. Returns the number of bytes dropped; 0 when nothing could be
// (the buffer then grows as for a long tag).
size_t TXbdReadXML::SpillText(size_t textStart, size_t segStart, size_t end, bool cdata) {
  char* b = FBuf.get() + FBeg;
  const size_t cut = SafeCut(b, segStart, end, !cdata);
  if (cut == textStart) return 0;
  if (!FSpilled) {
    FLongText.clear();
    FSpilled = true;
  }
  for (const TSegment& s : FSegments) DecodeInto(std::string_view(b + s.Start, s.End - s.Start), FLongText, !s.CData);
  FSegments.clear();
  DecodeInto(std::string_view(b + segStart, cut - segStart), FLongText, !cdata);
  const size_t avail = FEnd - FBeg;
  std::memmove(b + textStart, b + cut, avail - cut);
  FEnd -= cut - textStart;
  return cut - textStart;
}

void TXbdReadXML::ParseStartTag() {
  size_t gt;
  while ((gt = ScanTag(1)) == std::string_view::npos)
    if (!Fill()) RaiseEof();
  const bool empty = FEmptyTag;
  size_t next = gt + 1;
  if (!empty) {
    next = CollectText(gt + 1);
  } else {
    FSegments.clear();
    FTextHasCData = false;
    FSpilled = false;
  }
  const bool cdata = FTextHasCData;
  // The buffer no longer moves: views may be taken now.
  const char* b = FBuf.get() + FBeg;
  TakeNameViews();
  TakeAttributeViews();
  FTextReady = false;
  FHasText = !FSegments.empty() || FSpilled;
  if (FSpilled) {
    // A long text: its last pieces join what was decoded of it already.
    for (const TSegment& s : FSegments)
      DecodeInto(std::string_view(b + s.Start, s.End - s.Start), FLongText, !s.CData);
    FText = FLongText.View();
    FTextReady = true;
  } else if (FHasText && !cdata && FSegments.size() == 1) {
    FRawText = std::string_view(b + FSegments[0].Start, FSegments[0].End - FSegments[0].Start);
    if (FRawTextPlain) {
      FText = FRawText;
      FTextReady = true;
    }
  } else if (FHasText) {
    // CDATA is taken verbatim (made valid UTF-8); the runs around it decoded.
    FTextBuf.clear();
    for (const TSegment& s : FSegments) {
      DecodeInto(std::string_view(b + s.Start, s.End - s.Start), FTextBuf, !s.CData);
    }
    FText = FTextBuf;
    FTextReady = true;
  }
  if (FLoose && FHasText && !KeepLeadingLineBreaks) {
    std::string_view t = FTextReady ? FText : FRawText;
    while (!t.empty() && (t.front() == '\n' || t.front() == '\r')) t.remove_prefix(1);
    if (FTextReady) FText = t; else FRawText = t;
    FHasText = !t.empty();
  }
  if (FHasPrefix || FSawNsDecl || FSawPrefixedAttr) ResolveNames(true);
  FSawElement = true;
  BeginElement();
  if (FSpilled) {
    // A long text nobody took is not kept.
    FLongText.Free();
    FSpilled = false;
  }
  if (empty) {
    EndElement();
    PopNamespaces();
  } else {
    ++FDepth;
  }
  FBeg += next;
  if (FCap > 4 * kBlockSize) Shrink();
}

void TXbdReadXML::ParseEndTag() {
  size_t i;
  while ((i = ScanName(2, FEnd - FBeg)) >= FEnd - FBeg)
    if (!Fill()) RaiseEof();
  const size_t gt = FBuf[FBeg + i] == '>' ? i : FindChar(i, '>');
  TakeNameViews();
  FAttributes.Clear();
  FHasText = false;
  if (FDepth == 0) throw Exception("Syntax error in XML: unexpected end tag");
  if (FHasPrefix) ResolveNames(false);
  EndElement();
  --FDepth;
  PopNamespaces();
  FBeg += gt + 1;
}

void TXbdReadXML::ParseProcessingInstruction() {
  size_t gt;
  while ((gt = ScanTag(2)) == std::string_view::npos)
    if (!Fill()) RaiseEof();
  TakeNameViews();
  TakeAttributeViews();
  FHasText = false;
  ProcessingInstruction();
  FBeg += gt + 1;
}
