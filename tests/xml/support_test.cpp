// Streams, the string table, code pages and text conversions under the XML
// document model.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UxdCodepages.h"
#include "UxdDebugComponent.h"
#include "UxdFastMemStream.h"
#include "UxdStringTable.h"

// Each new capacity is the sum of the two before it: 4 + 8 = 12, 8 + 12 = 20, and 4096 + 6144 =
// 10240. The expected lists start with the capacity of a fresh stream, which is 4 even when 0 was
// asked for.
TEST(FastMemStream, GrowsInFibonacciSteps) {
  struct Case {
    int64_t initial;
    std::vector<int64_t> capacities;
  };
  const Case cases[] = {{0, {4, 8, 12, 20, 32, 52}}, {4096, {4096, 6144, 10240, 16384}}};
  for (const Case& c : cases) {
    TxdFastMemStream stream(c.initial);
    std::vector<int64_t> seen{stream.Capacity()};
    // Sizes grow one byte at a time so that no step is jumped over; one byte past the last listed
    // capacity would bring a further step.
    for (int64_t size = 1; size <= c.capacities.back(); ++size) {
      stream.SetSize(size);
      if (stream.Capacity() != seen.back()) seen.push_back(stream.Capacity());
    }
    EXPECT_EQ(seen, c.capacities) << "initial " << c.initial;
  }
}

TEST(FastMemStream, ReadWriteSeek) {
  TxdFastMemStream stream(0);
  EXPECT_EQ(stream.Write("hello world", 11), 11);
  EXPECT_EQ(stream.Size(), 11);
  // Five bytes before the end of 11 is position 6, the start of "world"; the 16 bytes asked for
  // next are cut to the 5 that remain.
  EXPECT_EQ(stream.Seek(-5, TxdSeekOrigin::soEnd), 6);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, 16), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(stream.Read(buffer, 16), 0);
  stream.SetSize(3);
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_EQ(std::string(stream.View()), "hel");
  stream.Seek(-1, TxdSeekOrigin::soBeginning);
  EXPECT_EQ(stream.Write("x", 1), 0);  // negative position writes nothing

  TxdStringStream text("abc\xC3\xA9");
  EXPECT_EQ(text.Position(), 0);
  EXPECT_EQ(text.DataString(), "abc\xC3\xA9");
}

TEST(BufferWriter, HandsFullChunksToItsDestinationAndTheRestAtTheEnd) {
  TxdFastMemStream destination(0);
  {
    // With chunks of 4, "ab" stays pending. The next 8 bytes make 10, of which two full chunks go
    // out, and "ij" waits until the writer is destroyed at the closing brace, which is why it has
    // its own scope.
    TxdBufferWriter writer(destination, 4);
    writer.Write("ab", 2);
    EXPECT_EQ(destination.Size(), 0);
    writer.Write("cdefghij", 8);
    EXPECT_EQ(std::string(destination.View()), "abcdefgh");
    char c;
    EXPECT_THROW(writer.Read(&c, 1), EXmlStreamError);
  }
  EXPECT_EQ(std::string(destination.View()), "abcdefghij");
}

TEST(StringTable, InternsTextsByFirstAddition) {
  TxdStringTable table;
  // IDs count up from 1 because 0 stands for the empty text, and a negative ID reads as empty too
  // rather than failing.
  EXPECT_EQ(table.Add("b"), 1);
  EXPECT_EQ(table.Add("a"), 2);
  EXPECT_EQ(table.Add("b"), 1);
  EXPECT_EQ(table.Add(""), 0);
  EXPECT_EQ(table.GetString(2), "a");
  EXPECT_EQ(table.GetString(0), "");
  EXPECT_EQ(table.GetString(-3), "");

  std::string warned;
  table.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
    warned = std::string(cWarnStyleNames[level]) + ": " + std::string(message);
  };
  // 3 is one past the last ID handed out; such a lookup reports through the handler before it
  // throws, so both are checked.
  EXPECT_THROW(table.GetString(3), EXmlListError);
  EXPECT_EQ(warned, "warn: string ID not found");

  // Clear restarts the numbering, so IDs kept from before it no longer hold: "a" was 2 and is now
  // 1.
  table.Clear();
  EXPECT_EQ(table.Add("a"), 1);
}

