// The XML row reader: data item paths, sublevels, attributes as columns,
// repeated children, values, positioning, refused files and a large file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "common/src/xml/UxdErrors.h"
#include "core/UException.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "sources/UXmlDocCache.h"
#include "sources/UXmlReader.h"

namespace {

using Row = std::vector<std::string>;

std::string Declared(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body; }

const char* const cCatalog =
    "<catalog>\n"
    "  <book id=\"1\"><title>Alpha</title><year>2001</year></book>\n"
    "  <book id=\"2\"><title>Beta</title><year>2002</year></book>\n"
    "  <book id=\"3\"><title>Gamma</title><year>2003</year></book>\n"
    "</catalog>\n";

class XmlReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (FDir / name).string();
    testsupport::WriteFile(path, bytes);
    return path;
  }

  void OpenReader(TXmlReader& reader, const std::string& file, const std::string& path, int level = 1) {
    reader.SetFileName(file);
    reader.SetDataItem(path);
    reader.SetSublevel(level);
    reader.Open();
  }

  static TStringList Columns(TXmlReader& reader) {
    TStringList names;
    for (int i = 0; i < reader.ColumnCount(); ++i) names.push_back(reader.ColumnName(i));
    return names;
  }

  static Row Values(TXmlReader& reader) {
    Row row;
    for (int i = 0; i < reader.ColumnCount(); ++i) row.emplace_back(reader.ColumnValue(i));
    return row;
  }

  // Every row the way the converter reads them.
  static std::vector<Row> AllRows(TXmlReader& reader) {
    std::vector<Row> rows;
    reader.GotoIndex(1);
    while (reader.HasNext()) {
      rows.push_back(Values(reader));
      reader.Next();
    }
    return rows;
  }

  testsupport::TempDir FDir;
};

class LogCapture : public TLogAppender {
 public:
  LogCapture() { TLog::GetGlobalLogger().AddAppender(this); }
  ~LogCapture() override { TLog::GetGlobalLogger().RemoveAppender(this); }
  void Append(std::string_view text) override { Text.append(text).append("\n"); }
  std::string Text;
};

}  // namespace

