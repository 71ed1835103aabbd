#include "ui/shell/UShellWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/UException.h"
#include "core/URunStop.h"
#include "ui/framework/UWindowThreadRelay.h"
#include "ui/mongo/UMongoServerWait.h"

namespace {

struct TPending {
  std::shared_ptr<TShellTicket> Ticket;
  std::function<void()> Done;
};

std::mutex Lock;
std::condition_variable Ended;
int Running = 0;
// Set by AbandonShellWork for the jobs running then.
std::vector<std::weak_ptr<TShellTicket>> Tickets;
// The receiver on the user-interface thread; null until StartShellWorkers.
QPointer<QObject> Receiver;
std::vector<TPending> Waiting;
bool QuitHooked = false;

void Deliver(TPending pending) {
  // On the user-interface thread.
  if (pending.Ticket->Abandon.load() || !pending.Done) return;
  pending.Done();
}

void Post(TPending pending) {
  // Under Lock.
  if (!Receiver) {
    Waiting.push_back(std::move(pending));
    return;
  }
  QMetaObject::invokeMethod(
      Receiver.data(), [p = std::move(pending)]() mutable { Deliver(std::move(p)); }, Qt::QueuedConnection);
}

}  // namespace

std::shared_ptr<TShellTicket> RunOffUIThread(TShellWork work) {
  // Started from the running windowed application: results go straight to it.
  if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
    StartShellWorkers();
  auto ticket = std::make_shared<TShellTicket>();
  {
    std::lock_guard<std::mutex> guard(Lock);
    ++Running;
    std::erase_if(Tickets, [](const std::weak_ptr<TShellTicket>& t) { return t.expired(); });
    Tickets.push_back(ticket);
  }
  std::thread([ticket, work = std::move(work)] {
    std::function<void()> done;
    try {
      done = work(ticket->Abandon);
    } catch (...) {
      // A job reports its own failures through its continuation.
    }
    std::lock_guard<std::mutex> guard(Lock);
    if (!ticket->Abandon.load()) Post({ticket, std::move(done)});
    --Running;
    Ended.notify_all();
  }).detach();
  return ticket;
}

void StartShellWorkers() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  std::lock_guard<std::mutex> guard(Lock);
  if (!Receiver) Receiver = new QObject(app);
  if (!QuitHooked) {
    QuitHooked = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, [] { AbandonShellWork(); });
    QObject::connect(app, &QObject::destroyed, [] {
      std::lock_guard<std::mutex> g(Lock);
      QuitHooked = false;
    });
  }
  std::vector<TPending> waiting;
  waiting.swap(Waiting);
  for (TPending& p : waiting) Post(std::move(p));
}

void AbandonShellWork() {
  std::unique_lock<std::mutex> guard(Lock);
  for (auto& weak : Tickets)
    if (auto ticket = weak.lock()) ticket->Abandon = true;
  Tickets.clear();
  Waiting.clear();
  Ended.wait_for(guard, std::chrono::seconds(2), [] { return Running == 0; });
}

int RunningShellWork() {
  std::lock_guard<std::mutex> guard(Lock);
  return Running;
}

namespace {
// The window thread's wait on the server under way (its cancel flag), if any.
std::atomic<bool>* ServerWaitCancel = nullptr;
std::function<void(bool)> ServerWaitHook;
}  // namespace

void WaitOffUIThread(const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) {
    work();
    return;
  }
  if (ServerWaitCancel) throw Exception("The window waits for the server already.");
  std::atomic<bool> cancel{false};
  ServerWaitCancel = &cancel;
  const std::function<void(bool)> hook = ServerWaitHook;
  if (hook) hook(true);
  // A page's call may hold the shared connection: this one waits its turn.
  const std::exception_ptr failure =
      RunWhileWindowAnswers([&work, &cancel] { CallOnLogonConnection(work, cancel); }, cancel);
  ServerWaitCancel = nullptr;
  if (ServerWaitHook) ServerWaitHook(false);
  // Given up because the window closes or the program quits: nothing to say.
  if (failure && !cancel) std::rethrow_exception(failure);
}

bool ShellServerWaiting() { return ServerWaitCancel != nullptr; }

void CancelShellServerWait() {
  if (ServerWaitCancel) ServerWaitCancel->store(true);
}

void SetShellServerWaitHook(std::function<void(bool waiting)> hook) { ServerWaitHook = std::move(hook); }
