#include "UBrindlecast.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "mongo/UMongoConvertCmdLineProcessor.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#if BRINDLECAST_GUI
#include <string>
#include <vector>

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
  // The Qt application exists only in windowed runs: a command-line run
  // needs no display.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "%s: no display to open windows on (DISPLAY is not set).\n", AppName.c_str());
    return APP_EXIT_FAILURE;
  }
  std::vector<std::string> args = {AppName};
  int argc = 1;
  std::vector<char*> argv = {args[0].data(), nullptr};
  TBrindlecastApplication application(argc, argv.data());
  StartUIServices();
#endif
  std::fprintf(stderr,
               "%s: the windowed mode is not available in this build.\n"
               "Run a saved session from the command line instead:\n\n%s",
               AppName.c_str(), TMongoConvertCmdLineProcessor::UsageText());
  return APP_EXIT_FAILURE;
}
