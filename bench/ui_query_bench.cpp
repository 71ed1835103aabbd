// The query tab over a big collection, as a user runs it: a find of every
// document, a count and a grouping. For each, the time until the first
// results show, the time until the run has ended, the longest stretch in
// which the window thread answered nothing (a timer that ticks every 5 ms
// measures the gaps), the peak memory, the resident memory with the tab
// open and after it closed. Each run is a child process, so its memory is
// its own. The reference is what a user would run instead: the same query
// through pymongo (first result, all results; for the count, its records
// column is the number the server answered).
//
// Needs the test server: BRINDLECAST_TEST_PORT (host 127.0.0.1, or
// BRINDLECAST_TEST_HOST), e.g. from scripts/server.sh.
//
//   ui_query_bench [documents]   (default 200000)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "BenchApp.h"
#include "BenchSupport.h"
#include "WindowPulse.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoLogon.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/framework/UApplication.h"
#include "ui/shell/UMongoQueryForm.h"

using namespace benchsupport;

namespace {

struct TResult {
  bool Ok;
  long PeakKb;
  double FirstSeconds;  // until the first results show
  double Seconds;       // until the run has ended
  double LongestStall;  // the longest gap of the window thread's timer
  long OpenKb;          // resident with the tab open, the run ended
  long ClosedKb;        // resident after the tab closed
  long long Count;
  long long Shown;
};

std::string Host() {
  const char* host = std::getenv("BRINDLECAST_TEST_HOST");
  return host && *host ? host : "127.0.0.1";
}

TResult RunInTab(const std::string& port, const std::string& db, const std::string& text) {
  int argc = 1;
  char name[] = "ui_query_bench";
  char* argv[] = {name, nullptr};
  TBrindlecastApplication qapp(argc, argv);
  auto* app = new TBenchApp();
  app->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  TResult r{};
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd({"Host=" + Host(), "Port=" + port, "Database=" + db}))
    throw std::runtime_error("cannot log on");
  // A slow machine may take long over the grouping; the window's own
  // time-out is not measured here.
  TargetMongoObjectFactory->Connection().SetReceiveTimeout(600000);
  auto* form = new TMongoQueryForm();
  form->SetObjectFactory(TargetMongoObjectFactory);
  form->resize(1000, 700);
  form->show();
  form->SetQueryText(text);
  QApplication::processEvents();
  TWindowPulse pulse;  // the window thread's
  const double start = benchsupport::Now();
  form->actRunQueryExecute();
  r.FirstSeconds = -1;
  while (form->Fetching()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (r.FirstSeconds < 0 && form->Shown() > 0) r.FirstSeconds = benchsupport::Now() - start;
  }
  (void)form->grab();
  r.Seconds = benchsupport::Now() - start;
  if (r.FirstSeconds < 0) r.FirstSeconds = r.Seconds;
  r.LongestStall = pulse.Stop();
  const QString status = form->StatusText();
  r.Count = status.startsWith("First ") ? status.mid(6).section(' ', 0, 0).toLongLong()
                                        : status.section(' ', 0, 0).toLongLong();
  r.Shown = form->Shown();
  r.OpenKb = ResidentKb("VmRSS");
  form->close();
  delete form;
  QApplication::processEvents();
  r.ClosedKb = ResidentKb("VmRSS");
  TargetMongoObjectFactory->Logon().Logoff();
  return r;
}

// pymongo, as a child of its own: seconds to the first result and to all,
// and the peak of the interpreter.
TResult Reference(const std::string& port, const std::string& db, const char* kind) {
  static const char* const script = R"(
import sys, time
from pymongo import MongoClient
host, port, db, kind = sys.argv[1:5]
c = MongoClient(host, int(port), serverSelectionTimeoutMS=10000, socketTimeoutMS=600000)[db]
t0 = time.time()
first = None
n = 0
if kind == "find":
    for doc in c.big.find({}):
        if first is None: first = time.time() - t0
        n += 1
elif kind == "count":
    n = c.command("count", "big", query={})["n"]
else:
    for doc in c.big.aggregate([{"$group": {"_id": "$k", "total": {"$sum": "$n"}}}]):
        if first is None: first = time.time() - t0
        n += 1
total = time.time() - t0
print(first if first is not None else total, total, n)
)";
  TResult r{};
  int fds[2];
  if (pipe(fds) != 0) return r;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execlp("python3", "python3", "-c", script, Host().c_str(), port.c_str(), db.c_str(), kind,
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  r.PeakKb = usage.ru_maxrss;
  r.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(out.c_str(), "%lf %lf %lld", &r.FirstSeconds, &r.Seconds, &r.Count) == 3;
  return r;
}