TEST_F(XmlReaderTest, DataItemPathsLocateTheRecords) {
  const std::string file = Write("catalog.xml", Declared(cCatalog));
  const std::string shelved =
      Write("shelved.xml",
            "<library><shelf><book id=\"9\"><title>Deep</title></book><book id=\"10\"><title>Deeper</title></book>"
            "</shelf><book id=\"0\"><title>Top</title></book></library>");
  // Records of nested elements only, and the XML form of a database dump.
  const std::string orders = Write("orders.xml",
                                   "<orders><order><customer><name>Ann</name></customer><ship><city>Oslo</city></ship>"
                                   "</order><order><customer><name>Bob</name></customer><ship><city>Rome</city>"
                                   "</ship></order></orders>");
  const std::string dump =
      Write("dump.xml",
            "<resultset xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><row><field name=\"id\">1</field>"
            "<field name=\"name\">Ann</field></row><row><field name=\"id\">2</field><field name=\"name\">Bob"
            "</field></row></resultset>");
  const struct {
    const char* File;
    const char* Path;
    int Rows;
    TStringList Columns;
    Row First;
    // The last name when it matches no element (the element before it is
    // the one record, and a warning says so).
    const char* Missing = nullptr;
    // Records that give no columns: the elements that hold child elements
    // or attributes, as the reason names them (a run refuses them).
    const char* NoColumns = nullptr;
  } cases[] = {
      {"catalog", "<catalog>|<book>", 3, {"id", "title", "year"}, {"1", "Alpha", "2001"}},
      // the first segment stands for the root whatever it says
      {"catalog", "<whatever>|<book>", 3, {"id", "title", "year"}, {"1", "Alpha", "2001"}},
      {"catalog", "|book", 3, {"id", "title", "year"}, {"1", "Alpha", "2001"}},
      {"catalog", "<catalog>|book", 3, {"id", "title", "year"}, {"1", "Alpha", "2001"}},
      {"catalog", "<CATALOG>|<BOOK>", 3, {"id", "title", "year"}, {"1", "Alpha", "2001"}},
      // no record of that name: the located element is the one row (its
  // children have attributes, so they are columns from sublevel 2 on)
      {"catalog", "<catalog>|<magazine>", 1, {}, {}, "magazine"},
      {"catalog", "", 1, {}, {}, nullptr, "its element \"book\""},
      {"catalog", "<catalog>", 1, {}, {}, nullptr, "its element \"book\""},
      {"shelved", "<library>|<shelf>|<book>", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "<library>|<book>", 1, {"id", "title"}, {"0", "Top"}},
      // a segment in the middle means the same with or without its brackets
      {"shelved", "<library>|shelf|<book>", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "library|shelf|book", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "<library>|<shelf>|book", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "<library>| SHELF |<book>", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "|shelf|book", 2, {"id", "title"}, {"9", "Deep"}},
      // the last name is trimmed as the middle ones are
      {"shelved", "<library>|<shelf>| book", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "<library>|<shelf>|book ", 2, {"id", "title"}, {"9", "Deep"}},
      {"shelved", "<library>|<shelf>|<book", 2, {"id", "title"}, {"9", "Deep"}},
      // a last name that matches nothing: the shelf is the record
      {"shelved", "<library>|<shelf>|<novel>", 1, {}, {}, "novel"},
      {"shelved", "<library>|<shelf>|", 1, {}, {}, ""},
      {"shelved", "<library>|<book>|<author>", 1, {"id", "title"}, {"0", "Top"}, "author"},
      {"orders", "<orders>|<order>", 2, {}, {}, nullptr, "their elements \"customer\", \"ship\""},
      {"dump", "<resultset>|<row>", 2, {}, {}, nullptr, "their element \"field\""},
  };
  const std::map<std::string, std::string> files = {
      {"catalog", file}, {"shelved", shelved}, {"orders", orders}, {"dump", dump}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Path);
    TXmlReader reader;
    const std::string& source = files.at(c.File);
    OpenReader(reader, source, c.Path);
    EXPECT_EQ(reader.RowCount(), c.Rows);
    EXPECT_EQ(Columns(reader), c.Columns);
    EXPECT_EQ(Values(reader), c.First);
    const TStringList warnings = reader.TakeWarnings();
    if (c.NoColumns) {
      // Not a source without records: the reason says why nothing is a
      // column and what gives columns, and a run refuses it.
      const std::string why = reader.NoColumnsReason();
      EXPECT_NE(why.find(" give"), std::string::npos) << why;
      EXPECT_NE(why.find("no columns at Sublevel 1: " + std::string(c.NoColumns)), std::string::npos) << why;
      EXPECT_NE(why.find("child elements or attributes. Raise To Sublevel, or choose another data item."),
                std::string::npos)
          << why;
      try {
        reader.OpenForRead();
        ADD_FAILURE() << "opened for a run";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), why + " Nothing is imported.");
      }
      EXPECT_FALSE(reader.TestDataItem(c.Path));
      continue;
    }
    if (!c.Missing) {
      EXPECT_EQ(reader.NoColumnsReason(), "");
      EXPECT_EQ(reader.RecordNotFound(), "");
      EXPECT_EQ(warnings, TStringList());
      EXPECT_NO_THROW(reader.OpenForRead());
      continue;
    }
    const std::string notFound = "The data item \"" + std::string(c.Path) + "\" of file \"" + source +
                                 "\" matches no element \"" + c.Missing + "\" under \"";
    EXPECT_EQ(reader.RecordNotFound().rfind(notFound, 0), 0u) << reader.RecordNotFound();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind(notFound, 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("itself is read as the one record."), std::string::npos) << warnings[0];
    // A run refuses a record that gives no column instead of storing an
    // empty document; a look at the path (the source page) does not.
    if (c.Columns.empty()) {
      EXPECT_EQ(reader.NoColumnsReason(), reader.RecordNotFound() + "; the element \"" +
                                               std::string(reader.DataNode()->Name()) + "\" itself gives no column.");
      try {
        reader.OpenForRead();
        ADD_FAILURE() << "opened for a run";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind(notFound, 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("itself gives no column, so nothing is imported."), std::string::npos)
            << e.Message();
      }
      EXPECT_FALSE(reader.TestDataItem(c.Path));
    } else {
      EXPECT_EQ(reader.NoColumnsReason(), "");
      EXPECT_NO_THROW(reader.OpenForRead());
    }
  }
  TXmlReader nested;
  OpenReader(nested, orders, "<orders>|<order>");
  EXPECT_EQ(nested.NoColumnsReason(),
            "The records of the data item \"<orders>|<order>\" in file \"" + orders +
                "\" give no columns at Sublevel 1: their elements \"customer\", \"ship\" hold child elements or "
                "attributes. Raise To Sublevel, or choose another data item.");
  OpenReader(nested, file, "<catalog>");
  EXPECT_EQ(nested.NoColumnsReason(),
            "The element \"catalog\", read as the one record of file \"" + file +
                "\", gives no columns at Sublevel 1: its element \"book\" holds child elements or attributes. Raise "
                "To Sublevel, or choose another data item.");
  // A higher level gives them columns.
  OpenReader(nested, orders, "<orders>|<order>", 2);
  EXPECT_EQ(Columns(nested), (TStringList{"customer.name", "ship.city"}));
  EXPECT_EQ(nested.NoColumnsReason(), "");
  // Books with sub-elements are walked at sublevel 2 when the root is the row.
  TXmlReader whole;
  OpenReader(whole, file, "<catalog>", 2);
  EXPECT_EQ(Columns(whole), (TStringList{"book.id", "book.title", "book.year", "book.id", "book.title", "book.year",
                                         "book.id", "book.title", "book.year"}));
  EXPECT_EQ(Values(whole), (Row{"1", "Alpha", "2001", "2", "Beta", "2002", "3", "Gamma", "2003"}));
}

