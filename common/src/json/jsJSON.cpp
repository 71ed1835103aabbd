/*
 * Parses JSON, extended by comments and shell values such as UUID("..."), into a tree whose nodes
 * and tables live in one arena, and reads, edits, copies and writes such trees. ParseText sets up
 * arena and scratch space, and ParseValue recurses through objects and arrays, which gather their
 * children on shared scratch stacks before copying them into the arena. The root holds the arena
 * and an attached node below it holds its owner, so releasing the root frees everything at once.
 * Values stored into a tree are first copied into its arena. Text leaves either through the direct
 * compact functions or through TjsJSONWriter, a state machine that checks the order of calls.
 */
#include "jsJSON.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include "jsUtils.h"
#include "jsXPlatform.h"
#include "jsXXHash.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// This is 10 * 1024 * 1024 bytes. ParseText compares with "less than", so a text of exactly this
// size is already interned; one handed over by ParseFile is not, whatever its size.
constexpr size_t kUnifyThreshold = 10485760;  // texts this big intern their strings

// The classes are bits and one character may have several: "E" is part of numbers, alphanumeric
// and plain at once. They have to fit the eight bits of a table entry.
enum : uint8_t {
  cBlank = 1,       // U+0009 to U+000D, U+0020
  cNumber = 2,      // + - . 0-9 E e
  cStringStop = 4,  // " \ NUL
  cAlnum = 8,       // A-Z a-z 0-9
  cPlain = 16,      // written unescaped by the writer in every mode
  cSlash = 32,      // "/", which may start a comment
};

// Filled at compile time. Bytes from 0x80 up keep class 0, so they end a number or a shell word
// and also stop the writer's plain run.
struct TCharClasses {
  uint8_t V[256];
  constexpr TCharClasses() : V() {
    for (int c = 9; c <= 13; ++c) V[c] |= cBlank;
    V[' '] |= cBlank;
    for (int c = '0'; c <= '9'; ++c) V[c] |= cNumber | cAlnum;
    V['+'] |= cNumber;
    V['-'] |= cNumber;
    V['.'] |= cNumber;
    V['E'] |= cNumber;
    V['e'] |= cNumber;
    for (int c = 'A'; c <= 'Z'; ++c) V[c] |= cAlnum;
    for (int c = 'a'; c <= 'z'; ++c) V[c] |= cAlnum;
    V['"'] |= cStringStop;
    V['\\'] |= cStringStop;
    V[0] |= cStringStop;
    V['/'] |= cSlash;
    // U+007F is below 0x80 and therefore plain. The SSE loop of ScanPlainRun has to agree with
    // this set, since both decide about the same text.
    for (int c = 0x20; c < 0x80; ++c)
      if (c != '"' && c != '/' && c != '\\') V[c] |= cPlain;
  }
};
constexpr TCharClasses kClass;

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be a negative index.
inline uint8_t ClassOf(char c) { return kClass.V[static_cast<unsigned char>(c)]; }

// First '"', '\' or NUL at or after p, or end.
inline const char* ScanStringRun(const char* p, const char* end) {
#ifdef __SSE2__
  // Tests 16 bytes at once, and only while 16 are left, so nothing is read past end. Bit i of the
  // mask stands for byte i: with a quote at byte 5 the mask is 0x20 and its lowest set bit gives
  // 5. The loop below does the rest byte by byte.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), _mm_cmpeq_epi8(x, zero));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !(ClassOf(*p) & cStringStop)) ++p;
  return p;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte letter adds
// one.
size_t CountCodePoints(const char* from, const char* to) {
  size_t n = 0;
  for (const char* p = from; p < to; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++n;
  return n;
}

size_t CountLineFeeds(const char* from, const char* to) {
  size_t n = 0;
  while (from < to) {
    const void* hit = std::memchr(from, '\n', static_cast<size_t>(to - from));
    if (!hit) break;
    ++n;
    from = static_cast<const char*>(hit) + 1;
  }
  return n;
}

inline int HexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole text has to be a number that fits: "12" works, "", "1x" and "+1" do not. "-1" does
// parse, so callers still have to check the range.
bool ParseIndex(std::string_view text, int32_t& index) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, index);
  return ec == std::errc() && ptr == last;
}

// Compares the 32-bit key first, since it differs for most unequal names and spares the memcmp.
// Equal keys prove nothing by themselves, so length and bytes decide.
bool SameName(const TjsJSONPair& a, const TjsJSONPair& b) {
  return a.FKey == b.FKey && a.FNameLength == b.FNameLength &&
         (a.FNameLength == 0 || std::memcmp(a.FName, b.FName, a.FNameLength) == 0);
}

// Scratch space of the parses of one thread, kept between parses.
struct TParseScratch {
  // Used as a stack: a nested object pushes its members above those of the objects around it and
  // removes them when it ends.
  std::vector<TjsJSONPair> Pairs;        // members of the objects being parsed
  std::vector<TjsJSONValue*> Elements;   // elements of the arrays being parsed
  std::vector<uint32_t> Seen;            // name table of big objects
  std::string Buffer;                    // strings with escapes
  TStringUnifier Unifier;
  bool InUse = false;

  // Runs after a parse that failed as well, by way of the cleanup object in ParseText. The unifier
  // was filled with the arena of this parse, so it is emptied before a parse with another arena
  // uses it.
  void AfterParse(bool unified) {
    Pairs.clear();
    Elements.clear();
    if (unified) Unifier.Clear();
    // Give back what one huge document needed.
    constexpr size_t kKeep = 1 << 20;
    // clear() keeps the memory of a vector; swapping with an empty one gives it back. Each buffer
    // is measured by itself against 1 MB, so small parses go on reusing theirs.
    if (Pairs.capacity() * sizeof(TjsJSONPair) > kKeep) std::vector<TjsJSONPair>().swap(Pairs);
    if (Elements.capacity() * sizeof(void*) > kKeep) std::vector<TjsJSONValue*>().swap(Elements);
    if (Seen.capacity() * sizeof(uint32_t) > kKeep) std::vector<uint32_t>().swap(Seen);
    if (Buffer.capacity() > kKeep) std::string().swap(Buffer);
    InUse = false;
  }
};

// One instance per thread, so parses on different threads need no lock. A second parse within a
// running one on the same thread is caught by InUse in ParseText.
TParseScratch& ThreadScratch() {
  thread_local TParseScratch scratch;
  return scratch;
}

}  // namespace

// ---------------------------------------------------------------------------
// Parser

// Texts below the unification size are copied once into the tree's arena (or
// handed over to it, by ParseFile): strings without escapes, numbers and
// shell values become views into that text. Bigger texts handed in by the
// caller are read where they stand and every string is interned.
class TjsJSONParserState {
 public:
  // keepsText decides between two modes: either values are views into a text the tree owns, or
  // strings are interned and other raw text is copied. Exactly one of FViews and FUnifyStrings is
  // true.
  TjsJSONParserState(std::string_view text, bool keepsText, int duplicatesOption, TBlockArena& arena,
                     TParseScratch& scratch)
      : FStart(text.data()),
        FPos(FStart),
        FEnd(FStart + text.size()),
        FViews(keepsText),
        FDuplicatesOption(duplicatesOption),
        FUnifyStrings(!keepsText),
        FArena(arena),
        FScratch(scratch) {}

  TjsJSONValue* ParseValue(TjsJSONValue* owner);

  // The caller's step, called every kStepValues values of arrays and objects.
  static constexpr int kStepValues = 4096;
  // Borrowed from the caller of the parse and not copied, so the function has to live until the
  // parse returns. Null means no steps.
  const TjsJSONValue::TStep* FStep = nullptr;
  int FStepCountdown = kStepValues;
  // The countdown covers all containers of the document together, so the call comes after the
  // 4096th, the 8192nd value and so on, wherever they are nested. It passes the byte offset
  // reached. The root is not counted.
  void Stepped() {
    if (FStep && --FStepCountdown == 0) {
      FStepCountdown = kStepValues;
      (*FStep)(static_cast<size_t>(FPos - FStart));
    }
  }

  const char* FStart;
  const char* FPos;  // next character to read
  const char* FEnd;
  bool FViews;       // the tree keeps the text: values may be views into it
  int FDuplicatesOption;
  bool FUnifyStrings;
  // The last value was a number or a bare shell word, which end by reading
  // the character after them.
  bool FRunValue = false;
  // Goes up on entering an object or array and down on a normal end. After an error it stays up,
  // which does no harm because the state is thrown away.
  int FDepth = 0;
  TBlockArena& FArena;
  TParseScratch& FScratch;

