// An XML file imported from a session file through the brindlecast
// executable into the local server, read back with pymongo. The server
// refuses field names with a ".", so dotted columns are mapped to plain
// names; a dotted name left as it is makes every row a row error that lands
// in the bad-rows file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ImportRun.h"

namespace fs = std::filesystem;

using fixtures::Executable;
using fixtures::TImport;

namespace {

const fixtures::TImportSource cBooks{"Xml", "<library>|<books>|<book>", "books.xml", "books"};

const char* const cBooksXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<library>\n"
    "  <books>\n"
    "    <book id=\"1\"><title>Dune</title><author><name>Herbert</name></author><year>1965</year></book>\n"
    "    <book id=\"2\"><title>Emma &amp; Co</title><author><name>Austen</name></author><year>1815</year></book>\n"
    "    <book id=\"3\"><title>\xC3\x89tudes</title><author><name>Chopin</name></author><year>1833</year></book>\n"
    "  </books>\n"
    "</library>\n";

}  // namespace

TEST(XmlImportServer, DottedColumnsMappedToPlainNamesArrive) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const TImport import = fixtures::Import(server, dir, cBooks, cBooksXml, "book_id|title|author_name|year");
  EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
  EXPECT_EQ(import.Documents,
            (std::vector<std::string>{"book_id=1\ttitle=Dune\tauthor_name=Herbert\tyear=1965",
                                      "book_id=2\ttitle=Emma & Co\tauthor_name=Austen\tyear=1815",
                                      "book_id=3\ttitle=\xC3\x89tudes\tauthor_name=Chopin\tyear=1833"}));
  EXPECT_FALSE(fs::exists(dir / "books_bad.txt"));
}

TEST(XmlImportServer, AnUnmappedDottedNameGivesRowErrorsNotLostRows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const TImport import = fixtures::Import(server, dir, cBooks, cBooksXml, "book_id|title|author.name|year");
  EXPECT_EQ(import.Run.ExitCode, 2) << import.Run.Output << import.Log;
  EXPECT_TRUE(import.Documents.empty());
  // Every row is in the bad-rows file with the values as read.
  const fs::path bad = dir / "books_bad.txt";
  ASSERT_TRUE(fs::exists(bad)) << import.Log;
  const std::string text = testsupport::ReadFile(bad);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  for (const char* row : {"\"1\",\"Dune\",\"Herbert\",\"1965\"", "\"2\",\"Emma & Co\",\"Austen\",\"1815\"",
                          "\"3\",\"\xC3\x89tudes\",\"Chopin\",\"1833\""})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  EXPECT_NE(text.find("author.name"), std::string::npos) << text;
}

// A path whose middle segments lack their angle brackets, as the source page
// may save it or a user may type it, reads the same records.
TEST(XmlImportServer, PathsWithBareMiddleNamesRun) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  for (const char* path : {"<library>|books|<book>", "library|books|book"}) {
    SCOPED_TRACE(path);
    testsupport::TempDir dir;
    const fixtures::TImportSource source{"Xml", path, "books.xml", "books"};
    const TImport import = fixtures::Import(server, dir, source, cBooksXml, "book_id|title|author_name|year");
    EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
    EXPECT_EQ(import.Documents,
              (std::vector<std::string>{"book_id=1\ttitle=Dune\tauthor_name=Herbert\tyear=1965",
                                        "book_id=2\ttitle=Emma & Co\tauthor_name=Austen\tyear=1815",
                                        "book_id=3\ttitle=\xC3\x89tudes\tauthor_name=Chopin\tyear=1833"}));
  }
}

// The data item's last name is read as the middle names are (a blank before
// it is no part of it). A last name that matches no element leaves the
// element before it as the one record, and the log says so; when that
// element gives no column, the item fails with that message instead of
// storing a document that holds nothing but its _id.
TEST(XmlImportServer, ALastNameThatMatchesNothingIsSaid) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  {
    testsupport::TempDir dir;
    const fixtures::TImportSource source{"Xml", "<library>|<books>| book", "books.xml", "books"};
    const TImport import = fixtures::Import(server, dir, source, cBooksXml, "book_id|title|author_name|year");
    EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
    EXPECT_EQ(import.Documents,
              (std::vector<std::string>{"book_id=1\ttitle=Dune\tauthor_name=Herbert\tyear=1965",
                                        "book_id=2\ttitle=Emma & Co\tauthor_name=Austen\tyear=1815",
                                        "book_id=3\ttitle=\xC3\x89tudes\tauthor_name=Chopin\tyear=1833"}));
  }
  {
    // The books element holds shelves: nothing of it is a column.
    testsupport::TempDir dir;
    const fixtures::TImportSource source{"Xml", "<library>|<books>|<novel>", "shelves.xml", "shelves"};
    const TImport import = fixtures::Import(
        server, dir, source,
        "<library><books><shelf><book id=\"1\"><title>Dune</title></book></shelf></books></library>", "id");
    EXPECT_EQ(import.Run.ExitCode, 2) << import.Run.Output << import.Log;
    EXPECT_TRUE(import.Documents.empty()) << import.Documents.front();
    const std::string message = "The data item \"<library>|<books>|<novel>\" of file \"" +
                                (dir / "shelves.xml").string() +
                                "\" matches no element \"novel\" under \"books\"; the element \"books\" itself gives "
                                "no column, so nothing is imported.";
    EXPECT_NE(import.Log.find(message), std::string::npos) << import.Log;
    EXPECT_NE(import.Log.find("Total Convert Records: 0"), std::string::npos) << import.Log;
  }
  {
    // The element before the name gives columns: it is stored as the one
    // record, and the log says why.
    testsupport::TempDir dir;
    const fixtures::TImportSource source{"Xml", "<library>|<books>|<book>", "counts.xml", "counts"};
    const TImport import =
        fixtures::Import(server, dir, source, "<library><books><count>3</count><owner>Ann</owner></books></library>",
                         "count|owner");
    EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
    EXPECT_EQ(import.Documents, (std::vector<std::string>{"count=3\towner=Ann"}));
    const std::string warning = "The data item \"<library>|<books>|<book>\" of file \"" +
                                (dir / "counts.xml").string() +
                                "\" matches no element \"book\" under \"books\"; the element \"books\" itself is read "
                                "as the one record.";
    EXPECT_NE(import.Log.find(warning), std::string::npos) << import.Log;
  }
}

