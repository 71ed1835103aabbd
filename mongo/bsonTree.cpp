/*
 * Turns a tree of documents, arrays and variant values into BSON bytes and back. Saving walks a
 * document's elements through TBSONCodec, which appends them to a string through TBSONOut and
 * fills in each length once the content behind it is written. Loading reads through TReader and
 * puts the values into the same element list that lookups use. That list outlives a load: each
 * load raises the document's generation, and an element counts as present only when it carries the
 * current one. GUIDs, ObjectIds, script code and regular expressions have no variant type of their
 * own and travel as specially formed text, so the forms SaveText recognises and those LoadAt
 * builds must stay alike.
 */
#include "mongo/bsonTree.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// These two tags mark a text variant as script code or as a regular expression. LoadAt puts them
// in front and SaveText strips them again; a text without a tag is saved as an ordinary string.
const std::string_view bsonJavaScriptCodeTag = "\xEF\xBF\xB1" "bsonJavaScriptCode" "\xEF\xBF\xB2";
const std::string_view bsonRegExTag = "\xEF\xBF\xB1" "bsonRegEx" "\xEF\xBF\xB2";
const std::string_view bsonObjectIDPrefix = "ObjectID(\"";
const std::string_view bsonObjectIDSuffix = "\")";

// SaveText recognises the result by its exact length of 36: 10 characters of prefix, 24 hex digits
// and 2 of suffix. Passing anything but 12 bytes gives a text that is saved as a plain string.
std::string ObjectIdText(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string s(bsonObjectIDPrefix);
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  s.append(bsonObjectIDSuffix);
  return s;
}