TEST_F(XmlReaderTest, MissingMiddleElementFailsWithTheListIndexError) {
  const std::string file = Write("catalog.xml", cCatalog);
  TXmlReader reader;
  reader.SetFileName(file);
  reader.SetDataItem("<catalog>|<shelf>|<book>");
  try {
    reader.Open();
    FAIL() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (0)");
  }
  EXPECT_THROW(reader.TestDataItem("<catalog>|<magazine>|<x>"), Exception);
  EXPECT_THROW(reader.TestDataItem("<catalog>|magazine|<x>"), Exception);
  EXPECT_FALSE(reader.TestDataItem("<catalog>|<magazine>"));
  EXPECT_TRUE(reader.TestDataItem("<catalog>|<book>"));
}

TEST_F(XmlReaderTest, SublevelDecidesHowDeepColumnsGo) {
  const std::string file = Write(
      "books.xml",
      "<catalog><book id=\"7\"><title>A</title><price cur=\"EUR\">9</price>"
      "<author><name>Ann</name><address><city>Oslo</city></address></author></book>"
      "<book id=\"8\"><title>B</title><price cur=\"USD\">12</price>"
      "<author><name>Bob</name><address><city>Lyon</city></address></author></book></catalog>");
  const struct {
    int Level;
    TStringList Columns;
    Row Second;
    TStringList LeftOut;  // elements with child elements or attributes
    const char* Line;     // the log's line naming them
  } cases[] = {
      {0, {"id", "title"}, {"8", "B"}, {"price", "author"}, "Sublevel 1 leaves out the elements \"price\", \"author\""},
      {1, {"id", "title"}, {"8", "B"}, {"price", "author"}, "Sublevel 1 leaves out the elements \"price\", \"author\""},
      {2,
       {"id", "title", "price.price", "price.cur", "author.name"},
       {"8", "B", "12", "USD", "Bob"},
       {"author.address"},
       "Sublevel 2 leaves out the element \"author.address\""},
      {3,
       {"id", "title", "price.price", "price.cur", "author.name", "author.address.city"},
       {"8", "B", "12", "USD", "Bob", "Lyon"},
       {},
       nullptr},
      {9,
       {"id", "title", "price.price", "price.cur", "author.name", "author.address.city"},
       {"8", "B", "12", "USD", "Bob", "Lyon"},
       {},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Level);
    TXmlReader reader;
    OpenReader(reader, file, "<catalog>|<book>", c.Level);
    EXPECT_EQ(Columns(reader), c.Columns);
    reader.Next();
    EXPECT_EQ(Values(reader), c.Second);
    EXPECT_EQ(reader.LeftOutElements(), c.LeftOut);
    // Named once for the file, with what brings them.
    const TStringList warnings = reader.TakeWarnings();
    if (!c.Line) {
      EXPECT_EQ(warnings, TStringList());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0].rfind(std::string("XmlReader: ") + c.Line + " of the records of file \"" + file + "\": ", 0),
              0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find("child elements or attributes. Raise To Sublevel to read"), std::string::npos)
        << warnings[0];
  }
}

