/*
 * Carries the program from start to exit. Run picks the command-line or the windowed path by
 * whether parameters were set, and wraps the windowed one in opening and closing its logs.
 * Parameters, executable name and the application pointer are process-wide, so the first two must
 * be set before a TApp is constructed for its name to follow them. The terminate hook reports
 * through the same HandleException as the application.
 */
#include "core/UApp.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/UExceptionStat.h"
#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"

namespace {

// Not owned: SetInstance publishes it, and the destructor clears it only if it still points to
// that object.
TApp* GApp = nullptr;
std::vector<std::string> GParams;
std::string GExeName;

void TerminateHandler() {
  std::string message = "Unhandled exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      // Rethrowing is how the message is reached. Exceptions not derived from std::exception, or a
      // terminate with none active, keep the general text.
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
  // Logging may raise in turn; that is swallowed so the message still reaches stderr.
  try {
    if (TApp* app = TApp::InstanceOrNull()) {
      app->HandleException(message);
    } else {
      TLog::GetGlobalLogger().Error(message);
    }
  } catch (...) {
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // A terminate handler must not return.
  std::abort();
}

}  // namespace

void InstallGlobalExceptionHook() { std::set_terminate(TerminateHandler); }

TApp::TApp() {
  std::string name = GExeName.empty() ? GetAppExeFile() : GExeName;
  name = ExtractFileName(name);
  // "tool.exe" becomes "tool"; a name without ".exe" stays whole.
  size_t pos = name.find(".exe");
  if (pos != std::string::npos) name.erase(pos, 4);
  AppName = name;
  InstallGlobalExceptionHook();
}

TApp::~TApp() {
  CloseGUILogs();
  if (GApp == this) GApp = nullptr;
}

void TApp::SetParams(std::vector<std::string> params) { GParams = std::move(params); }

void TApp::SetParams(int argc, char** argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  SetParams(std::move(params));
  if (argc > 0 && argv[0]) GExeName = argv[0];
}

const std::vector<std::string>& TApp::Params() { return GParams; }

void TApp::SetExeName(std::string exeName) { GExeName = std::move(exeName); }

bool TApp::IsCommandLine() const { return !GParams.empty(); }

TApp& TApp::Instance() {
  if (!GApp) throw EAppException("TApp not create.");
  return *GApp;
}

TApp* TApp::InstanceOrNull() { return GApp; }

bool TApp::IsGUI() { return GApp && GApp->GUIMode; }

void TApp::SetInstance(TApp* app) { GApp = app; }

int TApp::Run() {
  TLog::GetGlobalLogger().Debug("Start " + AppName);
  if (IsCommandLine()) {
    try {
      // Only Exception and its descendants turn into exit status 1 here; others pass on to the
      // caller.
      return RunCommandLine();
    } catch (const Exception& e) {
      TLog::GetGlobalLogger().Debug(e.Message());
      std::fprintf(stderr, "%s\n", e.Message().c_str());
      return APP_EXIT_FAILURE;
    }
  }
  UIServices().NotifyUpdate();
  // Set before the logs open, since ShowError shows a report only in this mode.
  GUIMode = true;
  OpenGUILogs();
  int result = APP_EXIT_FAILURE;
  try {
    // The logs are detached on both ways out, and an exception still travels on to the caller.
    result = RunGUI();
  } catch (...) {
    CloseGUILogs();
    throw;
  }
  CloseGUILogs();
  return result;
}

std::string TApp::SystemInfo() {
  return GetOSVersionText() + "\r\n" + "System Language: " + GetSystemLanguage() + "\r\n" +
         "System Decimal Separator: " + GetDecimalSeparator();
}

void TApp::ShowError(std::string_view text) {
  if (GUIMode) ShowExceptionReport(text);
}

void TApp::HandleException(std::string_view message) {
  TLog::GetGlobalLogger().Error(message);
  ShowError(message);
  TExceptionStat::ClearErrors();
}

std::string TApp::ExceptionLogFile() { return GetExceptionLogFile("Brindlecast"); }

// Joins the old log and the current one in a temporary file, then renames that over the current
// log. The old log is deleted only after the rename succeeded, so a failure at any earlier step
// leaves both logs as they were.
void TApp::AdoptOldExceptionLog(const std::string& logFile) {
  namespace fs = std::filesystem;
  const std::string base = GetAppDataPath();
  if (base.empty() || AppName.empty()) return;
  std::error_code ec;
  const fs::path oldFolder = fs::path(base) / AppName;
  const fs::path oldLog = oldFolder / "exception.log";
  if (!fs::is_regular_file(oldLog, ec)) return;
  // The same file under another spelling (a file system blind to case).
  if (fs::equivalent(oldLog, logFile, ec)) return;
  auto read = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string joined = read(oldLog) + read(logFile);
  const fs::path temporary = logFile + ".adopt";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << joined;
    // The flush brings out write errors, such as a full disk, before the rename.
    if (!out.flush()) {
      out.close();
      fs::remove(temporary, ec);
      return;  // nothing lost: the old log stays where it is
    }
  }
  fs::rename(temporary, logFile, ec);
  if (ec) {
    fs::remove(temporary, ec);
    return;
  }
  fs::remove(oldLog, ec);
  fs::remove(oldFolder, ec);  // only when empty
}

void TApp::OpenGUILogs() {
  const std::string logFile = ExceptionLogFile();
  // Must come before the appender is made for the same path, because it replaces that file.
  AdoptOldExceptionLog(logFile);
  ExceptionLogAppender = std::make_unique<TFileLogAppender>(logFile);
  ExceptionLogAppender->SetErrorThreshold();
  // The program's faults only: refused rows and values left out are the
  // data's, said in the run log and the bad-rows file.
  ExceptionLogAppender->SetFaultsOnly(true);
  TLog::GetGlobalLogger().AddAppender(ExceptionLogAppender.get());
  TExceptionStat::CreateErrorLog();
  FErrorLogOpen = true;
}

// Can be called repeatedly: Run and the destructor both do, and each part is closed only if open.
// The appender leaves the logger before it is destroyed, as the logger was given a plain pointer.
void TApp::CloseGUILogs() {
  if (ExceptionLogAppender) {
    TLog::GetGlobalLogger().RemoveAppender(ExceptionLogAppender.get());
    ExceptionLogAppender.reset();
  }
  if (FErrorLogOpen) {
    TExceptionStat::FreeErrorLog();
    FErrorLogOpen = false;
  }
}
