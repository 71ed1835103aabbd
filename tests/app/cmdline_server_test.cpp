// The executable run from the command line against the local server: the
// three import modes, load types, logon choices, failures and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ImportRun.h"
#include "LocalHttpServer.h"
#include "helpers/AppTestHelpers.h"
#include "mongo/UMongoConnection.h"
#include "sources/UTxtReadParser.h"
#include "sources/UTxtSourceOptions.h"
#include "ui/mongo/model/UFieldsMapText.h"
#include "ui/mongo/model/UMongoCollectionDestOptions.h"
#include "ui/mongo/model/UMongoCollectionItemMapDestColumnOptions.h"
#include "ui/source/model/UFileItemMapSourceColumnOptions.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using apptest::Keys;
using apptest::RunExe;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* OrdersCsv =
    "order_id,customer,zip,amount,ordered_on\n"
    "1,Ann,00501,10.5,2024-01-15\n"
    "2,\"Bo, Jr.\",02134,7.25,2024-01-16\n"
    "3,Cy,10001,3,2024-01-17\n";

const char* OrdersFields = "order_id|customer|zip|amount|ordered_on";

Keys Concat(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Keys OneToOne(const std::string& csv, const std::string& collection, const std::string& loadType,
              const std::string& fields = OrdersFields) {
  return Concat({{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"}, {"DestType", "MongoCollection"}},
                Concat(apptest::CsvSourceKeys(csv), {{"Collection", collection},
                                                     {"LoadType", loadType},
                                                     {"DestFields", fields},
                                                     {"ErrorsToAllow", "0"}}));
}

struct Fixture {
  TempDir dir;
  std::string db = testsupport::UniqueName("cmdline");
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  std::string Log() const { return Path("run.log"); }
  apptest::RunResult Run(const std::string& session, std::vector<std::string> extra = {}) {
    std::vector<std::string> params = {"session=" + session, "logfile=" + Log()};
    params.insert(params.end(), extra.begin(), extra.end());
    return RunExe(params, dir.path());
  }
};

bool ExeBuilt() { return fs::exists(apptest::ExePath()); }

#define REQUIRE_EXE() \
  if (!ExeBuilt()) FAIL() << "the executable " << apptest::ExePath() << " is not built"

}  // namespace

TEST(CmdLineRun, ImportsEachModeFromASessionFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  const std::string folder = f.Path("stations");
  WriteFile(f.dir / "stations" / "north.tsv", "station\ttemp\nnorth\t4.5\nnorth\t3.9\n");
  WriteFile(f.dir / "stations" / "south.txt", "station\ttemp\nsouth\t12.1\n");

  // One file into one collection.
  WriteFile(f.dir / "one.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "orders", "Replace"), &server, f.db));
  auto r = f.Run(f.Path("one.mlf"));
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
  EXPECT_EQ(apptest::CountDocs(server, f.db, "orders"), 3);
  // Typed values: numbers, a text with leading zeros, dates.
  EXPECT_EQ(apptest::CountDocs(server, f.db, "orders", "{ \"order_id\" : 2, \"zip\" : \"02134\" }"), 1);
  EXPECT_EQ(apptest::CountDocs(server, f.db, "orders", "{ \"ordered_on\" : { \"$type\" : \"date\" } }"), 3);
  EXPECT_NE(apptest::ReadText(f.Log()).find("[info]\t" + f.Path("one.mlf")), std::string::npos);

  // A folder into one collection.
  Keys many = Concat({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "TxtSet"},
                      {"DestType", "MongoCollection"}},
                     Concat(apptest::TsvSetKeys(folder),
                            {{"Collection", "readings"}, {"LoadType", "Replace"}, {"DestFields", "station|temp"}}));
  WriteFile(f.dir / "many.mlm", apptest::SessionText(many, &server, f.db));
  for (int run = 0; run < 2; ++run) {  // "Replace" drops the collection before the first file only
    r = f.Run(f.Path("many.mlm"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::CountDocs(server, f.db, "readings"), 3);
  }

  // The same folder into one collection per file.
  Keys each = Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "TxtSet"},
                      {"DestType", "MongoCollectionSet"}},
                     Concat(apptest::TsvSetKeys(folder),
                            {{"LoadType", "Replace"},
                             {"SelectedFiles", "north.tsv,south.txt"},
                             {"CollectionMaps", "-1#north.tsv#To Be Created|-1#south.txt#To Be Created"}}));
  WriteFile(f.dir / "each.mla", apptest::SessionText(each, &server, f.db));
  for (int run = 0; run < 2; ++run) {  // a second run finds the collections made by the first
    r = f.Run(f.Path("each.mla"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::CountDocs(server, f.db, "north"), 2);
    EXPECT_EQ(apptest::CountDocs(server, f.db, "south"), 1);
  }
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, ReplaceKeepsOneCopyAndAppendAddsOne) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  struct Case {
    const char* LoadType;
    int64_t AfterTwoRuns;
  } cases[] = {{"Replace", 3}, {"Append", 6}};
  for (const Case& c : cases) {
    const std::string coll = std::string("orders_") + c.LoadType;
    WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), coll, c.LoadType), &server, f.db));
    for (int run = 0; run < 2; ++run) EXPECT_EQ(f.Run(f.Path("s.mlf")).status, 0) << c.LoadType;
    EXPECT_EQ(apptest::CountDocs(server, f.db, coll), c.AfterTwoRuns) << c.LoadType;
  }
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, ManyToManyReplaceIntoOneCollectionKeepsBothFiles) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "in" / "a.tsv", "k\tv\na\t1\na\t2\n");
  WriteFile(f.dir / "in" / "b.tsv", "k\tv\nb\t3\n");
  Keys each = Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "TsvSet"},
                      {"DestType", "MongoCollectionSet"}},
                     Concat(apptest::TsvSetKeys(f.Path("in")),
                            {{"LoadType", "Replace"},
                             {"SelectedFiles", "a.tsv,b.tsv"},
                             {"CollectionMaps", "-1#a.tsv#merged|-1#b.tsv#merged"}}));
  WriteFile(f.dir / "each.mla", apptest::SessionText(each, &server, f.db));
  for (int run = 0; run < 2; ++run) {
    auto r = f.Run(f.Path("each.mla"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::CountDocs(server, f.db, "merged"), 3) << "run " << run;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "merged", "{ \"k\" : \"b\" }"), 1);
  }
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, ManyToManyReplaceDropsOnceForTheFirstItemThatWrites) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  // The second run of a session whose two files go to one collection: the
  // first file fails, before or after it starts writing.
  struct Case {
    const char* What;
    void (*Change)(const fs::path& a);  // the first file
    Keys Extra;                          // keys added to the session
    int64_t Docs;                        // documents afterwards
    int64_t FromA;                       // of them from the first file
  } cases[] = {
      {"the first file was removed", [](const fs::path& a) { fs::remove(a); }, {}, 3, 0},
      {"the first file is empty", [](const fs::path& a) { WriteFile(a, ""); }, {}, 3, 0},
      {"the log file is the first file", [](const fs::path&) {}, {{"LogFile", "in/a.tsv"}}, 3, 0},
      {"the first file has fewer rows than are skipped", [](const fs::path&) {},
       {{"LoadRowsType", "Part"}, {"SkipRows", "2"}, {"LoadRows", "100"}}, 1, 0},
      // It dropped the collection and wrote its first row: the second file
      // appends to that.
      {"a row of the first file fails",
       [](const fs::path& a) { WriteFile(a, "k\tv\na\t1\na\tNumberInt(x)\n"); }, {}, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fixture f;
    WriteFile(f.dir / "in" / "a.tsv", "k\tv\na\t1\na\t2\n");
    WriteFile(f.dir / "in" / "b.tsv", "k\tv\nb\t3\n");
    Keys each = Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "TsvSet"},
                        {"DestType", "MongoCollectionSet"}},
                       Concat(apptest::TsvSetKeys(f.Path("in")),
                              {{"LoadType", "Replace"},
                               {"SelectedFiles", "a.tsv,b.tsv"},
                               {"CollectionMaps", "-1#a.tsv#merged|-1#b.tsv#merged"},
                               {"ErrorsToAllow", "0"}}));
    WriteFile(f.dir / "each.mla", apptest::SessionText(each, &server, f.db));
    auto r = f.Run(f.Path("each.mla"));
    ASSERT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    ASSERT_EQ(apptest::CountDocs(server, f.db, "merged"), 3);

    c.Change(f.dir / "in" / "a.tsv");
    WriteFile(f.dir / "in" / "b.tsv", "k\tv\nb\t4\nb\t5\nb\t6\n");
    WriteFile(f.dir / "each.mla", apptest::SessionText(Concat(each, c.Extra), &server, f.db));
    r = f.Run(f.Path("each.mla"));
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 2) << r.errors << log;
    // Nothing of the first run is left.
    EXPECT_EQ(apptest::CountDocs(server, f.db, "merged"), c.Docs) << log;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "merged", "{ \"k\" : \"a\" }"), c.FromA) << log;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "merged", "{ \"v\" : 3 }"), 0) << log;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "merged", "{ \"v\" : 6 }"), 1) << log;
    apptest::DropDatabase(server, f.db);
  }
}

TEST(CmdLineRun, AFolderRunMovesOnlyTheFilesThatSucceeded) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "in" / "good.tsv", "k\tn\na\tNumberInt(1)\n");
  WriteFile(f.dir / "in" / "bad.tsv", "k\tn\nb\tNumberInt(x)\n");
  fs::create_directories(f.dir / "done");
  Keys many = Concat({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "TsvSet"},
                      {"DestType", "MongoCollection"}},
                     Concat(apptest::TsvSetKeys(f.Path("in")),
                            {{"MoveFiles", "1"},
                             {"MoveToFolder", f.Path("done")},
                             {"Collection", "moved"},
                             {"LoadType", "Replace"},
                             {"DestFields", "k|n"}}));
  for (auto& key : many)
    if (key.first == "Filter") key.second = "*.tsv";
  WriteFile(f.dir / "many.mlm", apptest::SessionText(many, &server, f.db));
  auto r = f.Run(f.Path("many.mlm"));
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_EQ(apptest::CountDocs(server, f.db, "moved"), 1);
  EXPECT_TRUE(fs::exists(f.dir / "done" / "good.tsv"));
  EXPECT_FALSE(fs::exists(f.dir / "in" / "good.tsv"));
  // The file whose row failed stays where it was.
  EXPECT_TRUE(fs::exists(f.dir / "in" / "bad.tsv"));
  EXPECT_FALSE(fs::exists(f.dir / "done" / "bad.tsv"));
  apptest::DropDatabase(server, f.db);
}

