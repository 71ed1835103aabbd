// Batched inserts against the local server: a run that sends its rows in
// batches ends exactly as the same run sending one row per insert command -
// the collection (read back with pymongo), the bad-rows file byte for byte,
// the run log without its time stamps, the exit status and the counts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UApp.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionExecutor.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UUIServices.h"
#include "mongo/UMongoConvertApp.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class TBatchTestApp : public TMongoConvertApp {
 public:
  void CreateSessionObjectFactory() override {
    SessionObjectFactory = std::make_unique<TBrindlecastSessionObjectFactory>();
  }
  bool HasTargetDB() override { return true; }
  int RunGUI() override { return 0; }
};

// Presses Stop (through the executor, as the Stop button does) while the
// run handles its n-th record.
class TStopAtRecord : public TUIServices {
 public:
  explicit TStopAtRecord(int at) : FAt(at) {}
  TSessionExecutor* Executor = nullptr;
  void ProcessMessages() override {
    if (++FCalls == FAt && Executor) Executor->Stop();
  }

 private:
  int FAt;
  int FCalls = 0;
};

std::string RunPython(const std::string& script, const std::vector<std::string>& args) {
  std::string command = "python3 -c '" + script + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  return out;
}

// Every document of the collection in stored order as canonical extended
// JSON (an _id the server made is left out: it differs from run to run);
// then the collection is dropped.
std::string ReadBackAndDrop(const testsupport::ServerInfo& server, const std::string& database,
                            const std::string& collection) {
  const char* script = R"(
import sys
from bson import json_util, ObjectId
from pymongo import MongoClient
c = MongoClient(sys.argv[1], int(sys.argv[2]), directConnection=True)
coll = c[sys.argv[3]][sys.argv[4]]
for d in coll.find():
    if isinstance(d.get("_id"), ObjectId):
        del d["_id"]
    print(json_util.dumps(d, json_options=json_util.CANONICAL_JSON_OPTIONS))
coll.drop()
)";
  return RunPython(script, {server.host, std::to_string(server.port), database, collection});
}

// The log without what changes from run to run: the time stamp of each line
// and the elapsed times.
std::string WithoutTimes(const std::string& log) {
  std::string out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size() - 1;
    std::string line = log.substr(start, end + 1 - start);
    if (!line.empty() && line[0] == '[') {
      size_t close = line.find("] ");
      if (close != std::string::npos) line.erase(0, close + 2);
    }
    size_t elapsed = line.find("Elapsed: ");
    if (elapsed != std::string::npos) {
      size_t from = elapsed + 9;
      size_t to = line.find_first_not_of("0123456789:.", from);
      line.replace(from, (to == std::string::npos ? line.size() : to) - from, "*");
    }
    out += line;
    start = end + 1;
  }
  return out;
}

struct TRunResult {
  int ExitStatus = -1;
  int32_t Converted = -1;
  int32_t Errors = -1;
  bool Stopped = false;
  std::string Log;
  std::string BadRows;
  std::string BadRowsBackup;
  std::string Documents;
};

const char* const cCollection = "rows";

