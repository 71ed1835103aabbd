// Folder runs of many files into many collections, from a saved session run
// by the executable, over the names files really have: names that differ
// only in letter case, names the server refuses as collections, and files
// that go to one collection. Read back with pymongo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/AppTestHelpers.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using apptest::Keys;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

Keys Concat(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A comma-separated folder into one collection per file.
Keys EachFileKeys(const std::string& folder, const std::string& filter, const Keys& more) {
  return Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "CsvSet"},
                 {"DestType", "MongoCollectionSet"}, {"DataFolder", folder}, {"Filter", filter},
                 {"Recursive", "0"}, {"SourceDelimiter", ","}, {"SourceQuotedBy", "\""}, {"SourceHeader", "-1"},
                 {"TxtStartRow", "1"}, {"SourceEncodingName", "Auto Detect"}, {"MapColumns", "0"},
                 {"LoadType", "Replace"}, {"ErrorsToAllow", "0"}},
                more);
}

struct Fixture {
  TempDir dir;
  std::string db = testsupport::UniqueName("foldernames");
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string Log() const { return Path("run.log"); }
  apptest::RunResult Run(const Keys& keys, const testsupport::ServerInfo& server) {
    WriteFile(dir / "each.mla", apptest::SessionText(keys, &server, db));
    return apptest::RunExe({"session=" + Path("each.mla"), "logfile=" + Log()}, dir.path());
  }
};

#define REQUIRE_EXE() \
  if (!fs::exists(apptest::ExePath())) FAIL() << "the executable " << apptest::ExePath() << " is not built"

// Files in the data folder whose name ends in "_bad.txt" (bad-rows files).
std::vector<std::string> BadRowFiles(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, "_bad.txt") == 0) found.push_back(name);
  }
  return found;
}

}  // namespace

// DATA.csv and data.csv are two files: each is read once, as itself, into
// its own collection, and both are moved afterwards.
TEST(FolderNamesRun, FilesWhoseNamesDifferOnlyInCaseAreTwoFiles) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "in" / "DATA.csv", "id,who\n1,UPPER\n2,UPPER\n");
  WriteFile(f.dir / "in" / "data.csv", "id,who\n7,lower\n");
  fs::create_directories(f.dir / "done");
  const Keys keys = EachFileKeys(f.Path("in"), "*.csv",
                                 {{"SelectedFiles", "DATA.csv,data.csv"},
                                  {"CollectionMaps", "-1#DATA.csv#To Be Created|-1#data.csv#To Be Created"},
                                  {"MoveFiles", "1"},
                                  {"MoveToFolder", f.Path("done")}});
  const auto r = f.Run(keys, server);
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_EQ(r.status, 0) << r.errors << log;
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "DATA"), (std::vector<std::string>{"id=1\twho=UPPER", "id=2\twho=UPPER"}));
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "data"), (std::vector<std::string>{"id=7\twho=lower"}));
  EXPECT_EQ(apptest::ReadText(f.dir / "done" / "DATA.csv"), "id,who\n1,UPPER\n2,UPPER\n");
  EXPECT_EQ(apptest::ReadText(f.dir / "done" / "data.csv"), "id,who\n7,lower\n");
  EXPECT_EQ(log.find("Can not move"), std::string::npos) << log;
  apptest::DropDatabase(server, f.db);
}

