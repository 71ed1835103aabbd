#include "core/UCmdLineProcessor.h"

#include <cstdio>

#include "core/UApp.h"
#include "core/URunStop.h"
#include "core/USysUtils.h"

TCmdLineProcessor::TCmdLineProcessor() = default;

TCmdLineProcessor::~TCmdLineProcessor() {
  if (LogAppender) {
    TLog::GetLogger("cmdline").RemoveAppender(LogAppender.get());
    LogAppender.reset();
  }
}

bool TCmdLineProcessor::ParseParams() {
  const std::vector<std::string>& params = TApp::Params();
  if (params.empty()) return false;
  Params.clear();
  for (const std::string& p : params) Params.push_back(p);
  LogFile = Trim(ParamValue("logfile"));
  LogAppender = std::make_unique<TFileLogAppender>(LogFile);
  LogAppender->SetInfoThreshold();
  Logger = &TLog::GetLogger("cmdline");
  Logger->AddAppender(LogAppender.get());
  return true;
}

bool TCmdLineProcessor::Run() {
  // SIGTERM and SIGINT stop the run at its next row instead of ending the
  // process with the log unfinished.
  TRunStopSignals stopSignals;
  if (!Init()) {
    FExitCode = APP_EXIT_FAILURE;
    return false;
  }
  if (!ParseParams()) {
    FExitCode = APP_EXIT_FAILURE;
    return false;
  }
  // A log that cannot take a line is found before anything is dropped or
  // replaced.
  if (const std::string problem = LogFileWriteProblem(LogFile); !problem.empty()) {
    std::fprintf(stderr, "The log file \"%s\" can not be written: %s. Nothing was run.\n", LogFile.c_str(),
                 problem.c_str());
    std::fflush(stderr);
    FExitCode = APP_EXIT_FAILURE;
    return false;
  }
  const int64_t lostBefore = LogFileFault(LogFile).LostLines;
  bool result = false;
  FExitCode = APP_EXIT_SUCCESS;
  try {
    result = Execute();
  } catch (const Exception& e) {
    LogError(e.Message());
    if (FExitCode == APP_EXIT_SUCCESS) FExitCode = APP_EXIT_FAILURE;
    result = false;
  }
  if (!result && FExitCode == APP_EXIT_SUCCESS) FExitCode = APP_EXIT_FAILURE;
  // A log that filled on the way did not stop the run; the run says so.
  if (const TLogFileFault fault = LogFileFault(LogFile); fault.LostLines > lostBefore) {
    std::fprintf(stderr, "The log file \"%s\" lacks %lld lines of this run: writing it failed (%s).\n",
                 LogFile.c_str(), static_cast<long long>(fault.LostLines - lostBefore), fault.Reason.c_str());
    std::fflush(stderr);
    if (FExitCode == APP_EXIT_SUCCESS) FExitCode = APP_EXIT_PARTLY;
    result = false;
  }
  return result;
}

std::string TCmdLineProcessor::ParamValue(std::string_view name) const {
  for (const std::string& line : Params) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(line).substr(0, eq), name)) return line.substr(eq + 1);
  }
  return std::string();
}

bool TCmdLineProcessor::HasParam(std::string_view name) const {
  for (const std::string& line : Params) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(std::string_view(line).substr(0, eq), name)) return true;
  }
  return false;
}

void TCmdLineProcessor::LogError(std::string_view text) {
  // stderr first: an unwritable log file must not swallow the message.
  std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
  std::fflush(stderr);
  if (Logger) Logger->Error(text);
}

void TCmdLineProcessor::LogInfo(std::string_view text) {
  if (Logger) Logger->Info(text);
}
