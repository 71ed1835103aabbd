// Encoding detection and decoding: byte-order marks, UTF-16 patterns,
// declared code pages, multi-byte code pages across chunk boundaries.
#include <gtest/gtest.h>

#include <string>

#include "SimpleXml.h"
#include "TestSupport.h"
#include "XmlFixtures.h"

using xmltest::ChildValue;
using xmltest::LoadBytes;
using xmltest::Utf16Bytes;

namespace {

// These constants hold UTF-8, the form in which node values are compared. Between them they cover
// sequences of two, three and four bytes. cGrin also forces a surrogate pair in the UTF-16 cases:
// U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
const std::string cEacute = "\xC3\xA9";          // é
const std::string cEuro = "\xE2\x82\xAC";        // €
const std::string cGrin = "\xF0\x9F\x98\x80";    // U+1F600, beyond the 16-bit range
const std::string cNihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本

// One input with what the loader must report for it. bytes is a std::string rather than a C string
// because UTF-16 text holds zero bytes, which would end a C string early.
struct EncodingCase {
  const char* what;
  std::string bytes;
  std::string expected;  // value of <v>
  TxdStringEncoding encoding;
  int codepage;
};

}  // namespace

TEST(XmlEncoding, DetectionAndDecoding) {
  const std::string body = "<r><v>caf" + cEacute + " " + cEuro + " " + cGrin + "</v></r>";
  const std::string utf16Decl = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>";
  const EncodingCase cases[] = {
      {"UTF-8 without mark or declaration", body, "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + body, "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"UTF-8 with declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body,
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"UTF-16 LE with mark", Utf16Bytes(utf16Decl + body, false, true),
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF16, 1200},
      {"UTF-16 BE with mark", Utf16Bytes(utf16Decl + body, true, true),
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUnicodeFFFE, 1201},
      {"UTF-16 LE without mark", Utf16Bytes(utf16Decl + body, false, false),
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF16, 1200},
      // The first bytes decide: a big-endian file that declares UTF-16 stays big-endian.
      {"UTF-16 BE without mark declaring UTF-16", Utf16Bytes(utf16Decl + body, true, false),
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUnicodeFFFE, 1201},
      // An 8-bit file cannot be UTF-16 whatever it declares.
      {"UTF-8 declaring UTF-16", utf16Decl + body, "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"UTF-8 mark declaring ISO-8859-1", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body,
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"ISO-8859-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><v>caf\xE9 \xA4</v></r>",
       "caf" + cEacute + " \xC2\xA4", seAnsi, 28591},
      {"windows-1252 declared in single quotes", "<?xml version='1.0' encoding='windows-1252'?><r><v>\x80 \xE9</v></r>",
       cEuro + " " + cEacute, seAnsi, 1252},
      {"windows-1251 declared", "<?xml version=\"1.0\" encoding=\"windows-1251\"?><r><v>\xCC\xE8\xF0</v></r>",
       "\xD0\x9C\xD0\xB8\xD1\x80", seAnsi, 1251},
      {"shift_jis declared", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r><v>\x93\xFA\x96\x7B</v></r>", cNihon,
       seAnsi, 932},
      {"unknown name means UTF-8", "<?xml version=\"1.0\" encoding=\"latin-9\"?>" + body,
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"declaration without encoding", "<?xml version=\"1.0\"?>" + body,
       "caf" + cEacute + " " + cEuro + " " + cGrin, seUTF8, 65001},
      {"four bytes", "<v/>", "", seUTF8, 65001},
  };
  for (const EncodingCase& c : cases) {
    // Step 0 delivers everything at once. Step 1 splits even the byte-order mark, so detection has
    // to gather bytes over several reads. Step 3 cuts UTF-16 units in half: the first read ends at
    // byte 3, inside the unit at bytes 2 and 3.
    for (int64_t step : {0, 1, 3}) {
      TSimpleXml doc;
      LoadBytes(doc, c.bytes, step);
      // The assertion leaves the test on a null root, which the next line would dereference.
      ASSERT_NE(doc.Root(), nullptr) << c.what;
      const std::string value = doc.Root()->Name() == "v" ? doc.Root()->Value() : ChildValue(doc, "v");
      EXPECT_EQ(value, c.expected) << c.what << " step " << step;
      EXPECT_EQ(doc.FSourceEncoding, c.encoding) << c.what;
      EXPECT_EQ(doc.FSourceCodePage, c.codepage) << c.what;
    }
  }
}

