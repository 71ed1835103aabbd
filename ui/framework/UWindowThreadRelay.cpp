#include "ui/framework/UWindowThreadRelay.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

#include "core/URunStop.h"
#include "ui/framework/UApplication.h"

TWindowThreadRelay::TWindowThreadRelay(QObject* parent) : QObject(parent) {}

TWindowThreadRelay::~TWindowThreadRelay() { Close(); }

bool TWindowThreadRelay::OnWindowThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

void TWindowThreadRelay::Enqueue(TEntry entry) {
  FQueue.push_back(std::move(entry));
  if (FWakePending) return;
  FWakePending = true;
  QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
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
  {
    std::lock_guard<std::mutex> lock(FLock);
    FWakePending = false;
  }
  for (;;) {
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