// A processed file whose name is taken in the move-to folder stays where it
// is, and the run says so: a log line naming it and the reason, status 2.
// The other file is moved; the file already there is left as it was.
TEST(CmdLineRun, AFileThatCannotBeMovedIsSaidAndEndsWithStatusTwo) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "in" / "a.tsv", "k\tn\na\tNumberInt(1)\n");
  WriteFile(f.dir / "in" / "b.tsv", "k\tn\nb\tNumberInt(2)\n");
  WriteFile(f.dir / "done" / "b.tsv", "an earlier b\n");
  Keys many = Concat({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "TsvSet"},
                      {"DestType", "MongoCollection"}},
                     Concat(apptest::TsvSetKeys(f.Path("in")),
                            {{"MoveFiles", "1"},
                             {"MoveToFolder", f.Path("done")},
                             {"Collection", "kept"},
                             {"LoadType", "Replace"},
                             {"DestFields", "k|n"}}));
  WriteFile(f.dir / "many.mlm", apptest::SessionText(many, &server, f.db));
  auto r = f.Run(f.Path("many.mlm"));
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_EQ(r.status, 2) << r.errors << log;
  EXPECT_NE(log.find("Can not move file " + f.Path("in/b.tsv") + " to " + f.Path("done") + "/b.tsv: File exists"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Not moved 1 files"), std::string::npos) << log;
  EXPECT_NE(r.errors.find("1 processed files of " + f.Path("many.mlm") + " could not be moved"), std::string::npos)
      << r.errors;
  // Both files were imported; only the one whose name was free moved.
  EXPECT_EQ(apptest::CountDocs(server, f.db, "kept"), 2);
  EXPECT_FALSE(fs::exists(f.dir / "in" / "a.tsv"));
  EXPECT_EQ(apptest::ReadText(f.dir / "done" / "a.tsv"), "k\tn\na\tNumberInt(1)\n");
  EXPECT_EQ(apptest::ReadText(f.dir / "in" / "b.tsv"), "k\tn\nb\tNumberInt(2)\n");
  EXPECT_EQ(apptest::ReadText(f.dir / "done" / "b.tsv"), "an earlier b\n");
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, LogsOnFromTheSessionOrFromCommandLineValues) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  // No TargetDB section: the command-line values log on.
  WriteFile(f.dir / "nodb.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "o", "Replace"), nullptr, f.db));
  auto r = f.Run(f.Path("nodb.mlf"), {"Host=" + server.host, "Port=" + std::to_string(server.port),
                                      "Database=" + f.db});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(apptest::CountDocs(server, f.db, "o"), 3);
  // Without "logfile" the run goes on, with no command-line log.
  r = RunExe({"session=" + f.Path("nodb.mlf"), "Host=" + server.host, "Port=" + std::to_string(server.port),
              "Database=" + f.db},
             f.dir.path());
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(apptest::CountDocs(server, f.db, "o"), 3);
  // Neither: nothing runs.
  r = f.Run(f.Path("nodb.mlf"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(apptest::ReadText(f.Log()).find("Can not logon Target DB, no cmd params, no ini values."),
            std::string::npos);
  // The session's TargetDB names a database; command-line values win over it.
  const std::string other = f.db + "_cmd";
  WriteFile(f.dir / "db.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "o", "Replace"), &server, f.db));
  r = f.Run(f.Path("db.mlf"), {"Host=" + server.host, "Port=" + std::to_string(server.port), "Database=" + other});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(apptest::CountDocs(server, other, "o"), 3);
  apptest::DropDatabase(server, f.db);
  apptest::DropDatabase(server, other);
}

TEST(CmdLineRun, AuthServerTakesTheRightPasswordAndRefusesAWrongOne) {
  REQUIRE_SERVER(testsupport::AuthServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  // The right password logs on and imports.
  const std::string coll = testsupport::UniqueName("auth");
  WriteFile(f.dir / "ok.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), coll, "Replace"), &server,
                                                   server.database, server.user, server.password));
  auto ok = f.Run(f.Path("ok.mlf"));
  EXPECT_EQ(ok.status, 0) << ok.errors << apptest::ReadText(f.Log());
  fs::remove(f.Log());
  WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "o", "Replace"), &server,
                                                  server.database, server.user, server.password + "-wrong"));
  auto r = f.Run(f.Path("s.mlf"));
  EXPECT_EQ(r.status, 1);
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_NE(log.find("[error]\tCan not via ini login database " + server.database + ". "), std::string::npos) << log;
  EXPECT_EQ(log.find("Start Convert"), std::string::npos);
  EXPECT_NE(r.errors.find("Can not via ini login database"), std::string::npos);
}

TEST(CmdLineRun, AUserKeptInAdminImportsIntoAnotherDatabase) {
  REQUIRE_SERVER(testsupport::AdminAuthServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  WriteFile(f.dir / "ok.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "orders", "Replace"), &server, f.db,
                                                   server.user, server.password));
  auto r = f.Run(f.Path("ok.mlf"));
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
  const auto docs = apptest::PyReadBack(server, f.db, "orders");
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0], "order_id=1\tcustomer=Ann\tzip=00501\tamount=10.5\tordered_on=2024-01-15 00:00:00");
  // A wrong password: the target database's refusal, and nothing runs.
  fs::remove(f.Log());
  WriteFile(f.dir / "bad.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "orders", "Replace"), &server,
                                                    f.db, server.user, server.password + "-wrong"));
  r = f.Run(f.Path("bad.mlf"));
  EXPECT_EQ(r.status, 1);
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_NE(log.find("[error]\tCan not via ini login database " + f.db +
                     ". MongoLink: failed to authenticate as \"" + server.user + "\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Start Convert"), std::string::npos);
  EXPECT_EQ(log.find(server.password), std::string::npos);
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, AutoDetectReadsUtf8WithoutByteOrderMark) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  // Header names and values outside Latin-1, one beyond U+FFFF (four bytes).
  const std::string utf8 =
      "id,caf\xC3\xA9,Stra\xC3\x9F" "e,\xE6\x9D\xB1\xE4\xBA\xAC,\xF0\x9F\x98\x80\n"
      "1,caf\xC3\xA9,\xE6\x9D\xB1\xE4\xBA\xAC,x,y\n"
      "2,Stra\xC3\x9F" "e,\xF0\x9F\x98\x80 \xE2\x82\xAC,\xE6\x9D\xB1,\xF0\x9F\x98\x80\n";
  const std::vector<std::string> utf8Docs = {
      "id=1\tcaf\xC3\xA9=caf\xC3\xA9\tStra\xC3\x9F" "e=\xE6\x9D\xB1\xE4\xBA\xAC\t"
      "\xE6\x9D\xB1\xE4\xBA\xAC=x\t\xF0\x9F\x98\x80=y",
      "id=2\tcaf\xC3\xA9=Stra\xC3\x9F" "e\tStra\xC3\x9F" "e=\xF0\x9F\x98\x80 \xE2\x82\xAC\t"
      "\xE6\x9D\xB1\xE4\xBA\xAC=\xE6\x9D\xB1\t\xF0\x9F\x98\x80=\xF0\x9F\x98\x80"};
  struct Case {
    const char* name;
    std::string bytes;
    std::string fields;
    std::vector<std::string> docs;  // as pymongo reads them back
  } cases[] = {
      {"UTF-8 without byte-order mark", utf8,
       "id|caf\xC3\xA9|Stra\xC3\x9F" "e|\xE6\x9D\xB1\xE4\xBA\xAC|\xF0\x9F\x98\x80", utf8Docs},
      {"Windows-1252", "id,note\n1,caf\xE9 \x80 5\n", "id|note", {"id=1\tnote=caf\xC3\xA9 \xE2\x82\xAC 5"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string csv = f.Path("text" + std::to_string(n) + ".csv");
    const std::string collection = "text" + std::to_string(n++);
    WriteFile(csv, c.bytes);
    WriteFile(f.dir / "enc.mlf",
              apptest::SessionText(OneToOne(csv, collection, "Replace", c.fields), &server, f.db));
    auto r = f.Run(f.Path("enc.mlf"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::PyReadBack(server, f.db, collection), c.docs);
  }

  // A folder into one collection per file takes the field names from the
  // header row itself: they arrive as written.
  WriteFile(f.dir / "in" / "names.csv", utf8);
  Keys folder = apptest::TsvSetKeys(f.Path("in"));
  for (auto& [key, value] : folder)
    if (key == "SourceDelimiter") value = ",";
  Keys each = Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "CsvSet"},
                      {"DestType", "MongoCollectionSet"}},
                     Concat(folder,
                            {{"LoadType", "Replace"},
                             {"SelectedFiles", "names.csv"},
                             {"CollectionMaps", "-1#names.csv#names"}}));
  WriteFile(f.dir / "each.mla", apptest::SessionText(each, &server, f.db));
  auto r = f.Run(f.Path("each.mla"));
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "names"), utf8Docs);
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, MissingOrForeignSessionFilesRunNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  WriteFile(f.dir / "s.txt", apptest::SessionText(OneToOne(f.Path("orders.csv"), "o", "Replace"), &server, f.db));
  const std::vector<std::string> logon = {"Host=" + server.host, "Port=" + std::to_string(server.port),
                                          "Database=" + f.db};
  // Damaged session files say what is wrong in plain words: the key that is
  // missing, empty or of a type this program does not know, or that the
  // file is no session at all.
  Keys truncated;
  for (const auto& [key, value] : OneToOne(f.Path("orders.csv"), "o", "Replace"))
    if (key != "SourceFile") truncated.push_back({key, value});
  WriteFile(f.dir / "truncated.mlf", apptest::SessionText(truncated, &server, f.db));
  std::string binary(40, '\0');
  binary.replace(0, 4, "\x7f" "ELF");
  WriteFile(f.dir / "binary.mlf", binary + "/Source");
  Keys unknown = OneToOne(f.Path("orders.csv"), "o", "Replace");
  for (auto& [key, value] : unknown)
    if (key == "SourceType") value = "Parquet";
  WriteFile(f.dir / "unknown.mlf", apptest::SessionText(unknown, &server, f.db));
  Keys noFolder = Concat({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "CsvSet"},
                          {"DestType", "MongoCollection"}},
                         {{"DataFolder", ""}, {"Filter", "*.csv"}, {"Collection", "o"}});
  WriteFile(f.dir / "nofolder.mlm", apptest::SessionText(noFolder, &server, f.db));
  // Sessions cut short where a disk filled: before the collection, before
  // the field list; a folder session into collections of their own before
  // its map of collections.
  const std::string whole = apptest::SessionText(OneToOne(f.Path("orders.csv"), "o", "Replace"), &server, f.db);
  WriteFile(f.dir / "nocollection.mlf", whole.substr(0, whole.find("Collection=")));
  WriteFile(f.dir / "nofields.mlf", whole.substr(0, whole.find("DestFields=")));
  WriteFile(f.dir / "in" / "orders.csv", OrdersCsv);
  const std::string each = apptest::SessionText(
      Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "CsvSet"},
              {"DestType", "MongoCollectionSet"}},
             Concat(apptest::TsvSetKeys(f.Path("in")),
                    {{"LoadType", "Replace"}, {"SelectedFiles", "orders.csv"}, {"CollectionMaps", "-1#orders.csv#o"}})),
      &server, f.db);
  WriteFile(f.dir / "nomaps.mla", each.substr(0, each.find("CollectionMaps=")));
  auto opened = [&](const std::string& name, const std::string& reason) {
    return "session file: " + f.Path(name) + " can not be opened: " + reason + ".";
  };
  struct Case {
    std::string Session;
    std::string Message;
  } cases[] = {{f.Path("absent.mlf"), "session file: " + f.Path("absent.mlf") + " not exists."},
               {f.Path("s.txt"), "invalid session file: " + f.Path("s.txt")},
               {f.Path("truncated.mlf"), opened("truncated.mlf", "the key \"SourceFile\" is missing from [Import]")},
               {f.Path("binary.mlf"),
                opened("binary.mlf", "it is no File To Collection Session file: it holds binary data, not text")},
               {f.Path("unknown.mlf"),
                opened("unknown.mlf",
                       "the key \"SourceType\" in [Import] holds \"Parquet\", which is no source type this program "
                       "reads")},
               {f.Path("nofolder.mlm"), opened("nofolder.mlm", "the key \"DataFolder\" in [Import] is empty")},
               {f.Path("nocollection.mlf"),
                opened("nocollection.mlf", "the key \"Collection\" is missing from [Import]")},
               {f.Path("nofields.mlf"), opened("nofields.mlf", "the key \"DestFields\" is missing from [Import]")},
               {f.Path("nomaps.mla"), opened("nomaps.mla", "the key \"CollectionMaps\" is missing from [Import]")}};
  for (const Case& c : cases) {
    auto r = f.Run(c.Session, logon);
    EXPECT_EQ(r.status, 1) << c.Session;
    EXPECT_NE(apptest::ReadText(f.Log()).find("[error]\t" + c.Message), std::string::npos) << c.Message;
    // Nothing was read or written: no bad-rows file.
    EXPECT_FALSE(fs::exists(f.dir / "orders_bad.txt")) << c.Session;
    EXPECT_FALSE(fs::exists(f.dir / "in" / "orders_bad.txt")) << c.Session;
  }
  // Without logon values a missing session file fails the logon; the log
  // says both.
  auto missing = f.Run(f.Path("absent.mlf"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(apptest::ReadText(f.Log()).find("[error]\tCan not logon Target DB, no cmd params, no ini values."),
            std::string::npos);
  EXPECT_NE(missing.errors.find("session file: " + f.Path("absent.mlf") + " not exists."), std::string::npos)
      << missing.errors;
  // Without "session": a usage text.
  auto r = RunExe({"logfile=" + f.Log()}, f.dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("Usage: brindlecast session="), std::string::npos);
  EXPECT_EQ(apptest::CountDocs(server, f.db, "o"), 0);
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, AFailingRowEndsWithStatusTwo) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "bad.csv", "id,qty\n1,NumberInt(1)\n2,NumberInt(two)\n3,NumberInt(3)\n");
  WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("bad.csv"), "b", "Replace", "id|qty"), &server, f.db));
  auto r = f.Run(f.Path("s.mlf"));
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_EQ(apptest::CountDocs(server, f.db, "b"), 2);
  EXPECT_NE(apptest::ReadText(f.dir / "bad_bad.txt").find("\"2\",\"NumberInt(two)\""), std::string::npos);
  apptest::DropDatabase(server, f.db);
}

