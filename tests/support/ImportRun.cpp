/*
 * Takes one import from source text to the documents it left in the database. Import writes the
 * source file and a session file into the test's folder, and RunProgram runs the executable on
 * that session. ReadBack then uses RunProgram again, this time for a python3 script that prints
 * the collection as lines. Each import gets a database name of its own, which the script drops
 * once it has printed, so the log and the documents have to be collected within the same call.
 */
#include "ImportRun.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

namespace fixtures {

// If the pipe can't be made, the result keeps its defaults: ExitCode -1 and no output.
TProcessResult RunProgram(const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    // Both streams share one pipe, so errors appear in Output among the normal text.
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    // execvp needs a null pointer at the end. The other pointers borrow the strings in args, which
    // outlive the call.
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when execvp failed. 127 is what a shell reports for a command not found, and
    // _exit keeps the child from running the test process's exit handlers.
    _exit(127);
  }
  // While the parent holds a write end, the read loop below would never see the end of the output.
  close(fds[1]);
  TProcessResult result;
  char buffer[4096];
  // Reads to the end before waiting: a child that fills the pipe would block, and waitpid with it.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.Output.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and gives -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

namespace {

// With -c, sys.argv[0] is "-c" itself, so the host is argument 1 and the three options are 5 to 7.
const char* const cReadBack = R"(
import sys
from pymongo import MongoClient
host, port, database, collection = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
keep_order = len(sys.argv) > 5 and sys.argv[5] == "insertion"
typed = len(sys.argv) > 6 and sys.argv[6] == "typed"
keep = len(sys.argv) > 7 and sys.argv[7] == "keep"
client = MongoClient(host, port, serverSelectionTimeoutMS=10000)
lines = []
# The server gives every document a rising ObjectId as it inserts it.
for doc in client[database][collection].find().sort("_id", 1):
    if typed:
        lines.append("\t".join("%s:%s=%s" % (k, type(v).__name__, v) for k, v in doc.items() if k != "_id"))
    else:
        lines.append("\t".join("%s=%s" % (k, v) for k, v in doc.items() if k != "_id"))
for line in (lines if keep_order else sorted(lines)):
    print(line)
if not keep:
    client.drop_database(database)
)";

}  // namespace

std::vector<std::string> ReadBack(const testsupport::ServerInfo& server, const std::string& database,
                                  const std::string& collection, bool sorted, bool typed, bool keep) {
  // The options go by position, so each one is passed even when off; the script ignores words such
  // as "plain" and "drop".
  const TProcessResult r =
      RunProgram({"python3", "-c", cReadBack, server.host, std::to_string(server.port), database, collection,
                  sorted ? "sorted" : "insertion", typed ? "typed" : "plain", keep ? "keep" : "drop"});
  // Only records the failure: the function goes on, and the script's error text comes back as
  // lines.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.Output.size()) {
    size_t end = r.Output.find('\n', start);
    // Keeps a last line that has no line feed.
    if (end == std::string::npos) end = r.Output.size();
    lines.push_back(r.Output.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

namespace {

std::string ImportSession(const TImportSource& item, const std::string& source,
                          const std::string& collection, const std::string& destFields, const std::string& runLog,
                          const testsupport::ServerInfo& server, const std::string& database) {
  // The conditional parts need their parentheses, because + binds tighter than ?:.
  return "[Import]\r\n"
         "ConvertType=FileToMongoCollection\r\n"
         "SourceType=" + item.SourceType + "\r\n"
         "DestType=MongoCollection\r\n"
         "SourceStoreType=\r\n"
         "SourceFile=" + source + "\r\n"
         "DataItem=" + item.DataItem + "\r\n" +
         (item.Sheet.empty() ? std::string() : "Sheet=" + item.Sheet + "\r\n") +
         (item.Header.empty() ? std::string() : "Header=" + item.Header + "\r\n") +
         "Sublevel=" + std::to_string(item.Sublevel) + "\r\n"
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

}  // namespace

std::filesystem::path Executable() { return testsupport::BinaryDir() / "app" / "brindlecast"; }

TImport Import(const testsupport::ServerInfo& server, const testsupport::TempDir& dir, const TImportSource& source,
               const std::string& content, const std::string& destFields) {
  const std::string file = (dir / source.FileName).string();
  testsupport::WriteFile(file, content);
  std::string prefix;
  // "XML" gives the prefix "xmlimp" for the database name.
  for (char c : source.SourceType) prefix += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string database = testsupport::UniqueName(prefix + "imp");
  const std::string session = (dir / (source.Collection + ".mlf")).string();
  testsupport::WriteFile(session, ImportSession(source, file, source.Collection, destFields,
                                                (dir / "run.log").string(), server, database));
  // Two logs: the session names run.log, the command line cmd.log. Only cmd.log is returned.
  const std::string log = (dir / "cmd.log").string();
  TImport result;
  result.Run = RunProgram({Executable().string(), "session=" + session, "logfile=" + log});
  result.Log = testsupport::ReadFile(log);
  result.Documents = ReadBack(server, database, source.Collection, true, source.Typed);
  return result;
}

}  // namespace fixtures
