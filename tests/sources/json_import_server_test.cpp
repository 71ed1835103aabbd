// A one-object-per-line JSON file imported from a session file through the
// brindlecast executable into the local server, read back with pymongo.
// Nested members become dotted columns at Sublevel 2; the server refuses
// field names with a ".", so they are mapped to plain names, and a dotted
// name left as it is makes every row a row error in the bad-rows file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

struct TProcessResult {
  int ExitCode = -1;
  std::string Output;
};

// Runs a program (no shell) and captures what it writes to stdout and stderr.
TProcessResult RunProgram(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  TProcessResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Every document of the collection without _id, one line each: its fields in
// stored order as name=value joined by tabs, lines sorted.
const char* const cReadBack = R"(
import sys
from pymongo import MongoClient
host, port, database, collection = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
client = MongoClient(host, port, serverSelectionTimeoutMS=10000)
lines = []
for doc in client[database][collection].find():
    lines.append("\t".join("%s=%s" % (k, v) for k, v in doc.items() if k != "_id"))
for line in sorted(lines):
    print(line)
client.drop_database(database)
)";

std::vector<std::string> ReadBack(const testsupport::ServerInfo& server, const std::string& database,
                                  const std::string& collection) {
  const TProcessResult r =
      RunProgram({"python3", "-c", cReadBack, server.host, std::to_string(server.port), database, collection});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.Output.size()) {
    size_t end = r.Output.find('\n', start);
    if (end == std::string::npos) end = r.Output.size();
    lines.push_back(r.Output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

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

std::string Session(const std::string& source, const std::string& collection, const std::string& destFields,
                    const std::string& runLog, const testsupport::ServerInfo& server, const std::string& database) {
  return "[Import]\r\n"
         "ConvertType=FileToMongoCollection\r\n"
         "SourceType=Json\r\n"
         "DestType=MongoCollection\r\n"
         "SourceStoreType=\r\n"
         "SourceFile=" + source + "\r\n"
         "DataItem=\r\n"
         "Sublevel=2\r\n"
         "Columns=\r\n"
         "MapColumns=0\r\n"
         "Collection=" + collection + "\r\n"
         "LoadType=Replace\r\n"
         "DestFields=" + destFields + "\r\n"
         "ErrorsToAllow=0\r\n"
         "LogFile=" + runLog + "\r\n"
         "LoadRowsType=All\r\n"
         "LoadRows=0\r\n"
         "SkipRows=0\r\n"
         "\r\n"
         "[TargetDB]\r\n"
         "SavePassword=0\r\n"
         "PasswordEncrypted=0\r\n"
         "Password=\r\n"
         "DBType=Mongo\r\n"
         "Host=" + server.host + "\r\n"
         "Port=" + std::to_string(server.port) + "\r\n"
         "Database=" + database + "\r\n"
         "Username=\r\n";
}

fs::path Executable() { return testsupport::BinaryDir() / "app" / "brindlecast"; }

struct TImport {
  TProcessResult Run;
  std::vector<std::string> Documents;
  std::string Log;
};

TImport Import(const testsupport::ServerInfo& server, const testsupport::TempDir& dir, const std::string& json,
               const std::string& destFields) {
  const std::string source = (dir / "items.json").string();
  testsupport::WriteFile(source, json);
  const std::string database = testsupport::UniqueName("jsonimp");
  const std::string session = (dir / "items.mlf").string();
  testsupport::WriteFile(session, Session(source, "items", destFields, (dir / "run.log").string(), server, database));
  const std::string log = (dir / "cmd.log").string();
  TImport result;
  result.Run = RunProgram({Executable().string(), "session=" + session, "logfile=" + log});
  result.Log = testsupport::ReadFile(log);
  result.Documents = ReadBack(server, database, "items");
  return result;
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