namespace {

// Get_Item returns a reference, so the value for a missing key must be an object that outlives the
// call.
const TVariant kNullValue = TVariant::Null();

// The digit count is a minimum, filled up with zeros: Hex(5, 2) gives "05", while a larger value
// is written in full.
std::string Hex(uint64_t value, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}






std::string KeyText(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Hex digit values; 0x10 marks a character that is no hex digit.
constexpr auto kHexValue = [] {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = 0x10;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<uint8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<uint8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<uint8_t>(c - 'A' + 10);
  return t;
}();

// Tests only length, braces and dashes, for the layout {8-4-4-4-12}. Whether the rest are hex
// digits is left to GuidFromText, so a text can have the shape and still be refused there.
bool HasGuidShape(std::string_view s) {
  return s.size() == 38 && s[0] == '{' && s[37] == '}' && s[9] == '-' && s[14] == '-' &&
         s[19] == '-' && s[24] == '-';
}

// Reads from one document's bytes with the checks of the decoder: bytes the
// buffer does not hold, and bytes past the declared length.
struct TReader {
  std::string_view Data;
  size_t Pos;        // absolute position in Data
  size_t Start;      // absolute position of the document's length field
  int64_t Declared;  // declared total length

  // Counts from the document's own length field, so the offsets in error messages start again at 0
  // for each embedded document.
  size_t Counter() const { return Pos - Start; }

  // Must run before any byte is taken. Comparing with the bytes left, instead of adding n to Pos,
  // cannot wrap around for a huge n; it relies on Pos not being past the end, which LoadAt checks
  // before it makes the reader.
  void Need(size_t n) {
    if (n > Data.size() - Pos) throw EBSONException("Unexpected end of stream");
    if (static_cast<int64_t>(Counter() + n) > Declared)
      throw EBSONException("More BSON data than declared");
  }
  uint8_t Byte() {
    Need(1);
    return static_cast<uint8_t>(Data[Pos++]);
  }
  // The value is put together byte by byte, lowest first, so neither the machine's byte order nor
  // the alignment of the buffer matters.
  int32_t Int32() {
    Need(4);
    const auto* p = reinterpret_cast<const uint8_t*>(Data.data() + Pos);
    Pos += 4;
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
  }
  int64_t Int64() {
    Need(8);
    const auto* p = reinterpret_cast<const uint8_t*>(Data.data() + Pos);
    Pos += 8;
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
    return static_cast<int64_t>(u);
  }
  double Double() {
    int64_t bits = Int64();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  std::string_view Bytes(size_t n) {
    Need(n);
    std::string_view s = Data.substr(Pos, n);
    Pos += n;
    return s;
  }
  // The search for the terminator runs to the end of the buffer, which may lie past this document;
  // the call of Bytes then applies the declared length. The result points into Data and excludes
  // the zero byte.
  std::string_view CString() {
    const void* z = std::memchr(Data.data() + Pos, 0, Data.size() - Pos);
    if (!z) throw EBSONException("Unexpected end of stream");
    size_t n = static_cast<const char*>(z) - (Data.data() + Pos);
    std::string_view s = Bytes(n + 1);
    return s.substr(0, n);
  }
};

// An array that LoadAt has opened and not yet closed. Arrays are kept on a stack of these frames
// inside one call, while embedded documents recurse. Seen is counted apart from Items because
// Items stays empty when the values go to Sink.
struct TArrayFrame {
  std::string Key;
  std::vector<TVariant> Items;
  size_t Seen = 0;  // items read so far
  // Set when the key holds an enumerator: the items go to it, one by one.
  std::shared_ptr<IBSONDocumentEnumerator> Sink;
  TVarType ItemKind = varVariant;
  size_t StartCounter = 0;  // counter at the array's length field
  int32_t Declared = 0;
  size_t StartOffset = 0;  // the array element's offset, for messages
};

}  // namespace

// ---------------- TStringStream ----------------

int64_t TStringStream::Seek(int64_t offset, int origin) {
  // Origin 0 counts from the start, 1 from the current position and any other value from the end.
  // A target before the start becomes 0; one past the end is kept, and Read then returns 0 bytes.
  int64_t base = origin == 0 ? 0 : origin == 1 ? static_cast<int64_t>(FPosition)
                                               : static_cast<int64_t>(FBytes.size());
  int64_t p = base + offset;
  if (p < 0) p = 0;
  FPosition = static_cast<size_t>(p);
  return p;
}

size_t TStringStream::Read(void* buffer, size_t count) {
  if (FPosition >= FBytes.size()) return 0;
  size_t n = std::min(count, FBytes.size() - FPosition);
  std::memcpy(buffer, FBytes.data() + FPosition, n);
  FPosition += n;
  return n;
}

// ---------------- helpers ----------------

std::string GuidToText(std::string_view b) {
  // Reads 16 bytes without checking the size, so the caller must make sure of it, as LoadAt does.
  // The first three fields are little-endian: bytes 33 22 11 00 begin the text with "00112233".
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  uint32_t d1 = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
  uint16_t d2 = uint16_t(p[4] | (p[5] << 8));
  uint16_t d3 = uint16_t(p[6] | (p[7] << 8));
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3,
                p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
  return buf;
}

// The reverse of GuidToText, taking digits of either case. When it returns false, out is left as
// it was.
bool GuidFromText(std::string_view s, std::string& out) {
  if (!HasGuidShape(s)) return false;
  std::string hex;
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) continue;
    if (HexDigit(s[i]) < 0) return false;
    hex += s[i];
  }
  uint8_t raw[16];
  for (int i = 0; i < 16; ++i) raw[i] = uint8_t(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
  // First three fields are stored little-endian.
  out.assign(16, '\0');
  out[0] = char(raw[3]); out[1] = char(raw[2]); out[2] = char(raw[1]); out[3] = char(raw[0]);
  out[4] = char(raw[5]); out[5] = char(raw[4]);
  out[6] = char(raw[7]); out[7] = char(raw[6]);
  for (int i = 8; i < 16; ++i) out[i] = char(raw[i]);
  return true;
}

// Before 1899-12-30 a date-time's fraction counts forward from its negative
// day (-1.25 is 1899-12-29 06:00), so the value is made linear first.
int64_t DateTimeToUnixMs(double dateTime) {
  double linear = dateTime;
  if (dateTime < 0) {
    double whole = std::trunc(dateTime);
    linear = whole + std::fabs(dateTime - whole);
  }
  // Day 25569 is 1970-01-01 and a day has 86400000 ms, so 25570.5 gives 1.5 days or 129600000.
  // Rounding is needed because most times of day have no exact fraction in a double.
  double ms = std::nearbyint((linear - 25569.0) * 86400000.0);
  // 2^63 is where the largest stored date comes back to after a decode.
  if (ms >= 9223372036854775808.0) {
    if (ms == 9223372036854775808.0) return INT64_MAX;
    throw EBSONException("Date value out of range");
  }
  // Written as a negated comparison so that NaN, for which each comparison is false, is refused
  // here too instead of reaching the cast.
  if (!(ms >= -9223372036854775808.0)) throw EBSONException("Date value out of range");
  return static_cast<int64_t>(ms);
}

// Undoes the step DateTimeToUnixMs takes for days before 1899-12-30. A linear value of -0.75 has
// the floor -1 and the time 0.25, and comes back as -1.25.
double UnixMsToDateTime(int64_t ms) {
  double linear = static_cast<double>(ms) / 86400000.0 + 25569.0;
  if (linear >= 0) return linear;
  double day = std::floor(linear);
  double time = linear - day;
  return day - time;
}

// ---------------- TBSONDocument: map ----------------

TBSONDocument::~TBSONDocument() {
  // Long chains of documents are released one level at a time.
  for (auto& e : FElements) e.Value.Clear();
}

namespace {
// Documents up to this many keys are searched in element order.
constexpr size_t kLinearKeys = 32;

inline size_t KeyHash(std::string_view key) { return std::hash<std::string_view>{}(key); }
}  // namespace

// Leaves the element's number in FLastFound for the caller. It also finds keys left over from an
// earlier load, so callers that want a present value must compare the element's generation;
// Set_Item and LoadAt use such a hit to take the old element over.
bool TBSONDocument::FindKey(std::string_view key) const {
  if (FLastHit && FLastFound >= 0) {
    if (FElements[FLastFound].Key == key) return true;
    // Reloads and refills visit the keys in element order: try the next one.
    size_t next = static_cast<size_t>(FLastFound) + 1;
    if (next < FElements.size() && FElements[next].Key == key) {
      FLastFound = static_cast<int32_t>(next);
      return true;
    }
  }
  FLastHit = false;
  FLastFound = -1;
  if (FIndex.empty()) {
    for (size_t i = 0; i < FElements.size(); ++i) {
      if (FElements[i].Key == key) {
        FLastFound = static_cast<int32_t>(i);
        FLastHit = true;
        break;
      }
    }
    return FLastHit;
  }
  const size_t mask = FIndex.size() - 1;
  // Linear probing: the search goes on from the hashed slot until the key or a free slot turns up.
  // It ends because the table is kept at most half full, and the mask works because its size is a
  // power of two.
  for (size_t slot = KeyHash(key) & mask;; slot = (slot + 1) & mask) {
    const int32_t number = FIndex[slot];
    if (number < 0) return false;
    if (FElements[static_cast<size_t>(number)].Key == key) {
      FLastFound = number;
      FLastHit = true;
      return true;
    }
  }
}

// Needs a free slot in the table and a key that is not in it yet; the callers see to both.
void TBSONDocument::IndexAdd(int32_t number) {
  const size_t mask = FIndex.size() - 1;
  size_t slot = KeyHash(FElements[static_cast<size_t>(number)].Key) & mask;
  while (FIndex[slot] >= 0) slot = (slot + 1) & mask;
  FIndex[slot] = number;
}

// The size doubles from 64 until it is at least twice the number of elements. With 33 elements 64
// is less than 66, so the table gets 128 slots and serves up to 64 elements before the next
// rebuild.
void TBSONDocument::RebuildIndex() {
  size_t size = 64;
  while (size < FElements.size() * 2) size *= 2;
  FIndex.assign(size, -1);
  for (size_t i = 0; i < FElements.size(); ++i) IndexAdd(static_cast<int32_t>(i));
}

// A key that is unknown, or left over from before the last load, reads as Null. The reference
// points into the element list and must not be kept across a Set_Item that adds a key.
const TVariant& TBSONDocument::Get_Item(std::string_view key) const {
  if (FindKey(key) && FElements[FLastFound].Generation == FGeneration)
    return FElements[FLastFound].Value;
  return kNullValue;
}

// A known key keeps its place in the element order and only gets a new value, even if it was left
// over from an earlier load. A new key goes to the end. Stamping the generation is what makes the
// element visible to Get_Item, Count and saving.
void TBSONDocument::Set_Item(std::string_view key, TVariant value) {
  if (!FindKey(key)) {
    if (FElements.empty()) FElements.reserve(16);
    int32_t number = static_cast<int32_t>(FElements.size());
    FElements.push_back(TElement{FGeneration, std::string(key), TVariant()});
    // The index is extended while it stays at most half full. Otherwise it is rebuilt, or made for
    // the first time once there are more than 32 keys; below that no index exists and FindKey
    // scans.
    if (!FIndex.empty() && FElements.size() * 2 <= FIndex.size())
      IndexAdd(number);
    else if (FElements.size() > kLinearKeys)
      RebuildIndex();
    FLastFound = number;
    FLastHit = true;
  }
  TElement& e = FElements[FLastFound];
  e.Value = std::move(value);
  e.Generation = FGeneration;
  FModified = true;
}

// Gives a two-dimensional array stored column by column: with 3 keys, items 0 to 2 are the keys
// and items 3 to 5 their values. Left-over elements are skipped, so n can be smaller than the
// element list.
TVariant TBSONDocument::ToVarArray() const {
  auto a = std::make_shared<TVarArray>();
  a->ElementType = varVariant;
  std::vector<const TElement*> current;
  for (const auto& e : FElements)
    if (e.Generation == FGeneration) current.push_back(&e);
  int32_t n = static_cast<int32_t>(current.size());
  a->Bounds = {{0, n}, {0, 2}};
  a->Items.resize(static_cast<size_t>(n) * 2);
  for (int32_t k = 0; k < n; ++k) {
    a->Items[k] = TVariant(current[k]->Key);
    a->Items[k + n] = current[k]->Value;
  }
  return TVariant(a);
}

// Clears the values but keeps the elements, their keys and their generation, so Count does not
// change. Embedded documents are cleared in place rather than released, which lets a later load
// fill the same objects again.
void TBSONDocument::Clear() {
  FModified = false;
  for (auto& e : FElements) {
    if (auto doc = e.Value.As<IBSONDocument>())
      doc->Clear();
    else
      e.Value.Clear();
  }
  FLastHit = false;
}

// Index is a place in the element list, left-over elements included. False therefore means either
// past the end or not present now, and a later index may still hold a value.
bool TBSONDocument::Slot(size_t index, std::string_view& key, const TVariant*& value) const {
  if (index >= FElements.size() || FElements[index].Generation != FGeneration) return false;
  key = FElements[index].Key;
  value = &FElements[index].Value;
  return true;
}

size_t TBSONDocument::Count() const {
  size_t n = 0;
  for (const auto& e : FElements) n += e.Generation == FGeneration;
  return n;
}

// ---------------- encoding ----------------

// Appends to a string through a raw pointer: the string grows in steps and
// is cut to the written length when the writer goes.
class TBSONOut {
 public:
  // The capacity is the string's size, not what it has reserved, because only bytes within the
  // size may be written through the pointer.
  explicit TBSONOut(std::string& s) : FS(s), FLen(s.size()), FData(s.data()), FCap(s.size()) {}
  // Until this runs the string may end in unused room, so its content must not be read before then
  // except through Sync.
  ~TBSONOut() { FS.resize(FLen); }
  TBSONOut(const TBSONOut&) = delete;
  TBSONOut& operator=(const TBSONOut&) = delete;

