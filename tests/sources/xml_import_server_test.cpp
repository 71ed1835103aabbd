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
