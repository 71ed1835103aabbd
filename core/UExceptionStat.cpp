/*
 * Attaches one memory appender to the global logger and judges from its text whether faults
 * occurred. Before CreateErrorLog or after FreeErrorLog the queries find nothing, but LogFailure
 * still logs.
 */
#include "core/UExceptionStat.h"

#include <memory>

#include "core/UException.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"

namespace {
std::unique_ptr<TMemoryLogAppender> ErrorLog;
}

void TExceptionStat::CreateErrorLog() {
  if (ErrorLog) return;
  ErrorLog = std::make_unique<TMemoryLogAppender>(ErrorLogMaxChars);
  ErrorLog->SetErrorThreshold();
  ErrorLog->SetFaultsOnly(true);
  TLog::GetGlobalLogger().AddAppender(ErrorLog.get());
}

void TExceptionStat::FreeErrorLog() {
  if (!ErrorLog) return;
  // The logger was given a raw pointer, so the appender is detached before it is destroyed.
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
  // Clearing after the report keeps the same errors from opening it again.
  ClearErrors();
}

std::string TExceptionStat::GetErrorText() { return ErrorLog ? ErrorLog->GetText() : std::string(); }

bool TExceptionStat::IsProgramFault(const std::exception& e) {
  // Anything outside the Exception hierarchy counts as a fault, so std::bad_alloc gives true here.
  if (!dynamic_cast<const Exception*>(&e)) return true;
  return dynamic_cast<const EInvalidCast*>(&e) || dynamic_cast<const EListError*>(&e);
}

void TExceptionStat::LogFailure(const std::exception& e, std::string_view text) {
  if (IsProgramFault(e)) {
    TLog::GetGlobalLogger().Error(text);
  } else {
    TLog::GetGlobalLogger().DataError(text);
  }
}