  // The returned pointer holds only until the next call that takes room, since growing may move
  // the string. Places to be filled in later are therefore remembered as offsets, see Patch32.
  inline __attribute__((always_inline)) char* Room(size_t n) {
    if (n > FCap - FLen) Grow(n);
    char* p = FData + FLen;
    FLen += n;
    return p;
  }
  void Byte(char c) { *Room(1) = c; }
  void Bytes(const void* p, size_t n) {
    if (n) std::memcpy(Room(n), p, n);
  }
  void Int32(int32_t v) { StoreInt32(Room(4), v); }
  void Int64(int64_t v) {
    char* p = Room(8);
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) p[i] = char(u >> (8 * i));
  }
  size_t Size() const { return FLen; }
  // Gives back the last n bytes taken with Room.
  void Unwrite(size_t n) { FLen -= n; }
  void Patch32(size_t at, int32_t v) { StoreInt32(FS.data() + at, v); }
  // The string as written so far, for writers that append to it directly;
  // Resync takes over what they appended.
  std::string& Sync() {
    FS.resize(FLen);
    return FS;
  }
  void Resync() {
    FLen = FS.size();
    FData = FS.data();
    FCap = FS.size();
  }

  // Type byte and key (a C string: a key holding a zero byte is refused).
  void Head(char type, std::string_view key) {
    char* p = Room(key.size() + 2);
    p[0] = type;
    // Stays 1 while every character is nonzero. Collecting the result in a flag lets the key be
    // copied and checked in one pass, with the test made once at the end.
    char zero = 1;
    for (size_t i = 0; i < key.size(); ++i) {
      p[i + 1] = key[i];
      zero = static_cast<char>(zero & (key[i] != 0));
    }
    if (!zero) ZeroInside(key, "key");
    p[key.size() + 1] = '\0';
  }
  void CString(std::string_view s, const char* what) {
    if (!s.empty() && std::memchr(s.data(), 0, s.size())) ZeroInside(s, what);
    char* p = Room(s.size() + 1);
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p[s.size()] = '\0';
  }
  // A BSON string: length, bytes, terminator.
  void String(std::string_view s) {
    // The stored length counts the terminator but not itself: "abc" stores 4 and takes 8 bytes.
    // Zero bytes inside the text are allowed here, as the length and not the terminator marks the
    // end.
    char* p = Room(s.size() + 5);
    StoreInt32(p, static_cast<int32_t>(s.size() + 1));
    if (!s.empty()) std::memcpy(p + 4, s.data(), s.size());
    p[s.size() + 4] = '\0';
  }

