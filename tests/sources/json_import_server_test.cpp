// A one-object-per-line JSON file imported from a session file through the
// brindlecast executable into the local server, read back with pymongo.
// Nested members become dotted columns at Sublevel 2; the server refuses
// field names with a ".", so they are mapped to plain names, and a dotted
// name left as it is makes every row a row error in the bad-rows file.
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

// Objects 1..n, one per line, after a "#" line, with a blank line and a
// comment line among them; `broken` (when not 0) is cut short.
std::string JsonLines(int n, int broken = 0) {
  std::string text = "# exported for the test\n";
  for (int i = 1; i <= n; ++i) {
    const std::string id = std::to_string(i);
    if (i == 3) text += "\n";
    if (i == 5) text += "// a comment line\n";
    if (i == broken) {
      text += "{\"id\": " + id + ", \"name\": \n";
      continue;
    }
    text += "{\"id\": " + id + ", \"name\": \"Z\u00f6e " + id + "\", \"tags\": {\"a\": " + id +
            ", \"b\": \"x\"}}\n";
  }
  return text;
}

std::string Expected(int i) {
  const std::string id = std::to_string(i);
  return "id=" + id + "\tname=Z\xC3\xB6" "e " + id + "\ttags_a=" + id + "\ttags_b=x";
}

const fixtures::TImportSource cItems{"Json", "", "items.json", "items"};

TImport Import(const testsupport::ServerInfo& server, const testsupport::TempDir& dir, const std::string& json,
               const std::string& destFields) {
  return fixtures::Import(server, dir, cItems, json, destFields);
}

}  // namespace

TEST(JsonImportServer, EveryObjectOfTheFileArrives) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const TImport import = Import(server, dir, JsonLines(12), "id|name|tags_a|tags_b");
  EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(Expected(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(import.Documents, expected) << import.Log;
  EXPECT_FALSE(fs::exists(dir / "items_bad.txt"));
}

TEST(JsonImportServer, ABrokenLineCostsItsRowOnly) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const TImport import = Import(server, dir, JsonLines(8, 6), "id|name|tags_a|tags_b");
  EXPECT_EQ(import.Run.ExitCode, 2) << import.Run.Output << import.Log;
  std::vector<std::string> expected;
  for (int i = 1; i <= 8; ++i)
    if (i != 6) expected.push_back(Expected(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(import.Documents, expected) << import.Log;
  // The object is on line 9 of the file: the "#" line, a blank line and a
  // comment line come before it.
  EXPECT_NE(import.Log.find("Can not parse JSON on line 9"), std::string::npos) << import.Log;
}

TEST(JsonImportServer, AnUnmappedDottedNameGivesRowErrorsNotLostRows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const TImport import = Import(server, dir, JsonLines(4), "id|name|tags.a|tags_b");
  EXPECT_EQ(import.Run.ExitCode, 2) << import.Run.Output << import.Log;
  EXPECT_TRUE(import.Documents.empty());
  const fs::path bad = dir / "items_bad.txt";
  ASSERT_TRUE(fs::exists(bad)) << import.Log;
  const std::string text = testsupport::ReadFile(bad);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF\"id\",\"name\",\"tags.a\",\"tags.b\"", 0), 0u) << text;
  for (int i = 1; i <= 4; ++i) {
    const std::string id = std::to_string(i);
    const std::string row = "\"" + id + "\",\"Z\xC3\xB6" "e " + id + "\",\"" + id + "\",\"x\"";
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  }
}

TEST(JsonImportServer, ANameStartingWithDollarGivesRowErrorsNotLostRows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  std::string json;
  for (int i = 1; i <= 3; ++i) json += "{\"id\": " + std::to_string(i) + ", \"$kind\": \"k" + std::to_string(i) + "\"}\n";
  const TImport import = Import(server, dir, json, "id|$kind");
  EXPECT_EQ(import.Run.ExitCode, 2) << import.Run.Output << import.Log;
  EXPECT_TRUE(import.Documents.empty());
  const fs::path bad = dir / "items_bad.txt";
  ASSERT_TRUE(fs::exists(bad)) << import.Log;
  const std::string text = testsupport::ReadFile(bad);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF\"id\",\"$kind\"", 0), 0u) << text;
  for (int i = 1; i <= 3; ++i) {
    const std::string row = "\"" + std::to_string(i) + "\",\"k" + std::to_string(i) + "\"";
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  }
}

