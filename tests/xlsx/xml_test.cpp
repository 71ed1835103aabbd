// The streaming XML reader of the XLSX layer, its value conversions, the
// complaint sink and the typed value lists.
// This program replaces the global operator new (see below) with one over
// malloc; the compiler cannot see that the pair matches.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <locale>
#include <string>
#include <vector>

#include "core/UStream.h"
#include "xbdPLists.h"
#include "xbdPUtils.h"
#include "xbdReadXML.h"
#include "xbdWriteXML.h"

// Counts heap allocations, to show that reading allocates nothing per tag.
static std::atomic<int64_t> gAllocations{0};
// A request for zero bytes still asks malloc for one, because malloc(0) may return null and a null
// here would be taken for lack of memory. The counter goes up before the attempt, so failed
// requests count as well.
void* operator new(size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Memory from the replaced operator new came from malloc, so both the plain and the sized form
// must hand it to free. Neither touches the counter, so it only rises and two equal readings mean
// nothing was allocated in between.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// Hands out reads of the given sizes in turn (the last one repeats).
class TChoppyStream : public TStream {
 public:
  // The list of sizes must not be empty, since Read takes the index of its last entry as size() -
  // 1.
  TChoppyStream(std::string data, std::vector<int64_t> sizes) : FData(std::move(data)), FSizes(std::move(sizes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    // With sizes {1, 7, 4095, 65536} the first four reads are capped at those sizes, and each read
    // from the fifth on is capped at 65536.
    int64_t n = FSizes[std::min(FNext, FSizes.size() - 1)];
    ++FNext;
    // The planned size is cut to what the caller asked for and to what is left. At the end nothing
    // is left and 0 is returned; a position that Seek moved past the end gives a negative rest and
    // ends the same way.
    n = std::min({n, count, static_cast<int64_t>(FData.size()) - FPos});
    if (n <= 0) return 0;
    std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
    FPos += n;
    return n;
  }
  // The position is taken over unchecked, even beyond the data; Read copes with that by returning
  // 0. An offset from the end is added to the size, so stepping back takes a negative one.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    FPos = origin == TSeekOrigin::soBeginning ? offset : origin == TSeekOrigin::soCurrent ? FPos + offset
                                                                                          : static_cast<int64_t>(FData.size()) + offset;
    return FPos;
  }

 private:
  std::string FData;
  std::vector<int64_t> FSizes;
  size_t FNext = 0;
  int64_t FPos = 0;
};

// Writes every event as a line: "<qname a=v|t=text", "/qname", "?name", "!comment".
class TRecorder : public TXbdReadXML {
 public:
  std::string Log;
  std::vector<int32_t> Hashes;
  // Attributes are logged in the order of the list, so the expected strings also pin their order.
  // The "|t=" part appears only when HasText() is true, which tells an element with blank text
  // from one with no text.
  void BeginElement() override {
    Log += "<" + std::string(QName());
    for (int i = 0; i < Attributes().Count(); ++i)
      Log += " " + std::string(Attributes().GetAttributes(i)) + "=" + std::string(Attributes().GetValues(i));
    if (HasText()) {
      // Asked twice: the second answer is the same.
      const std::string first(Text());
      EXPECT_EQ(first, Text());
      Log += "|t=" + first;
    }
    Log += "\n";
    Hashes.push_back(QNameHash());
  }
  void EndElement() override { Log += "/" + std::string(QName()) + "\n"; }
  // The inherited handling runs first, so this override adds to it and does not replace it. If it
  // raises, no line is logged.
  void ProcessingInstruction() override {
    TXbdReadXML::ProcessingInstruction();
    Log += "?" + std::string(LocalName()) + "\n";
  }
  void Comment() override { Log += "!" + std::string(CommentText()) + "\n"; }
};

// Each call uses a fresh recorder without any own namespace, so prefixes show up in the log as
// written. If parsing raises, the exception passes to the caller and the events logged so far are
// lost.
std::string Events(const std::string& xml, bool loose = false) {
  TRecorder r;
  TMemoryStream s(xml);
  if (loose)
    r.ParseLoose(s);
  else
    r.Parse(s);
  return r.Log;
}

// An empty result stands for a parse without failure, so a test can ask for success by comparing
// with "". Only Exception and what derives from it is caught; anything else ends the test through
// the framework.
std::string ErrorOf(const std::string& xml) {
  try {
    Events(xml);
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

// The fixed text for the case without an exception differs from the messages the tests expect, so
// work that wrongly succeeds fails the comparison and shows why.
template <class F>
std::string RaisedBy(F work) {
  try {
    work();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// The declaration ends in a lone carriage return, the writer's line end, and not in a line feed.
// Expected documents are built by appending to this string, so the byte matters.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r";

// What write puts into a fresh document; afterwards no element is left open
// and no attribute pending.
std::string Written(const std::function<void(TXbdWriteXML&)>& write) {
  TMemoryStream out;
  TXbdWriteXML w;
  // The stream is attached before write runs, so the declaration comes before whatever the case
  // writes.
  w.BeginDocument(out);
  write(w);
  EXPECT_EQ(w.Depth(), 0);
  EXPECT_TRUE(w.Attributes().empty());
  // The writer is still alive when the bytes are copied out, so they must have reached the stream
  // by now without help from its destructor.
  return out.Data();
}

}  // namespace

TEST(XbdReadXML, EventsOfSmallDocuments) {
  struct Case {
    std::string name, xml, events;
  };
  // An element's text is the run right behind its start tag: in the nested case "tail" follows a
  // child and is not reported. A self-closing tag still gives both a begin and an end line. The
  // value without quotes is dropped here, while the tolerant parse further down keeps one.
  const std::vector<Case> cases = {
      {"declaration utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", "?xml\n<a\n/a\n"},
      {"declaration without encoding", "<?xml version=\"1.0\"?><a/>", "?xml\n<a\n/a\n"},
      {"byte-order mark", "\xEF\xBB\xBF<a>x</a>", "<a|t=x\n/a\n"},
      {"one-letter value", "<v>42</v>", "<v|t=42\n/v\n"},
      {"empty cell, two attributes", "<c r=\"A1\" s='2'/>", "<c r=A1 s=2\n/c\n"},
      {"blanks only", "<t>  </t>", "<t|t=  \n/t\n"},
      {"nested, text of first run only", "<r><c><v>1</v></c>tail</r>", "<r\n<c\n<v|t=1\n/v\n/c\n/r\n"},
      {"blanks in tags", "<a  x = \"1\"\ty=\"2\" ></a >", "<a x=1 y=2\n/a\n"},
      {"unquoted value dropped", "<a x=1 y=\"2\"/>", "<a y=2\n/a\n"},
      {"> inside a value", "<a x=\"1>2\"/>", "<a x=1>2\n/a\n"},
      {"> inside text", "<a>1 > 0</a>", "<a|t=1 > 0\n/a\n"},
      {"comment", "<a><!-- note - here --></a>", "<a\n! note - here \n/a\n"},
      {"CDATA is text", "<t>a<![CDATA[<b>&amp;</b>]]>c</t>", "<t|t=a<b>&amp;</b>c\n/t\n"},
      {"CDATA alone", "<t><![CDATA[x]]></t>", "<t|t=x\n/t\n"},
      {"CDATA verbatim, made valid UTF-8", "<t><![CDATA[a\xFF" "b &lt; c]]></t>", "<t|t=a\xEF\xBF\xBD" "b &lt; c\n/t\n"},
      {"prefixed root kept", "<p:root xmlns:p=\"urn:other\"/>", "<p:root xmlns:p=urn:other\n/p:root\n"},
      {"processing instruction", "<?mso-application progid=\"Excel.Sheet\"?><a/>", "?mso-application\n<a\n/a\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Events(c.xml), c.events) << c.name;
}

TEST(XbdReadXML, EntitiesAndCharacterReferences) {
  struct Case {
    std::string raw, decoded;
  };
  // Each row holds the bytes between the tags and what the reader must make of them. Line ends are
  // converted before references can add any: in "a&#13;\r\nb" the written CR LF becomes one LF,
  // the referenced CR stays, and the result is CR LF again. In "a\r\r\nb" the first CR stands
  // alone and the second belongs to the LF, which makes two LFs.
  const std::vector<Case> cases = {
      {"a&amp;b", "a&b"},
      {"&lt;&gt;&apos;&quot;", "<>'\""},
      {"&amp;&amp;", "&&"},
      {"caf&#233;", "caf\xC3\xA9"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#X1F600;", "\xF0\x9F\x98\x80"},
      {"a&#0;b", "a\xEF\xBF\xBD" "b"},                  // NUL
      {"&#xD800;", "\xEF\xBF\xBD"},                      // lone surrogate
      {"&#x110000;", "\xEF\xBF\xBD"},                    // beyond U+10FFFF
      {"&#99999999999999999999;", "\xEF\xBF\xBD"},       // no overflow
      {"a&unknown;b", "ab"},                              // dropped, never expanded
      {"&lt", "&lt"},                                     // no ";": kept
      {"AT&T; ok", "AT ok"},                              // a name up to ";" is a reference
      {"AT&T rocks; ok", "AT&T rocks; ok"},               // a blank is no part of a name
      {"&ltx;", ""},                                      // names are matched exactly
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},         // invalid UTF-8
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},   // a sequence cut short
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"ok \xC3\xA4", "ok \xC3\xA4"},
      // Line ends: CR LF and a lone CR read as LF; a CR by reference stays.
      {"a\r\nb", "a\nb"},
      {"a\rb\r", "a\nb\n"},
      {"a\r\r\nb", "a\n\nb"},
      {"a&#13;\r\nb", "a\r\nb"},
      {"ABC_x000D_\r\nDEF", "ABC_x000D_\nDEF"},
  };
  for (const Case& c : cases) {
    // Text and attribute values must decode alike, so each row runs through both. A line end
    // inside a value therefore comes back as LF and is not turned into a blank.
    EXPECT_EQ(Events("<t>" + c.raw + "</t>"), "<t|t=" + c.decoded + "\n/t\n") << c.raw;
    EXPECT_EQ(Events("<t v=\"" + c.raw + "\"/>"), "<t v=" + c.decoded + "\n/t\n") << c.raw;
    // The same far into a longer text or value.
    const std::string lead(40, 'p');
    EXPECT_EQ(Events("<t>" + lead + c.raw + "</t>"), "<t|t=" + lead + c.decoded + "\n/t\n") << c.raw;
    // The longer value stands in single quotes, the shorter one above in double quotes, so both
    // kinds of delimiter are covered.
    EXPECT_EQ(Events("<t v='" + lead + c.raw + "'/>"), "<t v=" + lead + c.decoded + "\n/t\n") << c.raw;
  }
}

TEST(XbdReadXML, Failures) {
  struct Case {
    std::string name, xml, message;
  };
  // Messages are compared whole, so this must match the reader's own text letter for letter.
  const std::string eof = "Unexcpected end of file in XML";
  const std::string doctype = "Document type declaration in XML refused";
  // The order of checks shows in the results: the DOCTYPE that is cut short reports the refusal
  // and not the end of file, so the reader must refuse it before it looks for its end. Of the two
  // stray end tags, one comes after a complete root and one before anything was opened; both get
  // the same message.
  const std::vector<Case> cases = {
      {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>",
       "Unsupported encoding of xml: \"windows-1252\". Must be utf-8"},
      {"cut inside a tag", "<sheetData><row r=\"1\"><c r=\"A", eof},
      {"cut inside a value", "<a x=\"1", eof},
      {"elements left open", "<worksheet><sheetData><row r=\"1\"></row>", eof},
      {"cut inside a comment", "<a><!-- x", eof},
      {"cut inside CDATA", "<a><![CDATA[x", eof},
      // A document type declaration is refused, whatever it declares:
      // nothing is expanded and no file is read.
      {"cut inside DOCTYPE", "<!DOCTYPE a [ <!ENTITY x \"y\">", doctype},
      {"recursive entities",
       "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\"> <!-- ] > --> ]><t>&lol2;</t>",
       doctype},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><t>&x;</t>",
       doctype},
      {"plain DOCTYPE", "<!DOCTYPE worksheet><worksheet/>", doctype},
      {"stray end tag", "<a></a></b>", "Syntax error in XML: unexpected end tag"},
      {"end tag first", "</a>", "Syntax error in XML: unexpected end tag"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.xml), c.message) << c.name;
  // The encoding name is accepted in lower case here and in upper case in the event cases above.
  EXPECT_EQ(ErrorOf("<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"), "");
  // Empty input leaves no element open, so it ends without a complaint.
  EXPECT_EQ(ErrorOf(""), "");
  // The tolerant reading refuses it too.
  EXPECT_EQ(RaisedBy([] { Events("<!DOCTYPE x [<!ENTITY a \"b\">]><x>&a;</x>", true); }), doctype);
}

TEST(XbdReadXML, HashesAndNameTests) {
  // The checks sit inside the callback because names and attributes are asked for while the
  // element is being reported.
  class TProbe : public TXbdReadXML {
   public:
    void BeginElement() override {
      EXPECT_EQ(QNameHash(), HashA(QName()));
      EXPECT_EQ(QNameHashRS(), HashB(QName()));
      // The probe registers no own namespace, so the prefix stays part of the qualified name and
      // the hashes cover it too.
      if (QName() == "x:c") {
        EXPECT_EQ(LocalName(), "c");
        EXPECT_EQ(Prefix(), "x");
        EXPECT_TRUE(LocalNameStartsWithC());
        EXPECT_TRUE(LocalNameIs("c"));
        EXPECT_FALSE(LocalNameIs("cc"));
        // A failing ASSERT leaves only this callback, not the test. The counter then stays one
        // short, and the check of Seen after the parse reports it.
        ASSERT_EQ(Attributes().Count(), 1);
        // The expected hash is the plain sum of the character codes: 114 + 58 + 105 + 100 = 377.
        EXPECT_EQ(Attributes().GetHashA(0), 'r' + ':' + 'i' + 'd');
        EXPECT_EQ(Attributes().GetHashB(0), HashB("r:id"));
        // AsText shows the decoded value, so the ampersand appears by itself and not as the
        // reference in the source.
        EXPECT_EQ(Attributes().AsText(0), "r:id=\"a&b\"");
        ++Seen;
      }
      if (QName() == "v") {
        EXPECT_TRUE(LocalNameStartsWithV());
        ++Seen;
      }
    }
    int Seen = 0;
  } probe;
  TMemoryStream s2("<x:c r:id=\"a&amp;b\"><v>1</v></x:c>");
  probe.Parse(s2);
  // Two means that both named branches ran to their end; without this, a parse that never met
  // those names would pass unnoticed.
  EXPECT_EQ(probe.Seen, 2);
  EXPECT_EQ(HashA("row"), 'r' + 'o' + 'w');
  EXPECT_EQ(HashB(""), 0u);
  // The first character is multiplied once, by the product of both constants, and the second is
  // added. That product is 24,109,534,639, too large for 32 bits, and wraps to 2,634,698,159
  // before 'a' multiplies it and wraps again. The u suffixes keep the arithmetic unsigned, where
  // wrapping is well defined.
  EXPECT_EQ(HashB("ab"), uint32_t('a') * (63689u * 378551u) + uint32_t('b'));  // wraps
}

TEST(XbdReadXML, NamespacePrefixes) {
  struct Case {
    std::string name, xml, events;
  };
  const std::string ns = std::string(" xmlns:x=\"") + kXbdNsSpreadsheetML + "\"";
  const std::string rel = std::string(" xmlns:ns2=\"") + kXbdNsRelationships + "\"";
  // A prefix counts by the namespace bound to it, not by its spelling. A declaration already
  // applies to the tag that carries it, ends with that element, and gives way to an inner one only
  // for the inner element: after x:b closes, x:c is reported as plain c again. The relationships
  // prefix becomes "r" although only the spreadsheet namespace is registered below.
  const std::vector<Case> cases = {
      {"own namespace reported unprefixed", "<x:worksheet" + ns + "><x:row r=\"1\"><x:c/></x:row></x:worksheet>",
       "<worksheet xmlns:x=" + std::string(kXbdNsSpreadsheetML) + "\n<row r=1\n<c\n/c\n/row\n/worksheet\n"},
      {"other namespace kept", "<x:a xmlns:x=\"urn:other\"><x:c/></x:a>",
       "<x:a xmlns:x=urn:other\n<x:c\n/x:c\n/x:a\n"},
      {"relationships prefix renamed", "<sheet" + rel + " ns2:id=\"rId1\" name=\"S\"/>",
       "<sheet xmlns:ns2=" + std::string(kXbdNsRelationships) + " r:id=rId1 name=S\n/sheet\n"},
      {"declaration out of scope",
       "<root><x:a" + ns + "><x:c/></x:a><x:c/></root>",
       "<root\n<a xmlns:x=" + std::string(kXbdNsSpreadsheetML) + "\n<c\n/c\n/a\n<x:c\n/x:c\n/root\n"},
      {"inner declaration shadows", "<x:a" + ns + "><x:b xmlns:x=\"urn:o\"/><x:c/></x:a>",
       "<a xmlns:x=" + std::string(kXbdNsSpreadsheetML) + "\n<x:b xmlns:x=urn:o\n/x:b\n<c\n/c\n/a\n"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case keeps the log and the prefix bindings of one document out of
    // the next.
    TRecorder r;
    r.AddOwnNamespace(kXbdNsSpreadsheetML);
    TMemoryStream s(c.xml);
    r.Parse(s);
    EXPECT_EQ(r.Log, c.events) << c.name;
  }
  // Unprefixed hash equals that of the plain name.
  TRecorder r;
  r.AddOwnNamespace(kXbdNsSpreadsheetML);
  TMemoryStream s("<x:row" + ns + "/>");
  r.Parse(s);
  // This must stop the test when no element was reported, as the next line reads the first entry.
  ASSERT_EQ(r.Hashes.size(), 1u);
  EXPECT_EQ(r.Hashes[0], HashA("row"));

  // Warnings show names as the file writes them.
  class TWritten : public TXbdReadXML {
   public:
    std::string Seen;
    void BeginElement() override {
      Seen += std::string(WrittenQName()) + "/" + std::string(QName());
      for (int i = 0; i < Attributes().Count(); ++i)
        Seen += " " + std::string(Attributes().GetWrittenName(i)) + "/" + std::string(Attributes().GetAttributes(i));
    }
  } w;
  w.AddOwnNamespace(kXbdNsSpreadsheetML);
  TMemoryStream s2("<x:sheet" + ns + rel + " ns2:id=\"rId1\"/>");
  w.Parse(s2);
  // Each pair is the written name, a slash and the reported name. The xmlns attributes keep their
  // names; only the element's prefix is removed and ns2 becomes r.
  EXPECT_EQ(w.Seen, "x:sheet/sheet xmlns:x/xmlns:x xmlns:ns2/xmlns:ns2 ns2:id/r:id");
}

TEST(XbdReadXML, LongTokensAcrossBlocks) {
  const std::string longText(1000000, 'x');
  const std::string longValue(200000, 'v');
  std::string manyAttributes = "<c";
  // The attributes run from a0="0" to a9999="9999", so checking the count and the last pair shows
  // that none got lost while the tag was gathered from many reads.
  for (int i = 0; i < 10000; ++i) manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
  manyAttributes += "/>";
  // A padding that puts the tokens across the 64 KiB block boundary.
  const std::string pad = "<p>" + std::string(65530, ' ') + "</p>";
  const std::string xml = "<root>" + pad + "<t>" + longText + "</t><a v=\"" + longValue + "\"/>" + manyAttributes +
                          "<u>&amp;" + std::string(70000, 'y') + "&#233;</u></root>";
  // Reads of one byte part the input between any two bytes; 7 and 4095 do not divide the block
  // size, so their cuts fall at shifting places; the mixed list starts small and then stays at
  // 65536.
  for (const std::vector<int64_t>& sizes : {std::vector<int64_t>{1}, {7}, {4095}, {1, 7, 4095, 65536}}) {
    class TCheck : public TXbdReadXML {
     public:
      std::string T, V, U;
      int Attrs = 0;
      std::string Last;
      void BeginElement() override {
        if (QName() == "t") T = Text();
        if (QName() == "a") V = Attributes().GetValues(0);
        if (QName() == "u") U = Text();
        if (QName() == "c") {
          Attrs = Attributes().Count();
          // Count() - 1 is a valid index only because the one "c" element in this document has
          // attributes.
          Last = std::string(Attributes().GetAttributes(Attrs - 1)) + "=" + std::string(Attributes().GetValues(Attrs - 1));
        }
      }
    } check;
    TChoppyStream s(xml, sizes);
    // Parse returns the number of bytes read from the stream, so references count with their
    // written length and not their decoded one.
    EXPECT_EQ(check.Parse(s), static_cast<int64_t>(xml.size()));
    EXPECT_EQ(check.T, longText);
    EXPECT_EQ(check.V, longValue);
    EXPECT_EQ(check.U, "&" + std::string(70000, 'y') + "\xC3\xA9");
    EXPECT_EQ(check.Attrs, 10000);
    EXPECT_EQ(check.Last, "a9999=9999");
    // One block plus the longest token, and at most an eighth more.
    EXPECT_LE(check.MaxBufferSize(), (TXbdReadXML::kBlockSize + longText.size()) * 9 / 8);
  }
  // A long text that ends the stream: read into a block of its own, the
  // buffer does not grow for it.
  const std::string last = "<t>" + std::string(3 * TXbdReadXML::kBlockSize + 5, 'z') + "</t>";
  class TLast : public TXbdReadXML {
   public:
    size_t Length = 0;
    void BeginElement() override { Length = Text().size(); }
  } reader;
  TMemoryStream stream(last);
  reader.Parse(stream);
  EXPECT_EQ(reader.Length, 3 * TXbdReadXML::kBlockSize + 5);
  // The text has 3 * 65,536 + 5 = 196,613 bytes, yet the largest buffer must be exactly one block.
  EXPECT_EQ(reader.MaxBufferSize(), TXbdReadXML::kBlockSize);
}

TEST(XbdReadXML, EveryTagPositionAcrossTheBlockBoundary) {
  // The same tags with the 64 KiB block boundary falling on each of their
  // bytes in turn give the same events.
  const std::string tags =
      "<?pi a=\"1\"?><x:c r=\"A1\" t = 's'><v>4&amp;2</v></x:c><!-- note --><e a=\"&#233;\"/>"
      "<t><![CDATA[<raw>]]>tail</t><u k=v w=\"q\"/>";
  // The reference comes from a document far shorter than a block, so no boundary can fall inside
  // its tags. The tolerant parse needs its own, since it keeps the unquoted k=v that the strict
  // one drops.
  const std::string reference = Events("<r>" + tags + "</r>");
  const std::string looseReference = Events("<r>" + tags + "</r>", true);
  // Ten bytes of markup stand before the tags besides the padding: six for "<r><p>" and four for
  // "</p>".
  const size_t head = std::string("<r><p>").size() + std::string("</p>").size();
  // At shift 0 the tags end one byte before the block does, at shift 1 exactly with it, and at the
  // last shift they begin exactly on the next block. Every position in between puts the boundary
  // inside them.
  for (size_t shift = 0; shift <= tags.size() + 1; ++shift) {
    const std::string pad(TXbdReadXML::kBlockSize - head - tags.size() - 1 + shift, ' ');
    const std::string xml = "<r><p>" + pad + "</p>" + tags + "</r>";
    // The first three characters of the reference, "<r" and its line end, are cut off because the
    // padded document has the p element between the root's begin line and the rest.
    EXPECT_EQ(Events(xml), "<r\n<p|t=" + pad + "\n/p\n" + reference.substr(3)) << shift;
    EXPECT_EQ(Events(xml, true), "<r\n<p|t=" + pad + "\n/p\n" + looseReference.substr(3)) << shift;
  }
}

// What the reader makes of an element's raw text read whole: runs decoded,
// CDATA sections verbatim but for their line ends.
std::string WholeText(const std::string& raw) {
  // This decodes from one unbroken string and so serves as the yardstick for the reader's
  // piecewise work. Sections in raw must be closed, since the position of "]]>" is used without a
  // check.
  std::string out;
  size_t i = 0;
  while (i < raw.size()) {
    const size_t open = raw.find("<![CDATA[", i);
    // The run up to the next section is decoded and appended to out; without a further section it
    // reaches to the end of raw. Decoding run by run keeps "&amp;" inside a section from being
    // touched.
    XbdDecodeText(std::string_view(raw).substr(i, open == std::string::npos ? std::string::npos : open - i), out);
    if (open == std::string::npos) break;
    // The opening mark "<![CDATA[" is nine characters long, so the search starts at the first byte
    // of content.
    const size_t close = raw.find("]]>", open + 9);
    for (size_t k = open + 9; k < close; ++k) {
      // A CR is never copied. If an LF follows inside the section, the next round copies that LF
      // and the pair yields one; otherwise an LF is put in its place, also when the CR is the
      // section's last byte.
      if (raw[k] != '\r') out += raw[k];
      else if (k + 1 >= close || raw[k + 1] != '\n') out += '\n';
    }
    i = close + 3;
  }
  return out;
}

TEST(XbdReadXML, LongTextsAreReadInPiecesAsIfWhole) {
  // Each piece stands on the block boundary at every offset, and once more
  // somewhere inside the text; the text, read in pieces into a block of its
  // own, is the same as the text decoded whole, and the buffer does not grow
  // for it (but for a reference whose name alone fills the buffer).
  struct TCase {
    const char* open;   // before the padding
    std::string piece;
    const char* close;  // after the second piece
    bool grows;
  };
  const TCase cases[] = {
      {"", "&amp;", "", false},
      {"", "&#x10348;", "", false},
      {"", "&#233;&lt;", "", false},
      {"", "&nbsp;", "", false},  // dropped
      {"", "& x", "", false},
      {"", "&abc", "", true},     // no ";" before the end: the ampersand stands for itself
      {"", "\r\n", "", false},
      {"", "\r", "", false},
      {"", "\r\r\n\r", "", false},
      {"", "\xC3\xA9", "", false},
      {"", "\xE2\x82\xAC", "", false},
      {"", "\xF0\x90\x8D\x88", "", false},
      {"", "\xE2\x82", "", false},  // a sequence cut short
      {"", "\x80", "", false},
      {"", std::string("a\0b", 3), "", false},
      {"", "<![CDATA[x]]y\r\n]]>", "", false},
      {"", "<![CDATA[\xC3\xA9&amp;]]>&amp;", "", false},
      {"<![CDATA[", "]]", "]]>", false},
      {"<![CDATA[", "]", "]]>", false},
      {"<![CDATA[", "\r\n\xE2\x82\xAC", "]]>tail&lt;", false},
      {"lead&amp;<![CDATA[", "\xF0\x90\x8D\x88\r", "]]>", false},
  };
  // The filler is longer than a block, so the second copy of the piece is met in a later block
  // than the first.
  const std::string filler(70000, 'b');
  for (const TCase& c : cases) {
    for (size_t shift = 0; shift <= 12; ++shift) {
      SCOPED_TRACE(::testing::PrintToString(c.piece) + " shift " + std::to_string(shift));
      // The opening part is taken off the padding, so the piece starts at the same place whether
      // or not a CDATA section is opened first. Counted from the start of the document, that is
      // kBlockSize + 3 - shift: three bytes past the block end at shift 0, right on it at shift 3,
      // and nine bytes before it at shift 12. A nine-byte piece such as "&#x10348;" is thus cut at
      // each of its bytes.
      const size_t head = std::string("<t>").size() + std::strlen(c.open);
      const std::string raw = c.open + std::string(TXbdReadXML::kBlockSize - head - shift, 'a') + c.piece + filler +
                              c.piece + c.close + "end";
      const std::string xml = "<r><t>" + raw + "</t><u>after</u></r>";
      const std::string expected = WholeText(raw);
      for (int chunked = 0; chunked < 2; ++chunked) {
        class TTake : public TXbdReadXML {
         public:
          std::string Seen, After;
          TTextBlock Taken;
          bool SameBlock = false;
          void BeginElement() override {
            if (QName() == "u") After = Text();
            if (QName() != "t") return;
            // The text is copied before it is taken, so the content seen through Text() and the
            // content handed over are checked separately.
            Seen = Text();
            const char* at = Text().data();
            TakeText(Taken);
            // Equal addresses prove that the block itself changed hands. The second half asks that
            // Text() still points to those bytes after the taking.
            SameBlock = Taken.data() == at && Text().data() == at;
          }
        } reader;
        TMemoryStream whole(xml);
        TChoppyStream pieces(xml, {1, 4095});
        // The two streams are different classes, so both sides need the cast to the common base
        // for the conditional to have one type.
        reader.Parse(chunked ? static_cast<TStream&>(pieces) : static_cast<TStream&>(whole));
        // The sizes are compared first and end the test if they differ. The contents are then
        // compared as plain truth values, because a failing EXPECT_EQ would print texts of well
        // over 100,000 characters.
        ASSERT_EQ(reader.Seen.size(), expected.size());
        EXPECT_TRUE(reader.Seen == expected);
        EXPECT_TRUE(reader.Taken == expected);
        EXPECT_TRUE(reader.SameBlock);  // handed over, not copied
        // The element behind the long text shows that the reader picked up the markup at the right
        // byte afterwards.
        EXPECT_EQ(reader.After, "after");
        if (!c.grows) EXPECT_EQ(reader.MaxBufferSize(), TXbdReadXML::kBlockSize);
      }
    }
  }
  // A short text is copied into the taker's block; ParseLoose drops the
  // leading line breaks of a long text too; taken twice, a text is the same.
  class TLoose : public TXbdReadXML {
   public:
    std::vector<std::string> Taken;
    void BeginElement() override {
      // The root has a child right behind its start tag and so no text; it must not add an entry
      // to the list.
      if (!HasText()) return;
      TTextBlock block, again;
      TakeText(block);
      TakeText(again);
      EXPECT_EQ(block.View(), again.View());
      EXPECT_EQ(Text(), again.View());
      Taken.emplace_back(block);
    }
  } loose;
  const std::string longText(3 * TXbdReadXML::kBlockSize, 'x');
  TMemoryStream s("<r><a>\r\n\nshort</a><b>\r\n\n" + longText + "</b></r>");
  loose.ParseLoose(s);
  // Both texts begin with CR LF LF in the source and come back without them, the short one as well
  // as the one longer than a block.
  EXPECT_EQ(loose.Taken, (std::vector<std::string>{"short", longText}));
}

TEST(XbdReadXML, NoAllocationPerTag) {
  // Rows with attributes, entities, prefixed names in scope and texts.
  std::string xml = std::string("<x:worksheet xmlns:x=\"") + kXbdNsSpreadsheetML + "\" xmlns:r=\"" +
                    kXbdNsRelationships + "\"><x:sheetData>";
  for (int r = 1; r <= 3000; ++r) {
    const std::string n = std::to_string(r);
    // The second cell brings in what could tempt the reader to allocate: a reference inside an
    // attribute value, references inside a text, and prefixes that must be resolved for each name.
    xml += "<x:row r=\"" + n + "\" spans=\"1:2\"><x:c r=\"A" + n + "\" t=\"s\"><x:v>" + n +
           "</x:v></x:c><x:c r=\"B" + n + "\" r:id=\"a&amp;b\"><x:is><x:t>caf&#233; &lt;" + n +
           "&gt;</x:t></x:is></x:c></x:row>";
  }
  xml += "</x:sheetData></x:worksheet>";
  class TCounting : public TXbdReadXML {
   public:
    int Rows = 0;
    int64_t AtRow100 = 0, AtRow3000 = 0;
    size_t Touched = 0;
    void BeginElement() override {
      // Asking for each value and text makes the reader decode them, and the sum keeps that work
      // in use. The handler must not allocate itself, since the counter covers the whole program.
      for (int i = 0; i < Attributes().Count(); ++i) Touched += Attributes().GetValues(i).size();
      if (HasText()) Touched += Text().size();
      if (QName() == "row") {
        ++Rows;
        // The first hundred rows are the warm-up in which buffers and lists may still grow; the
        // 2,900 rows after that must do with what is there.
        if (Rows == 100) AtRow100 = gAllocations.load();
        if (Rows == 3000) AtRow3000 = gAllocations.load();
      }
    }
  } reader;
  reader.AddOwnNamespace(kXbdNsSpreadsheetML);
  TMemoryViewStream stream(xml);
  reader.Parse(stream);
  EXPECT_EQ(reader.Rows, 3000);
  EXPECT_GT(reader.Touched, 0u);
  EXPECT_EQ(reader.AtRow3000, reader.AtRow100);
}

TEST(XbdReadXML, StopFlagAndLooseParse) {
  class TStopper : public TXbdReadXML {
   public:
    int Begins = 0;
    void BeginElement() override {
      // The second begin event belongs to b, so c and d must not be reported any more.
      if (++Begins == 2) SetStop(true);
    }
  } stopper;
  TMemoryStream s("<a><b/><c/><d/>");
  stopper.Parse(s);  // stops before the open elements would fail it
  EXPECT_EQ(stopper.Begins, 2);
  stopper.Reset();
  // The flag outlives the parse it ended and is cleared by Reset.
  EXPECT_FALSE(stopper.GetStop());

  // The tolerant parse keeps the unquoted value and removes line breaks in front of a text. The
  // text of b consists of nothing else, so that element counts as having none.
  EXPECT_EQ(Events("<a x = 1 y=two>\r\n\r\ntext</a><b>\n</b>", true), "<a x=1 y=two|t=text\n/a\n<b\n/b\n");
  // Here a comment ends at the first ">", so its text is " x " and the remainder is not reported.
  // The strict parse looks for the full closing mark.
  EXPECT_EQ(Events("<a><!-- x > y --></a>", true), "<a\n! x \n/a\n");
}

TEST(XbdReadXML, AttributeListOwnRecords) {
  TXbdXMLAttributeList list;
  list.Add("name", "a<b");
  list.Add("r:id", "rId1");
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetAttributes(1), "r:id");
  EXPECT_EQ(list.GetValues(0), "a<b");
  EXPECT_EQ(list.GetHashA(1), HashA("r:id"));
  TXbdXMLAttributeList copy;
  copy.Add("x", "1");
  // Assign replaces what the list held: the earlier "x" is gone and the count is 2, not 3.
  copy.Assign(list);
  EXPECT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.AsText(1), "r:id=\"rId1\"");
  copy.AddFrom(list, 1);
  // The added record is the first one of the source, although the call passes 1, so that argument
  // is not the zero-based index of the record to copy.
  EXPECT_EQ(copy.GetAttributes(2), "name");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_THROW(list.GetValues(0), Exception);
}

// --- conversions -----------------------------------------------------------

TEST(XbdPUtils, BooleansIntegersAndTexts) {
  EXPECT_TRUE(XmlStrToBool("TRUE"));
  EXPECT_TRUE(XmlStrToBool("1"));
  EXPECT_TRUE(XmlStrToBool("T"));
  EXPECT_FALSE(XmlStrToBool("False"));
  EXPECT_FALSE(XmlStrToBool("0"));
  EXPECT_FALSE(XmlStrToBool("f"));
  try {
    XmlStrToBool("yes");
    // Reached only when the call above returns, which would mean that "yes" was accepted.
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Invalid boolean value \"yes\"");
  }
  bool b = false;
  EXPECT_TRUE(TryXmlStrToBool("TRUE", b));
  EXPECT_TRUE(b);
  // The Try form is narrower than XmlStrToBool: it refuses "1", which the other reads as true.
  EXPECT_FALSE(TryXmlStrToBool("1", b));

  struct IntCase {
    std::string text;
    int32_t value;
  };
  // The default of -7 marks a refused text, as no valid row has that value. The limits are tested
  // on both sides: 2147483647 passes and one more is refused. Eight hex digits fill all 32 bits
  // and are read as signed, which makes "#FFFFFFFF" -1.
  const std::vector<IntCase> ints = {
      {"#FF", 255}, {"12a", -7}, {"42", 42}, {"-42", -42}, {"+5", 5}, {"", -7},
      {"2147483647", 2147483647}, {"2147483648", -7}, {"-2147483649", -7}, {"#FFFFFFFF", -1}, {"#", -7}, {"#G1", -7},
  };
  for (const IntCase& c : ints) EXPECT_EQ(XmlStrToIntDef(c.text, -7), c.value) << c.text;
  int32_t i = 0;
  EXPECT_TRUE(TryXmlStrToInt("17", i));
  EXPECT_EQ(i, 17);
  EXPECT_FALSE(TryXmlStrToInt("99999999999", i));
  EXPECT_FALSE(TryStrToIntSafe("x", i));
  EXPECT_TRUE(TryStrToIntSafe(" 3 ", i));
  EXPECT_EQ(i, 3);

  EXPECT_EQ(StripPrefix("r:id"), "id");
  EXPECT_EQ(StripPrefix("id"), "id");
  // The cut is made at the first colon, so later ones stay in the name.
  EXPECT_EQ(StripPrefix("a:b:c"), "b:c");
  // Breaks at either end vanish, while each one in between becomes a blank.
  EXPECT_EQ(CollapseLineBreaks("\r\nab\r\ncd\r\n"), "ab cd");
  // LF CR counts as one break, just like CR LF, and a tab becomes a blank too. Two equal line
  // feeds, as in the next check, are two breaks and leave two blanks.
  EXPECT_EQ(CollapseLineBreaks("a\n\rb\nc\rd\te"), "a b c de");
  EXPECT_EQ(CollapseLineBreaks("a\n\nb"), "a  b");
}

TEST(XbdPUtils, FloatsAndDatesIgnoreTheLocale) {
  // The returned pointer refers to storage that later setlocale calls may change, so the name is
  // copied into a string before the first change.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  // The test needs this locale on the machine. If it is missing, setlocale changes nothing, so
  // stopping here leaves no locale to restore.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "locale de_DE.UTF-8 is missing";
  struct TComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale object takes over the facet and deletes it. A locale put together with a facet of
  // one's own has no name, so making it global leaves the C locale at de_DE; both kinds of setting
  // are thus in force at once.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new TComma));

  struct FloatCase {
    std::string text;
    bool ok;
    double value;
  };
  // The comma is refused although both active locales use it as the decimal sign. "INF" is a valid
  // way to write infinity, but "1e999" is a number too large for a double and fails.
  const std::vector<FloatCase> floats = {
      {"1.5", true, 1.5}, {"-0.25", true, -0.25}, {"1e3", true, 1000}, {"1,5", false, 0}, {"", false, 0},
      {"abc", false, 0},  {" 2.5 ", true, 2.5},   {"INF", true, HUGE_VAL}, {"1e999", false, 0},
  };
  for (const FloatCase& c : floats) {
    double v = -1;
    EXPECT_EQ(TryXmlStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
    // The form without a success flag answers 0 for a refused text, which cannot be told from a
    // real zero.
    EXPECT_EQ(XmlStrToFloat(c.text), c.ok ? c.value : 0.0) << c.text;
  }
  struct FormatCase {
    double value;
    std::string text;
  };
  // Fifteen significant digits are written, hence the fifteen threes for 1/3. The plain form
  // reaches up to fifteen digits and down to 0.0001; 1e15 and 0.00001 lie just outside and take an
  // exponent without a plus sign or leading zeros.
  const std::vector<FormatCase> formats = {
      {1.5, "1.5"}, {0, "0"}, {-2, "-2"}, {0.1, "0.1"}, {1.0 / 3, "0.333333333333333"}, {123456789012345.0, "123456789012345"},
      {1e15, "1E15"}, {0.0001, "0.0001"}, {0.00001, "1E-5"}, {-1.25e-7, "-1.25E-7"},
  };
  for (const FormatCase& c : formats) EXPECT_EQ(XmlFloatToStr(c.value), c.text);

  // The value counts days, with the time as a fraction of one: 13:05:09 is 47,109 seconds, or
  // about 0.545243 of 86,400.
  const TDateTime d = EncodeDate(2024, 1, 1) + EncodeTime(13, 5, 9, 0);
  EXPECT_EQ(XmlDateTimeToStr(d), "2024-01-01T13:05:09Z");
  struct DateCase {
    std::string text;
    bool ok;
    TDateTime value;
  };
  const std::vector<DateCase> dates = {
      {"2024-01-01T13:05:09Z", true, d},
      {"2024-01-01T13:05:09", true, d},
      {"2024-01-01T13:05:09.000Z", true, d},
      {"2024-01-01", true, EncodeDate(2024, 1, 1)},
      {"2024-02-30T00:00:00Z", false, 0},
      {"01.01.2024", false, 0},
      {"2024-01-01T25:00:00Z", false, 0},
      {"", false, 0},
  };
  for (const DateCase& c : dates) {
    TDateTime v = -1;
    EXPECT_EQ(TryXmlStrToDateTime(c.text, v), c.ok) << c.text;
    if (c.ok) {
      // The tolerance of 1e-9 days is about 0.09 milliseconds, so it absorbs rounding of the
      // fraction but would not hide an error of a whole second.
      EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    }
    EXPECT_NEAR(XmlStrToDateTime(c.text), c.ok ? c.value : 0.0, 1e-9) << c.text;
  }
  EXPECT_NEAR(XmlStrToDateTime(XmlDateTimeToStr(d)), d, 1e-9);
  // The conversions changed nothing process-wide.
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "de_DE.UTF-8");
  EXPECT_EQ(std::use_facet<std::numpunct<char>>(std::locale()).decimal_point(), ',');

  // The order counts: setting a named C++ locale as global also resets the C locale in all
  // categories, so the numeric one has to be restored after it.
  std::locale::global(previous);
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), before);
}

