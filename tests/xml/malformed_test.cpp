// Malformed and hostile documents: truncation, nesting depth, broken markup,
// entity declarations and external references.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimpleXml.h"
#include "TestSupport.h"
#include "XmlFixtures.h"

using xmltest::ChildValue;
using xmltest::LoadBytes;

namespace {

// Returns the parse error's message, or "" when the document loads. The callers test for a prefix
// with rfind(text, 0) == 0, so a document that unexpectedly loads fails that test. Exceptions of
// other types are not caught. The name is only passed on to the stream, for use in messages.
std::string LoadError(const std::string& xml, const std::string& name = "/in/broken.xml", int64_t step = 0) {
  TSimpleXml doc;
  try {
    LoadBytes(doc, xml, step, name);
  } catch (const EXmlParseError& e) {
    return e.Message();
  }
  return "";
}

}  // namespace

TEST(XmlMalformed, TruncatedDocumentsAreErrorsNamingFileAndPosition) {
  struct Case {
    const char* xml;
    const char* where;  // expected position text
  };
  const Case cases[] = {
      {"<r><rec>1</rec><rec>2</rec>", "at line 1 (pos 27)"},
      {"<r>\n<rec>1</rec>\n<rec>2", "at line 3 (pos 23)"},
      {"<r><rec", "at line 1 (pos 7)"},
      {"<r><rec a=\"1", "at line 1 (pos 12)"},
      {"<r><rec a=", "at line 1 (pos 10)"},
      {"<r><rec a", "at line 1 (pos 9)"},
      {"<r><rec/", "at line 1 (pos 8)"},
      {"<r><rec>1</rec", "at line 1 (pos 14)"},
      {"<r><!-- never closed", "at line 1 (pos 20)"},
      {"<r><![CDATA[ never closed", "at line 1 (pos 25)"},
      {"<r><", "at line 1 (pos 4)"},
      {"<!DOCTYPE r [ <!ENTITY a \"x\">", "at line 1 (pos 29)"},
      {"<!DOCTYPE r SYSTEM \"r.dtd", "at line 1 (pos 25)"},
      // <b> is closed by </r>, which leaves <r> open to the end.
      {"<r><b></r>", "at line 1 (pos 10)"},
  };
  for (const Case& c : cases) {
    // One byte per read must give the same message and position as a single read, so positions may
    // not depend on the chunks.
    for (int64_t step : {0, 1}) {
      const std::string message = LoadError(c.xml, "/in/broken.xml", step);
      EXPECT_EQ(message.rfind("stream terminated prematurely", 0), 0u) << c.xml << " -> " << message;
      EXPECT_NE(message.find(c.where), std::string::npos) << c.xml << " -> " << message;
      EXPECT_NE(message.find("in file \"/in/broken.xml\""), std::string::npos) << message;
    }
  }
}

TEST(XmlMalformed, AFailedLoadKeepsWhatWasParsed) {
  TSimpleXml doc;
  // EXPECT_THROW swallows the exception and doc lives on, so its partial tree can be examined. The
  // third rec counts although its end tag never came.
  EXPECT_THROW(LoadBytes(doc, "<r><rec>1</rec><rec>2</rec><rec>3"), EXmlParseError);
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->ContainerCount(), 3);
}

TEST(XmlMalformed, NestingDeeperThanTheLimitIsAnError) {
  // One level too many and a vast excess must end in the same error. The expected text spells out
  // 1000, so changing cMaxDepth means changing it too.
  for (int depth : {TSimpleXml::cMaxDepth + 1, 200000}) {
    std::string xml;
    for (int i = 0; i < depth; ++i) xml += "<a>";
    for (int i = 0; i < depth; ++i) xml += "</a>";
    const std::string message = LoadError(xml);
    EXPECT_EQ(message.rfind("elements nested deeper than 1000 levels", 0), 0u) << message.substr(0, 200);
  }
  // Exactly cMaxDepth levels must still load.
  std::string ok;
  for (int i = 0; i < TSimpleXml::cMaxDepth; ++i) ok += "<a>";
  ok += "deep";
  for (int i = 0; i < TSimpleXml::cMaxDepth; ++i) ok += "</a>";
  TSimpleXml doc;
  LoadBytes(doc, ok);
  TXmlNode* node = doc.Root();
  while (node->ContainerCount() > 0) node = node->GetContainers(0);
  EXPECT_EQ(node->Value(), "deep");
  // The root has depth 0, so the innermost of 1000 nested elements is at 999.
  EXPECT_EQ(node->TreeDepth(), TSimpleXml::cMaxDepth - 1);
}