// A file whose collection name the server refuses fails with the run's
// failure lines and a message naming the file, the name and the reason;
// nothing of it is made (no bad-rows file), and the folder's other file is
// imported.
TEST(FolderNamesRun, ACollectionNameTheServerRefusesIsSaid) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  const std::string longName(240, 'n');
  struct Case {
    std::string File;
    std::string Collection;
    std::string Reason;
  } cases[] = {
      {"a$b.csv", "a$b", "it holds a \"$\""},
      {longName + ".csv", longName, "it is longer than the server allows (235 characters at most)"},
      {".csv", "", "it is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File.substr(0, 20));
    Fixture f;
    WriteFile(f.dir / "in" / c.File, "id,v\n1,x\n");
    WriteFile(f.dir / "in" / "ok.csv", "id,v\n2,y\n");
    const Keys keys = EachFileKeys(f.Path("in"), "*.csv",
                                   {{"SelectedFiles", c.File + ",ok.csv"},
                                    {"CollectionMaps", "-1#" + c.File + "#To Be Created|-1#ok.csv#To Be Created"}});
    const auto r = f.Run(keys, server);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 2) << r.errors << log;
    EXPECT_NE(log.find("ConvertSessionExecutor.Convert ConvertSession.ConfigOne("), std::string::npos) << log;
    const std::string message = "The file \"" + f.Path("in/" + c.File) + "\" goes to the collection \"" +
                                c.Collection + "\", a name the server refuses: " + c.Reason + ".";
    EXPECT_NE(log.find(message), std::string::npos) << message << "\n" << log;
    EXPECT_EQ(log.find("MongoLink.Query"), std::string::npos) << log;
    EXPECT_EQ(BadRowFiles(f.dir / "in"), std::vector<std::string>{});
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "ok"), (std::vector<std::string>{"id=2\tv=y"}));
    apptest::DropDatabase(server, f.db);
  }
}

// A folder of exports run many-to-many with the data item saved from an
// earlier night: a file that holds no records stores nothing, the log says
// so, and the run ends with status 0.
TEST(FolderNamesRun, AnExportThatHoldsNoRecordsStoresNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  struct Case {
    const char* SourceType;
    const char* DataItem;
    const char* Filter;
    const char* Full;   // full.*: one record
    const char* Empty;  // empty.*: none
  } cases[] = {
      {"JsonSet", "{}|data", "*.json", "{\"data\": [{\"id\": 1}]}", "{\"data\": []}"},
      {"JsonSet", "[]", "*.json", "[{\"id\": 1}]", "[]"},
      {"XmlSet", "<r>|<row>", "*.xml", "<r><row><id>1</id></row></r>", "<r/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.SourceType) + " " + c.Empty);
    Fixture f;
    const std::string ext = std::string(c.Filter).substr(1);
    WriteFile(f.dir / "in" / ("full" + ext), c.Full);
    WriteFile(f.dir / "in" / ("empty" + ext), c.Empty);
    const Keys keys = {{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", c.SourceType},
                       {"DestType", "MongoCollectionSet"}, {"DataFolder", f.Path("in")}, {"Filter", c.Filter},
                       {"Recursive", "0"}, {"DataItem", c.DataItem}, {"Sublevel", "2"}, {"MapColumns", "0"},
                       {"LoadType", "Replace"}, {"ErrorsToAllow", "0"}, {"SelectedFiles", "full" + ext + ",empty" + ext},
                       {"CollectionMaps", "-1#full" + ext + "#To Be Created|-1#empty" + ext + "#To Be Created"}};
    const auto r = f.Run(keys, server);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 0) << r.errors << log;
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "full"), (std::vector<std::string>{"id=1"}));
    EXPECT_EQ(apptest::CountDocs(server, f.db, "empty"), 0) << log;
    EXPECT_NE(log.find("File \"" + f.Path("in/empty" + ext) + "\" holds no records"), std::string::npos) << log;
    apptest::DropDatabase(server, f.db);
  }
}