TEST(XbdPErrors, ComplaintsReachTheHandler) {
  TXbdPErrors errors;
  errors.Error(1, "foo", 0);  // no handler: nothing happens
  EXPECT_EQ(errors.Message(), "");
  std::vector<std::string> seen;
  // The handler gets the complaint object itself and builds the text from it during the call, so
  // each entry holds the message of its own complaint.
  errors.SetOnError([&](TXbdPErrors& e) { seen.push_back(e.Message()); });
  errors.Error(1, "foo", 0);
  errors.Error(0, "bar", 3);
  ASSERT_EQ(seen.size(), 2u);
  // The first argument picks the wording, 1 for an element and 0 for an attribute; the last one is
  // the row shown.
  EXPECT_EQ(seen[0], "Row 0: Unknown Element \"foo\"");
  EXPECT_EQ(seen[1], "Row 3: Unknown Attribute \"bar\"");
}

TEST(XbdPLists, TypedLists) {
  int errors = 0;
  TLongwordXbdList words;
  words.SetOnError([&](TBaseXbdList&) { ++errors; });
  // An item that cannot be converted is reported to the handler and left out, and reading goes on:
  // "x" costs one call, and 3 moves up to index 1.
  words.SetDelimitedText("1 x 3");
  ASSERT_EQ(words.Count(), 2);
  EXPECT_EQ(words.GetItems(0), 1u);
  EXPECT_EQ(words.GetItems(1), 3u);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(words.GetDelimitedText(), "1 3");
  // Setting a single item has no such leniency: it raises, even though an error handler is
  // installed.
  EXPECT_THROW(words.SetAsString(0, "x"), EConvertError);
  EXPECT_THROW(words.GetItems(5), EListError);

  TBooleanXbdList bools;
  bools.SetDelimitedText("true false TRUE");
  // Values are stored converted and written afresh, so "TRUE" comes back in lower case; in the
  // same way 1e3 below comes back as 1000.
  EXPECT_EQ(bools.GetDelimitedText(), "true false true");
  bools.AddFromString("1");
  EXPECT_EQ(bools.Count(), 4);

  TExtendedXbdList floats;
  floats.SetDelimitedText("1.5 -2 1e3");
  EXPECT_EQ(floats.GetDelimitedText(), "1.5 -2 1000");

  TTDateTimeXbdList dates;
  dates.SetDelimitedText("2024-01-01T13:05:09Z 2024-12-31T00:00:00Z");
  EXPECT_EQ(dates.GetDelimitedText(), "2024-01-01T13:05:09Z 2024-12-31T00:00:00Z");

  TStringXbdList strings;
  // The delimiter has to be set before the text is split; with it, the blank in "a b" belongs to
  // the item.
  strings.SetDelimiter(';');
  strings.SetDelimitedText("a b;c");
  ASSERT_EQ(strings.Count(), 2);
  EXPECT_EQ(strings.GetItems(0), "a b");
  EXPECT_EQ(strings.GetDelimitedText(), "a b;c");
  strings.Clear();
  strings.AddNameValue("xmlns", "urn:x");
  strings.Add("b");
  // A name and value pair is stored as one item in attribute form with a trailing blank, and
  // Text() ends every item with a line feed.
  EXPECT_EQ(strings.Text(), "xmlns=\"urn:x\" \nb\n");
}