TEST(JsonImportServer, TextWithoutAJsonValueFailsNamingTheFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  struct Case {
    const char* name;
    std::string text;
    bool fails;  // then the run ends with a non-zero status (the source cannot be opened)
  } cases[] = {{"a closing bracket", "]\n", true}, {"blanks and a comment", "  \n// none yet\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const TImport import = Import(server, dir, c.text, "id|name|tags_a|tags_b");
    EXPECT_EQ(import.Run.ExitCode != 0, c.fails) << import.Run.Output << import.Log;
    EXPECT_TRUE(import.Documents.empty() || import.Documents == std::vector<std::string>{""}) << import.Log;
    if (c.fails) {
      EXPECT_NE(import.Log.find("No JSON value at line 1, col 1."), std::string::npos) << import.Log;
      EXPECT_NE(import.Log.find((dir / "items.json").string()), std::string::npos) << import.Log;
    }
  }
}

// A JSON null is stored as null wherever it stands: a field of the row, a
// member of an object, an item of an array; the string "null" stays a
// string. A null does not decide the type of its field: the dates that
// follow it are dates.
TEST(JsonImportServer, NullsAreStoredAsNullAndTheStringNullAsText) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const std::string json =
      "{\"rows\": [\n"
      "  {\"id\": 1, \"top\": null, \"text\": \"null\", \"when\": null,\n"
      "   \"obj\": {\"m\": null, \"n\": \"null\", \"deep\": {\"x\": null, \"y\": \"null\"}}, \"arr\": [1, null, \"null\"]},\n"
      "  {\"id\": 2, \"top\": 5, \"text\": \"x\", \"when\": \"2024-01-15\",\n"
      "   \"obj\": {\"m\": 7, \"n\": \"y\", \"deep\": {\"x\": 1, \"y\": \"z\"}}, \"arr\": []}\n"
      "]}\n";
  fixtures::TImportSource source{"Json", "rows", "nulls.json", "nulls"};
  source.Typed = true;
  const TImport import = fixtures::Import(server, dir, source, json, "id|top|text|when|obj_m|obj_n|obj_deep|arr");
  EXPECT_EQ(import.Run.ExitCode, 0) << import.Run.Output << import.Log;
  EXPECT_EQ(import.Documents,
            (std::vector<std::string>{
                "id:Int64=1\ttop:NoneType=None\ttext:str=null\twhen:NoneType=None\tobj_m:NoneType=None\tobj_n:str=null\t"
                "obj_deep:dict={'x': None, 'y': 'null'}\tarr:list=[1, None, 'null']",
                "id:Int64=2\ttop:Int64=5\ttext:str=x\twhen:datetime=2024-01-15 00:00:00\tobj_m:Int64=7\tobj_n:str=y\t"
                "obj_deep:dict={'x': 1, 'y': 'z'}\tarr:list=[]"}))
      << import.Log;
  EXPECT_FALSE(fs::exists(dir / "nulls_bad.txt"));
}

// Columns come from the first record. What only later records of a JSON or
// XML file hold is not imported, but the log names it once (one wording for
// both), with the first record that holds it; the summary counts the records
// stored without such values, and the run ends as a run with refused rows
// does: exit status 2, the error line in the log.
TEST(TreeImportServer, ValuesOnlyLaterRecordsHoldAreNamedAndTheRunIsNoSuccess) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  struct Case {
    fixtures::TImportSource Source;
    std::string Content;
    std::string DestFields;
    std::vector<std::string> Documents;
    std::vector<std::pair<const char*, const char*>> Named;  // row, name
    const char* NotAgain;                                    // a later row of a name already named
  };
  const Case cases[] = {
      {cItems,
       "{\"a\": 1, \"b\": 2}\n"
       "{\"a\": 3, \"b\": 4, \"color\": \"red\"}\n"
       "{\"a\": 5, \"b\": 6}\n"
       "{\"a\": 7, \"b\": 8, \"color\": \"blue\", \"size\": {\"w\": 9}}\n",
       "a|b",
       {"a=1\tb=2", "a=3\tb=4", "a=5\tb=6", "a=7\tb=8"},
       {{"2", "color"}, {"4", "size.w"}},
       "row 4 of file \"%s\" holds \"color\""},
      {{"Xml", "<t>|<r>", "later.xml", "later"},
       "<t><r><a>1</a></r><r><a>2</a><c>x</c></r><r><a>3</a></r><r><a>4</a><c>y</c><d>z</d></r></t>",
       "a",
       {"a=1", "a=2", "a=3", "a=4"},
       {{"2", "c"}, {"4", "d"}},
       "row 4 of file \"%s\" holds \"c\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Source.FileName);
    testsupport::TempDir dir;
    const TImport import = fixtures::Import(server, dir, c.Source, c.Content, c.DestFields);
    EXPECT_EQ(import.Run.ExitCode, 2) << import.Run.Output << import.Log;
    EXPECT_NE(import.Run.Output.find("did not fully succeed"), std::string::npos) << import.Run.Output;
    EXPECT_EQ(import.Documents, c.Documents);
    const std::string file = (dir / c.Source.FileName).string();
    const std::string reader = c.Source.SourceType + "Reader: ";
    for (const auto& [row, name] : c.Named) {
      const std::string line = reader + "row " + row + " of file \"" + file + "\" holds \"" + name +
                               "\", which has no column (the columns come from the first record); its values are "
                               "not imported.";
      EXPECT_NE(import.Log.find(line), std::string::npos) << line << "\n" << import.Log;
    }
    std::string again = c.NotAgain;
    again.replace(again.find("%s"), 2, file);
    EXPECT_EQ(import.Log.find(again), std::string::npos) << import.Log;
    EXPECT_NE(import.Log.find(".  2 records held values that were not imported (no column takes them)."),
              std::string::npos)
        << import.Log;
    EXPECT_NE(import.Log.find("] 2 records held values that were not imported (no column takes them); the log "
                              "names them."),
              std::string::npos)
        << import.Log;
  }
}