// Amounts with a currency and weights with a unit at sublevel 1: the level
// rule stays and the elements it leaves out are said, those of the first
// record when the file opens, one that only a later record holds at that
// record, each once.
TEST_F(XmlReaderTest, ElementsTheSublevelLeavesOutAreNamedOnce) {
  const std::string file = Write("products.xml",
                                 "<products>"
                                 "<product><sku>P1</sku><price currency=\"EUR\">12.50</price>"
                                 "<weight unit=\"kg\">1.2</weight></product>"
                                 "<product><sku>P2</sku><price currency=\"USD\">3</price>"
                                 "<weight unit=\"g\">800</weight><size><w>1</w></size></product>"
                                 "<product><sku>P3</sku><size><w>2</w></size></product>"
                                 "</products>");
  TXmlReader reader;
  OpenReader(reader, file, "<products>|<product>");
  EXPECT_EQ(Columns(reader), TStringList{"sku"});
  EXPECT_EQ(reader.LeftOutElements(), (TStringList{"price", "weight"}));
  EXPECT_EQ(reader.TakeWarnings(),
            TStringList{"XmlReader: Sublevel 1 leaves out the elements \"price\", \"weight\" of the records of file \"" +
                        file + "\": they hold child elements or attributes. Raise To Sublevel to read them."});
  EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"P1"}, {"P2"}, {"P3"}}));
  EXPECT_EQ(reader.LeftOutElements(), (TStringList{"price", "weight", "size"}));
  EXPECT_EQ(reader.TakeWarnings(),
            TStringList{"XmlReader: row 2 of file \"" + file +
                        "\" holds the element \"size\", which holds child elements or attributes: Sublevel 1 leaves "
                        "it out. Raise To Sublevel to read it."});
  // Leaving out is not a value without a column: the records are whole at
  // their level.
  EXPECT_EQ(reader.LeftOutRecordCount(), 0);
  EXPECT_NO_THROW(reader.OpenForRead());

  // An element the first record gives a column may hold an attribute in a
  // later record: that record's value is not read, so the record counts as
  // not whole (the run does not end as a success) and is named.
  const std::string later = Write("later.xml",
                                  "<products>"
                                  "<product><sku>P1</sku><price>10</price></product>"
                                  "<product><sku>P2</sku><price currency=\"EUR\">12.50</price></product>"
                                  "<product><sku>P3</sku><price>7</price></product>"
                                  "</products>");
  TXmlReader laterReader;
  OpenReader(laterReader, later, "<products>|<product>");
  EXPECT_EQ(Columns(laterReader), (TStringList{"sku", "price"}));
  EXPECT_TRUE(laterReader.LeftOutElements().empty());
  laterReader.TakeWarnings();
  EXPECT_EQ(AllRows(laterReader), (std::vector<Row>{{"P1", "10"}, {"P2", ""}, {"P3", "7"}}));
  EXPECT_EQ(laterReader.LeftOutRecordCount(), 1);
  EXPECT_EQ(laterReader.TakeWarnings(),
            TStringList{"XmlReader: row 2 of file \"" + later +
                        "\" holds \"price\", which holds child elements or attributes in this record, where the "
                        "first record gives it a column: Sublevel 1 leaves its value out. Raise To Sublevel to read "
                        "it."});
}

// Namespace declarations (xmlns, xmlns:prefix) are no data: no column, and
// a leaf or a root that has only them counts as one without attributes.
TEST_F(XmlReaderTest, NamespaceDeclarationsGiveNoColumn) {
  const std::string file =
      Write("namespaces.xml",
            "<rows xmlns=\"urn:example:export\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            "<row xmlns:x=\"urn:x\" id=\"1\"><name xmlns=\"urn:n\">Ann</name><note xsi:nil=\"true\"/></row>"
            "<row id=\"2\"><name>Bob</name><note xsi:nil=\"false\">n</note></row>"
            "</rows>");
  const struct {
    const char* Path;
    int Level;
    TStringList Columns;
    std::vector<Row> Rows;
  } cases[] = {
      {"<rows>|<row>",
       2,
       {"id", "name", "note.note", "note.xsi:nil"},
       {{"1", "Ann", "", "true"}, {"2", "Bob", "n", "false"}}},
      // the root as the one record: its declarations give nothing
      {"<rows>", 1, {}, {{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    TXmlReader reader;
    OpenReader(reader, file, c.Path, c.Level);
    EXPECT_EQ(Columns(reader), c.Columns);
    EXPECT_EQ(AllRows(reader), c.Rows);
  }
  // A root of only declarations is no record of its own.
  const std::string bare = Write("bare.xml", "<r xmlns=\"urn:x\" xmlns:a=\"urn:a\"/>");
  TXmlReader reader;
  OpenReader(reader, bare, "<r>");
  EXPECT_EQ(reader.RowCount(), 0);
}

TEST_F(XmlReaderTest, AttributesOwnTextAndValues) {
  const std::string file = Write(
      "values.xml",
      "<rows>"
      "<row>plain</row>"
      "<row>  two\nlines  </row>"
      "<row>&amp;&#65;&#x20AC;&lt;</row>"
      "<row><![CDATA[<kept> & as written]]></row>"
      // a CDATA section split to carry "]]>"
      "<row><![CDATA[a]]]]><![CDATA[>b]]></row>"
      // text around a CDATA section, with and without blanks
      "<row>x<![CDATA[y]]>z</row>"
      "<row>Price: <![CDATA[<b>12</b>]]> EUR</row>"
      // a comment and an instruction inside a value give nothing
      "<row>before<!-- note -->after</row>"
      "<row>a<?pi x?>b &amp; c</row>"
      "</rows>");
  TXmlReader reader;
  OpenReader(reader, file, "<rows>|<row>");
  EXPECT_EQ(Columns(reader), TStringList{"row"});
  EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"plain"},
                                               {"two\r\nlines"},
                                               {"&A\xE2\x82\xAC<"},
                                               {"<kept> & as written"},
                                               {"a]]>b"},
                                               {"xyz"},
                                               {"Price: <b>12</b> EUR"},
                                               {"beforeafter"},
                                               {"ab & c"}}));

  const std::string attributed = Write(
      "attributed.xml",
      "<orders><order id=\"1\" note=\"a &amp; b\" empty=\"\"/><order id=\"2\" note=\"x&#10;y\">ignored?</order></orders>");
  TXmlReader orders;
  OpenReader(orders, attributed, "<orders>|<order>");
  EXPECT_EQ(Columns(orders), (TStringList{"order", "id", "note", "empty"}));
  EXPECT_EQ(AllRows(orders), (std::vector<Row>{{"", "1", "a & b", ""}, {"ignored?", "2", "x\ny", ""}}));
}

