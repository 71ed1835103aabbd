// An XML file imported from a session file through the brindlecast
// executable into the local server, read back with pymongo. The server
// refuses field names with a ".", so dotted columns are mapped to plain
// names; a dotted name left as it is makes every row a row error that lands
// in the bad-rows file.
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

const char* const cBooks =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<library>\n"
    "  <books>\n"
    "    <book id=\"1\"><title>Dune</title><author><name>Herbert</name></author><year>1965</year></book>\n"
    "    <book id=\"2\"><title>Emma &amp; Co</title><author><name>Austen</name></author><year>1815</year></book>\n"
    "    <book id=\"3\"><title>\xC3\x89tudes</title><author><name>Chopin</name></author><year>1833</year></book>\n"
    "  </books>\n"
    "</library>\n";

std::string Session(const std::string& source, const std::string& collection, const std::string& destFields,
                    const std::string& runLog, const testsupport::ServerInfo& server, const std::string& database) {
  return "[Import]\r\n"
         "ConvertType=FileToMongoCollection\r\n"
         "SourceType=Xml\r\n"
         "DestType=MongoCollection\r\n"
         "SourceStoreType=\r\n"
         "SourceFile=" + source + "\r\n"
         "DataItem=<library>|<books>|<book>\r\n"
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

}  // namespace

TEST(XmlImportServer, DottedColumnsMappedToPlainNamesArrive) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const std::string source = (dir / "books.xml").string();
  testsupport::WriteFile(source, cBooks);
  const std::string database = testsupport::UniqueName("xmlimp");
  const std::string session = (dir / "books.mlf").string();
  testsupport::WriteFile(session, Session(source, "books", "book_id|title|author_name|year",
                                          (dir / "run.log").string(), server, database));
  const std::string log = (dir / "cmd.log").string();

  const TProcessResult run = RunProgram({Executable().string(), "session=" + session, "logfile=" + log});
  EXPECT_EQ(run.ExitCode, 0) << run.Output << testsupport::ReadFile(log);
  EXPECT_EQ(ReadBack(server, database, "books"),
            (std::vector<std::string>{"book_id=1\ttitle=Dune\tauthor_name=Herbert\tyear=1965",
                                      "book_id=2\ttitle=Emma & Co\tauthor_name=Austen\tyear=1815",
                                      "book_id=3\ttitle=\xC3\x89tudes\tauthor_name=Chopin\tyear=1833"}));
  EXPECT_FALSE(fs::exists(dir / "books_bad.txt"));
}

TEST(XmlImportServer, AnUnmappedDottedNameGivesRowErrorsNotLostRows) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  ASSERT_TRUE(fs::exists(Executable())) << Executable() << " is not built";
  testsupport::TempDir dir;
  const std::string source = (dir / "books.xml").string();
  testsupport::WriteFile(source, cBooks);
  const std::string database = testsupport::UniqueName("xmlimp");
  const std::string session = (dir / "books.mlf").string();
  testsupport::WriteFile(session, Session(source, "books", "book_id|title|author.name|year",
                                          (dir / "run.log").string(), server, database));
  const std::string log = (dir / "cmd.log").string();

  const TProcessResult run = RunProgram({Executable().string(), "session=" + session, "logfile=" + log});
  EXPECT_EQ(run.ExitCode, 2) << run.Output << testsupport::ReadFile(log);
  EXPECT_TRUE(ReadBack(server, database, "books").empty());
  // Every row is in the bad-rows file with the values as read.
  const fs::path bad = dir / "books_bad.txt";
  ASSERT_TRUE(fs::exists(bad)) << testsupport::ReadFile(log);
  const std::string text = testsupport::ReadFile(bad);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  for (const char* row : {"\"1\",\"Dune\",\"Herbert\",\"1965\"", "\"2\",\"Emma & Co\",\"Austen\",\"1815\"",
                          "\"3\",\"\xC3\x89tudes\",\"Chopin\",\"1833\""})
    EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;
  EXPECT_NE(text.find("author.name"), std::string::npos) << text;
}
