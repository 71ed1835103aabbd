#include "ui/wizards/UConvertSessionExecuteController.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <vector>

#include "core/URunStop.h"
#include "ui/wizards/URunViewRelays.h"

#include "mongo/UMongoConvertApp.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UWizardDlg.h"

#include "core/UConvertMiscOptions.h"

namespace {
// The controllers whose run is under way (window thread). Never destroyed:
// an exit() from within the windows reads it after the static objects made
// since its handler was registered are gone.
std::vector<TConvertSessionExecuteController*>& RunningControllers() {
  static auto* running = new std::vector<TConvertSessionExecuteController*>();
  return *running;
}
}  // namespace

bool TConvertSessionExecuteController::AnyRunning() { return !RunningControllers().empty(); }

void TConvertSessionExecuteController::StopAll() {
  const std::vector<TConvertSessionExecuteController*> running = RunningControllers();
  for (TConvertSessionExecuteController* controller : running) controller->Stop();
}

bool TConvertSessionExecuteController::AnyWorking() {
  return std::any_of(RunningControllers().begin(), RunningControllers().end(),
                     [](const TConvertSessionExecuteController* c) { return !c->FWorkerDone.load(); });
}

void StopRunsAndQuit() {
  TConvertSessionExecuteController::StopAll();
  // The runs end in their own time (the rows on their way are still
  // acknowledged), the window showing it. Then every event loop ends: a box
  // open over a run holds that run's own loop, which ends only after it. A
  // run that waits on a box of its own goes on once the box has ended that
  // way: the loops end after a few seconds all the same, and each run's
  // controller still waits for its thread before the program goes.
  auto* wait = new QTimer(QCoreApplication::instance());
  wait->setInterval(50);
  const auto since = std::chrono::steady_clock::now();
  QObject::connect(wait, &QTimer::timeout, wait, [wait, since] {
    if (TConvertSessionExecuteController::AnyWorking() &&
        std::chrono::steady_clock::now() - since < std::chrono::milliseconds(QuitWaitMs))
      return;
    wait->stop();
    wait->deleteLater();
    QCoreApplication::exit(0);
  });
  wait->start();
}