  // Just after the character at p (code point), or p at the end of the text.
  const char* AfterChar(const char* p) const {
    // DecodeUtf8 takes p by reference and moves it past the character, which is what is wanted
    // here; the code point is ignored.
    if (p >= FEnd || *p == 0) return p;
    DecodeUtf8(p, FEnd);
    return p;
  }

 private:
  // Answers 0 both at the end and at a NUL byte, so a NUL in the text ends the parse like the end
  // itself.
  unsigned char Peek() const { return FPos < FEnd ? static_cast<unsigned char>(*FPos) : 0; }

  void SkipBlanks() {
    while (FPos < FEnd && (ClassOf(*FPos) & cBlank)) ++FPos;
  }
  // The test of one character keeps the common case inline; the slow part is entered only for a
  // blank or a "/".
  void SkipBlanksAndComments() {
    if (FPos < FEnd && (ClassOf(*FPos) & (cBlank | cSlash))) SkipBlanksAndCommentsSlow();
  }
  [[gnu::noinline]] void SkipBlanksAndCommentsSlow();

  template <class T>
  T* NewNode(TjsJSONValue* owner) {
    // Nodes are built in the arena and not deleted singly; their memory goes with the arena. The
    // root is made with a null owner, and ParseText puts the arena there afterwards.
    T* node = new (FArena.Allocate(sizeof(T), alignof(T))) T();
    node->FOwnerOrArena = reinterpret_cast<uintptr_t>(owner);
    return node;
  }
  TjsJSONImmediate* NewImmediate(TjsJSONValueType type, TjsJSONValue* owner) {
    TjsJSONImmediate* node = new (FArena.Allocate(sizeof(TjsJSONImmediate), alignof(TjsJSONImmediate)))
        TjsJSONImmediate(type);
    node->FOwnerOrArena = reinterpret_cast<uintptr_t>(owner);
    return node;
  }
  // The raw text [start, FPos) as kept in the tree.
  std::string_view KeepRaw(const char* start) {
    // In view mode the text already belongs to the tree and can be pointed at. Otherwise it
    // belongs to the caller and has to be copied, except for a single ASCII character, which
    // AsciiCharString supplies.
    const std::string_view text(start, static_cast<size_t>(FPos - start));
    if (FViews || text.empty()) return text;
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80)
      return AsciiCharString(static_cast<unsigned char>(text[0]));
    return FArena.CopyText(text);
  }

  TjsJSONValue* ParseObject(TjsJSONValue* owner);
  TjsJSONValue* ParseArray(TjsJSONValue* owner);
  // FPos stands on the opening quote. The fast way covers strings without escapes in view mode:
  // with FPos at offset 10 and the closing quote at 13, the view starts at 11 and has 13 - 10 - 1
  // = 2 bytes. Everything else goes to the slow function with p, so that stretch is not scanned
  // again.
  std::string_view ParseStringText() {
    const char* p = ScanStringRun(FPos + 1, FEnd);
    if (__builtin_expect(FViews && p < FEnd && *p == '"', 1)) {
      const std::string_view text(FPos + 1, static_cast<size_t>(p - FPos - 1));
      FPos = p + 1;
      return text;
    }
    return ParseStringTextSlow(p);
  }
  [[gnu::noinline]] std::string_view ParseStringTextSlow(const char* p);
  size_t ParseEscape(const char*& p, char* out, const char* openQuote);
  void ParseLiteral(const char* word);
  TjsJSONValue* ParseShellValue(TjsJSONValue* owner);
  void Dedupe(size_t base);

  std::string CharText(const char* p) const;
  [[noreturn]] void Fail(const std::string& message, const char* at) const;
  // Passes the position after the character, so the reported column counts the character itself.
  [[noreturn]] void FailAtChar(const char* message) const {
    Fail(message + ("\"" + CharText(FPos) + "\""), AfterChar(FPos));
  }
};

// Makes a character fit for a message: the end of the text or a NUL as "0", a control character as
// its decimal code (a tab as "9"), other ASCII as itself and the rest like "U+00E9".
std::string TjsJSONParserState::CharText(const char* p) const {
  if (p >= FEnd || *p == 0) return "0";
  const uint32_t cp = DecodeUtf8(p, FEnd);
  if (cp < 32) return std::to_string(cp);
  if (cp < 128) return std::string(1, static_cast<char>(cp));
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", cp);
  return text;
}

void TjsJSONParserState::Fail(const std::string& message, const char* at) const {
  const char* const start = FStart;
  const char* const stop = at;
  const size_t lineFeeds = CountLineFeeds(start, stop);
  char text[96];
  if (lineFeeds > 0) {
    const char* lastLineFeed = static_cast<const char*>(memrchr(start, '\n', static_cast<size_t>(stop - start)));
    std::snprintf(text, sizeof text, "line %zu, col %zu (offset %zu)", lineFeeds + 1,
                  CountCodePoints(lastLineFeed, stop), CountCodePoints(start, stop));
  } else {
    std::snprintf(text, sizeof text, "line 1, col %zu", CountCodePoints(start, stop));
  }
  throw EjsJSONParseError(message + ", at " + text);
}

// Repeats until something other than a blank or a comment stands at FPos, so any mix of both is
// skipped.
void TjsJSONParserState::SkipBlanksAndCommentsSlow() {
  for (;;) {
    SkipBlanks();
    if (Peek() != '/') return;
    ++FPos;
    const unsigned char c = Peek();
    if (c == '/') {
      ++FPos;
      while (FPos < FEnd && *FPos != '\n' && *FPos != '\r' && *FPos != 0) ++FPos;
      // Takes one character of the line break. After a CR LF pair the LF is left, and the next
      // round skips it as a blank.
      if (FPos < FEnd && *FPos != 0) ++FPos;  // the line break belongs to the comment
    } else if (c == '*') {
      ++FPos;
      for (;;) {
        // A block comment that is never closed ends with the text and is no error here; the caller
        // then finds the end where it expected a value or a bracket.
        if (FPos >= FEnd || *FPos == 0) break;
        if (*FPos == '*' && FPos + 1 < FEnd && FPos[1] == '/') {
          FPos += 2;
          break;
        }
        ++FPos;
      }
    } else if (c != 0) {
      FPos = AfterChar(FPos);  // a lone "/" goes with the character after it
    }
  }
}

// Reads one value and leaves FPos behind it. Answers null without an error when the text ends or a
// closing bracket comes instead, and the callers decide: an object reports a missing value, an
// array ends, ParseText answers null.
TjsJSONValue* TjsJSONParserState::ParseValue(TjsJSONValue* owner) {
  SkipBlanksAndComments();
  // Cleared for each value, then set by a number or a bare word. Objects and arrays clear it again
  // at their end, so after the root it tells about the root and not about its last child.
  FRunValue = false;
  const unsigned char c = Peek();
  switch (c) {
    case 0:
    case ']':
    case '}':
      return nullptr;
    case '{':
      return ParseObject(owner);
    case '[':
      return ParseArray(owner);
    case '"': {
      TjsJSONImmediate* v = NewImmediate(TjsJSONValueType::jvtString, owner);
      const std::string_view text = ParseStringText();
      v->FText = text.data();
      v->FLength = text.size();
      return v;
    }
    case '-':
      if (FPos + 1 < FEnd && FPos[1] == 'I') return ParseShellValue(owner);  // -Infinity
      [[fallthrough]];
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      TjsJSONImmediate* v = NewImmediate(TjsJSONValueType::jvtNumber, owner);
      // Takes the longest run of number characters without checking its form, so "1-2" becomes one
      // number with that text. The text is kept as written, which preserves digits that a double
      // would lose.
      const char* start = FPos++;
      while (FPos < FEnd && (ClassOf(*FPos) & cNumber)) ++FPos;
      const std::string_view text = KeepRaw(start);
      v->FText = text.data();
      v->FLength = text.size();
      FRunValue = true;
      return v;
    }
    case 'I':
    case 'N':
    case 'O':
    // The shell's other constructors: BinData, DBRef, HexData, MinKey,
    // MaxKey, Timestamp, UUID.
    case 'B':
    case 'D':
    case 'H':
    case 'M':
    case 'T':
    case 'U':
      return ParseShellValue(owner);
    case 't': {
      // Only the word itself is checked. In [truex] the literal is accepted, and the array then
      // fails at the x, where it needs a comma or a bracket.
      ParseLiteral("true");
      TjsJSONImmediate* v = NewImmediate(TjsJSONValueType::jvtBoolean, owner);
      v->FBoolean = true;
      return v;
    }
    case 'f':
      ParseLiteral("false");
      // Relies on a new node starting with FBoolean false; only the "true" branch sets it.
      return NewImmediate(TjsJSONValueType::jvtBoolean, owner);
    case 'n':
      ParseLiteral("null");
      return NewImmediate(TjsJSONValueType::jvtNull, owner);
    default:
      FailAtChar("Invalid value start character ");
  }
}

