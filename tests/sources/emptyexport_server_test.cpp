// An export that holds no records, imported from a session whose columns
// came from an earlier file (as a nightly run meets it): nothing is stored,
// the run ends with status 0 and the log says the file holds no records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

TEST(EmptyExportRun, ADataItemThatLocatesNoRecordsStoresNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(fixtures::Executable())) << fixtures::Executable() << " is not built";
  struct Case {
    fixtures::TImportSource Source;
    const char* Content;
    const char* Why;  // the end of the log line
  } cases[] = {
      {{"Json", "[]", "empty.json", "orders"}, "[]", "the data item \"[]\" locates an empty list."},
      {{"Json", "{}|data", "wrapped.json", "orders"}, "{\"data\": []}",
       "the data item \"{}|data\" locates an empty list."},
      {{"Xml", "<r>|<row>", "open.xml", "orders"}, "<?xml version=\"1.0\"?>\n<r></r>\n",
       "the data item \"<r>|<row>\" locates the element \"r\", which has no child elements."},
      {{"Xml", "<r>|<row>", "closed.xml", "orders"}, "<r/>",
       "the data item \"<r>|<row>\" locates the element \"r\", which has no child elements."},
      // The root itself as the one record, as the XML page proposes it for
      // such a file: it holds nothing of its own, so no record.
      {{"Xml", "<r>", "root_open.xml", "r"}, "<?xml version=\"1.0\"?>\n<r></r>\n",
       "the data item \"<r>\" locates the element \"r\", which has no child elements, attributes or text."},
      {{"Xml", "<r>", "root_closed.xml", "r"}, "<r/>",
       "the data item \"<r>\" locates the element \"r\", which has no child elements, attributes or text."},
      {{"Xml", "<r>", "root_blank.xml", "r"}, "<r>\n  </r>\n",
       "the data item \"<r>\" locates the element \"r\", which has no child elements, attributes or text."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source.FileName);
    testsupport::TempDir dir;
    // The session's columns: those of an earlier export that held records.
    const fixtures::TImport import = fixtures::Import(server, dir, c.Source, c.Content, "id|amount");
    EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
    EXPECT_TRUE(import.Documents.empty()) << import.Documents.front();
    const std::string line =
        "File \"" + (dir / c.Source.FileName).string() + "\" holds no records: " + c.Why;
    EXPECT_NE(import.Log.find(line), std::string::npos) << line << "\n" << import.Log;
    EXPECT_NE(import.Log.find("Total Convert Records: 0"), std::string::npos) << import.Log;
  }
}