// Shapes that real exports have, each run from a session file through the
// executable and read back: records that give no columns store nothing and
// the run fails saying why; a value is all its text and CDATA; the elements
// the sublevel leaves out are named once; namespace declarations are no
// data.
TEST(XmlImportServer, ExportShapesStoreWhatTheyHold) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  const char* const namespaced =
      "<rows xmlns=\"urn:example:export\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<row xmlns:x=\"urn:x\"><id>1</id><name>Ann</name></row><row><id>2</id><name>Bob</name></row>"
      "<row><id>3</id><name>Cy</name></row></rows>";
  const struct {
    const char* Name;
    const char* Path;
    int Sublevel;
    std::string Xml;
    const char* DestFields;
    int Exit;
    std::vector<std::string> Documents;
    std::string Said;  // in the log, once
  } cases[] = {
      {"nested", "<orders>|<order>", 1,
       "<orders><order><customer><name>Ann</name></customer><ship><city>Oslo</city></ship></order>"
       "<order><customer><name>Bob</name></customer><ship><city>Rome</city></ship></order></orders>",
       "", 2, {},
       "give no columns at Sublevel 1: their elements \"customer\", \"ship\" hold child elements or attributes. "
       "Raise To Sublevel, or choose another data item. Nothing is imported."},
      {"dump", "<resultset>|<row>", 1,
       "<resultset xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><row><field name=\"id\">1</field>"
       "<field name=\"name\">Ann</field></row><row><field name=\"id\">2</field><field name=\"name\">Bob</field></row>"
       "</resultset>",
       "", 2, {},
       "give no columns at Sublevel 1: their element \"field\" holds child elements or attributes. Raise To "
       "Sublevel, or choose another data item. Nothing is imported."},
      {"splitcdata", "<rows>|<row>", 1, "<rows><row><c><![CDATA[a]]]]><![CDATA[>b]]></c></row></rows>", "c", 0,
       {"c=a]]>b"}, ""},
      {"aroundcdata", "<rows>|<row>", 1, "<rows><row><d>x<![CDATA[y]]>z</d></row></rows>", "d", 0, {"d=xyz"}, ""},
      {"comment", "<rows>|<row>", 1, "<rows><row><p>before<!-- note -->after</p></row></rows>", "p", 0,
       {"p=beforeafter"}, ""},
      {"attributed", "<products>|<product>", 1,
       "<products><product><sku>P1</sku><price currency=\"EUR\">12.50</price><weight unit=\"kg\">1.2</weight>"
       "</product><product><sku>P2</sku><price currency=\"EUR\">3</price><weight unit=\"kg\">2</weight></product>"
       "</products>",
       "sku", 0, {"sku=P1", "sku=P2"},
       "Sublevel 1 leaves out the elements \"price\", \"weight\" of the records of file"},
      {"namespaced", "<rows>|<row>", 1, namespaced, "id|name", 0, {"id=1\tname=Ann", "id=2\tname=Bob", "id=3\tname=Cy"},
       ""},
      {"namespacedroot", "<rows>", 1, namespaced, "", 2, {},
       "gives no columns at Sublevel 1: its element \"row\" holds child elements or attributes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TempDir dir;
    fixtures::TImportSource source{"Xml", c.Path, std::string(c.Name) + ".xml", c.Name};
    source.Sublevel = c.Sublevel;
    const TImport import = fixtures::Import(server, dir, source, c.Xml, c.DestFields);
    EXPECT_EQ(import.Run.ExitCode, c.Exit) << import.Run.Output << import.Log;
    EXPECT_EQ(import.Documents, c.Documents) << import.Log;
    if (c.Said.empty()) {
      EXPECT_EQ(import.Log.find("leaves out"), std::string::npos) << import.Log;
      continue;
    }
    const size_t at = import.Log.find(c.Said);
    EXPECT_NE(at, std::string::npos) << import.Log;
    EXPECT_EQ(import.Log.find(c.Said, at + 1), std::string::npos) << import.Log;
  }
}
