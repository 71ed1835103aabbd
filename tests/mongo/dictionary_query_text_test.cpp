// The query runner's text handling: call chains taken apart, and JSON
// re-written indented.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mongo/UMongoUtil.h"
#include "mongo/bsonTree.h"
#include "mongo/bsonUtils.h"

namespace {

// The leading "db." and the closing semicolon are optional. The name just before the first bracket
// is the method and everything ahead of it the collection, so db.my.coll.find gives "my.coll" and
// "find". getCollection supplies the collection name and is not listed as a call. Arguments keep
// their text but lose surrounding blanks, and empty brackets give no argument rather than one
// empty one.
TEST(QueryText, CallChainsTakenApart) {
  using Args = std::vector<std::string>;
  // Mirrors the Method and Args of a parsed call and adds the equality that comparing whole
  // vectors needs.
  struct Call {
    std::string Method;
    Args Arguments;
    bool operator==(const Call&) const = default;
  };
  struct Case {
    const char* Text;
    const char* Collection;  // nullptr: not a call chain
    std::vector<Call> Calls;
  };
  const Case cases[] = {
      {"db.people.find({age: {$gt: 20}}, {name: 1}).limit(5)",
       "people",
       {{"find", {"{age: {$gt: 20}}", "{name: 1}"}}, {"limit", {"5"}}}},
      {"people.find()", "people", {{"find", {}}}},
      {"  db.people.find( )  ", "people", {{"find", {}}}},
      {"db.people.find({a: 1}  ,  {b: 0, c: 1})", "people", {{"find", {"{a: 1}", "{b: 0, c: 1}"}}}},
      {"db.my.coll.find({a: {b: 1}}).sort({a: 1})", "my.coll", {{"find", {"{a: {b: 1}}"}}, {"sort", {"{a: 1}"}}}},
      {"db.big.find({}).sort({\"_id\":-1}).skip(2).limit(5);",
       "big",
       {{"find", {"{}"}}, {"sort", {"{\"_id\":-1}"}}, {"skip", {"2"}}, {"limit", {"5"}}}},
      {"db.c.find(\n  {n: 1}\n)\n  .count()", "c", {{"find", {"{n: 1}"}}, {"count", {}}}},
      // Commas, brackets and quotes inside an argument stay in it.
      {"db.c.distinct(\"a,b\", {t: {$in: [1, 2]}, s: \"x)\"})",
       "c",
       {{"distinct", {"\"a,b\"", "{t: {$in: [1, 2]}, s: \"x)\"}"}}}},
      {"db.c.aggregate([{$match: {a: 1}}, {$group: {_id: \"$b\"}}])",
       "c",
       {{"aggregate", {"[{$match: {a: 1}}, {$group: {_id: \"$b\"}}]"}}}},
      {"db.getCollection('odd name').count()", "odd name", {{"count", {}}}},
      // Not one call chain on a collection.
      {"1 + 1", nullptr, {}},
      {"db.people", nullptr, {}},
      {"find()", nullptr, {}},
      {"db.c.find(", nullptr, {}},
      {"db.c.find(]", nullptr, {}},
      {"db.c.find().x.limit(1)", nullptr, {}},
      {"db.c.find() + 1", nullptr, {}},
      {"db.c.find(\"open)", nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::optional<TQueryText> q = ParseQueryText(c.Text);
    if (!c.Collection) {
      EXPECT_FALSE(q.has_value());
      // A refused text has no result, so the row must end before q is dereferenced below.
      continue;
    }
    ASSERT_TRUE(q.has_value());
    EXPECT_EQ(q->Collection, c.Collection);
    std::vector<Call> calls;
    for (const TQueryCall& call : q->Calls) calls.push_back({call.Method, call.Args});
    EXPECT_EQ(calls, c.Calls);
  }
}

// Each level indents by two spaces and each member gets its own line, but empty objects and arrays
// stay closed up. Numbers keep their spelling, so 2.5e3 is not rewritten as 2500. A bare scalar is
// accepted as a whole text.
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

// Text that is not strict JSON comes back unchanged instead of raising an error. This is narrower
// than what JsonToBson reads: an unquoted key as in {a:1} or a trailing comma as in [1,] is enough
// to leave the text alone.
TEST(QueryText, FormatJsonLeavesOtherTextAlone) {
  const char* texts[] = {"plain text", "", "{\"a\":1", "{\"a\":1}}", "{a:1}", "[1,]", "01", "{\"a\":NaN}",
                         "\"unterminated", "{\"a\":\"bad \\x escape\"}"};
  for (const char* text : texts) EXPECT_EQ(FormatJson(text), text) << text;
  // Deep nesting neither crashes nor recurses without bound.
  std::string deep(100000, '[');
  EXPECT_EQ(FormatJson(deep), deep);
}

// Writes a single value without a document around it, in the compact form with escaped slashes
// that BsonToJson also uses.
TEST(QueryText, ValueToJson) {
  auto doc = JsonToBson("{ a: 1, s: \"x/y\", arr: [1, 2], d: { k: true }, n: null }");
  EXPECT_EQ(ValueToJson(doc->Get_Item("a")), "1");
  EXPECT_EQ(ValueToJson(doc->Get_Item("s")), "\"x\\/y\"");
  EXPECT_EQ(ValueToJson(doc->Get_Item("arr")), "[1,2]");
  EXPECT_EQ(ValueToJson(doc->Get_Item("d")), "{\"k\":true}");
}

}  // namespace
