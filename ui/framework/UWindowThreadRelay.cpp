#include "ui/framework/UWindowThreadRelay.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "core/URunStop.h"
#include "ui/framework/UApplication.h"

TWindowThreadRelay::TWindowThreadRelay(QObject* parent) : QObject(parent) {}

TWindowThreadRelay::~TWindowThreadRelay() { Close(); }

bool TWindowThreadRelay::OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

namespace {
double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void TWindowThreadRelay::Enqueue(TEntry entry) {
  const bool waited = entry.Waiter != nullptr;
  FQueue.push_back(std::move(entry));
  if (FWakePending) return;
  const double wait = FPaceMs > 0 && !waited ? FLastDrainMs + FPaceMs - NowMs() : 0;
  if (wait <= 0) {
    FWakePending = true;
    QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
    return;
  }
  // Paced: one timer on the window thread takes up what comes until then.
  if (FWakeLaterPending) return;
  FWakeLaterPending = true;
  const int ms = std::max(1, int(wait));
  QMetaObject::invokeMethod(
      this,
      [this, ms] {
        QTimer::singleShot(ms, this, [this] {
          {
            std::lock_guard<std::mutex> lock(FLock);
            FWakeLaterPending = false;
          }
          Drain();
        });
      },
      Qt::QueuedConnection);
}

void TWindowThreadRelay::SetPace(int ms) {
  std::lock_guard<std::mutex> lock(FLock);
  FPaceMs = std::max(0, ms);
}

int TWindowThreadRelay::Pace() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FPaceMs;
}

void TWindowThreadRelay::Post(std::function<void()> call) { PostStep(nullptr, std::move(call)); }

void TWindowThreadRelay::PostStep(const void* key, std::function<void()> call) {
  if (OnWindowThread()) {
    Drain();
    call();
    return;
  }
  std::lock_guard<std::mutex> lock(FLock);
  if (FClosed) return;
  // A plain call (no key) is never replaced.
  if (key && !FQueue.empty() && FQueue.back().Kind == TKind::Step && FQueue.back().Key == key) {
    FQueue.back().Run = std::move(call);
    return;
  }
  TEntry entry;
  entry.Kind = key ? TKind::Step : TKind::Call;
  entry.Key = key;
  entry.Run = std::move(call);
  Enqueue(std::move(entry));
}

void TWindowThreadRelay::PostLine(const void* key, std::function<void(const std::vector<std::string>&)> sink,
                                  std::string_view line) {
  if (OnWindowThread()) {
    Drain();
    sink({std::string(line)});
    return;
  }
  std::lock_guard<std::mutex> lock(FLock);
  if (FClosed) return;
  if (!FQueue.empty() && FQueue.back().Kind == TKind::Lines && FQueue.back().Key == key) {
    FQueue.back().Lines.emplace_back(line);
    return;
  }
  TEntry entry;
  entry.Kind = TKind::Lines;
  entry.Key = key;
  entry.Sink = std::move(sink);
  entry.Lines.emplace_back(line);
  Enqueue(std::move(entry));
}

void TWindowThreadRelay::Call(const std::function<void()>& call) {
  if (OnWindowThread()) {
    Drain();
    call();
    return;
  }
  TWaiter waiter;
  std::unique_lock<std::mutex> lock(FLock);
  if (FClosed) return;
  TEntry entry;
  entry.Run = call;
  entry.Waiter = &waiter;
  Enqueue(std::move(entry));
  FDone.wait(lock, [&waiter] { return waiter.Done; });
  if (waiter.Failure) std::rethrow_exception(waiter.Failure);
}

void TWindowThreadRelay::Run(TEntry& entry) {
  if (entry.Waiter) {
    std::lock_guard<std::mutex> lock(FLock);
    FRunningWaiters.push_back(entry.Waiter);
  }
  std::exception_ptr failure;
  try {
    if (entry.Kind == TKind::Lines) {
      entry.Sink(entry.Lines);
    } else {
      entry.Run();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (entry.Waiter) {
    std::lock_guard<std::mutex> lock(FLock);
    // Abandoned: its caller went on already.
    if (std::erase(FRunningWaiters, entry.Waiter) == 0) return;
    entry.Waiter->Failure = failure;
    entry.Waiter->Done = true;
    FDone.notify_all();
    return;
  }
  // A display that failed is the program's fault: reported, and the run
  // goes on.
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    HandleUIException(e);
  } catch (...) {
    HandleUIException("Unknown exception");
  }
}

void TWindowThreadRelay::Drain() {
  // What is handed over from now on wakes the window thread again. One entry
  // at a time: a call may run an event loop of its own (a box shown from a
  // display), and that loop goes on with what follows, in order.
  // What comes while it runs waits for the next wake: a worker that hands
  // over faster than the window takes it up never holds the window here.
  size_t waiting = 0;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FWakePending = false;
    FLastDrainMs = NowMs();
    waiting = FQueue.size();
  }
  for (; waiting > 0; --waiting) {
    TEntry entry;
    {
      std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) return;
      entry = std::move(FQueue.front());
      FQueue.pop_front();
    }
    Run(entry);
  }
}

void TWindowThreadRelay::Close() {
  std::lock_guard<std::mutex> lock(FLock);
  FClosed = true;
  for (TEntry& entry : FQueue)
    if (entry.Waiter) entry.Waiter->Done = true;
  FQueue.clear();
  FDone.notify_all();
}

void TWindowThreadRelay::Abandon() {
  Close();
  std::lock_guard<std::mutex> lock(FLock);
  for (TWaiter* waiter : FRunningWaiters) waiter->Done = true;
  FRunningWaiters.clear();
  FDone.notify_all();
}

void TWindowThreadUIServices::ShowExceptionReport(std::string_view text) {
  const std::string shown(text);
  FRelay.Call([&shown] { UIServices().ShowExceptionReport(shown); });
}

bool TWindowThreadUIServices::Confirm(std::string_view text, std::string_view caption) {
  const std::string shown(text), title(caption);
  bool answer = false;
  FRelay.Call([&] { answer = UIServices().Confirm(shown, title); });
  return answer;
}

void TWindowThreadUIServices::ShowMessage(std::string_view text) {
  const std::string shown(text);
  FRelay.Call([&shown] { UIServices().ShowMessage(shown); });
}

// Between rows: a stop request (the windows' Stop) runs the run's stop
// action on this thread.
void TWindowThreadUIServices::ProcessMessages() { PollRunStop(); }

void TWindowThreadUIServices::NotifyUpdate() {
  FRelay.Call([] { UIServices().NotifyUpdate(); });
}

std::exception_ptr RunWhileWindowAnswers(const std::function<void()>& work, std::atomic<bool>& cancel,
                                         const std::function<void()>& giveUp) {
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  QEventLoop loop;
  std::thread worker([&work, &cancel, &failure, &finished, &loop] {
    {
      TWaitCancelScope scope(cancel);
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    finished = true;
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // The loop runs even when the work has already ended: what the work
  // posted to the window before it (a status line, say) is shown before
  // the caller goes on, as the quit comes after it.
  loop.exec();
  if (!finished) {
    cancel = true;
    if (giveUp) giveUp();
  }
  worker.join();
  return failure;
}