 private:
  static void StoreInt32(char* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = char(u);
    p[1] = char(u >> 8);
    p[2] = char(u >> 16);
    p[3] = char(u >> 24);
  }
  // Expects that s does hold a zero byte: strlen stops there, and the message shows the text up to
  // it.
  [[noreturn]] static void ZeroInside(std::string_view s, const char* what) {
    throw EBSONException("BSON " + std::string(what) + " contains a zero character: \"" +
                         std::string(s.data(), std::strlen(s.data())) + "\"");
  }
  // Grows by half the present size, at least 256 bytes, which keeps the number of reallocations
  // low. A full string of 1000 bytes that needs 4 more becomes 1500 long.
  __attribute__((noinline)) void Grow(size_t n) {
    size_t want = FLen + n;
    size_t step = std::max<size_t>(256, FS.size() / 2);
    // A long piece, longer than what is written, gets a little room after
    // it (the rest of the document), not half its length again.
    if (n >= 65536 && n > FS.size()) want += 65536;
    FS.resize(std::max(want, FS.size() + step));
    FData = FS.data();
    FCap = FS.size();
  }

  std::string& FS;
  size_t FLen;
  char* FData;
  size_t FCap;
};

// The recursive encoder. SaveValue picks the form by variant type, and the functions that take a
// key write a whole element, while SaveDocument writes only the body, since a top-level document
// has no type byte or key. The depth passed down limits the nesting, which also ends the recursion
// on a document that contains itself.
class TBSONCodec {
 public:
  static void SaveDocument(TBSONOut& out, TBSONDocument& doc, bool clearDirty, int depth);
  static void SaveValue(TBSONOut& out, std::string_view key, const TVariant& v, int depth);
  static void SaveArray(TBSONOut& out, std::string_view key, const TVariant& v, int depth);
  static void SaveText(TBSONOut& out, std::string_view key, const std::string& s);
  static void SaveStream(TBSONOut& out, std::string_view key, IStream& stream);
  static void SaveDocuments(TBSONOut& out, std::string_view key, IBSONDocumentEnumerator& list, int depth);
};

namespace {
[[noreturn]] void Unsupported(TVarType kind, std::string_view key) {
  throw EBSONException("Unsupported variant type " + Hex(kind, 4) + " " + KeyText(key));
}
}  // namespace