TEST(XmlEncoding, ReportsWhatItDetected) {
  struct Case {
    std::string bytes;
    const char* report;
  };
  // Input with neither mark nor declaration still loads as UTF-8, but with a warning. The same
  // warning text appears in the expected lists of malformed_test.cpp, so a change of wording has
  // to be made there too.
  const Case cases[] = {
      {"\xEF\xBB\xBF<r/>", "info: BOM with encoding utf-8"},
      {"<r/>", "warn: unknown encoding"},
      {Utf16Bytes("<r/>", true, true), "info: BOM with encoding unicodeFFFE"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> reports;
    TSimpleXml doc;
    // The listener must be in place before the load, because detection reports while loading. The
    // level's name is put in front, so a case checks severity and text in one string.
    doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
      reports.push_back(std::string(cWarnStyleNames[level]) + ": " + std::string(message));
    };
    LoadBytes(doc, c.bytes);
    // Looks for the report anywhere in the list, so additional reports do not fail the case.
    EXPECT_NE(std::find(reports.begin(), reports.end(), c.report), reports.end()) << c.report;
  }
}

TEST(XmlEncoding, WideInputsItCannotReadLoadEmpty) {
  // The explicit lengths matter: without them the constructor would stop at the first zero byte,
  // and the first and third inputs would become empty strings.
  const std::string inputs[] = {
      std::string("\x00\x00\xFE\xFF", 4) + std::string("\x00\x00\x00<", 4),
      std::string("\xFF\xFE\x00\x00", 4) + std::string("<\x00\x00\x00", 4),
      std::string("\x00\x00\x00<\x00\x00\x00r", 8),
      std::string("\x4C\x6F\xA7\x94\x93", 5),
      std::string(),
  };
  for (const std::string& bytes : inputs) {
    TSimpleXml doc;
    std::string fail;
    doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
      if (level == wsFail) fail = message;
    };
    LoadBytes(doc, bytes);
    EXPECT_EQ(doc.RootNodes().Count(), 0);
    // Only the empty input is short enough to skip this check; the others have 5 or 8 bytes. All
    // of them must load without throwing, because an exception would escape the loop and fail the
    // test.
    if (bytes.size() > 4) {
      EXPECT_EQ(fail.rfind("unsupported encoding (", 0), 0u) << fail;
    }
  }
}

