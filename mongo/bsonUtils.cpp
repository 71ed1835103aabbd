/*
 * Turns JSON text into BSON documents and documents back into JSON text. Reading is one pass over
 * the text: a parser moves a byte position forward and keeps its open objects and arrays on a
 * stack of its own, storing values into the target document as it meets them. Writing walks a
 * document the same way, with a stack of half-written containers instead of recursion. Errors are
 * raised as exceptions that name the place: the reader quotes the text around its position, the
 * writer gives the path of keys and array indexes down to the value.
 */
#include "mongo/bsonUtils.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "core/UCharsetUtil.h"
#include "core/UConvertUtil.h"
#include "core/UDateTimeUtil.h"
#include "core/UFloatText.h"
#include "core/USysUtils.h"

namespace {

// The cast keeps UTF-8 bytes from 128 up from counting as negative and so as blanks; every control
// character, NUL included, is one.
bool IsBlank(char c) { return static_cast<unsigned char>(c) < 33; }
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Number of characters (code points) in text[0, byteEnd).
size_t CharCount(std::string_view text, size_t byteEnd) {
  // Each character has exactly one byte that is not a continuation byte, so counting those counts
  // characters: "é1" is three bytes but two characters.
  size_t n = 0;
  for (size_t i = 0; i < byteEnd && i < text.size(); ++i) n += !IsContinuation(text[i]);
  return n;
}

// Byte offset after stepping count characters forward / backward.
size_t StepForward(std::string_view text, size_t at, size_t count) {
  while (count > 0 && at < text.size()) {
    ++at;
    while (at < text.size() && IsContinuation(text[at])) ++at;
    --count;
  }
  return at;
}

size_t StepBack(std::string_view text, size_t at, size_t count) {
  while (count > 0 && at > 0) {
    --at;
    while (at > 0 && IsContinuation(text[at])) --at;
    --count;
  }
  return at;
}

// CR LF, "(#pos)" and the text around the position.
std::string PositionContext(std::string_view text, size_t at) {
  // Callers may pass a position at or past the end of the text; clamping it keeps the substr calls
  // below from throwing.
  if (at > text.size()) at = text.size();
  // Positions in messages count characters from 1, not bytes from 0.
  size_t position = CharCount(text, at) + 1;
  std::string out = "\r\n(#" + std::to_string(position) + ")\"";
  if (position > 8) {
    out += "...";
    out.append(text.substr(StepBack(text, at, 8), at - StepBack(text, at, 8)));
  } else {
    out.append(text.substr(0, at));
  }
  out += " >>> ";
  size_t next = StepForward(text, at, 1);
  out.append(text.substr(at, next - at));
  out += " <<< ";
  size_t after = StepForward(text, next, 8);
  out.append(text.substr(next, after - next));
  out += '"';
  return out;
}


bool IsIntegerKind(TVarType k) {
  return k == varSmallint || k == varInteger || k == varShortInt || k == varByte || k == varWord;
}

// The array item kind after one more item.
TVarType NextKind(TVarType kind, size_t itemsBefore, TVarType item) {
  // The first item alone decides the starting kind, whatever the frame held before; a nested array
  // has no kind of its own here and gives varVariant.
  if (itemsBefore == 0) return (item & varArray) ? varVariant : item;
  if (kind == varVariant) return varVariant;
  // The order of items matters: 5000000000 followed by 1 stays varInt64, while 1 followed by
  // 5000000000 becomes varVariant. Once varVariant, the kind never narrows again.
  if (kind == varInteger) return IsIntegerKind(item) ? varInteger : varVariant;
  if (kind == varInt64)
    return (IsIntegerKind(item) || item == varLongWord || item == varInt64) ? varInt64 : varVariant;
  return item == kind ? kind : varVariant;
}

// Parser for one object and everything in it. Run drives the loop; ParseValue returns a finished
// value or pushes a frame, and Store puts a value into the innermost container. P is a byte offset
// that moves back only to retry an escape or to point an error message at the start of the
// offending text.
class TJsonParser {
 public:
  TJsonParser(std::string_view text) : T(text) {}

  size_t Run(const IBSONDocumentPtr& root);

 private:
  struct TFrame {
    bool IsArray;
    IBSONDocumentPtr Doc;  // object frames
    std::string Key;       // key in the enclosing object (arrays)
    // Index in Items at which this array's own items begin.
    size_t FirstItem = 0;  // arrays
    TVarType Kind = varVariant;
  };

