#pragma once
// JSON value tree, relaxed parser and compact writer.
//
// The parser reads JSON plus what database shells print: comments ("//" and
// "/* */"), unquoted shell values such as ObjectId("..."), ISODate("..."),
// NumberLong(5), Timestamp(1, 2), BinData(0, "..."), UUID("..."), NaN,
// Infinity and -Infinity (kept as strings, as written), and a comma before
// "]". Numbers keep the text that stood in the input.
//
// A parsed tree lives in one block arena owned by its root: children are
// owned by their container and released with the root. Strings are views
// into the arena, so reading a tree allocates nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(EjsJSONException, Exception);
BRINDLECAST_DECLARE_EXCEPTION(EjsJSONParseError, EjsJSONException);
BRINDLECAST_DECLARE_EXCEPTION(EjsJSONWriterError, EjsJSONException);

enum class TjsJSONValueType : uint8_t {
  jvtUndefined = 0,
  jvtNull = 1,
  jvtObject = 2,
  jvtArray = 3,
  jvtString = 4,
  jvtNumber = 5,
  jvtBoolean = 6,
};

// What a parse does with a member name that an object already has.
enum TjsJSONDuplicatesOption : int {
  jdoAccept = 0,     // keep every member; lookups find the first
  jdoOverwrite = 1,  // keep only the last member of each name
};

// Objects and arrays nested deeper than this are a parse error.
constexpr int cJSONMaxNestingDepth = 512;

class TjsJSONValue;
class TjsJSONObject;
class TjsJSONArray;
class TjsJSONImmediate;
class TjsJSONWriter;
class TjsJSONParserState;
class TBlockArena;

struct TjsJSONValueDeleter {
  void operator()(TjsJSONValue* value) const noexcept;
};
template <class T = TjsJSONValue>
using TjsJSONPtr = std::unique_ptr<T, TjsJSONValueDeleter>;
using TjsJSONValuePtr = TjsJSONPtr<TjsJSONValue>;

class TjsJSONValue {
 public:
  TjsJSONValue(const TjsJSONValue&) = delete;
  TjsJSONValue& operator=(const TjsJSONValue&) = delete;

  // The first JSON value of `text`; text after it is not looked at. An empty
  // text, blanks and comments only, or a text starting with "]" or "}" give
  // no value. Errors raise EjsJSONParseError with the position appended:
  // ", at line L, col C (offset O)", or ", at line 1, col C" while no line
  // feed was read; columns and offsets count characters (code points).
  // Nesting deeper than cJSONMaxNestingDepth is an error. Texts of 10 MiB
  // and more keep one copy of each distinct string.
  static TjsJSONValuePtr ParseString(std::string_view text, int duplicatesOption = jdoOverwrite);
  // The same, telling how many bytes of `text` the parse took.
  static TjsJSONValuePtr ParseString(std::string_view text, int duplicatesOption, size_t& consumed);
  // The same, calling step with the offset reached every few thousand
  // values, so that a caller can follow a long parse or stop it (step
  // raises; the parse unwinds and frees what it built).
  using TStep = std::function<void(size_t offset)>;
  static TjsJSONValuePtr ParseString(std::string_view text, int duplicatesOption, size_t& consumed,
                                     const TStep& step);
  // LoadTextFromFile, then the parse of ParseString with jdoOverwrite; the
  // tree keeps the loaded text, whatever its size.
  static TjsJSONValuePtr ParseFile(const std::string& fileName);

  TjsJSONValueType ValueType() const noexcept { return FValueType; }
  // The containing object or array; null for a root.
  TjsJSONValue* Owner() const noexcept { return FIsRoot ? nullptr : reinterpret_cast<TjsJSONValue*>(FOwnerOrArena); }
  // On the root of a parse: the line feeds the parser read.
  int32_t LineFeedCount() const noexcept { return FLineFeedCount; }
  bool IsImmediateValue() const noexcept {
    return FValueType != TjsJSONValueType::jvtObject && FValueType != TjsJSONValueType::jvtArray;
  }
  bool IsObject() const noexcept { return FValueType == TjsJSONValueType::jvtObject; }
  bool IsArray() const noexcept { return FValueType == TjsJSONValueType::jvtArray; }