// A text date that does not fit the mask its column's first value fixed is a
// bad row, whatever date another reading of it might make ("05/01/2024"
// may be 5 January or 1 May): named in the log and kept in the bad-rows
// file; every other row is stored with its date.
TEST(CmdLineRun, ATextDateOfAnotherShapeIsABadRow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "days.csv",
            "id,day\n1,2024-01-15\n2,2024-01-16\n3,24/01/2024\n4,2024-01-17\n5,05/01/2024\n6,2024-01-18\n");
  WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("days.csv"), "d", "Replace", "id|day"), &server, f.db));
  auto r = f.Run(f.Path("s.mlf"));
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "d"),
            (std::vector<std::string>{"id=1\tday=2024-01-15 00:00:00", "id=2\tday=2024-01-16 00:00:00",
                                      "id=4\tday=2024-01-17 00:00:00", "id=6\tday=2024-01-18 00:00:00"}));
  const std::string bad = apptest::ReadText(f.dir / "days_bad.txt");
  const std::string log = apptest::ReadText(f.Log());
  const struct {
    const char* Value;
    const char* Line;  // of the file, the header being line 1
  } rows[] = {{"24/01/2024", "Line 4"}, {"05/01/2024", "Line 6"}};
  for (const auto& row : rows) {
    EXPECT_NE(bad.find(std::string("\",\"") + row.Value + "\""), std::string::npos) << row.Value << "\n" << bad;
    EXPECT_NE(log.find(std::string(row.Line) + ", Col: 1 [day], Value: " + row.Value), std::string::npos)
        << row.Value << "\n" << log;
  }
  apptest::DropDatabase(server, f.db);
}