  [[noreturn]] void Fail(const std::string& message) const {
    throw EJsonDecodeException(message + PositionContext(T, P));
  }
  [[noreturn]] void NotClosed() const {
    throw EJsonDecodeException("JSON with " + std::to_string(Stack.size()) +
                               " objects or arrays not closed" + PositionContext(T, P));
  }
  void SkipBlanks() {
    while (P < T.size() && IsBlank(T[P])) ++P;
  }
  // Skips blanks, then requires c.
  void Expect(char c, const char* message) {
    // Blanks are skipped before each expected character, so words checked letter by letter through
    // here may contain them: "t r u e" reads as true.
    SkipBlanks();
    if (P >= T.size() || T[P] != c) Fail(message);
    ++P;
  }
  std::string ParseString();  // at the opening quote
  TVariant ParseNumber();
  TVariant ParseValue(bool& opened);
  void Store(TVariant value);

  std::string_view T;
  size_t P = 0;
  std::vector<TFrame> Stack;
  // Holds the items of all open arrays, the innermost on top. In [1,[2,3],4] the inner array
  // starts at index 1; closing it cuts 2 and 3 off and puts the finished array at index 1, before
  // 4 follows.
  std::vector<TVariant> Items;
  // Key of the object element being read. Objects nested in its value overwrite it, which is why
  // array frames keep a copy.
  std::string CurrentKey;
};

std::string TJsonParser::ParseString() {
  ++P;  // opening quote
  std::string out;
  for (;;) {
    if (P >= T.size()) NotClosed();
    char c = T[P];
    if (c == '"') {
      ++P;
      return out;
    }
    if (c != '\\') {
      // Bytes outside escapes are copied unchanged, so UTF-8 passes through and raw line breaks
      // are accepted.
      out += c;
      ++P;
      continue;
    }
    ++P;
    if (P >= T.size()) NotClosed();
    char e = T[P];
    switch (e) {
      case '"': case '/': case '\\': out += e; ++P; break;
      case 'b': out += '\b'; ++P; break;
      case 'f': out += '\f'; ++P; break;
      case 'n': out += '\n'; ++P; break;
      case 'r': out += '\r'; ++P; break;
      case 't': out += '\t'; ++P; break;
      case 'u': {
        // Reads four hex digits; P must be at the "u" and ends just past the last digit.
        auto unit = [&]() -> uint32_t {
          ++P;  // the u
          uint32_t v = 0;
          for (int i = 0; i < 4; ++i) {
            if (P >= T.size()) NotClosed();
            char h = T[P];
            int d = h >= '0' && h <= '9' ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0) Fail("JSON Invalid espace sequence");
            v = v * 16 + static_cast<uint32_t>(d);
            ++P;
          }
          return v;
        };
        uint32_t cp = unit();
        if (cp >= 0xD800 && cp <= 0xDBFF && P + 1 < T.size() && T[P] == '\\' && T[P + 1] == 'u') {
          size_t save = P;
          ++P;
          uint32_t low = unit();
          if (low >= 0xDC00 && low <= 0xDFFF) {
            // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else {
            // The second escape is not a low surrogate, so go back to its backslash and let the
            // main loop decode it by itself; only the first becomes U+FFFD.
            P = save;
            cp = 0xFFFD;
          }
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
          cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        AppendCodePointUtf8(out, cp);
        break;
      }
      default:
        Fail("JSON Unknown escape sequence");
    }
  }
}

// Answers an int32 where the number fits, else an int64, else a double. P must be at a digit or a
// minus sign.
TVariant TJsonParser::ParseNumber() {
  size_t start = P;
  bool negative = false;
  if (T[P] == '-') {
    negative = true;
    ++P;
  }
  size_t digitsStart = P;
  uint64_t magnitude = 0;
  bool overflow = false;
  while (P < T.size() && T[P] >= '0' && T[P] <= '9') {
    uint64_t d = static_cast<uint64_t>(T[P] - '0');
    // Tested before multiplying, since the product would wrap. The loop still runs on so that P
    // passes all digits; the wrapped magnitude is not used, because overflow leads to the double
    // branch.
    if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
    magnitude = magnitude * 10 + d;
    ++P;
  }
  if (P == digitsStart) {
    P = start;
    Fail("JSON Unrecognized value type");
  }
  bool isFloat = P < T.size() && (T[P] == '.' || T[P] == 'E' || T[P] == 'e');
  // Integers beyond 64 bits are read as the nearest double rather than wrapped.
  if (isFloat || overflow || magnitude > (negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1)) {
    // Takes every character that could belong to a number, then requires from_chars to use them
    // all: "1.2.3" stops at the second dot and is refused, as is a value out of the range of a
    // double.
    while (P < T.size() && (T[P] == '.' || T[P] == '+' || T[P] == '-' || T[P] == 'E' || T[P] == 'e' ||
                            (T[P] >= '0' && T[P] <= '9')))
      ++P;
    double d = 0;
    auto [end, ec] = std::from_chars(T.data() + start, T.data() + P, d);
    if (ec != std::errc() || end != T.data() + P) {
      size_t bad = P;
      P = start;
      Fail("'" + std::string(T.substr(start, bad - start)) + "' is not a valid floating point value");
    }
    return TVariant(d);
  }
  // The limit applies to the magnitude, so -2147483647 is an int32 but -2147483648 becomes an
  // int64.
  if (magnitude < 2147483648ULL) {
    int32_t v = static_cast<int32_t>(magnitude);
    return TVariant(negative ? -v : v);
  }
  // Negating while still unsigned handles 2^63, whose positive value has no int64 form.
  int64_t v = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return TVariant(v);
}

void TJsonParser::Store(TVariant value) {
  TFrame& top = Stack.back();
  if (!top.IsArray) {
    top.Doc->Set_Item(CurrentKey, std::move(value));
    return;
  }
  // Must come before the push, because NextKind needs the number of items already in the array.
  top.Kind = NextKind(top.Kind, Items.size() - top.FirstItem, value.VarType());
  Items.push_back(std::move(value));
}

// Parses the value at P; containers are opened (pushed) and reported by
// opened, their contents follow in the main loop.
TVariant TJsonParser::ParseValue(bool& opened) {
  opened = false;
  if (P >= T.size()) NotClosed();
  char c = T[P];
  if (c == '"') return TVariant(ParseString());
  if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber();
  if (c == 'I') {
    ++P;
    for (char e : std::string_view("SODate(\"")) Expect(e, "JSON ISODate misspelled");
    size_t end = T.find('"', P);
    if (end == std::string_view::npos) {
      P = T.size();
      NotClosed();
    }
    std::string inner(T.substr(P, end - P));
    size_t innerAt = P;
    P = end;
    Expect('"', "JSON ISODate misspelled");
    Expect(')', "JSON ISODate misspelled");
    try {
      // The text is put together again from its inner part, since blanks may have been skipped
      // between the letters in the source.
      return TVariant::OfDate(ISODateToDateTime("ISODate(\"" + inner + "\")"));
    } catch (const Exception& e) {
      // Points the error message at the start of the date instead of past the closing bracket.
      P = innerAt;
      Fail(e.Message());
    }
  }
  if (c == 'n' && P + 1 < T.size() && T[P + 1] == 'u') {
    P += 2;
    Expect('l', "JSON null misspelled");
    Expect('l', "JSON null misspelled");
    return TVariant::Null();
  }
  if (c == 'n' && P + 1 < T.size() && T[P + 1] == 'e') {
    P += 2;
    // Expect skips the blank in "new Date(", so the spelling without it is read too.
    for (char e : std::string_view("wDate(")) Expect(e, "JSON Date misspelled");
    size_t end = T.find(')', P);
    if (end == std::string_view::npos) {
      P = T.size();
      NotClosed();
    }
    std::string args(T.substr(P, end - P));
    size_t argsAt = P;
    P = end;
    Expect(')', "JSON Date misspelled");
    try {
      return TVariant::OfDate(DateArgsToDateTime(args));
    } catch (const Exception& e) {
      P = argsAt;
      Fail(e.Message());
    }
  }
  if (c == 't') {
    ++P;
    for (char e : std::string_view("rue")) Expect(e, "JSON true misspelled");
    return TVariant(true);
  }
  if (c == 'f') {
    ++P;
    for (char e : std::string_view("alse")) Expect(e, "JSON false misspelled");
    return TVariant(false);
  }
  if (c == '{' || c == '[') {
    // Objects and arrays both count, the root included, so at most MaxDepth containers are open at
    // once.
    if (Stack.size() >= static_cast<size_t>(TBSONDocument::MaxDepth)) Fail("JSON nesting too deep");
    ++P;
    opened = true;
    TFrame frame;
    frame.IsArray = c == '[';
    if (!frame.IsArray) {
      TFrame& top = Stack.back();
      IBSONDocumentPtr child;
      // A document already under this key is filled further rather than replaced: reading
      // {"a":{"x":1}} into a document whose "a" holds y keeps y. Objects in arrays always start
      // new.
      if (!top.IsArray) child = top.Doc->Get_Item(CurrentKey).As<IBSONDocument>();
      if (!child) {
        child = NewBSONDocument();
        // Stored while still empty and filled afterwards through the shared pointer, so closing an
        // object has nothing left to store.
        Store(TVariant(child));
      }
      frame.Doc = child;
    } else {
      frame.Key = CurrentKey;
      frame.FirstItem = Items.size();
    }
    Stack.push_back(std::move(frame));
    return TVariant();
  }
  Fail("JSON Unrecognized value type");
}

// Fills root while reading, so an error midway leaves the elements read so far in it. Answers the
// byte offset just past the closing brace; what follows is left to the caller.
size_t TJsonParser::Run(const IBSONDocumentPtr& root) {
  SkipBlanks();
  if (P >= T.size() || T[P] != '{') Fail("JSON doesn't define an object, \"{\" expected.");
  ++P;
  Stack.push_back(TFrame{false, root, {}, 0, varVariant});
  bool fresh = true;  // just after "{", "[" or ","
  for (;;) {
    SkipBlanks();
    if (P >= T.size()) NotClosed();
    TFrame& top = Stack.back();
    char close = top.IsArray ? ']' : '}';
    // Tested before a value is required, so empty containers and a comma before the closing
    // bracket are both accepted.
    if (T[P] == close) {
      ++P;
      TFrame done = std::move(Stack.back());
      Stack.pop_back();
      if (Stack.empty()) return P;
      if (done.IsArray) {
        std::vector<TVariant> items(std::make_move_iterator(Items.begin() + static_cast<ptrdiff_t>(done.FirstItem)),
                                    std::make_move_iterator(Items.end()));
        // Drops the moved-out items, leaving those of the enclosing arrays on top again.
        Items.resize(done.FirstItem);
        TVarType kind = items.empty() ? varVariant : done.Kind;
        // An array of a number kind holds its items in that kind: the int32
        // items of an int64 array go to the server as int64 too.
        if (kind == varInt64 || kind == varInteger)
          for (auto& item : items)
            if (item.VarType() != kind) item = TVariant::OfInteger(kind, item.RawInt());
        TVariant array = VarArrayOf(kind, std::move(items));
        if (!Stack.back().IsArray) {
          // Keys read inside the array may have replaced CurrentKey, and Store files the array
          // under it.
          CurrentKey = done.Key;
          Store(std::move(array));
        } else {
          Items.push_back(std::move(array));
          Stack.back().Kind = varVariant;
        }
      }
      fresh = false;
      continue;
    }
    if (!fresh) {
      if (T[P] != ',') Fail("JSON element not delimited by comma");
      ++P;
      fresh = true;
      continue;
    }
    if (!top.IsArray) {
      if (T[P] == '"') {
        CurrentKey = ParseString();
      } else {
        // A key without quotes runs up to a blank, colon or quote, so {a:1} is accepted.
        size_t start = P;
        while (P < T.size() && !IsBlank(T[P]) && T[P] != ':' && T[P] != '"') ++P;
        CurrentKey.assign(T.substr(start, P - start));
      }
      Expect(':', "JSON key, value not separated by colon");
      SkipBlanks();
    }
    bool opened;
    // This may push a frame, which can move the stack's storage; top must not be used after it.
    TVariant value = ParseValue(opened);
    if (opened) {
      fresh = true;
      continue;
    }
    Store(std::move(value));
    fresh = false;
  }
}

}  // namespace

