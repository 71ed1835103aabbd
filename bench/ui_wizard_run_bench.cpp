// The run page's windowed run: the execute controller with its progress
// display, output box and the window events let through after every record,
// over a 1,000,000-row × 10-column CSV into a writer that only counts, side
// by side with the same session run headless as a command-line run does
// (session_run_bench). Prints records/s of both and the ratio. With a test
// server in the environment (BRINDLECAST_TEST_HOST / _PORT) it also runs
// 100,000 rows through the one-file wizard's pages into the server and
// prints documents/s.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QKeyEvent>
#include <cstdlib>

#include "BenchApp.h"
#include "SessionBench.h"
#include "core/UUIServices.h"
#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/app/UUIClassRegistration.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/framework/UFilenameComboEdit.h"
#include "ui/framework/UQtUIServices.h"
#include "ui/wizards/U1To1Wizard.h"
#include "ui/wizards/UConvertSessionExecuteController.h"
#include "ui/wizards/UOutputDlgs.h"

using namespace sessionbench;

namespace {

constexpr int Rows = 1000000;
constexpr int ServerRows = 100000;

void WriteTenColumns(const std::string& file, int rows) {
  std::ofstream out(file, std::ios::binary);
  out << "id,name,amount,when,note,code,qty,price,city,flag\r\n";
  for (int i = 1; i <= rows; ++i)
    out << i << ",name " << (i % 977) << "," << (i * 0.25) << ",2024-03-" << (1 + i % 28) << ",\"a, b\",C"
        << (i % 91) << "," << (i % 13) << "," << (i % 500) << ".5,town " << (i % 37) << "," << (i % 2) << "\r\n";
}

std::unique_ptr<TConvertSession> CountingSession(TBenchFactory& factory, const std::string& file) {
  auto types = std::make_unique<TConvertTypeOptions>();
  types->ConvertType = "FileToMongoCollection";
  types->SourceType = "Csv";
  types->DestType = "MongoCollection";
  std::unique_ptr<TConvertSession> session = factory.NewSession(std::move(types));
  session->SourceSetOptions()->SourceOptions()->SetDataFile(file);
  session->ConvertMiscOptions()->ErrorsToAllow = 0;
  return session;
}

// The run page with its execute part and controller, as the wizard runs it.
TRunResult RunWindowed(const std::string& file) {
  TBenchFactory factory;
  std::unique_ptr<TConvertSession> session = CountingSession(factory, file);
  TOutputDlg page;
  page.resize(780, 540);
  page.show();
  TConvertExecuteUIPackage part;
  part.Bind(&page);
  TConvertSessionExecuteController controller;
  controller.SetSession(session.get());
  controller.Init(&part);
  page.BeginConvert();
  const auto start = std::chrono::steady_clock::now();
  controller.Execute();
  TRunResult r;
  r.Seconds = benchsupport::Seconds(start);
  page.EndConvert();
  auto* writer = static_cast<TCountingWriter*>(session->DestSetOptions()->DestOptions()->DataWriter());
  r.Records = writer->Records;
  r.Bytes = writer->Bytes;
  r.Ok = true;
  return r;
}

// 100,000 rows through the wizard's pages into the test server.
void RunThroughWizard(const std::string& dir) {
  const char* host = std::getenv("BRINDLECAST_TEST_HOST");
  const char* port = std::getenv("BRINDLECAST_TEST_PORT");
  if (!host || !port) {
    std::printf("wizard into the server: no test server in the environment, left out\n");
    return;
  }
  const std::string file = dir + "/server.csv";
  WriteTenColumns(file, ServerRows);
  auto* app = new benchsupport::TBenchApp();
  app->Init();
  RegisterBrindlecastModelClasses();
  RegisterBrindlecastUIClasses();
  const std::string db = "wizard_bench_" + std::to_string(::getpid());
  if (!TargetMongoObjectFactory->Logon().LogonFromCmd(
          {std::string("Host=") + host, std::string("Port=") + port, "Database=" + db})) {
    std::printf("wizard into the server: cannot log on\n");
    return;
  }
  TConvertTypeOptions types;
  types.ConvertType = TBrindlecastSessionObjectFactory::FileToCollectionType();
  types.SourceType = "Csv";
  types.DestType = "MongoCollection";
  types.SourceStoreType = "File";
  std::unique_ptr<TObject> made = SessionObjectFactory()->NewWizard(types);
  std::unique_ptr<T1To1Wizard> w(dynamic_cast<T1To1Wizard*>(made.release()));
  w->Modal = false;
  w->Run();
  FindControl<TFilenameComboEdit>(w->SourceDlg(), "edtDataFile")->SetFileName(file);
  auto* header = FindControl<QCheckBox>(w->SourceDlg(), "chkHeader");
  if (!header->isChecked()) header->click();
  FindControl<QPushButton>(w->SourceDlg(), "btnNext")->click();
  auto* box = FindControl<QComboBox>(w->DestDlg(), "cbbDestCollection");
  box->setEditText("rows");
  box->lineEdit()->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(box->lineEdit(), &press);
  FindControl<QPushButton>(w->DestDlg(), "btnNext")->click();
  const auto start = std::chrono::steady_clock::now();
  FindControl<QPushButton>(w->SummaryDlg(), "btnNext")->click();
  const double seconds = benchsupport::Seconds(start);
  std::printf("wizard into the server: %d rows x 10 columns in %.2f s, %10.0f documents/s\n", ServerRows, seconds,
              ServerRows / seconds);
  TargetMongoObjectFactory->Connection().RunCommand("{ \"dropDatabase\" : 1 }");
  w.reset();
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TBrindlecastApplication app(argc, argv);
  static bool registered = [] {
    TRttiUtil::RegisterClass<TBenchSourceOptions>("UBenchSourceOptions.TBenchSourceOptions");
    TRttiUtil::RegisterClass<TBenchDestOptions>("UBenchDestOptions.TBenchDestOptions");
    RegisterSessionModelClasses();
    return true;
  }();
  (void)registered;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindlecast-ui-wizard-bench";
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "rows.csv").string();
  WriteTenColumns(file, Rows);

  // Each five times, alternating; the best run of each counts (a run takes
  // a fraction of a second, so a busy machine easily spoils one).
  double headless = 0, windowed = 0;
  bool ok = true;
  for (int round = 0; round < 5; ++round) {
    SetUIServices(nullptr);
    TRunResult a = RunCountingSession(file);
    StartUIServices();
    TRunResult b = RunWindowed(file);
    ok = ok && a.Ok && a.Records == size_t(Rows) && b.Records == size_t(Rows);
    headless = std::max(headless, Rows / a.Seconds);
    windowed = std::max(windowed, Rows / b.Seconds);
  }
  std::printf("session of %d rows x 10 columns into a counting writer\n", Rows);
  std::printf("headless run (command line):      %10.0f records/s\n", headless);
  std::printf("run page (monitor, memo, events): %10.0f records/s\n", windowed);
  std::printf("ratio:                            %10.1f %%\n", 100.0 * windowed / headless);
  StartUIServices();
  RunThroughWizard(dir.string());
  SetUIServices(nullptr);
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
