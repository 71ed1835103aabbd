#include "UBrindlecast.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mongo/UMongoConvertCmdLineProcessor.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#if BRINDLECAST_GUI
#include <string>
#include <vector>

#include "core/UUIServices.h"
#include "ui/framework/UApplication.h"
#endif

namespace {
std::unique_ptr<TBrindlecast> GBrindlecast;
}

TBrindlecast& TBrindlecast::Instance() {
  if (!GBrindlecast) {
    auto app = std::make_unique<TBrindlecast>();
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
  // The Qt application exists only in windowed runs with a display: a
  // command-line run needs none.
  std::unique_ptr<TBrindlecastApplication> application;
  std::vector<std::string> args = {AppName};
  int argc = 1;
  std::vector<char*> argv = {args[0].data(), nullptr};
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM")) {
    application = std::make_unique<TBrindlecastApplication>(argc, argv.data());
    StartUIServices();
  }
#endif
  std::fprintf(stderr,
               "%s: the windowed mode is not available in this build.\n"
               "Run a saved session from the command line instead:\n\n%s",
               AppName.c_str(), TMongoConvertCmdLineProcessor::UsageText());
#if BRINDLECAST_GUI
  // The windowed services go with the application.
  if (application) SetUIServices(nullptr);
#endif
  return APP_EXIT_FAILURE;
}
