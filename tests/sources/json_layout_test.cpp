// Layout probes and object readers of JSON files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonFixtures.h"
#include "TestSupport.h"
#include "helpers/TextFixtures.h"
#include "sources/UJsonObjectReader.h"
#include "sources/UJsonUtil.h"

using namespace jsonfixtures;

namespace {

// Checks two layers that work on the same files: the UJsonUtil probes, which tell from a file's
// text how its objects are laid out, and the two object readers, which hand out one object's text
// at a time. A test writes a fixture into a temporary directory, builds a probe call or reader on
// its path and compares raw text, since nothing is parsed into values at this level. ReadAll
// drives a reader from its start to its end, and MoveTo then brings it back to a chosen object.
// Object indexes count from 0 and line numbers from 1.
struct TProbeCase {
  const char* Name;
  std::string Text;
  bool OnePerLine;
  bool MultiLine;
  bool Array;
};

// Leaves the reader behind its last object, so a caller that wants a particular object afterwards
// has to use MoveTo. Each text is kept as a string of its own because the next ReadNext replaces
// the current one.
std::vector<std::string> ReadAll(TJsonObjectReader& reader) {
  std::vector<std::string> texts;
  while (reader.HasMore()) {
    EXPECT_TRUE(reader.ReadNext());
    texts.emplace_back(reader.CurrentText());
  }
  // Reading past the end must report false and also clear the text, or a caller could take the
  // last object twice.
  EXPECT_FALSE(reader.ReadNext());
  EXPECT_EQ(reader.CurrentText(), "");
  return texts;
}

}  // namespace