// The text decides the element type: a GUID becomes binary, an ObjectID text an ObjectId, a tagged
// text script code or a regular expression, and the rest a string. The decoder produces these same
// forms, so such values keep their type through a load and a save.
void TBSONCodec::SaveText(TBSONOut& out, std::string_view key, const std::string& s) {
  if (s.size() == 38 && HasGuidShape(s)) {
    std::string bytes;
    // A text with the shape of a GUID but with other characters among its digits is an error; it
    // is not stored as a string.
    if (!GuidFromText(s, bytes))
      throw EBSONException("'" + s + "' is not a valid GUID value (key " + KeyText(key) + ")");
    out.Head(0x05, key);
    out.Int32(16);
    out.Byte(4);
    out.Bytes(bytes.data(), 16);
    return;
  }
  if (s.size() == 36 && s[0] == 'O' && s.compare(0, 10, bsonObjectIDPrefix) == 0 && s[34] == '"' &&
      s[35] == ')') {
    uint8_t raw[12];
    unsigned bad = 0;
    for (size_t i = 0; i < 12; ++i) {
      uint8_t hi = kHexValue[static_cast<uint8_t>(s[10 + 2 * i])];
      uint8_t lo = kHexValue[static_cast<uint8_t>(s[11 + 2 * i])];
      bad |= (hi | lo) & 0x10;
      raw[i] = static_cast<uint8_t>((hi << 4) | (lo & 0x0F));
    }
    // With a character that is no hex digit nothing has been written yet, and the text goes on to
    // be stored as a plain string.
    if (!bad) {
      out.Head(0x07, key);
      out.Bytes(raw, 12);
      return;
    }
  }
  if (!s.empty() && s[0] == '\xEF') {
    if (s.compare(0, bsonJavaScriptCodeTag.size(), bsonJavaScriptCodeTag) == 0) {
      out.Head(0x0D, key);
      out.String(std::string_view(s).substr(bsonJavaScriptCodeTag.size()));
      return;
    }
    if (s.compare(0, bsonRegExTag.size(), bsonRegExTag) == 0) {
      std::string_view rest = std::string_view(s).substr(bsonRegExTag.size());
      if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      // The options follow the last "/": a pattern may hold slashes itself.
      size_t slash = rest.rfind('/');
      // For "/a/b/i" the leading slash is gone by now and "a/b/i" is cut at its last slash into
      // pattern "a/b" and options "i". Without a slash everything is pattern and the options are
      // empty.
      std::string_view pattern = slash == std::string_view::npos ? rest : rest.substr(0, slash);
      std::string_view options =
          slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      out.Head(0x0B, key);
      out.CString(pattern, "regular expression");
      out.CString(options, "regular expression");
      return;
    }
  }
  out.Head(0x02, key);
  out.String(s);
}

void TBSONCodec::SaveArray(TBSONOut& out, std::string_view key, const TVariant& v, int depth) {
  const TVarArrayPtr& a = v.RawArray();
  if (!a) Unsupported(varArray, key);
  if (a->Dimensions() > 1) throw EInvalidOperation("VarArray: multi-dimensional arrays not supported");
  if (depth > TBSONDocument::MaxDepth) throw EBSONException("BSON nesting too deep at " + KeyText(key));
  // A byte array is stored as binary data of subtype 0, not as a BSON array with one element per
  // byte; LoadAt turns it back into a byte array.
  if (a->ElementType == varByte) {
    out.Head(0x05, key);
    out.Int32(static_cast<int32_t>(a->Items.size()));
    out.Byte(0);
    char* p = out.Room(a->Items.size());
    for (const auto& item : a->Items) *p++ = static_cast<char>(item.RawInt());
    return;
  }
  out.Head(0x04, key);
  // The length is known only after the items are written, so zeros hold its place. It counts its
  // own 4 bytes and the terminator, which makes an empty array 5 long.
  size_t lengthAt = out.Size();
  out.Int32(0);
  char index[24];
  for (size_t i = 0; i < a->Items.size(); ++i) {
    auto [end, ec] = std::to_chars(index, index + sizeof index, i);
    SaveValue(out, std::string_view(index, static_cast<size_t>(end - index)), a->Items[i], depth + 1);
  }
  out.Byte('\0');
  out.Patch32(lengthAt, static_cast<int32_t>(out.Size() - lengthAt));
}

void TBSONCodec::SaveValue(TBSONOut& out, std::string_view key, const TVariant& v, int depth) {
  TVarType t = v.VarType();
  if (t & varByRef) throw EInvalidOperation("VarByRef: not implemented");
  if (t & varArray) {
    SaveArray(out, key, v, depth);
    return;
  }
  switch (t) {
    case varNull:
      out.Head(0x0A, key);
      return;
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
      out.Head(0x10, key);
      out.Int32(static_cast<int32_t>(v.RawInt()));
      return;
    case varSingle: case varDouble: case varCurrency: {
      out.Head(0x01, key);
      double d = v.RawFloat();
      int64_t bits;
      std::memcpy(&bits, &d, 8);
      out.Int64(bits);
      return;
    }
    case varDate: {
      int64_t ms;
      try {
        ms = DateTimeToUnixMs(v.RawFloat());
      } catch (const EBSONException& e) {
        throw EBSONException(e.Message() + " " + KeyText(key));
      }
      out.Head(0x09, key);
      out.Int64(ms);
      return;
    }
    case varOleStr:
      SaveText(out, key, v.RawText());
      return;
    case varBoolean:
      out.Head(0x08, key);
      out.Byte(v.RawBool() ? 1 : 0);
      return;
    case varInt64:
      out.Head(0x12, key);
      out.Int64(v.RawInt());
      return;
    case varDispatch: case varUnknown: {
      const IInterfacePtr& ref = v.RawRef();
      // An empty reference writes nothing at all, not even a null, so the key is missing from the
      // saved document.
      if (!ref) return;
      // The own document class comes first because it can write on through the same TBSONOut with
      // the depth carried along. Other implementations get the plain string through Sync, and
      // Resync must follow before anything else is written.
      if (auto* doc = dynamic_cast<TBSONDocument*>(ref.get())) {
        if (depth > TBSONDocument::MaxDepth) throw EBSONException("BSON nesting too deep at " + KeyText(key));
        out.Head(0x03, key);
        SaveDocument(out, *doc, true, depth + 1);
        return;
      }
      if (auto* doc = dynamic_cast<IBSONDocument*>(ref.get())) {
        out.Head(0x03, key);
        doc->Save(out.Sync(), true);
        out.Resync();
        return;
      }
      if (auto* list = dynamic_cast<IBSONDocumentEnumerator*>(ref.get())) {
        SaveDocuments(out, key, *list, depth);
        return;
      }
      if (auto* stream = dynamic_cast<IStream*>(ref.get())) {
        SaveStream(out, key, *stream);
        return;
      }
      if (auto* persist = dynamic_cast<IPersistStream*>(ref.get())) {
        out.Head(0x05, key);
        size_t lengthAt = out.Size();
        out.Int32(0);
        out.Byte(0);
        persist->Save(out.Sync(), false);
        out.Resync();
        // The length of binary data leaves out the 4 length bytes and the subtype byte, hence the
        // 5; the lengths of documents and arrays include their own bytes.
        out.Patch32(lengthAt, static_cast<int32_t>(out.Size() - lengthAt - 5));
        return;
      }
      throw EBSONException("No supported interface found on object " + KeyText(key));
    }
    default:
      Unsupported(t, key);
  }
}

