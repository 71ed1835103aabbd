// The document model: element values, attributes, lookups by name, sub-node
// bookkeeping, building by hand and writing back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "SimpleXml.h"
#include "XmlFixtures.h"
#include "core/UDateTimeUtil.h"
#include "core/USysUtils.h"

using xmltest::ChildValue;
using xmltest::LoadBytes;

// Each row is parsed into a fresh document and the root's value compared as UTF-8. Trimming works
// on the joined text, so "before <!-- note --> after" keeps both inner blanks, while blanks at the
// outer ends go, even those from a CDATA section. The value starts at the first text piece, which
// may follow a child, and stops at the next child element: "<a><b/>y<!-- c -->z</a>" gives "yz". A
// bare line feed becomes CR LF, but a lone carriage return stays, and unknown entities remain as
// written.
TEST(XmlModel, ElementValues) {
  struct Case {
    const char* xml;
    const char* value;  // of the root element
  };
  const Case cases[] = {
      {"<a>  x  <b/>  y </a>", "x"},
      {"<a><![CDATA[ <raw> ]]></a>", "<raw>"},
      {"<a><![CDATA[&amp;]]></a>", "&amp;"},
      // Every text and CDATA piece counts, joined in order with the blanks
      // between them; comments and instructions give nothing; text after a
      // child element does not join.
      {"<a>x<![CDATA[y]]></a>", "xy"},
      {"<c><![CDATA[a]]]]><![CDATA[>b]]></c>", "a]]>b"},
      {"<d>x<![CDATA[y]]>z</d>", "xyz"},
      {"<d>Price: <![CDATA[<b>12</b>]]> EUR</d>", "Price: <b>12</b> EUR"},
      {"<c><![CDATA[a]]> <![CDATA[b]]></c>", "a b"},
      {"<p>before<!-- note -->after</p>", "beforeafter"},
      {"<p>before <!-- note --> after</p>", "before  after"},
      {"<p>a<?pi x?>b</p>", "ab"},
      {"<p>  <!-- lead -->  x  <!-- trail -->  </p>", "x"},
      {"<p>&amp;<![CDATA[&amp;]]>&lt;</p>", "&&amp;<"},
      {"<p>one\n<![CDATA[two]]></p>", "one\r\ntwo"},
      {"<a>x<b/>y</a>", "x"},
      {"<a><b/>y<!-- c -->z</a>", "yz"},
      {"<a>&amp;&#65;</a>", "&A"},
      {"<a>&lt;b&gt; &quot;q&quot; &apos;s&apos;</a>", "<b> \"q\" 's'"},
      {"<a>caf&#xE9; &#8364;</a>", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"<a>&unknown; &lol9;</a>", "&unknown; &lol9;"},
      {"<a>  one\ntwo  </a>", "one\r\ntwo"},
      {"<a>one\r\ntwo\rthree</a>", "one\r\ntwo\rthree"},
      {"<a/>", ""},
      {"<a><b>1</b></a>", ""},
  };
  for (const Case& c : cases) {
    TSimpleXml doc;
    LoadBytes(doc, c.xml);
    // The assertion ends the test before a null root could be dereferenced on the next line.
    ASSERT_NE(doc.Root(), nullptr) << c.xml;
    EXPECT_EQ(doc.Root()->Value(), c.value) << c.xml;
  }
}

// Two independent options: one stops the line feed from becoming CR LF but still lets the ends be
// trimmed, the other keeps blank text as nodes of its own.
TEST(XmlModel, RawLineEndsAndKeepWhitespace) {
  TSimpleXml doc;
  doc.FRawLineEnds = true;
  LoadBytes(doc, "<a> one\ntwo </a>");
  EXPECT_EQ(doc.Root()->Value(), "one\ntwo");

  TSimpleXml keep;
  keep.FKeepWhitespace = true;
  LoadBytes(keep, "<a>  <b/> x </a>");
  TXmlNode* a = keep.Root();
  EXPECT_EQ(a->Value(), "  ");  // whitespace text comes first and becomes the value
  // The three nodes are the two leading blanks, the element b and the text " x ", which is not the
  // value because b stands before it.
  ASSERT_EQ(a->NodeCount(), 3);
  EXPECT_EQ(a->GetNodes(0)->NodeKind(), xeCharData);

  TSimpleXml drop;
  LoadBytes(drop, "<a>\n  <b/>\n  <c/>\n</a>");
  EXPECT_EQ(drop.Root()->NodeCount(), 2);  // whitespace between markup is dropped
}

