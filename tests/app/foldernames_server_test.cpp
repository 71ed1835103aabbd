// Folder runs of many files into many collections, from a saved session run
// by the executable, over the names files really have: names that differ
// only in letter case, names the server refuses as collections, and files
// that go to one collection. Read back with pymongo.
#include <gtest/gtest.h>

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
