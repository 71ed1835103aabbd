// The value tree: lookups, names, texts, and the editing operations.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "jsJSON.h"

namespace {

// EXPECT_TRUE is used because the ASSERT macros cannot return from a function that yields a value.
// A failed parse is therefore recorded with its text, and the null pointer still goes back to the
// caller.
TjsJSONValuePtr Parse(const std::string& text) {
  TjsJSONValuePtr v = TjsJSONValue::ParseString(text, jdoOverwrite);
  EXPECT_TRUE(v) << text;
  return v;
}

TEST(JsonValue, TypesAndTexts) {
  TjsJSONValuePtr v = Parse("{\"o\":{},\"a\":[],\"s\":\"x\",\"n\":-1.50,\"t\":true,\"f\":false,\"z\":null}");
  struct TExpect {
    const char* Name;
    TjsJSONValueType Type;
    const char* Text;
    bool Immediate;
  };
  // The entries stand in the same order as the members in the parsed text, because the loop uses
  // one index both for this list and for GetName and GetElement. A new member has to go into both
  // at the same place. The number keeps its spelling, so -1.50 does not become -1.5.
  const std::vector<TExpect> expected = {
      {"o", TjsJSONValueType::jvtObject, "undefined", false},
      {"a", TjsJSONValueType::jvtArray, "undefined", false},
      {"s", TjsJSONValueType::jvtString, "x", true},
      {"n", TjsJSONValueType::jvtNumber, "-1.50", true},
      {"t", TjsJSONValueType::jvtBoolean, "true", true},
      {"f", TjsJSONValueType::jvtBoolean, "false", true},
      {"z", TjsJSONValueType::jvtNull, "null", true},
  };
  ASSERT_EQ(v->ElementCount(), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const TjsJSONValue* item = v->GetItem(expected[i].Name);
    ASSERT_TRUE(item) << expected[i].Name;
    EXPECT_EQ(item->ValueType(), expected[i].Type) << expected[i].Name;
    EXPECT_EQ(item->AsString(), expected[i].Text) << expected[i].Name;
    EXPECT_EQ(item->IsImmediateValue(), expected[i].Immediate) << expected[i].Name;
    EXPECT_EQ(item->Owner(), v.get());
    EXPECT_EQ(v->GetName(static_cast<int32_t>(i)), expected[i].Name);
    // Lookup by index and lookup by name must lead to the very same object, not to an equal copy.
    EXPECT_EQ(v->GetElement(static_cast<int32_t>(i)), item);
  }
  EXPECT_EQ(v->Owner(), nullptr);
  // Pins the numeric value of the enumerator, so inserting or reordering enumerators before it
  // shows up here.
  EXPECT_EQ(static_cast<int>(TjsJSONValueType::jvtBoolean), 6);
}

TEST(JsonValue, LookupsOutOfRangeGiveNothing) {
  TjsJSONValuePtr v = Parse("{\"list\":[10,20,30],\"id\":1,\"ID\":2,\"s\":\"t\"}");
  // names match exactly
  EXPECT_EQ(v->GetItem("id")->AsString(), "1");
  EXPECT_EQ(v->GetItem("ID")->AsString(), "2");
  EXPECT_EQ(v->GetItem("Id"), nullptr);
  EXPECT_EQ(v->GetItem(""), nullptr);
  EXPECT_EQ(v->GetElement(-1), nullptr);
  // The object has four members, so indexes run from 0 to 3 and 4 is the first one past the end.
  EXPECT_EQ(v->GetElement(4), nullptr);
  EXPECT_EQ(v->GetName(4), "");

  const TjsJSONValue* list = v->GetItem("list");
  EXPECT_EQ(list->ElementCount(), 3);
  // On an array the name is read as a decimal index, so "2" gives the third element. The whole
  // text has to be a number in range: "1x" finds nothing, although it starts with a digit.
  EXPECT_EQ(list->GetItem("2")->AsString(), "30");
  EXPECT_EQ(list->GetItem("3"), nullptr);
  EXPECT_EQ(list->GetItem("-1"), nullptr);
  EXPECT_EQ(list->GetItem("x"), nullptr);
  EXPECT_EQ(list->GetItem("1x"), nullptr);
  EXPECT_EQ(list->GetName(1), "1");
  EXPECT_EQ(list->GetName(3), "");
  EXPECT_EQ(list->GetValue(0)->AsString(), "10");
  EXPECT_EQ(list->GetValue("1")->AsString(), "20");
  EXPECT_EQ(v->GetValue("s")->AsString(), "t");

  // A string has no children, so lookups on it give null or an empty name and do not throw. The
  // setters behave differently on such a value, see SetItemAndSetElement.
  const TjsJSONValue* s = v->GetItem("s");
  EXPECT_EQ(s->ElementCount(), 0);
  EXPECT_EQ(s->GetElement(0), nullptr);
  EXPECT_EQ(s->GetItem("0"), nullptr);
  EXPECT_EQ(s->GetName(0), "");
}

TEST(JsonValue, ToStringOfSubtrees) {
  TjsJSONValuePtr v = Parse("{ \"a\" : { \"b\" : [ 1 , \"x/y\" ] } }");
  // The writer escapes the slash and drops the blanks of the input, so the text differs from what
  // was parsed although the value is the same.
  EXPECT_EQ(v->GetItem("a")->ToString(), "{\"b\":[1,\"x\\/y\"]}");
  EXPECT_EQ(v->GetItem("a")->GetItem("b")->ToString(), "[1,\"x\\/y\"]");
  EXPECT_EQ(v->GetItem("a")->GetItem("b")->GetElement(1)->ToString(), "\"x\\/y\"");
}

TEST(JsonValue, SetItemAndSetElement) {
  TjsJSONValuePtr v = Parse("{\"a\":1,\"b\":[1]}");
  v->SetItem("c", TjsJSONImmediate::CreateString("new"));
  // Setting a name that exists replaces the value where it stands: "a" stays first, while the new
  // name "c" went to the end.
  v->SetItem("a", TjsJSONValue::ParseString("{\"x\":true}"));
  EXPECT_EQ(v->ToString(), "{\"a\":{\"x\":true},\"b\":[1],\"c\":\"new\"}");
  EXPECT_EQ(v->GetItem("a")->Owner(), v.get());

  TjsJSONValue* b = v->GetItem("b");
  // The array has one element, so setting index 3 makes it grow to four. The skipped places 1 and
  // 2 become undefined, which is written as null.
  b->SetElement(3, TjsJSONImmediate::CreateNumber("4"));
  EXPECT_EQ(b->ElementCount(), 4);
  EXPECT_EQ(b->GetElement(1)->ValueType(), TjsJSONValueType::jvtUndefined);
  EXPECT_EQ(b->ToString(), "[1,null,null,4]");
  b->SetItem("0", TjsJSONImmediate::CreateBoolean(false));
  // A null pointer is accepted as a value here. The place was undefined before, so the text stays
  // null and the count stays at four.
  b->SetElement(1, nullptr);
  EXPECT_EQ(b->ToString(), "[false,null,null,4]");

  // growing past many reallocations keeps everything
  for (int i = 0; i < 100; ++i) v->SetItem("m" + std::to_string(i), TjsJSONImmediate::CreateNumber(std::to_string(i)));
  // Three members, a, b and c, were there before the loop added a hundred.
  EXPECT_EQ(v->ElementCount(), 103);
  EXPECT_EQ(v->GetItem("m99")->AsString(), "99");
  TjsJSONPtr<TjsJSONArray> array = TjsJSONArray::Create();
  for (int i = 0; i < 50; ++i) array->Add(TjsJSONImmediate::CreateNumber(std::to_string(i)));
  EXPECT_EQ(array->ElementCount(), 50);
  EXPECT_EQ(array->GetElement(49)->AsString(), "49");

  TjsJSONValuePtr s = TjsJSONImmediate::CreateString("x");
  // These calls are refused with an exception: a string cannot take children, an array takes
  // neither a negative index nor a name that is no number, and an object does not grow by index as
  // the array above did.
  EXPECT_THROW(s->SetItem("a", nullptr), EjsJSONException);
  EXPECT_THROW(s->SetElement(0, nullptr), EjsJSONException);
  EXPECT_THROW(b->SetElement(-1, nullptr), EjsJSONException);
  EXPECT_THROW(b->SetItem("one", nullptr), EjsJSONException);
  EXPECT_THROW(v->SetElement(500, nullptr), EjsJSONException);
}

TEST(JsonValue, EmptyMemberNames) {
  // Found by fuzzing: an empty name compared through a null pointer.
  const char* inputs[] = {"{\"\":1}", "{\"\":1,\"\":2}", "{\"a\":{\"\":[]},\"\":{}}"};
  for (const char* text : inputs) {
    SCOPED_TRACE(text);
    TjsJSONValuePtr v = Parse(text);
    TjsJSONValuePtr copy = v->Clone();
    // The copy is compared with the text of its source tree and not with the input, so the check
    // does not depend on how a repeated name was resolved.
    EXPECT_EQ(copy->ToString(), v->ToString());
    copy->SetItem("", TjsJSONImmediate::CreateString("x"));
    EXPECT_EQ(copy->GetItem("")->AsString(), "x");
    v->SetItem("b", copy->Clone());
    EXPECT_NE(v->GetItem("b")->GetItem(""), nullptr);
  }
  TjsJSONPtr<TjsJSONObject> fresh = TjsJSONObject::Create();
  fresh->SetItem("", TjsJSONImmediate::CreateNumber("1"));
  // The empty name counts as a name like others, so the second call replaces the first value and
  // one member remains.
  fresh->SetItem("", TjsJSONImmediate::CreateNumber("2"));
  EXPECT_EQ(fresh->ToString(), "{\"\":2}");
}

TEST(JsonValue, CloneExtendAndFree) {
  TjsJSONValuePtr v = Parse("{\"a\":1,\"b\":{\"c\":[1,2]}}");
  TjsJSONValuePtr copy = v->Clone();
  // Freeing a nested value also takes it out of its owner, which leaves "b" as an empty object.
  // The clone keeps its list, so it shares no nodes with the source.
  v->GetItem("b")->GetItem("c")->Free();
  EXPECT_EQ(v->ToString(), "{\"a\":1,\"b\":{}}");
  EXPECT_EQ(copy->ToString(), "{\"a\":1,\"b\":{\"c\":[1,2]}}");

  TjsJSONValuePtr other = Parse("{\"b\":2,\"d\":[3]}");
  // Extend overwrites "b", which both objects have, in its old place and appends "d", which is
  // new.
  copy->Extend(*other);
  EXPECT_EQ(copy->ToString(), "{\"a\":1,\"b\":2,\"d\":[3]}");
  // The source is released before "d" is read again, which would fail if the extended object still
  // pointed into the other tree.
  other.reset();
  EXPECT_EQ(copy->GetItem("d")->ToString(), "[3]");

  TjsJSONValuePtr array = Parse("[1,2,3]");
  EXPECT_THROW(array->Extend(*copy), EjsJSONException);
  EXPECT_THROW(copy->Extend(*array), EjsJSONException);
  // Detaching closes the gap: the element behind it moves down, and no null is left in its place.
  array->DetachChild(array->GetElement(1));
  EXPECT_EQ(array->ToString(), "[1,3]");
}

TEST(JsonValue, Falsy) {
  struct TCase {
    const char* Text;
    bool Falsy;
  };
  // A number is falsy when it comes out as zero, whatever its spelling; 1e-999 is too small for a
  // double and counts as zero, while 1e999 does not. "1.2.3" is falsy and "007" is not. The string
  // "0" is not empty and so is truthy, as are empty containers. NaN is not falsy here, unlike in
  // JavaScript.
  const std::vector<TCase> cases = {
      {"null", true},    {"false", true},   {"true", false},  {"\"\"", true},   {"\"0\"", false},
      {"0", true},       {"-0", true},      {"0.0e5", true},  {"007", false},   {"1e999", false},
      {"1e-999", true},  {"1.2.3", true},   {"{}", false},    {"[]", false},    {"NaN", false},
  };
  for (const TCase& c : cases) {
    TjsJSONValuePtr v = TjsJSONValue::ParseString(c.Text);
    ASSERT_TRUE(v) << c.Text;
    EXPECT_EQ(v->IsFalsy(), c.Falsy) << c.Text;
  }
  EXPECT_TRUE(TjsJSONImmediate::CreateUndefined()->IsFalsy());
}

TEST(JsonValue, ManyTreesOneAfterAnother) {
  // Trees released and parsed again reuse their memory; each stays intact
  // while alive, whatever is parsed meanwhile.
  TjsJSONValuePtr kept = Parse("{\"keep\":\"me\"}");
  for (int i = 0; i < 1000; ++i) {
    // The string length runs from 0 to 299 and starts over, so memory given back by one tree is
    // asked for again in changing sizes.
    const std::string text = "{\"i\":" + std::to_string(i) + ",\"s\":\"" + std::string(i % 300, 'x') + "\"}";
    TjsJSONValuePtr v = Parse(text);
    ASSERT_EQ(v->ToString(), text);
  }
  EXPECT_EQ(kept->ToString(), "{\"keep\":\"me\"}");
}

TEST(JsonValue, ThreadsParseSideBySide) {
  // Parses on several threads share the pooled memory safely.
  std::vector<std::thread> threads;
  // The vector gets its full size before the threads start, and each thread touches just its own
  // element, so the counters need no lock.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 3000; ++i) {
        const std::string text = "{\"t\":" + std::to_string(t) + ",\"i\":" + std::to_string(i) + ",\"s\":\"" +
                                 std::string(static_cast<size_t>(i % 50), 'a' + static_cast<char>(t)) + "\"}";
        TjsJSONValuePtr v = TjsJSONValue::ParseString(text);
        // A null result is counted before it could be dereferenced. Since every thread uses its
        // own number and letter, text mixed up between threads would not match.
        if (!v || v->ToString() != text) ++failures[t];
      }
    });
  }
  // Joining comes before the counters are read, and a thread that is still joinable when destroyed
  // would end the program.
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
