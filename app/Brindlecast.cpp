// Program entry: module registrations, start-up settings, the application
// object, its run.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "UBrindlecast.h"
#include "core/UAppSettings.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"
#include "mongo/tcpSock.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/app/model/UBrindlecastSessionObjectFactory.h"
#if BRINDLECAST_GUI
#include "ui/app/UUIClassRegistration.h"
#include "ui/framework/UQtUIServices.h"
#endif

namespace {

// The log file the command line names ("logfile", any letter case).
std::string CmdLineLogFile() {
  for (const std::string& param : TApp::Params()) {
    size_t eq = param.find('=');
    if (eq != std::string::npos && SameText(std::string_view(param).substr(0, eq), "logfile"))
      return Trim(std::string_view(param).substr(eq + 1));
  }
  return std::string();
}

// An error of a command-line run as an error line of "cmdline". Before the
// processor has attached the log file (start-up) and after it let go of it,
// the line is written to that file directly.
void LogCmdLineError(std::string_view text) {
  TLogger& log = TLog::GetLogger("cmdline");
  if (!log.Appenders().empty()) {
    log.Error(text);
    return;
  }
  TFileLogAppender file(CmdLineLogFile());
  file.SetInfoThreshold();
  log.AddAppender(&file);
  try {
    log.Error(text);
  } catch (const Exception&) {
    // An unwritable log file: the text still reaches stderr.
  }
  log.RemoveAppender(&file);
}

void PrintError(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
  std::fflush(stderr);
}

// A run without windows: what would have been shown in a box goes to stderr
// and to the command-line log.
class TCmdLineUIServices : public TUIServices {
 public:
  void ShowExceptionReport(std::string_view text) override {
    LogCmdLineError(text);
    PrintError(text);
  }
  bool Confirm(std::string_view text, std::string_view caption) override {
    const std::string line = std::string(caption) + ": " + std::string(text) + " (answered No)";
    TLog::GetLogger("cmdline").Info(line);
    PrintError(line);
    return false;
  }
  void ShowMessage(std::string_view text) override {
    TLog::GetLogger("cmdline").Info(text);
    PrintError(text);
  }
};

}  // namespace

int main(int argc, char** argv) {
  InstallGlobalExceptionHook();
  // The send and receive time-outs of this run's server connections.
  if (!TTcpSocket::ApplyTimeoutEnvironment())
    PrintError("BRINDLECAST_SOCKET_TIMEOUT_MS is not a positive number of milliseconds; the default time-outs apply");
  TApp::SetParams(argc, argv);
  const bool commandLine = argc > 1;
  if (commandLine) SetUIServices(std::make_unique<TCmdLineUIServices>());
#if BRINDLECAST_GUI
  // Windowed: the boxes are Qt's (they write to stderr until the windowed
  // application exists).
  if (!commandLine) SetUIServices(std::make_unique<TQtUIServices>());
#endif

  try {
    InitAppSettings();
    RegisterBrindlecastModelClasses();
#if BRINDLECAST_GUI
    // Creators only: no window is made before the windowed run starts.
    RegisterBrindlecastUIClasses();
#endif
    TAppSettings::Load();
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Error(e.Message());
    if (commandLine) LogCmdLineError(e.Message());
    PrintError(e.Message());
    return APP_EXIT_FAILURE;
  }

  int status = APP_EXIT_FAILURE;
  try {
    status = TBrindlecast::Instance().Run();
  } catch (const EAbort&) {
    // The failure has been reported where it happened.
    status = APP_EXIT_FAILURE;
  } catch (const std::exception& e) {
    // Nothing below caught it: logged like any unhandled exception, and a
    // command-line run ends as a failed run instead of aborting.
    if (TApp* app = TApp::InstanceOrNull()) {
      app->HandleException(e.what());
    } else {
      TLog::GetGlobalLogger().Error(e.what());
    }
    if (commandLine) LogCmdLineError(e.what());
    PrintError(e.what());
    status = APP_EXIT_PARTLY;
  }
  TBrindlecast::FreeInstance();
  return status;
}
