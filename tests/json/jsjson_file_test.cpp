// Loading JSON files in their encodings, and the name hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "jsJSON.h"
#include "jsXPlatform.h"
#include "jsXXHash.h"

namespace {

TEST(JsonFile, EncodingsAreDecodedToUtf8) {
  testsupport::TempDir dir;
  struct TCase {
    std::string Name;
    std::string Bytes;
    std::string Text;
  };
  const std::string euro = "\xE2\x82\xAC";
  // The UTF-16 texts contain zero bytes, so their lengths are passed explicitly. In pair.json the
  // units D83D DE00 join into U+1F600, which is F0 9F 98 80 in UTF-8. A character cut off at the
  // end gives one U+FFFD, while the three bytes of an encoded surrogate give one each.
  const std::vector<TCase> cases = {
      {"plain.json", "{\"a\":\"" + euro + "\"}", "{\"a\":\"" + euro + "\"}"},
      {"bom8.json", "\xEF\xBB\xBF[\"" + euro + "\"]", "[\"" + euro + "\"]"},
      {"le.json", std::string("\xFF\xFE[\0\"\0\xAC\x20\"\0]\0", 12), "[\"" + euro + "\"]"},
      {"be.json", std::string("\xFE\xFF\0[\0\"\x20\xAC\0\"\0]", 12), "[\"" + euro + "\"]"},
      {"pair.json", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"lone.json", std::string("\xFF\xFE\x3D\xD8" "a\0", 6), "\xEF\xBF\xBD" "a"},
      // without a mark the bytes are UTF-8, never a single-byte code page
      {"bad.json", "[\"caf\xE9\"]", "[\"caf\xEF\xBF\xBD\"]"},
      {"cut.json", "\"\xE2\x82", "\"\xEF\xBF\xBD"},
      {"surrogate.json", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"empty.json", "", ""},
  };
  for (const TCase& c : cases) {
    testsupport::WriteFile(dir / c.Name, c.Bytes);
    EXPECT_EQ(LoadTextFromFile((dir / c.Name).string()), c.Text) << c.Name;
  }
  TjsJSONValuePtr v = TjsJSONValue::ParseFile((dir / "le.json").string());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->GetElement(0)->AsString(), euro);
  EXPECT_FALSE(TjsJSONValue::ParseFile((dir / "empty.json").string()));
}

TEST(JsonFile, MissingAndUnreadableFiles) {
  testsupport::TempDir dir;
  // A missing file reads as empty text, and so parses to a null value without an exception; a path
  // that exists but cannot be read as a file, here a directory, throws.
  EXPECT_EQ(LoadTextFromFile((dir / "missing.json").string()), "");
  EXPECT_FALSE(TjsJSONValue::ParseFile((dir / "missing.json").string()));
  EXPECT_THROW(LoadTextFromFile(dir.path().string()), Exception);
}

TEST(JsonFile, BigFileParses) {
  testsupport::TempDir dir;
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) text += (i ? ",\n" : "\n") + std::string("{\"i\":") + std::to_string(i) + "}";
  text += "\n]\n";
  testsupport::WriteFile(dir / "big.json", text);
  TjsJSONValuePtr v = TjsJSONValue::ParseFile((dir / "big.json").string());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->ElementCount(), 20000);
  EXPECT_EQ(v->GetElement(19999)->GetItem("i")->AsString(), "19999");
  // One line feed stands before each of the 20000 objects and one before the closing bracket; the
  // one after the bracket is not counted, because parsing stops there.
  EXPECT_EQ(v->LineFeedCount(), 20001);
}

TEST(JsonHash, KnownValues) {
  EXPECT_EQ(xxHash32(""), 0x02CC5D05u);
  EXPECT_EQ(xxHash32("a"), 0x550D7456u);
  EXPECT_EQ(xxHash32("abc"), 0x32D153FFu);
  // At 39 bytes this is the only input long enough for the hash's 16-byte stripes; the shorter
  // ones exercise just the tail handling.
  EXPECT_EQ(xxHash32("Nobody inspects the spammish repetition"), 0xE2293B2Fu);
}

}  // namespace