// a.csv and a.txt both ask for a new collection named after them: both are
// imported into "a", and the log says that they share it.
TEST(FolderNamesRun, FilesThatGoToOneNewCollectionAreSaid) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "in" / "a.csv", "id,v\n1,csv\n");
  WriteFile(f.dir / "in" / "a.txt", "id,v\n2,txt\n");
  WriteFile(f.dir / "in" / "b.csv", "id,v\n3,b\n");
  const Keys keys = EachFileKeys(
      f.Path("in"), "*.*",
      {{"LoadType", "Append"},
       {"SelectedFiles", "a.csv,a.txt,b.csv"},
       {"CollectionMaps", "-1#a.csv#To Be Created|-1#a.txt#To Be Created|-1#b.csv#To Be Created"}});
  const auto r = f.Run(keys, server);
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_EQ(r.status, 0) << r.errors << log;
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "a"), (std::vector<std::string>{"id=1\tv=csv", "id=2\tv=txt"}));
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "b"), (std::vector<std::string>{"id=3\tv=b"}));
  EXPECT_NE(log.find("The files \"a.csv\" and \"a.txt\" go to one collection \"a\"."), std::string::npos) << log;
  EXPECT_EQ(log.find("b.csv\" go to one"), std::string::npos) << log;
  apptest::DropDatabase(server, f.db);
}

namespace {

// Workbooks whose cells are inline texts and numbers, made with the XLSX
// fixture kit: argv holds the file, then the rows, each as its cells joined
// by ","; "@Name" begins a sheet of that name (else the one sheet "Data").
const char* kBookScript = R"(
import sys
sys.path.insert(0, sys.argv[1])
import make_xlsx_fixtures as kit
def cell(ref, value):
    if value.lstrip("-").isdigit():
        return '<c r="%s"><v>%s</v></c>' % (ref, value)
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, value)
sheets = []
for arg in sys.argv[3:]:
    if arg.startswith("@"):
        sheets.append((arg[1:], []))
        continue
    if not sheets:
        sheets.append(("Data", []))
    sheets[-1][1].append(arg)
def sheet_xml(lines):
    rows = ""
    for r, line in enumerate(lines, start=1):
        rows += '<row r="%d">%s</row>' % (r, "".join(cell("%s%d" % ("ABCDEFGH"[c], r), v)
                                                    for c, v in enumerate(line.split(","))))
    return kit.worksheet(rows)
with open(sys.argv[2], "wb") as f:
    f.write(kit.with_zipfile(kit.workbook_with([(name, sheet_xml(lines)) for name, lines in sheets])))
)";

void WriteBook(const fs::path& file, const std::vector<std::string>& rows) {
  const fs::path script = file.parent_path() / "make_book.py.txt";
  WriteFile(script, kBookScript);
  std::string command = "python3 '" + script.string() + "' '" +
                        (testsupport::SourceDir() / "tests" / "xlsx" / "fixtures").string() + "' '" + file.string() +
                        "'";
  for (const std::string& row : rows) command += " '" + row + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove(script);
}

}  // namespace