TEST(XmlMalformed, MarkupThatCannotBeInsideAnElementIsAnError) {
  const char* const docs[] = {
      "<r><rec>1</rec><?xml version=\"1.0\"?><rec>2</rec></r>",
      "<r><rec>1</rec><!DOCTYPE x><rec>2</rec></r>",
      "<r><rec>1</rec><!bogus><rec>2</rec></r>",
      "<r><rec>1</rec><!ENTITY x \"y\"><rec>2</rec></r>",
  };
  // These declarations are refused once an element is open, while a document type before the root
  // loads in DtdDeclarations. Only the start of the message and the presence of a position are
  // checked, not the number.
  for (const char* xml : docs) {
    const std::string message = LoadError(xml);
    EXPECT_EQ(message.rfind("illegal tag (", 0), 0u) << xml << " -> " << message;
    EXPECT_NE(message.find("at line 1 (pos "), std::string::npos) << message;
  }
}

TEST(XmlMalformed, AnAttributeWithoutValueThatRunsIntoMarkupIsAnError) {
  // After the name flag comes ">" where "=" is needed. The load stops there instead of treating
  // the attribute as empty, unlike the unquoted value in TolerantCases.
  const std::string message = LoadError("<r><rec flag><v x=\"1\"/></rec></r>");
  EXPECT_EQ(message.rfind("attribute \"flag\" without value", 0), 0u) << message;
}

TEST(XmlMalformed, TolerantCases) {
  {
    // An unquoted value is empty (with a warning); the next attribute is read.
    TSimpleXml doc;
    std::vector<std::string> warnings;
    doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
      if (level == wsWarn) warnings.emplace_back(message);
    };
    LoadBytes(doc, "<a x=1 y=\"2\"/>");
    EXPECT_EQ(doc.Root()->GetAttributeValueByName("x"), "");
    EXPECT_EQ(doc.Root()->GetAttributeValueByName("y"), "2");
    // The first warning comes from encoding detection, which runs before the markup is parsed and
    // finds neither mark nor declaration. The second is for x=1.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "unknown encoding");
    EXPECT_EQ(warnings[1].rfind("quote char expected at pos", 0), 0u) << warnings[1];
  }
  {
    // A mismatched end tag closes the element all the same.
    TSimpleXml doc;
    LoadBytes(doc, "<r><a>1</b><c>2</c></r>");
    // Finding c directly under the root shows that </b> did close a; otherwise c would have ended
    // up inside a.
    EXPECT_EQ(ChildValue(doc, "a"), "1");
    EXPECT_EQ(ChildValue(doc, "c"), "2");
  }
  {
    // With RepairStructure an unclosed element is closed by its parent's end tag.
    TSimpleXml doc;
    // Without this flag the same structure is an error: "<r><b></r>" in the truncation test leaves
    // r open. With it, </a> closes b first and then a.
    doc.FRepairStructure = true;
    LoadBytes(doc, "<a><b></a>");
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_EQ(doc.Root()->ContainerCount(), 1);
    EXPECT_EQ(doc.Root()->GetContainers(0)->Name(), "b");
  }
  {
    // Anything after the root's end is kept or ignored; the root is whole.
    TSimpleXml doc;
    LoadBytes(doc, "<r><v>1</v></r>\n<!-- trailing -->\n</stray>");
    EXPECT_EQ(ChildValue(doc, "v"), "1");
  }
  {
    // Top-level text and a comment that DropCommentsOnParse removes.
    TSimpleXml doc;
    doc.FDropCommentsOnParse = true;
    LoadBytes(doc, "junk <!-- c --><r/>");
    // The two nodes are the text and r; a kept comment would make three. The text's trailing blank
    // is dropped, so the value is "junk".
    ASSERT_EQ(doc.RootNodes().Count(), 2);
    EXPECT_EQ(doc.RootNodes()[0]->Value(), "junk");
  }
}

TEST(XmlMalformed, EmptyElementNames) {
  // Found by fuzzing: an empty name compared through a null pointer.
  const char* inputs[] = {"<r><></></r>", "<></>", "<r><a></></r>", "<r><></a></r>", "<r>< x='1'/></r>"};
  for (const char* text : inputs) {
    SCOPED_TRACE(text);
    TSimpleXml doc;
    // Either outcome of the load is accepted. What counts is that the lookups below work on
    // whatever tree is left, which may have no root at all.
    try {
      LoadBytes(doc, text);
    } catch (const Exception&) {
    }
    std::vector<TXmlNode*> found;
    if (doc.Root()) {
      doc.Root()->SubNodesByName("", &found);
      // The two lookups have to agree: the single one returns the first node of the full list, or
      // null when that list is empty. FindNode's result is ignored, as the call only has to
      // return.
      EXPECT_EQ(doc.Root()->SubNodeByName(""), found.empty() ? nullptr : found.front());
      doc.Root()->FindNode("");
    }
  }
}

