// Line-by-line reading in five encodings, block boundaries, line counting and
// the text-file helpers.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "helpers/TextFixtures.h"
#include "core/UDebugHelper.h"
#include "core/UException.h"
#include "sources/UBlockTextReader.h"

using fixtures::Enc;

namespace {

constexpr size_t kBlock = TBlockTextReader::BlockSize;

std::vector<std::string> ReadAll(const std::string& file, std::string_view encoding = "Auto Detect",
                                 int64_t start = 0) {
  TBlockTextReader reader(file);
  reader.SetEncodingName(encoding);
  reader.SetStartPosition(start);
  std::vector<std::string> lines;
  while (reader.HasMoreLines()) {
    reader.ReadLine();
    lines.emplace_back(reader.CurrentLine());
  }
  return lines;
}

// Compares without printing megabytes on a failure.
void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      ADD_FAILURE() << "line " << i << " differs (" << got[i].size() << " vs " << want[i].size() << " bytes)";
      return;
    }
  }
}

const std::vector<std::string> kText = {"Name,City,Note", "Jürgen,Köln,“quoted” – €5", "Zoë,Besançon,naïve café", ""
                                        , "last"};

TEST(BlockTextReader, EveryEncodingWithAndWithoutBom) {
  testsupport::TempDir dir;
  const Enc encodings[] = {Enc::Ansi, Enc::Utf8, Enc::Utf16LE, Enc::Utf16BE};
  for (Enc enc : encodings) {
    for (bool bom : {false, true}) {
      if (enc == Enc::Ansi && bom) continue;
      for (const char* lineBreak : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(std::string(fixtures::EncName(enc)) + (bom ? " BOM" : "") + " break " +
                     (lineBreak[0] == '\r' ? (lineBreak[1] ? "CRLF" : "CR") : "LF"));
        std::string file = (dir / "enc.txt").string();
        fixtures::Write(file, fixtures::Encode(fixtures::JoinLines(kText, lineBreak), enc, bom));
        // With a BOM the mark decides; without one the name is given.
        ExpectSameLines(ReadAll(file, bom ? "Auto Detect" : fixtures::EncName(enc)), kText);
        TBlockTextReader reader(file);
        // Without one the head decides: UTF-16 by the zero bytes of its
        // ASCII, then UTF-8 when the head is UTF-8.
        EXPECT_EQ(reader.EncodingName(), bom || enc == Enc::Utf16LE || enc == Enc::Utf16BE ? fixtures::EncName(enc)
                                         : enc == Enc::Utf8                              ? "UTF-8"
                                                                                         : "Ansi");
        // Read as Windows-1252: the notice names the byte that decided, by
        // its line and offset, whatever breaks the lines before it.
        const TStringList notices = reader.TakeNotices();
        if (enc == Enc::Ansi) {
          ASSERT_EQ(notices.size(), 1u);
          EXPECT_NE(notices[0].find("(the byte 0xFC on line 2 at offset " +
                                    std::to_string(kText[0].size() + std::strlen(lineBreak) + 1) + ", its first byte"),
                    std::string::npos)
              << notices[0];
        } else {
          EXPECT_TRUE(notices.empty());
        }
        if (!bom) ExpectSameLines(ReadAll(file), kText);
      }
    }
  }
}

