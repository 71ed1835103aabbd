// The document model: element values, attributes, lookups by name, sub-node
// bookkeeping, building by hand and writing back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "SimpleXml.h"
#include "XmlFixtures.h"

using xmltest::ChildValue;
using xmltest::LoadBytes;

TEST(XmlModel, ElementValues) {
  struct Case {
    const char* xml;
    const char* value;  // of the root element
  };
  const Case cases[] = {
      {"<a>  x  <b/>  y </a>", "x"},
      {"<a><![CDATA[ <raw> ]]></a>", "<raw>"},
      {"<a><![CDATA[&amp;]]></a>", "&amp;"},
      {"<a>x<![CDATA[y]]></a>", "x"},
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
    ASSERT_NE(doc.Root(), nullptr) << c.xml;
    EXPECT_EQ(doc.Root()->Value(), c.value) << c.xml;
  }
}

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
  ASSERT_EQ(a->NodeCount(), 3);
  EXPECT_EQ(a->GetNodes(0)->NodeKind(), xeCharData);

  TSimpleXml drop;
  LoadBytes(drop, "<a>\n  <b/>\n  <c/>\n</a>");
  EXPECT_EQ(drop.Root()->NodeCount(), 2);  // whitespace between markup is dropped
}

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
  EXPECT_EQ(root->GetAttributes(3), nullptr);
  EXPECT_EQ(root->GetAttributes(-1), nullptr);
  EXPECT_TRUE(root->HasAttribute("Kind"));
  EXPECT_FALSE(root->HasAttribute("kind"));  // exact comparison here
  EXPECT_EQ(root->LeadingNodeCount(), 3);

  std::vector<TXmlNode*> books;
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

  EXPECT_EQ(root->ContainerCount(), 3);
  EXPECT_EQ(root->GetContainers(2)->Name(), "comment");
  EXPECT_EQ(root->GetContainers(3), nullptr);
  EXPECT_EQ(root->GetNodes(-1), nullptr);
  EXPECT_EQ(root->GetNodes(root->NodeCount()), nullptr);
  EXPECT_EQ(root->SubNodeByName("book")->Value(), "x");
  EXPECT_EQ(root->FindNode("/catalog/book")->GetAttributeValueByName("ID"), "1");
  EXPECT_EQ(root->IndexOfName("book"), 4);
}

TEST(XmlModel, ContainerCountsIgnoreTextAndComments) {
  const char* const docs[] = {"<a x=\"1\" y=\"2\"/>", "<a>t<!--c-->u<![CDATA[v]]><?pi x?></a>"};
  for (const char* xml : docs) {
    TSimpleXml doc;
    LoadBytes(doc, xml);
    EXPECT_EQ(doc.Root()->ContainerCount(), 0) << xml;
    EXPECT_EQ(doc.Root()->GetContainers(0), nullptr) << xml;
  }
}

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
  EXPECT_EQ(doc.Root(), nodes[4]);
  EXPECT_EQ(doc.RootContainerCount(), 3);
  EXPECT_EQ(doc.GetRootContainers(2), nodes[4]);
  TXmlNode* r = doc.Root();
  EXPECT_EQ(r->GetNodes(0)->Name(), "CData");
  EXPECT_EQ(r->GetNodes(1)->Name(), "PI");
  EXPECT_EQ(r->GetNodes(1)->Value(), "target data");
  EXPECT_EQ(r->Value(), "d");
}

TEST(XmlModel, BaseOperationsAreRefusedWithTheirMessages) {
  TSimpleXml doc;
  TxdCharData* text = doc.CreateNode<TxdCharData>();
  EXPECT_THROW(text->AddSubNode(doc.CreateNode<TxdElement>()), ESimpleXmlError);
  try {
    text->DeleteSubNode(0);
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
    TxdElement orphan(nullptr);
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_EQ(e.Message(), "XML owner is not assigned");
  }
  std::string hint;
  doc.OnDebugOut = [&](const void*, TxdWarnStyle level, std::string_view message) {
    if (level == wsHint) hint = message;
  };
  text->SetName("named");
  EXPECT_EQ(hint, "cannot set name on this type of element");
  TxdNodeList::FreeNode(text);
  TxdNodeList::FreeNode(declaration);
}

