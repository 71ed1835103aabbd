#include "core/UExceptionStat.h"

#include <memory>

#include "core/ULog.h"
#include "core/UUIServices.h"

namespace {
std::unique_ptr<TMemoryLogAppender> ErrorLog;
}

void TExceptionStat::CreateErrorLog() {
  if (ErrorLog) return;
  ErrorLog = std::make_unique<TMemoryLogAppender>(ErrorLogMaxChars);
  ErrorLog->SetErrorThreshold();
  TLog::GetGlobalLogger().AddAppender(ErrorLog.get());
}

void TExceptionStat::FreeErrorLog() {
  if (!ErrorLog) return;
  TLog::GetGlobalLogger().RemoveAppender(ErrorLog.get());
  ErrorLog.reset();
}

bool TExceptionStat::HasErrors() { return ErrorLog && !ErrorLog->GetText().empty(); }

void TExceptionStat::ClearErrors() {
  if (ErrorLog) ErrorLog->Clear();
}

void TExceptionStat::ReportIfErrors(std::string_view text) {
  if (!HasErrors()) return;
  ShowExceptionReport(text);
  ClearErrors();
}

std::string TExceptionStat::GetErrorText() { return ErrorLog ? ErrorLog->GetText() : std::string(); }