// ---------------------------------------------------------------------------
// The XML writer.

TEST(XbdWriteXML, BytesOfSmallDocuments) {
  struct Case {
    const char* what;
    std::function<void(TXbdWriteXML&)> write;
    std::string bytes;  // after the declaration
  };
  const std::vector<Case> cases = {
      {"text with a less-than sign", [](TXbdWriteXML& w) { w.SimpleElement("t", "a<b"); }, "<t>a&lt;b</t>\r"},
      {"two attributes, no children",
       [](TXbdWriteXML& w) {
         // Attributes are collected first and go into the next tag that is written. Each is
         // followed by a blank, which is why the expected tag has one before its end, while an
         // element without attributes has none.
         w.AddAttribute("a", "1");
         w.AddAttribute("b", "2");
         w.EmptyElement("e");
       },
       "<e a=\"1\" b=\"2\" />\r"},
      {"nested, pending text at the end tag",
       [](TXbdWriteXML& w) {
         w.AddAttribute("x", "\"'&<>");
         w.BeginElement("outer");
         w.EmptyElement("inner");
         // Pending text waits until the next call that can place it. Here EndElement writes it,
         // escaped, right before the end tag and so after the child.
         w.SetPendingText("t&t");
         w.EndElement();
       },
       "<outer x=\"&quot;&apos;&amp;&lt;&gt;\" >\r<inner/>\rt&amp;t</outer>\r"},
      {"pending text makes an empty element simple",
       [](TXbdWriteXML& w) {
         w.AddAttribute("id", "1");
         w.SetPendingText("v");
         w.EmptyElement("e");
       },
       "<e id=\"1\" >v</e>\r"},
      {"raw attribute bytes",
       [](TXbdWriteXML& w) {
         // Raw bytes go in unescaped, so the caller supplies the quotes and the blank that parts
         // them from what follows.
         w.AddRaw("xmlns=\"urn:a\" ");
         w.SimpleElement("r", "");
       },
       "<r xmlns=\"urn:a\" ></r>\r"},
      {"carriage returns by reference, line feeds as they are",
       [](TXbdWriteXML& w) {
         // Readers turn a plain CR into LF, so only a reference carries it through. An LF survives
         // as it is.
         w.AddAttribute("v", "A\rB\r\n");
         w.SimpleElement("t", "\rA\r\nB");
       },
       "<t v=\"A&#13;B&#13;\n\" >&#13;A&#13;\nB</t>\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Written(c.write), kDeclaration + c.bytes);
  }
}

TEST(XbdWriteXML, LimitsAndStack) {
  TMemoryStream out;
  TXbdWriteXML w;
  w.BeginDocument(out);
  EXPECT_EQ(RaisedBy([&] { w.AddAttribute("v", std::string(40000, 'a')); }), "Write XML buffer owerflow");
  TXbdWriteXML full;
  // Exactly the limit is accepted, so the single byte added by either call below is the first one
  // too many. No document is begun, which shows that the buffer fills without a stream.
  full.AddEscaped(std::string(TXbdWriteXML::kWriteLimit, 'a'));  // exactly at the limit
  EXPECT_EQ(RaisedBy([&] { full.AddRaw("x"); }), "Write XML buffer owerflow");
  EXPECT_EQ(RaisedBy([&] { full.AddEscaped("x"); }), "Write XML buffer owerflow");
  // A raw text never runs past the block, even into an empty buffer.
  TXbdWriteXML raw;
  EXPECT_EQ(RaisedBy([&] { raw.AddRaw(std::string(TXbdWriteXML::kBlockSize + 1, 'r')); }),
            "Write XML buffer owerflow");
  // Escaping counts the entities: 10,000 ampersands are 50,000 bytes.
  TXbdWriteXML amp;
  EXPECT_EQ(RaisedBy([&] { amp.AddEscaped(std::string(10000, '&')); }), "Write XML buffer owerflow");
  EXPECT_EQ(RaisedBy([&] { w.SimpleElement("t", std::string(40000, 't')); }), "Write XML buffer owerflow");
  // Neither of the two calls that failed on this writer left an element open, so there is nothing
  // to close.
  EXPECT_EQ(RaisedBy([&] { w.EndElement(); }), "Empty stack");
  TXbdStrStack stack;
  stack.Push("a");
  stack.Push("b");
  EXPECT_EQ(stack.Pop(), "b");
  EXPECT_EQ(stack.Pop(), "a");
  EXPECT_EQ(RaisedBy([&] { stack.Pop(); }), "Empty stack");
}

TEST(XbdWriteXML, WhatIsWrittenReadsBack) {
  // Each case writes one document; the reader's events must be the expected ones.
  struct Case {
    const char* what;
    std::function<void(TXbdWriteXML&)> write;
    std::string events;
  };
  // The string holds all five characters that have a predefined entity, each followed by a blank
  // or the end so that a wrong replacement is easy to spot.
  const std::string special = "q\" a' amp& lt< gt>";
  const std::string nonAscii = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80";
  const std::vector<Case> cases = {
      {"escaped attribute values and text",
       [&](TXbdWriteXML& w) {
         w.AddAttribute("a", special);
         w.SimpleElement("t", special);
       },
       "<t a=" + special + "|t=" + special + "\n/t\n"},
      {"non-ASCII text and attribute",
       [&](TXbdWriteXML& w) {
         w.AddAttribute("n", nonAscii);
         w.SimpleElement("t", nonAscii);
       },
       "<t n=" + nonAscii + "|t=" + nonAscii + "\n/t\n"},
      {"empty element with two attributes",
       [](TXbdWriteXML& w) {
         w.AddAttribute("Extension", "rels");
         w.AddAttribute("ContentType", "application/xml");
         w.EmptyElement("Default");
       },
       "<Default Extension=rels ContentType=application/xml\n/Default\n"},
      {"nested elements and a text element",
       [](TXbdWriteXML& w) {
         // The raw namespace text is pending like an attribute and must be added before the
         // BeginElement it belongs to.
         w.AddRaw("xmlns=\"urn:x\" ");
         w.BeginElement("root");
         w.AddAttribute("r", "1");
         w.BeginElement("row");
         w.AddAttribute("r", "A1");
         w.BeginElement("c");
         w.SimpleElement("v", "42");
         w.EndElement();
         w.EndElement();
         w.EmptyElement("end");
         w.EndElement();
       },
       // The line end after a start tag is the element's (blank) text; the
       // writer's CR reads as an XML line end, LF.
       "<root xmlns=urn:x|t=\n\n<row r=1|t=\n\n<c r=A1|t=\n\n<v|t=42\n/v\n/c\n/row\n<end\n/end\n/root\n"},
      {"carriage returns in text and attribute, alone and before a line feed",
       [](TXbdWriteXML& w) {
         // The value holds a CR alone and one before an LF. If either were written as a plain
         // byte, the reader would return LF for it and the comparison would fail.
         w.AddAttribute("v", "A\rB\r\nC");
         w.SimpleElement("t", "\rA\rB\r\nC\r");
       },
       "<t v=A\rB\r\nC|t=\rA\rB\r\nC\r\n/t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every document opens with the writer's declaration, which the reader reports as one event
    // ahead of those of the case.
    EXPECT_EQ(Events(Written(c.write)), "?xml\n" + c.events);
  }
}