// Files of one folder into one collection, and a saved session over
// tomorrow's file: every column is found by its source name wherever the
// file puts it. A file that lists the columns in another order stores each
// value under its own name; one that lacks a column stores it empty; one
// with a column the session does not know stores it under its own name and
// the log says so for that file; a column the session leaves out stays out;
// a header that ends with a delimiter names its last column "field" + its
// number, and files without it store no such field. Sessions saved without
// source names take the first file's names; over like files nothing
// changes. Every row is stored, exit 0. Read back with pymongo.
TEST(FolderNamesRun, EachColumnIsFoundByItsName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  using Files = std::vector<std::pair<std::string, std::string>>;
  const Keys csvSet = {{"SourceType", "CsvSet"}, {"Filter", "*.csv"}, {"SourceDelimiter", ","},
                       {"SourceQuotedBy", "\""}, {"SourceHeader", "-1"}, {"TxtStartRow", "1"},
                       {"SourceEncodingName", "Auto Detect"}};
  const Keys csvSetWithoutHeader = {{"SourceType", "CsvSet"}, {"Filter", "*.csv"}, {"SourceDelimiter", ","},
                                    {"SourceQuotedBy", "\""}, {"SourceHeader", "0"}, {"TxtStartRow", "1"},
                                    {"SourceEncodingName", "Auto Detect"}};
  const Keys jsonSet = {{"SourceType", "JsonSet"}, {"Filter", "*.json"}, {"DataItem", "[]"}, {"Sublevel", "2"}};
  const Keys xmlSet = {{"SourceType", "XmlSet"}, {"Filter", "*.xml"}, {"DataItem", "<rows>|<r>"}, {"Sublevel", "1"}};
  const Keys excelSet = {{"SourceType", "ExcelSet"}, {"Filter", "*.xlsx"}, {"Sheet", "Data"}, {"Header", "-1"}};
  const Keys csvOne = {{"SourceType", "Csv"}, {"SourceDelimiter", ","}, {"SourceQuotedBy", "\""},
                       {"SourceHeader", "-1"}, {"TxtStartRow", "1"}, {"SourceEncodingName", "Auto Detect"}};
  const Keys jsonOne = {{"SourceType", "Json"}, {"DataItem", "[]"}, {"Sublevel", "2"}};
  const auto newColumns = [](int fields, int columns, const std::string& names) {
    return std::to_string(fields) + " field names are set for " + std::to_string(columns) +
           " columns: the further columns are stored under their own names " + names + ".";
  };
  struct Case {
    const char* Name;
    bool Folder;  // many files into one collection; else the one file "a"
    Keys Source;
    Files Content;  // by file name, in the order of the run
    Keys Session;   // DestFields, and Columns, SourceFields, ... as saved
    std::vector<std::string> Docs;
    std::vector<std::string> LogLines;  // each said as often as listed
  } cases[] = {
      {"CSV, the second file in another order", true, csvSet,
       {{"a.csv", "id,name\n1,Ann\n"}, {"b.csv", "name,id\nBob,2\n"}}, {{"DestFields", "id|name"}},
       {"id=1\tname=Ann", "id=2\tname=Bob"}, {}},
      {"CSV, the second file with fewer columns", true, csvSet,
       {{"a.csv", "id,v,w\n1,a,b\n"}, {"b.csv", "id,v\n2,c\n3,d\n"}}, {{"DestFields", "id|v|w"}},
       {"id=1\tv=a\tw=b", "id=2\tv=c\tw=", "id=3\tv=d\tw="}, {}},
      {"CSV, the second file with more columns", true, csvSet,
       {{"a.csv", "id,v\n1,a\n"}, {"b.csv", "id,extra,v\n2,x,c\n"}, {"c.csv", "v,extra,id\nd,y,3\n"}},
       {{"DestFields", "id|v"}},
       {"id=1\tv=a", "id=2\tv=c\textra=x", "id=3\tv=d\textra=y"},
       {newColumns(2, 3, "\"extra\""), newColumns(2, 3, "\"extra\"")}},
      {"CSV, the first header ends with a delimiter", true, csvSet,
       {{"a.csv", "id,v,\n1,a,note\n2,b,\n"}, {"b.csv", "v,id\nc,3\n"}}, {{"DestFields", "id|v"}},
       {"id=1\tv=a\tfield3=note", "id=2\tv=b", "id=3\tv=c"}, {newColumns(2, 3, "\"field3\"")}},
      {"CSV, the second header ends with a delimiter", true, csvSet,
       {{"a.csv", "id,v\n1,a\n"}, {"b.csv", "id,v,\n2,b,note\n3,c,\n"}}, {{"DestFields", "id|v"}},
       {"id=1\tv=a", "id=2\tv=b\tfield3=note", "id=3\tv=c"}, {newColumns(2, 3, "\"field3\"")}},
      {"CSV, a column the session leaves out stays out", true, csvSet,
       {{"a.csv", "id,secret,v\n1,s,a\n"}, {"b.csv", "v,secret,id,extra\nb,t,2,x\n"}},
       {{"DestFields", "id|v"}, {"Columns", "1|3"}, {"MapColumns", "1"}},
       {"id=1\tv=a", "id=2\tv=b\textra=x"}, {newColumns(2, 3, "\"extra\"")}},
      {"CSV, saved with source names, the first file in another order", true, csvSet,
       {{"a.csv", "name,id\nAnn,1\n"}, {"b.csv", "id,name\n2,Bob\n"}},
       {{"DestFields", "id|name"}, {"Columns", "1|2"}, {"MapColumns", "1"}, {"SourceFields", "id|name"}},
       {"id=1\tname=Ann", "id=2\tname=Bob"}, {}},
      {"CSV without a header line, the later file shorter: its missing field is left out", true,
       csvSetWithoutHeader, {{"a.csv", "1,a,b\n"}, {"b.csv", "2,x\n"}}, {{"DestFields", "id|v|w"}},
       {"id=1\tv=a\tw=b", "id=2\tv=x"}, {}},
      {"CSV, like files saved without source names", true, csvSet,
       {{"a.csv", "id,v\n1,a\n"}, {"b.csv", "id,v\n2,b\n"}}, {{"DestFields", "id|v"}},
       {"id=1\tv=a", "id=2\tv=b"}, {}},
      {"JSON, members in another order, fewer and more", true, jsonSet,
       {{"a.json", "[{\"id\": 1, \"v\": \"a\", \"w\": true}]"},
        {"b.json", "[{\"v\": \"b\", \"id\": 2}]"},
        {"c.json", "[{\"w\": false, \"extra\": 7, \"id\": 3, \"v\": \"c\"}]"}},
       {{"DestFields", "id|v|w"}},
       {"id=1\tv=a\tw=True", "id=2\tv=b\tw=", "id=3\tv=c\tw=False\textra=7"}, {newColumns(3, 4, "\"extra\"")}},
      {"XML, elements in another order, fewer and more", true, xmlSet,
       {{"a.xml", "<rows><r><id>1</id><v>a</v><w>x</w></r></rows>"},
        {"b.xml", "<rows><r><v>b</v><id>2</id></r></rows>"},
        {"c.xml", "<rows><r><extra>e</extra><w>z</w><v>c</v><id>3</id></r></rows>"}},
       {{"DestFields", "id|v|w"}},
       {"id=1\tv=a\tw=x", "id=2\tv=b\tw=", "id=3\tv=c\tw=z\textra=e"}, {newColumns(3, 4, "\"extra\"")}},
      {"Excel, header rows in another order", true, excelSet,
       {{"a.xlsx", "id,city|1,Oslo"}, {"b.xlsx", "city,id|Lima,2"}}, {{"DestFields", "id|city"}},
       {"id=1\tcity=Oslo", "id=2\tcity=Lima"}, {}},
      {"JSON saved with source names, tomorrow's members in another order", false, jsonOne,
       {{"a.json", "[{\"v\": \"x\", \"id\": 9}]"}},
       {{"DestFields", "id|v"}, {"Columns", "1|2"}, {"MapColumns", "1"}, {"SourceFields", "id|v"}},
       {"id=9\tv=x"}, {}},
      {"CSV saved with source names, tomorrow's header in another order", false, csvOne,
       {{"a.csv", "v,id\nx,9\n"}},
       {{"DestFields", "id|v"}, {"Columns", "1|2"}, {"MapColumns", "1"}, {"SourceFields", "id|v"}},
       {"id=9\tv=x"}, {}},
      {"CSV saved with source names under other field names", false, csvOne,
       {{"a.csv", "b,a\n2,1\n"}},
       {{"DestFields", "x|y"}, {"Columns", "1|2"}, {"MapColumns", "1"}, {"SourceFields", "a|b"}},
       {"x=1\ty=2"}, {}},
      {"CSV saved with source names, a new column and one left out", false, csvOne,
       {{"a.csv", "c,b,secret,a\n3,2,s,1\n"}},
       {{"DestFields", "x|y"}, {"Columns", "1|2"}, {"MapColumns", "1"}, {"SourceFields", "a|b"},
        {"ExcludedSourceFields", "secret"}},
       {"x=1\ty=2\tc=3"}, {newColumns(2, 3, "\"c\"")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    std::string files;
    for (const auto& [name, text] : c.Content) {
      if (name.ends_with(".xlsx")) {
        std::vector<std::string> rows;
        for (size_t at = 0; at <= text.size();) {
          const size_t bar = std::min(text.find('|', at), text.size());
          rows.push_back(text.substr(at, bar - at));
          at = bar + 1;
        }
        WriteBook(f.dir / "in" / name, rows);
      } else {
        WriteFile(f.dir / "in" / name, text);
      }
    }
    Keys keys = c.Folder ? Keys{{"ConvertType", "FileSetToMongoCollection"}, {"DestType", "MongoCollection"},
                                {"DataFolder", f.Path("in")}, {"Recursive", "0"}}
                         : Keys{{"ConvertType", "FileToMongoCollection"}, {"DestType", "MongoCollection"},
                                {"SourceFile", f.Path("in/" + c.Content.front().first)}};
    keys = Concat(Concat(keys, c.Source), {{"Collection", "c"}, {"LoadType", "Replace"}, {"ErrorsToAllow", "0"}});
    keys = Concat(keys, c.Session);
    const auto r = f.Run(keys, server);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 0) << r.errors << log;
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "c"), c.Docs) << log;
    EXPECT_EQ(log.find("Unsupported"), std::string::npos) << log;
    for (const std::string& line : c.LogLines) {
      size_t count = 0;
      for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
      size_t expected = 0;
      for (const std::string& other : c.LogLines) expected += other == line;
      EXPECT_EQ(count, expected) << line << "\n" << log;
    }
    if (c.LogLines.empty()) EXPECT_EQ(log.find(" field names are set for "), std::string::npos) << log;
    apptest::DropDatabase(server, f.db);
  }
}