  // Members of an object, elements of an array, 0 otherwise.
  int32_t ElementCount() const noexcept;
  // Member value or element at `index`; null when out of range or immediate.
  TjsJSONValue* GetElement(int32_t index) const noexcept;
  // Object: the first member named exactly `name`. Array: the element whose
  // index `name` spells in decimal. Null otherwise.
  TjsJSONValue* GetItem(std::string_view name) const noexcept;
  // Object: the member's name; array: the index in decimal; else empty.
  std::string GetName(int32_t index) const;
  TjsJSONValue* GetValue(int32_t index) const noexcept { return GetElement(index); }
  TjsJSONValue* GetValue(std::string_view name) const noexcept { return GetItem(name); }

  // "null", the text of a string or number, "true"/"false", else "undefined".
  std::string_view AsString() const noexcept;
  // Compact JSON text.
  std::string ToString() const;
  // Appends the compact JSON text to `out`.
  void AppendToString(std::string& out) const;
  // At most `limit` bytes of that text (which may then end inside a
  // character); true when the text was cut. A huge tree costs only its head.
  bool AppendHeadToString(std::string& out, size_t limit) const;
  void WriteTo(TjsJSONWriter& writer) const;

  TjsJSONObject* AsObject() noexcept;
  const TjsJSONObject* AsObject() const noexcept;
  TjsJSONArray* AsArray() noexcept;
  const TjsJSONArray* AsArray() const noexcept;

  // A deep copy with a tree of its own.
  TjsJSONValuePtr Clone() const;
  // An object takes the members of `other` (an object), replacing members of
  // the same name. Arrays and immediates refuse.
  void Extend(const TjsJSONValue& other);
  // Undefined, null, false, "", a number that is 0 or not a number.
  bool IsFalsy() const noexcept;

  // Store `value` (taken over; null stores an undefined value) as a member or
  // element; answer the stored value. Arrays grow with undefined values up to
  // `index`. Immediates, negative indexes and non-numeric names on arrays
  // raise EjsJSONException.
  TjsJSONValue* SetElement(int32_t index, TjsJSONValuePtr value);
  TjsJSONValue* SetItem(std::string_view name, TjsJSONValuePtr value);

  // Removes `child` from this container; the child is gone afterwards.
  void DetachChild(TjsJSONValue* child) noexcept;
  // A root releases its whole tree; a member leaves its container.
  void Free() noexcept;

 protected:
  explicit TjsJSONValue(TjsJSONValueType type) noexcept : FValueType(type) {}
  ~TjsJSONValue() = default;

  static TjsJSONValuePtr ParseText(std::string_view text, std::string* owned, int duplicatesOption,
                                   size_t& consumed, const TStep* step = nullptr);
  TBlockArena& TreeArena() const noexcept;
  TjsJSONValue* CopyInto(TBlockArena& arena, TjsJSONValue* owner) const;
  void SetOwner(TjsJSONValue* owner) noexcept {
    FIsRoot = false;
    FOwnerOrArena = reinterpret_cast<uintptr_t>(owner);
  }
  template <class T, class... Args>
  static TjsJSONPtr<T> NewRoot(Args&&... args);
  // Makes `value` part of this tree, owned by `owner`.
  TjsJSONValue* Adopt(TjsJSONValuePtr value, TjsJSONValue* owner);

  uintptr_t FOwnerOrArena = 0;  // the container, or for a root its arena
  int32_t FLineFeedCount = 0;
  TjsJSONValueType FValueType;
  bool FIsRoot = false;
  bool FBoolean = false;

  friend class TjsJSONParserState;
  friend class TjsJSONObject;
  friend class TjsJSONArray;
  friend class TjsJSONImmediate;
  friend struct TjsJSONValueDeleter;
};

// One member of an object.
struct TjsJSONPair {
  const char* FName;
  uint32_t FNameLength;
  uint32_t FKey;  // NameKey of the name: compared before the name itself
  TjsJSONValue* FValue;

  std::string_view Name() const noexcept { return {FName, FNameLength}; }
  TjsJSONValue* Value() const noexcept { return FValue; }
};

// A cheap digest of a member name (length and three of its bytes) that
// lookups compare before the names.
inline uint32_t NameKey(std::string_view name) noexcept {
  const size_t n = name.size();
  if (n == 0) return 0;
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(name[i])); };
  return (static_cast<uint32_t>(n) << 24) ^ byte(0) ^ (byte(n / 2) << 8) ^ (byte(n - 1) << 16);
}

