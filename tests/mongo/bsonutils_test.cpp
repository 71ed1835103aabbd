/*
 * Checks the conversion between JSON text, BSON documents held as variants, and BSON wire bytes.
 * Most tests walk a table: a row's text or value goes through JsonToBson or BsonToJson, and the
 * result or the error text is compared exactly. Where the byte form matters, BsonEncode output is
 * set against bytes built by hand, or such bytes are fed to BsonDecode. The tests share no
 * documents, but the locale is process-wide, so the test that changes it has to set it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "core/UConvertUtil.h"
#include "core/UDateTimeUtil.h"
#include "helpers/BsonBytes.h"
#include "helpers/MongoTestUtil.h"
#include "helpers/VariantPrint.h"
#include "mongo/bsonUtils.h"

using mongotest::ErrorOf;

namespace {

// The limits follow the written digits: 2147483647 is an int32, while -2147483648 comes out as
// int64 although 32 bits could hold it. 9223372036854775808 is one past INT64_MAX and becomes a
// double. The first item settles an array's kind: [5000000000, 1] stays an int64 array because the
// 1 can be widened, while [1, 5000000000] falls back to variants. A trailing comma adds no item,
// and the +08:00 of an ISODate does not shift the stored time.
TEST(JsonToBson, ValueKindsOfTheDialect) {
  struct Case {
    const char* text;
    TVarType kind;
    TVariant value;
  };
  const Case cases[] = {
      {"{ a : 1 }", varInteger, TVariant(int32_t(1))},
      {"{ a: 2147483648 }", varInt64, TVariant(int64_t(2147483648LL))},
      {"{ a: 2147483647 }", varInteger, TVariant(int32_t(2147483647))},
      {"{ a: -5 }", varInteger, TVariant(int32_t(-5))},
      {"{ a: -2147483648 }", varInt64, TVariant(int64_t(-2147483648LL))},
      {"{ a: -9223372036854775808 }", varInt64, TVariant(INT64_MIN)},
      {"{ a: 9223372036854775808 }", varDouble, TVariant(9223372036854775808.0)},
      {"{ a: 1.5e3 }", varDouble, TVariant(1500.0)},
      {"{ a: -0.25 }", varDouble, TVariant(-0.25)},
      {"{ a: 2E-2 }", varDouble, TVariant(0.02)},
      {"{\"a\":\"x\\\"y\\\\z\\/\\b\\f\\n\\r\\t\"}", varOleStr, TVariant("x\"y\\z/\b\f\n\r\t")},
      {"{ a: \"\\u00e9\\u20AC\\ud83d\\ude00\" }", varOleStr, TVariant("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")},
      {"{ a: \"ends with backslash\\\\\" }", varOleStr, TVariant("ends with backslash\\")},
      {"{ a: \"lone \\ud800 surrogate\" }", varOleStr, TVariant("lone \xEF\xBF\xBD surrogate")},
      {"{ a: true }", varBoolean, TVariant(true)},
      {"{ a: false }", varBoolean, TVariant(false)},
      {"{ a: null }", varNull, TVariant::Null()},
      {"{ a: [1, 2] }", varArray | varInteger, VarArrayOf(varInteger, {TVariant(int32_t(1)), TVariant(int32_t(2))})},
      {"{ a: [1, 2.5] }", varArray | varVariant, VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant(2.5)})},
      {"{ a: [5000000000, 1] }", varArray | varInt64,
       VarArrayOf(varInt64, {TVariant(int64_t(5000000000LL)), TVariant(int64_t(1))})},
      {"{ a: [1, 5000000000] }", varArray | varVariant,
       VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant(int64_t(5000000000LL))})},
      {"{ a: [\"x\", \"y\"] }", varArray | varOleStr, VarArrayOf(varOleStr, {TVariant("x"), TVariant("y")})},
      {"{ a: [[1], [2]] }", varArray | varVariant,
       VarArrayOf(varVariant, {VarArrayOf(varInteger, {TVariant(int32_t(1))}),
                               VarArrayOf(varInteger, {TVariant(int32_t(2))})})},
      {"{ a: [] }", varArray | varVariant, VarArrayOf(varVariant, {})},
      {"{ a: [null, 1,] }", varArray | varVariant, VarArrayOf(varVariant, {TVariant::Null(), TVariant(int32_t(1))})},
      {"{ a: ISODate(\"2020-01-31T00:00:00Z\") }", varDate, TVariant::OfDate(EncodeDate(2020, 1, 31))},
      {"{ a: ISODate(\"2018-03-05T14:07:09.123+08:00\") }", varDate,
       TVariant::OfDate(EncodeDate(2018, 3, 5) + EncodeTime(14, 7, 9, 123))},
      {"{ a: new Date(2020, 1, 31) }", varDate, TVariant::OfDate(DateArgsToDateTime("2020, 1, 31"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    IBSONDocumentPtr doc;
    // A throw has to end the test here, because doc would still be null and the next lines
    // dereference it.
    ASSERT_NO_THROW(doc = JsonToBson(c.text));
    EXPECT_EQ(doc->Get_Item("a").VarType(), c.kind);
    EXPECT_EQ(doc->Get_Item("a"), c.value);
  }
  auto command = JsonToBson("{ listDatabases: 1 }");
  EXPECT_EQ(command->Count(), 1u);
  EXPECT_EQ(command->Get_Item("listDatabases"), TVariant(int32_t(1)));
}

// On the wire a BSON array is a document whose keys are "0", "1" and so on, hence the nested Doc
// calls. Type 0x04 marks an array, 0x10 an int32 and 0x12 an int64. In the first text 5000000000
// makes the array int64, so 1 and -2 take eight bytes each as well.
TEST(JsonToBson, ArrayItemsTakeTheArrayKindOnTheWire) {
  using namespace bsonbytes;
  // An int32 item of an int64 array is sent as int64, like its neighbours.
  EXPECT_EQ(Hex(BsonEncode(JsonToBson("{a: [5000000000, 1, -2]}"))),
            Hex(Doc(El(0x04, "a", Doc(El(0x12, "0", I64(5000000000LL)) + El(0x12, "1", I64(1)) +
                                      El(0x12, "2", I64(-2)))))));
  // Mixed arrays keep each item's own kind.
  EXPECT_EQ(Hex(BsonEncode(JsonToBson("{a: [1, 5000000000]}"))),
            Hex(Doc(El(0x04, "a", Doc(El(0x10, "0", I32(1)) + El(0x12, "1", I64(5000000000LL)))))));
}

TEST(JsonToBson, EmbeddedDocumentsAndFillingAnExistingDocument) {
  auto doc = JsonToBson("{a:{b:{c:1}},arr:[{x:1},{y:[true]}],\"q k\":2}");
  auto a = doc->Get_Item("a").As<IBSONDocument>();
  ASSERT_TRUE(a);
  auto b = a->Get_Item("b").As<IBSONDocument>();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Get_Item("c"), TVariant(int32_t(1)));
  const TVariant& arr = doc->Get_Item("arr");
  // An array holding nothing but documents gets the interface kind, not varVariant, so its items
  // are reached through As.
  EXPECT_EQ(arr.VarType(), varArray | varUnknown);
  ASSERT_EQ(arr.RawArray()->Items.size(), 2u);
  EXPECT_EQ(arr.RawArray()->Items[1].As<IBSONDocument>()->Get_Item("y"), VarArrayOf(varBoolean, {TVariant(true)}));
  EXPECT_EQ(doc->Get_Item("q k"), TVariant(int32_t(2)));

  // Filling keeps the keys the text does not name, also inside embedded documents.
  auto target = JsonToBson("{keep: 1, sub: {old: 1, x: 0}}");
  // Taken before the fill so that the pointer can be compared afterwards: the embedded document
  // must be updated in place, since callers may already hold it. The target ends as keep 1, sub
  // with old 1 and x 5, and add "y".
  auto sub = target->Get_Item("sub").As<IBSONDocument>();
  JsonIntoBson("{ sub: { x: 5 }, add: \"y\" }", target);
  EXPECT_EQ(target->Get_Item("keep"), TVariant(int32_t(1)));
  EXPECT_EQ(target->Get_Item("add"), TVariant("y"));
  EXPECT_EQ(target->Get_Item("sub").As<IBSONDocument>(), sub);
  EXPECT_EQ(sub->Get_Item("old"), TVariant(int32_t(1)));
  EXPECT_EQ(sub->Get_Item("x"), TVariant(int32_t(5)));
}

// The number after # is the 1-based position of the character between the arrows, with up to eight
// characters of context on each side. The leading dots appear once eight characters precede it,
// even if none is dropped, and a cut at the end is not marked. Positions count characters, not
// bytes: in the last row b is #9, although the two accented letters take four bytes. When the text
// ends too early, the position is one past the end and nothing stands between the arrows.
TEST(JsonToBson, ErrorTextsWithPositionContext) {
  struct Case {
    const char* text;
    std::string error;
  };
  const Case cases[] = {
      {"[1]", "JSON doesn't define an object, \"{\" expected.\r\n(#1)\" >>> [ <<< 1]\""},
      {"", "JSON doesn't define an object, \"{\" expected.\r\n(#1)\" >>>  <<< \""},
      {"{a 1}", "JSON key, value not separated by colon\r\n(#4)\"{a  >>> 1 <<< }\""},
      {"{a:1 b:2}", "JSON element not delimited by comma\r\n(#6)\"{a:1  >>> b <<< :2}\""},
      {"{a:\"x\\q\"}", "JSON Unknown escape sequence\r\n(#7)\"{a:\"x\\ >>> q <<< \"}\""},
      {"{a:\"\\u12-4\"}", "JSON Invalid espace sequence\r\n(#9)\"...{a:\"\\u12 >>> - <<< 4\"}\""},
      {"{a:ISOdate(\"x\")}", "JSON ISODate misspelled\r\n(#7)\"{a:ISO >>> d <<< ate(\"x\")\""},
      {"{a:nul}", "JSON null misspelled\r\n(#7)\"{a:nul >>> } <<< \""},
      {"{a:new Dte(1)}", "JSON Date misspelled\r\n(#9)\"...{a:new D >>> t <<< e(1)}\""},
      {"{a:tru}", "JSON true misspelled\r\n(#7)\"{a:tru >>> } <<< \""},
      {"{a:fals}", "JSON false misspelled\r\n(#8)\"{a:fals >>> } <<< \""},
      {"{a:x}", "JSON Unrecognized value type\r\n(#4)\"{a: >>> x <<< }\""},
      {"{a:nix}", "JSON Unrecognized value type\r\n(#4)\"{a: >>> n <<< ix}\""},
      {"{ a: 1", "JSON with 1 objects or arrays not closed\r\n(#7)\"{ a: 1 >>>  <<< \""},
      {"{a:[1,{b:2", "JSON with 3 objects or arrays not closed\r\n(#11)\"...:[1,{b:2 >>>  <<< \""},
      {"{a:1}{b:2}", "JSON with unexpected data past end #6"},
      {"{a:1}  x", "JSON with unexpected data past end #8"},
      {"{a:\"\xC3\xA9\xC3\xA9\" b}", "JSON element not delimited by comma\r\n(#9)\"...{a:\"\xC3\xA9\xC3\xA9\"  >>> b <<< }\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // ErrorOf puts the exception class in front of the message, so one comparison covers both.
    EXPECT_EQ(ErrorOf([&] { JsonToBson(c.text); }), "EJsonDecodeException: " + c.error);
  }
  // An error at character 20: characters 12 to 19 before, 21 to 28 after.
  std::string text = "{abcdefghijklmnop:1 qrstuvwxyz0123456789}";
  EXPECT_EQ(ErrorOf([&] { JsonToBson(text); }),
            "EJsonDecodeException: JSON element not delimited by comma\r\n(#21)\"...lmnop:1  >>> q <<< rstuvwxy\"");
  // The brace, 17 letters and the colon take positions 1 to 19, so $ is #20. Of the text after it,
  // "bcdefghi" is shown and "jk}" is dropped.
  EXPECT_EQ(ErrorOf([&] { JsonToBson("{abcdefghijklmnopq:$bcdefghijk}"); }),
            "EJsonDecodeException: JSON Unrecognized value type\r\n(#20)\"...klmnopq: >>> $ <<< bcdefghi\"");
}

// Values are stored as they are parsed, and an error rolls nothing back. The failure at c leaves a
// and b in the caller's document, so after an exception it may be partly filled.
TEST(JsonToBson, FailedParseKeepsWhatWasStored) {
  auto doc = NewBSONDocument();
  EXPECT_THROW(JsonIntoBson("{a: 1, b: \"two\", c: oops}", doc), EJsonDecodeException);
  EXPECT_EQ(doc->Get_Item("a"), TVariant(int32_t(1)));
  EXPECT_EQ(doc->Get_Item("b"), TVariant("two"));
}

// Opens 1000 arrays inside the object and closes none. Only the exception class is checked, not
// the message.
TEST(JsonToBson, NestingBeyondTheLimitIsRefused) {
  std::string deep(1000, '[');
  EXPECT_THROW(JsonToBson("{a:" + deep), EJsonDecodeException);
}

// Keys come out in the order of the Set_Item calls, so the expected text depends on that order. A
// null interface is written as null, a byte array as a list of numbers, and a date as a string
// without a zone. The ObjectID text is an ordinary string here, with its quotes escaped.
TEST(BsonToJson, CompactTextOfEveryKind) {
  auto inner = JsonToBson("{x:1}");
  auto doc = NewBSONDocument();
  doc->Set_Item("n", TVariant::Null());
  doc->Set_Item("i", TVariant(int32_t(-12)));
  doc->Set_Item("w", TVariant::OfInteger(varWord, 65535));
  doc->Set_Item("l", TVariant(int64_t(-9000000000LL)));
  doc->Set_Item("f", TVariant(1.5));
  doc->Set_Item("g", TVariant(0.1));
  doc->Set_Item("e", TVariant(1e20));
  doc->Set_Item("s", TVariant::OfFloat(varSingle, 0.5));
  doc->Set_Item("c", TVariant::OfFloat(varCurrency, 12.3456));
  doc->Set_Item("d", TVariant::OfDate(EncodeDate(2020, 1, 31) + EncodeTime(13, 4, 5, 67)));
  doc->Set_Item("k", TVariant("a/b\"c\\\x01"));
  doc->Set_Item("t", TVariant(true));
  doc->Set_Item("o", TVariant(inner));
  doc->Set_Item("nil", TVariant(IInterfacePtr()));
  doc->Set_Item("a", VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant("x"), VarArrayOf(varVariant, {}), TVariant(inner)}));
  doc->Set_Item("bin", VarArrayOfBytes("\x01\x02"));
  doc->Set_Item("id", TVariant("ObjectID(\"5f1e0c9a3b7d2e4f6a8c0b1d\")"));
  EXPECT_EQ(BsonToJson(doc),
            "{\"n\":null,\"i\":-12,\"w\":65535,\"l\":-9000000000,\"f\":1.5,\"g\":0.1,\"e\":1E20,\"s\":0.5,"
            "\"c\":12.3456,\"d\":\"2020-01-31T13:04:05.067\",\"k\":\"a\\/b\\\"c\\\\\\u0001\",\"t\":true,"
            "\"o\":{\"x\":1},\"nil\":null,\"a\":[1,\"x\",[],{\"x\":1}],\"bin\":[1,2],"
            "\"id\":\"ObjectID(\\\"5f1e0c9a3b7d2e4f6a8c0b1d\\\")\"}");
  EXPECT_EQ(BsonToJson(NewBSONDocument()), "{}");
}

// Set_Item accepts all of these values; the refusal comes only when the document is encoded. The
// message ends with the path from the outermost key inwards, and array items appear by zero-based
// index: "outer" "v" #1 is the second item of v. Variant types are printed as four hex digits, so
// varError, which is 10, shows as 000A.
TEST(BsonToJson, RefusedValuesNameTheirPath) {
  class TOther : public IInterface {};
  auto multi = std::make_shared<TVarArray>();
  // Two bounds make the array two-dimensional, and that alone has to cause the refusal; the single
  // item is an ordinary integer.
  multi->Bounds = {{0, 1}, {0, 1}};
  multi->Items = {TVariant(int32_t(1))};
  struct Case {
    const char* name;
    TVariant value;
    std::string error;
  };
  const Case cases[] = {
      {"empty", TVariant(), "Unsupported variant type 0000 \"outer\" \"v\""},
      {"in array", VarArrayOf(varVariant, {TVariant(int32_t(1)), TVariant::OfKind(varError)}),
       "Unsupported variant type 000A \"outer\" \"v\" #1"},
      {"by reference", TVariant::ByRef(varInteger), "VarByRef: not implemented \"outer\" \"v\""},
      {"two dimensions", TVariant(multi), "VarArray: multi-dimensional arrays not supported \"outer\" \"v\""},
      {"other object", TVariant(std::make_shared<TOther>()), "No supported interface found on object \"outer\" \"v\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto inner = NewBSONDocument();
    inner->Set_Item("v", c.value);
    auto doc = NewBSONDocument();
    doc->Set_Item("outer", TVariant(inner));
    EXPECT_EQ(ErrorOf([&] { BsonToJson(doc); }), "EJsonEncodeException: " + c.error);
  }
}

// The second row is exactly 2932897 days of 86400000 ms. Years are padded to four digits, grow
// wider when needed and carry a minus sign below zero. The range is not symmetric: INT64_MIN
// converts, while INT64_MAX and even the value 30 days below it are refused.
TEST(BsonToJson, DatesNearTheLimitsConvertOrAreRefused) {
  // BSON dates (milliseconds since 1970) as decoded from the wire; those
  // whose day count cannot be held exactly are refused by name.
  struct Case {
    int64_t ms;
    std::string json;  // empty: refused
  } cases[] = {
      {0, "{\"d\":\"1970-01-01T00:00:00.000\"}"},
      {253402300800000LL, "{\"d\":\"10000-01-01T00:00:00.000\"}"},
      {-62135596800000LL - 86400000LL, "{\"d\":\"0000-12-31T00:00:00.000\"}"},
      {-62135596800000LL * 100, "{\"d\":\"-194930-02-18T00:00:00.000\"}"},
      {INT64_MIN, "{\"d\":\"-292275055-05-16T16:47:04.192\"}"},
      {INT64_MAX, ""},
      {INT64_MAX - 86400000LL * 30, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ms);
    // Element type 0x09 is a BSON date holding an int64. Decoding must succeed for every row,
    // since a throw here is not caught; the refusal belongs to BsonToJson.
    auto doc = BsonDecode(bsonbytes::Doc(bsonbytes::El(0x09, "d", bsonbytes::I64(c.ms))));
    if (c.json.empty())
      EXPECT_EQ(ErrorOf([&] { BsonToJson(doc); }), "EJsonEncodeException: Date value out of range \"d\"");
    else
      EXPECT_EQ(BsonToJson(doc), c.json);
  }
}

// The texts are written exactly as BsonToJson prints them, without spaces and with the slash
// escaped, because the result is compared character by character.
TEST(BsonToJson, RoundTripsOfTheKindsThatSurviveOne) {
  const char* texts[] = {
      "{\"s\":\"text \\\"quoted\\\" \\/ \\\\ \\n\",\"i\":42,\"neg\":-7,\"l\":9000000000,\"f\":2.5,\"b\":true,"
      "\"c\":false,\"n\":null,\"a\":[1,2,3],\"m\":[1,\"x\",null,[true]],\"o\":{\"p\":{\"q\":[]}}}",
      "{\"u\":\"\xC3\xA9\xE2\x82\xAC\",\"e\":[],\"d\":{}}",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(BsonToJson(JsonToBson(text)), text);
    auto doc = JsonToBson(text);
    // The second trip also passes through the wire bytes, so each kind must survive encoding and
    // decoding too.
    EXPECT_EQ(BsonToJson(BsonDecode(BsonEncode(doc))), text);
  }
}

// The German locale uses a decimal comma, which would break 1.25 in both directions if number
// conversion followed the process locale.
TEST(BsonToJson, ProcessLocaleChangesNothing) {
  const char* locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
  auto doc = JsonToBson("{f: 1.25, g: 3e-7}");
  EXPECT_EQ(doc->Get_Item("f"), TVariant(1.25));
  EXPECT_EQ(BsonToJson(doc), "{\"f\":1.25,\"g\":3E-7}");
  // Later tests in the process would inherit the locale. The checks above use EXPECT because a
  // failing ASSERT would return before this reset.
  std::setlocale(LC_ALL, "C");
  // setlocale returns null when it changes nothing. The checks have then already run, and the skip
  // only reports the reduced coverage.
  if (!locale) GTEST_SKIP() << "de_DE.UTF-8 not installed; checked under the C locale only";
}

TEST(JsonEncodeString, Escapes) {
  EXPECT_EQ(JsonEncodeString("a/b"), "a\\/b");
  EXPECT_EQ(JsonEncodeString(std::string("\b\t\n\f\r\x1f\"\\", 8)), "\\b\\t\\n\\f\\r\\u001F\\\"\\\\");
  EXPECT_EQ(JsonEncodeString("\xC3\xA9 \x7f"), "\xC3\xA9 \x7f");
}

}  // namespace