// A shell value: a word, and when "(" follows, everything up to the
// parenthesis that closes it (parentheses in double quotes excluded).
TjsJSONValue* TjsJSONParserState::ParseShellValue(TjsJSONValue* owner) {
  // Shell values become strings that hold their source text, word and parentheses included, so
  // nothing in the tree tells them from a quoted string with the same text.
  TjsJSONImmediate* v = NewImmediate(TjsJSONValueType::jvtString, owner);
  const char* start = FPos++;
  while (FPos < FEnd && (ClassOf(*FPos) & cAlnum)) ++FPos;
  if (Peek() == '(') {
    int depth = 0;
    // Counts parentheses until the first one is closed. In UUID("a)b") the one inside the quotes
    // is skipped. If the closing one is missing, the value takes the text up to its end.
    for (unsigned char d; (d = Peek()) != 0;) {
      if (d == '"') {
        ++FPos;
        for (;;) {
          FPos = ScanStringRun(FPos, FEnd);
          const unsigned char q = Peek();
          if (q == '"') ++FPos;
          if (q != '\\') break;
          // Steps over the backslash together with the character after it, so an escaped quote
          // does not end the string. At the end of the text only the backslash is left to skip.
          FPos += (FPos + 1 < FEnd && FPos[1] != 0) ? 2 : 1;
        }
        continue;
      }
      ++FPos;
      if (d == '(') {
        ++depth;
      } else if (d == ')' && --depth == 0) {
        break;
      }
    }
  } else {
    FRunValue = true;
  }
  const std::string_view text = KeepRaw(start);
  v->FText = text.data();
  v->FLength = text.size();
  return v;
}

void TjsJSONParserState::ParseLiteral(const char* word) {
  for (const char* w = word; *w; ++w) {
    // Also fails when the text ends inside the word, since Peek then answers 0, which matches no
    // letter.
    if (Peek() != static_cast<unsigned char>(*w)) Fail("Invalid immediate value", AfterChar(FPos));
    ++FPos;
  }
}

// FPos is at the opening quote, p at the first quote, backslash or NUL
// after it; leaves FPos after the closing quote.
std::string_view TjsJSONParserState::ParseStringTextSlow(const char* p) {
  // Remembered because FPos moves on, while the length of the text and the position of an
  // "unterminated" error are both measured from the opening quote.
  const char* const openQuote = FPos;
  if (p < FEnd && *p == '"') {
    FPos = p + 1;
    const std::string_view text(openQuote + 1, static_cast<size_t>(p - openQuote - 1));
    if (FViews || text.empty()) return text;
    if (text.size() == 1 && static_cast<unsigned char>(text[0]) < 0x80)
      return AsciiCharString(static_cast<unsigned char>(text[0]));
    // Reached for strings without escapes in a big text that stays with the caller. Interning lets
    // repeated strings share one copy in the arena.
    return FScratch.Unifier.Unify(text, xxHash32(text), FArena);
  }
  char bytes[4];
  if (FViews) {
    // Escapes never grow: the raw length bounds the text. Find it, then
    // resolve the escapes straight into the tree's memory.
    const char* q = p;
    while (q < FEnd && *q == '\\') q = ScanStringRun(q + ((q + 1 < FEnd && q[1] != 0) ? 2 : 1), FEnd);
    const size_t bound = static_cast<size_t>(q - openQuote);
    char* const out = static_cast<char*>(FArena.Allocate(bound, 1));
    const size_t head = static_cast<size_t>(p - openQuote - 1);
    std::memcpy(out, openQuote + 1, head);
    char* w = out + head;
    for (;;) {
      if (p >= FEnd || *p == 0) Fail("Unterminated UnicodeString", openQuote + 1);
      if (*p == '"') break;
      // Each round resolves one escape and then copies the plain run behind it up to the next
      // stop, so p is at a backslash whenever this line is reached.
      const size_t n = ParseEscape(p, w, openQuote);
      w += n;
      const char* run = ScanStringRun(p, FEnd);
      std::memcpy(w, p, static_cast<size_t>(run - p));
      w += run - p;
      p = run;
      assert(static_cast<size_t>(w - out) <= bound);
    }
    FPos = p + 1;
    return std::string_view(out, static_cast<size_t>(w - out));
  }
  std::string& buffer = FScratch.Buffer;
  // The buffer is reused by the next string, so its contents have to be interned or copied into
  // the arena before this function returns.
  buffer.assign(openQuote + 1, p);
  for (;;) {
    if (p >= FEnd || *p == 0) Fail("Unterminated UnicodeString", openQuote + 1);
    if (*p == '"') break;
    const size_t n = ParseEscape(p, bytes, openQuote);
    buffer.append(bytes, n);
    const char* run = ScanStringRun(p, FEnd);
    buffer.append(p, run);
    p = run;
  }
  FPos = p + 1;
  if (buffer.empty()) return {};
  if (buffer.size() == 1 && static_cast<unsigned char>(buffer[0]) < 0x80)
    return AsciiCharString(static_cast<unsigned char>(buffer[0]));
  if (FUnifyStrings) return FScratch.Unifier.Unify(buffer, xxHash32(buffer), FArena);
  return FArena.CopyText(buffer);
}

// p is at a backslash; moves it past the escape and puts the UTF-8 bytes of
// what it stands for in `out` (at most 4). Answers their count.
size_t TjsJSONParserState::ParseEscape(const char*& p, char* out, const char* openQuote) {
  // Moves p only past what it has used. The caller provides at least 4 bytes at out, the longest
  // UTF-8 sequence.
  ++p;
  const unsigned char e = p < FEnd ? static_cast<unsigned char>(*p) : 0;
  char simple = 0;
  switch (e) {
    case 0:
      Fail("Unterminated UnicodeString", openQuote + 1);
    // \' is accepted too, although JSON does not define it.
    case '"': case '\'': case '/': case '\\': simple = static_cast<char>(e); break;
    case 'b': simple = '\b'; break;
    case 'f': simple = '\f'; break;
    case 'n': simple = '\n'; break;
    case 'r': simple = '\r'; break;
    case 't': simple = '\t'; break;
    case 'u': break;
    default:
      Fail("Invalid character \"" + CharText(p) + "\" after escape", AfterChar(p));
  }
  if (e != 'u') {
    out[0] = simple;
    ++p;
    return 1;
  }
  ++p;
  uint32_t unit = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char h = p < FEnd ? static_cast<unsigned char>(*p) : 0;
    if (h == 0) Fail("Unterminated UnicodeString", openQuote + 1);
    const int v = HexValue(h);
    if (v < 0) Fail("Invalid unicode hex character \"" + CharText(p) + "\"", AfterChar(p));
    unit = unit * 16 + static_cast<uint32_t>(v);
    ++p;
  }
  uint32_t cp = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A high surrogate pairs with a directly following escaped low one.
    cp = 0xFFFD;
    // Looks ahead without moving p. If no low surrogate follows, the lone high one becomes U+FFFD
    // and the next escape is read on its own in the next round.
    if (FEnd - p >= 6 && p[0] == '\\' && p[1] == 'u') {
      uint32_t low = 0;
      bool hex = true;
      for (int i = 2; i < 6 && hex; ++i) {
        const int v = HexValue(static_cast<unsigned char>(p[i]));
        hex = v >= 0;
        low = low * 16 + static_cast<uint32_t>(v);
      }
      if (hex && low >= 0xDC00 && low <= 0xDFFF) {
        p += 6;
        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    }
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    cp = 0xFFFD;
  }
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