namespace {

// The keys with those of `more` set (replaced where present, else added).
Keys With(Keys keys, const Keys& more) {
  for (const auto& [key, value] : more) {
    auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& kv) { return kv.first == key; });
    if (at == keys.end()) keys.emplace_back(key, value);
    else at->second = value;
  }
  return keys;
}

const Keys kCsvSet = {{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "CsvSet"},
                      {"DestType", "MongoCollection"}, {"Recursive", "0"}, {"SourceDelimiter", ","},
                      {"SourceQuotedBy", "\""}, {"SourceHeader", "-1"}, {"TxtStartRow", "1"},
                      {"SourceEncodingName", "Auto Detect"}, {"Collection", "c"}, {"LoadType", "Replace"},
                      {"ErrorsToAllow", "0"}};

}  // namespace

// A session whose header box is ticked, run on a file without its header
// line (or any file that names none of the session's columns): the file
// fails with both name lists said, nothing of it is stored, exit 2; the
// folder's other files are imported by name.
TEST(FolderNamesRun, AFileThatNamesNoneOfTheSessionsColumnsFails) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  using Files = std::vector<std::pair<std::string, std::string>>;
  const Keys named = {{"DestFields", "id|name|city"}, {"SourceFields", "id|name|city"}, {"Columns", "1|2|3"},
                      {"MapColumns", "1"}};
  const std::string refused = "\" has none of the session's columns: its columns are named \"3\", \"Cy\", "
                              "\"Paris\", the session's \"id\", \"name\", \"city\". Nothing of it was imported.";
  struct Case {
    const char* Name;
    bool Folder;
    Files Content;
    Keys Session;
    std::vector<std::string> Docs;
    std::string Refused;  // the file that fails
  } cases[] = {
      {"a folder with source names", true,
       {{"a.csv", "id,name,city\n1,Ann,Oslo\n"}, {"b.csv", "3,Cy,Paris\n4,Di,Lyon\n"},
        {"c.csv", "city,id,name\nRome,5,Ed\n"}},
       named, {"id=1\tname=Ann\tcity=Oslo", "id=5\tname=Ed\tcity=Rome"}, "b.csv"},
      {"a folder saved without source names", true,
       {{"a.csv", "id,name,city\n1,Ann,Oslo\n"}, {"b.csv", "3,Cy,Paris\n4,Di,Lyon\n"}},
       {{"DestFields", "id|name|city"}}, {"id=1\tname=Ann\tcity=Oslo"}, "b.csv"},
      {"one file", false, {{"b.csv", "3,Cy,Paris\n4,Di,Lyon\n"}}, named, {}, "b.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    for (const auto& [name, text] : c.Content) WriteFile(f.dir / "in" / name, text);
    Keys keys = c.Folder ? With(kCsvSet, {{"DataFolder", f.Path("in")}, {"Filter", "*.csv"}})
                         : With(kCsvSet, {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"},
                                          {"SourceFile", f.Path("in/" + c.Content.front().first)}});
    const auto r = f.Run(With(keys, c.Session), server);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 2) << r.errors << log;
    const std::string message = "The file \"" + f.Path("in/" + c.Refused) + refused;
    EXPECT_NE(log.find(message), std::string::npos) << message << "\n" << log;
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "c"), c.Docs) << log;
    apptest::DropDatabase(server, f.db);
  }
}

