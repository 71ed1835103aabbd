// Every file of a folder into one collection: 1,000 generated CSV files of
// 20 rows each into the local test server, once through the N-to-1 run page
// (the execute controller with the record and file monitors, the output box
// and the window events let through after every record) and once as the
// same saved ".mlm" session run by the brindlecast executable from the
// command line. Best of three alternating rounds; prints files/s and
// documents/s of both and the ratio. Also, for the record, the folder
// page's Preview over a folder of 10,000 empty files.
//
// Needs a test server in the environment (BRINDLECAST_TEST_HOST / _PORT),
// as scripts/shots.sh and scripts/test.sh start one:
//   read -r port _ < <(bash scripts/server.sh start bench)
//   BRINDLECAST_TEST_HOST=127.0.0.1 BRINDLECAST_TEST_PORT=$port build/bench/ui_nto1_bench
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UUIServices.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/source/UFolderChoiceUIPackage.h"
#include "ui/wizards/UNItemConvertSessionExecuteController.h"
#include "ui/wizards/UOutputDlgs.h"

namespace fs = std::filesystem;

namespace {

constexpr int Files = 1000;
constexpr int RowsPerFile = 20;
constexpr int EmptyFiles = 10000;
constexpr int Rounds = 3;

void WriteFolder(const fs::path& folder, int count, int rows) {
  fs::create_directories(folder);
  std::string body;
  for (int i = 0; i < count; ++i) {
    body.clear();
    if (rows > 0) {
      body = "id,item,qty,price,day\n";
      for (int r = 0; r < rows; ++r) {
        const int id = i * rows + r;
        body += std::to_string(id) + ",item " + std::to_string(id % 211) + "," + std::to_string(r % 17) + "," +
                std::to_string(id % 500) + ".25,2024-03-" + std::to_string(1 + r % 28) + "\n";
      }
    }
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.csv", i);
    std::ofstream(folder / name, std::ios::binary) << body;
  }
}

// The session the wizard saves for this folder (no logon section: both runs
// get the server from outside).
void WriteSession(const fs::path& file, const fs::path& folder, const fs::path& log) {
  std::ofstream out(file, std::ios::binary);
  out << "[Import]\nConvertType=FileSetToMongoCollection\nSourceType=CsvSet\nDestType=MongoCollection\n"
      << "SourceStoreType=File\nDataFolder=" << folder.string() << "\nRecursive=0\nFilter=*.csv\nMoveFiles=0\n"
      << "MoveToFolder=\nColumns=1|2|3|4|5\nMapColumns=1\nSourceFile=" << (folder / "f00000.csv").string()
      << "\nSourceUrl=\nSourceEncodingName=Auto Detect\nTxtStartRow=1\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
      << "SourceHeader=-1\nSourceMultiLine=0\nSourceColumnCount=5\nCollection=bench\nLoadType=Replace\n"
      << "DestFields=id|item|qty|price|day\nLoadRowsType=All\nLoadRows=0\nSkipRows=0\nErrorsToAllow=0\n"
      << "LogFile=" << log.string() << "\n";
}

struct TRun {
  double Seconds = 0;
  long Documents = 0;
  bool Ok = false;
};

// The run page of the N-to-1 wizard with its real parts and controller.
TRun RunWindowed(const std::string& session) {
  std::unique_ptr<TConvertSession> s = SessionObjectFactory()->NewConvertSessionFromFile(session);
  TOutputAllDlg page;
  page.resize(780, 540);
  page.show();
  TNItemConvertExecuteUIPackage part;
  part.Bind(&page);
  TNItemConvertSessionExecuteController controller;
  controller.SetSession(s.get());
  controller.Init(&part);
  page.BeginConvert();
  const auto start = std::chrono::steady_clock::now();
  controller.Execute();
  TRun r;
  r.Seconds = benchsupport::Seconds(start);
  page.EndConvert();
  r.Documents = controller.Executor().TotalRecords();
  r.Ok = controller.Executor().ItemCount() == Files;
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The executable from the command line, as a scheduled batch file runs it.
TRun RunCommandLine(const std::string& exe, const std::string& session, const fs::path& log, const char* host,
                    const char* port, const std::string& db) {
  fs::remove(log);
  const std::string command = Quote(exe) + " " + Quote("session=" + session) + " " + Quote("logfile=" + log.string()) +
                              " Host=" + host + " Port=" + port + " Database=" + db + " >/dev/null 2>&1";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  TRun r;
  r.Seconds = benchsupport::Seconds(start);
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find("Total Convert Records: ");
    if (at != std::string::npos) r.Documents = std::atol(line.c_str() + at + 23);
  }
  r.Ok = status == 0;
  return r;
}

// The folder page's Preview over a folder (the page's own scanner).
double PreviewSeconds(const fs::path& folder, int* count) {
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewDlg("CsvSet", "SourceSet");
  auto* page = dynamic_cast<QWidget*>(made.get());
  page->resize(780, 540);
  page->show();
  TFolderChoiceUIPackage part;
  part.Bind(page);
  TFolderChoiceView view(part);
  part.edtDataFolder->SetDirectory(folder.string());
  const auto start = std::chrono::steady_clock::now();
  view.Preview();
  const double seconds = benchsupport::Seconds(start);
  *count = view.Scanner().Count();
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TBrindlecastApplication app(argc, argv);
  const char* host = std::getenv("BRINDLECAST_TEST_HOST");
  const char* port = std::getenv("BRINDLECAST_TEST_PORT");
  if (!host || !port) {
    std::printf("no test server in the environment (BRINDLECAST_TEST_HOST / _PORT); nothing measured\n");
    return 0;
  }
  const std::string exe = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "brindlecast").string();
  auto* bench = new benchsupport::TBenchApp();
  bench->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  StartUIServices();
  const std::string db = "nto1_bench_" + std::to_string(::getpid());
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {std::string("Host=") + host, std::string("Port=") + port, "Database=" + db})) {
    std::printf("cannot log on to the test server\n");
    return 1;
  }
  const fs::path dir = fs::temp_directory_path() / ("brindlecast-nto1-bench-" + std::to_string(::getpid()));
  WriteFolder(dir / "files", Files, RowsPerFile);
  const std::string session = (dir / "bench.mlm").string();
  WriteSession(session, dir / "files", dir / "windowed.log");

  const long documents = long(Files) * RowsPerFile;
  double windowed = 1e18, commandLine = 1e18;
  bool ok = true;
  for (int round = 0; round < Rounds; ++round) {
    const TRun a = RunWindowed(session);
    const TRun b = RunCommandLine(exe, session, dir / "cmd.log", host, port, db + "_cmd");
    ok = ok && a.Ok && b.Ok && a.Documents == documents && b.Documents == documents;
    if (a.Documents != documents || b.Documents != documents)
      std::printf("round %d: windowed %ld, command line %ld documents of %ld\n", round, a.Documents, b.Documents,
                  documents);
    windowed = std::min(windowed, a.Seconds);
    commandLine = std::min(commandLine, b.Seconds);
  }
  std::printf("%d CSV files x %d rows (%ld documents) into one collection, best of %d rounds\n", Files, RowsPerFile,
              documents, Rounds);
  std::printf("command line (brindlecast session=...): %8.1f files/s %10.0f documents/s (%.2f s)\n",
              Files / commandLine, documents / commandLine, commandLine);
  std::printf("N-to-1 run page (monitors, memo, events): %8.1f files/s %10.0f documents/s (%.2f s)\n",
              Files / windowed, documents / windowed, windowed);
  std::printf("ratio (run page / command line):           %8.1f %%\n", 100.0 * commandLine / windowed);

  WriteFolder(dir / "empty", EmptyFiles, 0);
  double preview = 1e18;
  int count = 0;
  for (int round = 0; round < Rounds; ++round) preview = std::min(preview, PreviewSeconds(dir / "empty", &count));
  std::printf("Preview over %d empty files: %d found in %.1f ms\n", EmptyFiles, count, preview * 1000.0);

  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  TargetMongoObjectFactory->Logon().Logoff();
  TargetMongoObjectFactory->Logon().LogonFromCmd(
      {std::string("Host=") + host, std::string("Port=") + port, "Database=" + db + "_cmd"});
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  SetUIServices(nullptr);
  fs::remove_all(dir);
  return ok && count == EmptyFiles ? 0 : 1;
}
