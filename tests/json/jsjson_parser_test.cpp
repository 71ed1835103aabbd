// The relaxed grammar: what parses to what, and the exact error texts with
// their positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jsJSON.h"

namespace {

std::string Compact(const std::string& text, int duplicates = jdoOverwrite) {
  TjsJSONValuePtr v = TjsJSONValue::ParseString(text, duplicates);
  return v ? v->ToString() : std::string("<none>");
}

// Catches only the parser's own error type, so an exception of another kind fails the test. A text
// that is accepted yields "<no error>" and shows up as a mismatch.
std::string ErrorOf(const std::string& text) {
  try {
    TjsJSONValue::ParseString(text, jdoOverwrite);
  } catch (const EjsJSONParseError& e) {
    return e.Message();
  }
  return "<no error>";
}

// Expected holds the compact output, the decoded string or the error message, depending on the
// test that uses the table.
struct TCase {
  std::string Text;
  std::string Expected;
};

TEST(JsonGrammar, TextsParseToTheirCompactForm) {
  // The texts with a NUL pass their length explicitly, since a std::string built from a plain
  // literal would end at the NUL and the case would test something else.
  const std::vector<TCase> cases = {
      {"{}", "{}"},
      {" [ ] ", "[]"},
      {"{\"a\" : 1 , \"b\":[true,false,null]}", "{\"a\":1,\"b\":[true,false,null]}"},
      // a comma before "]" is accepted
      {"[1,]", "[1]"},
      {"[1,2,]", "[1,2]"},
      // numbers keep their text, checked or not
      {"007", "007"},
      {"[1e999,-0.5E+3,1.2.3]", "[1e999,-0.5E+3,1.2.3]"},
      {"-", "-"},
      // later members of the same name win; survivors keep their order
      {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {"{\"a\":1,\"b\":2,\"a\":3}", "{\"b\":2,\"a\":3}"},
      {"{\"id\":1,\"ID\":2}", "{\"id\":1,\"ID\":2}"},
      // comments wherever a value or a member name may start, and before
      // the closing bracket
      {"/* c */ [ // line\n 1 /* two */ ]", "[1]"},
      {"{ // c\n \"a\" : /*x*/ 1 /*y*/ }", "{\"a\":1}"},
      {"[1, // x\r\n 2]", "[1,2]"},
      {"{\"a\":1, /* b */ \"b\":2}", "{\"a\":1,\"b\":2}"},
      {"// one\n// two\n{\"a\":1}", "{\"a\":1}"},
      // a lone "/" is skipped with the character after it
      {"/x5", "5"},
      {"[/x1]", "[1]"},
      // text after the first value is not looked at
      {"{\"a\":1} trailing {", "{\"a\":1}"},
      {"[1] ]", "[1]"},
      // nothing to parse
      {"", "<none>"},
      {"  \r\n\t ", "<none>"},
      {"// only a comment", "<none>"},
      {"/* only a comment */", "<none>"},
      {"]", "<none>"},
      {"} {\"a\":1}", "<none>"},
      {std::string("\0[1]", 4), "<none>"},
      // a NUL ends the text
      {std::string("[1]\0garbage", 11), "[1]"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Compact(c.Text), c.Expected) << c.Text;
}

TEST(JsonGrammar, ShellValuesAreStringsAsWritten) {
  // The shell value is kept raw, including its backslashes, and the writer then escapes it like
  // other strings: x\" inside ObjectId comes out as x\\\". An escaped quote does not end the inner
  // string, so the parenthesis after it is still not counted.
  const std::vector<TCase> cases = {
      {"{\"d\":ISODate(\"2020-01-02T03:04:05Z\"),\"n\":NumberLong(5)}",
       "{\"d\":\"ISODate(\\\"2020-01-02T03:04:05Z\\\")\",\"n\":\"NumberLong(5)\"}"},
      // parentheses inside double-quoted strings do not count
      {"[ObjectId(\"a)b(c\"), 2]", "[\"ObjectId(\\\"a)b(c\\\")\",2]"},
      {"{\"id\":ObjectId(\"x\\\")y\"),\"k\":1}", "{\"id\":\"ObjectId(\\\"x\\\\\\\")y\\\")\",\"k\":1}"},
      // nested parentheses close with the first one's partner
      {"[NumberDecimal(foo(1)), 3]", "[\"NumberDecimal(foo(1))\",3]"},
      // no trailing blanks
      {"{\"v\":NumberLong(5)   }", "{\"v\":\"NumberLong(5)\"}"},
      {"{\"v\":NumberInt(7)\n}", "{\"v\":\"NumberInt(7)\"}"},
      // words without "(" end at the first character that is not a letter
      // or digit, and may close an array
      {"[NaN]", "[\"NaN\"]"},
      {"[1,Infinity]", "[1,\"Infinity\"]"},
      {"[NaN,Infinity,]", "[\"NaN\",\"Infinity\"]"},
      {"{\"a\":NaN}", "{\"a\":\"NaN\"}"},
      {"{\"a\":Infinity , \"b\":NaN}", "{\"a\":\"Infinity\",\"b\":\"NaN\"}"},
      {"[ObjectId(\"5f1d7a\")]", "[\"ObjectId(\\\"5f1d7a\\\")\"]"},
      {"NaN", "\"NaN\""},
      // negative infinity and the shell's other constructors
      {"[-Infinity]", "[\"-Infinity\"]"},
      {"{\"a\":-Infinity,\"b\":-1}", "{\"a\":\"-Infinity\",\"b\":-1}"},
      {"{\"ts\":Timestamp(1700000000, 1),\"b\":BinData(0,\"AQI=\")}",
       "{\"ts\":\"Timestamp(1700000000, 1)\",\"b\":\"BinData(0,\\\"AQI=\\\")\"}"},
      {"[UUID(\"0123-4567\"),DBRef(\"c\", ObjectId(\"ab\")),HexData(0,\"ff\")]",
       "[\"UUID(\\\"0123-4567\\\")\",\"DBRef(\\\"c\\\", ObjectId(\\\"ab\\\"))\",\"HexData(0,\\\"ff\\\")\"]"},
      {"[MinKey,MaxKey]", "[\"MinKey\",\"MaxKey\"]"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Compact(c.Text), c.Expected) << c.Text;

  // Blanks inside the parentheses belong to the value, while the one between the closing
  // parenthesis and the comma is dropped.
  TjsJSONValuePtr v = TjsJSONValue::ParseString("{\"d\":ISODate(\"2020-01-02\") ,\"n\":NumberLong( 5 )}");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->GetItem("d")->ValueType(), TjsJSONValueType::jvtString);
  EXPECT_EQ(v->GetItem("d")->AsString(), "ISODate(\"2020-01-02\")");
  EXPECT_EQ(v->GetItem("n")->AsString(), "NumberLong( 5 )");
}

TEST(JsonGrammar, StringEscapes) {
  const std::vector<TCase> cases = {
      {R"("a\"b\\c\/d\'e")", "a\"b\\c/d'e"},
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9\u20ac")", "A\xC3\xA9\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      // lone surrogates cannot be UTF-8: they become U+FFFD
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {R"("\ude00\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},
      {R"("\u0000")", std::string("\0", 1)},
      // control characters and line breaks inside the quotes stay
      {"\"a\tb\nc\r\"", "a\tb\nc\r"},
      {"\"\xC3\xA9t\xC3\xA9\"", "\xC3\xA9t\xC3\xA9"},
      {"\"\"", ""},
  };
  for (const TCase& c : cases) {
    TjsJSONValuePtr v = TjsJSONValue::ParseString(c.Text);
    ASSERT_TRUE(v) << c.Text;
    EXPECT_EQ(v->ValueType(), TjsJSONValueType::jvtString);
    EXPECT_EQ(v->AsString(), c.Expected) << c.Text;
  }
  // names are unescaped the same way
  TjsJSONValuePtr v = TjsJSONValue::ParseString(R"({"a\u0062\n":1})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->GetName(0), "ab\n");
  EXPECT_TRUE(v->GetItem("ab\n"));
}

TEST(JsonErrors, MessagesCarryTheirPosition) {
  const std::vector<TCase> cases = {
      {"{\"a\":1,}", "Invalid object pair name start character \"}\", at line 1, col 8"},
      {"{\"a\":1, // c\n}", "Invalid object pair name start character \"}\", at line 2, col 2 (offset 14)"},
      {"{a:1}", "Invalid object pair name start character \"a\", at line 1, col 2"},
      {"{", "Invalid object pair name start character \"0\", at line 1, col 1"},
      {"\"abc", "Unterminated UnicodeString, at line 1, col 1"},
      {"[\n\"abc", "Unterminated UnicodeString, at line 2, col 2 (offset 3)"},
      {"\"ab\\", "Unterminated UnicodeString, at line 1, col 1"},
      {"[1,2", "Invalid array termination character \"0\", at line 1, col 4"},
      {"[1 2]", "Invalid array termination character \"2\", at line 1, col 4"},
      {"[1}", "Invalid array termination character \"}\", at line 1, col 3"},
      {"[1 /* x", "Invalid array termination character \"0\", at line 1, col 7"},
      {"{\"a\" 1}", "Invalid object pair name separator character \"1\", at line 1, col 6"},
      {"{\"a\":}", "Missing element value, at line 1, col 6"},
      {"{\"a\":", "Missing element value, at line 1, col 5"},
      {"{\"a\":1 \"b\":2}", "Invalid object termination character \"\"\", at line 1, col 8"},
      {"{\"a\":1 // c\n,\"b\":2}", "Invalid object termination character \",\", at line 2, col 2 (offset 13)"},
      {"[x]", "Invalid value start character \"x\", at line 1, col 2"},
      {"[,1]", "Invalid value start character \",\", at line 1, col 2"},
      {"'a'", "Invalid value start character \"'\", at line 1, col 1"},
      {"[\x01]", "Invalid value start character \"1\", at line 1, col 2"},
      {"[\xC3\xA9]", "Invalid value start character \"U+00E9\", at line 1, col 2"},
      {"[\"\xC3\xA9\",x]", "Invalid value start character \"x\", at line 1, col 6"},
      {"[\xF0\x9F\x98\x80]", "Invalid value start character \"U+1F600\", at line 1, col 2"},
      {"tru", "Invalid immediate value, at line 1, col 3"},
      {"[trux]", "Invalid immediate value, at line 1, col 5"},
      {"nul", "Invalid immediate value, at line 1, col 3"},
      {"fals e", "Invalid immediate value, at line 1, col 5"},
      {"\"\\x\"", "Invalid character \"x\" after escape, at line 1, col 3"},
      {"\"\\u12G4\"", "Invalid unicode hex character \"G\", at line 1, col 6"},
      {"{\n  \"a\": 1,\n  \"b\" 2\n}",
       "Invalid object pair name separator character \"2\", at line 3, col 8 (offset 19)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(ErrorOf(c.Text), c.Expected) << c.Text;
}

TEST(JsonErrors, ParseErrorIsAJsonException) {
  // Both base types must match, so that callers catching either EjsJSONException or the general
  // Exception also receive parse errors.
  EXPECT_THROW(TjsJSONValue::ParseString("[x]"), EjsJSONException);
  EXPECT_THROW(TjsJSONValue::ParseString("[x]"), Exception);
}

TEST(JsonNesting, DeepTextsAreErrorsNotCrashes) {
  const int limit = cJSONMaxNestingDepth;
  // At the limit: fine.
  std::string ok = std::string(limit, '[') + std::string(limit, ']');
  TjsJSONValuePtr v = TjsJSONValue::ParseString(ok);
  ASSERT_TRUE(v);
  const TjsJSONValue* inner = v.get();
  int depth = 1;
  // Walks down the first elements, counting the outermost array as level 1. The innermost array is
  // empty and ends the loop, so the count shows that no level was lost.
  while (inner->ElementCount()) {
    inner = inner->GetElement(0);
    ++depth;
  }
  EXPECT_EQ(depth, limit);

  // One more level, with arrays and with objects.
  EXPECT_EQ(ErrorOf(std::string(limit + 1, '[')),
            "Nesting deeper than 512 levels, at line 1, col " + std::to_string(limit + 1));
  std::string objects;
  // The loop runs limit + 1 times, one object too many. Each level takes the five characters {"a":
  // so with 512 levels allowed the offending brace is at column 5 * 512 + 1 = 2561. The expected
  // messages spell out 512 and must change together with cJSONMaxNestingDepth.
  for (int i = 0; i <= limit; ++i) objects += "{\"a\":";
  EXPECT_EQ(ErrorOf(objects), "Nesting deeper than 512 levels, at line 1, col " + std::to_string(5 * limit + 1));

  // Far beyond: still an error, and the parser is fine afterwards.
  EXPECT_THROW(TjsJSONValue::ParseString(std::string(1000000, '[')), EjsJSONParseError);
  EXPECT_THROW(TjsJSONValue::ParseString("\n" + std::string(200000, '{')), EjsJSONParseError);
  EXPECT_EQ(Compact("[[1]]"), "[[1]]");
}

TEST(JsonDuplicates, OptionDecidesWhichMembersStay) {
  EXPECT_EQ(Compact("{\"a\":1,\"a\":2}", jdoAccept), "{\"a\":1,\"a\":2}");
  TjsJSONValuePtr v = TjsJSONValue::ParseString("{\"a\":1,\"a\":2}", jdoAccept);
  // With duplicates kept, a lookup by name finds the first of them, not the last.
  EXPECT_EQ(v->GetItem("a")->AsString(), "1");

  // Big objects take another road through the same rule.
  std::string text = "{";
  std::string expected = "{";
  // Round 0 gives k0 to k59 the values 0 to 59 and round 1 repeats the names with 100 to 159. Only
  // the second set goes into expected, because later members replace earlier ones.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 60; ++i) {
      const std::string member = "\"k" + std::to_string(i) + "\":" + std::to_string(round * 100 + i);
      text += (text.size() > 1 ? "," : "") + member;
      if (round == 1) expected += (expected.size() > 1 ? "," : "") + member;
    }
  // A third k7 must also push out the second one, whose value is 107. The nine characters replaced
  // below are that member with its comma, and the survivor moves to the end of the object.
  text += ",\"k7\":\"last\"}";
  expected.replace(expected.find("\"k7\":107,"), 9, "");
  expected += ",\"k7\":\"last\"}";
  EXPECT_EQ(Compact(text), expected);
}

TEST(JsonRoot, LineFeedsAndConsumedLength) {
  // Consumed is the number of characters read up to the end of the root value, and LineFeeds
  // counts the line feeds within that stretch, including those before the value and inside
  // strings.
  struct TRoot {
    std::string Text;
    int LineFeeds;
    size_t Consumed;
  };
  // Numbers and bare words need the next character to know that they have ended, so "NaN" with a
  // line feed consumes 4. A bracket, quote or closing parenthesis ends its value by itself: the
  // ISODate text stops at 12 and leaves its line feed unread. In the last case the 7 consumed
  // characters end just before the line feed that separates the two objects.
  const std::vector<TRoot> cases = {
      {"\n\n{\n}\n", 3, 5},
      {"[1]\n", 0, 3},
      {"5\n", 1, 2},  // a number ends by reading the character after it
      {"5", 0, 1},
      {"NaN\n", 1, 4},
      {"ISODate(\"x\")\n", 0, 12},
      {"\"a\nb\"", 1, 5},
      {"{\"a\":1}\n{\"a\":2}\n", 0, 7},
  };
  for (const TRoot& c : cases) {
    size_t consumed = 0;
    TjsJSONValuePtr v = TjsJSONValue::ParseString(c.Text, jdoOverwrite, consumed);
    ASSERT_TRUE(v) << c.Text;
    EXPECT_EQ(v->LineFeedCount(), c.LineFeeds) << c.Text;
    EXPECT_EQ(consumed, c.Consumed) << c.Text;
  }
}

TEST(JsonRoot, RoundTripThroughTheWriter) {
  const std::string text =
      "{\"name\":\"caf\\u00e9 \\\"x\\\"\",\"n\":[1,-2.5e3,{\"deep\":[null,true,false,{}]}],"
      "\"s\":\"a/b\\\\c\\td\",\"u\":\"\\u20ac\\ud83d\\ude00\"}";
  TjsJSONValuePtr first = TjsJSONValue::ParseString(text);
  ASSERT_TRUE(first);
  const std::string written = first->ToString();
  TjsJSONValuePtr second = TjsJSONValue::ParseString(written);
  ASSERT_TRUE(second);
  // Compared with the first output rather than with the source text, because the writer may spell
  // a character differently from the escape it was read from. What must hold is that writing again
  // changes nothing.
  EXPECT_EQ(second->ToString(), written);
  EXPECT_EQ(second->GetItem("name")->AsString(), "caf\xC3\xA9 \"x\"");
  EXPECT_EQ(second->GetItem("u")->AsString(), "\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(JsonBigText, RepeatedStringsShareOneCopy) {
  // Texts of 10 MiB and more intern their strings; the result is the same.
  std::string text = "[";
  int count = 0;
  // 10485760 is 10 * 1024 * 1024; the extra 100 characters put the text clearly past the size at
  // which strings are shared.
  while (text.size() < 10485760 + 100) {
    if (count) text += ",";
    text += "{\"name\":\"alpha\",\"city\":\"Z\\u00fcrich\",\"n\":" + std::to_string(count) + ",\"tag\":\"t" +
            std::to_string(count % 7) + "\"}";
    ++count;
  }
  text += "]";
  TjsJSONValuePtr v = TjsJSONValue::ParseString(text);
  ASSERT_TRUE(v);
  ASSERT_EQ(v->ElementCount(), count);
  const TjsJSONValue* first = v->GetElement(0);
  const TjsJSONValue* last = v->GetElement(count - 1);
  EXPECT_EQ(last->GetItem("n")->AsString(), std::to_string(count - 1));
  EXPECT_EQ(last->GetItem("city")->AsString(), "Z\xC3\xBCrich");
  EXPECT_EQ(last->GetItem("tag")->AsString(), "t" + std::to_string((count - 1) % 7));
  // Addresses are compared instead of contents, since only equal addresses show that the first and
  // last objects share storage. The city contains an escape, so decoded strings must be shared as
  // well as plain ones.
  EXPECT_EQ(first->GetItem("name")->AsString().data(), last->GetItem("name")->AsString().data());
  EXPECT_EQ(first->GetItem("city")->AsString().data(), last->GetItem("city")->AsString().data());
  EXPECT_EQ(first->GetName(0).size(), 4u);
  // A small parse afterwards starts afresh.
  EXPECT_EQ(Compact("{\"name\":\"alpha\"}"), "{\"name\":\"alpha\"}");
}

}  // namespace

namespace {

// Damaged texts either parse or raise EjsJSONParseError; nothing else
// happens to them.
TEST(JsonRobustness, DamagedTextsNeverCrash) {
  const std::string sample =
      "// head\n{\"a\":[1,-2.5e3,true,false,null,{\"b\":\"x\\\"y\\u00e9\\ud83d\\ude00\"}],"
      "/* c */\"d\":ISODate(\"2020-01-01\"),\"e\":NaN,\"f\":[Infinity,],\"g\":\"\xC3\xA9\"}\n";
  // The last three bytes are edited in singly, so they can also break a UTF-8 sequence apart or
  // form an invalid one.
  const std::string alphabet = "{}[],:\"\\/*-+.0123456789eEtrufalsnINO()u \n\r\t\x01\xC3\xA9\xFF";
  uint32_t seed = 12345;
  // A fixed seed makes each run produce the same texts, so a failure can be repeated. The low bits
  // of such a generator repeat quickly, the lowest simply alternating, and are therefore shifted
  // out before the modulo operations.
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = sample;
    const int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the text's size, which lets an insertion append at the end; erasing
      // and overwriting skip that position because no character is there.
      const size_t at = next() % (text.size() + 1);
      switch (next() % 3) {
        case 0:
          if (at < text.size()) text.erase(at, 1 + next() % 3);
          break;
        case 1:
          text.insert(at, 1, alphabet[next() % alphabet.size()]);
          break;
        default:
          if (at < text.size()) text[at] = alphabet[next() % alphabet.size()];
          break;
      }
    }
    try {
      // Even and odd rounds pass duplicate options 0 and 1, so damaged names are tried under both.
      TjsJSONValuePtr v = TjsJSONValue::ParseString(text, static_cast<int>(round % 2));
      if (v) {
        const std::string written = v->ToString();
        // Duplicates are accepted here because the first parse may have kept some; dropping them
        // now would make the two outputs differ.
        TjsJSONValuePtr again = TjsJSONValue::ParseString(written, jdoAccept);
        ASSERT_TRUE(again) << text;
        EXPECT_EQ(again->ToString(), written) << text;
      }
    } catch (const EjsJSONParseError& e) {
      // Being rejected is a valid outcome, but the message must still carry a position. Other
      // exception types are not caught and fail the test.
      EXPECT_NE(e.Message().find(", at line "), std::string::npos) << e.Message();
    }
  }
}

TEST(JsonRobustness, StringsOfEscapesNeverCrash) {
  const std::vector<std::string> pieces = {"\\ud83d", "\\ude00", "\\u00e9", "\\u20AC", "\\n", "\\\"",
                                           "\\\\", "\\/", "x", "\xC3\xA9", "\\", "\\u12", "\"", " "};
  uint32_t seed = 777;
  for (int round = 0; round < 20000; ++round) {
    std::string text = "[\"";
    seed = seed * 1664525u + 1013904223u;
    // Between 1 and 12 pieces are joined, enough for surrogate halves to meet in the right order,
    // in the wrong order or not at all.
    const int count = 1 + static_cast<int>((seed >> 8) % 12);
    for (int i = 0; i < count; ++i) {
      seed = seed * 1664525u + 1013904223u;
      text += pieces[(seed >> 8) % pieces.size()];
    }
    text += "\"]";
    try {
      TjsJSONValuePtr v = TjsJSONValue::ParseString(text);
      if (v && v->ElementCount() > 0) {
        TjsJSONValuePtr again = TjsJSONValue::ParseString(v->ToString());
        ASSERT_TRUE(again);
        // The decoded strings are compared, not the texts, since the writer need not use the same
        // escapes as the input.
        EXPECT_EQ(again->GetElement(0)->AsString(), v->GetElement(0)->AsString()) << text;
      }
    } catch (const EjsJSONParseError&) {
    }
  }
}

}  // namespace