TEST(XmlMalformed, DtdDeclarations) {
  TSimpleXml doc;
  int hints = 0;
  std::vector<std::string> warnings;
  doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
    if (level == wsHint) ++hints;
    // The levels are ordered by severity, so this also collects anything worse than a warning, and
    // the comparison with a one-entry list below rules that out as well.
    if (level >= wsWarn) warnings.emplace_back(message);
  };
  LoadBytes(doc,
            "<!DOCTYPE a [\n<!ELEMENT a (b)>\n<!ATTLIST a b CDATA #IMPLIED>\n<!ENTITY e  \"v\">\n"
            "<!NOTATION n SYSTEM \"x\">\n<!-- c -->\n%pe;\n]>\n<a b=\"1\">t</a>");
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->Value(), "t");
  TXmlNode* doctype = doc.RootNodes().ByKind(xeDocType);
  ASSERT_NE(doctype, nullptr);
  // The five are the ELEMENT, ATTLIST, ENTITY and NOTATION declarations and the comment. The
  // reference %pe; adds no node.
  ASSERT_EQ(doctype->NodeCount(), 5);
  EXPECT_EQ(doctype->GetNodes(0)->NodeKind(), xeDtdElement);
  EXPECT_EQ(doctype->GetNodes(1)->NodeKind(), xeDtdAttList);
  EXPECT_EQ(doctype->GetNodes(2)->Name(), "e");
  // An entity's value is stored with its quotes, exactly as declared.
  EXPECT_EQ(doctype->GetNodes(2)->Value(), "\"v\"");
  EXPECT_EQ(doctype->GetNodes(3)->NodeKind(), xeDtdNotation);
  EXPECT_GT(hints, 0);  // the two blanks before the ENTITY's value
  // Unquoted keywords and groups are the DTD's syntax, not damage.
  EXPECT_EQ(warnings, std::vector<std::string>{"unknown encoding"});

  const std::string message = LoadError("<!DOCTYPE a [ <!ELEMENT a (b)");
  EXPECT_EQ(message.rfind("stream terminated prematurely", 0), 0u) << message;
  // A slash in a declaration that is not directly followed by ">" is refused, even inside the DTD.
  const std::string slash = LoadError("<!DOCTYPE a [ <!ELEMENT a / > ]><a/>");
  EXPECT_EQ(slash.rfind("illegal end tag (\"/\")", 0), 0u) << slash;
}

TEST(XmlMalformed, DeclaredEntitiesAreNeverExpanded) {
  // "Billion laughs": expanding would need gigabytes; the references stay as written.
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
  std::string previous = "lol";
  // Each entity refers ten times to the one before it, so lol9 would stand for 10^9 copies of
  // "lol", about 3 GB.
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "lol" + std::to_string(i);
    std::string value;
    for (int k = 0; k < 10; ++k) value += "&" + previous + ";";
    xml += "<!ENTITY " + name + " \"" + value + "\">\n";
    previous = name;
  }
  xml += "]>\n<lolz a=\"&lol9;\"><v>&lol9;</v><w>&lol;&amp;</w></lolz>";
  TSimpleXml doc;
  LoadBytes(doc, xml);
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(ChildValue(doc, "v"), "&lol9;");
  // The predefined &amp; is decoded while the declared &lol; beside it stays as written.
  EXPECT_EQ(ChildValue(doc, "w"), "&lol;&");
  EXPECT_EQ(doc.Root()->GetAttributeValueByName("a"), "&lol9;");
  // The declared values themselves are small: ten references of 5 bytes for lol1 and ten of 6 for
  // each of the other eight make 530 bytes. The bound therefore leaves room for names and markup
  // but not for expansion.
  EXPECT_LT(doc.StringTable().TextBytes(), 4096u);
}