// The enumerated documents as an array of embedded documents.
void TBSONCodec::SaveDocuments(TBSONOut& out, std::string_view key, IBSONDocumentEnumerator& list, int depth) {
  if (depth > TBSONDocument::MaxDepth) throw EBSONException("BSON nesting too deep at " + KeyText(key));
  out.Head(0x04, key);
  size_t lengthAt = out.Size();
  out.Int32(0);
  char index[24];
  size_t i = 0;
  IBSONDocumentPtr doc;
  // Starts from the first document wherever the list was last read to, and leaves the list read to
  // its end.
  list.Reset();
  while (list.Next(doc)) {
    auto [end, ec] = std::to_chars(index, index + sizeof index, i++);
    std::string_view itemKey(index, static_cast<size_t>(end - index));
    if (!doc) throw EBSONException("Enumerated document missing at " + KeyText(key) + " index " + std::string(itemKey));
    SaveValue(out, itemKey, TVariant(doc), depth + 1);
  }
  out.Byte('\0');
  out.Patch32(lengthAt, static_cast<int32_t>(out.Size() - lengthAt));
}

void TBSONCodec::SaveStream(TBSONOut& out, std::string_view key, IStream& stream) {
  // Seeking to the end tells the size, and the second call goes back to the start. The whole
  // stream is stored, whatever its position was before.
  int64_t size = stream.Seek(0, 2);
  stream.Seek(0, 0);
  if (size < 0 || size > INT32_MAX - 5) throw EBSONException("Stream too large for BSON " + KeyText(key));
  out.Head(0x05, key);
  out.Int32(static_cast<int32_t>(size));
  out.Byte(0);
  int64_t left = size;
  while (left > 0) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(left, 65536));
    // Reads straight into the output. Room is taken for a full piece and the unread part given
    // back: if 1000 of 65536 bytes arrive, 64536 are returned and the loop asks again for the
    // rest.
    size_t n = stream.Read(out.Room(piece), piece);
    if (n == 0) throw EBSONException("Failed to read from IStream");
    out.Unwrite(piece - n);
    left -= static_cast<int64_t>(n);
  }
}

void TBSONCodec::SaveDocument(TBSONOut& out, TBSONDocument& doc, bool clearDirty, int depth) {
  size_t start = out.Size();
  out.Int32(0);
  const int32_t generation = doc.FGeneration;
  // Elements the last load did not bring are passed over, so keys of an earlier document do not
  // reach the output.
  for (const auto& e : doc.FElements)
    if (e.Generation == generation) SaveValue(out, e.Key, e.Value, depth);
  out.Byte('\0');
  out.Patch32(start, static_cast<int32_t>(out.Size() - start));
  if (clearDirty) doc.FModified = false;
}

void TBSONDocument::Save(std::string& out, bool clearDirty) { SaveAt(out, clearDirty, 0); }

void TBSONDocument::SaveAt(std::string& out, bool clearDirty, int depth) {
  TBSONOut writer(out);
  TBSONCodec::SaveDocument(writer, *this, clearDirty, depth);
}

// ---------------- decoding ----------------

void TBSONDocument::Load(std::string_view data, size_t& position) { LoadAt(data, position, 0); }