void StopRunsWithoutWindows(int boundMs) {
  for (TConvertSessionExecuteController* controller : RunningControllers()) controller->LetGoOfTheWindow();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (TConvertSessionExecuteController::AnyWorking() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TConvertSessionExecuteController::LetGoOfTheWindow() {
  FRunStop.Request();
  FRelay->Abandon();
}

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : FRelay(std::make_unique<TWindowThreadRelay>()),
      FWorkerServices(std::make_unique<TWindowThreadUIServices>(*FRelay)),
      FMonitorHold(std::make_unique<TGUIProgressMonitor>()),
      FMonitor(FMonitorHold.get()) {
  FOutputer =
      std::make_unique<TProgressConvertOutputer>(std::make_unique<TRelayProgressMonitor>(*FRelay, *FMonitor));
  FExecutor = std::make_unique<TConvertSessionExecutor>();
  FExecutor->SetOutputer(FOutputer.get());
  FRelay->SetPace(DisplayPaceMs);
}

TConvertSessionExecuteController::~TConvertSessionExecuteController() {
  FOutputer->SetOutputMemo(nullptr);
  FExecutor->SetOutputer(nullptr);
  FOutputer.reset();
  FExecutor.reset();
  FRelay->Close();
}

void TConvertSessionExecuteController::InitUI() {
  auto& part = CheckedCast<TConvertExecuteUIPackage>(*UIPart());
  TOutputUIPackage& out = *part.OutputPackage;
  FMonitor->SetControls(out.pbConvert, out.lblMessage, out.lblNotify, out.lblPercent);
  FOutputer->SetOutputMemo(nullptr);
  FRelayMemo.reset();
  FMemo = out.memOutput ? std::make_unique<TPlainTextOutputMemo>(out.memOutput) : nullptr;
  if (FMemo) FRelayMemo = std::make_unique<TRelayOutputMemo>(*FRelay, *FMemo);
  FOutputer->SetOutputMemo(FRelayMemo.get());
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
  FSession = session;
  FExecutor->SetSession(session);
}

void TConvertSessionExecuteController::Execute() { RunExecutor(); }

void TConvertSessionExecuteController::RunExecutor() {
  FOutputer->SetLogFile(FSession && FSession->ConvertMiscOptions() ? FSession->ConvertMiscOptions()->LogFile
                                                                    : std::string());
  if (TWizardDlg* page = RunPage(); page && !FCaptionBeforeStop.isEmpty() && page->Caption() == StopCaption)
    page->SetCaption(FCaptionBeforeStop);
  FCaptionBeforeStop.clear();
  FOutputer->Clear();
  FOutputer->Output("Converting...");
  // The run waits on the server as an import does (BRINDLECAST_SOCKET_TIMEOUT_MS);
  // the windows' own time-out comes back when it ends.
  TMongoConnection* connection = TargetMongoObjectFactory ? &TargetMongoObjectFactory->Connection() : nullptr;
  const int32_t windowTimeout = connection ? connection->ReceiveTimeout() : 0;
  if (connection) connection->SetReceiveTimeout(0);
  try {
    ExecuteOffWindowThread();
  } catch (...) {
    if (connection) connection->SetReceiveTimeout(windowTimeout);
    throw;
  }
  if (connection) connection->SetReceiveTimeout(windowTimeout);
  FMonitor->EndRun();
  FlushMemo();
}

void TConvertSessionExecuteController::ExecuteOffWindowThread() {
  if (!QCoreApplication::instance()) {
    FExecutor->Execute();
    return;
  }
  FRunStop.Clear();
  FRunning = true;
  FWorkerDone = false;
  RunningControllers().push_back(this);
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  QEventLoop loop;
  std::thread worker([this, &failure, &finished, &loop] {
    {
      TThreadUIServicesScope services(*FWorkerServices);
      // The run's Stop ends this thread's waits only, not a query's of
      // another tab.
      TRunStopScope run(FRunStop);
      TRunStopAction stop([this] { FExecutor->Stop(); });
      try {
        FExecutor->Execute();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    finished = true;
    FWorkerDone = true;
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  if (!finished) loop.exec();
  // The loop also ends when the program quits: the run stops, and what it
  // still asks of the window is answered meanwhile.
  if (!finished) FRunStop.Request();
  while (!finished) {
    FRelay->Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  worker.join();
  FRelay->Drain();
  FRunning = false;
  std::erase(RunningControllers(), this);
  FRunStop.Clear();
  if (failure) std::rethrow_exception(failure);
}

void TConvertSessionExecuteController::FlushMemo() {
  if (auto* memo = dynamic_cast<TPlainTextOutputMemo*>(FMemo.get())) memo->Flush();
}

void TConvertSessionExecuteController::Stop() {
  if (FRunning) {
    FRunStop.Request();
  } else {
    FExecutor->Stop();
  }
  FlushMemo();
  // The run page's caption only: an application display name would follow
  // the title of every window of the process until it ends. The next run
  // gives the page its own caption back.
  if (TWizardDlg* page = RunPage()) {
    if (page->Caption() != StopCaption) FCaptionBeforeStop = page->Caption();
    page->SetCaption(StopCaption);
  }
}

TWizardDlg* TConvertSessionExecuteController::RunPage() const {
  auto* part = dynamic_cast<TConvertExecuteUIPackage*>(UIPart());
  if (!part || !part->OutputPackage || !part->OutputPackage->pbConvert) return nullptr;
  for (QWidget* w = part->OutputPackage->pbConvert; w; w = w->parentWidget())
    if (auto* page = qobject_cast<TWizardDlg*>(w)) return page;
  return nullptr;
}
