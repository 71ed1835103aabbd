#pragma once
// The windowed application object: an exception thrown in an event handler
// is caught here and handed to the application's exception handler, so none
// crosses Qt's event loop; every window opens within its screen's available
// area.
#include <QApplication>
#include <QMargins>
#include <QRect>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class TBrindlecastApplication : public QApplication {
 public:
  TBrindlecastApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Where a window of the given geometry goes so that it and its frame lie in
// the available area: no larger than the area (but not below its minimum),
// moved in as little as needed.
QRect FitWindowGeometry(const QRect& window, const QMargins& frame, const QRect& available, const QSize& minimum);
// Fits a window (not a maximised one) into its screen's available area when
// it does not lie there already. The application object does it for every
// window as it shows.
void FitWindowToScreen(QWidget& window);

// An exception that reached a handler's top. A fault of the program
// (TExceptionStat::IsProgramFault) goes to TApp::HandleException (an error
// line of "Global" and the report), or without an application object to the
// error line and the report directly; anything else is an outcome of the
// user's data or surroundings (a file, a server) and shows the error box
// with its message.
void HandleUIException(const std::exception& e);
// An exception of no known kind: a fault of the program.
void HandleUIException(const std::string& message);

// True when a windowing system can be reached (DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set).
bool DisplayAvailable();

// Start-up of the windowed services: the screen scale (logical pixels per
// inch / 96) and the Qt services. Needs the QApplication.
void StartUIServices();

// While it lives, SIGTERM, SIGINT and SIGHUP (a desktop's log-out, a
// shutdown, Ctrl+C in the terminal that started the windows, that terminal
// closed) end the windowed program the way its own windows would:
// `onSignal` runs on the window thread, from its event loop (the handler
// only writes to a pipe the loop watches). A second signal ends the process
// at once, as the signal would have without the handler. A SIGHUP that the
// program was started to ignore (nohup) stays ignored. The previous
// dispositions come back when it goes. Needs the QApplication; one at a
// time.
class TQuitSignals {
 public:
  explicit TQuitSignals(std::function<void()> onSignal);
  ~TQuitSignals();
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

// While it lives, an exit() called on the window thread (Qt's X11 plugin
// calls exit(1) when its connection to the display breaks: the X server
// ended at a log-out, a remote display dropped) ends the program as a
// signal does: `onLost` runs there, from within exit(), to end the work
// under way without touching a window (the windowing system is gone), and
// then the process ends with status 1 at once. The destructors of static
// objects that exit() would run next are skipped: they would tear down the
// windows' objects after the windowing system had gone. An exit() called
// on another thread ends the process the same way without `onLost`. Needs
// the QApplication; one at a time.
class TLostDisplayExit {
 public:
  explicit TLostDisplayExit(std::function<void()> onLost);
  ~TLostDisplayExit();
  TLostDisplayExit(const TLostDisplayExit&) = delete;
  TLostDisplayExit& operator=(const TLostDisplayExit&) = delete;
  // The text on stderr as the program ends so.
  static constexpr const char* EndText = "The display went away: the program ends.";
};