// A date column is decided by its first value with text: an empty value
// before it (an optional date, or the row "Skip Rows" starts at) is stored
// as it always was and the dates after it are dates, in text, JSON and XML
// sources alike. A date text with a zone offset is stored as the instant it
// names, in UTC; "Z" and a text without an offset as they stand.
TEST(CmdLineRun, DateColumnsAreDecidedByTheirFirstValueWithTextAndStoredInUtc) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  const Keys json = {{"SourceType", "Json"}, {"DataItem", ""}, {"Sublevel", "1"}};
  const Keys xml = {{"SourceType", "Xml"}, {"DataItem", "<rows>|<row>"}, {"Sublevel", "1"}};
  const std::vector<std::string> laterDates = {"id:Int64=2\twhen:str=", "id:Int64=3\twhen:datetime=2024-03-01 00:00:00",
                                               "id:Int64=4\twhen:datetime=2024-04-01 00:00:00"};
  std::vector<std::string> emptyFirst = laterDates;
  emptyFirst.insert(emptyFirst.begin(), "id:Int64=1\twhen:str=");
  emptyFirst[1] = "id:Int64=2\twhen:datetime=2024-02-01 00:00:00";
  struct Case {
    const char* Name;
    const char* File;
    Keys Source;  // empty: a CSV file with a header
    std::string Content;
    int SkipRows;
    std::string Fields;
    std::vector<std::string> Docs;  // typed, in stored order
  } cases[] = {
      {"CSV, empty first value", "a.csv", {}, "id,when\n1,\n2,2024-02-01\n3,2024-03-01\n4,2024-04-01\n", 0,
       "id|when", emptyFirst},
      {"CSV, Skip Rows 1 starts at an empty value", "c.csv", {},
       "id,when\n1,2024-01-01\n2,\n3,2024-03-01\n4,2024-04-01\n", 1, "id|when", laterDates},
      {"JSON, empty first value", "a.json", json,
       "{\"id\": 1, \"when\": \"\"}\n{\"id\": 2, \"when\": \"2024-02-01\"}\n{\"id\": 3, \"when\": \"2024-03-01\"}\n"
       "{\"id\": 4, \"when\": \"2024-04-01\"}\n",
       0, "id|when", emptyFirst},
      {"JSON, Skip Rows 1 starts at an empty value", "b.json", json,
       "{\"id\": 1, \"when\": \"2024-01-01\"}\n{\"id\": 2, \"when\": \"\"}\n{\"id\": 3, \"when\": \"2024-03-01\"}\n"
       "{\"id\": 4, \"when\": \"2024-04-01\"}\n",
       1, "id|when", laterDates},
      {"XML, empty first value", "a.xml", xml,
       "<rows><row><id>1</id><when></when></row><row><id>2</id><when>2024-02-01</when></row>"
       "<row><id>3</id><when>2024-03-01</when></row><row><id>4</id><when>2024-04-01</when></row></rows>\n",
       0, "id|when", emptyFirst},
      {"XML, Skip Rows 1 starts at an empty value", "b.xml", xml,
       "<rows><row><id>1</id><when>2024-01-01</when></row><row><id>2</id><when/></row>"
       "<row><id>3</id><when>2024-03-01</when></row><row><id>4</id><when>2024-04-01</when></row></rows>\n",
       1, "id|when", laterDates},
      {"CSV, zone offsets", "z.csv", {},
       "id,at,utc\n"
       "1,,\n"
       "2,2024-01-15T10:30:00+02:00,2024-01-15T10:30:00Z\n"
       "3,2024-02-20T23:59:59-05:00,2024-02-20T23:59:59Z\n"
       "4,2024-01-15T10:30:00+00:00,2024-01-01T00:30:00Z\n"
       "5,2024-01-01T00:30:00+0100,\n"
       "6,2024-01-15T10:30:45,\n",
       0, "id|at|utc",
       {"id:Int64=1\tat:str=\tutc:str=",
        "id:Int64=2\tat:datetime=2024-01-15 08:30:00\tutc:datetime=2024-01-15 10:30:00",
        "id:Int64=3\tat:datetime=2024-02-21 04:59:59\tutc:datetime=2024-02-20 23:59:59",
        "id:Int64=4\tat:datetime=2024-01-15 10:30:00\tutc:datetime=2024-01-01 00:30:00",
        "id:Int64=5\tat:datetime=2023-12-31 23:30:00\tutc:str=",
        "id:Int64=6\tat:datetime=2024-01-15 10:30:45\tutc:str="}},
      {"CSV, seconds with and without a fraction, and spreadsheet error texts", "f.csv", {},
       "id,at,back,err\n"
       "1,2024-01-15T10:30:00.500Z,2024-01-15 10:30:00,#N/A\n"
       "2,2024-01-15T10:30:00Z,2024-01-15 10:30:00.250,2024-01-15\n"
       "3,2024-01-15T10:30:01.000Z,2024-01-15 10:30:01,#VALUE!\n"
       "4,#N/A,#DIV/0!,#REF!\n",
       0, "id|at|back|err",
       {"id:Int64=1\tat:datetime=2024-01-15 10:30:00.500000\tback:datetime=2024-01-15 10:30:00\terr:str=#N/A",
        "id:Int64=2\tat:datetime=2024-01-15 10:30:00\tback:datetime=2024-01-15 10:30:00.250000"
        "\terr:datetime=2024-01-15 00:00:00",
        "id:Int64=3\tat:datetime=2024-01-15 10:30:01\tback:datetime=2024-01-15 10:30:01\terr:str=#VALUE!",
        "id:Int64=4\tat:str=#N/A\tback:str=#DIV/0!\terr:str=#REF!"}},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(f.dir / c.File, c.Content);
    Keys keys = c.Source.empty() ? Concat({{"SourceType", "Csv"}}, apptest::CsvSourceKeys(f.Path(c.File)))
                                 : Concat(c.Source, {{"SourceFile", f.Path(c.File)}});
    keys = Concat({{"ConvertType", "FileToMongoCollection"}, {"DestType", "MongoCollection"}}, keys);
    keys = Concat(keys, {{"Collection", "dates"},
                         {"LoadType", "Replace"},
                         {"DestFields", c.Fields},
                         {"ErrorsToAllow", "0"},
                         {"LoadRowsType", c.SkipRows ? "Part" : "All"},
                         {"SkipRows", std::to_string(c.SkipRows)},
                         {"LoadRows", c.SkipRows ? "100" : "0"}});
    WriteFile(f.dir / "s.mlf", apptest::SessionText(keys, &server, f.db));
    auto r = f.Run(f.Path("s.mlf"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    // Read back in stored order; the database is dropped afterwards.
    EXPECT_EQ(fixtures::ReadBack(server, f.db, "dates", false, true), c.Docs) << apptest::ReadText(f.Log());
  }
}

// Files as the text page proposes to read them (its header box and column
// names), imported from the command line and read back with pymongo: a NUL
// or a control character inside a value stays in it and ends nothing; a
// placeholder ("N/A", "-", ...) first in a date column decides nothing and is
// stored as written wherever it stands; "Z" beside offsets is +00:00, either
// first; a placeholder over numbers is no header.
TEST(CmdLineRun, ValuesAreStoredAsTheFileHoldsThem) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  using namespace std::string_literals;
  struct Case {
    const char* Name;
    std::string Content;
    std::vector<std::string> Docs;  // typed, in stored order
  } cases[] = {
      {"a NUL inside a value", "id,v,w\n1,a\0b,after\n2,\0,c\n"s,
       {"id:Int64=1\tv:str=a\0b\tw:str=after"s, "id:Int64=2\tv:str=\0\tw:str=c"s}},
      {"control characters inside values", "id,v,w\n1,a\vb,c\n2,d\fe\x1f" "f,g\x1e\n",
       {"id:Int64=1\tv:str=a\vb\tw:str=c", "id:Int64=2\tv:str=d\fe\x1f" "f\tw:str=g\x1e"}},
      {"N/A first in a date column", "id,when\n1,N/A\n2,2024-02-01\n3,-\n4,2024-04-01\n",
       {"id:Int64=1\twhen:str=N/A", "id:Int64=2\twhen:datetime=2024-02-01 00:00:00", "id:Int64=3\twhen:str=-",
        "id:Int64=4\twhen:datetime=2024-04-01 00:00:00"}},
      {"- first in a date column", "id,when\n1,-\n2,2024-02-01\n3,null\n4,NA\n5,--\n6,2024-06-01\n",
       {"id:Int64=1\twhen:str=-", "id:Int64=2\twhen:datetime=2024-02-01 00:00:00", "id:Int64=3\twhen:str=null",
        "id:Int64=4\twhen:str=NA", "id:Int64=5\twhen:str=--", "id:Int64=6\twhen:datetime=2024-06-01 00:00:00"}},
      {"Z beside +02:00", "id,at\n1,2024-01-15T10:30:00+02:00\n2,2024-01-15T10:30:00Z\n3,2024-07-01T00:15:00z\n",
       {"id:Int64=1\tat:datetime=2024-01-15 08:30:00", "id:Int64=2\tat:datetime=2024-01-15 10:30:00",
        "id:Int64=3\tat:datetime=2024-07-01 00:15:00"}},
      {"+02:00 beside Z", "id,at\n1,2024-01-15T10:30:00Z\n2,2024-01-15T10:30:00+02:00\n3,2024-01-15T10:30:00-0130\n",
       {"id:Int64=1\tat:datetime=2024-01-15 10:30:00", "id:Int64=2\tat:datetime=2024-01-15 08:30:00",
        "id:Int64=3\tat:datetime=2024-01-15 12:00:00"}},
      {"a placeholder over numbers is no header", "Ann,-\nBob,25\nCy,40\n",
       {"Ann:str=Ann\t-:str=-", "Ann:str=Bob\t-:Int64=25", "Ann:str=Cy\t-:Int64=40"}},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string csv = f.Path("values.csv");
    WriteFile(csv, c.Content);
    TTxtReadParser page;
    TTxtParseParams params;
    params.FileName = csv;
    params.EncodingName = "Auto Detect";
    params.StartRow = 1;
    params.Delimiter = U',';
    params.QuoteChar = U'"';
    page.Parse(params);
    std::string fields;
    for (const std::string& name : page.Fields) fields += (fields.empty() ? "" : "|") + name;
    Keys keys = OneToOne(csv, "values", "Replace", fields);
    for (auto& [key, value] : keys)
      if (key == "SourceHeader") value = page.DetectedHeader ? "-1" : "0";
    WriteFile(f.dir / "s.mlf", apptest::SessionText(keys, &server, f.db));
    auto r = f.Run(f.Path("s.mlf"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(fixtures::ReadBack(server, f.db, "values", false, true), c.Docs) << apptest::ReadText(f.Log());
  }
}

// A settings folder that cannot be written (read-only, or full) keeps the
// session's recent list as it is: the run goes on, and its log says why
// the list was not updated.
TEST(CmdLineRun, ASettingsFolderThatCannotBeWrittenStopsNoRun) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  testsupport::SmallFileSystem settings(64 * 1024);
  REQUIRE_SMALL_FILE_SYSTEM(settings);
  Fixture f;
  WriteFile(settings / "Quenlark" / "registry.ini", "; Brindlecast registry\n");
  ASSERT_TRUE(settings.MakeReadOnly());
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  WriteFile(f.dir / "p1.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "orders", "Replace"), &server, f.db));
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string kept = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", settings.path().c_str(), 1);
  auto r = f.Run(f.Path("p1.mlf"));
  if (old) ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_EQ(r.status, 0) << r.errors << log;
  EXPECT_EQ(apptest::CountDocs(server, f.db, "orders"), 3);
  EXPECT_NE(log.find("the recent-session list could not be updated with \"" + f.Path("p1.mlf") + "\""),
            std::string::npos)
      << log;
  EXPECT_EQ(testsupport::ReadFile(settings / "Quenlark" / "registry.ini"), "; Brindlecast registry\n");
  apptest::DropDatabase(server, f.db);
}

// "Auto Detect" reads what the whole file holds: a file whose first 64 KiB
// and more are ASCII and whose last rows are Windows-1252 is read as
// Windows-1252 (the log says so, naming the byte that decided, also when
// it is in the head); the same head followed by UTF-8 as UTF-8;
// UTF-16 without a byte-order mark by its zero bytes. What reaches the
// server is what Python reads with the right codec (pymongo reads it back).
TEST(CmdLineRun, AutoDetectReadsTheEncodingOfTheWholeFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  std::string head = "id,name\r\n";
  for (int i = 1; head.size() < 100 * 1024; ++i) head += std::to_string(i) + ",plain name " + std::to_string(i) + "\r\n";
  auto wide = [](const std::string& ascii, bool bigEndian) {
    std::string bytes;
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
  };
  // "id,name / 1,Zoë / 2,Ann" with ë (U+00EB) as its code unit.
  const std::string wideLE = wide("id,name\r\n1,Zo", false) + "\xEB" + std::string(1, '\0') + wide("\r\n2,Ann\r\n", false);
  const std::string wideBE = wide("id,name\r\n1,Zo", true) + std::string(1, '\0') + "\xEB" + wide("\r\n2,Ann\r\n", true);
  int64_t headLines = 0;
  for (char ch : head) headLines += ch == '\n';
  std::string badFirst = "id,name\r\n1,bad\xE9" "byte\r\n";
  for (int i = 2; i < 200; ++i) badFirst += std::to_string(i) + ",plain\r\n";
  badFirst += "200,Caf\xC3\xA9\r\n";
  struct Case {
    const char* Name;
    std::string Content;
    const char* Codec;      // Python's name of the file's encoding
    bool SaysWindows1252;   // the log says the file is read as Windows-1252
    std::string Where;      // and names the byte that decided so
  } cases[] = {
      {"an ASCII head over 64 KiB, then Windows-1252",
       head + "90001,Jos\xE9\r\n90002,\x93late\x94 \x80\r\n90003,after\r\n", "cp1252", true,
       "the byte 0xE9 on line " + std::to_string(headLines + 1) + " at offset " + std::to_string(head.size() + 9)},
      {"a Windows-1252 byte in the head, UTF-8 further on", badFirst, "cp1252", true,
       "the byte 0xE9 on line 2 at offset 14"},
      {"the same head, then UTF-8", head + "90001,Jos\xC3\xA9\r\n90002,\xE2\x80\x9Clate\xE2\x80\x9D \xE2\x82\xAC\r\n",
       "utf-8", false, ""},
      {"UTF-16 LE without a byte-order mark", wideLE, "utf-16-le", false, ""},
      {"UTF-16 BE without a byte-order mark", wideBE, "utf-16-be", false, ""},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(f.dir / "enc.csv", c.Content);
    WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("enc.csv"), "enc", "Replace", "id|name"), &server, f.db));
    fs::remove(f.Log());
    auto r = f.Run(f.Path("s.mlf"));
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 0) << r.errors << log;
    const std::vector<std::string> stored = apptest::PyReadBack(server, f.db, "enc");
    const std::vector<std::string> expected = apptest::PyDecodedCsv(f.dir / "enc.csv", c.Codec);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(stored, expected);
    for (const std::string& doc : stored) EXPECT_EQ(doc.find("\xEF\xBF\xBD"), std::string::npos) << doc;
    EXPECT_EQ(log.find("is read as Windows-1252") != std::string::npos, c.SaysWindows1252) << log;
    if (!c.Where.empty()) {
      EXPECT_NE(log.find("The file \"" + f.Path("enc.csv") + "\" is not UTF-8 (" + c.Where), std::string::npos) << log;
    }
  }

  // UTF-8 beyond ASCII, then a Windows-1252 byte, inside the head that
  // decides or past it: the encoding cannot be told. The row is refused
  // naming the file, its line and the byte; every other row is stored as
  // UTF-8; no U+FFFD reaches the server.
  struct Mixed {
    const char* Name;
    size_t Rows;  // plain rows between the UTF-8 row and the bad one
  } mixedCases[] = {{"inside the first 64 KiB", 3}, {"past the first 64 KiB", 12000}};
  for (const Mixed& c : mixedCases) {
    SCOPED_TRACE(c.Name);
    std::string mixed = "id,name\r\n1,Caf\xC3\xA9\r\n";
    for (size_t i = 2; i < c.Rows + 2; ++i) mixed += std::to_string(i) + ",plain\r\n";
    const size_t offset = mixed.size() + 9;  // "90001,bad" precedes the byte
    int line = 1;
    for (char ch : mixed) line += ch == '\n';
    mixed += "90001,bad\xE9" "byte\r\n90002,after\r\n";
    WriteFile(f.dir / "mixed.csv", mixed);
    WriteFile(f.dir / "m.mlf", apptest::SessionText(OneToOne(f.Path("mixed.csv"), "mixed", "Replace", "id|name"), &server, f.db));
    fs::remove(f.Log());
    fs::remove(f.dir / "mixed_bad.txt");
    auto r = f.Run(f.Path("m.mlf"));
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 2) << r.errors << log;
    EXPECT_NE(log.find("Line " + std::to_string(line) + " of file \"" + f.Path("mixed.csv") +
                       "\" holds bytes that are not valid UTF-8 (at byte offset " + std::to_string(offset) + ")"),
              std::string::npos)
        << log;
    const std::vector<std::string> stored = apptest::PyReadBack(server, f.db, "mixed");
    EXPECT_EQ(stored.size(), size_t(line - 1));  // every data row but the refused one
    for (const std::string& doc : stored) EXPECT_EQ(doc.find("\xEF\xBF\xBD"), std::string::npos) << doc;
    EXPECT_NE(std::find(stored.begin(), stored.end(), "id=1\tname=Caf\xC3\xA9"), stored.end());
    EXPECT_NE(std::find(stored.begin(), stored.end(), "id=90002\tname=after"), stored.end());
    EXPECT_NE(apptest::ReadText(f.dir / "mixed_bad.txt").find("\"90001\""), std::string::npos);
  }
  apptest::DropDatabase(server, f.db);
}