TjsJSONValue* TjsJSONParserState::ParseObject(TjsJSONValue* owner) {
  // Checked before anything is read, which bounds the recursion between ParseObject, ParseArray
  // and ParseValue and so the use of the machine stack.
  if (++FDepth > cJSONMaxNestingDepth)
    Fail("Nesting deeper than " + std::to_string(cJSONMaxNestingDepth) + " levels", FPos + 1);
  ++FPos;
  TjsJSONObject* object = NewNode<TjsJSONObject>(owner);
  std::vector<TjsJSONPair>& pairs = FScratch.Pairs;
  // An index and not a pointer, because nested objects push into the same vector and may move it.
  // For the same reason the pair is pushed only after its value is parsed.
  const size_t base = pairs.size();
  SkipBlanksAndComments();
  if (Peek() != '}') {
    for (;;) {
      if (Peek() != '"') FailAtChar("Invalid object pair name start character ");
      const std::string_view name = ParseStringText();
      if (name.size() > std::numeric_limits<uint32_t>::max()) Fail("Member name too long", FPos);
      SkipBlanks();
      if (Peek() != ':') FailAtChar("Invalid object pair name separator character ");
      ++FPos;
      TjsJSONValue* value = ParseValue(object);
      if (!value) Fail("Missing element value", AfterChar(FPos));
      // The key is computed once here and kept, so later lookups compare a number before they
      // compare bytes.
      pairs.push_back(TjsJSONPair{name.data(), static_cast<uint32_t>(name.size()), NameKey(name), value});
      Stepped();
      SkipBlanks();
      if (Peek() != ',') break;
      ++FPos;
      // After a comma another name has to follow, so {"a":1,} is an error, while an array accepts
      // a comma before its closing bracket.
      SkipBlanksAndComments();
    }
    SkipBlanksAndComments();
    if (Peek() != '}') FailAtChar("Invalid object termination character ");
  }
  ++FPos;
  // With another duplicates option all members stay, and a lookup by name then finds the first
  // one.
  if (FDuplicatesOption == jdoOverwrite && pairs.size() - base > 1) Dedupe(base);
  const size_t count = pairs.size() - base;
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) Fail("Too many members", FPos);
  if (count) {
    // The table is made once, at its final size. Count and capacity are equal afterwards, so the
    // first member added later makes Grow allocate a new table.
    object->FPairs = static_cast<TjsJSONPair*>(FArena.Allocate(count * sizeof(TjsJSONPair), alignof(TjsJSONPair)));
    std::memcpy(object->FPairs, pairs.data() + base, count * sizeof(TjsJSONPair));
  }
  object->FCount = object->FCapacity = static_cast<int32_t>(count);
  // Takes this object's members off the stack; those of the enclosing objects, below base, are as
  // they were.
  pairs.resize(base);
  --FDepth;
  FRunValue = false;
  return object;
}

// Keeps the last member of each name, the survivors in their order.
void TjsJSONParserState::Dedupe(size_t base) {
  // For {"a":1,"b":2,"a":3} the result is b = 2, a = 3: the first "a" goes and the last one keeps
  // its place.
  std::vector<TjsJSONPair>& pairs = FScratch.Pairs;
  const size_t count = pairs.size() - base;
  TjsJSONPair* const first = pairs.data() + base;
  size_t kept = 0;
  if (count <= 32) {
    // Names whose keys fall on distinct bits of a 256-bit mask are distinct.
    uint64_t bits[4] = {0, 0, 0, 0};
    bool clash = false;
    for (size_t i = 0; i < count; ++i) {
      // The top 8 bits of the product choose one of 256 bits: h = 200 is bit 8 of word 3. Without
      // a clash all keys differ, and so do the names. A clash may be chance, so the names are then
      // compared.
      const uint32_t h = (first[i].FKey * 0x9E3779B1u) >> 24;
      const uint64_t bit = uint64_t(1) << (h & 63);
      clash |= (bits[h >> 6] & bit) != 0;
      bits[h >> 6] |= bit;
    }
    if (!clash) return;

    // At most 32 members means at most 496 comparisons, and no table is needed. Survivors move
    // down in place; that is possible because kept never passes i and the comparison looks only at
    // later members.
    for (size_t i = 0; i < count; ++i) {
      bool later = false;
      for (size_t j = i + 1; j < count && !later; ++j) later = SameName(first[i], first[j]);
      if (!later) first[kept++] = first[i];
    }
  } else {
    // Walk backwards through a hash table of the names seen; drop those
    // already in.
    size_t size = 64;
    while (size < count * 2) size *= 2;
    std::vector<uint32_t>& seen = FScratch.Seen;
    // The size is a power of two, so the mask replaces a division, and at least twice the count,
    // so a free slot is always found. 33 members get 128 slots. UINT32_MAX marks a free one.
    seen.assign(size, UINT32_MAX);
    const size_t mask = size - 1;
    std::vector<bool> drop(count, false);
    // Going from the end, the first one met of each name is the last in the text and enters the
    // table; earlier ones find it there and are dropped.
    for (size_t i = count; i-- > 0;) {
      size_t slot = xxHash32(first[i].Name()) & mask;
      for (;;) {
        const uint32_t at = seen[slot];
        if (at == UINT32_MAX) {
          seen[slot] = static_cast<uint32_t>(i);
          break;
        }
        if (SameName(first[at], first[i])) {
          drop[i] = true;
          break;
        }
        slot = (slot + 1) & mask;
      }
    }
    for (size_t i = 0; i < count; ++i)
      if (!drop[i]) first[kept++] = first[i];
  }
  pairs.resize(base + kept);
}

TjsJSONValue* TjsJSONParserState::ParseArray(TjsJSONValue* owner) {
  if (++FDepth > cJSONMaxNestingDepth)
    Fail("Nesting deeper than " + std::to_string(cJSONMaxNestingDepth) + " levels", FPos + 1);
  ++FPos;
  TjsJSONArray* array = NewNode<TjsJSONArray>(owner);
  std::vector<TjsJSONValue*>& elements = FScratch.Elements;
  const size_t base = elements.size();
  for (;;) {
    TjsJSONValue* value = ParseValue(array);
    // Covers an empty array, a comma before the bracket and the end of the text alike. The check
    // for "]" below tells the first two from the last.
    if (!value) break;
    elements.push_back(value);
    Stepped();
    SkipBlanks();
    if (Peek() != ',') break;
    ++FPos;
  }
  SkipBlanksAndComments();
  if (Peek() != ']') FailAtChar("Invalid array termination character ");
  ++FPos;
  const size_t count = elements.size() - base;
  if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) Fail("Too many elements", FPos);
  if (count) {
    array->FElements =
        static_cast<TjsJSONValue**>(FArena.Allocate(count * sizeof(TjsJSONValue*), alignof(TjsJSONValue*)));
    // Copied out in one piece, as the scratch stack is shared with the arrays around this one and
    // is cut back to base below.
    std::memcpy(array->FElements, elements.data() + base, count * sizeof(TjsJSONValue*));
  }
  array->FCount = array->FCapacity = static_cast<int32_t>(count);
  elements.resize(base);
  --FDepth;
  FRunValue = false;
  return array;
}

// ---------------------------------------------------------------------------
// Values

void TjsJSONValueDeleter::operator()(TjsJSONValue* value) const noexcept {
  // Goes through Free instead of delete, since values lie in an arena and a root has to release
  // that arena.
  if (value) value->Free();
}

TjsJSONValuePtr TjsJSONValue::ParseString(std::string_view text, int duplicatesOption) {
  size_t consumed = 0;
  return ParseString(text, duplicatesOption, consumed);
}

TjsJSONValuePtr TjsJSONValue::ParseString(std::string_view text, int duplicatesOption, size_t& consumed) {
  // Without an owned string the text is copied below the threshold, and above it read in place; in
  // both cases the tree does not need the caller's text after the return.
  return ParseText(text, nullptr, duplicatesOption, consumed);
}

TjsJSONValuePtr TjsJSONValue::ParseString(std::string_view text, int duplicatesOption, size_t& consumed,
                                          const TStep& step) {
  // An empty function becomes a null pointer, so the parser tests one thing and does not call an
  // empty function.
  return ParseText(text, nullptr, duplicatesOption, consumed, step ? &step : nullptr);
}

// With `owned` (whose contents `text` is), the text is handed to the tree,
// whatever its size.
TjsJSONValuePtr TjsJSONValue::ParseText(std::string_view text, std::string* owned, int duplicatesOption,
                                       size_t& consumed, const TStep* step) {
  // Used when this thread is already parsing, for instance when the step function parses something
  // itself. Sharing the stacks would mix the members of both documents.
  std::unique_ptr<TParseScratch> ownScratch;
  TParseScratch* scratch = &ThreadScratch();
  if (scratch->InUse) {
    ownScratch = std::make_unique<TParseScratch>();
    scratch = ownScratch.get();
  }
  scratch->InUse = true;
  const bool keepsText = owned || text.size() < kUnifyThreshold;
  // Its destructor runs on a normal return, on a null result and when the parser throws, so
  // scratch space and arena are given back in each case.
  struct TCleanup {
    TParseScratch* Scratch;
    TBlockArena* Arena;
    bool Unified;
    ~TCleanup() {
      Scratch->AfterParse(Unified);
      TBlockArena::Release(Arena);
    }
  } cleanup{scratch, TBlockArena::Acquire(), !keepsText};

  if (owned) {
    // The view has to be taken anew: moving a string may change the address of its characters, and
    // the old view would point into the emptied one.
    text = cleanup.Arena->Adopt(std::move(*owned));
  } else if (keepsText) {
    text = cleanup.Arena->CopyText(text);
  }
  TjsJSONParserState state(text, keepsText, duplicatesOption, *cleanup.Arena, *scratch);
  state.FStep = step;
  TjsJSONValue* root = state.ParseValue(nullptr);
  if (!root) {
    // Nothing but blanks and comments came before the end or a closing bracket. That is no error;
    // consumed tells the caller where the reading stopped.
    consumed = static_cast<size_t>(state.FPos - state.FStart);
    return nullptr;
  }
  // A number or bare word is known to end only when the next character is seen, and that character
  // counts as consumed: "12,3" answers 3, while "[1],3" also answers 3 because the array ends by
  // itself.
  const char* end = state.FRunValue ? state.AfterChar(state.FPos) : state.FPos;
  consumed = static_cast<size_t>(end - state.FStart);
  const size_t lineFeeds = CountLineFeeds(text.data(), text.data() + consumed);
  // Cut to the largest int32 so that a huge text does not turn into a negative count.
  root->FLineFeedCount = static_cast<int32_t>(std::min<size_t>(lineFeeds, std::numeric_limits<int32_t>::max()));
  root->FIsRoot = true;
  // From here on the field means the arena and no longer an owner, as FIsRoot says. Clearing
  // cleanup.Arena hands the arena over; otherwise the destructor would release the tree being
  // returned.
  root->FOwnerOrArena = reinterpret_cast<uintptr_t>(cleanup.Arena);
  cleanup.Arena = nullptr;
  return TjsJSONValuePtr(root);
}