TEST(XmlMalformed, NothingExternalIsFetched) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "secret.txt", "SECRET-CONTENT");
  testsupport::WriteFile(dir / "ext.dtd", "<!ENTITY inner \"SECRET-CONTENT\">");
  // The document holds only the paths of the two files, not their content. If the marker text
  // turns up in the string table, a file must have been opened.
  const std::string secret = "file://" + (dir / "secret.txt").string();
  const std::string dtd = (dir / "ext.dtd").string();
  const std::string xml = "<!DOCTYPE r SYSTEM \"" + dtd + "\" [\n<!ENTITY x SYSTEM \"" + secret +
                          "\">\n<!ENTITY % p SYSTEM \"" + dtd + "\">\n%p;\n]>\n<r><v>&x;</v><w>&inner;</w></r>";
  testsupport::WriteFile(dir / "doc.xml", xml);
  TSimpleXml doc;
  doc.LoadFromFile((dir / "doc.xml").string());
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(ChildValue(doc, "v"), "&x;");
  EXPECT_EQ(ChildValue(doc, "w"), "&inner;");
  EXPECT_EQ(doc.StringTable().Find("SECRET-CONTENT"), -1);
  // The cast relies on nodes of kind xeDocType being TxdDocType objects. A null result passes
  // through it and is caught by the next assertion.
  auto* doctype = static_cast<TxdDocType*>(doc.RootNodes().ByKind(xeDocType));
  ASSERT_NE(doctype, nullptr);
  EXPECT_EQ(doctype->ExternalKind().Value(), "SYSTEM");
  // The external identifier is kept as plain text, so it can be read back although nothing was
  // loaded from it.
  EXPECT_EQ(doctype->SystemLiteral().Value(), dtd);
}

TEST(XmlMalformed, MissingFileNamesIt) {
  TSimpleXml doc;
  try {
    doc.LoadFromFile("/no/such/dir/file.xml");
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_NE(e.Message().find("\"/no/such/dir/file.xml\""), std::string::npos) << e.Message();
  }
}

TEST(XmlMalformed, ReportsReachOnlyTheLevelsTheListenerWantsWithTheirLines) {
  // Attributes on lines of their own give hints; well past the point where
  // consumed input is discarded, a mismatched end tag gives a warning.
  std::string xml = "<r>\n";
  // A record is 23 bytes, so the two faulty end tags come after some 460,000 bytes. Its two
  // attribute lines give two hints, 40,000 in all.
  for (int i = 0; i < 20000; ++i) xml += "<a\n x=\"1\"\n y=\"2\">v</a>\n";
  xml += "<b>1</c>\n<d>2</e>\n</r>\n";
  std::vector<int> linesBefore(xml.size() + 1, 0);  // line feeds before each position
  for (size_t i = 0; i < xml.size(); ++i) linesBefore[i + 1] = linesBefore[i] + (xml[i] == '\n');
  auto at = [&](size_t pos) {
    return " at line " + std::to_string(linesBefore[pos]) + " (pos " + std::to_string(pos) + ")";
  };
  std::vector<std::string> expectedHints;
  // In the first record the line feed is at index 6, the blank at 7 and x at 8, so the hint is
  // expected at pos 9.
  for (size_t i = xml.find("\n "); i != std::string::npos; i = xml.find("\n ", i + 1))
    expectedHints.push_back("non-default chardata" + at(i + 3));  // after the name's first letter
  // Adding 4 moves past the whole end tag, since a mismatch is reported once its ">" has been
  // read.
  const size_t b = xml.find("</c>") + 4, d = xml.find("</e>") + 4;
  const std::vector<std::string> expectedWarnings = {
      "unknown encoding",
      "begin and end tag mismatch: \"b\" and \"c\"" + at(b),
      "begin and end tag mismatch: \"d\" and \"e\"" + at(d),
  };
  for (int64_t step : {int64_t(0), int64_t(1000)}) {
    SCOPED_TRACE(step);
    for (int level : {wsHint, wsWarn}) {
      TSimpleXml doc;
      doc.SetDebugLevel(level);
      std::vector<std::string> hints, warnings;
      doc.OnDebugOut = [&](const void*, TxdWarnStyle l, std::string_view message) {
        // Inside the lambda a failed assertion leaves just this call, not the test; the failure is
        // recorded all the same.
        ASSERT_GE(l, level);
        (l == wsHint ? hints : warnings).emplace_back(message);
      };
      LoadBytes(doc, xml, step);
      // The same warnings, with the same positions, are expected at both levels and both steps;
      // only the hints depend on the level.
      EXPECT_EQ(warnings, expectedWarnings);
      if (level == wsHint)
        EXPECT_EQ(hints, expectedHints);
      else
        EXPECT_TRUE(hints.empty());
      // The 20,000 records plus b and d, which their mismatched end tags closed.
      EXPECT_EQ(doc.Root()->ContainerCount(), 20002);
    }
  }
  // A listener may mute itself: nothing further is composed or handed on.
  TSimpleXml doc;
  doc.SetDebugLevel(wsWarn);
  std::vector<std::string> warnings;
  doc.OnDebugOut = [&](const void*, TxdWarnStyle, std::string_view message) {
    warnings.emplace_back(message);
    // The level is changed from inside the callback, in the middle of a load, and has to take
    // effect at once: the two mismatch warnings that would follow must not arrive.
    doc.SetDebugLevel(cDebugSilent);
  };
  LoadBytes(doc, xml);
  EXPECT_EQ(warnings, std::vector<std::string>{"unknown encoding"});
}