// A write that fails is said and costs no data. The bad-rows file on a disk
// that is read-only or fills: the run goes on, keeps whole rows only, and
// says how many refused rows the file lacks and why (status 2). The run's
// log on a read-only disk: found before anything is dropped or replaced
// (status 1, the collection as it was); on a disk that fills: the import
// goes on and stderr says what the log lacks (status 2). Under Replace and
// Append alike.
TEST(CmdLineRun, AFailedWriteIsSaidAndCostsNoData) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  constexpr int Good = 300, Refused = 300;
  std::string rows = "id,name,qty\n";
  for (int i = 1; i <= Good + Refused; ++i)
    rows += i <= Good ? std::to_string(i) + ",n" + std::to_string(i) + ",1\n"
                      : std::to_string(i) + "," + std::string(400, 'x') + ",NumberInt(bad)\n";
  enum class Fault { BadRowsReadOnly, BadRowsFills, LogReadOnly, LogFills };
  struct Case {
    const char* Name;
    Fault What;
    const char* LoadType;
  } cases[] = {
      {"bad-rows file, read-only, Replace", Fault::BadRowsReadOnly, "Replace"},
      {"bad-rows file, read-only, Append", Fault::BadRowsReadOnly, "Append"},
      {"bad-rows file, fills, Replace", Fault::BadRowsFills, "Replace"},
      {"bad-rows file, fills, Append", Fault::BadRowsFills, "Append"},
      {"run log, read-only, Replace", Fault::LogReadOnly, "Replace"},
      {"run log, read-only, Append", Fault::LogReadOnly, "Append"},
      {"run log, fills, Replace", Fault::LogFills, "Replace"},
      {"run log, fills, Append", Fault::LogFills, "Append"},
  };
  // A whole row of the bad-rows file: three quoted values.
  const std::regex wholeRow("\"[^\"]*\",\"[^\"]*\",\"[^\"]*\"");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Fixture f;
    // The collection holds 7 documents of an earlier import.
    std::string old = "id,name,qty\n";
    for (int i = 1; i <= 7; ++i) old += std::to_string(1000 + i) + ",old,0\n";
    WriteFile(f.dir / "old.csv", old);
    WriteFile(f.dir / "old.mlf", apptest::SessionText(OneToOne(f.Path("old.csv"), "c", "Replace", "id|name|qty"),
                                                     &server, f.db));
    ASSERT_EQ(f.Run(f.Path("old.mlf")).status, 0);
    ASSERT_EQ(apptest::CountDocs(server, f.db, "c"), 7);

    const bool badRows = c.What == Fault::BadRowsReadOnly || c.What == Fault::BadRowsFills;
    const bool readOnly = c.What == Fault::BadRowsReadOnly || c.What == Fault::LogReadOnly;
    testsupport::SmallFileSystem small(c.What == Fault::BadRowsFills || c.What == Fault::BadRowsReadOnly ? 192 * 1024 : 8 * 1024);
    REQUIRE_SMALL_FILE_SYSTEM(small);
    const fs::path source = badRows ? small / "rows.csv" : f.dir / "rows.csv";
    WriteFile(source, rows);
    const std::string log = c.What == Fault::LogReadOnly || c.What == Fault::LogFills ? (small / "run.log").string()
                                                                                      : f.Log();
    if (readOnly) ASSERT_TRUE(small.MakeReadOnly());
    // A bad-rows file that cannot be written beside its source goes to My
    // Documents: that is read-only too.
    ::setenv("XDG_DOCUMENTS_DIR", small.path().c_str(), 1);
    WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(source.string(), "c", c.LoadType, "id|name|qty"),
                                                   &server, f.db));
    const auto r = RunExe({"session=" + f.Path("s.mlf"), "logfile=" + log}, f.dir.path());
    ::unsetenv("XDG_DOCUMENTS_DIR");
    const std::string logText = apptest::ReadText(log);
    const int64_t docs = apptest::CountDocs(server, f.db, "c");
    const bool append = std::string(c.LoadType) == "Append";
    if (c.What == Fault::LogReadOnly) {
      EXPECT_EQ(r.status, 1) << r.errors;
      EXPECT_NE(r.errors.find("The log file \"" + log + "\" can not be written: Read-only file system. Nothing was run."),
                std::string::npos)
          << r.errors;
      EXPECT_EQ(docs, 7) << "nothing dropped, nothing added";
      apptest::DropDatabase(server, f.db);
      continue;
    }
    // Every row that could be stored is, whatever became of the files.
    EXPECT_EQ(r.status, 2) << r.errors << logText;
    EXPECT_EQ(docs, Good + (append ? 7 : 0)) << logText;
    if (c.What == Fault::LogFills) {
      EXPECT_NE(r.errors.find("The log file \"" + log + "\" lacks "), std::string::npos) << r.errors;
      EXPECT_NE(r.errors.find(" lines of this run: writing it failed (No space left on device)."), std::string::npos)
          << r.errors;
      // What the log holds is whole lines.
      ASSERT_FALSE(logText.empty());
      EXPECT_EQ(logText.substr(logText.size() - 2), "\r\n");
      // The bad-rows file, on another disk, holds every refused row.
      const std::string bad = apptest::ReadText(f.dir / "rows_bad.txt");
      EXPECT_EQ(std::count(bad.begin(), bad.end(), '\n'), Refused + 1);
      apptest::DropDatabase(server, f.db);
      continue;
    }
    // The bad-rows file: whole rows only, and the log says what it lacks.
    const std::string bad = apptest::ReadText(small / "rows_bad.txt");
    int kept = 0;
    for (size_t start = 0; start < bad.size();) {
      const size_t end = bad.find("\r\n", start);
      ASSERT_NE(end, std::string::npos) << "a part row at the end";
      const std::string line = bad.substr(start, end - start);
      if (start > 0) {
        EXPECT_TRUE(std::regex_match(line, wholeRow)) << line.substr(0, 80);
        ++kept;
      }
      start = end + 2;
    }
    if (c.What == Fault::BadRowsReadOnly) {
      EXPECT_EQ(kept, 0);
    } else {
      EXPECT_GT(kept, 0);
      EXPECT_LT(kept, Refused);
    }
    EXPECT_NE(logText.find(" lacks " + std::to_string(Refused - kept) + " of the " + std::to_string(Refused) +
                           " refused rows: "),
              std::string::npos)
        << logText;
    EXPECT_NE(logText.find(readOnly ? "Read-only file system" : "No space left on device"), std::string::npos)
        << logText;
    apptest::DropDatabase(server, f.db);
  }
}

// A comma inside an unquoted value shifts the row: the row is a bad row,
// named in the log with its line and counts and kept whole in the bad-rows
// file; the other rows are stored. Empty fields beyond the columns (a
// trailing delimiter) are no fault.
TEST(CmdLineRun, ARowWithMoreFieldsThanColumnsIsABadRow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "shifted.csv", "id,v,w\n1,a,b\n2,Jan 15, 2024,y\n3,c,d\n");
  WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("shifted.csv"), "s", "Replace", "id|v|w"), &server, f.db));
  auto r = f.Run(f.Path("s.mlf"));
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "s"), (std::vector<std::string>{"id=1\tv=a\tw=b", "id=3\tv=c\tw=d"}));
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_NE(log.find("Line 3 of file \"" + f.Path("shifted.csv") + "\" has 4 fields, more than the 3 columns."),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("1 rows can not convert."), std::string::npos) << log;
  const std::string bad = apptest::ReadText(f.dir / "shifted_bad.txt");
  EXPECT_NE(bad.find("\"2\",\"Jan 15\",\"2024\",\"y\"\r\n"), std::string::npos) << bad;
  EXPECT_EQ(bad.find("\"1\",\"a\""), std::string::npos) << bad;

  WriteFile(f.dir / "trailing.csv", "id,v,w\n1,a,b,\n2,c,d,\n");
  WriteFile(f.dir / "t.mlf", apptest::SessionText(OneToOne(f.Path("trailing.csv"), "t", "Replace", "id|v|w"), &server, f.db));
  r = f.Run(f.Path("t.mlf"));
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "t"), (std::vector<std::string>{"id=1\tv=a\tw=b", "id=2\tv=c\tw=d"}));
  EXPECT_FALSE(fs::exists(f.dir / "trailing_bad.txt"));
  apptest::DropDatabase(server, f.db);
}