class TjsJSONObject : public TjsJSONValue {
 public:
  static TjsJSONPtr<TjsJSONObject> Create();

  int32_t Count() const noexcept { return FCount; }
  const TjsJSONPair& Pair(int32_t index) const noexcept { return FPairs[index]; }
  const TjsJSONPair* begin() const noexcept { return FPairs; }
  const TjsJSONPair* end() const noexcept { return FPairs + FCount; }
  // Index of the first member named `name`, or -1.
  int32_t IndexOfName(std::string_view name) const noexcept;

 private:
  TjsJSONObject() noexcept : TjsJSONValue(TjsJSONValueType::jvtObject) {}
  void Grow(TBlockArena& arena);

  TjsJSONPair* FPairs = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;

  friend class TjsJSONValue;
  friend class TjsJSONParserState;
};

class TjsJSONArray : public TjsJSONValue {
 public:
  static TjsJSONPtr<TjsJSONArray> Create();

  int32_t Count() const noexcept { return FCount; }
  TjsJSONValue* Element(int32_t index) const noexcept { return FElements[index]; }
  // Appends `value` (taken over); answers the stored value.
  TjsJSONValue* Add(TjsJSONValuePtr value) { return SetElement(FCount, std::move(value)); }

 private:
  TjsJSONArray() noexcept : TjsJSONValue(TjsJSONValueType::jvtArray) {}
  void Grow(TBlockArena& arena);

  TjsJSONValue** FElements = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;

  friend class TjsJSONValue;
  friend class TjsJSONParserState;
};

// null, undefined, string, number or boolean.
class TjsJSONImmediate : public TjsJSONValue {
 public:
  static TjsJSONPtr<TjsJSONImmediate> CreateString(std::string_view text);
  static TjsJSONPtr<TjsJSONImmediate> CreateNumber(std::string_view text);
  static TjsJSONPtr<TjsJSONImmediate> CreateBoolean(bool value);
  static TjsJSONPtr<TjsJSONImmediate> CreateNull();
  static TjsJSONPtr<TjsJSONImmediate> CreateUndefined();

  // The text of a string or number.
  std::string_view Text() const noexcept { return {FText, FLength}; }
  bool AsBoolean() const noexcept { return FBoolean; }

 private:
  explicit TjsJSONImmediate(TjsJSONValueType type) noexcept : TjsJSONValue(type) {}

  const char* FText = nullptr;
  size_t FLength = 0;

  friend class TjsJSONValue;
  friend class TjsJSONParserState;
};

// Writes JSON text: compact by default, or indented by `indent` blanks per
// level. Names and values must alternate as JSON demands: a name where a
// value is due raises EjsJSONWriterError "Value expected", a value where a
// name is due raises "Name expected".
class TjsJSONWriter {
 public:
  explicit TjsJSONWriter(int indent = 0) : FIndent(indent) {}

  // Member names written in lower case.
  void SetLowerCaseNames(bool value) noexcept { FLowerCaseNames = value; }
  // Characters above U+00FF and control characters as \u escapes (the
  // default); off, text is written as it is except for what JSON demands.
  void SetEscapeNonAscii(bool value) noexcept { FEscapeNonAscii = value; }

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void WriteName(std::string_view name);
  void WriteString(std::string_view text);
  // Writes `text` as it stands.
  void WriteNumber(std::string_view text);
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);
  void WriteNull();

  const std::string& Output() const noexcept { return FOutput; }
  std::string TakeOutput() noexcept { return std::move(FOutput); }
  void Clear() noexcept;

 private:
  enum class TState : uint8_t { wsStart, wsObject, wsObjectMember, wsObjectName, wsArray, wsArrayElement, wsDone };

  void BeforeValue();
  void AfterValue() noexcept;
  void NewLine(size_t depth);

  std::string FOutput;
  std::vector<TState> FStack;
  TState FState = TState::wsStart;
  int FIndent;
  bool FLowerCaseNames = false;
  bool FEscapeNonAscii = true;
};

// Appends `text` as a JSON string in double quotes. With `escapeNonAscii`,
// only U+0020 to U+00FF stay as they are (the quote, "/" and the backslash
// escaped); otherwise only the quote, the backslash and control characters
// are escaped.
void AppendJSONString(std::string& out, std::string_view text, bool escapeNonAscii = true);
