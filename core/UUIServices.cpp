/*
 * Answers the engine's requests by logging them when no window exists, and chooses whose answer
 * counts. UIServices prefers the calling thread's own pointer and falls back to the registered
 * object.
 */
#include "core/UUIServices.h"

#include <mutex>

#include "core/ULog.h"
#include "core/URunStop.h"

void TUIServices::ShowExceptionReport(std::string_view text) {
  TLog::GetGlobalLogger().Debug("Exception report: " + std::string(text));
}

bool TUIServices::Confirm(std::string_view text, std::string_view caption) {
  std::string line = "Confirmation";
  if (!caption.empty()) line += " (" + std::string(caption) + ")";
  line += " answered No without a window: " + std::string(text);
  TLog::GetGlobalLogger().Debug(line);
  return false;
}

void TUIServices::ShowMessage(std::string_view text) {
  TLog::GetGlobalLogger().Debug("Message: " + std::string(text));
}

// Without windows the only message is a stop request (a signal).
void TUIServices::ProcessMessages() { PollRunStop(); }

void TUIServices::NotifyUpdate() {}

namespace {
std::unique_ptr<TUIServices>& Registered() {
  // The holder is allocated and never deleted, so it outlasts the destructors of other static
  // objects that may still report something at exit.
  static std::unique_ptr<TUIServices>* services =
      new std::unique_ptr<TUIServices>(std::make_unique<TUIServices>());
  return *services;
}

// Not owned: the services given to a scope must outlive it.
thread_local TUIServices* GThreadServices = nullptr;
}  // namespace

TUIServices& UIServices() { return GThreadServices ? *GThreadServices : *Registered(); }

TThreadUIServicesScope::TThreadUIServicesScope(TUIServices& services) noexcept : FPrevious(GThreadServices) {
  GThreadServices = &services;
}

// Putting back the former pointer lets scopes nest, provided they end in reverse order on the same
// thread.
TThreadUIServicesScope::~TThreadUIServicesScope() { GThreadServices = FPrevious; }

void SetUIServices(std::unique_ptr<TUIServices> services) {
  // The former object is destroyed here, so no reference to it may be kept across this call.
  Registered() = services ? std::move(services) : std::make_unique<TUIServices>();
}

void ShowExceptionReport(std::string_view text) { UIServices().ShowExceptionReport(text); }