// No value is overwritten by another column's and none is refused for its
// header: columns of one name (a repeated CSV header name, a repeated XML
// element, an attribute beside an element of its name) are stored as
// name, name_2, ..., whether the session maps them to one name (as sessions
// saved before did) or apart (as the target page proposes now), and the log
// says it once per name; a value after the last name of a header that ends
// with a delimiter is stored under "field" + its number, and rows without
// one gain no field; a blank name between names is named the same way.
// Every row is stored, exit 0.
TEST(CmdLineRun, EveryValueKeepsAFieldOfItsOwn) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  const Keys xml = {{"SourceType", "Xml"}, {"DataItem", "<rows>|<r>"}, {"Sublevel", "1"}};
  const std::string repeated = "<rows><r><a>1</a><a>2</a><b>x</b></r><r><a>3</a><b>y</b></r></rows>\n";
  const std::string attribute = "<rows><r id=\"1\"><id>A-1</id><b>x</b></r><r id=\"2\"><id>A-2</id><b>y</b></r></rows>\n";
  const std::string twoA = "Fields 1 and 2 are both named \"a\": the first keeps the name, the second is stored as \"a_2\".";
  const std::string twoId =
      "Fields 1 and 2 are both named \"id\": the first keeps the name, the second is stored as \"id_2\".";
  const std::string trailing = "id,v,w,\n1,a,b,note one\n2,c,d,\n3,e,f\n";
  const std::vector<std::string> trailingDocs = {"id=1\tv=a\tw=b\tfield4=note one", "id=2\tv=c\tw=d",
                                                 "id=3\tv=e\tw=f"};
  // A blank name between names is named as those after the last name are;
  // its column is an ordinary one, its empty values stored.
  const std::string blankBetween = "id,,w\n1,x,2\n2,,3\n";
  const std::vector<std::string> blankBetweenDocs = {"id=1\tfield2=x\tw=2", "id=2\tfield2=\tw=3"};
  struct Case {
    const char* Name;
    const char* File;
    Keys Source;  // empty: a CSV file with a header
    std::string Content;
    std::string Fields;
    std::vector<std::string> Docs;
    std::string LogLine;  // said once; empty: no line on field names
    std::string Columns = {};  // the saved column selection, as the target page saves it
  } cases[] = {
      {"CSV header a,a,b, mapped to one name", "a.csv", {}, "a,a,b\n1,2,3\n4,5,6\n", "a|a|b",
       {"a=1\ta_2=2\tb=3", "a=4\ta_2=5\tb=6"}, twoA},
      {"CSV header a,a,b, mapped apart", "a.csv", {}, "a,a,b\n1,2,3\n4,5,6\n", "a|a_2|b",
       {"a=1\ta_2=2\tb=3", "a=4\ta_2=5\tb=6"}, ""},
      {"XML element repeated, mapped to one name", "r.xml", xml, repeated, "a|a|b",
       {"a=1\ta_2=2\tb=x", "a=3\ta_2=\tb=y"}, twoA},
      {"XML element repeated, mapped apart", "r.xml", xml, repeated, "a|a_2|b",
       {"a=1\ta_2=2\tb=x", "a=3\ta_2=\tb=y"}, ""},
      {"XML attribute beside an element of its name, mapped to one name", "i.xml", xml, attribute, "id|id|b",
       {"id=1\tid_2=A-1\tb=x", "id=2\tid_2=A-2\tb=y"}, twoId},
      {"XML attribute beside an element of its name, mapped apart", "i.xml", xml, attribute, "id|id_2|b",
       {"id=1\tid_2=A-1\tb=x", "id=2\tid_2=A-2\tb=y"}, ""},
      {"header ending with a delimiter, the fields named", "t.csv", {}, trailing, "id|v|w|field4", trailingDocs,
       ""},
      {"header ending with a delimiter, a session saved with three names", "t.csv", {}, trailing, "id|v|w",
       trailingDocs, "3 field names are set for 4 columns: the further columns are stored under their own names "
                     "\"field4\"."},
      {"header ending with a delimiter, the three columns selected as the target page saved them", "t.csv", {},
       trailing, "id|v|w", trailingDocs,
       "3 field names are set for 4 columns: the further columns are stored under their own names \"field4\".",
       "1|2|3"},
      {"header ending with a delimiter, four columns selected", "t.csv", {}, trailing, "id|v|w|field4", trailingDocs,
       "", "1|2|3|4"},
      {"blank name between names, the fields as the target page proposes them", "b.csv", {}, blankBetween,
       "id|field2|w", blankBetweenDocs, ""},
      {"blank name between names, a session naming no fields", "b.csv", {}, blankBetween, "", blankBetweenDocs,
       "0 field names are set for 3 columns: the further columns are stored under their own names \"id\", "
       "\"field2\", \"w\"."},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(f.dir / c.File, c.Content);
    Keys keys = c.Source.empty() ? Concat({{"SourceType", "Csv"}}, apptest::CsvSourceKeys(f.Path(c.File)))
                                 : Concat(c.Source, {{"SourceFile", f.Path(c.File)}});
    keys = Concat({{"ConvertType", "FileToMongoCollection"}, {"DestType", "MongoCollection"}}, keys);
    keys = Concat(keys, {{"Collection", "c"}, {"LoadType", "Replace"}, {"DestFields", c.Fields}, {"ErrorsToAllow", "0"}});
    if (!c.Columns.empty()) keys = Concat(keys, {{"Columns", c.Columns}, {"MapColumns", "1"}});
    WriteFile(f.dir / "s.mlf", apptest::SessionText(keys, &server, f.db));
    fs::remove(f.Log());
    auto r = f.Run(f.Path("s.mlf"));
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 0) << r.errors << log;
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "c"), c.Docs) << log;
    if (c.LogLine.empty()) {
      EXPECT_EQ(log.find("named \""), std::string::npos) << log;
    } else {
      const size_t at = log.find(c.LogLine);
      EXPECT_NE(at, std::string::npos) << log;
      EXPECT_EQ(log.find(c.LogLine, at + 1), std::string::npos) << log;
    }
  }
  apptest::DropDatabase(server, f.db);
}

// CR, LF and CR LF each end a line: a CSV saved with classic Mac line ends
// imports every row, as do CR LF and a mix of the three.
TEST(CmdLineRun, EveryLineEndEndsARow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  const struct {
    const char* Name;
    const char* Text;
  } files[] = {
      {"cr", "id,v\r1,a\r2,b\r3,c\r"},
      {"crlf", "id,v\r\n1,a\r\n2,b\r\n3,c"},
      {"mixed", "id,v\r1,a\n2,b\r\n3,c\r"},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.Name);
    const std::string csv = f.Path(std::string(file.Name) + ".csv");
    WriteFile(csv, file.Text);
    WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(csv, file.Name, "Replace", "id|v"), &server, f.db));
    auto r = f.Run(f.Path("s.mlf"));
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::PyReadBack(server, f.db, file.Name),
              (std::vector<std::string>{"id=1\tv=a", "id=2\tv=b", "id=3\tv=c"}));
  }
  EXPECT_NE(apptest::ReadText(f.Log()).find("Total Convert Records: 3"), std::string::npos);
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, ALogFileThatIsTheSourceFailsTheItem) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  fs::create_symlink(f.dir / "orders.csv", f.dir / "link.csv");
  // The run log named through a symbolic link and through a relative path.
  for (const std::string& logFile : {f.Path("link.csv"), std::string("./orders.csv")}) {
    Keys keys = OneToOne(f.Path("orders.csv"), "o", "Replace");
    keys.push_back({"LogFile", logFile});
    WriteFile(f.dir / "s.mlf", apptest::SessionText(keys, &server, f.db));
    auto r = f.Run(f.Path("s.mlf"));
    EXPECT_EQ(r.status, 2) << logFile;
    EXPECT_NE(apptest::ReadText(f.Log()).find("Log File can not set to Source Data File."), std::string::npos)
        << logFile;
    EXPECT_EQ(apptest::ReadText(f.dir / "orders.csv"), OrdersCsv) << logFile;
  }
  EXPECT_EQ(apptest::CountDocs(server, f.db, "o"), 0);
}

TEST(CmdLineRun, DownloadsAUrlSourceAndKeepsTheOldFileOnA404) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  apptest::HttpServer http;
  http.Serve("/orders.csv", OrdersCsv);
  auto urlSession = [&](const std::string& url) {
    Keys keys = OneToOne(f.Path("downloaded.csv"), "web", "Replace");
    keys[0] = {"ConvertType", "FileToMongoCollection"};
    keys.push_back({"SourceStoreType", "Url"});
    keys.push_back({"SourceUrl", url});
    WriteFile(f.dir / "u.mlf", apptest::SessionText(keys, &server, f.db));
  };
  // The first run downloads the file it reads.
  urlSession(http.Url("/orders.csv"));
  auto r = f.Run(f.Path("u.mlf"));
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
  EXPECT_EQ(apptest::ReadText(f.dir / "downloaded.csv"), OrdersCsv);
  EXPECT_EQ(apptest::CountDocs(server, f.db, "web"), 3);

  urlSession(http.Url("/missing.csv"));
  r = f.Run(f.Path("u.mlf"));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(apptest::ReadText(f.Log()).find("Download exception: "), std::string::npos);
  EXPECT_EQ(apptest::ReadText(f.dir / "downloaded.csv"), OrdersCsv);
  apptest::DropDatabase(server, f.db);
}

namespace {

// Hidden temporary files of a download left in the folder.
std::vector<std::string> DownloadLeftovers(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 9 && name[0] == '.' && name.substr(name.size() - 9) == ".download") names.push_back(name);
  }
  return names;
}

// The number the log gives after "Total Convert Records: "; -1 without it.
int64_t TotalConvertRecords(const std::string& log) {
  const std::string key = "Total Convert Records: ";
  const size_t at = log.find(key);
  return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + key.size());
}

}  // namespace

// A saved URL session whose link now answers with a web page (an expired
// export link's sign-in page) imports nothing: the download fails naming the
// URL and the page's type, the status is 2, no document is stored and the
// file of the last good download stays as it was. CSV and XML sessions alike.
TEST(CmdLineRun, AUrlThatAnswersWithAWebPageImportsNothing) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  testhttp::LocalHttpServer http;
  const std::string page = "<html>\n<head><title>Sign in</title></head>\n<body><form>user</form></body>\n</html>\n";
  struct Case {
    const char* Name;
    const char* File;
    Keys Source;
    const char* ContentType;
    std::string Earlier;  // the file of the last good download
  } cases[] = {
      {"CSV, text/html", "web.csv", {{"SourceType", "Csv"}}, "text/html; charset=UTF-8", OrdersCsv},
      {"CSV, application/xhtml+xml", "web.csv", {{"SourceType", "Csv"}}, "application/xhtml+xml", OrdersCsv},
      {"XML, text/html", "web.xml",
       {{"SourceType", "Xml"}, {"DataItem", "<rows>|<row>"}, {"Sublevel", "1"}},
       "text/html",
       "<rows><row><id>1</id></row></rows>\n"},
      {"XML, application/xhtml+xml", "web.xml",
       {{"SourceType", "Xml"}, {"DataItem", "<rows>|<row>"}, {"Sublevel", "1"}},
       "application/xhtml+xml",
       "<rows><row><id>1</id></row></rows>\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = "/export" + std::to_string(n++);
    http.Add(path, testhttp::Route{200, page, testhttp::Mode::Whole, "", c.ContentType});
    WriteFile(f.dir / c.File, c.Earlier);
    Keys keys = std::string(c.Source[0].second) == "Csv"
                    ? Concat({{"SourceType", "Csv"}}, apptest::CsvSourceKeys(f.Path(c.File)))
                    : Concat(c.Source, {{"SourceFile", f.Path(c.File)}});
    keys = Concat({{"ConvertType", "FileToMongoCollection"}, {"DestType", "MongoCollection"}}, keys);
    keys = Concat(keys, {{"SourceStoreType", "Url"},
                         {"SourceUrl", http.Url(path)},
                         {"Collection", "web"},
                         {"LoadType", "Replace"},
                         {"DestFields", "id|name|amount"},
                         {"ErrorsToAllow", "0"}});
    WriteFile(f.dir / "u.mlf", apptest::SessionText(keys, &server, f.db));
    auto r = f.Run(f.Path("u.mlf"));
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 2) << r.errors << log;
    EXPECT_NE(log.find("The URL " + http.Url(path) + " answered with a web page (" + c.ContentType + ")"),
              std::string::npos)
        << log;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "web"), 0) << log;
    EXPECT_EQ(apptest::ReadText(f.dir / c.File), c.Earlier);
    EXPECT_TRUE(DownloadLeftovers(f.dir.path()).empty());
  }
  apptest::DropDatabase(server, f.db);
}