// Name lookups ignore case, except HasAttribute. Indexes outside the range answer null instead of
// raising, and a missing attribute reads as an empty string.
TEST(XmlModel, AttributesAndLookups) {
  TSimpleXml doc;
  LoadBytes(doc,
            "<Catalog version='2' Kind=\"a &amp; b\" q='&#65;'>"
            "<!-- note --><Book id=\"1\">x</Book>text<book id=\"2\"/><comment>c</comment></Catalog>");
  TXmlNode* root = doc.Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "Catalog");
  EXPECT_EQ(root->AttributeCount(), 3);
  EXPECT_EQ(root->GetAttributeName(1), "Kind");
  EXPECT_EQ(root->GetAttributeValueByName("kind"), "a & b");
  EXPECT_EQ(root->GetAttributeValueByName("Q"), "A");
  EXPECT_EQ(root->GetAttributeValueByName("missing"), "");
  // Three attributes have the indexes 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(root->GetAttributes(3), nullptr);
  EXPECT_EQ(root->GetAttributes(-1), nullptr);
  EXPECT_TRUE(root->HasAttribute("Kind"));
  EXPECT_FALSE(root->HasAttribute("kind"));  // exact comparison here
  // Only the three attributes lead here; the comment right behind them is not counted.
  EXPECT_EQ(root->LeadingNodeCount(), 3);

  std::vector<TXmlNode*> books;
  // Ignoring case, this finds both Book and book, in document order, so books[1] is the one with
  // id 2.
  root->SubNodesByName("BOOK", &books);
  ASSERT_EQ(books.size(), 2u);
  EXPECT_EQ(books[1]->GetAttributeValueByName("id"), "2");
  // Character nodes are named after their kind: "comment" finds the comment
  // node and the element named comment.
  std::vector<TXmlNode*> comments;
  root->SubNodesByName("comment", &comments);
  ASSERT_EQ(comments.size(), 2u);
  EXPECT_EQ(comments[0]->NodeKind(), xeComment);
  EXPECT_EQ(comments[0]->Value(), " note ");
  std::vector<TXmlNode*> texts;
  root->SubNodesByName("CharData", &texts);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->Value(), "text");
  root->SubNodesByName("x", nullptr);  // no list: nothing happens

  // Containers have their own numbering without attributes, comment nodes and text: Book is 0,
  // book is 1 and the element named comment is 2.
  EXPECT_EQ(root->ContainerCount(), 3);
  EXPECT_EQ(root->GetContainers(2)->Name(), "comment");
  EXPECT_EQ(root->GetContainers(3), nullptr);
  EXPECT_EQ(root->GetNodes(-1), nullptr);
  EXPECT_EQ(root->GetNodes(root->NodeCount()), nullptr);
  EXPECT_EQ(root->SubNodeByName("book")->Value(), "x");
  // The path starts with the name of the node it is called on, and of several matches the first
  // one is returned.
  EXPECT_EQ(root->FindNode("/catalog/book")->GetAttributeValueByName("ID"), "1");
  // Attributes share the index range of the other sub-nodes: three attributes take 0 to 2, the
  // comment takes 3, so the first Book is at 4.
  EXPECT_EQ(root->IndexOfName("book"), 4);
}

// The first document has nothing but attributes, the second only text, a comment, CDATA and an
// instruction; neither kind may be mistaken for a child element.
TEST(XmlModel, ContainerCountsIgnoreTextAndComments) {
  const char* const docs[] = {"<a x=\"1\" y=\"2\"/>", "<a>t<!--c-->u<![CDATA[v]]><?pi x?></a>"};
  for (const char* xml : docs) {
    TSimpleXml doc;
    LoadBytes(doc, xml);
    EXPECT_EQ(doc.Root()->ContainerCount(), 0) << xml;
    EXPECT_EQ(doc.Root()->GetContainers(0), nullptr) << xml;
  }
}

// Nodes outside the root element are kept in document order in the root list. An element, the
// declaration and the document type answer with their own names, while comments, CDATA and
// ordinary instructions answer with the name of their kind.
TEST(XmlModel, NodeKindsAndNames) {
  TSimpleXml doc;
  LoadBytes(doc,
            "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.xsl\"?><!-- c --><!DOCTYPE r>"
            "<r><![CDATA[d]]><?target data?></r>");
  const TxdNodeList& nodes = doc.RootNodes();
  ASSERT_EQ(nodes.Count(), 5);
  EXPECT_EQ(nodes[0]->NodeKindName(), "Declaration");
  EXPECT_EQ(nodes[0]->Name(), "xml");
  EXPECT_EQ(nodes[1]->NodeKind(), xeStylesheet);
  EXPECT_EQ(nodes[1]->Name(), "xml-stylesheet");
  EXPECT_EQ(nodes[2]->Name(), "Comment");
  EXPECT_EQ(nodes[3]->NodeKind(), xeDocType);
  EXPECT_EQ(nodes[3]->Name(), "r");
  EXPECT_EQ(nodes[4]->Name(), "r");
  // Root() has to pass over the four nodes in front and pick the element.
  EXPECT_EQ(doc.Root(), nodes[4]);
  // The root element is the third container, so two of the four nodes before it count as
  // containers although they are not elements.
  EXPECT_EQ(doc.RootContainerCount(), 3);
  EXPECT_EQ(doc.GetRootContainers(2), nodes[4]);
  TXmlNode* r = doc.Root();
  EXPECT_EQ(r->GetNodes(0)->Name(), "CData");
  EXPECT_EQ(r->GetNodes(1)->Name(), "PI");
  // The target is not split off: it is the first word of the instruction's value.
  EXPECT_EQ(r->GetNodes(1)->Value(), "target data");
  EXPECT_EQ(r->Value(), "d");
}

// Node types that cannot do an operation raise ESimpleXmlError, with one exception: setting a name
// is only reported as a hint through OnDebugOut and the call returns normally.
TEST(XmlModel, BaseOperationsAreRefusedWithTheirMessages) {
  TSimpleXml doc;
  // This node is not put into any list, so the test has to release it with FreeNode at the end;
  // the same goes for the declaration below.
  TxdCharData* text = doc.CreateNode<TxdCharData>();
  EXPECT_THROW(text->AddSubNode(doc.CreateNode<TxdElement>()), ESimpleXmlError);
  try {
    text->DeleteSubNode(0);
    // Reached only if nothing was raised; FAIL then ends the test.
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_EQ(e.Message(), "cannot manipulate nodes in this type of element");
  }
  TxdDeclaration* declaration = doc.CreateNode<TxdDeclaration>();
  try {
    declaration->SetValue("x");
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_EQ(e.Message(), "cannot set value on this type of element");
  }
  try {
    // A node needs an owning document, and the constructor itself raises when it is given null.
    TxdElement orphan(nullptr);
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_EQ(e.Message(), "XML owner is not assigned");
  }
  std::string hint;
  // The handler keeps only messages of the hint level, so a message of another level could not
  // satisfy the check below.
  doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
    if (level == wsHint) hint = message;
  };
  text->SetName("named");
  EXPECT_EQ(hint, "cannot set name on this type of element");
  TxdNodeList::FreeNode(text);
  TxdNodeList::FreeNode(declaration);
}