// A session edited by hand so that its source names and destination fields
// differ in number is refused before anything runs: both keys and their
// counts said, exit 1, nothing written.
TEST(FolderNamesRun, ASessionWhoseFieldListsDifferInLengthIsRefused) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  struct Case {
    const char* SourceFields;
    const char* Columns;
    const char* DestFields;
    int Sources, Fields;
  } cases[] = {
      {"id|name", "1|2", "id|name|city", 2, 3},
      {"id|name|zip|city", "1|2|3|4", "id|name|city", 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.SourceFields);
    for (bool folder : {false, true}) {
      Fixture f;
      WriteFile(f.dir / "in" / "a.csv", "id,name,zip,city\n1,Ann,0150,Oslo\n");
      Keys keys = With(kCsvSet, {{"SourceFields", c.SourceFields}, {"Columns", c.Columns},
                                 {"DestFields", c.DestFields}, {"MapColumns", "1"}});
      keys = folder ? With(keys, {{"DataFolder", f.Path("in")}, {"Filter", "*.csv"}})
                    : With(keys, {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"},
                                  {"SourceFile", f.Path("in/a.csv")}});
      const auto r = f.Run(keys, server);
      const std::string log = apptest::ReadText(f.Log());
      EXPECT_EQ(r.status, 1) << r.errors << log;
      const std::string message = "can not be opened: the key \"SourceFields\" in [";
      const std::string counts = "] holds " + std::to_string(c.Sources) + " names and the key \"DestFields\" holds " +
                                 std::to_string(c.Fields) + " names; both must hold one name per field.";
      EXPECT_NE(log.find(message), std::string::npos) << log;
      EXPECT_NE(log.find(counts), std::string::npos) << log;
      EXPECT_EQ(apptest::CountDocs(server, f.db, "c"), 0) << log;
      apptest::DropDatabase(server, f.db);
    }
  }
}

