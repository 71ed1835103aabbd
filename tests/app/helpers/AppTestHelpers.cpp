/*
 * Drives the application binary from tests and prepares or inspects the data it works on. RunExe
 * goes through a shell and blocks, while RunningExe forks directly so that a test can signal, poll
 * and later collect the process. Both send stderr to .stderr.txt in the working directory, so runs
 * that overlap need separate directories. Database contents are written and read back through
 * TMongoConnection or through python3 scripts using pymongo, which gives a check independent of
 * TMongoConnection. HttpServer answers requests for the entries of FFiles on a loopback port from
 * one background thread, which its destructor stops.
 */
#include "AppTestHelpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "OwnServer.h"
#include "mongo/UMongoConnection.h"

namespace apptest {

std::filesystem::path ExePath() { return testsupport::BinaryDir() / "app" / "brindlecast"; }

namespace {
std::string ShellQuote(const std::string& s) { return testsupport::ShellWord(s); }
}  // namespace

// Needs an absolute cwd: the shell opens the stderr file after the cd, while this process reads it
// from its own directory.
RunResult RunExe(const std::vector<std::string>& params, const std::filesystem::path& cwd) {
  std::filesystem::path errFile = cwd / ".stderr.txt";
  std::string command = "cd " + ShellQuote(cwd.string()) + " && " + ShellQuote(ExePath().string());
  for (const std::string& p : params) command += " " + ShellQuote(p);
  // The redirections belong to the program alone. If the cd fails, the program does not start and
  // no stderr file is made, so errors comes back empty.
  command += " 2>" + ShellQuote(errFile.string()) + " >/dev/null";
  RunResult result;
  int raw = std::system(command.c_str());
  // -1 stands for anything but a normal exit of the shell, including a failure of system() itself.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.errors = ReadText(errFile);
  std::filesystem::remove(errFile);
  return result;
}

// Returns as soon as the child is forked. A failed chdir or exec shows up later as exit status
// 127. As in RunExe, cwd has to be absolute, because the child opens the stderr file after
// changing directory.
RunningExe::RunningExe(const std::vector<std::string>& params, const std::filesystem::path& cwd)
    : FErrFile(cwd / ".stderr.txt") {
  // Every string and the argv array are built before the fork. The test process may have other
  // threads, such as the one of HttpServer, so the child must not allocate memory and makes only
  // async-signal-safe calls until exec.
  const std::string exe = ExePath().string();
  const std::string dir = cwd.string();
  const std::string errFile = FErrFile.string();
  std::vector<std::string> args = {exe};
  args.insert(args.end(), params.begin(), params.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here on.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  FPid = ::fork();
  if (FPid == 0) {
    // _exit skips the exit handlers and stdio flushing inherited from the test process, which
    // would otherwise run twice.
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    if (err >= 0) ::dup2(err, 2);
    if (null >= 0) ::dup2(null, 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

RunningExe::~RunningExe() {
  // FPid is -1 after a failed fork, and kill(-1) would signal every process the user may reach.
  // FEnded means the child has been reaped, after which its pid may belong to another process.
  if (FPid > 0 && !FEnded) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove(FErrFile, ec);
}

void RunningExe::Signal(int signalNumber) {
  if (FPid > 0 && !FEnded) ::kill(FPid, signalNumber);
}

// Polls without blocking. The call that finds the child ended also reaps it and stores its status,
// which can be done only once; later calls stop at FEnded.
bool RunningExe::Running() {
  if (FPid <= 0 || FEnded) return false;
  int raw = 0;
  pid_t rc = ::waitpid(FPid, &raw, WNOHANG);
  if (rc == 0) return true;
  FEnded = true;
  // A normal exit gives its own code, and death by a signal gives 128 plus the number as shells
  // do, so SIGTERM (15) becomes 143.
  FStatus = rc < 0 ? -1 : WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  return false;
}

// Waits through Running, which fills in FStatus. At the limit the child is killed and the status
// is -1. A further call returns the same status, since the stderr file stays until the destructor.
RunResult RunningExe::Wait(int limitSeconds) {
  if (!WaitUntil([this] { return !Running(); }, limitSeconds)) {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FEnded = true;
    FStatus = -1;
  }
  RunResult result;
  result.status = FStatus;
  result.errors = ReadText(FErrFile);
  return result;
}

// Tests the condition before the deadline, so even a limit of 0 tries it once. The steady clock
// keeps changes of the system time from altering the wait.
bool WaitUntil(const std::function<bool()>& condition, int limitSeconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A file that cannot be opened gives the same empty string as an empty file. Binary mode keeps the
// bytes as they are.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
void Connect(TMongoConnection& c, const testsupport::ServerInfo& server, const std::string& database) {
  c.Host = server.host;
  c.Port = server.port;
  c.Database = database;
  c.Username = server.user;
  c.Password = server.password;
  c.Connect();
}
}  // namespace

// filterJson is pasted into the command unchanged, so it must be a complete JSON object; {} counts
// everything.
int64_t CountDocs(const testsupport::ServerInfo& server, const std::string& database,
                  const std::string& collection, const std::string& filterJson) {
  TMongoConnection c;
  Connect(c, server, database);
  IBSONDocumentPtr reply =
      c.RunCommandDoc("{ \"count\" : \"" + collection + "\", \"query\" : " + filterJson + " }");
  return reply->Get_Item("n").ToInt64();
}

namespace {

// The lines a Python script prints (UTF-8), run with the arguments.
std::vector<std::string> PythonLines(const char* script, const std::vector<std::string>& args) {
  std::string command = "python3 -c " + ShellQuote(script);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string out;
  char buffer[4096];
  // Reads to end of file before pclose, so the script cannot block on a full pipe while this side
  // waits for it to exit.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The lines printed
  // so far are still returned.
  EXPECT_EQ(status, 0) << "the Python script failed: " << out;
  for (size_t start = 0; start < out.size();) {
    size_t end = out.find('\n', start);
    // The last line may lack its newline: "a\nb" gives a and b, and "a\n" gives just a, while
    // empty lines in between are kept.
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// Gives one line per document, as name=value pairs joined by tabs without _id: n 1 and k "a"
// become "n=1\tk=a". Sorting makes the result independent of the order stored. The logon is
// checked against server.database, not the database being read, and is left out when the user is
// empty.
std::vector<std::string> PyReadBack(const testsupport::ServerInfo& server, const std::string& database,
                                    const std::string& collection) {
  static const char* const script = R"(
import sys
from pymongo import MongoClient
host, port, user, password, source, database, collection = sys.argv[1:8]
options = dict(username=user, password=password, authSource=source, authMechanism="SCRAM-SHA-1") if user else {}
client = MongoClient(host, int(port), serverSelectionTimeoutMS=10000, **options)
lines = ["\t".join("%s=%s" % (k, v) for k, v in doc.items() if k != "_id") for doc in client[database][collection].find()]
sys.stdout.buffer.write("".join(line + "\n" for line in sorted(lines)).encode("utf-8"))
)";
  return PythonLines(script, {server.host, std::to_string(server.port), server.user, server.password,
                              server.database, database, collection});
}

// Produces the same line format as PyReadBack, so the two can be compared directly. The first row
// supplies the names and blank rows are dropped. Values made only of digits pass through int, so
// 007 becomes 7, while -5 and 1.5 stay text.
std::vector<std::string> PyDecodedCsv(const std::filesystem::path& file, const std::string& codec) {
  static const char* const script = R"(
import csv, io, sys
path, codec = sys.argv[1:3]
rows = list(csv.reader(io.StringIO(open(path, "rb").read().decode(codec), newline="")))
names = rows[0]
lines = ["\t".join("%s=%s" % (n, int(v) if v.isdigit() else v) for n, v in zip(names, row)) for row in rows[1:] if row]
sys.stdout.buffer.write("".join(line + "\n" for line in sorted(lines)).encode("utf-8"))
)";
  return PythonLines(script, {file.string(), codec});
}

// Returns -1 when the script cannot be started or fails; a failing script also fails the test.
int64_t PyCount(const testsupport::ServerInfo& server, const std::string& database, const std::string& collection) {
  static const char* const script = R"(
import sys
from pymongo import MongoClient
host, port, user, password, source, database, collection = sys.argv[1:8]
options = dict(username=user, password=password, authSource=source, authMechanism="SCRAM-SHA-1") if user else {}
client = MongoClient(host, int(port), serverSelectionTimeoutMS=10000, **options)
print(client[database][collection].count_documents({}))
)";
  std::string command = "python3 -c " + ShellQuote(script);
  for (const std::string& arg : {server.host, std::to_string(server.port), server.user, server.password,
                                 server.database, database, collection})
    command += " " + ShellQuote(arg);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string out;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << "pymongo count failed: " << out;
  // The status is tested first because stoll throws on empty output. It stops at the newline that
  // print adds.
  return status == 0 ? std::stoll(out) : -1;
}

void DropDatabase(const testsupport::ServerInfo& server, const std::string& database) {
  TMongoConnection c;
  Connect(c, server, database);
  c.RunCommand("{ \"dropDatabase\" : 1 }");
}

namespace {
// Runs a pymongo script with the server's address, logon, the database and
// the collection as its first seven arguments, then `extra`.
void RunPyInsert(const char* script, const testsupport::ServerInfo& server, const std::string& database,
                 const std::string& collection, const std::string& extra) {
  std::string command = "python3 -c " + ShellQuote(script);
  for (const std::string& arg : {server.host, std::to_string(server.port), server.user, server.password,
                                 server.database, database, collection, extra})
    command += " " + ShellQuote(arg);
  // popen captures stdout only, so stderr is merged in to get the Python traceback into the
  // failure message.
  command += " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << "pymongo insert_many failed: " << out;
}
}  // namespace

// Inserts n from 0 to count - 1, with k repeating every 1000: 2500 gives k 500 and label "row
// 2500". Batches hold at most 20000 documents, so 45000 takes three, the last with 5000. A count
// of 0 inserts nothing.
void PyInsertNumbered(const testsupport::ServerInfo& server, const std::string& database,
                      const std::string& collection, int64_t count) {
  static const char* const script = R"(
import sys
from pymongo import MongoClient
host, port, user, password, source, database, collection, count = sys.argv[1:9]
options = dict(username=user, password=password, authSource=source, authMechanism="SCRAM-SHA-1") if user else {}
client = MongoClient(host, int(port), serverSelectionTimeoutMS=10000, **options)
target = client[database][collection]
count = int(count)
for start in range(0, count, 20000):
    target.insert_many([{"n": i, "k": i % 1000, "label": "row %d" % i} for i in range(start, min(count, start + 20000))])
)";
  RunPyInsert(script, server, database, collection, std::to_string(count));
}

// The array must not be empty, since insert_many rejects an empty list and the test then fails.
// json.loads yields plain values only, so forms such as {"$oid": ...} are not turned into BSON
// types.
void PyInsertJson(const testsupport::ServerInfo& server, const std::string& database,
                  const std::string& collection, const std::string& jsonArray) {
  static const char* const script = R"(
import json, sys
from pymongo import MongoClient
host, port, user, password, source, database, collection, docs = sys.argv[1:9]
options = dict(username=user, password=password, authSource=source, authMechanism="SCRAM-SHA-1") if user else {}
client = MongoClient(host, int(port), serverSelectionTimeoutMS=10000, **options)
client[database][collection].insert_many(json.loads(docs))
)";
  RunPyInsert(script, server, database, collection, jsonArray);
}

// Without a target the [TargetDB] section is left out and the last three arguments go unused. Host
// and port come from target but the logon from the arguments, so a test can use another one than
// the server's. Values are written unescaped and must not contain line breaks.
std::string SessionText(const Keys& import, const testsupport::ServerInfo* target, const std::string& database,
                        const std::string& user, const std::string& password) {
  std::string text = "[Import]\n";
  for (const auto& [k, v] : import) text += k + "=" + v + "\n";
  if (target) {
    text += "\n[TargetDB]\nPasswordEncrypted=0\nPassword=" + password + "\nHost=" + target->host +
            "\nPort=" + std::to_string(target->port) + "\nDatabase=" + database + "\nUsername=" + user + "\n";
  }
  return text;
}

Keys CsvSourceKeys(const std::string& file) {
  return {{"SourceFile", file},     {"SourceEncodingName", "Auto Detect"}, {"TxtStartRow", "1"},
          {"SourceDelimiter", ","}, {"SourceQuotedBy", "\""},              {"SourceHeader", "-1"}};
}

Keys TsvSetKeys(const std::string& folder) {
  return {{"DataFolder", folder},     {"Filter", "*.*"},          {"Recursive", "0"},
          {"SourceDelimiter", "TAB"}, {"SourceQuotedBy", "\""},   {"SourceHeader", "-1"},
          {"TxtStartRow", "1"},       {"SourceEncodingName", "Auto Detect"},
          {"MapColumns", "0"}};
}

HttpServer::HttpServer() {
  FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(FSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below, so servers in
  // parallel tests do not collide.
  addr.sin_port = 0;
  ::bind(FSocket, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(FSocket, 8);
  socklen_t len = sizeof addr;
  ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  // Started last, because Loop uses the listening socket. Clients can connect once the constructor
  // returns; the backlog holds them until Loop accepts.
  FThread = std::thread([this] { Loop(); });
}

HttpServer::~HttpServer() {
  // The order matters: the socket is closed only after the join, so Loop cannot poll a closed or
  // reused descriptor. An idle Loop sees the flag within about 100 ms.
  FStop = true;
  FThread.join();
  ::close(FSocket);
}

// path needs its leading slash and must equal a key of FFiles, because Loop looks up the request
// target unchanged, query string included.
std::string HttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(FPort) + path;
}

// Serves one client at a time, so a slow transfer keeps the next client waiting.
void HttpServer::Loop() {
  while (!FStop) {
    pollfd p{FSocket, POLLIN, 0};
    // The timeout brings the loop back to FStop when no client comes.
    if (::poll(&p, 1, 100) <= 0) continue;
    int client = ::accept(FSocket, nullptr, nullptr);
    if (client < 0) continue;
    std::string request;
    char buffer[4096];
    // The headers may arrive in several pieces; an empty line ends them. A client that closes
    // early leaves a partial request, which is still parsed.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    std::string path;
    size_t sp = request.find(' ');
    // Takes the text between the first two spaces: in "GET /a.csv HTTP/1.1" they are at 3 and 10,
    // giving 6 characters from 4, "/a.csv". The method is not looked at.
    if (sp != std::string::npos) path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    std::string response;
    std::unique_lock<std::mutex> guard(FLock);
    auto it = FFiles.find(path);
    if (it != FFiles.end() && FSlow.count(path)) {
      // Copied so that the lock can be released during the long transfer; the iterator must not be
      // used after that.
      const std::string body = it->second;
      guard.unlock();
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      // MSG_NOSIGNAL turns a client hanging up into a send error instead of a SIGPIPE that would
      // end the test process.
      bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
      // A few bytes every 20 ms until the client leaves or all is sent.
      for (size_t at = 0; open && at < body.size() && !FStop;) {
        // A body of 150 bytes goes out as 64, 64 and 22.
        const size_t n = std::min<size_t>(64, body.size() - at);
        open = ::send(client, body.data() + at, n, MSG_NOSIGNAL) == ssize_t(n);
        if (!open) break;
        at += n;
        // Counts body bytes of slow transfers only, without headers, as they are handed to the
        // socket.
        FSent += int64_t(n);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ::close(client);
      continue;
    }
    if (it != FFiles.end()) {
      response = "HTTP/1.1 200 OK\r\nContent-Type: text/csv\r\nContent-Length: " +
                 std::to_string(it->second.size()) + "\r\nConnection: close\r\n\r\n" + it->second;
    } else {
      std::string body = "not found";
      response = "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body;
    }
    // The response holds its own copy of the body, so sending needs no lock.
    guard.unlock();
    size_t sent = 0;
    // send may take only part of the data, so each round continues after the bytes already
    // accepted.
    while (sent < response.size()) {
      ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += size_t(n);
    }
    ::close(client);
  }
}

}  // namespace apptest
