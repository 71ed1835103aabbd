// The writer: string escapes, the name/value order it enforces, indentation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jsJSON.h"

namespace {

// AppendJSONString adds to the string it is given, so every call starts from an empty one.
std::string Written(const std::string& text, bool escapeNonAscii = true) {
  std::string out;
  AppendJSONString(out, text, escapeNonAscii);
  return out;
}

TEST(JsonWriter, StringEscapes) {
  struct TCase {
    std::string Text;
    std::string Expected;
  };
  // The texts are std::string with an explicit length where needed, because one of them begins
  // with a zero byte that would end a C string. For U+1F600 the surrogates come from 0x1F600 -
  // 0x10000 = 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give DE00.
  const std::vector<TCase> cases = {
      {" !#$%&'()*+,-.", "\" !#$%&'()*+,-.\""},
      {"0129:;<=>?@AZ[]^_`az{|}~", "\"0129:;<=>?@AZ[]^_`az{|}~\""},
      {"\"", "\"\\\"\""},
      {"/", "\"\\/\""},
      {"\\", "\"\\\\\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {std::string("\0\x01\x0b\x1f", 4), "\"\\u0000\\u0001\\u000B\\u001F\""},
      {"\x7f", "\"\x7f\""},
      // up to U+00FF as it is, above as \u escapes of UTF-16 code units
      {"\xC2\x80\xC3\xA9\xC3\xBF", "\"\xC2\x80\xC3\xA9\xC3\xBF\""},
      {"\xC4\x80", "\"\\u0100\""},
      {"\xE2\x82\xAC", "\"\\u20AC\""},
      {"\xF0\x9F\x98\x80", "\"\\uD83D\\uDE00\""},
      // bytes that are not UTF-8
      {"a\xFF" "b", "\"a\\uFFFDb\""},
      {"", "\"\""},
  };
  for (const TCase& c : cases) EXPECT_EQ(Written(c.Text), c.Expected) << c.Text;

  // Without escaping of non-ASCII text only what JSON demands is escaped.
  EXPECT_EQ(Written("\xE2\x82\xAC/\"\n\xC4\x80", false), "\"\xE2\x82\xAC/\\\"\\n\xC4\x80\"");
}

TEST(JsonWriter, CompactDocument) {
  TjsJSONWriter w;
  w.BeginObject();
  w.WriteName("a");
  w.WriteInteger(-12);
  w.WriteName("list");
  w.BeginArray();
  w.WriteString("x");
  // The number is passed as text and written as it is, so the trailing zero survives. Commas and
  // colons come from the writer, not from the caller.
  w.WriteNumber("1.50");
  w.WriteBoolean(true);
  w.WriteNull();
  w.BeginObject();
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.EndArray();
  w.EndObject();
  EXPECT_EQ(w.Output(), "{\"a\":-12,\"list\":[\"x\",1.50,true,null,{},[]]}");
}

TEST(JsonWriter, NamesAndValuesInTheirPlaces) {
  // Runs the steps on a fresh writer and compares the message of the error they raise. It does not
  // check which step raised it, so each sequence should hold one wrong call, the last. An
  // exception of another type is not caught here and fails the test.
  auto expectError = [](const char* expected, auto steps) {
    TjsJSONWriter w;
    try {
      steps(w);
      ADD_FAILURE() << "no error, wanted " << expected;
    } catch (const EjsJSONWriterError& e) {
      EXPECT_EQ(e.Message(), expected);
    }
  };
  // A name is refused outside an object, both at the top level and inside an array.
  expectError("Value expected", [](TjsJSONWriter& w) { w.WriteName("a"); });
  expectError("Value expected", [](TjsJSONWriter& w) {
    w.BeginArray();
    w.WriteName("a");
  });
  // Once a name is written its value has to follow, so neither a second name nor the end of the
  // object is accepted.
  expectError("Value expected", [](TjsJSONWriter& w) {
    w.BeginObject();
    w.WriteName("a");
    w.WriteName("b");
  });
  expectError("Value expected", [](TjsJSONWriter& w) {
    w.BeginObject();
    w.WriteName("a");
    w.EndObject();
  });
  expectError("Name expected", [](TjsJSONWriter& w) {
    w.BeginObject();
    w.WriteString("a");
  });
  // After a complete pair the object waits for a name again, and opening an array counts as a
  // value just like a string does.
  expectError("Name expected", [](TjsJSONWriter& w) {
    w.BeginObject();
    w.WriteName("a");
    w.WriteNull();
    w.BeginArray();
  });
}

TEST(JsonWriter, LowerCaseNamesAndIndentation) {
  TjsJSONValuePtr v = TjsJSONValue::ParseString("{\"Name\":\"\xE2\x82\xAC\",\"List\":[1,{\"K\":[]}],\"E\":{}}");
  ASSERT_TRUE(v);
  TjsJSONWriter compact;
  v->WriteTo(compact);
  EXPECT_EQ(compact.Output(), v->ToString());

  TjsJSONWriter lower;
  // Names are lowered while writing and the tree itself stays as it was: the indented output below
  // shows "Name" again.
  lower.SetLowerCaseNames(true);
  v->WriteTo(lower);
  EXPECT_EQ(lower.Output(), "{\"name\":\"\\u20AC\",\"list\":[1,{\"k\":[]}],\"e\":{}}");

  // Two blanks are added per nesting level. Empty arrays and objects stay on one line.
  TjsJSONWriter indented(2);
  indented.SetEscapeNonAscii(false);
  v->WriteTo(indented);
  EXPECT_EQ(indented.Output(),
            "{\n"
            "  \"Name\": \"\xE2\x82\xAC\",\n"
            "  \"List\": [\n"
            "    1,\n"
            "    {\n"
            "      \"K\": []\n"
            "    }\n"
            "  ],\n"
            "  \"E\": {}\n"
            "}");
  // What the indented writer wrote reads back the same.
  EXPECT_EQ(TjsJSONValue::ParseString(indented.Output())->ToString(), v->ToString());
}

}  // namespace