class BatchImport : public ::testing::Test {
 protected:
  void SetUp() override { RegisterBrindlecastModelClasses(); }
  void TearDown() override {
    if (auto server = testsupport::PlainServer()) {
      RunPython("import sys\nfrom pymongo import MongoClient\n"
                "MongoClient(sys.argv[1], int(sys.argv[2]), directConnection=True).drop_database(sys.argv[3])\n",
                {server->host, std::to_string(server->port), database});
    }
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // A one-to-one session of the CSV file rows.csv.
  // Rows without ids are appended to a collection with a unique index on v
  // that holds {v: "taken"} (see Run).
  std::string OneToOne(const testsupport::ServerInfo& server, int errorsToAllow, bool ids = true) {
    FUniqueV = !ids;
    std::string session = Path("rows.mlf");
    WriteFile(session, "[Import]\nConvertType=FileToMongoCollection\nSourceType=Csv\nDestType=MongoCollection\n"
                       "SourceFile=" + Path("rows.csv") + "\nSourceEncodingName=Auto Detect\nTxtStartRow=1\n"
                       "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=-1\nCollection=" + cCollection +
                       "\nLoadType=" + (ids ? "Replace" : "Append") + "\nDestFields=" + (ids ? "_id|name|v" : "name|v") +
                       "\nErrorsToAllow=" + std::to_string(errorsToAllow) +
                       "\n" + TargetDB(server));
    return session;
  }
  std::string TargetDB(const testsupport::ServerInfo& server) const {
    return "[TargetDB]\nPasswordEncrypted=0\nPassword=\nHost=" + server.host + "\nPort=" +
           std::to_string(server.port) + "\nDatabase=" + database + "\nUsername=\n";
  }

  // Runs the session from the command line in this process, with the
  // writers' batch size; stopAt > 0 runs it through the executor instead,
  // with a stop request at that record.
  TRunResult Run(const testsupport::ServerInfo& server, const std::string& session, int batchSize,
                 int stopAt = 0) {
    const std::string log = Path("run.log");
    const std::string bad = Path("rows_bad.txt");
    for (const std::string& f : {log, bad, bad + ".bak"}) fs::remove(f);
    TRunResult r;
    if (FUniqueV) {
      RunPython("import sys\nfrom pymongo import MongoClient\n"
                "c = MongoClient(sys.argv[1], int(sys.argv[2]), directConnection=True)[sys.argv[3]][sys.argv[4]]\n"
                "c.drop()\nc.create_index(\"v\", unique=True)\nc.insert_one({\"v\": \"taken\"})\n",
                {server.host, std::to_string(server.port), database, cCollection});
    }
    TApp::SetParams(std::vector<std::string>{"session=" + session, "logfile=" + log});
    {
      TBatchTestApp app;
      app.Init();
      TargetMongoConvertObjectFactory->SetWriterBatchSize(batchSize);
      if (stopAt <= 0) {
        r.ExitStatus = app.Run();
      } else {
        EXPECT_TRUE(TargetMongoObjectFactory->Logon().LogonFromIni(session, "TargetDB"));
        TConvertSessionObjectFactory& factory = *app.SessionObjectFactory;
        std::unique_ptr<TTaskSession> s = factory.NewSessionFromFile(session);
        std::unique_ptr<TOutputer> outputer = factory.NewOutputer(session, log);
        std::unique_ptr<TSessionExecutor> executor = factory.NewSessionExecutor(session);
        auto stopper = std::make_unique<TStopAtRecord>(stopAt);
        stopper->Executor = executor.get();
        SetUIServices(std::move(stopper));
        executor->SetSession(s.get());
        executor->SetOutputer(outputer.get());
        r.ExitStatus = executor->Execute() ? 0 : 1;
        SetUIServices(nullptr);
        auto& converter = dynamic_cast<TConvertSessionExecutor&>(*executor).Converter();
        r.Converted = converter.ConvertStatus().ConvertedRows;
        r.Errors = converter.ConvertStatus().ErrorCount;
        r.Stopped = converter.IsStopped();
        TargetMongoObjectFactory->Logon().Logoff();
      }
    }
    TApp::SetParams(std::vector<std::string>{});
    r.Log = WithoutTimes(ReadFile(log));
    if (fs::exists(bad)) r.BadRows = ReadFile(bad);
    if (fs::exists(bad + ".bak")) r.BadRowsBackup = ReadFile(bad + ".bak");
    r.Documents = ReadBackAndDrop(server, database, cCollection);
    return r;
  }

  void ExpectSame(const TRunResult& one, const TRunResult& batched) {
    EXPECT_EQ(one.ExitStatus, batched.ExitStatus);
    EXPECT_EQ(one.Converted, batched.Converted);
    EXPECT_EQ(one.Errors, batched.Errors);
    EXPECT_EQ(one.Stopped, batched.Stopped);
    EXPECT_TRUE(one.Documents == batched.Documents) << "documents differ";
    EXPECT_TRUE(one.BadRows == batched.BadRows) << "bad-rows files differ";
    EXPECT_TRUE(one.BadRowsBackup == batched.BadRowsBackup);
    if (one.Log.size() < 100000) {
      EXPECT_EQ(one.Log, batched.Log);
    } else {
      EXPECT_TRUE(one.Log == batched.Log) << "run logs differ";
    }
  }

  testsupport::TempDir dir;
  std::string database = testsupport::UniqueName("batch");
  bool FUniqueV = false;
};

// 2,500 rows; the server refuses some of them, at the start, in the middle
// and at the end of a batch (1,000 documents, or 100 for rows with their own
// _id), and some fail before they are sent (those take no place in a batch).
struct TBadRow {
  int Row;
  const char* Why;
};
const TBadRow cBadRows[] = {
    {1, "a key the server refuses, first of a batch"},
    {2, "a value the writer refuses"},
    {252, "refused by the server in the middle of a batch"},
    {401, "refused by the server, last of a batch of 100"},
    {700, "a document over the size limit"},
    {1003, "a key with a dot, first of a batch of 1,000"},
    {1052, "refused by the server in the middle of a batch"},
    {2500, "refused by the server, last row"},
};
constexpr int cRows = 2500;

// With ids, the rows bring their own _id and some repeat an earlier one;
// without, some repeat the v of a document a unique index guards. Both are
// refused where the server stores them, where FerretDB goes on past an
// ordered command's refused document.
void WriteRows(const fs::path& file, bool ids) {
  std::string csv = ids ? "_id,name,v\n" : "name,v\n";
  const std::string dollar = "\"{\"\"$x\"\":1}\"", dot = "\"{\"\"a.b\"\":1}\"";
  for (int i = 1; i <= cRows; ++i) {
    std::string id = std::to_string(i);
    std::string v = std::to_string(i * 10);
    switch (i) {
      case 1: v = dollar; break;
      case 2: v = "NumberInt(x)"; break;
      case 252: if (ids) id = "10"; else v = "taken"; break;
      case 401: if (ids) id = "20"; else v = "taken"; break;
      case 700: v = std::string(16 * 1024 * 1024 + 10, 'x'); break;
      case 1003: v = dot; break;
      case 1052: if (ids) id = "30"; else v = "taken"; break;
      case 2500: if (ids) id = "40"; else v = "taken"; break;
      default: break;
    }
    csv += (ids ? id + "," : std::string()) + "\"row " + std::to_string(i) + ", \"\"quoted\"\"\"," + v + "\n";
  }
  WriteFile(file, csv);
}

TEST_F(BatchImport, SameResultsAsOneRowPerInsertForEachErrorLimit) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  for (bool ids : {true, false})
  for (int limit : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(std::string(ids ? "rows with _id" : "rows without _id") + ", ErrorsToAllow=" +
                 std::to_string(limit));
    WriteRows(dir / "rows.csv", ids);
    const std::string session = OneToOne(server, limit, ids);
    const TRunResult one = Run(server, session, 1);
    const TRunResult batched = Run(server, session, TMongoWriter::DefaultBatchSize);
    ExpectSame(one, batched);
    // The runs did what the rows ask for.
    EXPECT_EQ(one.ExitStatus, APP_EXIT_PARTLY);
    // Without ids the collection also holds {v: "taken"}.
    const size_t docs = std::count(one.Documents.begin(), one.Documents.end(), '\n') - (ids ? 0 : 1);
    const size_t badRows = std::count(one.BadRows.begin(), one.BadRows.end(), '\n') - 1;
    if (limit == 0) {
      EXPECT_EQ(docs, size_t(cRows) - std::size(cBadRows)) << one.Log.substr(0, 4000);
      EXPECT_EQ(badRows, std::size(cBadRows)) << one.Log.substr(0, 4000);
      for (const TBadRow& bad : cBadRows) {
        if (bad.Row == 700) continue;
        // Positions count the header line.
        const std::string at = " Line " + std::to_string(bad.Row + 1);
        EXPECT_TRUE(one.Log.find(at + "\r\n") != std::string::npos || one.Log.find(at + ",") != std::string::npos)
            << bad.Why;
      }
      EXPECT_NE(one.Log.find("more than the 16 MiB (16777216 bytes) the server accepts in one document"),
                std::string::npos);
    } else {
      // The run stopped after the error that went past the limit: no row
      // after it reached the collection.
      const TBadRow& last = cBadRows[limit];
      EXPECT_EQ(badRows, size_t(limit + 1)) << last.Why;
      EXPECT_NE(one.Log.find("Maxinum error count (" + std::to_string(limit) + ") exceeded. "), std::string::npos);
      EXPECT_EQ(docs, size_t(last.Row - 1 - limit)) << one.Log.substr(0, 4000);
      EXPECT_EQ(one.Documents.find("\"row " + std::to_string(last.Row + 1) + ","), std::string::npos);
    }
  }
}