TEST(StringTable, ManyDistinctTextsKeepTheirIds) {
  TxdStringTable table;
  const int n = 200000;
  for (int i = 0; i < n; ++i) ASSERT_EQ(table.Add("text " + std::to_string(i)), i + 1);
  // Adding a sampled text again must give its first ID, which shows that growth of the table
  // renumbers nothing.
  for (int i = 0; i < n; i += 997) {
    EXPECT_EQ(table.Add("text " + std::to_string(i)), i + 1);
    EXPECT_EQ(table.GetString(i + 1), "text " + std::to_string(i));
  }
  EXPECT_EQ(table.Find("text x"), -1);
}

TEST(Codepages, NamesAndEncodings) {
  EXPECT_EQ(CodePageByName("UTF-8", 0), 65001);
  // The second argument is the answer for an empty or unknown name, so 7 coming back means no
  // match.
  EXPECT_EQ(CodePageByName("", 7), 7);
  EXPECT_EQ(CodePageByName("latin-9", 7), 7);
  EXPECT_EQ(CodePageByName("iso-2022-jp", 0), 50220);
  EXPECT_EQ(CodePageByName("BCON V4", 0), 709);
  EXPECT_EQ(CodePageByName("SHIFT_JIS", 0), 932);
  EXPECT_EQ(EncodingByName("ISO-8859-1"), seAnsi);
  EXPECT_EQ(CodePageByName("ISO-8859-1", 0), 28591);
  EXPECT_EQ(EncodingByName("UTF-16"), seUTF16);
  EXPECT_EQ(EncodingByName("unicodeFFFE"), seUnicodeFFFE);
  EXPECT_EQ(EncodingByName("no-such-encoding"), seUTF8);
  EXPECT_STREQ(cStringEncodingNames[seUnicodeFFFE], "unicodeFFFE");
  EXPECT_EQ(cCodepageInfo[0].Codepage, 37);
  EXPECT_EQ(cCodepageInfo[cCodepageInfoCount - 1].Codepage, 65001);
}

