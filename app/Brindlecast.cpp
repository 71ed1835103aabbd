// Program entry: module registrations, start-up settings, the application
// object, its run.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "UBrindlecast.h"
#include "core/UAppSettings.h"
#include "core/ULog.h"
#include "core/UUIServices.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"

namespace {

// A run without windows: what would have been shown in a box goes to stderr
// and to the command-line log.
class TCmdLineUIServices : public TUIServices {
 public:
  void ShowExceptionReport(std::string_view text) override {
    TLog::GetLogger("cmdline").Error(text);
    Print(text);
  }
  bool Confirm(std::string_view text, std::string_view caption) override {
    TLog::GetLogger("cmdline").Info(std::string(caption) + ": " + std::string(text) + " (answered No)");
    return false;
  }
  void ShowMessage(std::string_view text) override {
    TLog::GetLogger("cmdline").Info(text);
    Print(text);
  }

 private:
  static void Print(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
  }
};

}  // namespace

int main(int argc, char** argv) {
  InstallGlobalExceptionHook();
  TApp::SetParams(argc, argv);
  const bool commandLine = argc > 1;
  if (commandLine) SetUIServices(std::make_unique<TCmdLineUIServices>());

  try {
    InitAppSettings();
    RegisterBrindlecastModelClasses();
    TAppSettings::Load();
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Error(e.Message());
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return APP_EXIT_FAILURE;
  }

  int status = APP_EXIT_FAILURE;
  try {
    status = TBrindlecast::Instance().Run();
  } catch (const EAbort&) {
    status = APP_EXIT_FAILURE;
  }
  TBrindlecast::FreeInstance();
  return status;
}