TEST_F(BatchImport, StopRequestMidBatchEndsAsWithOneRowPerInsert) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  WriteRows(dir / "rows.csv", false);
  // Stop while the rows around a refused row wait in a batch.
  for (int stopAt : {1003, 1500}) {
    SCOPED_TRACE("stop at record " + std::to_string(stopAt));
    const std::string session = OneToOne(server, 0, false);
    const TRunResult one = Run(server, session, 1, stopAt);
    const TRunResult batched = Run(server, session, TMongoWriter::DefaultBatchSize, stopAt);
    ExpectSame(one, batched);
    EXPECT_TRUE(one.Stopped);
    EXPECT_NE(one.Log.find("Stopped"), std::string::npos);
    EXPECT_NE(one.Documents.find("\"row " + std::to_string(stopAt - 1) + ","), std::string::npos);
    EXPECT_EQ(one.Documents.find("\"row " + std::to_string(stopAt + 1) + ","), std::string::npos);
  }
}

TEST_F(BatchImport, ManyToOneKeepsTheFirstFilesRowsWhenTheSecondFails) {
  REQUIRE_SERVER(testsupport::PlainServer(), server);
  // The first file's rows wait in a batch when the second file fails as an
  // item (it is empty).
  WriteFile(dir / "in" / "a.tsv", "k\tv\na\t1\na\t2\na\t3\n");
  WriteFile(dir / "in" / "b.tsv", "");
  const std::string session = Path("many.mlm");
  WriteFile(session, "[Import]\nConvertType=FileSetToMongoCollection\nSourceType=TxtSet\nDestType=MongoCollection\n"
                     "DataFolder=" + Path("in") + "\nFilter=*.*\nRecursive=0\nSourceDelimiter=TAB\n"
                     "SourceQuotedBy=\"\nSourceHeader=-1\nTxtStartRow=1\nSourceEncodingName=Auto Detect\n"
                     "MapColumns=0\nCollection=" + std::string(cCollection) +
                     "\nLoadType=Replace\nDestFields=k|v\nErrorsToAllow=0\n" + TargetDB(server));
  const TRunResult one = Run(server, session, 1);
  const TRunResult batched = Run(server, session, TMongoWriter::DefaultBatchSize);
  ExpectSame(one, batched);
  EXPECT_EQ(batched.ExitStatus, APP_EXIT_PARTLY);
  EXPECT_EQ(batched.Documents,
            "{\"k\": \"a\", \"v\": {\"$numberLong\": \"1\"}}\n"
            "{\"k\": \"a\", \"v\": {\"$numberLong\": \"2\"}}\n"
            "{\"k\": \"a\", \"v\": {\"$numberLong\": \"3\"}}\n")
      << batched.Log;
  EXPECT_NE(batched.Log.find("Convert Failed"), std::string::npos) << batched.Log;
}

}  // namespace