TEST_F(XmlReaderTest, RepeatedChildrenFillRepeatedColumnsInOrder) {
  const std::string file = Write("repeated.xml",
                                 "<t>"
                                 "<r><a>1</a><a>2</a><b>3</b></r>"
                                 "<r><a>4</a><a>5</a><a>6</a><b>7</b></r>"  // the third a has no column
                                 "<r><b>8</b><A>9</A></r>"                  // the second a stays empty
                                 "<r><b>10</b><b>11</b></r>"                // one column: the last b is kept
                                 "</t>");
  LogCapture log;
  TXmlReader reader;
  OpenReader(reader, file, "<t>|<r>");
  EXPECT_EQ(Columns(reader), (TStringList{"a", "a", "b"}));
  EXPECT_EQ(AllRows(reader),
            (std::vector<Row>{{"1", "2", "3"}, {"4", "5", "7"}, {"9", "", "8"}, {"", "", "11"}}));
  // What could not be placed is said once, naming the file.
  EXPECT_NE(log.Text.find("row 2 of file \"" + file + "\" holds \"a\", which has no column"), std::string::npos)
      << log.Text;
  EXPECT_NE(log.Text.find("row 4 of file \"" + file +
                          "\" holds \"b\", which has one column but occurs more than once in the record; only its "
                          "last value is read."),
            std::string::npos)
      << log.Text;
}

TEST_F(XmlReaderTest, EveryChildOfARecordIsAColumn) {
  // The last child's name also appears earlier: nothing after it is lost.
  const std::string file = Write("interleaved.xml",
                                 "<t><r><a>1</a><b>2</b><a>3</a><c>4</c><a>5</a></r>"
                                 "<r><a>6</a><b>7</b><a>8</a><c>9</c><a>10</a></r></t>");
  TXmlReader reader;
  OpenReader(reader, file, "<t>|<r>");
  EXPECT_EQ(Columns(reader), (TStringList{"a", "b", "a", "c", "a"}));
  EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"1", "2", "3", "4", "5"}, {"6", "7", "8", "9", "10"}}));
}

TEST_F(XmlReaderTest, ManyChildrenAreReadByName) {
  auto record = [](const std::vector<std::pair<std::string, int>>& runs, int alternate) {
    std::string xml = "<r>";
    int n = 0;
    if (alternate) {
      for (int i = 0; i < alternate; ++i)
        {
          xml += "<x>" + std::to_string(n) + "</x>";
          ++n;
          xml += "<y>" + std::to_string(n) + "</y>";
          ++n;
        }
    }
    for (const auto& [name, count] : runs)
      for (int i = 0; i < count; ++i) xml += "<" + name + ">" + std::to_string(n++) + "</" + name + ">";
    return xml + "</r>";
  };
  const struct {
    const char* Name;
    std::string Record;
    TStringList Columns;
    Row Values;
  } cases[] = {
      {"runs", record({{"x", 300}, {"y", 300}}, 0), {"x", "y"}, {"0", "300"}},
      {"last alone", record({{"x", 599}, {"y", 1}}, 0), {"x", "y"}, {"0", "599"}},
      {"alternating", record({}, 300), {"x", "y"}, {"0", "1"}},
      {"below the limit", record({{"x", 2}, {"y", 1}}, 0), {"x", "x", "y"}, {"0", "1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write(std::string(c.Name) + ".xml", "<t>" + c.Record + c.Record + "</t>");
    TXmlReader reader;
    OpenReader(reader, file, "<t>|<r>");
    EXPECT_EQ(Columns(reader), c.Columns);
    EXPECT_EQ(Values(reader), c.Values);
    reader.Next();
    EXPECT_EQ(Values(reader), c.Values);
  }
}

TEST_F(XmlReaderTest, NamesMatchWithoutRegardToCase) {
  const std::string file = Write("case.xml",
                                 "<Catalog><BOOK ID=\"1\"><Title>A</Title></BOOK>"
                                 "<book id=\"2\"><TITLE>B</TITLE></book>"
                                 "<Book Id=\"3\"><title>\xC3\x89t\xC3\xA9</title></Book></Catalog>");
  TXmlReader reader;
  OpenReader(reader, file, "<catalog>|<book>");
  EXPECT_EQ(reader.RowCount(), 3);
  EXPECT_EQ(Columns(reader), (TStringList{"ID", "Title"}));
  EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"1", "A"}, {"2", "B"}, {"3", "\xC3\x89t\xC3\xA9"}}));
}

