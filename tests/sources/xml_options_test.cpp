// The XML source options (item names of paths, session keys, the reader they
// configure, creation by class name) and the reader's helpers for the
// source page: the root name read from the text and the child element names.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "sources/UJsonSourceOptions.h"
#include "sources/UXmlSourceOptions.h"

namespace {

// Shop fixture shared by the tests below. Its irregular parts matter: a bundle stands between the
// second and third product, so records are not adjacent, and Info repeats info in another case, so
// name listing has a near-duplicate to fold.
const char* const cShop =
    "<?xml version=\"1.0\"?>\n"
    "<shop>\n"
    "  <info><name>Corner</name></info>\n"
    "  <products>\n"
    "    <product sku=\"p1\"><title>Pen</title><price>1.5</price></product>\n"
    "    <product sku=\"p2\"><title>Ink</title><price>4</price></product>\n"
    "    <bundle/>\n"
    "    <product sku=\"p3\"><title>Pad</title><price>2</price></product>\n"
    "  </products>\n"
    "  <Info/>\n"
    "</shop>\n";

// Returns the full path, so a call can be passed straight to a source file setter.
std::string Write(const testsupport::TempDir& dir, const std::string& name, const std::string& bytes) {
  const std::string path = (dir / name).string();
  testsupport::WriteFile(path, bytes);
  return path;
}

}  // namespace