// Sub-nodes are kept in a fixed order, attributes first, whatever the order of the calls, and the
// element must still know which node holds its value when others are inserted or removed before
// it.
TEST(XmlModel, BuildingKeepsAttributesLeadingAndTheValueNode) {
  // A document constructed with these flags already has a root element, and its text at the end of
  // the test begins with a declaration that was not added by hand.
  TSimpleXml doc(nullptr, true, true);
  ASSERT_NE(doc.Root(), nullptr);
  TXmlNode* root = doc.Root();
  root->SetName("root");
  root->SetValue("v1 & <v2>");
  // The attribute is inserted at index 0 and pushes the value node from 0 to 1. If the element did
  // not follow that move, Value() would look at the wrong node.
  root->SetAttributeValueByName("id", "7\"");  // added after the value
  root->NodeNewValue("child", "c");
  EXPECT_EQ(root->Value(), "v1 & <v2>");
  EXPECT_EQ(root->LeadingNodeCount(), 1);
  EXPECT_EQ(root->GetNodes(0)->NodeKind(), xeAttribute);
  EXPECT_EQ(root->GetAttributeValueByName("id"), "7\"");
  // The name matches without regard to case, so the existing child is returned; the container
  // count of 1 below shows that no second one was created.
  EXPECT_EQ(root->NodeFindOrCreate("CHILD")->Value(), "c");
  EXPECT_EQ(root->ContainerCount(), 1);
  // Removing the attribute moves the value node back from index 1 to 0, and the value must still
  // be found.
  root->DeleteAttribute(0);
  EXPECT_EQ(root->AttributeCount(), 0);
  EXPECT_EQ(root->Value(), "v1 & <v2>");
  // An empty value removes the value node instead of leaving an empty one, so only the child
  // element remains.
  root->SetValue("");
  EXPECT_EQ(root->Value(), "");
  EXPECT_EQ(root->NodeCount(), 1);

  // A value of several pieces is replaced whole; a comment among them stays.
  TSimpleXml pieces;
  LoadBytes(pieces, "<a>x<![CDATA[y]]><!-- c -->z<b/>w</a>");
  // The value was "xyz", from three pieces around the comment. The w behind <b/> is not part of
  // it.
  pieces.Root()->SetValue("new");
  EXPECT_EQ(pieces.Root()->Value(), "new");
  EXPECT_EQ(pieces.Root()->SubNodeByName("Comment")->Value(), " c ");
  EXPECT_EQ(pieces.Root()->ContainerCount(), 1);
  // After clearing, the w behind <b/> does not step in as the value, although a parsed element
  // whose only text follows a child does take that text.
  pieces.Root()->SetValue("");
  EXPECT_EQ(pieces.Root()->Value(), "");

  const std::string text = doc.WriteToString();
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><child>c</child></root>");
}

// Writing and parsing again must lose nothing, in the compact and in the readable layout. The
// source mixes quote styles, a character reference, CDATA, an empty element and an instruction.
TEST(XmlModel, WrittenTextParsesBackTheSame) {
  const std::string source =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE cat SYSTEM \"cat.dtd\">"
      "<cat a='1' b=\"x &amp; y\"><!-- c --><item n=\"1\">caf&#233; &lt;</item>"
      "<item n=\"2\"><![CDATA[<raw>]]></item><empty/><pi><?t d?></pi></cat>";
  TSimpleXml doc;
  LoadBytes(doc, source);
  for (int layout : {0, 1}) {
    doc.FReadableLayout = layout;
    const std::string written = doc.WriteToString();
    TSimpleXml again;
    LoadBytes(again, written);
    // The first text may contain layout blanks, so both documents are written compactly before
    // they are compared; the loop sets the layout anew on its next pass.
    doc.FReadableLayout = 0;
    again.FReadableLayout = 0;
    EXPECT_EQ(again.WriteToString(), doc.WriteToString()) << written;
    EXPECT_EQ(again.Root()->GetContainers(0)->Value(), "caf\xC3\xA9 <");
    EXPECT_EQ(again.Root()->GetAttributeValueByName("b"), "x & y");
  }
  doc.FReadableLayout = 0;
  EXPECT_EQ(doc.Root()->GetContainers(2)->WriteToString(), "<empty/>");
}