// Replaces the document's content with the one at position, which moves past it only on success.
// After an exception the old values are already hidden and those read so far remain. Documents
// recurse with a reader of their own, while arrays are handled by the frame stack in the one loop.
void TBSONDocument::LoadAt(std::string_view data, size_t& position, int depth) {
  if (depth > MaxDepth) throw EBSONException("BSON nesting too deep");
  // Makes every present element a left-over in one step, without touching the list. Keys that come
  // again take their old elements back, which saves allocations when documents with like keys are
  // loaded in turn.
  ++FGeneration;
  FLastHit = false;
  if (position > data.size()) throw EBSONException("Unexpected end of stream");
  // The declared length starts as 4 so that the length field itself passes the reader's check; the
  // real value replaces it next. The smallest document is 5 bytes, the length and the terminator.
  TReader r{data, position, position, 4};
  int32_t total = r.Int32();
  r.Declared = total;
  if (total < 5) throw EBSONException("More BSON data than declared");
  std::vector<TArrayFrame> frames;

  // Takes each finished value to where it belongs: into this document when no array is open,
  // otherwise into the innermost array. There the keys must be "0", "1", "2" and so on without a
  // gap.
  auto store = [&](std::string_view key, TVariant value, size_t elementStart) {
    if (frames.empty()) {
      Set_Item(key, std::move(value));
      return;
    }
    TArrayFrame& f = frames.back();
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, f.Seen);
    std::string_view expected(digits, static_cast<size_t>(end - digits));
    if (key != expected)
      throw EBSONException("Unexpected BSON array index key: \"" + std::string(key) + "\"<>\"" +
                           std::string(expected) + "\" at offset " + Hex(elementStart, 8));
    ++f.Seen;
    if (f.Sink) {
      auto doc = value.As<IBSONDocument>();
      if (!doc)
        throw EBSONException("BSON array " + KeyText(f.Key) + " holds a value that is no document at offset " +
                             Hex(elementStart, 8));
      f.Sink->Add(std::move(doc));
      return;
    }
    // Items of one kind give an array of that kind. The first different item, or a nested array,
    // turns it into an array of variants, and it stays one from then on.
    TVarType kind = value.VarType();
    if (f.Items.empty())
      f.ItemKind = (kind & varArray) ? varVariant : kind;
    else if (f.ItemKind != kind)
      f.ItemKind = varVariant;
    f.Items.push_back(std::move(value));
  };

  bool ended = false;
  while (static_cast<int64_t>(r.Counter()) < total) {
    size_t elementStart = r.Counter();
    uint8_t type = r.Byte();
    if (type == 0) {
      if (!frames.empty()) {
        TArrayFrame f = std::move(frames.back());
        frames.pop_back();
        // Both sides count from the array's length field, terminator included, so an array that
        // ran past its declared length is refused.
        if (static_cast<int64_t>(f.Declared) < static_cast<int64_t>(r.Counter() - f.StartCounter))
          throw EBSONException("More BSON array data than declared at offset " + Hex(f.StartOffset, 8));
        if (f.Sink) continue;  // its documents went to the enumerator
        TVariant arr = VarArrayOf(f.ItemKind, std::move(f.Items));
        if (frames.empty()) {
          Set_Item(f.Key, std::move(arr));
        } else {
          frames.back().ItemKind = varVariant;
          // The key is made from the parent's item count so that it passes the index check in
          // store. The count equals Seen here, because a parent with a sink refuses nested arrays
          // when they open.
          store(std::to_string(frames.back().Items.size()), std::move(arr), f.StartOffset);
        }
        continue;
      }
      if (static_cast<int64_t>(r.Counter()) != total)
        throw EBSONException("Less BSON data than declared");
      ended = true;
      break;
    }
    std::string_view key = r.CString();
    switch (type) {
      case 0x01: store(key, TVariant(r.Double()), elementStart); break;
      case 0x02: case 0x0D: case 0x0E: {
        int32_t len = r.Int32();
        // The length includes the terminator, so 1 is an empty string and anything less is
        // invalid.
        if (len < 1) throw EBSONException("Invalid BSON string length at offset " + Hex(elementStart, 8));
        std::string_view text = r.Bytes(static_cast<size_t>(len - 1));
        if (r.Byte() != 0)
          throw EBSONException("BSON string incorrectly terminated at offset " + Hex(elementStart, 8));
        if (type == 0x0D) {
          std::string s(bsonJavaScriptCodeTag);
          s.append(text);
          store(key, TVariant(std::move(s)), elementStart);
        } else {
          store(key, TVariant(text), elementStart);
        }
        break;
      }
      case 0x03: {
        size_t at = r.Pos;
        IBSONDocumentPtr existing;
        // Only with no array open may the key be looked up here: inside an array it is an index
        // such as "0" and could match an unrelated key of this document.
        if (frames.empty() && FindKey(key)) existing = FElements[FLastFound].Value.As<IBSONDocument>();
        auto* reuse = existing ? dynamic_cast<TBSONDocument*>(existing.get()) : nullptr;
        if (reuse) {
          // The embedded document is filled in place, so whoever holds a pointer to it sees the
          // new content. Its element needs the new generation by hand, since Set_Item is not
          // called.
          FElements[FLastFound].Generation = FGeneration;
          reuse->LoadAt(data, at, depth + 1);
        } else {
          auto doc = std::make_shared<TBSONDocument>();
          std::string k(key);
          doc->LoadAt(data, at, depth + 1);
          store(k, TVariant(std::move(doc)), elementStart);
        }
        // The inner call checks only its own declared length, so this makes sure the embedded
        // document also ends within the outer one.
        if (static_cast<int64_t>(at - r.Start) > total) throw EBSONException("More BSON data than declared");
        r.Pos = at;
        break;
      }
      case 0x04: {
        if (frames.size() > static_cast<size_t>(MaxDepth))
          throw EBSONException("BSON nesting too deep at offset " + Hex(elementStart, 8));
        TArrayFrame f;
        f.Key = std::string(key);
        f.StartCounter = r.Counter();
        f.StartOffset = elementStart;
        f.Declared = r.Int32();
        if (frames.empty() && FindKey(key)) {
          // A caller can put an enumerator under a key before loading; the array's documents then
          // go into it, and the element keeps the enumerator as its value. It is emptied first, so
          // nothing of an earlier load remains.
          if (auto sink = FElements[FLastFound].Value.As<IBSONDocumentEnumerator>()) {
            FElements[FLastFound].Generation = FGeneration;
            sink->Clear();
            f.Sink = std::move(sink);
          }
        } else if (!frames.empty() && frames.back().Sink) {
          throw EBSONException("BSON array " + KeyText(frames.back().Key) +
                               " holds a value that is no document at offset " + Hex(elementStart, 8));
        }
        frames.push_back(std::move(f));
        break;
      }
      case 0x05: {
        int32_t len = r.Int32();
        uint8_t subtype = r.Byte();
        if (len < 0) throw EBSONException("Invalid BSON binary length at offset " + Hex(elementStart, 8));
        if (subtype > 6)
          throw EBSONException("Unknown BSON binary type " + Hex(subtype, 2) + " at offset " + Hex(elementStart, 8));
        if (subtype == 1 || subtype == 5) throw EInvalidOperation("Not Implemented");
        std::string_view bytes = r.Bytes(static_cast<size_t>(len));
        // Both UUID subtypes become GUID text, which SaveText writes as subtype 4. The other
        // accepted subtypes become byte arrays, which are saved as subtype 0.
        if (subtype == 3 || subtype == 4) {
          if (len != 16)
            throw EBSONException("Unexpected UUID length (" + std::to_string(len) + ") at offset " + Hex(elementStart, 8));
          store(key, TVariant(GuidToText(bytes)), elementStart);
        } else {
          store(key, VarArrayOfBytes(bytes), elementStart);
        }
        break;
      }
      case 0x07: {
        store(key, TVariant(ObjectIdText(r.Bytes(12))), elementStart);
        break;
      }
      case 0x08: store(key, TVariant(r.Byte() != 0), elementStart); break;
      case 0x09: store(key, TVariant::OfDate(UnixMsToDateTime(r.Int64())), elementStart); break;
      case 0x0A: store(key, TVariant::Null(), elementStart); break;
      case 0x0B: {
        std::string k(key);
        std::string_view pattern = r.CString();
        std::string s(bsonRegExTag);
        s += '/';
        s.append(pattern);
        s += '/';
        s.append(r.CString());
        store(k, TVariant(std::move(s)), elementStart);
        break;
      }
      case 0x0F: throw EInvalidOperation("Not Implemented");
      case 0x10: store(key, TVariant(r.Int32()), elementStart); break;
      // A timestamp is read as a plain 64-bit integer and is saved as one.
      case 0x11: case 0x12: store(key, TVariant(r.Int64()), elementStart); break;
      default:
        throw EBSONException("Unknown BSON element type " + Hex(type, 2) + " at offset " + Hex(elementStart, 8));
    }
  }
  // Reached when the declared length is used up by values or by an array's end and the document's
  // own terminator has not come.
  if (!ended) throw EBSONException("More BSON data than declared");
  position = r.Pos;
  // Set_Item has marked the document as modified while loading; content just read counts as
  // unmodified.
  FModified = false;
}

