#pragma once
// The windowed application object: an exception thrown in an event handler
// is caught here and handed to the application's exception handler, so none
// crosses Qt's event loop.
#include <QApplication>
#include <string>

class TBrindlecastApplication : public QApplication {
 public:
  TBrindlecastApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// An exception that reached a handler's top: TApp::HandleException (an
// error line of "Global" and the report), or without an application object
// the error line and the report directly.
void HandleUIException(const std::string& message);

// True when a windowing system can be reached (DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM is set).
bool DisplayAvailable();

// Start-up of the windowed services: the screen scale (logical pixels per
// inch / 96) and the Qt services. Needs the QApplication.
void StartUIServices();