// A parent of few records and one of many (read through its children kept
// by name) give the same rows and child names: names in any letter case,
// other elements, comments, instructions and text between the records.
TEST_F(XmlReaderTest, ManyRecordsAreFoundByNameAsFewAre) {
  const std::string eAcute = "\xC3\xA9tape", eAcuteUpper = "\xC3\x89TAPE";
  struct TBuilt {
    std::string Xml;
    Row Items, Notes, Steps;  // the ids, in document order
  };
  auto build = [&](int n, bool nested) {
    TBuilt b;
    const char* const spellings[] = {"item", "ITEM", "Item"};
    std::string body = "<list kind=\"k\">text";
    for (int i = 0; i < n; ++i) {
      const std::string id = std::to_string(i);
      const std::string name = spellings[i % 3];
      body += "<" + name + " id=\"" + id + "\"><v>" + id + "</v></" + name + ">";
      b.Items.push_back(id);
      if (i % 5 == 1) body += "<!-- item --><?item pi?> between ";
      if (i % 7 == 3) {
        body += "<note id=\"" + id + "\"><v>n" + id + "</v></note>";
        b.Notes.push_back(id);
      }
      if (i % 11 == 5) {
        const std::string step = i % 2 ? eAcute : eAcuteUpper;
        body += "<" + step + " id=\"" + id + "\"><v>s" + id + "</v></" + step + ">";
        b.Steps.push_back(id);
      }
    }
    body += "</list>";
    b.Xml = nested ? "<doc>" + body + "</doc>" : body;
    return b;
  };
  auto ids = [](TXmlReader& reader) {
    Row out;
    for (const Row& row : AllRows(reader)) out.push_back(row.at(0));
    return out;
  };
  const struct {
    const char* Name;
    int Records;
    bool Nested;
  } cases[] = {{"few", 40, false}, {"many", 1200, false}, {"few nested", 40, true}, {"many nested", 1200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBuilt b = build(c.Records, c.Nested);
    const std::string file = Write(std::string(c.Name) + ".xml", Declared(b.Xml));
    const std::string list = c.Nested ? "<doc>|<list>" : "<list>";
    TXmlReader reader;
    for (const auto& [path, expected] : {std::pair{list + "|<Item>", b.Items}, std::pair{list + "|note", b.Notes},
                                         std::pair{list + "|<" + eAcuteUpper + ">", b.Steps}}) {
      SCOPED_TRACE(path);
      OpenReader(reader, file, path);
      EXPECT_EQ(reader.RowCount(), static_cast<int32_t>(expected.size()));
      EXPECT_EQ(Columns(reader), (TStringList{"id", "v"}));
      EXPECT_EQ(ids(reader), expected);
    }
    // No element of that name: the list itself is the one record.
    OpenReader(reader, file, list + "|<none>");
    EXPECT_EQ(reader.RowCount(), 1);
    EXPECT_FALSE(reader.RecordNotFound().empty());
    // The list's children, each name once, spelt as it first occurs.
    reader.SetDataItem(list);
    reader.FetchChildNodeNames();
    EXPECT_EQ(reader.ChildNodeNames(), (TStringList{"item", "note", "\xC3\xA9tape"}));
  }
}

TEST_F(XmlReaderTest, OnlyElementsAreRecords) {
  // An attribute, a comment and a processing instruction never stand for a record.
  const std::string file = Write("kinds.xml",
                                 "<catalog book=\"attr\"><!-- book --><book><title>A</title></book>"
                                 "<?book pi?><book><title>B</title></book></catalog>");
  TXmlReader reader;
  OpenReader(reader, file, "<catalog>|<book>");
  EXPECT_EQ(reader.RowCount(), 2);
  EXPECT_EQ(Columns(reader), TStringList{"title"});
  EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"A"}, {"B"}}));
}