// SIGTERM (a scheduler's time-out) stops a long run at its next row: the log
// ends with "Stopped" and the totals, the rows stored before the stop are in
// the collection, and the status is 2.
TEST(CmdLineRun, ASignalStopsALongRunAtTheNextRow) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  constexpr int64_t Rows = 1000000;
  std::string csv = "id,name\n";
  csv.reserve(size_t(Rows) * 20);
  for (int64_t i = 1; i <= Rows; ++i) csv += std::to_string(i) + ",name" + std::to_string(i) + "\n";
  WriteFile(f.dir / "big.csv", csv);
  csv.clear();
  WriteFile(f.dir / "s.mlf", apptest::SessionText(OneToOne(f.Path("big.csv"), "big", "Replace", "id|name"), &server,
                                                  f.db));
  apptest::RunningExe run({"session=" + f.Path("s.mlf"), "logfile=" + f.Log()}, f.dir.path());
  // Once rows are arriving in the collection.
  ASSERT_TRUE(apptest::WaitUntil([&] { return apptest::CountDocs(server, f.db, "big") > 0 || !run.Running(); }, 120));
  ASSERT_TRUE(run.Running()) << apptest::ReadText(f.Log());
  run.Signal(SIGTERM);
  auto r = run.Wait(120);
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_EQ(r.status, 2) << r.errors << log;
  const size_t stopped = log.find("] Stopped");
  ASSERT_NE(stopped, std::string::npos) << log;
  EXPECT_LT(stopped, log.find("Total Convert Records: ")) << log;
  EXPECT_NE(log.find("End Convert", stopped), std::string::npos) << log;
  EXPECT_NE(r.errors.find("was stopped"), std::string::npos) << r.errors;
  const int64_t converted = TotalConvertRecords(log);
  EXPECT_GT(converted, 0) << log;
  EXPECT_LT(converted, Rows) << log;
  EXPECT_EQ(apptest::CountDocs(server, f.db, "big"), converted) << log;
  apptest::DropDatabase(server, f.db);
}

// A signal during a slow URL download abandons it: the hidden temporary file
// beside the target is removed, the log ends with "Stopped" and the totals,
// the status is 2 (for SIGTERM and SIGINT alike).
TEST(CmdLineRun, ASignalStopsASlowDownloadAndLeavesNoTemporaryFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  std::string csv = "id,name\n";
  for (int i = 1; i <= 50000; ++i) csv += std::to_string(i) + ",name" + std::to_string(i) + "\n";
  apptest::HttpServer http;
  http.ServeSlowly("/slow.csv", csv);
  Keys keys = OneToOne(f.Path("downloaded.csv"), "web", "Replace", "id|name");
  keys.push_back({"SourceStoreType", "Url"});
  keys.push_back({"SourceUrl", http.Url("/slow.csv")});
  WriteFile(f.dir / "u.mlf", apptest::SessionText(keys, &server, f.db));
  for (int signalNumber : {SIGTERM, SIGINT}) {
    fs::remove(f.Log());
    const int64_t sentBefore = http.SentBytes();
    apptest::RunningExe run({"session=" + f.Path("u.mlf"), "logfile=" + f.Log()}, f.dir.path());
    // Once the download is under way and its temporary file is there.
    ASSERT_TRUE(apptest::WaitUntil(
        [&] { return (http.SentBytes() - sentBefore > 4096 && !DownloadLeftovers(f.dir.path()).empty()) || !run.Running(); },
        120))
        << signalNumber;
    ASSERT_TRUE(run.Running()) << apptest::ReadText(f.Log());
    run.Signal(signalNumber);
    auto r = run.Wait(120);
    const std::string log = apptest::ReadText(f.Log());
    EXPECT_EQ(r.status, 2) << signalNumber << r.errors << log;
    EXPECT_NE(log.find("Download exception: Download Stopped."), std::string::npos) << log;
    const size_t stopped = log.find("] Stopped");
    ASSERT_NE(stopped, std::string::npos) << log;
    EXPECT_NE(log.find("Total Convert Records: 0", stopped), std::string::npos) << log;
    EXPECT_NE(log.find("End Convert", stopped), std::string::npos) << log;
    EXPECT_EQ(DownloadLeftovers(f.dir.path()), std::vector<std::string>{}) << signalNumber;
    EXPECT_FALSE(fs::exists(f.dir / "downloaded.csv")) << signalNumber;
    EXPECT_EQ(apptest::CountDocs(server, f.db, "web"), 0) << signalNumber;
  }
  apptest::DropDatabase(server, f.db);
}

// A value too large for a document (a minified file picked as CSV): its row
// is a bad row whose reason gives its size and the limit, the bad-rows file
// holds it whole, the run log quotes it cut to a few KiB, the fault log
// gets nothing, and the other rows are stored.
TEST(CmdLineRun, AHugeValueIsABadRowQuotedCutInTheLog) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  // 20 MiB with a multi-byte character across the place a cut would fall.
  std::string huge = "<" + std::string(3070, 'a') + "\xE2\x82\xAC";
  while (huge.size() < (size_t(20) << 20)) huge += "{\"k\":[1,2,3],\"s\":\"\xC3\xA9t\xC3\xA9\"}";
  huge.resize(size_t(20) << 20);
  while ((static_cast<unsigned char>(huge.back()) & 0xC0) == 0x80 || static_cast<unsigned char>(huge.back()) >= 0xC0)
    huge.pop_back();
  huge.back() = '>';
  std::string csv = "id,name\n1,first\n2,";
  // Quoted, the JSON's quotes doubled.
  std::string quoted = "\"";
  for (char c : huge) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  csv += quoted + "\"\n3,third\n";
  WriteFile(f.dir / "huge.csv", csv);
  WriteFile(f.dir / "s.mlf",
            apptest::SessionText(OneToOne(f.Path("huge.csv"), "huge", "Replace", "id|name"), &server, f.db));
  const std::string dataHome = f.Path("data");
  fs::create_directories(dataHome);
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string saved = oldData ? oldData : "";
  ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  auto r = f.Run(f.Path("s.mlf"));
  if (oldData) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  const std::string log = apptest::ReadText(f.Log());
  EXPECT_EQ(r.status, 2) << r.errors << log.substr(0, 20000);
  EXPECT_LT(log.size(), size_t(1) << 20);
  EXPECT_NE(log.find("Col: 1  Value: <aaa"), std::string::npos) << log.substr(0, 20000);
  EXPECT_NE(log.find(" ...[cut: " + std::to_string(huge.size()) + " bytes in all]... "), std::string::npos)
      << log.substr(0, 20000);
  EXPECT_NE(log.find("The row is too large for one document: it makes "), std::string::npos) << log.substr(0, 20000);
  EXPECT_NE(log.find(" bytes, more than the 16 MiB (16777216 bytes) the server accepts in one document"),
            std::string::npos)
      << log.substr(0, 20000);
  // Whole in the bad-rows file, as read (quotes doubled in its quoting).
  EXPECT_TRUE(apptest::ReadText(f.dir / "huge_bad.txt") ==
              "\xEF\xBB\xBF\"id\",\"name\"\r\n\"2\"," + quoted + "\"\r\n")
      << "the bad-rows file does not hold the whole row";
  // No fault: the fault log of this run's data folder holds no line.
  for (const auto& entry : fs::recursive_directory_iterator(dataHome))
    if (entry.path().filename() == "exception.log") {
      EXPECT_EQ(apptest::ReadText(entry.path()), "");
    }
  EXPECT_EQ(apptest::PyReadBack(server, f.db, "huge"),
            (std::vector<std::string>{"id=1\tname=first", "id=3\tname=third"}));
  apptest::DropDatabase(server, f.db);
}

TEST(CmdLineRun, WithoutASessionNothingRuns) {
  REQUIRE_EXE();
  testsupport::TempDir dir;
  // Without parameters and without a display (or without windows in this
  // build, as the sanitizer build is): it says so, with the usage.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(name);
  auto r = apptest::RunExe({}, dir.path());
  EXPECT_EQ(r.status, 1);
#ifdef BRINDLECAST_GUI
  EXPECT_NE(r.errors.find("the windowed mode needs a display"), std::string::npos) << r.errors;
#else
  EXPECT_NE(r.errors.find("the windowed mode is not part of this build"), std::string::npos) << r.errors;
#endif
  EXPECT_NE(r.errors.find("Usage: brindlecast session="), std::string::npos) << r.errors;
  // Any parameter takes the command-line road, also one that is no name=value.
  r = apptest::RunExe({"whatever"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("Usage: brindlecast session="), std::string::npos) << r.errors;
  // LOGFILE is found whatever its letter case.
  r = apptest::RunExe({"LOGFILE=" + (dir / "x.log").string()}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(apptest::ReadText(dir / "x.log").find("[error]\tNo session file"), std::string::npos);

  // A start-up failure (no data folder can be made) reaches the log file and
  // stderr, and nothing runs.
  WriteFile(dir / "not-a-folder", "x");
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string saved = oldData ? oldData : "";
  ::setenv("XDG_DATA_HOME", (dir / "not-a-folder").c_str(), 1);
  r = apptest::RunExe({"session=" + (dir / "s.mlf").string(), "logfile=" + (dir / "start.log").string()}, dir.path());
  if (oldData) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.errors.find("Cannot create"), std::string::npos) << r.errors;
  EXPECT_NE(apptest::ReadText(dir / "start.log").find("[error]\tCannot create"), std::string::npos);
}

TEST(CmdLineRun, NamesWithMapSeparatorsSurviveTheSessionFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  // File, column, collection and field names holding the separators of the
  // map texts.
  const std::string fileA = "a#1=x%.tsv", fileB = "b|2.tsv";
  WriteFile(f.dir / "in" / fileA, "k#1\tv|2\nA\t1\nA\t2\n");
  WriteFile(f.dir / "in" / fileB, "p=q\tr%s\nB\t3\n");
  const std::string collA = "to#a|1=%", collB = "to%b";
  Keys each = Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "TsvSet"},
                      {"DestType", "MongoCollectionSet"}},
                     Concat(apptest::TsvSetKeys(f.Path("in")), {{"LoadType", "Append"}}));
  const std::string session = f.Path("each.mla");
  WriteFile(session, apptest::SessionText(each, nullptr, ""));
  {
    // The item map writes its keys itself.
    TItemMapItems items;
    for (const auto& [file, coll] : {std::pair{fileA, collA}, std::pair{fileB, collB}}) {
      auto item = std::make_unique<TItemMapItem>();
      item->Include = true;
      item->SourceName = file;
      item->DestName = coll;
      items.push_back(std::move(item));
    }
    TFileItemMapSourceColumnOptions sources;
    sources.SetItems(&items);
    TMongoCollectionItemMapDestColumnOptions dests;
    dests.SetItems(&items);
    // The first file's columns go to renamed fields.
    SetValueOfName(dests.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName(fileA),
                   FieldsMapToText({{true, "k#1", "key#|=%", "", false}, {true, "v|2", "val=%7C", "", false}}));
    sources.SaveToFile(session, "Import");
    dests.SaveToFile(session, "Import");
  }
  const std::vector<std::string> logon = {"Host=" + server.host, "Port=" + std::to_string(server.port),
                                          "Database=" + f.db};
  // The first file's stored map applies from the first run on, while its
  // collection is still to be made; the second file has none and takes
  // every column under its own name.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const auto r = f.Run(session, logon);
    ASSERT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::CountDocs(server, f.db, collA,
                                 "{ \"key#|=%\" : \"A\", \"val=%7C\" : { \"$exists\" : true } }"),
              2 * run);
    EXPECT_EQ(apptest::CountDocs(server, f.db, collA), 2 * run);
    EXPECT_EQ(apptest::CountDocs(server, f.db, collB, "{ \"p=q\" : \"B\", \"r%s\" : 3 }"), run);
  }
  apptest::DropDatabase(server, f.db);
}