TEST(XmlModel, BuildingKeepsAttributesLeadingAndTheValueNode) {
  TSimpleXml doc(nullptr, true, true);
  ASSERT_NE(doc.Root(), nullptr);
  TXmlNode* root = doc.Root();
  root->SetName("root");
  root->SetValue("v1 & <v2>");
  root->SetAttributeValueByName("id", "7\"");  // added after the value
  root->NodeNewValue("child", "c");
  EXPECT_EQ(root->Value(), "v1 & <v2>");
  EXPECT_EQ(root->LeadingNodeCount(), 1);
  EXPECT_EQ(root->GetNodes(0)->NodeKind(), xeAttribute);
  EXPECT_EQ(root->GetAttributeValueByName("id"), "7\"");
  EXPECT_EQ(root->NodeFindOrCreate("CHILD")->Value(), "c");
  EXPECT_EQ(root->ContainerCount(), 1);
  root->DeleteAttribute(0);
  EXPECT_EQ(root->AttributeCount(), 0);
  EXPECT_EQ(root->Value(), "v1 & <v2>");
  root->SetValue("");
  EXPECT_EQ(root->Value(), "");
  EXPECT_EQ(root->NodeCount(), 1);

  const std::string text = doc.WriteToString();
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><child>c</child></root>");
}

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
    doc.FReadableLayout = 0;
    again.FReadableLayout = 0;
    EXPECT_EQ(again.WriteToString(), doc.WriteToString()) << written;
    EXPECT_EQ(again.Root()->GetContainers(0)->Value(), "caf\xC3\xA9 <");
    EXPECT_EQ(again.Root()->GetAttributeValueByName("b"), "x & y");
  }
  doc.FReadableLayout = 0;
  EXPECT_EQ(doc.Root()->GetContainers(2)->WriteToString(), "<empty/>");
}

TEST(XmlModel, SavesInTheEncodingItWasLoadedFrom) {
  const std::string text = "<?xml version=\"1.0\" encoding=\"utf-16\"?><r>\xC3\xA9\xE2\x82\xAC</r>";
  for (bool bigEndian : {false, true}) {
    TSimpleXml doc;
    LoadBytes(doc, xmltest::Utf16Bytes(text, bigEndian, true));
    EXPECT_EQ(doc.FSourceEncoding, bigEndian ? seUnicodeFFFE : seUTF16);
    const std::string saved = doc.WriteToLocalString();
    EXPECT_EQ(saved, xmltest::Utf16Bytes(text, bigEndian, true));
  }
  TSimpleXml latin;
  LoadBytes(latin, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>");
  EXPECT_EQ(latin.Root()->Value(), "caf\xC3\xA9");
  EXPECT_EQ(latin.WriteToLocalString(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>caf\xE9</r>");

  TSimpleXml missing;
  missing.FRootRequired = true;
  missing.RootNodes().Add(missing.CreateNode<TxdComment>());
  try {
    missing.WriteToLocalString();
    FAIL();
  } catch (const ESimpleXmlError& e) {
    EXPECT_EQ(e.Message(), "XML root element not defined.");
  }
}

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

TEST(XmlModel, EventsAndStoppingEarly) {
  TSimpleXml doc;
  std::vector<std::string> created, parsed;
  int64_t lastProgress = -1;
  doc.OnNodeCreated = [&](TXmlNode* node) { created.emplace_back(node->Name()); };
  doc.OnNodeParsed = [&](TXmlNode* node) {
    parsed.emplace_back(node->Name());
    if (node->Name() == "stop") doc.FAbortFlag = true;
  };
  doc.OnLoadProgress = [&](int64_t position) { lastProgress = position; };
  const std::string xml = "<r a=\"1\"><x>1</x><stop/><y>2</y></r>";
  LoadBytes(doc, xml);
  EXPECT_EQ(created, (std::vector<std::string>{"r", "", "x", "stop"}));  // attributes before their name
  EXPECT_EQ(parsed, (std::vector<std::string>{"a", "CharData", "x", "stop", "r"}));
  EXPECT_EQ(lastProgress, static_cast<int64_t>(xml.size()));
  ASSERT_NE(doc.Root(), nullptr);
  EXPECT_EQ(doc.Root()->ContainerCount(), 2);  // the tree built so far stays
}

TEST(XmlModel, KeepWhitespaceKeepsItInStartTags) {
  TSimpleXml doc;
  doc.FKeepWhitespace = true;
  LoadBytes(doc, "<r\n  a=\"1\"  b=\"2\"/>");
  TXmlNode* r = doc.Root();
  EXPECT_EQ(r->AttributeCount(), 2);
  EXPECT_EQ(r->LeadingNodeCount(), 4);
  EXPECT_EQ(r->GetNodes(0)->NodeKind(), xeWhiteSpace);
  EXPECT_EQ(r->GetAttributes(1)->Value(), "2");
  EXPECT_EQ(doc.WriteToString(), "<r\n  a=\"1\"  b=\"2\"/>");
}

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
      EXPECT_EQ(e.Message().rfind(c.start, 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find(c.part), std::string::npos) << e.Message();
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
