#include "ui/framework/UApplication.h"

#include <QScreen>
#include <cstdlib>
#include <memory>

#include "core/UApp.h"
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

TBrindlecastApplication::TBrindlecastApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TBrindlecastApplication::notify(QObject* receiver, QEvent* event) {
  try {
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

void StartUIServices() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) SetScreenScale(screen->logicalDotsPerInchX() / 96.0);
  SetUIServices(std::make_unique<TQtUIServices>());
}