// A folder run that finds no file says so, naming the folder and the
// filter; it is no failure (exit 0): a folder emptied by the last night's
// moves is an ordinary night.
TEST(FolderNamesRun, AFolderWithoutAMatchingFileIsSaid) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  for (const char* recursive : {"0", "1"}) {
    SCOPED_TRACE(recursive);
    Fixture f;
    WriteFile(f.dir / "in" / "data.csv", "id\n1\n");
    WriteFile(f.dir / "in" / "X1.CSV", "id\n2\n");
    const Keys keys = With(kCsvSet, {{"DataFolder", f.Path("in")}, {"Filter", "*.Csv"}, {"DestFields", "id"},
                                      {"Recursive", recursive}});
    const auto r = f.Run(keys, server);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 0) << r.errors << log;
    const std::string line = "No file in the folder \"" + f.Path("in") + "\"" +
                             (std::string(recursive) == "1" ? " or its sub-folders" : "") +
                             " matches the filter \"*.Csv\": nothing was imported.";
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_LT(log.find("Start Convert"), log.find(line)) << log;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "c"), 0) << log;
    apptest::DropDatabase(server, f.db);
  }
}

// "All" over a workbook whose sheets list their columns in another order,
// lack one or add one: each sheet's values go under their own names, the
// log names what a sheet lacks or adds; exit 0. Names that differ only by a
// blank or by letter case are told apart by their exact names. A later sheet
// without its header line (sharing no name with the first sheet) is not
// read: named with both name lists, the other sheets imported, exit 2. Read
// back with pymongo.
TEST(FolderNamesRun, AllSheetsFindEachColumnByItsName) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  struct Case {
    const char* Name;
    std::vector<std::string> Book;  // as WriteBook takes it
    std::vector<std::string> Docs;
    std::vector<std::string> LogLines;
    const char* DestFields = "id|name";
    int Status = 0;
  } cases[] = {
      {"names differing by a blank, swapped", {"@Jan", "id,a b,ab", "1,x1,y1", "@Feb", "id,ab,a b", "2,y2,x2"},
       {"id=1\ta b=x1\tab=y1", "id=2\ta b=x2\tab=y2"}, {}, "id|a b|ab"},
      {"names differing by letter case, swapped", {"@Jan", "id,Name,name", "1,N1,n1", "@Feb", "name,id,Name", "n2,2,N2"},
       {"id=1\tName=N1\tname=n1", "id=2\tName=N2\tname=n2"}, {}, "id|Name|name"},
      {"a later sheet without its header line",
       {"@Jan", "id,name,qty", "1,Ann,10", "@NoHdr", "6,Fa,60", "7,Gu,70", "@Mar", "qty,id,name", "30,3,Cy"},
       {"id=1\tname=Ann\tqty=10", "id=3\tname=Cy\tqty=30"},
       {"Sheet \"NoHdr\" of \"BOOK\" has none of the columns of the first sheet \"Jan\": its columns are named "
        "\"6\", \"Fa\", \"60\", the first sheet's \"id\", \"name\", \"qty\". Nothing of it was imported (2 rows).",
        "2 records held values that were not imported"},
       "id|name|qty", 2},
      {"another order", {"@Jan", "id,name", "1,Ann", "@Feb", "name,id", "Bob,2"},
       {"id=1\tname=Ann", "id=2\tname=Bob"}, {}},
      {"a column lacking and one added", {"@Jan", "id,name", "1,Ann", "@Feb", "note,id", "hi,2"},
       {"id=1\tname=Ann\tnote=", "id=2\tname=\tnote=hi"},
       {"Sheet \"Feb\" lacks columns of the first sheet \"Jan\": \"name\"; they are read as empty values.",
        "Sheet \"Feb\" has columns that the first sheet \"Jan\" lacks: \"note\"; they are stored under their own "
        "names."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    fs::create_directories(f.dir / "in");
    WriteBook(f.dir / "in" / "months.xlsx", c.Book);
    const Keys keys = {{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Excel"},
                       {"DestType", "MongoCollection"}, {"SourceFile", f.Path("in/months.xlsx")},
                       {"Sheet", "ALL"}, {"Header", "-1"}, {"Collection", "c"}, {"LoadType", "Replace"},
                       {"ErrorsToAllow", "0"}, {"DestFields", c.DestFields}};
    const auto r = f.Run(keys, server);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, c.Status) << r.errors << log;
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "c"), c.Docs) << log;
    EXPECT_EQ(log.find("names its columns"), std::string::npos) << log;
    for (std::string line : c.LogLines) {
      if (const size_t at = line.find("BOOK"); at != std::string::npos) line.replace(at, 4, f.Path("in/months.xlsx"));
      EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    apptest::DropDatabase(server, f.db);
  }
}