bool Fill(const std::string& port, const std::string& db, long long documents) {
  const std::string script =
      "import sys\nfrom pymongo import MongoClient\n"
      "c = MongoClient(sys.argv[1], int(sys.argv[2]), serverSelectionTimeoutMS=10000)[sys.argv[3]]\n"
      "n = int(sys.argv[4])\n"
      "for s in range(0, n, 20000):\n"
      "    c.big.insert_many([{'n': i, 'k': i % 1000, 'label': 'row %d' % i} for i in range(s, min(n, s + 20000))])\n";
  const std::string command = "python3 -c \"" + script + "\" " + Host() + " " + port + " " + db + " " +
                              std::to_string(documents);
  return std::system(command.c_str()) == 0;
}

void Drop(const std::string& port, const std::string& db) {
  const std::string command = "python3 -c \"import sys\nfrom pymongo import MongoClient\n"
                              "MongoClient(sys.argv[1], int(sys.argv[2])).drop_database(sys.argv[3])\" " +
                              Host() + " " + port + " " + db;
  (void)std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* portText = std::getenv("BRINDLECAST_TEST_PORT");
  if (!portText) {
    std::printf("ui_query_bench: no test server (set BRINDLECAST_TEST_PORT)\n");
    return 1;
  }
  const std::string port = portText;
  const long long documents = argc > 1 ? std::atoll(argv[1]) : 200000;
  const std::string db = "query_bench_" + std::to_string(::getpid());
  double start = benchsupport::Now();
  if (!Fill(port, db, documents)) {
    std::printf("ui_query_bench: filling the collection failed\n");
    return 1;
  }
  std::printf("%lld documents inserted by pymongo in %.1f s\n\n", documents, benchsupport::Now() - start);
  std::printf("%-10s %-10s %9s %9s %9s %9s %9s %9s %9s %7s\n", "query", "run", "first s", "all s", "stall s",
              "peak MiB", "open MiB", "closed", "records", "shown");
  struct TQuery {
    const char* Kind;
    const char* Text;
  };
  const TQuery queries[] = {
      {"find", "db.big.find({})"},
      {"count", "db.big.find({}).count()"},
      {"aggregate", "db.big.aggregate([{$group: {_id: \"$k\", total: {$sum: \"$n\"}}}])"},
  };
  int failures = 0;
  for (const TQuery& q : queries) {
    const TResult tab = RunInChild<TResult>([&] { return RunInTab(port, db, q.Text); });
    if (!tab.Ok) {
      ++failures;
      std::printf("%-10s %-10s failed\n", q.Kind, "query tab");
    } else {
      std::printf("%-10s %-10s %9.2f %9.2f %9.3f %9.0f %9.0f %9.0f %9lld %7lld\n", q.Kind, "query tab",
                  tab.FirstSeconds, tab.Seconds, tab.LongestStall, tab.PeakKb / 1024.0, tab.OpenKb / 1024.0,
                  tab.ClosedKb / 1024.0, tab.Count, tab.Shown);
    }
    const TResult ref = Reference(port, db, q.Kind);
    if (!ref.Ok) {
      ++failures;
      std::printf("%-10s %-10s failed\n", q.Kind, "pymongo");
    } else {
      std::printf("%-10s %-10s %9.2f %9.2f %9s %9.0f %9s %9s %9lld\n", q.Kind, "pymongo", ref.FirstSeconds,
                  ref.Seconds, "", ref.PeakKb / 1024.0, "", "", ref.Count);
    }
  }
  Drop(port, db);
  return failures ? 1 : 0;
}