TEST(Conversions, Utf16AndUtf8) {
  EXPECT_EQ(XdUtf16ToUtf8(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(XdUtf16ToUtf8(u"\u20AC"), "\xE2\x82\xAC");
  // A surrogate pair is one character of four bytes, and comes back as the pair.
  const std::u16string pair = u"\U0001F600";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(XdUtf16ToUtf8(pair), "\xF0\x9F\x98\x80");
  EXPECT_EQ(XdUtf8ToUtf16("\xF0\x9F\x98\x80"), pair);
  EXPECT_EQ(XdUtf8ToUtf16("a\xC3\xA9\xE2\x82\xAC"), u"a\u00E9\u20AC");
  // Malformed bytes become U+FFFD instead of vanishing.
  EXPECT_EQ(XdUtf8ToUtf16("a\xFFz"), u"a\uFFFDz");
  EXPECT_EQ(Utf8SequenceLength("\xC3\xA9"), 2);
  EXPECT_EQ(Utf8SequenceLength("\xF0\x9F\x98\x80"), 4);
  // A three-byte sequence cut off after two bytes counts as length 1, so a caller that steps by
  // the result still moves on.
  EXPECT_EQ(Utf8SequenceLength("\xE2\x82"), 1);
  EXPECT_EQ(Utf8SequenceLength("a"), 1);
}

TEST(Conversions, CodePages) {
  EXPECT_EQ(AnsiToUtf8("\xE9", 1252), "\xC3\xA9");
  EXPECT_EQ(AnsiToUtf8("\x80", 1252), "\xE2\x82\xAC");
  // Shift_JIS "日本" is two 2-byte characters, decoded as whole sequences.
  EXPECT_EQ(AnsiToUtf8("\x93\xFA\x96\x7B", 932), "\xE6\x97\xA5\xE6\x9C\xAC");
  // Starts as true so that the EXPECT_FALSE below proves the call resets the flag.
  bool substituted = true;
  EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9", 1252, substituted), "caf\xE9");
  EXPECT_FALSE(substituted);
  // Each character that the code page lacks becomes one question mark, not one per byte: six bytes
  // in, two marks out.
  EXPECT_EQ(Utf8ToAnsi("\xE2\x82\xAC\xE6\x97\xA5", 28591, substituted), "??");
  EXPECT_TRUE(substituted);
  EXPECT_THROW(AnsiToUtf8("x", 57002), ESimpleXmlError);  // no converter for ISCII
}

TEST(TextHelpers, TrimLineEndsAndEntities) {
  bool trimmed = false;
  EXPECT_EQ(TrimControl(" \t a b \r\n", trimmed), "a b");
  EXPECT_TRUE(trimmed);
  EXPECT_EQ(TrimControl("ab", trimmed), "ab");
  EXPECT_FALSE(trimmed);
  EXPECT_EQ(TrimControl("  \n "), "");
  EXPECT_EQ(LfToCrLf("a\nb", 1), "a\r\nb");
  EXPECT_EQ(LfToCrLf("a\nb", 0), "a\nb");
  EXPECT_EQ(CrLfToLf("a\r\nb\rc"), "a\nb\rc");
  EXPECT_EQ(EntityEncode("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;");

  struct Case {
    const char* in;
    const char* out;
  };
  // Numeric references work in decimal and in hex with either x; those for 0, a surrogate, a value
  // above 10FFFF or with a stray digit stay as written. So does an ampersand that starts no
  // complete known entity, while later entities in the same text are still decoded.
  const Case cases[] = {
      {"plain", "plain"},
      {"1 &amp; 2", "1 & 2"},
      {"&lt;&gt;&apos;&quot;", "<>'\""},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"caf&#233;", "caf\xC3\xA9"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&amp;&#65;", "&A"},
      {"&lol9;", "&lol9;"},             // declared entities are never expanded
      {"&#0;&#xD800;&#x110000;&#12a;", "&#0;&#xD800;&#x110000;&#12a;"},
      {"a & b", "a & b"},
      {"a &amp b &lt;", "a &amp b <"},
      {"AT&T;", "AT&T;"},
      {"&&amp;", "&&"},
      {"?a=1&b=2&c=3;x", "?a=1&b=2&c=3;x"},
      {"x & y; z &gt", "x & y; z &gt"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntityDecode(c.in), c.out) << c.in;
}

TEST(TextHelpers, NamesCompareWithoutLetterCase) {
  EXPECT_TRUE(SameXmlName("Book", "bOOK"));
  EXPECT_TRUE(SameXmlName("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"));    // Été / éTÉ
  EXPECT_TRUE(SameXmlName("\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", "\xD0\xBA\xD0\x9D\xD0\x98\xD0\x93\xD0\x90"));
  EXPECT_FALSE(SameXmlName("book", "books"));
  // Case folding reaches accented Latin and Cyrillic letters but does not drop accents, so é and e
  // differ.
  EXPECT_FALSE(SameXmlName("b\xC3\xA9", "be"));
  EXPECT_TRUE(SameXmlName("", ""));
}

TEST(DebugChain, HandlersTakeMessagesFromTheirLevelOn) {
  // document -> owner with the handler; a component without handler passes on.
  TxdDebugComponent owner;
  TxdDebugComponent middle(&owner);
  TxdDebugPersistent node(&middle);
  EXPECT_FALSE(middle.DebugWanted());
  EXPECT_EQ(middle.DebugSink(), nullptr);
  std::vector<std::string> received;
  owner.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
    received.push_back(std::string(cWarnStyleNames[level]) + ": " + std::string(message));
  };
  // The handler was set after middle was built, so the sink has to be looked up along the owners
  // when asked for, not fixed at construction.
  EXPECT_EQ(middle.DebugSink(), &owner);
  const struct {
    int HandlerLevel;
    std::vector<std::string> Expected;
  } cases[] = {
      {wsInfo, {"info: i", "hint: h", "warn: w", "fail: f"}},
      {wsHint, {"hint: h", "warn: w", "fail: f"}},
      {wsWarn, {"warn: w", "fail: f"}},
      {wsFail, {"fail: f"}},
      {cDebugSilent, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HandlerLevel);
    owner.SetDebugLevel(c.HandlerLevel);
    received.clear();
    const std::pair<TxdWarnStyle, const char*> messages[] = {{wsInfo, "i"}, {wsHint, "h"}, {wsWarn, "w"}, {wsFail, "f"}};
    for (const auto& [level, text] : messages) {
      EXPECT_EQ(middle.DebugWanted(level), level >= c.HandlerLevel);
      node.DebugOut(&node, level, text);
    }
    EXPECT_EQ(received, c.Expected);
    // Without a level the question is only whether a handler exists, so this holds even for
    // cDebugSilent, where every message is dropped.
    EXPECT_TRUE(middle.DebugWanted());
  }
}
