#include "ui/framework/UApplication.h"

#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "core/UApp.h"
#include "core/UBackgroundRelease.h"
#include "core/UExceptionStat.h"
#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "ui/framework/UQtUIServices.h"

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

TBrindlecastApplication::TBrindlecastApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // What a window lets go of (a workbook read in) is freed off its thread.
  SetBackgroundReleases(true);
}

bool TBrindlecastApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // A window is fitted into its screen as it shows, before the windowing
    // system places it.
    if (event->type() == QEvent::Show && receiver->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(receiver);
      if (widget->isWindow()) FitWindowToScreen(*widget);
    }
    // Nor does a shown window grow past its screen later (a page whose
    // controls grew): it is fitted again once the resize is done.
    if (event->type() == QEvent::Resize && receiver->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(receiver);
      if (widget->isWindow() && widget->isVisible())
        QMetaObject::invokeMethod(
            widget, [widget] { FitWindowToScreen(*widget); }, Qt::QueuedConnection);
    }
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    HandleUIException(e);
  } catch (...) {
    HandleUIException("Unknown exception");
  }
  return false;
}

void HandleUIException(const std::exception& e) {
  if (TExceptionStat::IsProgramFault(e)) {
    HandleUIException(std::string(e.what()));
    return;
  }
  try {
    TExceptionStat::LogFailure(e, e.what());
    QtUIServices().ShowError(e.what());
  } catch (...) {
    // The handler itself must not throw into the event loop.
  }
}

void HandleUIException(const std::string& message) {
  try {
    if (TApp* app = TApp::InstanceOrNull()) {
      app->HandleException(message);
      return;
    }
    TLog::GetGlobalLogger().Error(message);
    UIServices().ShowExceptionReport(message);
  } catch (...) {
    // The handler itself must not throw into the event loop.
  }
}

QRect FitWindowGeometry(const QRect& window, const QMargins& frame, const QRect& available, const QSize& minimum) {
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  QRect fitted(window.topLeft(), window.size().boundedTo(room).expandedTo(minimum));
  const int lastLeft = available.right() + 1 - frame.right() - fitted.width();
  const int lastTop = available.bottom() + 1 - frame.bottom() - fitted.height();
  fitted.moveLeft(std::max(available.left() + frame.left(), std::min(fitted.left(), lastLeft)));
  fitted.moveTop(std::max(available.top() + frame.top(), std::min(fitted.top(), lastTop)));
  return fitted;
}

void FitWindowToScreen(QWidget& window) {
  const Qt::WindowType type = window.windowType();
  if (!window.isWindow() || (type != Qt::Window && type != Qt::Dialog)) return;
  if (window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  const QMargins frame = window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
  // Before a window was first shown its frame is not known: room is kept
  // for a title bar and borders.
  const bool decorated = !(window.windowFlags() & Qt::FramelessWindowHint);
  const QMargins room = frame.isNull() && decorated ? QMargins(4, 30, 4, 4) : frame;
  const QRect geometry = window.geometry();
  const bool fits = available.contains(geometry.marginsAdded(frame)) &&
                    geometry.width() + room.left() + room.right() <= available.width() &&
                    geometry.height() + room.top() + room.bottom() <= available.height();
  if (fits) return;
  const QRect fitted = FitWindowGeometry(geometry, room, available, window.minimumSize());
  if (fitted != geometry) window.setGeometry(fitted);
}

void StartUIServices() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) SetScreenScale(screen->logicalDotsPerInchX() / 96.0);
  SetUIServices(std::make_unique<TQtUIServices>());
}

namespace {

constexpr int QuitSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};
// The pipe's write end while a TQuitSignals lives (-1: none).
std::atomic<int> GQuitSignalPipe{-1};
std::atomic<bool> GQuitSignalled{false};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free pipe handle");

extern "C" void OnQuitSignal(int signalNumber) {
  const int saved = errno;
  if (GQuitSignalled.exchange(true)) {
    // The second one: what the signal does by default (the process ends).
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    raise(signalNumber);
  } else if (const int fd = GQuitSignalPipe.load(); fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

struct TQuitSignals::TState {
  int Pipe[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> Notifier;
  struct sigaction Previous[std::size(QuitSignalNumbers)] {};
  std::function<void()> OnSignal;
};

TQuitSignals::TQuitSignals(std::function<void()> onSignal) : FState(std::make_unique<TState>()) {
  FState->OnSignal = std::move(onSignal);
  if (::pipe2(FState->Pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    TLog::GetGlobalLogger().Error("The windows cannot watch for SIGTERM: no pipe for it");
    return;
  }
  FState->Notifier = std::make_unique<QSocketNotifier>(FState->Pipe[0], QSocketNotifier::Read);
  TState* state = FState.get();
  QObject::connect(FState->Notifier.get(), &QSocketNotifier::activated, [state] {
    char bytes[16];
    while (::read(state->Pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (!state->OnSignal) return;
    try {
      state->OnSignal();
    } catch (const std::exception& e) {
      HandleUIException(e);
    }
  });
  GQuitSignalled.store(false);
  GQuitSignalPipe.store(FState->Pipe[1]);
  struct sigaction action {};
  action.sa_handler = OnQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(QuitSignalNumbers); ++i) {
    const int number = QuitSignalNumbers[i];
    sigaction(number, nullptr, &FState->Previous[i]);
    if (number == SIGHUP && FState->Previous[i].sa_handler == SIG_IGN) continue;
    sigaction(number, &action, nullptr);
  }
}

TQuitSignals::~TQuitSignals() {
  if (FState->Pipe[0] < 0) return;
  for (size_t i = 0; i < std::size(QuitSignalNumbers); ++i)
    sigaction(QuitSignalNumbers[i], &FState->Previous[i], nullptr);
  GQuitSignalPipe.store(-1);
  FState->Notifier.reset();
  ::close(FState->Pipe[0]);
  ::close(FState->Pipe[1]);
}

namespace {

// The work to end when exit() comes while a TLostDisplayExit lives.
std::function<void()> GLostDisplayAction;
std::atomic<bool> GLostDisplayWatched{false};
std::thread::id GLostDisplayWindowThread;

extern "C" void OnExitWhileWindowsRun() {
  if (!GLostDisplayWatched.exchange(false)) return;  // an ordinary end
  std::fprintf(stderr, "%s\n", TLostDisplayExit::EndText);
  std::fflush(stderr);
  if (std::this_thread::get_id() == GLostDisplayWindowThread && GLostDisplayAction) {
    try {
      GLostDisplayAction();
    } catch (...) {
      // The process ends all the same.
    }
  }
  std::fflush(nullptr);
  ::_exit(APP_EXIT_FAILURE);
}

}  // namespace

TLostDisplayExit::TLostDisplayExit(std::function<void()> onLost) {
  // Handlers run in the reverse order of their registration: this one,
  // registered once the windows' objects exist, runs before their static
  // parts are destroyed.
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(OnExitWhileWindowsRun); });
  GLostDisplayAction = std::move(onLost);
  GLostDisplayWindowThread = std::this_thread::get_id();
  GLostDisplayWatched.store(true);
}

TLostDisplayExit::~TLostDisplayExit() {
  GLostDisplayWatched.store(false);
  GLostDisplayAction = nullptr;
}