TEST_F(XmlReaderTest, Positioning) {
  const std::string file = Write("catalog.xml", cCatalog);
  TXmlReader reader;
  OpenReader(reader, file, "<catalog>|<book>");
  EXPECT_TRUE(reader.HasHeader());
  EXPECT_EQ(reader.RecNo(), 1);
  reader.GotoIndex(3);
  EXPECT_EQ(reader.RecNo(), 3);
  EXPECT_EQ(reader.PositionText(), " Row 3");
  EXPECT_EQ(Values(reader), (Row{"3", "Gamma", "2003"}));
  reader.GotoIndex(2);
  EXPECT_EQ(Values(reader), (Row{"2", "Beta", "2002"}));
  reader.Next();
  reader.Next();
  EXPECT_FALSE(reader.HasNext());
  EXPECT_EQ(Values(reader), (Row{"", "", ""}));
  try {
    reader.Next();
    FAIL() << "moved past the end";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TXmlReader.Next row index 4 out of range, should little than 3");
  }
  try {
    reader.ColumnValue(3);
    FAIL() << "read column 3";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TXmlReader.ColumnValue column index 3 out of range, should little than 3 in line index 3");
  }
  EXPECT_THROW(reader.ColumnName(3), EListError);
  EXPECT_THROW(reader.ColumnValue(-1), Exception);
  // Beyond the last row the reader stands past its end.
  reader.GotoIndex(7);
  EXPECT_FALSE(reader.HasNext());
  reader.GotoIndex(1);
  EXPECT_EQ(Values(reader), (Row{"1", "Alpha", "2001"}));
  // Close keeps the row; Open starts over.
  reader.Next();
  reader.Close();
  EXPECT_EQ(Values(reader), (Row{"2", "Beta", "2002"}));
  reader.Open();
  EXPECT_EQ(reader.RecNo(), 1);
  EXPECT_TRUE(reader.TestDataItem("<catalog>|<book>"));
  EXPECT_EQ(reader.DataItem(), "<catalog>|<book>");
}

TEST_F(XmlReaderTest, RefusedFilesNameTheFile) {
  auto utf32 = [] {
    std::string bytes("\xFF\xFE\x00\x00", 4);
    for (char c : std::string("<r/>")) bytes += std::string{c, '\0', '\0', '\0'};
    return bytes;
  };
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Expected;
  } cases[] = {
      {"noroot.xml", "<?xml version=\"1.0\"?>\n<!-- only a comment -->\n", "maybe not a valid XML file."},
      {"tworoots.xml", "<a><r>1</r></a>\n<b><r>2</r></b>\n", "more than one root element (\"b\" after \"a\")"},
      {"truncated.xml", "<a>\n<r>1</r>\n<r>2", "truncated.xml"},
      {"utf32.xml", utf32(), "unsupported encoding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Write(c.Name, c.Bytes);
    TXmlReader reader;
    reader.SetFileName(file);
    reader.SetDataItem("<a>|<r>");
    try {
      reader.Open();
      ADD_FAILURE() << "opened with " << reader.RowCount() << " rows";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.Expected), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(c.Name), std::string::npos) << e.Message();
    }
  }
  TXmlReader missing;
  EXPECT_THROW(missing.SetFileName((FDir / "none.xml").string()), Exception);
  // A tag mismatch is repaired by the parser; nothing is lost.
  const std::string mismatch = Write("mismatch.xml", "<a><r>1</q><r>2</r></a>");
  TXmlReader repaired;
  OpenReader(repaired, mismatch, "<a>|<r>");
  EXPECT_EQ(AllRows(repaired), (std::vector<Row>{{"1"}, {"2"}}));
  const std::string empty = Write("empty.xml", "");
  EXPECT_THROW(missing.SetFileName(empty), Exception);
}