// Text is held as UTF-8 in memory, and WriteToLocalString converts it back to the encoding found
// on loading.
TEST(XmlModel, SavesInTheEncodingItWasLoadedFrom) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\xC3\xA9\xE2\x82\xAC</r>";
  for (bool bigEndian : {false, true}) {
    TSimpleXml doc;
    LoadBytes(doc, xmltest::Utf16Bytes(text, bigEndian, true));
    // Both byte orders carry the same "utf-16" declaration, so the order has to be remembered
    // separately for saving.
    EXPECT_EQ(doc.FSourceEncoding, bigEndian ? seUnicodeFFFE : seUTF16);
    const std::string saved = doc.WriteToLocalString();
    EXPECT_EQ(saved, xmltest::Utf16Bytes(text, bigEndian, true));
  }
  TSimpleXml latin;
  LoadBytes(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>");
  // The single byte E9 becomes the two bytes C3 A9 in memory and must be one byte again when
  // written below.
  EXPECT_EQ(latin.Root()->Value(), "caf\xC3\xA9");
  EXPECT_EQ(latin.WriteToLocalString(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>");

  TSimpleXml missing;
  // With this option a document without a root element is refused when it is written. The comment
  // added next makes the root list non-empty, so the error is about the missing element and not
  // about an empty document.
  missing.FRootRequired = true;
  missing.RootNodes().Add(missing.CreateNode<TxdComment>());
  try {
    missing.WriteToLocalString();
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_EQ(e.Message(), "XML root element not defined.");
  }
}

// Clear puts some options back to their defaults and drops the tree and the string table, but
// FRepairStructure survives it. Anyone reusing a document after Clear has to set the other options
// again.
TEST(XmlModel, ClearResetsOptionsButNotAll) {
  TSimpleXml doc;
  doc.FKeepWhitespace = true;
  doc.FRepairStructure = true;
  doc.FSelfCloseText = " />";
  LoadBytes(doc, "<a> x </a>");
  EXPECT_EQ(doc.Root()->Value(), " x ");  // loading keeps the options
  doc.Clear();
  EXPECT_FALSE(doc.FKeepWhitespace);
  EXPECT_EQ(doc.FSelfCloseText, "/>");
  EXPECT_TRUE(doc.FRepairStructure);
  EXPECT_EQ(doc.Root(), nullptr);
  EXPECT_EQ(doc.StringTable().Count(), 0);
}

// OnNodeCreated fires when a node is begun and OnNodeParsed when it is complete, so children are
// reported as parsed before their parent. The text node appears only in the parsed list.
TEST(XmlModel, EventsAndStoppingEarly) {
  TSimpleXml doc;
  std::vector<std::string> created, parsed;
  int64_t lastProgress = -1;
  doc.OnNodeCreated = [&](TXmlNode* node) { created.emplace_back(node->Name()); };
  doc.OnNodeParsed = [&](TXmlNode* node) {
    parsed.emplace_back(node->Name());
    // The flag is raised from inside the event for <stop/>, so <y> is not read any more.
    if (node->Name() == "stop") doc.FAbortFlag = true;
  };
  doc.OnLoadProgress = [&](int64_t position) { lastProgress = position; };
  const std::string xml = "<r a=\"1\"><x>1</x><stop/><y>2</y></r>";
  LoadBytes(doc, xml);
  EXPECT_EQ(created, (std::vector<std::string>{"r", "", "x", "stop"}));  // attributes before their name
  // The root still gets its parsed event after the abort, since the open element is finished off.
  EXPECT_EQ(parsed, (std::vector<std::string>{"a", "CharData", "x", "stop", "r"}));
  // The final progress call reports the full length of the input even though parsing stopped
  // before its end.
  EXPECT_EQ(lastProgress, static_cast<int64_t>(xml.size()));
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->ContainerCount(), 2);  // the tree built so far stays
}

// The blanks before each attribute become nodes among the leading ones, which is what allows the
// start tag to be written back exactly.
TEST(XmlModel, KeepWhitespaceKeepsItInStartTags) {
  TSimpleXml doc;
  doc.FKeepWhitespace = true;
  LoadBytes(doc, "<r\n  a=\"1\"  b=\"2\"/>");
  TXmlNode* r = doc.Root();
  EXPECT_EQ(r->AttributeCount(), 2);
  // The leading nodes are blank, a, blank, b: two attributes and two whitespace nodes.
  EXPECT_EQ(r->LeadingNodeCount(), 4);
  EXPECT_EQ(r->GetNodes(0)->NodeKind(), xeWhiteSpace);
  // Attribute indexes skip the whitespace nodes: b is attribute 1 although it is sub-node 3.
  EXPECT_EQ(r->GetAttributes(1)->Value(), "2");
  EXPECT_EQ(doc.WriteToString(), "<r\n  a=\"1\"  b=\"2\"/>");
}

// Documents come from a local server, once whole, once in chunks and once through a redirect, and
// must parse the same. After that come failures during the download and during parsing.
TEST(XmlModel, LoadFromUrlDownloadsAndParses) {
  testhttp::LocalHttpServer server;
  const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows><row id=\"1\">caf\xC3\xA9</row></rows>";
  server.Add("/doc.xml", testhttp::Route{200, document, testhttp::Mode::Whole, ""});
  server.Add("/chunked.xml", testhttp::Route{200, document, testhttp::Mode::Chunked, ""});
  server.Add("/moved.xml", testhttp::Route{302, "", testhttp::Mode::Redirect, "/doc.xml"});
  for (const char* path : {"/doc.xml", "/chunked.xml", "/moved.xml"}) {
    SCOPED_TRACE(path);
    TSimpleXml doc;
    doc.LoadFromURL(server.Url(path));
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_EQ(doc.Root()->Name(), "rows");
    EXPECT_EQ(ChildValue(doc, "row"), "caf\xC3\xA9");
  }

  // Failures name the URL and leave the document as it was.
  server.Add("/cut.xml", testhttp::Route{200, std::string(100000, ' ') + document, testhttp::Mode::CutMidBody, ""});
  // This one downloads completely and fails only in the parser because its elements are not
  // closed.
  server.Add("/broken.xml", testhttp::Route{200, "<rows><row>", testhttp::Mode::Whole, ""});
  struct Case {
    std::string path;
    std::string start;  // of the message
    std::string part;   // somewhere in it
  } cases[] = {
      {"/missing.xml", "Cannot open URL " + server.Url("/missing.xml") + ": ", "404"},
      {"/cut.xml", "Cannot open URL " + server.Url("/cut.xml") + ": ", ""},
      {"/broken.xml", "", server.Url("/broken.xml")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TSimpleXml doc;
    LoadBytes(doc, "<kept/>");
    std::vector<std::string> failures;
    doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
      if (level == wsFail) failures.emplace_back(message);
    };
    try {
      doc.LoadFromURL(server.Url(c.path));
      ADD_FAILURE() << "no error";
    } catch (const ESimpleXmlError& e) {
      // rfind with position 0 finds the text only at the very start, so this checks a prefix. The
      // empty prefix of the broken document matches any message.
      EXPECT_EQ(e.Message().rfind(c.start, 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.part), std::string::npos) << e.Message();
      // Only the rows whose download fails have a start text. For them the failure is reported
      // exactly once, with the same message as the exception, and the earlier document is still
      // there; the parse failure is not held to this.
      if (!c.start.empty()) {
        EXPECT_EQ(failures, std::vector<std::string>{e.Message()});
        ASSERT_NE(doc.Root(), nullptr);
        EXPECT_EQ(doc.Root()->Name(), "kept");
      }
    }
  }
  // Nothing is left behind in the temporary folder.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    EXPECT_EQ(entry.path().filename().string().find("simplexml-" + std::to_string(::getpid()) + "-"),
              std::string::npos)
        << entry.path();
}