TEST(BlockTextReader, AutoDetectWithoutBomReadsUtf8WhenTheHeadIsUtf8) {
  testsupport::TempDir dir;
  const std::string file = (dir / "nobom.txt").string();
  const std::string pad(65534, 'a');  // the head sample is 64 KiB
  struct Case {
    const char* name;
    std::string bytes;
    const char* encoding;  // what "Auto Detect" chooses
    std::vector<std::string> lines;
  } cases[] = {
      {"UTF-8", "K\xC3\xB6ln,Stra\xC3\x9F" "e\n\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80\n", "UTF-8",
       {"K\xC3\xB6ln,Stra\xC3\x9F" "e", "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80"}},
      {"ASCII only", "a,b\n1,2\n", "UTF-8", {"a,b", "1,2"}},
      {"Windows-1252", "caf\xE9 \x80\n", "Ansi", {"caf\xC3\xA9 \xE2\x82\xAC"}},
      // In the head as after it the first byte beyond ASCII decides: UTF-8
      // there settles the file as UTF-8, and a later stray byte reads as
      // U+FFFD (its line is named, see below); a stray byte there makes the
      // whole file Windows-1252.
      {"UTF-8, then one Windows-1252 byte", "K\xC3\xB6ln\ncaf\xE9\n", "UTF-8",
       {"K\xC3\xB6ln", "caf\xEF\xBF\xBD"}},
      {"one Windows-1252 byte, then UTF-8", "caf\xE9\nK\xC3\xB6ln\n", "Ansi",
       {"caf\xC3\xA9", "K\xC3\x83\xC2\xB6ln"}},
      // A character cut by the end of the sample still counts as UTF-8.
      {"cut at the end of the head", pad + "\xC3\xB6\n", "UTF-8", {pad + "\xC3\xB6"}},
      {"the first one cut by the end of the head", pad + "a\xC3\xB6\n", "UTF-8", {pad + "a\xC3\xB6"}},
      // A head of ASCII alone leaves the choice to the first byte beyond
      // ASCII: one that is no UTF-8 makes the file Windows-1252.
      {"stray byte after an ASCII head", pad + "ab\n\xE9\n", "UTF-8", {pad + "ab", "\xC3\xA9"}},
      // Past a head of UTF-8 the choice stands; a stray byte there reads as
      // U+FFFD (and is named, see below).
      {"stray byte after a head of UTF-8", "\xC3\xB6" + pad + "\n\xE9\n", "UTF-8",
       {"\xC3\xB6" + pad, "\xEF\xBF\xBD"}},
      {"stray byte at the end of the head", pad + "\xE9\n", "Ansi", {pad + "\xC3\xA9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Write(file, c.bytes);
    EXPECT_EQ(DetectTextFileCharset(file), c.encoding);
    TBlockTextReader reader(file);
    EXPECT_EQ(reader.EncodingName(), c.encoding);
    ExpectSameLines(ReadAll(file), c.lines);
    ExpectSameLines(ReadAll(file, "Auto Detect"), c.lines);
  }
  // A chosen encoding is read as chosen.
  fixtures::Write(file, "K\xC3\xB6ln\n");
  EXPECT_EQ(ReadAll(file, "Ansi"), std::vector<std::string>{"K\xC3\x83\xC2\xB6ln"});
  EXPECT_EQ(ReadAll(file, "UTF-8"), std::vector<std::string>{"K\xC3\xB6ln"});
}

// A file "Auto Detect" takes for UTF-8 from a head of ASCII alone is decided
// by its first byte beyond ASCII, wherever it lies (here past the first
// block): a byte that is no UTF-8 turns the whole reading to Windows-1252,
// said once, and a Reset reads it so from the start; a UTF-8 character
// settles it as UTF-8, and a stray byte after that is named on its line.
// A chosen encoding is read as chosen.
TEST(BlockTextReader, AnAsciiHeadIsDecidedByTheFirstByteBeyondAscii) {
  testsupport::TempDir dir;
  const std::string file = (dir / "late.csv").string();
  std::string head;
  std::vector<std::string> headLines;
  for (int i = 0; head.size() < kBlock + kBlock / 4; ++i) {
    headLines.push_back("row " + std::to_string(i) + ",plain ascii text");
    head += headLines.back() + "\r\n";
  }
  struct Line {
    std::string text;
    int64_t invalidAt;  // CurrentLineInvalidAt
  };
  struct Case {
    const char* name;
    std::string tail;
    const char* encoding;
    std::vector<Line> lines;  // after the head
    bool notice;              // TakeNotices says it turned to Windows-1252
  };
  const int64_t at = int64_t(head.size());
  const Case cases[] = {
      {"Windows-1252 after the head", "Jos\xE9,\x93late\x94 \x80\r\nafter\r\n", "Auto Detect",
       {{"Jos\xC3\xA9,\xE2\x80\x9Clate\xE2\x80\x9D \xE2\x82\xAC", -1}, {"after", -1}}, true},
      {"UTF-8 after the head, then a stray byte", "Jos\xC3\xA9\r\nx\xE9y\r\nafter\r\n", "Auto Detect",
       {{"Jos\xC3\xA9", -1}, {"x\xEF\xBF\xBDy", at + 8}, {"after", -1}}, false},
      {"UTF-8 chosen", "x\xE9y\r\nafter\r\n", "UTF-8", {{"x\xEF\xBF\xBDy", -1}, {"after", -1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::Write(file, head + c.tail);
    TBlockTextReader reader(file);
    reader.SetEncodingName(c.encoding);
    EXPECT_EQ(reader.EncodingName(), "UTF-8");
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass == 0 ? "first reading" : "after Reset");
      reader.Reset();
      std::vector<std::string> lines;
      std::vector<int64_t> invalid;
      while (reader.HasMoreLines()) {
        reader.ReadLine();
        lines.emplace_back(reader.CurrentLine());
        invalid.push_back(reader.CurrentLineInvalidAt());
      }
      std::vector<std::string> want = headLines;
      std::vector<int64_t> wantInvalid(headLines.size(), -1);
      for (const Line& l : c.lines) {
        want.push_back(l.text);
        wantInvalid.push_back(l.invalidAt);
      }
      ExpectSameLines(lines, want);
      EXPECT_EQ(invalid, wantInvalid);
      EXPECT_EQ(reader.EncodingName(), c.notice ? "Ansi" : "UTF-8");
      const TStringList notices = reader.TakeNotices();
      if (pass == 0 && c.notice) {
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], "The file \"" + file + "\" is not UTF-8 (the byte 0xE9 on line " +
                                  std::to_string(headLines.size() + 1) + " at offset " + std::to_string(at + 3) +
                                  " is not valid UTF-8, and the text before it is ASCII): it is read as "
                                  "Windows-1252 (\"Ansi\") from its start.");
      } else {
        EXPECT_TRUE(notices.empty());
      }
    }
  }
}

TEST(BlockTextReader, OtherCodePagesByName) {
  testsupport::TempDir dir;
  std::string file = (dir / "cp.txt").string();
  fixtures::Write(file, "\xCF\xF0\xE8\xE2\xE5\xF2\n");  // "Привет" in CP1251
  EXPECT_EQ(ReadAll(file, "CP1251"), std::vector<std::string>{"Привет"});
  fixtures::Write(file, "\x93\xFA\x96\x7B\n");  // "日本" in Shift_JIS
  EXPECT_EQ(ReadAll(file, "SHIFT_JIS"), std::vector<std::string>{"日本"});
  // An unknown name falls back to Windows-1252.
  fixtures::Write(file, "\x80\n");
  EXPECT_EQ(ReadAll(file, "no such code page"), std::vector<std::string>{"€"});
}

TEST(BlockTextReader, OnlyTheLeadingByteOrderMarkIsSkipped) {
  testsupport::TempDir dir;
  std::string file = (dir / "bom.txt").string();
  fixtures::Write(file, "\xEF\xBB\xBF" "a\xEF\xBB\xBF" "b\n\xEF\xBB\xBF" "c");
  EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"a\xEF\xBB\xBF" "b", "\xEF\xBB\xBF" "c"}));
  fixtures::Write(file, fixtures::Encode("x\n\xEF\xBB\xBFy", Enc::Utf16LE, true));
  EXPECT_EQ(ReadAll(file), (std::vector<std::string>{"x", "\xEF\xBB\xBFy"}));
}