size_t ParseJson(std::string_view text, const IBSONDocumentPtr& doc) {
  if (!doc) throw EJsonDecodeException("JSON target document required");
  TJsonParser parser(text);
  return parser.Run(doc);
}

void JsonIntoBson(std::string_view text, const IBSONDocumentPtr& doc) {
  size_t at = ParseJson(text, doc);
  while (at < text.size() && IsBlank(text[at])) ++at;
  // Only blanks may follow the object. The document has already been filled when this is raised.
  if (at < text.size())
    throw EJsonDecodeException("JSON with unexpected data past end #" + std::to_string(CharCount(text, at) + 1));
}

IBSONDocumentPtr JsonToBson(std::string_view text) {
  IBSONDocumentPtr doc = NewBSONDocument();
  JsonIntoBson(text, doc);
  return doc;
}

// Escapes text for use between quotes, which the caller adds. Bytes from 128 up are copied as they
// are, so the output stays UTF-8 if the input is.
std::string JsonEncodeString(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 32) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

struct TOutFrame {
  // A document (Doc set) or an array (Array set), and the next slot / item.
  IBSONDocumentPtr Doc;
  // Not owned: it points into a value of the enclosing container, as Key does into the document,
  // so the document must not change while it is being written.
  const TVarArray* Array = nullptr;
  size_t Next = 0;
  bool First = true;
  std::string_view Key;  // the current element's key (documents)
  size_t Index = 0;      // the current item's index (arrays)
};