// ---------------- free functions ----------------

IBSONDocumentPtr NewBSONDocument() { return std::make_shared<TBSONDocument>(); }

bool TBSONDocumentEnumerator::Next(IBSONDocumentPtr& doc) {
  if (FPosition >= FDocuments.size()) return false;
  doc = FDocuments[FPosition++];
  return true;
}

// The position goes back too, so documents added afterwards are enumerated from the first.
void TBSONDocumentEnumerator::Clear() {
  FDocuments.clear();
  FPosition = 0;
}

// Builds a tree from a flat list of keys and values, where "[" as a value opens an embedded
// document and "]" in place of a key closes it. The list a, 1, b, "[", c, 2, "]" gives {a: 1, b:
// {c: 2}}. A surplus "]" is ignored, and documents still open at the end need no closing.
IBSONDocumentPtr BuildBSON(const std::vector<TVariant>& values) {
  std::vector<IBSONDocumentPtr> stack{NewBSONDocument()};
  size_t i = 0;
  while (i < values.size()) {
    std::string key = values[i].ToString();
    if (key == "]") {
      if (stack.size() > 1) stack.pop_back();
      ++i;
      continue;
    }
    if (key == "[") throw Exception("BSON builder: embedded document needs key at index " + std::to_string(i));
    if (i + 1 >= values.size()) throw Exception("BSON builder: last key is missing value");
    const TVariant& value = values[i + 1];
    if (value.IsText() && value.RawText() == "[") {
      auto child = NewBSONDocument();
      // The child is stored while still empty; the stack holds the same object, so the keys that
      // follow appear in the parent's value.
      stack.back()->Set_Item(key, TVariant(child));
      stack.push_back(child);
    } else {
      stack.back()->Set_Item(key, value);
    }
    i += 2;
  }
  return stack.front();
}

// Passes false for clearDirty, so encoding leaves the modified mark of the given document as it
// is. The pointer must not be null.
std::string BsonEncode(const IBSONDocumentPtr& doc) {
  std::string out;
  doc->Save(out, false);
  return out;
}

// Expects exactly one document: bytes left over after it are an error, whereas Load just reports
// where it stopped.
IBSONDocumentPtr BsonDecode(std::string_view bytes) {
  auto doc = std::make_shared<TBSONDocument>();
  size_t pos = 0;
  doc->Load(bytes, pos);
  if (pos != bytes.size()) throw EBSONException("Less BSON data than declared");
  return doc;
}
