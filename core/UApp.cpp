#include "core/UApp.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "core/UExceptionStat.h"
#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"

namespace {

TApp* GApp = nullptr;
std::vector<std::string> GParams;
std::string GExeName;

void TerminateHandler() {
  std::string message = "Unhandled exception";
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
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
  std::abort();
}

}  // namespace

void InstallGlobalExceptionHook() { std::set_terminate(TerminateHandler); }

TApp::TApp() {
  std::string name = GExeName.empty() ? GetAppExeFile() : GExeName;
  name = ExtractFileName(name);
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
      return RunCommandLine();
    } catch (const Exception& e) {
      TLog::GetGlobalLogger().Debug(e.Message());
      std::fprintf(stderr, "%s\n", e.Message().c_str());
      return APP_EXIT_FAILURE;
    }
  }
  UIServices().NotifyUpdate();
  GUIMode = true;
  OpenGUILogs();
  int result = APP_EXIT_FAILURE;
  try {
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

void TApp::OpenGUILogs() {
  std::string folder = GetAppDataDir(AppName);
  ExceptionLogAppender = std::make_unique<TFileLogAppender>(folder + "exception.log");
  ExceptionLogAppender->SetErrorThreshold();
  TLog::GetGlobalLogger().AddAppender(ExceptionLogAppender.get());
  TExceptionStat::CreateErrorLog();
  FErrorLogOpen = true;
}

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
