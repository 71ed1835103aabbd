/*
 * Holds the single application object and starts its windowed mode. Instance builds and
 * initialises the object on the first call; FreeInstance drops it, so references handed out
 * earlier are dead from then on and a later Instance call would build a new one. RunGUI sets up
 * Qt, the signal and display guards and the main window in nested blocks, whose ends tear them
 * down in reverse order.
 */
#include "UBrindlecast.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mongo/UMongoConvertCmdLineProcessor.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#if BRINDLECAST_GUI
#include <QApplication>
#include <string>
#include <vector>

#include "core/UUIServices.h"
#include "mongo/UMongoObjectFactory.h"
#include "ui/framework/UApplication.h"
#include "ui/shell/UMainForm.h"
#include "ui/wizards/UConvertSessionExecuteController.h"
#endif

namespace {
std::unique_ptr<TBrindlecast> GBrindlecast;
}  // namespace

TBrindlecast& TBrindlecast::Instance() {
  if (!GBrindlecast) {
    auto app = std::make_unique<TBrindlecast>();
    // Init works on a local pointer: if it throws, the object is destroyed and GBrindlecast stays
    // null. Code reached from Init must not call Instance, which would start a second object.
    app->Init();
    GBrindlecast = std::move(app);
  }
  return *GBrindlecast;
}

void TBrindlecast::FreeInstance() { GBrindlecast.reset(); }

void TBrindlecast::CreateSessionObjectFactory() {
  SessionObjectFactory = std::make_unique<TBrindlecastSessionObjectFactory>();
}

int TBrindlecast::RunGUI() {
#if BRINDLECAST_GUI
  if (DisplayAvailable()) {
    std::vector<std::string> args = {AppName};
    int argc = 1;
    // Qt goes on using argc and argv for the application's whole life, so they stand outside the
    // block that holds it.
    std::vector<char*> argv = {args[0].data(), nullptr};
    int status = APP_EXIT_FAILURE;
    {
      TBrindlecastApplication application(argc, argv.data());
      QApplication::setApplicationName("Brindlecast");
      StartUIServices();
      {
        // A log-out or shutdown (SIGTERM) stops a running import as Stop
        // does, its log ends, and then the program quits; so does a display
        // that goes away.
        TQuitSignals quitSignals(StopRunsAndQuit);
        TLostDisplayExit lostDisplay([] { StopRunsWithoutWindows(); });
        TMainForm mainForm;
        mainForm.show();
        status = QApplication::exec() == 0 ? APP_EXIT_SUCCESS : APP_EXIT_FAILURE;
      }
      // The logon dialog is a window: it goes before the windowing system.
      if (TargetFactory) TargetFactory->Logon().FreeLogonForm();
      if (SourceFactory) SourceFactory->Logon().FreeLogonForm();
    }
    return status;
  }
  std::fprintf(stderr, "%s: the windowed mode needs a display (DISPLAY or WAYLAND_DISPLAY is not set).\n\n%s",
               AppName.c_str(), TMongoConvertCmdLineProcessor::UsageText());
#else
  std::fprintf(stderr, "%s: the windowed mode is not part of this build.\n\n%s", AppName.c_str(),
               TMongoConvertCmdLineProcessor::UsageText());
#endif
  return APP_EXIT_FAILURE;
}
