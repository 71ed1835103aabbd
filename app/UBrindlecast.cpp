#include "UBrindlecast.h"

#include <cstdio>
#include <memory>

#include "mongo/UMongoConvertCmdLineProcessor.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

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
  std::fprintf(stderr,
               "%s: the windowed mode is not available in this build.\n"
               "Run a saved session from the command line instead:\n\n%s",
               AppName.c_str(), TMongoConvertCmdLineProcessor::UsageText());
  return APP_EXIT_FAILURE;
}