// Lists the current place from the outside in, such as "a" #2 "b" for key b of the third item of
// a.
std::string PathText(const std::vector<TOutFrame>& stack) {
  std::string path;
  for (const auto& f : stack) {
    if (f.Doc)
      path += " \"" + std::string(f.Key) + "\"";
    else
      path += " #" + std::to_string(f.Index);
  }
  return path;
}

}  // namespace

std::string BsonToJson(const IBSONDocumentPtr& doc) {
  std::string out;
  if (!doc) return "null";
  std::vector<TOutFrame> stack;
  out += '{';
  stack.push_back(TOutFrame{doc, nullptr, 0, true, {}, 0});
  while (!stack.empty()) {
    TOutFrame& top = stack.back();
    const TVariant* value = nullptr;
    if (top.Doc) {
      std::string_view key;
      while (top.Next < top.Doc->SlotCount() && !top.Doc->Slot(top.Next, key, value)) ++top.Next;
      if (top.Next >= top.Doc->SlotCount()) {
        out += '}';
        stack.pop_back();
        continue;
      }
      // Moved on before the value is written, so that when a nested container closes, this frame
      // continues with the next element.
      ++top.Next;
      if (!top.First) out += ',';
      top.First = false;
      out += '"';
      out += JsonEncodeString(key);
      out += "\":";
      top.Key = key;
    } else {
      if (top.Next >= top.Array->Items.size()) {
        out += ']';
        stack.pop_back();
        continue;
      }
      value = &top.Array->Items[top.Next];
      top.Index = top.Next;
      ++top.Next;
      if (!top.First) out += ',';
      top.First = false;
    }
    const TVariant& v = *value;
    TVarType t = v.VarType();
    // The flags are tested before the switch because they are combined with an item kind, and the
    // cases match bare kinds only.
    if (t & varByRef) throw EJsonEncodeException("VarByRef: not implemented" + PathText(stack));
    if (t & varArray) {
      const TVarArrayPtr& a = v.RawArray();
      if (a && a->Dimensions() > 1)
        throw EJsonEncodeException("VarArray: multi-dimensional arrays not supported" + PathText(stack));
      // Also ends the walk of a document that contains itself, which would otherwise grow the
      // stack without end.
      if (stack.size() > 4096) throw EJsonEncodeException("JSON nesting too deep" + PathText(stack));
      out += '[';
      static const TVarArray kEmpty;
      stack.push_back(TOutFrame{nullptr, a ? a.get() : &kEmpty, 0, true, {}, 0});
      continue;
    }
    switch (t) {
      case varNull: out += "null"; break;
      case varSmallint: case varInteger: case varShortInt: case varByte:
      case varWord: case varLongWord: case varInt64:
        out += std::to_string(v.RawInt());
        break;
      case varSingle: case varDouble: case varCurrency: out += FloatToText(v.RawFloat()); break;
      // Written as quoted text such as "2020-01-31T08:05:00.000", without the ISODate wrapper;
      // ParseJson reads that back as a string, not as a date.
      case varDate: {
        TDateTimeParts p;
        try {
          p = DecodeDateTime(v.RawFloat());
        } catch (const EConvertError& e) {
          throw EJsonEncodeException(e.Message() + PathText(stack));
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", p.Year, p.Month, p.Day, p.Hour,
                      p.Minute, p.Second, p.MilliSecond);
        out += buf;
        break;
      }
      case varOleStr:
        out += '"';
        out += JsonEncodeString(v.RawText());
        out += '"';
        break;
      case varBoolean: out += v.RawBool() ? "true" : "false"; break;
      case varUnknown: case varDispatch: {
        if (!v.RawRef()) {
          out += "null";
          break;
        }
        auto child = v.As<IBSONDocument>();
        if (!child) throw EJsonEncodeException("No supported interface found on object" + PathText(stack));
        if (stack.size() > 4096) throw EJsonEncodeException("JSON nesting too deep" + PathText(stack));
        out += '{';
        stack.push_back(TOutFrame{child, nullptr, 0, true, {}, 0});
        break;
      }
      default: {
        char kind[8];
        // Names the refused kind by its four-digit hex number.
        std::snprintf(kind, sizeof kind, "%04X", t);
        throw EJsonEncodeException(std::string("Unsupported variant type ") + kind + PathText(stack));
      }
    }
  }
  return out;
}
