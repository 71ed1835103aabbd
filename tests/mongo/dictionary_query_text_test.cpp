// The query runner's text handling: find expressions taken apart, and JSON
// re-written indented.
#include <gtest/gtest.h>

#include <string>

#include "mongo/UMongoUtil.h"
#include "mongo/bsonTree.h"
#include "mongo/bsonUtils.h"

namespace {

TEST(QueryText, FindExpressions) {
  struct Case {
    const char* text;
    const char* collection;
    const char* query;
    const char* selector;
  };
  const Case cases[] = {
      {"db.people.find({age: {$gt: 20}}, {name: 1}).limit(5)", "people", "{age: {$gt: 20}}", "{name: 1}"},
      {"people.find()", "people", "", ""},
      {"  db.people.find( )  ", "people", "", ""},
      {"db.people.find({a: 1})", "people", "{a: 1}", ""},
      {"db.people.find({a: 1}  ,  {b: 0, c: 1})", "people", "{a: 1}", "{b: 0, c: 1}"},
      {"db.my.coll.find({a: {b: 1}}).sort({a: 1})", "my.coll", "{a: {b: 1}}", ""},
      {"db.people.find({a: 1} ).limit(2)", "people", "{a: 1}", ""},
  };
  for (const Case& c : cases) {
    TFindText find = ParseFindText(c.text);
    EXPECT_EQ(find.Collection, c.collection) << c.text;
    EXPECT_EQ(find.QueryJson, c.query) << c.text;
    EXPECT_EQ(find.SelectorJson, c.selector) << c.text;
  }
  // The query and selector texts parse as documents.
  TFindText find = ParseFindText(cases[0].text);
  EXPECT_EQ(BsonToJson(JsonToBson(find.QueryJson)), "{\"age\":{\"$gt\":20}}");
  EXPECT_EQ(BsonToJson(JsonToBson(find.SelectorJson)), "{\"name\":1}");
}

TEST(QueryText, FormatJsonIndents) {
  struct Case {
    const char* json;
    const char* indented;
  };
  const Case cases[] = {
      {"{}", "{}"},
      {"[]", "[]"},
      {"{\"a\":1}", "{\n  \"a\": 1\n}"},
      {"{\"a\":1,\"b\":[1,2.5e3,-0.5],\"c\":{\"d\":null,\"e\":true,\"f\":false},\"g\":[],\"h\":{}}",
       "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2.5e3,\n    -0.5\n  ],\n  \"c\": {\n    \"d\": null,\n"
       "    \"e\": true,\n    \"f\": false\n  },\n  \"g\": [],\n  \"h\": {}\n}"},
      {" [ {\"x\" : \"y\"} ] ", "[\n  {\n    \"x\": \"y\"\n  }\n]"},
      // Escapes are kept; non-ASCII stays as it is, escaped non-ASCII is written plainly.
      {"{\"s\":\"a\\/b \\\"q\\\" \\n caf\xC3\xA9 \\u00e9 \\u0001 \\ud83d\\ude00\"}",
       "{\n  \"s\": \"a\\/b \\\"q\\\" \\n caf\xC3\xA9 \xC3\xA9 \\u0001 \xF0\x9F\x98\x80\"\n}"},
      {"42", "42"},
      {"\"text\"", "\"text\""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatJson(c.json), c.indented) << c.json;
}

TEST(QueryText, FormatJsonLeavesOtherTextAlone) {
  const char* texts[] = {"plain text", "", "{\"a\":1", "{\"a\":1}}", "{a:1}", "[1,]", "01", "{\"a\":NaN}",
                         "\"unterminated", "{\"a\":\"bad \\x escape\"}"};
  for (const char* text : texts) EXPECT_EQ(FormatJson(text), text) << text;
  // Deep nesting neither crashes nor recurses without bound.
  std::string deep(100000, '[');
  EXPECT_EQ(FormatJson(deep), deep);
}

TEST(QueryText, ValueToJson) {
  auto doc = JsonToBson("{ a: 1, s: \"x/y\", arr: [1, 2], d: { k: true }, n: null }");
  EXPECT_EQ(ValueToJson(doc->Get_Item("a")), "1");
  EXPECT_EQ(ValueToJson(doc->Get_Item("s")), "\"x\\/y\"");
  EXPECT_EQ(ValueToJson(doc->Get_Item("arr")), "[1,2]");
  EXPECT_EQ(ValueToJson(doc->Get_Item("d")), "{\"k\":true}");
}

}  // namespace