TEST_F(XmlReaderTest, EveryRecordOfALargeFile) {
  const int records = 150000;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export>\n  <meta created=\"today\"/>\n  <items>\n";
  xml.reserve(static_cast<size_t>(records) * 120);
  char line[256];
  for (int i = 0; i < records; ++i) {
    std::snprintf(line, sizeof line,
                  "    <item id=\"%d\" kind=\"k%d\"><name>Name %d</name><qty>%d</qty><tag>t%d</tag><tag>u%d</tag>"
                  "</item>\n",
                  i, i % 5, i, i * 3, i % 11, i % 13);
    xml += line;
  }
  xml += "  </items>\n</export>\n";
  const std::string file = Write("large.xml", xml);

  TXmlReader reader;
  OpenReader(reader, file, "<export>|<items>|<item>");
  ASSERT_EQ(reader.RowCount(), records);
  ASSERT_EQ(Columns(reader), (TStringList{"id", "kind", "name", "qty", "tag", "tag"}));
  reader.GotoIndex(1);
  int row = 0;
  while (reader.HasNext()) {
    ASSERT_EQ(reader.ColumnValue(0), std::to_string(row));
    ASSERT_EQ(reader.ColumnValue(2), "Name " + std::to_string(row));
    ASSERT_EQ(reader.ColumnValue(3), std::to_string(row * 3));
    ASSERT_EQ(reader.ColumnValue(5), "u" + std::to_string(row % 13));
    ASSERT_EQ(reader.RecNo(), row + 1);
    reader.Next();
    ++row;
  }
  EXPECT_EQ(row, records);
}

TEST_F(XmlReaderTest, ReadersKeepTheirDocumentWhenTheCacheDropsIt) {
  const std::string file = Write("shared.xml", cCatalog);
  TXmlReader first;
  OpenReader(first, file, "<catalog>|<book>");
  TXmlReader second;
  OpenReader(second, file, "<catalog>|<book>");
  EXPECT_EQ(first.Document(), second.Document());

  // The file changes: a new reader gets the new document, the open one
  // goes on with what it opened.
  testsupport::WriteFile(file, "<catalog><book id=\"42\"><title>New</title><year>2024</year></book></catalog>");
  TXmlReader third;
  OpenReader(third, file, "<catalog>|<book>");
  EXPECT_NE(third.Document(), first.Document());
  EXPECT_EQ(third.RowCount(), 1);
  TXmlDocCache::Clear();
  first.Next();
  EXPECT_EQ(Values(first), (Row{"2", "Beta", "2002"}));
  EXPECT_EQ(Values(third), (Row{"42", "New", "2024"}));
}

TEST_F(XmlReaderTest, TheParsersWarningsAreLoggedNamingTheFile) {
  // Attributes on lines of their own (hints) and a missing declaration are
  // not worth a line; a mismatched end tag and an unquoted value are.
  const std::string file = Write("warned.xml",
                                 "<a>\n<r\n id=\"1\"\n kind=x>1</q>\n<r id=\"2\">2</r>\n</a>\n");
  {
    LogCapture log;
    TXmlReader reader;
    OpenReader(reader, file, "<a>|<r>");
    EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"1", "1", ""}, {"2", "2", ""}}));
    EXPECT_NE(log.Text.find("[warn]\tXmlReader: warn: quote char expected at pos 22 in file \"" + file + "\""),
              std::string::npos)
        << log.Text;
    EXPECT_NE(log.Text.find("XmlReader: warn: begin and end tag mismatch: \"r\" and \"q\" at line 3 (pos 28) in file \"" +
                            file + "\""),
              std::string::npos)
        << log.Text;
    EXPECT_EQ(log.Text.find("chardata"), std::string::npos) << log.Text;
    EXPECT_EQ(log.Text.find("unknown encoding"), std::string::npos) << log.Text;
  }
  {
    // A sound file with an internal DTD subset logs nothing.
    const std::string dtd = Write("dtd.xml",
                                  "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ELEMENT a (r*)>\n"
                                  "<!ATTLIST r id CDATA #IMPLIED>\n]>\n<a><r id=\"1\">x</r></a>\n");
    LogCapture log;
    TXmlReader reader;
    OpenReader(reader, dtd, "<a>|<r>");
    EXPECT_EQ(AllRows(reader), (std::vector<Row>{{"x", "1"}}));
    EXPECT_EQ(log.Text.find("XmlReader: "), std::string::npos) << log.Text;
  }
  // A badly damaged file says so a limited number of times.
  std::string many = "<a>\n";
  for (int i = 0; i < 200; ++i) many += "<r>" + std::to_string(i) + "</q>\n";
  many += "</a>\n";
  const std::string damaged = Write("damaged.xml", many);
  LogCapture log;
  TXmlReader reader;
  OpenReader(reader, damaged, "<a>|<r>");
  EXPECT_EQ(reader.RowCount(), 200);
  size_t mismatches = 0;
  for (size_t p = log.Text.find("tag mismatch"); p != std::string::npos; p = log.Text.find("tag mismatch", p + 1))
    ++mismatches;
  EXPECT_EQ(mismatches, 50u);
  EXPECT_NE(log.Text.find("further reports of the parser on file \"" + damaged + "\" are not logged"),
            std::string::npos);
}