// Sessions whose names hold blanks (inside or at either end), commas and
// quotes, saved by the product's own writers, run again as they were saved.
TEST(CmdLineRun, NamesWithBlanksAndCommasSurviveTheSessionFile) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  const Keys csvSet = {{"DataFolder", ""},          {"Filter", "*.csv"},          {"Recursive", "0"},
                       {"SourceDelimiter", ","},    {"SourceQuotedBy", "\""},     {"SourceHeader", "-1"},
                       {"TxtStartRow", "1"},        {"SourceEncodingName", "Auto Detect"}, {"MapColumns", "0"}};
  const auto folderKeys = [&](const std::string& folder) {
    Keys keys = csvSet;
    keys[0].second = folder;
    return keys;
  };
  // One file or a folder into one collection: the source and field names
  // " lead" and "trail " (quoted in the file) keep their blanks.
  {
    const TStringList names = {" lead", "mid", "trail "};
    struct Case {
      const char* What;
      bool Folder;
    } cases[] = {{"one file", false}, {"a folder", true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.What);
      Fixture f;
      WriteFile(f.dir / "in" / "a.csv", "\" lead\",mid,\"trail \"\n10,m,20\n");
      if (c.Folder) WriteFile(f.dir / "in" / "b.csv", "\" lead\",mid,\"trail \"\n11,n,21\n");
      const Keys keys =
          c.Folder ? Concat({{"ConvertType", "FileSetToMongoCollection"}, {"SourceType", "CsvSet"},
                             {"DestType", "MongoCollection"}},
                            folderKeys(f.Path("in")))
                   : Concat({{"ConvertType", "FileToMongoCollection"}, {"SourceType", "Csv"},
                             {"DestType", "MongoCollection"}},
                            apptest::CsvSourceKeys(f.Path("in/a.csv")));
      const std::string session = f.Path(c.Folder ? "s.mlm" : "s.mlf");
      WriteFile(session, apptest::SessionText(keys, &server, f.db));
      TTxtSourceOptions source;
      source.SourceFields = names;
      source.TSourceOptions::SaveToFile(session, "Import");
      TMongoCollectionDestOptions dest;
      dest.Collection = "people";
      dest.LoadType = "Replace";
      for (const std::string& name : names) {
        TDestItemInfo info;
        info.Name = name;
        dest.AddField(info);
      }
      dest.SaveToFile(session, "Import");
      for (int run = 0; run < 2; ++run) {
        const auto r = f.Run(session);
        EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
        std::vector<std::string> docs = {" lead=10\tmid=m\ttrail =20"};
        if (c.Folder) docs.push_back(" lead=11\tmid=n\ttrail =21");
        EXPECT_EQ(apptest::PyReadBack(server, f.db, "people"), docs) << testsupport::ReadFile(session);
      }
      apptest::DropDatabase(server, f.db);
    }
  }
  // One collection per file: field names with a blank or a comma, and a
  // file "trail .csv" that goes into the collection "trail ".
  {
    Fixture f;
    WriteFile(f.dir / "in" / "q1.csv", "id,First Name,\"x,y\"\n1,Ann,a\n2,Bo,b\n");
    WriteFile(f.dir / "in" / "q2.csv", "id,Last Name\n3,Cy\n");
    WriteFile(f.dir / "in" / "trail .csv", "id,v\n9,t\n");
    const std::string session = f.Path("each.mla");
    WriteFile(session, apptest::SessionText(Concat({{"ConvertType", "FileSetToMongoCollectionSet"},
                                                    {"SourceType", "CsvSet"},
                                                    {"DestType", "MongoCollectionSet"}},
                                                   Concat(folderKeys(f.Path("in")), {{"LoadType", "Append"}})),
                                            &server, f.db));
    TItemMapItems items;
    for (const auto& [file, coll] : {std::pair{"q1.csv", "q1"}, std::pair{"q2.csv", "q2"},
                                     std::pair{"trail .csv", "trail "}}) {
      auto item = std::make_unique<TItemMapItem>();
      item->Include = true;
      item->SourceName = file;
      item->DestName = coll;
      items.push_back(std::move(item));
    }
    TFileItemMapSourceColumnOptions sources;
    sources.SetItems(&items);
    TMongoCollectionItemMapDestColumnOptions dests;
    dests.SetItems(&items);
    SetValueOfName(dests.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName("q1.csv"),
                   FieldsMapToText({{true, "id", "id", "", false},
                                    {true, "First Name", "First Name", "", false},
                                    {true, "x,y", "x,y", "", false}}));
    SetValueOfName(dests.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName("q2.csv"),
                   FieldsMapToText({{true, "id", "id", "", false}, {true, "Last Name", "Last Name", "", false}}));
    sources.SaveToFile(session, "Import");
    dests.SaveToFile(session, "Import");
    for (int run = 1; run <= 2; ++run) {
      SCOPED_TRACE(run);
      const auto r = f.Run(session);
      EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log()) << testsupport::ReadFile(session);
      EXPECT_EQ(apptest::CountDocs(server, f.db, "q1"), 2 * run);
      EXPECT_EQ(apptest::CountDocs(server, f.db, "q2"), run);
      EXPECT_EQ(apptest::CountDocs(server, f.db, "trail "), run);
      EXPECT_EQ(apptest::CountDocs(server, f.db, "trail"), 0);
    }
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "q1"),
              (std::vector<std::string>{"id=1\tFirst Name=Ann\tx,y=a", "id=1\tFirst Name=Ann\tx,y=a",
                                        "id=2\tFirst Name=Bo\tx,y=b", "id=2\tFirst Name=Bo\tx,y=b"}));
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "q2"),
              (std::vector<std::string>{"id=3\tLast Name=Cy", "id=3\tLast Name=Cy"}));
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "trail "), (std::vector<std::string>{"id=9\tv=t", "id=9\tv=t"}));
    apptest::DropDatabase(server, f.db);
  }
}

TEST(CmdLineRun, AStoredMapFindsItsColumnsByNameAndAFieldLeftOutStaysOut) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  // Saved where "customers" existed, with "name" unticked in Map Fields;
  // run later into a database that has the collection or not.
  // Tomorrow's export may list its columns in another order and add one:
  // the stored map finds each column by its name, the new one keeps its own.
  struct Case {
    const char* What;
    bool CollectionExists;
    const char* File;
    std::vector<std::string> Docs;
  } cases[] = {
      {"into an empty database", false, "id,name,city\n1,Ann,Oslo\n2,Bo,Rome\n", {"id=1\tcity=Oslo", "id=2\tcity=Rome"}},
      {"into a database that has the collection", true, "id,name,city\n1,Ann,Oslo\n2,Bo,Rome\n",
       {"id=1\tcity=Oslo", "id=2\tcity=Rome"}},
      {"tomorrow's columns in another order, one of them new", false, "city,extra,name,id\nOslo,x,Ann,1\nRome,y,Bo,2\n",
       {"id=1\tcity=Oslo\textra=x", "id=2\tcity=Rome\textra=y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Fixture f;
    WriteFile(f.dir / "in" / "customers.csv", c.File);
    Keys each = Concat({{"ConvertType", "FileSetToMongoCollectionSet"}, {"SourceType", "CsvSet"},
                        {"DestType", "MongoCollectionSet"}},
                       {{"DataFolder", f.Path("in")}, {"Filter", "*.csv"}, {"Recursive", "0"},
                        {"SourceDelimiter", ","}, {"SourceQuotedBy", "\""}, {"SourceHeader", "-1"},
                        {"TxtStartRow", "1"}, {"SourceEncodingName", "Auto Detect"}, {"MapColumns", "0"},
                        {"LoadType", "Replace"}});
    const std::string session = f.Path("each.mla");
    WriteFile(session, apptest::SessionText(each, &server, f.db));
    {
      TItemMapItems items;
      auto item = std::make_unique<TItemMapItem>();
      item->Include = true;
      item->SourceName = "customers.csv";
      item->DestName = "customers";
      items.push_back(std::move(item));
      TFileItemMapSourceColumnOptions sources;
      sources.SetItems(&items);
      TMongoCollectionItemMapDestColumnOptions dests;
      dests.SetItems(&items);
      SetValueOfName(dests.FieldsMaps, TMongoCollectionItemMapDestColumnOptions::FieldsMapsName("customers.csv"),
                     FieldsMapToText({{true, "id", "id", "", false},
                                      {false, "name", "", "", false},
                                      {true, "city", "city", "", false}}));
      sources.SaveToFile(session, "Import");
      dests.SaveToFile(session, "Import");
    }
    if (c.CollectionExists) {
      TMongoConnection connection;
      connection.Host = server.host;
      connection.Port = server.port;
      connection.Database = f.db;
      connection.Connect();
      connection.RunCommand("{ \"insert\" : \"customers\", \"documents\" : [ { \"id\" : 0, \"name\" : \"Old\" } ] }");
    }
    const auto r = f.Run(session);
    EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
    EXPECT_EQ(apptest::PyReadBack(server, f.db, "customers"), c.Docs) << apptest::ReadText(f.Log());
    apptest::DropDatabase(server, f.db);
  }
}

TEST(CmdLineRun, RunsWithoutADisplay) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  REQUIRE_EXE();
  Fixture f;
  WriteFile(f.dir / "orders.csv", OrdersCsv);
  WriteFile(f.dir / "one.mlf", apptest::SessionText(OneToOne(f.Path("orders.csv"), "orders", "Replace"), &server, f.db));
  struct TSaved {
    const char* Name;
    std::string Value;
    bool Set;
  };
  std::vector<TSaved> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? v : "", v != nullptr});
    unsetenv(name);
  }
  auto r = f.Run(f.Path("one.mlf"));
  for (const TSaved& s : saved)
    if (s.Set) setenv(s.Name, s.Value.c_str(), 1);
  EXPECT_EQ(r.status, 0) << r.errors << apptest::ReadText(f.Log());
  EXPECT_EQ(apptest::CountDocs(server, f.db, "orders"), 3);
  apptest::DropDatabase(server, f.db);
}
