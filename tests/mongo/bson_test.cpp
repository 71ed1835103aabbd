/*
 * Checks the conversion between variants and BSON bytes in both directions against byte strings
 * put together with small helpers such as Doc, El, I32 and Str. Encoding tests set values in a
 * document and compare the bytes; decoding tests feed hand-built bytes and compare kind, value or
 * error. The document tests go the whole way round and also load into documents that already hold
 * values, where embedded documents and enumerators are reused. Error texts come from ErrorOf with
 * the exception's class name in front, so renaming a class changes the expectations too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "helpers/BsonBytes.h"
#include "helpers/MongoTestUtil.h"
#include "helpers/VariantPrint.h"
#include "mongo/bsonTree.h"

using namespace bsonbytes;
using mongotest::ErrorOf;

namespace {

std::string Encode(const IBSONDocumentPtr& doc) { return BsonEncode(doc); }

// The value goes through Set_Item and a full encode, so the result is a complete document with its
// length and end byte, not just the element.
std::string Single(const std::string& key, const TVariant& value) {
  auto doc = NewBSONDocument();
  doc->Set_Item(key, value);
  return Encode(doc);
}

std::string DoubleBytes(double v) {
  int64_t bits;
  std::memcpy(&bits, &v, 8);
  return I64(bits);
}

// Offers no interface the encoder can store, which makes it the object that is refused in
// RefusedValues.
class TDummy : public IInterface {};
// Stands for an object that can save itself. The encoder stores what Save appends as binary data,
// here the three bytes "xyz", and does so although IsDirty says false.
class TDummyPersist : public IInterface, public IPersistStream {
 public:
  bool IsDirty() const override { return false; }
  void Save(std::string& out, bool) override { out += "xyz"; }
  void Load(std::string_view, size_t&) override {}
};

TEST(BsonEncode, EmptyDocumentAndElementOrder) {
  EXPECT_EQ(Encode(NewBSONDocument()), Doc(""));
  // Four bytes of length, which count themselves, and the closing zero make five bytes, the
  // smallest document there is.
  EXPECT_EQ(Hex(Encode(NewBSONDocument())), "05 00 00 00 00");

  auto doc = NewBSONDocument();
  doc->Set_Item("b", TVariant(int32_t(1)));
  doc->Set_Item("a", TVariant(int32_t(2)));
  // Setting a key again changes its value but not its place, so "b" is still encoded before "a".
  doc->Set_Item("b", TVariant(int32_t(3)));
  EXPECT_EQ(Encode(doc), Doc(El(0x10, "b", I32(3)) + El(0x10, "a", I32(2))));
  EXPECT_EQ(doc->Get_Item("a"), TVariant(int32_t(2)));
  // A key that was never set reads as Null, not as Empty. ClearKeepsKeysAndEmbeddedDocuments
  // relies on that difference.
  EXPECT_TRUE(doc->Get_Item("zz").IsNull());
  // The result has one row per key, with the key in column 0 and the value in column 1. The items
  // lie column by column, so with two rows the value of row 0 is at index 0 + 1 * 2 = 2.
  TVariant rows = doc->ToVarArray();
  ASSERT_TRUE(rows.IsArray());
  const TVarArray& a = *rows.RawArray();
  ASSERT_EQ(a.Dimensions(), 2);
  EXPECT_EQ(a.HighBound(0), 1);
  EXPECT_EQ(a.HighBound(1), 1);
  EXPECT_EQ(a.Items[0], TVariant("b"));  // row 0, column 0
  EXPECT_EQ(a.Items[1], TVariant("a"));  // row 1, column 0
  EXPECT_EQ(a.Items[2], TVariant(int32_t(3)));
  EXPECT_EQ(a.Items[3], TVariant(int32_t(2)));
}

TEST(BsonEncode, EveryValueKind) {
  struct Case {
    const char* name;
    TVariant value;
    // An empty string means that the element is left out altogether: a nil reference writes
    // neither key nor null, while a Null value does write an element.
    std::string element;  // expected element bytes under key "k"
  };
  auto obj = BuildBSON({TVariant("x"), TVariant(int32_t(1))});
  // Dates count days from 1899-12-30, and 25569 is 1970-01-01, so 25569.5 is half a day later: 0.5
  // * 86400000 = 43200000 ms. A regex is split at its last slash, which turns /a/b/gi into "a/b"
  // and "gi". In a GUID the first three groups are stored with their bytes reversed and the last
  // eight bytes in the order of the text. Byte arrays become binary data, other arrays become
  // documents with the keys "0", "1" and so on.
  const Case cases[] = {
      {"null", TVariant::Null(), El(0x0A, "k", "")},
      {"smallint", TVariant::OfInteger(varSmallint, -7), El(0x10, "k", I32(-7))},
      {"integer", TVariant(int32_t(123456)), El(0x10, "k", I32(123456))},
      {"shortint", TVariant::OfInteger(varShortInt, -5), El(0x10, "k", I32(-5))},
      {"byte", TVariant::OfInteger(varByte, 200), El(0x10, "k", I32(200))},
      {"word", TVariant::OfInteger(varWord, 60000), El(0x10, "k", I32(60000))},
      {"longword", TVariant::OfInteger(varLongWord, 7), El(0x10, "k", I32(7))},
      {"single", TVariant::OfFloat(varSingle, 1.5), El(0x01, "k", DoubleBytes(1.5))},
      {"double", TVariant(2.25), El(0x01, "k", DoubleBytes(2.25))},
      {"currency", TVariant::OfFloat(varCurrency, 3.5), El(0x01, "k", DoubleBytes(3.5))},
      {"date", TVariant::OfDate(25569.5), El(0x09, "k", I64(43200000))},
      {"date before 1970", TVariant::OfDate(25568.0), El(0x09, "k", I64(-86400000))},
      // 1899-12-29 06:00: before day 0 the fraction counts forward from the day.
      {"date before 1899-12-30", TVariant::OfDate(-1.25), El(0x09, "k", I64((-25569LL - 1) * 86400000 + 21600000))},
      {"string", TVariant("h\xC3\xA9llo"), El(0x02, "k", Str("h\xC3\xA9llo"))},
      {"empty string", TVariant(""), El(0x02, "k", Str(""))},
      {"boolean true", TVariant(true), El(0x08, "k", std::string(1, '\1'))},
      {"boolean false", TVariant(false), El(0x08, "k", std::string(1, '\0'))},
      {"int64", TVariant(int64_t(1) << 40), El(0x12, "k", I64(int64_t(1) << 40))},
      {"document", TVariant(obj), El(0x03, "k", Doc(El(0x10, "x", I32(1))))},
      {"nil reference", TVariant(IInterfacePtr()), ""},
      {"object id", TVariant("ObjectID(\"5F1E0C9A3B7D2E4F6A8C0B1D\")"),
       El(0x07, "k", std::string("\x5f\x1e\x0c\x9a\x3b\x7d\x2e\x4f\x6a\x8c\x0b\x1d", 12))},
      {"object id lookalike stays text", TVariant("ObjectID(\"5F1E0C9A3B7D2E4F6A8C0BZZ\")"),
       El(0x02, "k", Str("ObjectID(\"5F1E0C9A3B7D2E4F6A8C0BZZ\")"))},
      {"guid", TVariant("{00112233-4455-6677-8899-AABBCCDDEEFF}"),
       El(0x05, "k", I32(16) + std::string(1, '\4') +
                         std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16))},
      {"javascript", TVariant(std::string(bsonJavaScriptCodeTag) + "return 1;"), El(0x0D, "k", Str("return 1;"))},
      {"regex", TVariant(std::string(bsonRegExTag) + "/ab/i"), El(0x0B, "k", CStr("ab") + CStr("i"))},
      {"regex with slash", TVariant(std::string(bsonRegExTag) + "/a/b/gi"), El(0x0B, "k", CStr("a/b") + CStr("gi"))},
      {"regex without slashes", TVariant(std::string(bsonRegExTag) + "ab"), El(0x0B, "k", CStr("ab") + CStr(""))},
      {"int array", VarArrayOf(varInteger, {TVariant(int32_t(1)), TVariant(int32_t(2))}),
       El(0x04, "k", Doc(El(0x10, "0", I32(1)) + El(0x10, "1", I32(2))))},
      {"array with null", VarArrayOf(varVariant, {TVariant::Null(), TVariant("s")}),
       El(0x04, "k", Doc(El(0x0A, "0", "") + El(0x02, "1", Str("s"))))},
      {"nested arrays", VarArrayOf(varVariant, {VarArrayOf(varVariant, {TVariant(int32_t(1))}), TVariant(obj)}),
       El(0x04, "k", Doc(El(0x04, "0", Doc(El(0x10, "0", I32(1)))) + El(0x03, "1", Doc(El(0x10, "x", I32(1))))))},
      {"byte array", VarArrayOfBytes(std::string("\x01\x00\xff", 3)),
       El(0x05, "k", I32(3) + std::string(1, '\0') + std::string("\x01\x00\xff", 3))},
      {"stream", TVariant(std::make_shared<TStringStream>("abc")),
       El(0x05, "k", I32(3) + std::string(1, '\0') + "abc")},
      {"persistable object", TVariant(std::make_shared<TDummyPersist>()),
       El(0x05, "k", I32(3) + std::string(1, '\0') + "xyz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are turned into hex so that a mismatch can be read in the test output, zero bytes
    // included.
    EXPECT_EQ(Hex(Single("k", c.value)), Hex(Doc(c.element)));
  }
}

TEST(BsonEncode, RefusedValues) {
  struct Case {
    const char* name;
    TVariant value;
    std::string error;
  };
  // Two entries in Bounds make the array two-dimensional. The refusal rests on that, so a single
  // item is enough.
  auto multi = std::make_shared<TVarArray>();
  multi->Bounds = {{0, 1}, {0, 1}};
  multi->Items = {TVariant(int32_t(1))};
  // The key in a message is the innermost one: the empty value inside an array is reported under
  // its index "1" and not under "k". Dates have to be checked before they become integers, since
  // converting a NaN or an oversized double to int64 is undefined in C++. Text in the shape of a
  // GUID with a wrong digit is an error, whereas a wrong object id is stored as plain text.
  const Case cases[] = {
      {"empty", TVariant(), "EBSONException: Unsupported variant type 0000 \"k\""},
      {"error kind", TVariant::OfKind(varError), "EBSONException: Unsupported variant type 000A \"k\""},
      {"uint64 kind", TVariant::OfKind(varUInt64), "EBSONException: Unsupported variant type 0015 \"k\""},
      {"empty inside array", VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant()}),
       "EBSONException: Unsupported variant type 0000 \"1\""},
      {"by reference", TVariant::ByRef(varInteger), "EInvalidOperation: VarByRef: not implemented"},
      {"two dimensions", TVariant(multi), "EInvalidOperation: VarArray: multi-dimensional arrays not supported"},
      {"other object", TVariant(std::make_shared<TDummy>()),
       "EBSONException: No supported interface found on object \"k\""},
      {"date not a number", TVariant::OfDate(std::nan("")), "EBSONException: Date value out of range \"k\""},
      {"date beyond int64 milliseconds", TVariant::OfDate(1e300), "EBSONException: Date value out of range \"k\""},
      {"date before int64 milliseconds", TVariant::OfDate(-1e300), "EBSONException: Date value out of range \"k\""},
      {"bad guid", TVariant("{0011223X-4455-6677-8899-AABBCCDDEEFF}"),
       "EBSONException: '{0011223X-4455-6677-8899-AABBCCDDEEFF}' is not a valid GUID value (key \"k\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { Single("k", c.value); }), c.error);
  }
  // BSON keys end at the first zero byte, so a key with a zero inside would be read back cut short
  // and shift the bytes after it. The message shows the part before the zero.
  EXPECT_EQ(ErrorOf([&] { Single(std::string("a\0b", 3), TVariant(int32_t(1))); }),
            "EBSONException: BSON key contains a zero character: \"a\"");
}

TEST(BsonDecode, EveryElementType) {
  struct Case {
    const char* name;
    std::string element;  // under key "k"
    TVarType kind;
    TVariant value;  // compared when not Empty
  };
  // Decoding is not a plain mirror of encoding. A symbol becomes ordinary text, a timestamp
  // becomes an int64, the old UUID subtype 3 gives the same GUID text form as subtype 4, and a
  // nonzero boolean byte such as 2 is true. Arrays of int32 come back as integer arrays, while
  // mixed and empty ones hold variants. In [1,[2]] the outer array therefore holds variants and
  // the inner one integers.
  const Case cases[] = {
      {"double", El(0x01, "k", DoubleBytes(-0.5)), varDouble, TVariant(-0.5)},
      {"string", El(0x02, "k", Str("\xC3\xA9t\xC3\xA9")), varOleStr, TVariant("\xC3\xA9t\xC3\xA9")},
      {"empty string", El(0x02, "k", I32(1) + std::string(1, '\0')), varOleStr, TVariant("")},
      {"object id", El(0x07, "k", std::string("\x5f\x1e\x0c\x9a\x3b\x7d\x2e\x4f\x6a\x8c\x0b\x1d", 12)), varOleStr,
       TVariant("ObjectID(\"5f1e0c9a3b7d2e4f6a8c0b1d\")")},
      {"boolean", El(0x08, "k", std::string(1, '\2')), varBoolean, TVariant(true)},
      {"date", El(0x09, "k", I64(43200000)), varDate, TVariant::OfDate(25569.5)},
      {"null", El(0x0A, "k", ""), varNull, TVariant::Null()},
      {"date before 1899-12-30", El(0x09, "k", I64((-25569LL - 1) * 86400000 + 21600000)), varDate,
       TVariant::OfDate(-1.25)},
      {"regex", El(0x0B, "k", CStr("ab") + CStr("i")), varOleStr, TVariant(std::string(bsonRegExTag) + "/ab/i")},
      {"javascript", El(0x0D, "k", Str("f()")), varOleStr, TVariant(std::string(bsonJavaScriptCodeTag) + "f()")},
      {"symbol", El(0x0E, "k", Str("sym")), varOleStr, TVariant("sym")},
      {"int32", El(0x10, "k", I32(-9)), varInteger, TVariant(int32_t(-9))},
      {"timestamp", El(0x11, "k", I64(0x0000000500000007)), varInt64, TVariant(int64_t(0x0000000500000007))},
      {"int64", El(0x12, "k", I64(-(int64_t(1) << 50))), varInt64, TVariant(-(int64_t(1) << 50))},
      {"uuid", El(0x05, "k", I32(16) + std::string(1, '\4') +
                                 std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16)),
       varOleStr, TVariant("{00112233-4455-6677-8899-AABBCCDDEEFF}")},
      {"old uuid", El(0x05, "k", I32(16) + std::string(1, '\3') + std::string(16, '\0')), varOleStr,
       TVariant("{00000000-0000-0000-0000-000000000000}")},
      {"binary", El(0x05, "k", I32(2) + std::string(1, '\0') + "hi"), varArray | varByte, VarArrayOfBytes("hi")},
      {"binary subtype 6", El(0x05, "k", I32(1) + std::string(1, '\6') + "z"), varArray | varByte,
       VarArrayOfBytes("z")},
      {"int array", El(0x04, "k", Doc(El(0x10, "0", I32(1)) + El(0x10, "1", I32(2)))), varArray | varInteger,
       VarArrayOf(varInteger, {TVariant(int32_t(1)), TVariant(int32_t(2))})},
      {"mixed array", El(0x04, "k", Doc(El(0x10, "0", I32(1)) + El(0x02, "1", Str("x")))), varArray | varVariant,
       VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant("x")})},
      {"empty array", El(0x04, "k", Doc("")), varArray | varVariant, VarArrayOf(varVariant, {})},
      {"nested array", El(0x04, "k", Doc(El(0x10, "0", I32(1)) + El(0x04, "1", Doc(El(0x10, "0", I32(2)))))),
       varArray | varVariant,
       VarArrayOf(varVariant, {TVariant(int32_t(1)), VarArrayOf(varInteger, {TVariant(int32_t(2))})})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = BsonDecode(Doc(c.element));
    const TVariant& v = doc->Get_Item("k");
    // The kind is checked apart from the value, so a number that arrives in the wrong integer type
    // is noticed by its kind.
    EXPECT_EQ(v.VarType(), c.kind);
    EXPECT_EQ(v, c.value);
  }
}

TEST(BsonDecode, ExtremeDatesEncodeBackUnchanged) {
  // A double has 53 significant bits, too few for INT64_MAX, so a day number alone could not bring
  // back such a millisecond count. The bytes still have to come out unchanged.
  for (int64_t ms : {INT64_MAX, INT64_MIN, int64_t(253402300800000LL), int64_t(-62135596800000LL), int64_t(0)}) {
    SCOPED_TRACE(ms);
    std::string bytes = Doc(El(0x09, "d", I64(ms)));
    EXPECT_EQ(Hex(Encode(BsonDecode(bytes))), Hex(bytes));
  }
}

TEST(BsonDecode, MalformedInputRaisesNamedErrors) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // Twelve bytes: four of length, one of type, two for the key "a" with its zero, four of value
  // and the closing zero. The cases on wrong lengths and the truncated one are made from it.
  std::string good = Doc(El(0x10, "a", I32(1)));
  // Offsets are hexadecimal and point at the type byte of the element. The first element follows
  // the length, at 4. A second one behind an int32 element with a one-letter key starts at 4 + 7 =
  // 11, which is 0B. The same number comes up for the first array item: 4, then 3 for type and key
  // "a", then 4 for the inner length.
  const Case cases[] = {
      {"unknown type 13", Doc(El(0x10, "a", I32(1)) + El(0x13, "d", std::string(16, '\0'))),
       "EBSONException: Unknown BSON element type 13 at offset 0000000B"},
      {"undefined", Doc(El(0x06, "u", "")), "EBSONException: Unknown BSON element type 06 at offset 00000004"},
      {"string terminator", Doc(El(0x02, "s", I32(2) + "ab")),
       "EBSONException: BSON string incorrectly terminated at offset 00000004"},
      {"binary subtype", Doc(El(0x05, "b", I32(0) + std::string(1, '\x07'))),
       "EBSONException: Unknown BSON binary type 07 at offset 00000004"},
      {"uuid length", Doc(El(0x05, "b", I32(2) + std::string(1, '\4') + "ab")),
       "EBSONException: Unexpected UUID length (2) at offset 00000004"},
      {"function binary", Doc(El(0x05, "b", I32(0) + std::string(1, '\1'))), "EInvalidOperation: Not Implemented"},
      {"code with scope", Doc(El(0x0F, "c", I32(0))), "EInvalidOperation: Not Implemented"},
      {"array index", Doc(El(0x04, "a", Doc(El(0x10, "1", I32(1))))),
       "EBSONException: Unexpected BSON array index key: \"1\"<>\"0\" at offset 0000000B"},
      {"array longer than declared", Doc(El(0x04, "a", I32(5) + El(0x10, "0", I32(1)) + std::string(1, '\0'))),
       "EBSONException: More BSON array data than declared at offset 00000004"},
      {"length too short", I32(9) + good.substr(4), "EBSONException: More BSON data than declared"},
      {"length too long", I32(static_cast<int32_t>(good.size() + 3)) + good.substr(4) + "\0\0\0",
       "EBSONException: Less BSON data than declared"},
      {"truncated", good.substr(0, good.size() - 2), "EBSONException: Unexpected end of stream"},
      {"empty", "", "EBSONException: Unexpected end of stream"},
      {"tiny length", I32(3) + std::string(1, '\0'), "EBSONException: More BSON data than declared"},
      {"negative string length", Doc(El(0x02, "s", I32(-5) + "\0")),
       "EBSONException: Invalid BSON string length at offset 00000004"},
      {"key without end", I32(12) + "\x10" "abcdefg", "EBSONException: Unexpected end of stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf([&] { BsonDecode(c.bytes); }), c.error);
  }
}

TEST(BsonDecode, DamagedBytesNeverCrash) {
  // In the builder's list "[" opens a document under the key before it and "]" closes it, so "d"
  // holds {x: 1.5}. The sample mixes text, a number, a nested document and an array, so cuts and
  // damage hit different decoders.
  auto doc = BuildBSON({TVariant("s"), TVariant("text"), TVariant("n"), TVariant(int32_t(5)), TVariant("d"),
                        TVariant("["), TVariant("x"), TVariant(1.5), TVariant("]"), TVariant("a"),
                        VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant("two")})});
  std::string bytes = Encode(doc);
  // Every proper prefix has to be refused, from the empty one up to the one that lacks just the
  // last byte.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(BsonDecode(bytes.substr(0, cut)), Exception);
  }
  // The fixed seed makes the damage the same on each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = bytes;
    for (int k = 0; k < 3; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());
    // Three random bytes may leave the data readable, so a successful decode is fine, and so is an
    // Exception. Another exception type would escape the handler and fail the test.
    try {
      BsonDecode(damaged);
    } catch (const Exception&) {
    }
  }
}

TEST(BsonDocument, RoundTripAndReload) {
  auto inner = BuildBSON({TVariant("x"), TVariant(int32_t(1)), TVariant("y"), TVariant("z")});
  auto doc = NewBSONDocument();
  doc->Set_Item("s", TVariant("text"));
  doc->Set_Item("i", TVariant(int32_t(-3)));
  // Too large for 32 bits, so this value covers the int64 element.
  doc->Set_Item("l", TVariant(int64_t(9000000000)));
  doc->Set_Item("f", TVariant(0.1));
  doc->Set_Item("b", TVariant(false));
  doc->Set_Item("n", TVariant::Null());
  doc->Set_Item("d", TVariant::OfDate(43891.25));
  doc->Set_Item("o", TVariant(inner));
  doc->Set_Item("a", VarArrayOf(varVariant, {TVariant("x"), TVariant(inner), TVariant::Null()}));
  doc->Set_Item("re", TVariant(std::string(bsonRegExTag) + "/ab/i"));
  doc->Set_Item("g", TVariant("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  std::string bytes = Encode(doc);
  auto back = BsonDecode(bytes);
  EXPECT_EQ(Encode(back), bytes);
  EXPECT_EQ(back->Get_Item("re"), TVariant(std::string(bsonRegExTag) + "/ab/i"));

  // Reloading: keys of the earlier load drop out, embedded documents are reused.
  auto target = BsonDecode(bytes);
  // The pointer is kept to show further down that the reload fills this very document and does not
  // put a new one in its place.
  auto embedded = target->Get_Item("o").As<IBSONDocument>();
  size_t pos = 0;
  // pos is where reading starts in the buffer and is moved on by Load, so it has to be set before
  // each call.
  target->Load(Doc(El(0x03, "o", Doc(El(0x10, "x", I32(2)))) + El(0x10, "i", I32(4))), pos);
  EXPECT_TRUE(target->Get_Item("s").IsNull());
  // Dropped keys do not count, although the document had eleven before the reload.
  EXPECT_EQ(target->Count(), 2u);
  EXPECT_EQ(target->Get_Item("o").As<IBSONDocument>(), embedded);
  EXPECT_EQ(embedded->Get_Item("x"), TVariant(int32_t(2)));
  EXPECT_TRUE(embedded->Get_Item("y").IsNull());
  // The new bytes hold "o" before "i", yet "i" is encoded first: keys that survive a reload keep
  // the place they got earlier.
  EXPECT_EQ(Hex(Encode(target)), Hex(Doc(El(0x10, "i", I32(4)) + El(0x03, "o", Doc(El(0x10, "x", I32(2)))))));
}

TEST(BsonDocument, ClearKeepsKeysAndEmbeddedDocuments) {
  auto inner = BuildBSON({TVariant("x"), TVariant(int32_t(1))});
  auto doc = BuildBSON({TVariant("a"), TVariant("v"), TVariant("o"), TVariant(inner)});
  EXPECT_TRUE(doc->IsDirty());
  doc->Clear();
  EXPECT_FALSE(doc->IsDirty());
  // The key is still known but its value is Empty, unlike a missing key, which reads as Null.
  // Empty is also what makes the encoder refuse the document until the value is set again.
  EXPECT_TRUE(doc->Get_Item("a").IsEmpty());
  EXPECT_EQ(doc->Get_Item("o").As<IBSONDocument>(), inner);
  // Clear reaches into embedded documents and empties them in place, so others who hold the same
  // pointer see their values vanish as well.
  EXPECT_TRUE(inner->Get_Item("x").IsEmpty());
  // A cleared value that is not set again cannot be saved.
  EXPECT_THROW(Encode(doc), EBSONException);
  doc->Set_Item("a", TVariant("w"));
  // Filling the embedded document through its own pointer is enough; "o" need not be set again in
  // the outer one.
  inner->Set_Item("x", TVariant(int32_t(5)));
  EXPECT_EQ(Encode(doc), Doc(El(0x02, "a", Str("w")) + El(0x03, "o", Doc(El(0x10, "x", I32(5))))));
}

TEST(BsonDocument, ManyKeysAreFoundThroughTheIndex) {
  auto doc = NewBSONDocument();
  // 7 and 100 have no common divisor, so i * 7 % 100 gives a hundred different keys in a scattered
  // order.
  for (int i = 99; i >= 0; --i) doc->Set_Item("key" + std::to_string(i * 7 % 100), TVariant(int32_t(i)));
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(doc->Get_Item("key" + std::to_string(i * 7 % 100)), TVariant(int32_t(i)));
  std::string_view key;
  const TVariant* value;
  // Slots follow the order of first setting. The loop began with i = 99, and 99 * 7 = 693, so slot
  // 0 holds "key93".
  ASSERT_TRUE(doc->Slot(0, key, value));
  EXPECT_EQ(key, "key" + std::to_string(99 * 7 % 100));
}

TEST(BsonDocument, KeyLookupAcrossTheIndexThreshold) {
  // Sizes around the point where a document starts its hash index, keys set
  // in a scrambled order, set again, reloaded and looked up after a reload
  // that drops some of them.
  for (int n : {1, 31, 32, 33, 64, 65, 1000}) {
    SCOPED_TRACE(n);
    auto doc = NewBSONDocument();
    std::vector<std::string> order;
    // 7919 is a prime larger than every n here, so the numbers 0 to n - 1 come up once each. With
    // n = 31 the order begins k0, k14, k28, k11.
    for (int i = 0; i < n; ++i) order.push_back("k" + std::to_string((i * 7919) % n));
    for (int i = 0; i < n; ++i) doc->Set_Item(order[i], TVariant(int32_t(i)));
    // The second pass stores i + 1 instead of i, so a lookup that still found the first value
    // would be noticed, and the count must not grow.
    for (int i = 0; i < n; ++i) doc->Set_Item(order[i], TVariant(int32_t(i + 1)));
    EXPECT_EQ(doc->Count(), size_t(n));
    for (int i = n - 1; i >= 0; --i) ASSERT_EQ(doc->Get_Item(order[i]), TVariant(int32_t(i + 1)));
    EXPECT_TRUE(doc->Get_Item("k" + std::to_string(n)).IsNull());
    // Element order is the order of first setting.
    std::string_view key;
    const TVariant* value;
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(doc->Slot(size_t(i), key, value));
      ASSERT_EQ(key, order[i]);
    }
    // A reload with the even keys only, in reverse order, into the same document.
    auto evens = NewBSONDocument();
    // Counting starts at the last position and goes down in steps of two. With n = 64 that keeps
    // 63, 61 down to 1; with n = 33 it keeps 32, 30 down to 0.
    for (int i = n - 1; i >= 0; i -= 2) evens->Set_Item(order[i], TVariant(int32_t(-i)));
    size_t pos = 0;
    doc->Load(BsonEncode(evens), pos);
    for (int i = 0; i < n; ++i) {
      // Repeats the choice made above: a position was kept when its distance from the last one is
      // even. The dropped ones must read as Null, even though the document knew them before.
      const bool kept = (n - 1 - i) % 2 == 0;
      ASSERT_EQ(doc->Get_Item(order[i]), kept ? TVariant(int32_t(-i)) : TVariant::Null()) << order[i];
    }
    // Encoding, decoding and encoding again must give the same bytes, which also shows that the
    // dropped keys left nothing behind in the output.
    EXPECT_EQ(BsonEncode(BsonDecode(BsonEncode(doc))), BsonEncode(doc));
  }
}

TEST(BsonDocument, EnumeratedDocumentsRoundTrip) {
  auto a = BuildBSON({TVariant("x"), TVariant(int32_t(1))});
  auto b = BuildBSON({TVariant("y"), TVariant("two"), TVariant("o"), TVariant("["), TVariant("z"), TVariant(true),
                      TVariant("]")});
  struct Case {
    const char* name;
    std::vector<IBSONDocumentPtr> documents;
    std::string items;  // the array's elements as encoded
  } cases[] = {
      {"none", {}, ""},
      {"one", {a}, El(0x03, "0", Doc(El(0x10, "x", I32(1))))},
      {"three", {a, b, NewBSONDocument()},
       El(0x03, "0", Doc(El(0x10, "x", I32(1)))) +
           El(0x03, "1", Doc(El(0x02, "y", Str("two")) + El(0x03, "o", Doc(El(0x08, "z", std::string(1, '\1')))))) +
           El(0x03, "2", Doc(""))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto list = std::make_shared<TBSONDocumentEnumerator>(c.documents);
    auto doc = NewBSONDocument();
    doc->Set_Item("before", TVariant(int32_t(7)));
    // An enumerator is written as an array of documents with the indexes as keys; one without
    // documents gives an empty array, not a missing element.
    doc->Set_Item("docs", TVariant(list));
    doc->Set_Item("after", TVariant("end"));
    const std::string expected =
        Doc(El(0x10, "before", I32(7)) + El(0x04, "docs", Doc(c.items)) + El(0x02, "after", Str("end")));
    EXPECT_EQ(Hex(Encode(doc)), Hex(expected));
    // Saving again enumerates again from the first document.
    EXPECT_EQ(Hex(Encode(doc)), Hex(expected));

    // Loading into a document whose key holds an enumerator hands it the
    // documents one by one; the enumerator forgets what it held before.
    auto sink = std::make_shared<TBSONDocumentEnumerator>(std::vector<IBSONDocumentPtr>{b, b, b, b});
    auto target = NewBSONDocument();
    // The value does not matter here, the place does: "before" has to be set ahead of "docs" so
    // that the target encodes in the expected order at the end. "after" is not known yet and is
    // appended by the load.
    target->Set_Item("before", TVariant::Null());
    target->Set_Item("docs", TVariant(sink));
    size_t pos = 0;
    target->Load(expected, pos);
    // Load leaves the position right behind the document, so a caller could read on from there.
    EXPECT_EQ(pos, expected.size());
    EXPECT_EQ(target->Get_Item("docs").As<IBSONDocumentEnumerator>(), sink);
    EXPECT_EQ(target->Get_Item("before"), TVariant(int32_t(7)));
    // The count is asserted because the loop below uses it as an index. It also shows that the
    // four documents the enumerator was created with are gone.
    ASSERT_EQ(sink->Documents().size(), c.documents.size());
    for (size_t i = 0; i < c.documents.size(); ++i)
      EXPECT_EQ(Encode(sink->Documents()[i]), Encode(c.documents[i])) << i;
    EXPECT_EQ(Hex(Encode(target)), Hex(expected));

    // Without an enumerator under the key the array is an ordinary value.
    auto plain = BsonDecode(expected);
    EXPECT_TRUE(plain->Get_Item("docs").IsArray());
    EXPECT_EQ(Hex(Encode(plain)), Hex(expected));
  }
}

TEST(BsonDocument, EnumeratorRefusesWhatIsNoDocument) {
  struct Case {
    const char* name;
    // The elements begin at 14, which is 0E: four bytes of length, one of type, five for "docs"
    // with its zero and four of inner length. An empty document under "0" takes eight bytes, so
    // the second item starts at 22, or 16 in hex.
    std::string array;  // elements of the array under "docs"
    std::string error;
  } cases[] = {
      {"number", El(0x10, "0", I32(1)),
       "EBSONException: BSON array \"docs\" holds a value that is no document at offset 0000000E"},
      {"nested array", El(0x04, "0", Doc("")),
       "EBSONException: BSON array \"docs\" holds a value that is no document at offset 0000000E"},
      {"second item", El(0x03, "0", Doc("")) + El(0x02, "1", Str("x")),
       "EBSONException: BSON array \"docs\" holds a value that is no document at offset 00000016"},
      {"index", El(0x03, "1", Doc("")),
       "EBSONException: Unexpected BSON array index key: \"1\"<>\"0\" at offset 0000000E"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto target = NewBSONDocument();
    // An enumerator under the key, even one without documents, is what makes Load expect
    // documents; in a fresh document these numbers and nested arrays would be ordinary values.
    target->Set_Item("docs", TVariant(std::make_shared<TBSONDocumentEnumerator>()));
    size_t pos = 0;
    EXPECT_EQ(ErrorOf([&] { target->Load(Doc(El(0x04, "docs", Doc(c.array))), pos); }), c.error);
  }
  auto doc = NewBSONDocument();
  // The first document is valid, so the error has to name index 1 and not just the key.
  auto list = std::make_shared<TBSONDocumentEnumerator>(std::vector<IBSONDocumentPtr>{NewBSONDocument(), nullptr});
  doc->Set_Item("docs", TVariant(list));
  EXPECT_EQ(ErrorOf([&] { Encode(doc); }), "EBSONException: Enumerated document missing at \"docs\" index 1");
}

TEST(BsonBuilder, NestedDocumentsAndErrors) {
  auto doc = BuildBSON({TVariant("a"), TVariant(int32_t(1)), TVariant("sub"), TVariant("["), TVariant("b"),
                        TVariant(true), TVariant("]"), TVariant("c"), TVariant("x")});
  EXPECT_EQ(Encode(doc), Doc(El(0x10, "a", I32(1)) + El(0x03, "sub", Doc(El(0x08, "b", std::string(1, '\1')))) +
                             El(0x02, "c", Str("x"))));
  // A "[" where a key is due has nothing to name the embedded document. The index in the message
  // is the position in the list, counted from 0.
  EXPECT_EQ(ErrorOf([] { BuildBSON({TVariant("a"), TVariant(int32_t(1)), TVariant("[")}); }),
            "Exception: BSON builder: embedded document needs key at index 2");
  EXPECT_EQ(ErrorOf([] { BuildBSON({TVariant("a")}); }), "Exception: BSON builder: last key is missing value");
}

TEST(BsonDocument, DeepNestingIsRefusedNotCrashed) {
  auto root = NewBSONDocument();
  auto cur = root;
  // The chain is taken well past MaxDepth, so the test follows a change of that limit and does not
  // depend on the exact level at which encoding gives up.
  for (int i = 0; i < TBSONDocument::MaxDepth + 10; ++i) {
    auto next = NewBSONDocument();
    cur->Set_Item("d", TVariant(next));
    cur = next;
  }
  EXPECT_THROW(Encode(root), EBSONException);
  std::string bytes = Doc("");
  // Wraps the bytes from the inside out. Each level adds eight bytes, so 300 levels make 5 + 300 *
  // 8 = 2405: a small input can nest deeply, which is why the decoder needs a limit of its own and
  // cannot go by size. The 300 is fixed, so raising the limit may call for more levels here.
  for (int i = 0; i < 300; ++i) bytes = Doc(El(0x03, "d", bytes));
  EXPECT_THROW(BsonDecode(bytes), EBSONException);
}

}  // namespace