TEST(BlockTextReader, InvalidBytesBecomeReplacementCharacters) {
  testsupport::TempDir dir;
  std::string file = (dir / "bad.txt").string();
  fixtures::Write(file, "a\xFF" "b\xC3\n\xE2\x82");
  TDebugHelper::ClearLog();
  EXPECT_EQ(ReadAll(file, "UTF-8"), (std::vector<std::string>{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD",
                                                               "\xEF\xBF\xBD\xEF\xBF\xBD"}));
  // The first one is reported with the file and its offset.
  EXPECT_NE(TDebugHelper::GetLogText().find("[error]\tBytes that are not valid UTF-8 at offset 1 of " + file),
            std::string::npos)
      << TDebugHelper::GetLogText();
  fixtures::Write(file, std::string("\x00\xD8\x41\x00\x42", 5));  // lone surrogate, odd last byte
  EXPECT_EQ(ReadAll(file, "Unicode"), std::vector<std::string>{"\xEF\xBF\xBD" "A\xEF\xBF\xBD"});
}

TEST(BlockTextReader, EmptyFileAndFinalBreaks) {
  testsupport::TempDir dir;
  std::string file = (dir / "e.txt").string();
  struct Case {
    std::string Bytes;
    std::vector<std::string> Lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n", {""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const Case& c : cases) {
    fixtures::Write(file, c.Bytes);
    EXPECT_EQ(ReadAll(file, "UTF-8"), c.Lines) << testing::PrintToString(c.Bytes);
  }
  fixtures::Write(file, "");
  TBlockTextReader reader(file);
  EXPECT_FALSE(reader.HasMoreLines());
  reader.ReadLine();
  EXPECT_EQ(reader.CurrentLine(), "");
  EXPECT_EQ(reader.LinesRead(), 1);
}