TjsJSONValuePtr TjsJSONValue::ParseFile(const std::string& fileName) {
  std::string text = LoadTextFromFile(fileName);
  size_t consumed = 0;
  // Text after the first value is ignored, since consumed is not looked at here. Of members with
  // the same name the last one wins.
  return ParseText(text, &text, jdoOverwrite, consumed);
}

template <class T, class... Args>
TjsJSONPtr<T> TjsJSONValue::NewRoot(Args&&... args) {
  // Every root has an arena of its own. If building the node throws, the arena is released here
  // because no node holds it yet.
  TBlockArena* arena = TBlockArena::Acquire();
  T* node;
  try {
    node = new (arena->Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  } catch (...) {
    TBlockArena::Release(arena);
    throw;
  }
  node->FIsRoot = true;
  node->FOwnerOrArena = reinterpret_cast<uintptr_t>(arena);
  return TjsJSONPtr<T>(node);
}

TjsJSONPtr<TjsJSONObject> TjsJSONObject::Create() { return NewRoot<TjsJSONObject>(); }
TjsJSONPtr<TjsJSONArray> TjsJSONArray::Create() { return NewRoot<TjsJSONArray>(); }

TjsJSONPtr<TjsJSONImmediate> TjsJSONImmediate::CreateString(std::string_view text) {
  auto v = NewRoot<TjsJSONImmediate>(TjsJSONValueType::jvtString);
  // The text goes into the arena of the new root, so the caller's buffer may disappear afterwards.
  const std::string_view copy = v->TreeArena().CopyText(text);
  v->FText = copy.data();
  v->FLength = copy.size();
  return v;
}

TjsJSONPtr<TjsJSONImmediate> TjsJSONImmediate::CreateNumber(std::string_view text) {
  // The text is taken as it is and not checked to be a number; the writers later put it out
  // without quotes.
  auto v = CreateString(text);
  v->FValueType = TjsJSONValueType::jvtNumber;
  return v;
}

TjsJSONPtr<TjsJSONImmediate> TjsJSONImmediate::CreateBoolean(bool value) {
  auto v = NewRoot<TjsJSONImmediate>(TjsJSONValueType::jvtBoolean);
  v->FBoolean = value;
  return v;
}

TjsJSONPtr<TjsJSONImmediate> TjsJSONImmediate::CreateNull() {
  return NewRoot<TjsJSONImmediate>(TjsJSONValueType::jvtNull);
}

TjsJSONPtr<TjsJSONImmediate> TjsJSONImmediate::CreateUndefined() {
  return NewRoot<TjsJSONImmediate>(TjsJSONValueType::jvtUndefined);
}

TBlockArena& TjsJSONValue::TreeArena() const noexcept {
  // Climbs to the root, so the cost grows with the depth. The node has to be attached: a detached
  // one has owner 0 and no way up.
  const TjsJSONValue* v = this;
  while (!v->FIsRoot) v = reinterpret_cast<const TjsJSONValue*>(v->FOwnerOrArena);
  return *reinterpret_cast<TBlockArena*>(v->FOwnerOrArena);
}

void TjsJSONValue::Free() noexcept {
  // Freeing a root ends the whole tree, and pointers to anything in it with it. Freeing a child
  // only takes it out of its owner; a detached child does nothing.
  if (FIsRoot) {
    TBlockArena::Release(reinterpret_cast<TBlockArena*>(FOwnerOrArena));
  } else if (TjsJSONValue* owner = Owner()) {
    owner->DetachChild(this);
  }
}

// Searches by address and closes the gap, so the order of the others stays. With 5 members and the
// child at 1, three are moved. The child's memory stays in the arena until the tree goes.
void TjsJSONValue::DetachChild(TjsJSONValue* child) noexcept {
  if (!child) return;
  if (IsObject()) {
    TjsJSONObject* o = static_cast<TjsJSONObject*>(this);
    for (int32_t i = 0; i < o->FCount; ++i) {
      if (o->FPairs[i].FValue != child) continue;
      std::memmove(o->FPairs + i, o->FPairs + i + 1, sizeof(TjsJSONPair) * static_cast<size_t>(o->FCount - i - 1));
      --o->FCount;
      child->FOwnerOrArena = 0;
      return;
    }
  } else if (IsArray()) {
    TjsJSONArray* a = static_cast<TjsJSONArray*>(this);
    for (int32_t i = 0; i < a->FCount; ++i) {
      if (a->FElements[i] != child) continue;
      std::memmove(a->FElements + i, a->FElements + i + 1,
                   sizeof(TjsJSONValue*) * static_cast<size_t>(a->FCount - i - 1));
      --a->FCount;
      child->FOwnerOrArena = 0;
      return;
    }
  }
}

int32_t TjsJSONValue::ElementCount() const noexcept {
  if (IsObject()) return static_cast<const TjsJSONObject*>(this)->FCount;
  if (IsArray()) return static_cast<const TjsJSONArray*>(this)->FCount;
  return 0;
}

TjsJSONValue* TjsJSONValue::GetElement(int32_t index) const noexcept {
  if (IsObject()) {
    const TjsJSONObject* o = static_cast<const TjsJSONObject*>(this);
    return index >= 0 && index < o->FCount ? o->FPairs[index].FValue : nullptr;
  }
  if (IsArray()) {
    const TjsJSONArray* a = static_cast<const TjsJSONArray*>(this);
    return index >= 0 && index < a->FCount ? a->FElements[index] : nullptr;
  }
  return nullptr;
}

// Goes through the members in order, comparing keys first. The first match wins, which matters
// where duplicates were kept. Answers -1 when the name is missing.
int32_t TjsJSONObject::IndexOfName(std::string_view name) const noexcept {
  const uint32_t key = NameKey(name);
  for (int32_t i = 0; i < FCount; ++i) {
    const TjsJSONPair& p = FPairs[i];
    if (p.FKey == key && p.FNameLength == name.size() &&
        (name.empty() || std::memcmp(p.FName, name.data(), name.size()) == 0))
      return i;
  }
  return -1;
}

// An array takes its index as text, so "2" names the third element. A missing name, a bad index or
// an immediate value all answer null.
TjsJSONValue* TjsJSONValue::GetItem(std::string_view name) const noexcept {
  if (IsObject()) {
    const TjsJSONObject* o = static_cast<const TjsJSONObject*>(this);
    const int32_t i = o->IndexOfName(name);
    return i >= 0 ? o->FPairs[i].FValue : nullptr;
  }
  if (IsArray()) {
    int32_t index;
    return ParseIndex(name, index) ? GetElement(index) : nullptr;
  }
  return nullptr;
}

std::string TjsJSONValue::GetName(int32_t index) const {
  if (IsObject()) {
    const TjsJSONObject* o = static_cast<const TjsJSONObject*>(this);
    return index >= 0 && index < o->FCount ? std::string(o->FPairs[index].Name()) : std::string();
  }
  if (IsArray()) {
    const TjsJSONArray* a = static_cast<const TjsJSONArray*>(this);
    // The index as text is the name that GetItem accepts for the same element.
    return index >= 0 && index < a->FCount ? std::to_string(index) : std::string();
  }
  return std::string();
}

// Strings and numbers answer a view into the tree, valid as long as the tree lives. Objects and
// arrays fall under the default and answer "undefined"; their text comes from ToString.
std::string_view TjsJSONValue::AsString() const noexcept {
  switch (FValueType) {
    case TjsJSONValueType::jvtNull:
      return "null";
    case TjsJSONValueType::jvtString:
    case TjsJSONValueType::jvtNumber:
      return static_cast<const TjsJSONImmediate*>(this)->Text();
    case TjsJSONValueType::jvtBoolean:
      return FBoolean ? "true" : "false";
    default:
      return "undefined";
  }
}

TjsJSONObject* TjsJSONValue::AsObject() noexcept { return IsObject() ? static_cast<TjsJSONObject*>(this) : nullptr; }
const TjsJSONObject* TjsJSONValue::AsObject() const noexcept {
  return IsObject() ? static_cast<const TjsJSONObject*>(this) : nullptr;
}
TjsJSONArray* TjsJSONValue::AsArray() noexcept { return IsArray() ? static_cast<TjsJSONArray*>(this) : nullptr; }
const TjsJSONArray* TjsJSONValue::AsArray() const noexcept {
  return IsArray() ? static_cast<const TjsJSONArray*>(this) : nullptr;
}

// The compact text the writer would give, written directly.
std::string TjsJSONValue::ToString() const {
  std::string out;
  AppendToString(out);
  return out;
}

// Drives the writer through the same calls a caller would make, so it can also write a tree as one
// value within a larger text. An undefined value is written as null.
void TjsJSONValue::WriteTo(TjsJSONWriter& writer) const {
  switch (FValueType) {
    case TjsJSONValueType::jvtObject:
      writer.BeginObject();
      for (const TjsJSONPair& p : *static_cast<const TjsJSONObject*>(this)) {
        writer.WriteName(p.Name());
        p.FValue->WriteTo(writer);
      }
      writer.EndObject();
      break;
    case TjsJSONValueType::jvtArray: {
      const TjsJSONArray* a = static_cast<const TjsJSONArray*>(this);
      writer.BeginArray();
      for (int32_t i = 0; i < a->FCount; ++i) a->FElements[i]->WriteTo(writer);
      writer.EndArray();
      break;
    }
    case TjsJSONValueType::jvtString:
      writer.WriteString(static_cast<const TjsJSONImmediate*>(this)->Text());
      break;
    case TjsJSONValueType::jvtNumber:
      writer.WriteNumber(static_cast<const TjsJSONImmediate*>(this)->Text());
      break;
    case TjsJSONValueType::jvtBoolean:
      writer.WriteBoolean(FBoolean);
      break;
    default:
      writer.WriteNull();
      break;
  }
}

// Copies node, names and texts, so the copy needs nothing of the source tree. The recursion
// follows the nesting. Name keys are taken over, as the same name gives the same key.
TjsJSONValue* TjsJSONValue::CopyInto(TBlockArena& arena, TjsJSONValue* owner) const {
  switch (FValueType) {
    case TjsJSONValueType::jvtObject: {
      const TjsJSONObject* from = static_cast<const TjsJSONObject*>(this);
      TjsJSONObject* to = new (arena.Allocate(sizeof(TjsJSONObject), alignof(TjsJSONObject))) TjsJSONObject();
      to->SetOwner(owner);
      if (from->FCount) {
        to->FPairs = static_cast<TjsJSONPair*>(arena.Allocate(sizeof(TjsJSONPair) * static_cast<size_t>(from->FCount),
                                                              alignof(TjsJSONPair)));
        for (int32_t i = 0; i < from->FCount; ++i) {
          const TjsJSONPair& p = from->FPairs[i];
          const std::string_view name = arena.CopyText(p.Name());
          to->FPairs[i] = TjsJSONPair{name.data(), p.FNameLength, p.FKey, p.FValue->CopyInto(arena, to)};
        }
      }
      // Capacity is set to the count, so spare room in the source table is not copied and the
      // first addition allocates.
      to->FCount = to->FCapacity = from->FCount;
      return to;
    }
    case TjsJSONValueType::jvtArray: {
      const TjsJSONArray* from = static_cast<const TjsJSONArray*>(this);
      TjsJSONArray* to = new (arena.Allocate(sizeof(TjsJSONArray), alignof(TjsJSONArray))) TjsJSONArray();
      to->SetOwner(owner);
      if (from->FCount) {
        to->FElements = static_cast<TjsJSONValue**>(
            arena.Allocate(sizeof(TjsJSONValue*) * static_cast<size_t>(from->FCount), alignof(TjsJSONValue*)));
        for (int32_t i = 0; i < from->FCount; ++i) to->FElements[i] = from->FElements[i]->CopyInto(arena, to);
      }
      to->FCount = to->FCapacity = from->FCount;
      return to;
    }
    default: {
      const TjsJSONImmediate* from = static_cast<const TjsJSONImmediate*>(this);
      TjsJSONImmediate* to =
          new (arena.Allocate(sizeof(TjsJSONImmediate), alignof(TjsJSONImmediate))) TjsJSONImmediate(FValueType);
      to->SetOwner(owner);
      const std::string_view text = arena.CopyText(from->Text());
      to->FText = text.data();
      to->FLength = text.size();
      to->FBoolean = FBoolean;
      return to;
    }
  }
}

TjsJSONValuePtr TjsJSONValue::Clone() const {
  TBlockArena* arena = TBlockArena::Acquire();
  TjsJSONValue* copy;
  try {
    // The copy starts without an owner and becomes a root only below, once it is complete. If
    // copying throws, the new arena is released.
    copy = CopyInto(*arena, nullptr);
  } catch (...) {
    TBlockArena::Release(arena);
    throw;
  }
  copy->FIsRoot = true;
  copy->FOwnerOrArena = reinterpret_cast<uintptr_t>(arena);
  copy->FLineFeedCount = FLineFeedCount;
  return TjsJSONValuePtr(copy);
}

// Gives back a copy inside this tree, and the tree handed in is freed with its pointer. Callers
// therefore have to go on with the answered node. A null pointer is stored as an undefined value.
TjsJSONValue* TjsJSONValue::Adopt(TjsJSONValuePtr value, TjsJSONValue* owner) {
  TBlockArena& arena = TreeArena();
  if (!value) {
    TjsJSONImmediate* v = new (arena.Allocate(sizeof(TjsJSONImmediate), alignof(TjsJSONImmediate)))
        TjsJSONImmediate(TjsJSONValueType::jvtUndefined);
    v->SetOwner(owner);
    return v;
  }
  // The same arena means that the value belongs to this very tree, where storing it could make it
  // its own ancestor.
  if (&value->TreeArena() == &arena) throw EjsJSONException("A value cannot be stored inside itself");
  return value->CopyInto(arena, owner);
}

// Capacities go 0, 8, 18, 30 and so on. The old table cannot be freed singly and stays in the
// arena, so growing by a share of the size keeps that waste in proportion.
void TjsJSONObject::Grow(TBlockArena& arena) {
  const int32_t capacity = FCapacity + FCapacity / 4 + 8;
  TjsJSONPair* pairs =
      static_cast<TjsJSONPair*>(arena.Allocate(sizeof(TjsJSONPair) * static_cast<size_t>(capacity), alignof(TjsJSONPair)));
  if (FCount) std::memcpy(pairs, FPairs, sizeof(TjsJSONPair) * static_cast<size_t>(FCount));
  FPairs = pairs;
  FCapacity = capacity;
}

// Capacities go 0, 4, 8, 12, 16, 20, 25: steps of four while small, then a quarter more each time.
void TjsJSONArray::Grow(TBlockArena& arena) {
  const int32_t capacity = FCapacity <= 15 ? FCapacity + 4 : FCapacity + FCapacity / 4;
  TjsJSONValue** elements = static_cast<TjsJSONValue**>(
      arena.Allocate(sizeof(TjsJSONValue*) * static_cast<size_t>(capacity), alignof(TjsJSONValue*)));
  if (FCount) std::memcpy(elements, FElements, sizeof(TjsJSONValue*) * static_cast<size_t>(FCount));
  FElements = elements;
  FCapacity = capacity;
}

TjsJSONValue* TjsJSONValue::SetElement(int32_t index, TjsJSONValuePtr value) {
  if (IsObject()) {
    TjsJSONObject* o = static_cast<TjsJSONObject*>(this);
    if (index < 0 || index >= o->FCount) throw EjsJSONException("Member index " + std::to_string(index) + " out of range");
    // Adopt comes first because it can throw; the member is then still the old one. The replaced
    // value loses its owner, so a later Free through a pointer to it does nothing.
    TjsJSONValue* stored = Adopt(std::move(value), this);
    o->FPairs[index].FValue->FOwnerOrArena = 0;
    o->FPairs[index].FValue = stored;
    return stored;
  }
  if (IsArray()) {
    TjsJSONArray* a = static_cast<TjsJSONArray*>(this);
    if (index < 0) throw EjsJSONException("Negative array index " + std::to_string(index));
    TjsJSONValue* stored = Adopt(std::move(value), this);
    if (index < a->FCount) {
      a->FElements[index]->FOwnerOrArena = 0;
      a->FElements[index] = stored;
      return stored;
    }
    TBlockArena& arena = TreeArena();
    // Fills the gap up to the index with undefined values. With two elements and index 4, places 2
    // and 3 become undefined and the new value lands at 4, leaving a count of 5.
    while (a->FCount <= index) {
      if (a->FCount == a->FCapacity) a->Grow(arena);
      TjsJSONValue* element = stored;
      if (a->FCount < index) {
        element = new (arena.Allocate(sizeof(TjsJSONImmediate), alignof(TjsJSONImmediate)))
            TjsJSONImmediate(TjsJSONValueType::jvtUndefined);
        element->SetOwner(this);
      }
      a->FElements[a->FCount++] = element;
    }
    return stored;
  }
  throw EjsJSONException("An immediate value has no elements");
}

TjsJSONValue* TjsJSONValue::SetItem(std::string_view name, TjsJSONValuePtr value) {
  if (IsObject()) {
    TjsJSONObject* o = static_cast<TjsJSONObject*>(this);
    const int32_t i = o->IndexOfName(name);
    // An existing member keeps its place and its name; only the value changes.
    if (i >= 0) return SetElement(i, std::move(value));
    if (name.size() > std::numeric_limits<uint32_t>::max()) throw EjsJSONException("Member name too long");
    TBlockArena& arena = TreeArena();
    // Copying the value precedes growth and the new entry, so a failure there leaves the members
    // unchanged.
    TjsJSONValue* stored = Adopt(std::move(value), this);
    if (o->FCount == o->FCapacity) o->Grow(arena);
    const std::string_view copy = arena.CopyText(name);
    // The key has to come from NameKey, as in IndexOfName, or the member could not be found again.
    o->FPairs[o->FCount++] = TjsJSONPair{copy.data(), static_cast<uint32_t>(copy.size()), NameKey(name), stored};
    return stored;
  }
  if (IsArray()) {
    int32_t index;
    if (!ParseIndex(name, index)) throw EjsJSONException("Invalid array index \"" + std::string(name) + "\"");
    return SetElement(index, std::move(value));
  }
  throw EjsJSONException("An immediate value has no members");
}

void TjsJSONValue::Extend(const TjsJSONValue& other) {
  if (!IsObject()) throw EjsJSONException("Only an object can be extended");
  if (!other.IsObject()) throw EjsJSONException("An object can only be extended by an object");
  // An object extended by itself would not change, so it returns before replacing its own values
  // by copies of themselves.
  if (&other == this) return;
  const TjsJSONObject& from = static_cast<const TjsJSONObject&>(other);
  // Members present in both are replaced in place, new ones are appended in the order of the other
  // object. The clone gives SetItem a tree of its own to take over, so the other object stays
  // whole.
  for (int32_t i = 0; i < from.FCount; ++i) SetItem(from.FPairs[i].Name(), from.FPairs[i].FValue->Clone());
}

// Follows the idea of a false value in JavaScript: undefined, null, false, the empty string, 0 and
// NaN. Objects and arrays are true even when empty.
bool TjsJSONValue::IsFalsy() const noexcept {
  switch (FValueType) {
    case TjsJSONValueType::jvtUndefined:
    case TjsJSONValueType::jvtNull:
      return true;
    case TjsJSONValueType::jvtBoolean:
      return !FBoolean;
    case TjsJSONValueType::jvtString:
      return static_cast<const TjsJSONImmediate*>(this)->FLength == 0;
    case TjsJSONValueType::jvtNumber: {
      // Falsy like 0 and NaN: a text that is not a number counts as NaN.
      const std::string_view text = static_cast<const TjsJSONImmediate*>(this)->Text();
      double value = 0;
      const char* first = text.data();
      const char* last = first + text.size();
      const auto [ptr, ec] = std::from_chars(first, last, value);
      // Text left over after the number, as in "1-2", makes it no number and therefore falsy.
      if (ptr != last || text.empty()) return true;
      if (ec == std::errc::result_out_of_range) {
        // Too big stays true; too small is 0.
        const size_t e = text.find_first_of("eE");
        // from_chars reports both directions with the same error, so the sign of the exponent
        // decides: 1e-400 counts as 0 and is falsy, 1e400 is not.
        return e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
      }
      return ec != std::errc() || value == 0 || value != value;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// First byte at or after p that the writer may not copy as it is: below
// U+0020, the quote, "/", the backslash, or a byte of a non-ASCII character.
inline const char* ScanPlainRun(const char* p, const char* end) {
#ifdef __SSE2__
  // Works like ScanStringRun with another set of stops. It has to stop at the same bytes as the
  // cPlain class, which finishes the last bytes below.
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: bytes from 0x80 up are negative and so "below" too.
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, slash)),
                                     _mm_or_si128(_mm_cmpeq_epi8(x, backslash), _mm_cmplt_epi8(x, space)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && (ClassOf(*p) & cPlain)) ++p;
  return p;
}

// Appends to a string through a raw pointer: the string is kept longer than
// the text and cut to it by Finish.
class TTextOut {
 public:
  // Appends behind what the string already holds. During writing the string is longer than its
  // contents, so it should not be read before Finish.
  explicit TTextOut(std::string& text, size_t expected = 64) : FText(text), FLength(text.size()) {
    if (FText.size() < FLength + expected) FText.resize(FLength + expected);
  }
  [[gnu::always_inline]] char* Reserve(size_t n) {
    // Doubles the size at least, so that many small appends do not resize each time. The string
    // may move here, and a pointer from an earlier call is then no longer valid.
    if (__builtin_expect(FLength + n > FText.size(), 0)) FText.resize(std::max(FText.size() * 2, FLength + n));
    return FText.data() + FLength;
  }
  [[gnu::always_inline]] void Put(char c) {
    *Reserve(1) = c;
    ++FLength;
  }
  [[gnu::always_inline]] void Append(const char* p, size_t n) {
    std::memcpy(Reserve(n), p, n);
    FLength += n;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  // Takes n characters written through Reserve's pointer.
  void Advance(size_t n) { FLength += n; }
  void Finish() { FText.resize(FLength); }
  size_t Length() const { return FLength; }

 private:
  std::string& FText;
  size_t FLength;
};

void PutEscapedUnit(TTextOut& out, uint32_t unit) {
  static const char kHex[] = "0123456789ABCDEF";
  char* p = out.Reserve(6);
  p[0] = '\\';
  p[1] = 'u';
  p[2] = kHex[(unit >> 12) & 15];
  p[3] = kHex[(unit >> 8) & 15];
  p[4] = kHex[(unit >> 4) & 15];
  p[5] = kHex[unit & 15];
  out.Advance(6);
}

void PutJSONString(TTextOut& out, std::string_view text, bool escapeNonAscii) {
  out.Put('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Copies plain text in whole runs and handles singly only the characters that stop a run.
    const char* run = ScanPlainRun(p, end);
    if (run > p) out.Append(p, static_cast<size_t>(run - p));
    p = run;
    if (p >= end) break;
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x80) {
      ++p;
      switch (c) {
        case '"': out.Append("\\\"", 2); break;
        case '\\': out.Append("\\\\", 2); break;
        case '/':
          // The slash ends a plain run in both modes but is escaped only in the ASCII mode, so the
          // other mode writes it unchanged.
          if (escapeNonAscii) out.Append("\\/", 2);
          else out.Put('/');
          break;
        case '\b': out.Append("\\b", 2); break;
        case '\t': out.Append("\\t", 2); break;
        case '\n': out.Append("\\n", 2); break;
        case '\f': out.Append("\\f", 2); break;
        case '\r': out.Append("\\r", 2); break;
        default: PutEscapedUnit(out, c); break;
      }
      continue;
    }
    const char* start = p;
    const uint32_t cp = DecodeUtf8(p, end);
    // U+FFFD is written as that character and not copied from the source, so bytes that decode to
    // it do not pass into the output.
    if (cp == 0xFFFD) {
      if (escapeNonAscii) PutEscapedUnit(out, cp);
      else out.Append("\xEF\xBF\xBD", 3);
    } else if (!escapeNonAscii || cp <= 0xFF) {
      // Copied unescaped: all characters in the plain mode, and those up to U+00FF also in the
      // escaping mode, so its output is not pure ASCII.
      out.Append(start, static_cast<size_t>(p - start));
    } else if (cp <= 0xFFFF) {
      PutEscapedUnit(out, cp);
    } else {
      // Splits a character above U+FFFF into a surrogate pair: 0x1F600 - 0x10000 = 0xF600, whose
      // upper bits give D83D and whose lower ten bits give DE00. ParseEscape joins the two again.
      PutEscapedUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
      PutEscapedUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  out.Put('"');
}

// Writes without blanks or line breaks and always in the escaping mode, straight from the tree and
// without the state checks of the writer.
void PutCompact(TTextOut& out, const TjsJSONValue& value) {
  switch (value.ValueType()) {
    case TjsJSONValueType::jvtObject: {
      out.Put('{');
      bool first = true;
      for (const TjsJSONPair& p : *value.AsObject()) {
        if (!first) out.Put(',');
        first = false;
        PutJSONString(out, p.Name(), true);
        out.Put(':');
        PutCompact(out, *p.Value());
      }
      out.Put('}');
      break;
    }
    case TjsJSONValueType::jvtArray: {
      const TjsJSONArray* a = value.AsArray();
      out.Put('[');
      for (int32_t i = 0; i < a->Count(); ++i) {
        if (i) out.Put(',');
        PutCompact(out, *a->Element(i));
      }
      out.Put(']');
      break;
    }
    case TjsJSONValueType::jvtString:
      PutJSONString(out, value.AsString(), true);
      break;
    case TjsJSONValueType::jvtUndefined:
      // Needed apart from the default, because AsString answers "undefined" here, which is not
      // JSON.
      out.Append("null", 4);
      break;
    default:  // number, boolean and null as their text
      out.Append(value.AsString());
      break;
  }
}

// PutCompact that stops once the text holds more than `limit` bytes.
void PutCompactHead(TTextOut& out, const TjsJSONValue& value, size_t limit) {
  // The limit is tested between members and elements, so the text may run over it by a name or a
  // whole string, and open brackets stay open. The caller cuts the result to size.
  if (out.Length() > limit) return;
  switch (value.ValueType()) {
    case TjsJSONValueType::jvtObject: {
      out.Put('{');
      bool first = true;
      for (const TjsJSONPair& p : *value.AsObject()) {
        if (out.Length() > limit) return;
        if (!first) out.Put(',');
        first = false;
        PutJSONString(out, p.Name(), true);
        out.Put(':');
        PutCompactHead(out, *p.Value(), limit);
      }
      out.Put('}');
      break;
    }
    case TjsJSONValueType::jvtArray: {
      const TjsJSONArray* a = value.AsArray();
      out.Put('[');
      for (int32_t i = 0; i < a->Count(); ++i) {
        if (out.Length() > limit) return;
        if (i) out.Put(',');
        PutCompactHead(out, *a->Element(i), limit);
      }
      out.Put(']');
      break;
    }
    default:
      PutCompact(out, value);
      break;
  }
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view text, bool escapeNonAscii) {
  // Two more bytes for the quotes: a text without escapes then fits without growing again.
  TTextOut to(out, text.size() + 2);
  PutJSONString(to, text, escapeNonAscii);
  to.Finish();
}

void TjsJSONValue::AppendToString(std::string& out) const {
  TTextOut to(out);
  PutCompact(to, *this);
  to.Finish();
}

bool TjsJSONValue::AppendHeadToString(std::string& out, size_t limit) const {
  const size_t start = out.size();
  TTextOut to(out);
  PutCompactHead(to, *this, start + limit);
  // The limit is passed on counted from the start of out, since the length that is compared
  // includes what the string held before.
  to.Finish();
  // A text of exactly limit bytes is complete and answers false; true means that it was cut. The
  // cut goes by bytes and takes no account of escapes or characters.
  if (out.size() - start <= limit) return false;
  out.resize(start + limit);
  return true;
}

// Makes the writer ready for a new text after a finished or broken one. Indentation, escaping and
// lower-case names stay as set.
void TjsJSONWriter::Clear() noexcept {
  FOutput.clear();
  FStack.clear();
  FState = TState::wsStart;
}

void TjsJSONWriter::NewLine(size_t depth) {
  // Without an indent everything stays on one line. Otherwise depth counts the open containers:
  // two of them with an indent of 2 give four blanks.
  if (FIndent <= 0) return;
  FOutput.push_back('\n');
  FOutput.append(depth * static_cast<size_t>(FIndent), ' ');
}

// Puts what has to stand before a value: nothing at the start or after a name, a new line in an
// empty array, a comma as well after an element. Misplaced values throw before any output is
// added.
void TjsJSONWriter::BeforeValue() {
  switch (FState) {
    case TState::wsStart:
    case TState::wsObjectName:
      break;
    case TState::wsObject:
    case TState::wsObjectMember:
      throw EjsJSONWriterError("Name expected");
    case TState::wsArray:
      NewLine(FStack.size());
      break;
    case TState::wsArrayElement:
      FOutput.push_back(',');
      NewLine(FStack.size());
      break;
    case TState::wsDone:
      throw EjsJSONWriterError("JSON text already complete");
  }
}

// Moves the state on once a value is complete: the text is done, the member has its value, or the
// array has an element and needs a comma from now on.
void TjsJSONWriter::AfterValue() noexcept {
  switch (FState) {
    case TState::wsStart: FState = TState::wsDone; break;
    case TState::wsObjectName: FState = TState::wsObjectMember; break;
    case TState::wsArray: FState = TState::wsArrayElement; break;
    default: break;
  }
}

void TjsJSONWriter::BeginObject() {
  BeforeValue();
  // Saves the state in which the object was begun. EndObject restores it and calls AfterValue, so
  // that the closed object counts as one value there: within {"a":{}} the outer state goes from
  // name to member.
  FStack.push_back(FState);
  FState = TState::wsObject;
  FOutput.push_back('{');
}

void TjsJSONWriter::EndObject() {
  if (FState == TState::wsObjectName) throw EjsJSONWriterError("Value expected");
  if (FState != TState::wsObject && FState != TState::wsObjectMember) throw EjsJSONWriterError("No object to end");
  // An empty object gets no line break and reads {}. The stack still holds this object, so one
  // less is the depth of its closing bracket.
  if (FState == TState::wsObjectMember) NewLine(FStack.size() - 1);
  FOutput.push_back('}');
  FState = FStack.back();
  FStack.pop_back();
  AfterValue();
}

void TjsJSONWriter::BeginArray() {
  BeforeValue();
  FStack.push_back(FState);
  FState = TState::wsArray;
  FOutput.push_back('[');
}

void TjsJSONWriter::EndArray() {
  if (FState != TState::wsArray && FState != TState::wsArrayElement) {
    // Inside an unfinished member the missing value is the clearer message; in other states there
    // is no array open at this level.
    if (FState == TState::wsObjectName) throw EjsJSONWriterError("Value expected");
    throw EjsJSONWriterError("No array to end");
  }
  if (FState == TState::wsArrayElement) NewLine(FStack.size() - 1);
  FOutput.push_back(']');
  FState = FStack.back();
  FStack.pop_back();
  AfterValue();
}

// Allowed at the start of an object or after a complete member, and it adds the comma itself. A
// second name without a value in between throws, as does a name outside an object.
void TjsJSONWriter::WriteName(std::string_view name) {
  if (FState == TState::wsObjectMember) {
    FOutput.push_back(',');
  } else if (FState != TState::wsObject) {
    throw EjsJSONWriterError("Value expected");
  }
  NewLine(FStack.size());
  if (FLowerCaseNames) {
    std::string lower(name);
    // Changes only A to Z, so the result does not depend on the locale and the bytes of UTF-8
    // characters stay intact.
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    AppendJSONString(FOutput, lower, FEscapeNonAscii);
  } else {
    AppendJSONString(FOutput, name, FEscapeNonAscii);
  }
  FOutput.push_back(':');
  if (FIndent > 0) FOutput.push_back(' ');
  FState = TState::wsObjectName;
}

void TjsJSONWriter::WriteString(std::string_view text) {
  BeforeValue();
  AppendJSONString(FOutput, text, FEscapeNonAscii);
  AfterValue();
}

// Writes the text without checking or quoting it, so the caller has to pass a valid JSON number.
void TjsJSONWriter::WriteNumber(std::string_view text) {
  BeforeValue();
  FOutput.append(text);
  AfterValue();
}

void TjsJSONWriter::WriteInteger(int64_t value) {
  // The longest value, -9223372036854775808, has 20 characters, so the conversion cannot run out
  // of room and the error code needs no check.
  char text[24];
  const auto [ptr, ec] = std::to_chars(text, text + sizeof text, value);
  (void)ec;
  WriteNumber(std::string_view(text, static_cast<size_t>(ptr - text)));
}

void TjsJSONWriter::WriteBoolean(bool value) {
  BeforeValue();
  FOutput.append(value ? "true" : "false");
  AfterValue();
}

void TjsJSONWriter::WriteNull() {
  BeforeValue();
  FOutput.append("null");
  AfterValue();
}