TEST(JsonLayout, CommentLines) {
  const struct {
    const char* Line;
    bool Comment;
  } cases[] = {
      {"# note", true},    {"// note", true}, {"/* note */", true}, {"/* open", false},
      {"{\"a\":1}", false}, {"", false},       {" # indented", false}, {"/**/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(UJsonUtil::IsCommentLine(c.Line), c.Comment) << c.Line;
}

TEST(JsonLayout, ProbesRecogniseTheLayouts) {
  // No case sets more than one flag, so a file has at most one of these layouts, and a file with
  // none is left to be read as one document. A single object on one line is such a file: the line
  // layout needs a second object line, and an array line does not serve as one.
  const std::vector<TProbeCase> cases = {
      {"six objects after two hash lines", OnePerLineWithHashes(6), true, false, false},
      {"comments and blank lines among the first lines", OnePerLineWithComments(), true, false, false},
      {"two objects", Lines({ObjectLine(1), ObjectLine(2)}), true, false, false},
      {"one object on one line", Lines({ObjectLine(1)}), false, false, false},
      {"one object then an array line", Lines({ObjectLine(1), "[1,2]"}), false, false, false},
      {"comment lines only", Lines({"# a", "// b"}), true, false, false},
      {"multi-line objects", MultiLineObjects({0, 1, 2}), false, true, false},
      {"multi-line objects closed by }", MultiLineObjects({0, 0}, "}"), false, true, false},
      {"multi-line objects after comments and a blank line", "# head\n\n" + MultiLineObjects({0, 0}), false,
       true, false},
      {"multi-line first line indented", "  {\n  \"a\": 1\n}\n{\n\"a\": 2\n}\n", false, false, false},
      {"one pretty object", MultiLineObjects({3}), false, false, false},
      {"array document", ArrayDocument(), false, false, true},
      {"array document indented", "   [1,2]", false, false, true},
      {"JSONP document", JsonpDocument(), false, false, false},
  };
  testsupport::TempDir dir;
  int n = 0;
  for (const TProbeCase& c : cases) {
    // The counter gives each case its own file, and all three probes run on it, so a case also
    // shows which probes must refuse the layout.
    const std::string file = (dir / ("probe" + std::to_string(n++) + ".json")).string();
    testsupport::WriteFile(file, c.Text);
    EXPECT_EQ(UJsonUtil::IsOneObjectPerLine(file), c.OnePerLine) << c.Name;
    EXPECT_EQ(UJsonUtil::IsMultiLineObjects(file), c.MultiLine) << c.Name;
    EXPECT_EQ(UJsonUtil::IsJsonArrayFile(file), c.Array) << c.Name;
  }
}

TEST(JsonLayout, MultiLineProbeReadsPastLongFirstObjects) {
  testsupport::TempDir dir;
  const std::string file = (dir / "long.json").string();
  // With 500 extra members the first object takes 507 lines (7 lines without extras), so its
  // closing brace lies far down the file. A probe that gave up after a fixed small number of lines
  // would miss the layout.
  testsupport::WriteFile(file, MultiLineObjects({500, 3}));
  EXPECT_TRUE(UJsonUtil::IsMultiLineObjects(file));
}

TEST(JsonLayout, OneLineReaderSkipsLeadingHashLines) {
  testsupport::TempDir dir;
  const std::string file = (dir / "hash.json").string();
  testsupport::WriteFile(file, OnePerLineWithHashes(6));
  TOneLineJsonObjectReader reader(file);
  // The two hash lines are counted apart, so the object count is the exact 6 and not the file's 8
  // lines.
  EXPECT_EQ(reader.CommentLines(), 2);
  EXPECT_EQ(reader.ObjectCount(), 6);
  const std::vector<std::string> texts = ReadAll(reader);
  ASSERT_EQ(texts.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(texts[size_t(i)], ObjectLine(i + 1));
  EXPECT_EQ(reader.ObjectsRead(), 6);

  // The reader stands at its end here, so this also moves backwards. Index 2 is the third object,
  // and its line is 2 hash lines + 3 = 5.
  ASSERT_TRUE(reader.MoveTo(2));
  EXPECT_EQ(reader.CurrentText(), ObjectLine(3));
  EXPECT_EQ(reader.ObjectLine(), 5);
  // Six objects have the indexes 0 to 5, so 6 is the first one out of range.
  EXPECT_FALSE(reader.MoveTo(6));
}

TEST(JsonLayout, OneLineReaderSkipsBlankAndCommentLines) {
  testsupport::TempDir dir;
  const std::string file = (dir / "comments.json").string();
  testsupport::WriteFile(file, OnePerLineWithComments());
  TOneLineJsonObjectReader reader(file);
  // The count is an upper bound (lines); reading finds the four objects.
  EXPECT_GE(reader.ObjectCount(), 4);
  const std::vector<std::string> texts = ReadAll(reader);
  // A comma that ends an object's line stays in the text; the reader does not trim it, so whoever
  // parses the text has to cope with it.
  const std::vector<std::string> expected = {ObjectLine(1) + ",", ObjectLine(2), ObjectLine(3) + ",",
                                             ObjectLine(4)};
  EXPECT_EQ(texts, expected);
  ASSERT_TRUE(reader.MoveTo(3));
  EXPECT_EQ(reader.ObjectLine(), 9);

  // Asking for more keeps the current object's text.
  ASSERT_TRUE(reader.MoveTo(1));
  EXPECT_TRUE(reader.HasMore());
  EXPECT_EQ(reader.CurrentText(), ObjectLine(2));
  // HasMore must not use up the object it found either: the next read still gives the third
  // object.
  ASSERT_TRUE(reader.ReadNext());
  EXPECT_EQ(reader.CurrentText(), ObjectLine(3) + ",");
}

TEST(JsonLayout, MultiLineReaderReadsObjectsOfAnyLength) {
  testsupport::TempDir dir;
  // Later objects both longer and shorter than the first: all are read.
  const std::vector<std::vector<int>> shapes = {{0, 0, 0, 0}, {5, 0, 0, 1, 0}, {0, 9, 20, 0}};
  int n = 0;
  for (const auto& extra : shapes) {
    const std::string file = (dir / ("multi" + std::to_string(n++) + ".json")).string();
    testsupport::WriteFile(file, MultiLineObjects(extra));
    TMultipleLineJsonObjectReader reader(file);
    // Here the count is exact, unlike the upper bound the one-line reader may give.
    EXPECT_EQ(reader.ObjectCount(), int32_t(extra.size()));
    const std::vector<std::string> texts = ReadAll(reader);
    ASSERT_EQ(texts.size(), extra.size());
    for (size_t i = 0; i < extra.size(); ++i) {
      EXPECT_TRUE(texts[i].starts_with("{\r\n  \"id\": " + std::to_string(i + 1) + ",\r\n")) << texts[i];
      // The indented "}" of the inner object does not end the object.
      EXPECT_NE(texts[i].find("\"last\": true"), std::string::npos) << texts[i];
    }
  }
}

TEST(JsonLayout, MultiLineReaderMoveToAndLines) {
  testsupport::TempDir dir;
  const std::string file = (dir / "multi.json").string();
  testsupport::WriteFile(file, MultiLineObjects({0, 1, 2, 3}));
  TMultipleLineJsonObjectReader reader(file);
  ASSERT_TRUE(reader.MoveTo(2));
  EXPECT_TRUE(reader.CurrentText().starts_with("{\r\n  \"id\": 3,"));
  EXPECT_EQ(reader.ObjectLines(), 9);  // "{", id, inner (3 lines), m0, m1, last, "},"
  EXPECT_EQ(reader.ObjectLine(), 7 + 8 + 1);  // after objects of 7 and 8 lines
  // The reader already holds the line that opens the fourth object. Reading on has to put that
  // line into the next object, or the object would lose its opening brace.
  EXPECT_EQ(reader.PendingLine(), "{");
  ASSERT_TRUE(reader.MoveTo(3));
  EXPECT_TRUE(reader.CurrentText().ends_with("  \"last\": true\r\n}\r\n"));
  EXPECT_FALSE(reader.HasMore());
  EXPECT_FALSE(reader.MoveTo(4));
}

TEST(JsonLayout, MultiLineReaderKeepsLinesAfterAnUnindentedInnerBrace) {
  // A closing brace at the start of a line that is followed by more members
  // belongs to a nested object: the lines after it stay in the object.
  const std::string text =
      "{\n\"a\": {\n\"b\": 1\n}\n, \"c\": 2\n}\n"
      "# between\n\n"
      "{\n\"a\": 3\n}\n";
  testsupport::TempDir dir;
  const std::string file = (dir / "inner.json").string();
  testsupport::WriteFile(file, text);
  ASSERT_TRUE(UJsonUtil::IsMultiLineObjects(file));
  TMultipleLineJsonObjectReader reader(file);
  const std::vector<std::string> texts = ReadAll(reader);
  ASSERT_EQ(texts.size(), 2u);
  // The file has bare line feeds, but the reader ends each line it puts into an object with CR LF,
  // the last one included.
  EXPECT_EQ(texts[0], "{\r\n\"a\": {\r\n\"b\": 1\r\n}\r\n, \"c\": 2\r\n}\r\n");
  EXPECT_EQ(texts[1], "{\r\n\"a\": 3\r\n}\r\n");
}

TEST(JsonLayout, EncodingComesFromTheByteOrderMarkElseUtf8) {
  // The name mixes characters of one, two and three UTF-8 bytes, so a wrong decoding changes the
  // text.
  const std::string utf8Line = "{\"name\":\"Zoë 東京\"}";
  const struct {
    const char* Name;
    fixtures::Enc Enc;
    bool Bom;
  } cases[] = {
      {"UTF-8 without mark", fixtures::Enc::Utf8, false},
      {"UTF-8 with mark", fixtures::Enc::Utf8, true},
      {"UTF-16LE with mark", fixtures::Enc::Utf16LE, true},
      {"UTF-16BE with mark", fixtures::Enc::Utf16BE, true},
  };
  testsupport::TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    const std::string file = (dir / ("enc" + std::to_string(n++) + ".json")).string();
    testsupport::WriteFile(file, fixtures::Encode(Lines({utf8Line, utf8Line, utf8Line}), c.Enc, c.Bom));
    EXPECT_TRUE(UJsonUtil::IsOneObjectPerLine(file)) << c.Name;
    TOneLineJsonObjectReader reader(file);
    const std::vector<std::string> texts = ReadAll(reader);
    ASSERT_EQ(texts.size(), 3u) << c.Name;
    // The first text is the one a byte order mark would spoil if it were not removed. Whatever the
    // file's encoding, the reader gives out UTF-8.
    EXPECT_EQ(texts[0], utf8Line) << c.Name;
  }
}