TEST(BlockTextReader, MissingFileRaises) {
  EXPECT_THROW(TBlockTextReader("/nonexistent/folder/file.txt"), Exception);
}

// Line breaks and characters that fall on the 4 MiB cut.
TEST(BlockTextReader, BreaksAndCharactersAcrossTheBlockBoundary) {
  testsupport::TempDir dir;
  std::string file = (dir / "cut.txt").string();
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Encoding;
    std::vector<std::string> Lines;
  };
  const std::string head(kBlock - 1, 'x');
  const std::string wideHead = fixtures::Encode(std::string(kBlock / 2 - 1, 'x'), Enc::Utf16LE, false);
  std::vector<Case> cases = {
      {"CR LF split by the cut", head + "\r\nnext", "UTF-8", {head, "next"}},
      {"lone CR before the cut", head + "\rnext", "UTF-8", {head, "next"}},
      {"CR CR across the cut", head + "\r\rnext", "UTF-8", {head, "", "next"}},
      {"LF at the cut", head + "\n\nnext", "UTF-8", {head, "", "next"}},
      {"UTF-8 character cut", std::string(kBlock - 2, 'x') + "€\nz", "UTF-8", {std::string(kBlock - 2, 'x') + "€", "z"}},
      {"UTF-16 CR LF split by the cut", wideHead + fixtures::Encode("\r\nnext", Enc::Utf16LE, false), "Unicode",
       {std::string(kBlock / 2 - 1, 'x'), "next"}},
      {"UTF-16 lone CR before the cut", wideHead + fixtures::Encode("\rnext", Enc::Utf16LE, false), "Unicode",
       {std::string(kBlock / 2 - 1, 'x'), "next"}},
      {"UTF-16 surrogate pair cut", wideHead + fixtures::Encode("😀\nz", Enc::Utf16LE, false), "Unicode",
       {std::string(kBlock / 2 - 1, 'x') + "😀", "z"}},
      {"UTF-16 big-endian surrogate pair cut",
       "\xFE\xFF" + fixtures::Encode(std::string(kBlock / 2 - 1, 'x') + "😀\nz", Enc::Utf16BE, false),
       "Auto Detect", {std::string(kBlock / 2 - 1, 'x') + "😀", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    fixtures::Write(file, c.Bytes);
    ExpectSameLines(ReadAll(file, c.Encoding), c.Lines);
    // The line counter reads its 4 MiB pieces at the same cuts: it counts
    // what the reader hands out.
    EXPECT_EQ(CountFileLine(file), int64_t(c.Lines.size()));
  }
}

TEST(BlockTextReader, ManyBlocksInEveryLineEnding) {
  testsupport::TempDir dir;
  std::string file = (dir / "big.txt").string();
  const auto lines = fixtures::VaryingLines(9 * 1024 * 1024, true);
  for (Enc enc : {Enc::Utf8, Enc::Utf16LE}) {
    for (const char* lineBreak : {"\r\n", "\n", "\r"}) {
      SCOPED_TRACE(std::string(fixtures::EncName(enc)) + " " + std::to_string(std::string(lineBreak).size()));
      fixtures::Write(file, fixtures::Encode(fixtures::JoinLines(lines, lineBreak), enc, true));
      ExpectSameLines(ReadAll(file), lines);
    }
  }
}

TEST(BlockTextReader, LineLongerThanABlock) {
  testsupport::TempDir dir;
  std::string file = (dir / "long.txt").string();
  std::string line(6 * 1000 * 1000, 'a');
  for (size_t i = 0; i < line.size(); i += 97) line[i] = 'b';
  fixtures::Write(file, "first\n" + line + "\nlast");
  ExpectSameLines(ReadAll(file), {"first", line, "last"});
  fixtures::Write(file, std::string(kBlock + 3, 'q'));  // 4 MiB + 3 bytes, no break
  ExpectSameLines(ReadAll(file, "UTF-8"), {std::string(kBlock + 3, 'q')});
}

TEST(BlockTextReader, StartPositionResetAndLineOffsets) {
  testsupport::TempDir dir;
  std::string file = (dir / "start.txt").string();
  for (Enc enc : {Enc::Utf8, Enc::Utf16LE, Enc::Utf16BE}) {
    SCOPED_TRACE(fixtures::EncName(enc));
    fixtures::Write(file, fixtures::Encode("one\r\ntwo\rthree\nfour", enc, true));
    TBlockTextReader reader(file);
    const size_t unit = enc == Enc::Utf8 ? 1 : 2;
    const int64_t bom = enc == Enc::Utf8 ? 3 : 2;
    EXPECT_EQ(reader.LineStartOffset(1), bom);
    EXPECT_EQ(reader.LineStartOffset(2), bom + int64_t(5 * unit));
    EXPECT_EQ(reader.LineStartOffset(3), bom + int64_t(9 * unit));
    EXPECT_EQ(reader.LineStartOffset(4), bom + int64_t(15 * unit));
    EXPECT_EQ(reader.LineStartOffset(5), reader.FileSize());
    reader.SetStartPosition(reader.LineStartOffset(3));
    reader.ReadLine();
    EXPECT_EQ(reader.CurrentLine(), "three");
    reader.ReadLine();
    reader.Reset();
    EXPECT_EQ(reader.LinesRead(), 0);
    reader.ReadLine();
    EXPECT_EQ(reader.CurrentLine(), "three");
  }
}

struct CountCase {
  std::string Bytes;
  int64_t Lines;
};

// CR, LF and CR LF each end a line, as TBlockTextReader splits them.
TEST(TxtFileLineCounter, CountsEveryLineBreak) {
  testsupport::TempDir dir;
  std::string file = (dir / "count.txt").string();
  const CountCase cases[] = {
      {"", 0},
      {"a", 1},
      {"a\n", 1},
      {"a\nb", 2},
      {"a\n\n", 2},
      {"\n", 1},
      {"a\r\nb\r\n", 2},
      // classic Mac line ends: CR alone
      {"id,v\r1,a\r2,b\r", 3},
      {"id,v\r1,a\r2,b", 3},
      {"\r", 1},
      {"a\r\r", 2},
      // mixed
      {"a\r\nb\rc\nd", 4},
      {"a\n\rb", 3},
      {"a\r\r\nb", 3},
      {std::string("a\r\0", 3), 1},
      {fixtures::Encode("a\rb\r", Enc::Utf16LE, true), 2},
      {fixtures::Encode("a\rb\r\nc", Enc::Utf16BE, true), 3},
      {fixtures::Encode("\xE0\xB4\x8A\r", Enc::Utf16LE, true), 1},  // U+0D0A is no CR LF
      {std::string("a\n\0", 3), 1},  // a trailing zero byte after a break adds none
      {std::string("\0", 1), 0},
      {"\xEF\xBB\xBF" "a\nb", 2},
      {fixtures::Encode("a\nb\n", Enc::Utf16LE, true), 2},
      {fixtures::Encode("a\nb", Enc::Utf16BE, true), 2},
      {fixtures::Encode("\xE0\xA8\x8A\n", Enc::Utf16LE, true), 1},  // U+0A0A is no line feed
  };
  for (const CountCase& c : cases) {
    fixtures::Write(file, c.Bytes);
    EXPECT_EQ(TTxtFileLineCounter::CountLines(file), c.Lines) << testing::PrintToString(c.Bytes);
    EXPECT_EQ(CountFileLine(file), c.Lines);
  }
  EXPECT_EQ(TTxtFileLineCounter::CountLines((dir / "missing.txt").string()), 0);
  int64_t n = -1;
  EXPECT_FALSE(TryCountFileLine((dir / "missing.txt").string(), n));

  const auto lines = fixtures::VaryingLines(5 * 1024 * 1024, true);
  fixtures::Write(file, fixtures::JoinLines(lines, "\n") + "tail");
  EXPECT_EQ(CountFileLine(file), int64_t(lines.size()) + 1);
  fixtures::Write(file, fixtures::Encode(fixtures::JoinLines(lines, "\r\n"), Enc::Utf16LE, true));
  EXPECT_EQ(CountFileLine(file), int64_t(lines.size()));
  for (const char* lineBreak : {"\r", "\r\n"}) {
    fixtures::Write(file, fixtures::JoinLines(lines, lineBreak));
    EXPECT_EQ(CountFileLine(file), int64_t(lines.size())) << testing::PrintToString(lineBreak);
    fixtures::Write(file, fixtures::Encode(fixtures::JoinLines(lines, lineBreak), Enc::Utf16BE, true));
    EXPECT_EQ(CountFileLine(file), int64_t(lines.size())) << testing::PrintToString(lineBreak);
  }
}

TEST(TextFileHelpers, FirstAndLastLines) {
  testsupport::TempDir dir;
  std::string file = (dir / "lines.txt").string();
  std::vector<std::string> lines;
  for (int i = 1; i <= 150; ++i) lines.push_back("line " + std::to_string(i) + "  \t");
  fixtures::Write(file, fixtures::Encode(fixtures::JoinLines(lines, "\r\n"), Enc::Utf16LE, true));

  TStringList first;
  ReadFileFirstLines(file, 3, first, "Auto Detect");
  EXPECT_EQ(first, (TStringList{"line 1", "line 2", "line 3"}));
  EXPECT_EQ(ReadFileFirstLine(file), "line 1");
  EXPECT_EQ(ReadFileFirstLinesText(file, 2), "line 1\r\nline 2\r\n");
  EXPECT_EQ(ReadFileLastLinesText(file, 2), "line 149  \t\r\nline 150  \t\r\n");
  std::string preview = GetFilePreviewText(file, 150);
  EXPECT_EQ(preview.substr(0, 16), "line 1\r\nline 2\r\n");
  EXPECT_NE(preview.find("line 80\r\n\r\n\r\n...\r\n\r\n\r\nline 131  \t\r\n"), std::string::npos) << preview;
  EXPECT_EQ(preview.substr(preview.size() - 13), "line 150  \t\r\n");
  EXPECT_EQ(GetFilePreviewText(file, 50).substr(0, 8), "line 1\r\n");

  // Previews read files without a byte-order mark as UTF-8 when they are, else as Windows-1252.
  fixtures::Write(file, "K\xF6ln\r\n");
  EXPECT_EQ(ReadFileFirstLinesText(file, 5), "K\xC3\xB6ln\r\n");
  fixtures::Write(file, "K\xC3\xB6ln\nM\xC3\xBCnchen\n");
  EXPECT_EQ(ReadFileFirstLinesText(file, 5), "K\xC3\xB6ln\r\nM\xC3\xBCnchen\r\n");
  EXPECT_EQ(ReadFileTail(file, 7), "nchen\n");  // the cut character is dropped
  EXPECT_EQ(ReadFileTail(file, 1000), "K\xC3\xB6ln\nM\xC3\xBCnchen\n");
  fixtures::Write(file, "caf\xE9\n");
  EXPECT_EQ(ReadFileTail(file, 3), "f\xC3\xA9\n");
  EXPECT_EQ(ReadFileTail((dir / "missing.txt").string(), 10), "");
}

TEST(TextFileHelpers, LastLinesOfText) {
  struct Case {
    const char* Text;
    int64_t N;
    const char* Result;
  };
  const Case cases[] = {
      {"a\nb\nc", 0, "a\nb\nc"},
      {"a\nb\nc", 2, "b\r\nc\r\n"},
      {"a\r\nb\r\nc\r\n", 1, "c\r\n"},
      {"a\nb", 2, "a\nb"},
      {"a\nb", 5, "a\nb"},
      {"", 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LastLinesOfText(c.Text, c.N), c.Result) << c.Text;
}

TEST(TextFileHelpers, PreviewOfALongLineReadsOnlyItsHead) {
  testsupport::TempDir dir;
  std::string file = (dir / "one.txt").string();
  std::string line(200000, 'z');
  line.replace(99990, 10, "0123456789");
  fixtures::Write(file, line);
  std::string preview = GetFilePreviewText(file, 1);
  EXPECT_EQ(preview, line.substr(0, 100000) + std::string(kCutLineMark) + "\r\n\r\n...\r\n\r\n\r\n");
  EXPECT_EQ(ReadFileFirstChars(file, 5), "zzzzz");
  fixtures::Write(file, "\xC3\xA4" "b\ncd");
  EXPECT_EQ(ReadFileFirstChars(file, 4), "\xC3\xA4" "b\r\n");
  EXPECT_EQ(ReadFileFirstChars(file, 100), "\xC3\xA4" "b\r\ncd\r\n");

  // Breaks of every kind and the encodings a byte-order mark names.
  struct Case {
    std::string Bytes;
    int64_t N;
    std::string Chars;
  };
  const Case cases[] = {
      {"a\r\n\rb\n", 100, "a\r\n\r\nb\r\n"},
      {"a\r\nb", 3, "a\r\n"},
      {"a\r\nb", 2, "a\r"},
      {"K\xF6ln\n", 100, "K\xC3\xB6ln\r\n"},  // not UTF-8: Windows-1252
      {fixtures::Encode("\xC3\xA4\xF0\x9F\x98\x80x\nz", Enc::Utf16LE, true), 3, "\xC3\xA4\xF0\x9F\x98\x80x"},
      {fixtures::Encode("ab\ncd", Enc::Utf16BE, true), 100, "ab\r\ncd\r\n"},
      {"\xEF\xBB\xBF" "ab", 1, "a"},
  };
  for (const Case& c : cases) {
    fixtures::Write(file, c.Bytes);
    EXPECT_EQ(ReadFileFirstChars(file, c.N), c.Chars) << testing::PrintToString(c.Bytes);
  }
}

// A read limit ends the text as if the file ended there, at the last whole
// character; ReadFileFirstLines says when it cut the last line it gives.
TEST(TextFileHelpers, ReadLimitEndsTheSampleAtAWholeCharacter) {
  testsupport::TempDir dir;
  const std::string file = (dir / "sample.txt").string();
  struct Case {
    std::string Bytes;
    const char* Encoding;
    int64_t Limit;
    std::vector<std::string> Lines;
    bool Cut;
  };
  const std::string utf8 = "ab\nRen\xC3\xA9x\n";
  const Case cases[] = {
      {utf8, "Auto Detect", 0, {"ab", "Ren\xC3\xA9x"}, false},
      {utf8, "Auto Detect", 3, {"ab"}, false},
      {utf8, "Auto Detect", 7, {"ab", "Ren"}, true},  // the limit falls inside the two bytes of the e
      {utf8, "Auto Detect", 8, {"ab", "Ren\xC3\xA9"}, true},
      {utf8, "Auto Detect", 100, {"ab", "Ren\xC3\xA9x"}, false},
      {fixtures::Encode("ab\ncd", Enc::Utf16LE, true), "Auto Detect", 11, {"ab", "c"}, true},
      {fixtures::Encode("ab\ncd", Enc::Utf16BE, true), "Auto Detect", 12, {"ab", "cd"}, false},
      {"K\xF6ln\nx", "Ansi", 2, {"K\xC3\xB6"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes) + " limit " + std::to_string(c.Limit));
    fixtures::Write(file, c.Bytes);
    TStringList lines;
    EXPECT_EQ(ReadFileFirstLines(file, 100, lines, c.Encoding, c.Limit), c.Cut);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.Lines);
    TBlockTextReader reader(file);
    reader.SetEncodingName(c.Encoding);
    reader.SetReadLimit(c.Limit);
    std::vector<std::string> read;
    while (reader.HasMoreLines()) {
      reader.ReadLine();
      read.emplace_back(reader.CurrentLine());
    }
    EXPECT_EQ(read.size(), c.Lines.size());
    EXPECT_EQ(reader.ReadLimitReached(), c.Limit > 0 && c.Limit < int64_t(c.Bytes.size()));
    // Reset reads the same sample again.
    reader.Reset();
    ASSERT_TRUE(reader.HasMoreLines());
    reader.ReadLine();
    EXPECT_EQ(std::string(reader.CurrentLine()), c.Lines.front().substr(0, reader.CurrentLine().size()));
  }
}

TEST(TextFileHelpers, ShownLinesAreCutWithTheirMark) {
  struct Case {
    std::string Line;
    size_t Max;
    bool Cut;
    std::string Shown;
  };
  const std::string mark(kCutLineMark);
  const Case cases[] = {
      {"abc", 10, false, "abc"},
      {"abcdef", 3, false, "abc" + mark},
      {"Ren\xC3\xA9", 4, false, "Ren" + mark},  // never half a character
      {"Ren\xC3\xA9", 5, false, "Ren\xC3\xA9"},
      {"abc", 10, true, "abc" + mark},  // the line went on in the file
  };
  for (const Case& c : cases) EXPECT_EQ(ShownLine(c.Line, c.Max, c.Cut), c.Shown) << c.Line;

  // The preview of a file of several lines: a long first or last line is
  // shown cut.
  testsupport::TempDir dir;
  const std::string file = (dir / "long.txt").string();
  const std::string longLine(200000, 'w');
  fixtures::Write(file, longLine + "\nb\nc\n");
  std::string preview = GetFilePreviewText(file, 3);
  EXPECT_EQ(preview, longLine.substr(0, kPreviewLineBytes) + mark + "\r\nb\r\nc\r\n");
  std::string many;
  for (int i = 1; i <= 150; ++i) many += "line " + std::to_string(i) + "\n";
  fixtures::Write(file, many + longLine + "\n");
  preview = GetFilePreviewText(file, 151);
  EXPECT_TRUE(preview.starts_with("line 1\r\n"));
  EXPECT_TRUE(preview.ends_with(longLine.substr(0, kPreviewLineBytes) + mark + "\r\n")) << preview.size();
}

// A file of one line of gigabytes (a minified export): the preview reads its
// head, never the whole line. The file is sparse, so it costs no disk.
TEST(TextFileHelpers, PreviewOfAHugeOneLineFileReadsOnlyItsHead) {
  testsupport::TempDir dir;
  std::string file = (dir / "huge.json").string();
  fixtures::Write(file, "[{\"a\":1},");
  std::filesystem::resize_file(file, int64_t(3) << 30);
  EXPECT_EQ(ReadFileFirstChars(file, 5), "[{\"a\"");
  std::string preview = GetFilePreviewText(file, 1);
  EXPECT_EQ(preview.size(), 100000u + kCutLineMark.size() + 13u);
  EXPECT_EQ(preview.substr(0, 9), "[{\"a\":1},");
}

TEST(TextFileHelpers, CheckFileCreatableNeverTruncates) {
  testsupport::TempDir dir;
  std::string existing = (dir / "today.log").string();
  fixtures::Write(existing, "yesterday's lines\n");
  EXPECT_EQ(CheckFileCreatable(existing), "");
  EXPECT_EQ(testsupport::ReadFile(existing), "yesterday's lines\n");

  std::string fresh = (dir / "new.log").string();
  EXPECT_EQ(CheckFileCreatable(fresh), "");
  EXPECT_TRUE(std::filesystem::exists(fresh));

  std::string message = CheckFileCreatable((dir / "no" / "such" / "folder.log").string());
  EXPECT_NE(message, "");
  EXPECT_NE(message.find("folder.log"), std::string::npos) << message;
  EXPECT_EQ(CheckFileCreatable(""), "");
}

}  // namespace