TEST(XmlEncoding, ACodePageWithoutConverterIsAnErrorNamingIt) {
  TSimpleXml doc;
  try {
    // The path is just the name given to the stream, passed so that the error can quote it; the
    // bytes come from the literal.
    LoadBytes(doc, "<?xml version=\"1.0\" encoding=\"x-iscii-de\"?><r/>", 0, "/data/in.xml");
    FAIL() << "no error";
  } catch (const EXmlParseError& e) {
    // The message has to carry the declared name, the code page number it maps to and the source
    // name. Another exception type would not be caught here and would fail the test.
    EXPECT_NE(e.Message().find("x-iscii-de"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("57002"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("/data/in.xml"), std::string::npos) << e.Message();
  }
}

TEST(XmlEncoding, MultiByteCharactersAcrossChunkBoundaries) {
  // Many records of Shift_JIS, EUC-JP, GB18030 and ISO-2022-JP text, read
  // through streams that cut the input at every byte position.
  struct Case {
    const char* name;
    std::string encoded;  // 日本 in that encoding
  };
  // The first three use two bytes per character. ISO-2022-JP is stateful: one escape sequence
  // switches to two-byte characters and another back to ASCII, so a decoder must carry that state,
  // and any half-read escape, from one chunk to the next.
  const Case cases[] = {
      {"shift_jis", "\x93\xFA\x96\x7B"},
      {"euc-jp", "\xC6\xFC\xCB\xDC"},
      {"GB18030", "\xC8\xD5\xB1\xBE"},
      {"iso-2022-jp", "\x1B$BF|K\\\x1B(B"},
  };
  for (const Case& c : cases) {
    std::string bytes = std::string("<?xml version=\"1.0\" encoding=\"") + c.name + "\"?><r>";
    // Writing the text twice per record puts two characters pairs back to back and, for
    // ISO-2022-JP, leaves and re-enters the two-byte state. A two-byte record is 15 bytes long (3
    // + 8 + 4), so with step 2 the cuts change between odd and even offsets from one record to the
    // next.
    for (int i = 0; i < 40; ++i) bytes += "<v>" + c.encoded + c.encoded + "</v>";
    bytes += "</r>";
    for (int64_t step : {1, 2, 3, 5, 7}) {
      TSimpleXml doc;
      LoadBytes(doc, bytes, step);
      ASSERT_NE(doc.Root(), nullptr) << c.name;
      // Asserted before the loop so that the indexes passed to GetContainers stay in range.
      ASSERT_EQ(doc.Root()->ContainerCount(), 40) << c.name;
      for (int i = 0; i < 40; ++i)
        ASSERT_EQ(doc.Root()->GetContainers(i)->Value(), cNihon + cNihon) << c.name << " step " << step;
    }
  }
}

TEST(XmlEncoding, LargeShiftJisFileFromDisk) {
  // Big enough for several read chunks; odd padding puts characters across
  // every chunk boundary sooner or later.
  testsupport::TempDir dir;
  std::string bytes = "<?xml version=\"1.0\" encoding=\"shift_jis\"?>\r\n<r>\r\n";
  const int records = 30000;
  // A record takes 18 bytes plus its digits, about 679,000 bytes in all. From record 10000 on that
  // is 23 bytes, an odd length, so the two-byte characters alternate between even and odd offsets.
  for (int i = 0; i < records; ++i) bytes += "<v n=\"" + std::to_string(i) + "\">\x93\xFA\x96\x7B</v>\r\n";
  bytes += "</r>\r\n";
  testsupport::WriteFile(dir / "sjis.xml", bytes);
  TSimpleXml doc;
  doc.LoadFromFile((dir / "sjis.xml").string());
  ASSERT_NE(doc.Root(), nullptr);
  ASSERT_EQ(doc.Root()->ContainerCount(), records);
  for (int i = 0; i < records; ++i) {
    TXmlNode* v = doc.Root()->GetContainers(i);
    ASSERT_EQ(v->Value(), cNihon) << i;
    // Checking the number along with the text makes a lost or repeated record show up at the index
    // where it happens.
    ASSERT_EQ(v->GetAttributeValueByName("n"), std::to_string(i));
  }
}

TEST(XmlEncoding, LineEndsAreNormalisedAcrossChunks) {
  // The CR of the first pair is byte 7 and its LF byte 8, so steps 1 and 2 deliver them in
  // separate reads. Step 3 splits the last pair, at bytes 14 and 15. The reader therefore has to
  // remember a CR that ends a chunk.
  const std::string bytes = "<r><v>a\r\nb\rc\r\n\r\nd</v></r>";
  for (int64_t step : {0, 1, 2, 3}) {
    for (bool utf16 : {false, true}) {
      TSimpleXml doc;
      doc.FRawLineEnds = true;
      LoadBytes(doc, utf16 ? Utf16Bytes(bytes, false, true) : bytes, step);
      // Even with FRawLineEnds set, a CR LF pair becomes one LF; the lone CR between b and c is
      // kept.
      EXPECT_EQ(ChildValue(doc, "v"), "a\nb\rc\n\nd") << step;
    }
  }
  // Line ends are taken before references are decoded: a CR written as a
  // reference before a CR LF stays, and the pair reads as one LF.
  TSimpleXml doc;
  doc.FRawLineEnds = true;
  LoadBytes(doc, "<r><v>ABC&#13;\r\nDEF</v></r>", 0);
  EXPECT_EQ(ChildValue(doc, "v"), "ABC\r\nDEF");
}

TEST(XmlEncoding, BrokenUtf16BecomesReplacementCharacters) {
  // A lone high surrogate, a lone low one, and a cut-off last byte.
  std::string bytes = Utf16Bytes("<r>x", false, true);
  // Low byte first, this appends D800, the letter y and DC00. The y is no low surrogate, so the
  // decoder must replace D800 alone and still deliver the y.
  bytes += std::string("\x00\xD8", 2) + "y" + std::string(1, '\0') + std::string("\x00\xDC", 2);
  // The continuation carries no second mark. The odd byte follows the root's end tag, so it cannot
  // alter the value checked below, but the load still has to get past it without an error.
  bytes += Utf16Bytes("z</r>", false, false) + "\x41";
  TSimpleXml doc;
  LoadBytes(doc, bytes);
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->Value(), "x\xEF\xBF\xBDy\xEF\xBF\xBDz");
}