// The item name is the segment before the last one, without its angle brackets:
// "<shop>|<products>|<product>" gives products. A path of one segment gives that segment, and
// "|book", with nothing before the bar, comes back whole, bar included.
TEST(XmlSourceOptions, ExtractItemName) {
  const struct {
    const char* Path;
    const char* Name;
  } cases[] = {
      {"<a>|<b>|<c>", "b"},
      {"<catalog>|<book>", "catalog"},
      {"<catalog>", "catalog"},
      {"|book", "|book"},
      {"<shop>|<products>|<product>", "products"},
      {"<a>|<b>|<a>|<b>", "a"},  // the parent is found at the first "|<b>"
      {"", ""},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(TXmlSourceOptions::ExtractItemName(c.Path), c.Name) << c.Path;
}

TEST(XmlSourceOptions, SessionKeysRoundTrip) {
  testsupport::TempDir dir;
  const std::string session = (dir / "s.mlf").string();
  TXmlSourceOptions saved;
  saved.SourceFile = Write(dir, "shop.xml", cShop);
  // The setter also derives ItemName from the path, which the next line checks.
  saved.SetDataItem("<shop>|<products>|<product>");
  EXPECT_EQ(saved.ItemName, "products");
  saved.Sublevel = 3;
  saved.SaveToFile(session, "Import");
  const std::string text = testsupport::ReadFile(session);
  EXPECT_NE(text.find("DataItem=<shop>|<products>|<product>"), std::string::npos) << text;
  EXPECT_NE(text.find("Sublevel=3"), std::string::npos) << text;

  TXmlSourceOptions loaded;
  // The section was saved as "Import" and is found as "import": section names are matched without
  // regard to case.
  loaded.LoadFromFile(session, "import");
  EXPECT_EQ(loaded.DataItem, saved.DataItem);
  EXPECT_EQ(loaded.Sublevel, 3);
  EXPECT_EQ(loaded.ItemName, "products");
  EXPECT_TRUE(loaded.Equals(saved));
  // Differs from the saved path only in the capital P, so Equals compares paths case-sensitively.
  loaded.DataItem = "<shop>|<products>|<Product>";
  EXPECT_FALSE(loaded.Equals(saved));
  // The path is restored first, so that Sublevel is the one difference left to make Equals false.
  loaded.DataItem = saved.DataItem;
  loaded.Sublevel = 1;
  EXPECT_FALSE(loaded.Equals(saved));
  TJsonSourceOptions json;
  // Comparing with options of another class throws instead of answering false.
  EXPECT_THROW(loaded.Equals(json), EInvalidCast);

  // An older session named only the record tag; missing keys give defaults.
  testsupport::WriteFile(session, "[Import]\r\nRecordTag=product\r\n[Empty]\r\nSourceFile=x\r\n");
  TXmlSourceOptions older;
  older.LoadFromFile(session, "Import");
  // The old tag gets a leading bar and no brackets; ItemName is then derived from that path, which
  // has no parent segment, and so equals it.
  EXPECT_EQ(older.DataItem, "|product");
  EXPECT_EQ(older.ItemName, "|product");
  EXPECT_EQ(older.Sublevel, 1);
  TXmlSourceOptions empty;
  empty.ItemName = "kept";
  empty.LoadFromFile(session, "Empty");
  EXPECT_EQ(empty.DataItem, "");
  EXPECT_EQ(empty.Sublevel, 1);
}

TEST(XmlSourceOptions, ConfiguresItsReader) {
  testsupport::TempDir dir;
  TXmlSourceOptions options;
  options.SetSourceFile(Write(dir, "shop.xml", cShop));
  options.SetDataItem("<shop>|<products>|<product>");
  options.Sublevel = 1;
  // Configures the reader from the options and also fills ColumnNames and SampleRows, which are
  // read below.
  options.PrepareConvert();
  // This reference is used to the end of the test, across every change of file and path, so the
  // options must keep configuring the same reader object.
  TXmlReader& reader = options.XmlReader();
  EXPECT_EQ(reader.DataItem(), "<shop>|<products>|<product>");
  EXPECT_EQ(reader.Sublevel(), 1);
  // At Sublevel 1 the record's own attribute comes first, then its plain child elements in
  // document order.
  EXPECT_EQ(options.ColumnNames, (TStringList{"sku", "title", "price"}));
  // The bundle between the products is not counted as a record.
  ASSERT_EQ(options.SampleRows.size(), 3u);
  EXPECT_EQ(options.SampleRows[2][1], "Pad");
  EXPECT_TRUE(options.HasHeader());
  EXPECT_EQ(options.ItemName, "products");

  // Many files into many collections: a path that gives no columns in this
  // file gives way to the root and its first child element.
  options.SetType = "SetTypeNToN";
  options.SetSourceFile(
      Write(dir, "feed.xml", "<feed><entry id=\"1\"><t>a</t></entry><entry id=\"2\"><t>b</t></entry></feed>"));
  // Neither name occurs in the feed, so configuring replaces the path with root feed and first
  // child entry, and ItemName follows the new path.
  options.SetDataItem("<orders>|<order>");
  options.ConfigDataReader();
  EXPECT_EQ(reader.DataItem(), "<feed>|<entry>");
  EXPECT_EQ(options.ItemName, "feed");
  reader.Open();
  EXPECT_EQ(reader.RowCount(), 2);
  // ... and a saved path over a root without child elements stays as it
  // is: the file holds no records, none is made of the root.
  const std::string bare = Write(dir, "bare.xml", "<empty a=\"\"></empty>");
  options.SetSourceFile(bare);
  options.SetDataItem("<empty>|<none>");
  options.ConfigDataReader();
  EXPECT_EQ(reader.DataItem(), "<empty>|<none>");
  reader.Open();
  EXPECT_EQ(reader.RowCount(), 0);
  const std::string hollow = Write(dir, "hollow.xml", "<hollow><inner a=\"1\"><x>1</x></inner></hollow>");
  options.SetSourceFile(hollow);
  // A path naming just the root is kept even in this mode, although the root has a child element
  // that could have been appended.
  options.SetDataItem("<hollow>");
  options.ConfigDataReader();
  EXPECT_EQ(reader.DataItem(), "<hollow>");
}

TEST(XmlSourceOptions, CreatedByQualifiedName) {
  // Registration has to come first: the creation below finds the class by its qualified name.
  // ClassName then reports the name without that prefix.
  RegisterXmlSourceOptionsClasses();
  std::unique_ptr<TSourceOptions> options = TRttiUtil::CreateAs<TSourceOptions>("UXmlSourceOptions.TXmlSourceOptions");
  ASSERT_NE(dynamic_cast<TXmlSourceOptions*>(options.get()), nullptr);
  EXPECT_EQ(options->ClassName(), "TXmlSourceOptions");
  EXPECT_NE(dynamic_cast<TXmlReader*>(options->SourceReader()), nullptr);
}

// The root name is found without a complete parse: the feed and note texts never close their root.
// Declarations, instructions, comments and a DOCTYPE are passed over, including the ">" of an
// ENTITY inside its brackets. The name ends at a blank, line break, "/" or ">". The UTF-16 text is
// built with an explicit length because its zero bytes would otherwise end the string early.
TEST(XmlReaderHelpers, DetectRootNameReadsTheText) {
  const struct {
    const char* Name;
    std::string Text;
    const char* Root;
  } cases[] = {
      {"prolog", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE r [\n<!ENTITY e \"x\">\n]>\n<r a=\"1\">\n</r>", "r"},
      {"plain", "<catalog><book/></catalog>", "catalog"},
      {"instruction", "<?xml version=\"1.0\"?><?xml-stylesheet href=\"s.xsl\"?><feed>", "feed"},
      {"comments after doctype", "<!DOCTYPE note SYSTEM \"n.dtd\"><!-- a --><!-- b -->\n<note>", "note"},
      {"line break", "<orders\n  id=\"1\">\n</orders>", "orders"},
      {"self-closing", "<one/>", "one"},
      {"blank", "   \n  \n", ""},
      {"utf-16", std::string("\xFF\xFE<\0d\0o\0c\0>\0<\0/\0d\0o\0c\0>\0", 22), "doc"},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    TXmlReader reader;
    reader.SetFileName(Write(dir, std::string(c.Name) + ".xml", c.Text));
    reader.DetectRootName();
    EXPECT_EQ(reader.RootName(), c.Root) << c.Name;
  }
}

// Names come in order of first appearance and are compared without case, so Info adds nothing
// after info. Attributes are not listed: product gives title and price, not sku. The first segment
// need not match the root, as "<x>|<products>" still reaches the products of shop.
TEST(XmlReaderHelpers, FetchChildNodeNamesListsEachNameOnce) {
  testsupport::TempDir dir;
  const std::string file = Write(dir, "shop.xml", cShop);
  const struct {
    const char* Path;
    TStringList Names;
  } cases[] = {
      {"<shop>", {"info", "products"}},
      {"", {"info", "products"}},
      {"<x>|<products>", {"product", "bundle"}},
      {"<shop>|<products>|<product>", {"title", "price"}},
      {"<shop>|<info>", {"name"}},
      // names without brackets walk the same way
      {"shop|products", {"product", "bundle"}},
      {"<shop>|products|<product>", {"title", "price"}},
      {"shop|products|product", {"title", "price"}},
  };
  for (const auto& c : cases) {
    TXmlReader reader;
    reader.SetFileName(file);
    reader.SetDataItem(c.Path);
    reader.FetchChildNodeNames();
    EXPECT_EQ(reader.ChildNodeNames(), c.Names) << c.Path;
    EXPECT_TRUE(reader.ChildNamesMode());
    // The same reader is reused for records: fetching names switches it to child names mode, and
    // Open must switch it back, or the three rows would not be read.
    reader.SetDataItem("<shop>|<products>|<product>");
    reader.Open();
    EXPECT_FALSE(reader.ChildNamesMode());
    EXPECT_EQ(reader.RowCount(), 3);
  }
  TXmlReader missing;
  missing.SetFileName(file);
  missing.SetDataItem("<shop>|<nothing>");
  // A path that leads to no element is an error, whereas a file without a root element, below,
  // just gives an empty list.
  EXPECT_THROW(missing.FetchChildNodeNames(), Exception);
  TXmlReader rootless;
  rootless.SetFileName(Write(dir, "rootless.xml", "<!-- nothing here -->"));
  rootless.FetchChildNodeNames();
  EXPECT_TRUE(rootless.ChildNodeNames().empty());
}