namespace {
// Date and time add up to a single number, so a result reached by another calculation may differ
// in its last bits; that is why most comparisons of times below allow 1e-9.
TxdDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

// Returns the message of the exception raised by the work, or an empty string if none was.
// Comparing the result with a non-empty text therefore also fails when nothing is raised.
std::string Message(const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}
}  // namespace

// Values are stored as text, so a typed setter followed by a getter can lose precision. The number
// format depends on the document's options and not on the process locale.
TEST(XmlModel, TypedValuesAreWrittenAndReadBack) {
  TSimpleXml doc(nullptr, false, true);
  TXmlNode* root = doc.Root();
  TXmlNode* v = root->NodeNew("v");
  // Each row writes into the same node, checks the text and reads it back. Floats keep six
  // significant digits by default: 12345678.9 is written as 1.23457E+07 and comes back as
  // 12345700. A date drops its time and a time drops its date. The row for false reads with the
  // default true, so that false can only come from the text.
  struct Case {
    const char* name;
    std::function<void()> write;
    std::string text;
    std::function<void()> check;
  } cases[] = {
      {"true", [&] { v->SetValueAsBool(true); }, "true", [&] { EXPECT_TRUE(v->GetValueAsBool()); }},
      {"false", [&] { v->SetValueAsBool(false); }, "false", [&] { EXPECT_FALSE(v->GetValueAsBoolDef(true)); }},
      {"integer", [&] { v->SetValueAsInteger(-42); }, "-42", [&] { EXPECT_EQ(v->GetValueAsInteger(), -42); }},
      {"int64", [&] { v->SetValueAsInt64(9000000000LL); }, "9000000000",
       [&] { EXPECT_EQ(v->GetValueAsInt64(), 9000000000LL); }},
      {"float", [&] { v->SetValueAsFloat(1234.5678); }, "1234.57",
       [&] { EXPECT_DOUBLE_EQ(v->GetValueAsFloat(), 1234.57); }},
      {"large float", [&] { v->SetValueAsFloat(12345678.9); }, "1.23457E+07",
       [&] { EXPECT_DOUBLE_EQ(v->GetValueAsFloat(), 12345700); }},
      {"date", [&] { v->SetValueAsDate(At(2024, 1, 15, 13, 4)); }, "2024-01-15",
       [&] { EXPECT_EQ(v->GetValueAsDateTime(), At(2024, 1, 15)); }},
      {"time", [&] { v->SetValueAsTime(At(2024, 1, 15, 13, 4, 5, 67)); }, "13:04:05.067",
       [&] { EXPECT_NEAR(v->GetValueAsDateTime(), EncodeTime(13, 4, 5, 67), 1e-9); }},
      {"date and time", [&] { v->SetValueAsDateTime(At(2024, 1, 15, 13, 4, 5)); }, "2024-01-15T13:04:05Z",
       [&] { EXPECT_NEAR(v->GetValueAsDateTime(), At(2024, 1, 15, 13, 4, 5), 1e-9); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.write();
    EXPECT_EQ(v->Value(), c.text);
    c.check();
  }
  // The process locale changes nothing.
  const char* locale = std::setlocale(LC_ALL, "de_DE.UTF-8");
  v->SetValueAsFloat(0.5);
  EXPECT_EQ(v->Value(), "0.5");
  // The locale belongs to the whole process, so it is set to "C" before the other tests run.
  std::setlocale(LC_ALL, "C");
  (void)locale;

  // Text of another kind: the readers without a default raise, those with
  // one answer it; the floating-point reader with a default takes a comma.
  struct Bad {
    std::string text;
    std::function<void()> strict;
    std::function<void()> lenient;
  } bad[] = {
      {"maybe", [&] { v->GetValueAsBool(); }, [&] { EXPECT_TRUE(v->GetValueAsBoolDef(true)); }},
      {"12a", [&] { v->GetValueAsInteger(); }, [&] { EXPECT_EQ(v->GetValueAsIntegerDef(7), 7); }},
      {"1e99999", [&] { v->GetValueAsInt64(); }, [&] { EXPECT_EQ(v->GetValueAsInt64Def(-1), -1); }},
      {"1,5", [&] { v->GetValueAsFloat(); }, [&] { EXPECT_DOUBLE_EQ(v->GetValueAsFloatDef(0), 1.5); }},
      {"2024-13-01", [&] { v->GetValueAsDateTime(); }, [&] { EXPECT_EQ(v->GetValueAsDateTimeDef(3), 3); }},
      {"2024-01-01T25:00", [&] { v->GetValueAsDateTime(); }, [&] { EXPECT_EQ(v->GetValueAsDateTimeDef(3), 3); }},
  };
  // The same text is given to both readers. The defaults differ from what a failed conversion
  // would plausibly leave behind, such as 7 and -1 instead of 0.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.text);
    v->SetValue(b.text);
    EXPECT_THROW(b.strict(), EConvertError);
    b.lenient();
  }
  // A dollar sign marks hexadecimal digits and the blanks around the number do no harm: 1F is 1 *
  // 16 + 15 = 31.
  v->SetValue(" $1F ");
  EXPECT_EQ(v->GetValueAsInteger(), 31);
  v->SetValue("1");
  // "1" also reads as true, although the setter writes the word.
  EXPECT_TRUE(v->GetValueAsBool());

  doc.FFloatDigits = 0;
  // The digit count is checked when a float is written, not when the option is set.
  EXPECT_EQ(Message([&] { v->SetValueAsFloat(1); }), "significant digits out of range");
  doc.FFloatDigits = 4;
  // Without an exponent the whole part is written in full even beyond four digits, giving
  // 12345679. For small numbers the leading zeros do not count as digits: 0.000123456 becomes
  // 0.0001235.
  doc.FFloatExponent = false;
  v->SetValueAsFloat(12345678.9);
  EXPECT_EQ(v->Value(), "12345679");
  v->SetValueAsFloat(0.000123456);
  EXPECT_EQ(v->Value(), "0.0001235");
}

// Uses a fixed zone rule, one hour ahead of UTC in winter and two in summer, so the expected
// results do not depend on the machine's own zone.
TEST(XmlModel, DatesWithTimeZones) {
  const char* saved = std::getenv("TZ");
  // The text is copied because changing the environment may invalidate the pointer from getenv;
  // later the pointer is only tested for null.
  const std::string before = saved ? saved : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  TSimpleXml doc(nullptr, false, true);
  TXmlNode* v = doc.Root()->NodeNew("v");
  // Offsets are taken into account: to UTC, or to local time.
  v->SetValue("2024-01-15T13:04:05+02:00");
  // The offset is subtracted to reach UTC: 13:04:05 at +02:00 is 11:04:05.
  EXPECT_NEAR(v->GetValueAsDateTime(), At(2024, 1, 15, 11, 4, 5), 1e-9);
  v->SetValue("2024-01-15T13:04:05.5-0130");
  // A negative offset is added: 13:04 plus 1:30 is 14:34. The offset may lack its colon, and the
  // fraction .5 means 500 milliseconds.
  EXPECT_NEAR(v->GetValueAsDateTime(), At(2024, 1, 15, 14, 34, 5, 500), 1e-9);
  doc.FLocalTimeZone = true;
  v->SetValue("2024-07-01T10:00:00Z");
  // July has summer time, so 10:00 UTC is 12:00 local time.
  EXPECT_NEAR(v->GetValueAsDateTime(), At(2024, 7, 1, 12), 1e-9);
  v->SetValue("2024-07-01T10:00:00");  // no zone: as it stands
  EXPECT_NEAR(v->GetValueAsDateTime(), At(2024, 7, 1, 10), 1e-9);
  v->SetValueAsDateTime(At(2024, 1, 15, 13, 4, 5, 67));
  // The offset written is the one valid on that date, +01:00 in January and +02:00 in July below.
  // Milliseconds appear only when they are not zero.
  EXPECT_EQ(v->Value(), "2024-01-15T13:04:05.067+01:00");
  v->SetValueAsDateTime(At(2024, 7, 1, 12));
  EXPECT_EQ(v->Value(), "2024-07-01T12:00:00+02:00");
  EXPECT_NEAR(v->GetValueAsDateTime(), At(2024, 7, 1, 12), 1e-9);
  // A variable that was not set before is removed again rather than left empty. The checks above
  // do not end the test when they fail, so this restoring is still reached.
  if (saved)
    ::setenv("TZ", before.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// The same value types go through attributes and through sub-nodes, are read back directly and
// after a second parse, and finally are left out when they equal their defaults.
TEST(XmlModel, TypedAttributesAndSubNodes) {
  TSimpleXml doc(nullptr, false, true);
  TXmlNode* root = doc.Root();
  root->SetName("root");
  root->WriteAttributeInteger("i", 5);
  root->WriteAttributeInt64("l", -9000000000LL);
  root->WriteAttributeFloat("f", 2.5);
  root->WriteAttributeString("s", "caf\xC3\xA9 & <tea>");
  root->WriteAttributeUnicodeString("u", u"\u6771\u4EAC");
  root->WriteAttributeAnsiString("a", "\xE9t\xE9");
  root->WriteAttributeDateTime("d", At(2020, 2, 29, 23, 59, 59));
  root->WriteAttributeBool("b", true);
  // Attributes are written in the order they were added, with markup characters escaped and both
  // the wide and the single-byte text converted to UTF-8.
  EXPECT_EQ(root->WriteToString(),
            "<root i=\"5\" l=\"-9000000000\" f=\"2.5\" s=\"caf\xC3\xA9 &amp; &lt;tea&gt;\" "
            "u=\"\xE6\x9D\xB1\xE4\xBA\xAC\" a=\"\xC3\xA9t\xC3\xA9\" d=\"2020-02-29T23:59:59Z\" b=\"true\"/>");
  EXPECT_EQ(root->ReadAttributeInteger("i"), 5);
  EXPECT_EQ(root->ReadAttributeInt64("l"), -9000000000LL);
  EXPECT_EQ(root->ReadAttributeFloat("f"), 2.5);
  EXPECT_EQ(root->ReadAttributeString("s"), "caf\xC3\xA9 & <tea>");
  EXPECT_EQ(root->ReadAttributeUnicodeString("u"), u"\u6771\u4EAC");
  EXPECT_EQ(root->ReadAttributeAnsiString("a"), "\xE9t\xE9");
  EXPECT_EQ(root->GetAttributeValueByName("a"), "\xC3\xA9t\xC3\xA9");
  // The two characters have no counterpart in the single-byte code page, so each becomes a
  // question mark.
  EXPECT_EQ(root->ReadAttributeAnsiString("u"), "??");
  EXPECT_NEAR(root->ReadAttributeDateTime("d"), At(2020, 2, 29, 23, 59, 59), 1e-9);
  EXPECT_TRUE(root->ReadAttributeBool("b"));
  // Missing or unreadable: the default.
  EXPECT_EQ(root->ReadAttributeInteger("s", 3), 3);
  EXPECT_EQ(root->ReadAttributeString("none", "x"), "x");
  EXPECT_EQ(root->ReadAttributeUnicodeString("none", u"w"), u"w");
  EXPECT_EQ(root->ReadAttributeDateTime("s", 1.5), 1.5);

  const TxdPen pen{0x0000FF, 9, 2, 3};
  const TxdBrush brush{0x00FF00, 1};
  root->WriteBool("flag", true);
  root->WritePen("pen", pen);
  root->WriteBrush("brush", brush);
  root->WriteColor("color", 0x123456);
  root->WriteDateTime("when", At(1999, 12, 31, 8));
  root->WriteFloat("ratio", 0.25);
  root->WriteHex("mask", 0xBEEF, 4);
  root->WriteInteger("count", 12);
  root->WriteInt64("big", 1LL << 40);
  root->WriteString("name", "x\r\ny");
  root->WriteUnicodeString("wide", u"\U0001F600");
  root->WriteAnsiString("ansi", "\x80 5");
  // Colours are written with a dollar sign and eight hexadecimal digits, whereas WriteHex uses the
  // requested width of four below.
  EXPECT_EQ(root->SubNodeByName("color")->Value(), "$00123456");
  EXPECT_EQ(root->SubNodeByName("mask")->Value(), "$BEEF");
  EXPECT_EQ(root->SubNodeByName("pen")->SubNodeByName("Width")->Value(), "3");
  // The byte 0x80 stands for the euro sign, as in Windows-1252, and is stored as its three UTF-8
  // bytes.
  EXPECT_EQ(root->SubNodeByName("ansi")->Value(), "\xE2\x82\xAC 5");

  // Written, parsed again, read back.
  TSimpleXml again;
  LoadBytes(again, doc.WriteToString());
  TXmlNode* r = again.Root();
  EXPECT_TRUE(r->ReadBool("flag"));
  TxdPen readPen;
  r->ReadPen("pen", readPen);
  EXPECT_EQ(readPen, pen);
  TxdBrush readBrush;
  r->ReadBrush("brush", readBrush);
  EXPECT_EQ(readBrush, brush);
  EXPECT_EQ(r->ReadColor("color"), 0x123456);
  EXPECT_NEAR(r->ReadDateTime("when"), At(1999, 12, 31, 8), 1e-9);
  EXPECT_EQ(r->ReadFloat("ratio"), 0.25);
  // The integer reader accepts the dollar notation that WriteHex produced.
  EXPECT_EQ(r->ReadInteger("mask"), 0xBEEF);
  EXPECT_EQ(r->ReadInteger("count"), 12);
  EXPECT_EQ(r->ReadInt64("big"), 1LL << 40);
  EXPECT_EQ(r->ReadString("name"), "x\r\ny");
  EXPECT_EQ(r->ReadUnicodeString("wide"), u"\U0001F600");
  EXPECT_EQ(r->ReadAnsiString("ansi"), "\x80 5");
  EXPECT_EQ(r->ReadInteger("missing", -1), -1);
  // The node exists, but its text is not a colour, so the default is returned as if it were
  // missing.
  EXPECT_EQ(r->ReadColor("name", 7), 7);
  TxdPen untouched{1, 2, 3, 4};
  // A missing pen leaves the caller's structure unchanged instead of resetting it.
  r->ReadPen("missing", untouched);
  EXPECT_EQ(untouched, (TxdPen{1, 2, 3, 4}));

  // Without WriteDefaults a value equal to its default is not written.
  TSimpleXml sparse(nullptr, false, true);
  sparse.FWriteDefaults = false;
  TXmlNode* s = sparse.Root();
  // When no default is passed, zero and false count as the defaults, so neither attribute is
  // created.
  s->WriteAttributeInteger("zero", 0);
  s->WriteAttributeBool("no", false);
  // The third argument is the default: 4 equals it and is skipped, while the 5 written below
  // differs and is stored.
  s->WriteInteger("same", 4, 4);
  s->WriteString("empty", "");
  s->WritePen("pen", TxdPen{});
  s->WriteInteger("other", 5, 4);
  EXPECT_EQ(s->AttributeCount(), 0);
  EXPECT_EQ(s->SubNodeByName("same"), nullptr);
  EXPECT_EQ(s->SubNodeByName("empty"), nullptr);
  // The node of a pen is created even if its parts all have their defaults; it just stays without
  // sub-nodes.
  EXPECT_EQ(s->SubNodeByName("pen")->NodeCount(), 0);
  EXPECT_EQ(s->ReadInteger("other"), 5);
}

// Binary data is stored as Base64 text, and a second reader takes plain hexadecimal digits. Asking
// for more bytes than the text holds raises an error.
TEST(XmlModel, BinaryValues) {
  TSimpleXml doc(nullptr, false, true);
  TXmlNode* v = doc.Root()->NodeNew("data");
  std::string bytes;
  // The products pass 255 at i = 37, where 259 wraps to 3, so the data includes zero and bytes
  // with the high bit set.
  for (int i = 0; i < 100; ++i) bytes.push_back(static_cast<char>(i * 7));
  v->BufferWrite(bytes.data(), static_cast<int64_t>(bytes.size()));
  const std::string text = v->Value();
  // Lines break after 76 characters. 100 bytes need 34 groups of three, the last one padded, which
  // makes 34 * 4 = 136 characters plus one CR LF.
  EXPECT_EQ(text.find("\r\n"), 76u);
  EXPECT_EQ(text.size(), 136u + 2u);
  // The length is worked out from the text: 34 groups give 102 bytes, less two for the padding.
  EXPECT_EQ(v->BufferLength(), 100);
  std::string back(100, '\0');
  v->BufferRead(back.data(), 100);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(Message([&] { v->BufferRead(back.data(), 101); }), "missing data in binary stream");
  // These lengths cover empty data and the three endings of a group: two padding characters, one,
  // and none.
  for (int64_t n : {0, 1, 2, 3}) {
    v->BufferWrite(bytes.data(), n);
    EXPECT_EQ(v->BufferLength(), n);
  }
  // Three characters do not make a full group of four.
  v->SetValue("abc");
  EXPECT_EQ(Message([&] { v->BufferLength(); }), "error while calculating streamlength");
  // Four characters this time, but the exclamation mark is outside the Base64 alphabet. The reader
  // below reports the same text as missing data instead.
  v->SetValue("ab!d");
  EXPECT_EQ(Message([&] { v->BufferLength(); }), "error while calculating streamlength");
  EXPECT_EQ(Message([&] { v->BufferRead(back.data(), 1); }), "missing data in binary stream");
  v->SetValue("00 7f\r\nFF");
  unsigned char hex[3];
  // Blanks and line ends between the digit pairs are skipped, and upper and lower case both count.
  v->HexBufferRead(hex, 3);
  EXPECT_EQ(hex[0], 0x00);
  EXPECT_EQ(hex[1], 0x7F);
  EXPECT_EQ(hex[2], 0xFF);
  EXPECT_EQ(Message([&] { v->HexBufferRead(hex, 4); }), "missing data in binary stream");
  v->SetValue("0g");
  // A character that is not a hexadecimal digit is a conversion error, unlike text that is merely
  // too short.
  EXPECT_THROW(v->HexBufferRead(hex, 1), EConvertError);
}

// Assign copies a node with everything below it, within a document or into another one, and
// refuses a source of a different kind.
TEST(XmlModel, CopyFromAndAssignMakeDeepCopies) {
  const std::string source =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE cat SYSTEM \"cat.dtd\">"
      "<cat a='1' b=\"x &amp; y\"><!-- c --><item n=\"1\">caf&#233; &lt;</item>"
      "<item n=\"2\"><![CDATA[<raw>]]></item><empty/><pi><?t d?></pi>tail</cat>";
  TSimpleXml doc;
  LoadBytes(doc, source);
  // Kept as a snapshot, so that any change reaching the original through a copy shows up in its
  // written text.
  const std::string original = doc.WriteToString();

  // Into another document: every kind of node, attributes leading, the value node kept.
  TSimpleXml other(nullptr, false, true);
  other.Root()->Assign(*doc.Root());
  EXPECT_EQ(other.Root()->WriteToString(), doc.Root()->WriteToString());
  EXPECT_EQ(other.Root()->AttributeCount(), 2);
  EXPECT_EQ(other.Root()->GetContainers(1)->Value(), "<raw>");
  // Copied children must point to their new parent and not to the one in the source document.
  EXPECT_EQ(other.Root()->GetContainers(0)->Parent(), other.Root());
  for (int i = 0; i < doc.RootNodes().Count(); ++i) {
    // The new node has no parent or list, so it is freed at the end of each pass. Going through
    // the root list covers the declaration and the document type as well as the element.
    TXmlNode* copy = other.CreateNodeOfKind(doc.RootNodes()[i]->NodeKind());
    copy->Assign(*doc.RootNodes()[i]);
    EXPECT_EQ(copy->WriteToString(), doc.RootNodes()[i]->WriteToString());
    TxdNodeList::FreeNode(copy);
  }
  // The copy is its own: changing it leaves the original as it was.
  other.Root()->GetContainers(0)->SetValue("changed");
  other.Root()->SetAttributeValueByName("a", "2");
  // Both a changed child value and a changed attribute must stay in the copy; nodes shared between
  // the two documents would alter this text.
  EXPECT_EQ(doc.WriteToString(), original);
  // A node takes a copy of its own descendant.
  TXmlNode* item = doc.Root()->GetContainers(0);
  // The source lies inside the tree that is being replaced, so its content has to be copied before
  // the old sub-nodes go. The checks below go through Root() and no longer use item.
  doc.Root()->Assign(*item);
  EXPECT_EQ(doc.Root()->Name(), "item");
  EXPECT_EQ(doc.Root()->Value(), "caf\xC3\xA9 <");
  EXPECT_EQ(doc.Root()->GetAttributeValueByName("n"), "1");
  // Other kinds are refused.
  TXmlNode* comment = doc.CreateNodeOfKind(xeComment);
  // The message names the source kind first and then the target kind.
  EXPECT_EQ(Message([&] { doc.Root()->Assign(*comment); }), "cannot assign Comment to Element");
  TxdNodeList::FreeNode(comment);
}
