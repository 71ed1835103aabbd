/*
 * Replaces modal dialogs with scripted answers, so window tests run without a user. Expect queues
 * pairs of kind and answer, and each overridden service passes through Take, which logs the call
 * and consumes the front pair when the kinds match. The override then turns the answer text into
 * its own return value or hands the call to the real Qt service. The scope class installs the
 * object and checks at its end that the queue is empty.
 */
#include "ScriptedServices.h"

#include <gtest/gtest.h>

#include <memory>

void TScriptedUIServices::Expect(const std::string& kind, const std::string& answer) {
  FScript.emplace_back(kind, answer);
}

void TScriptedUIServices::Clear() {
  FScript.clear();
  FCalls.clear();
}

// Order matters: only the front entry is compared, so a call that comes too early fails even if
// its kind is queued further back. A mismatch leaves the entry in place for a later call.
bool TScriptedUIServices::Take(const std::string& kind, std::string_view text, std::string& answer) {
  // Logged before the check, so Calls() also holds unexpected calls, with the focus as it was when
  // the service was asked.
  FCalls.push_back({kind, std::string(text), FocusedControlName()});
  if (FScript.empty() || FScript.front().first != kind) {
    ADD_FAILURE() << "Unexpected " << kind << ": " << text
                  << (FScript.empty() ? std::string(" (nothing expected)") : " (expected " + FScript.front().first + ")");
    return false;
  }
  answer = FScript.front().second;
  FScript.pop_front();
  return true;
}

void TScriptedUIServices::ShowExceptionReport(std::string_view text) {
  std::string answer;
  // "window": the real report window opens (the test drives it).
  if (Take("ShowExceptionReport", text, answer) && answer == "window") TQtUIServices::ShowExceptionReport(text);
}

bool TScriptedUIServices::Confirm(std::string_view text, std::string_view caption) {
  std::string answer;
  return Take("Confirm", std::string(caption) + ": " + std::string(text), answer) && answer == "Yes";
}

void TScriptedUIServices::ShowMessage(std::string_view text) {
  std::string answer;
  // "window": the real box opens (the test answers it, or does not).
  if (Take("ShowMessage", text, answer) && answer == "window") TQtUIServices::ShowMessage(text);
}

void TScriptedUIServices::ShowError(std::string_view text) {
  std::string answer;
  Take("ShowError", text, answer);
}

void TScriptedUIServices::ShowSystemError(std::string_view text) {
  std::string answer;
  Take("ShowSystemError", text, answer);
}

bool TScriptedUIServices::ConfirmOk(std::string_view text) {
  std::string answer;
  return Take("ConfirmOk", text, answer) && answer == "OK";
}

std::string TScriptedUIServices::OpenFileDialog(const std::string& filter, const std::string&,
                                                const std::string&) {
  std::string answer;
  return Take("OpenFileDialog", filter, answer) ? answer : std::string();
}

std::string TScriptedUIServices::SaveFileDialog(const std::string& filter, const std::string&,
                                                const std::string&) {
  std::string answer;
  return Take("SaveFileDialog", filter, answer) ? answer : std::string();
}

std::string TScriptedUIServices::FolderDialog(const std::string& initial) {
  std::string answer;
  return Take("FolderDialog", initial, answer) ? answer : std::string();
}

bool TScriptedUIServices::InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  std::string answer;
  if (!Take("InputBox", caption + ": " + prompt, answer)) return false;
  // Written only for an expected call; otherwise the caller's value stays untouched.
  value = answer;
  return true;
}

int TScriptedUIServices::OpenDocument(const std::string& target, std::function<void(int status)> failed) {
  std::string answer;
  if (!Take("OpenDocument", target, answer)) return -1;
  if (answer == "run") return TQtUIServices::OpenDocument(target, std::move(failed));
  // An answer of "3" reports status 3 through OpenerFailed before this returns 0, as a started
  // opener would. Text that is no number gives 0, so no failure is reported.
  if (const int status = std::atoi(answer.c_str()); status != 0) OpenerFailed(target, status, failed);
  return 0;
}

TScriptedServicesScope::TScriptedServicesScope() {
  auto services = std::make_unique<TScriptedUIServices>();
  // The raw pointer is taken before the move hands ownership over; it serves only while these
  // services stay installed.
  FServices = services.get();
  SetUIServices(std::move(services));
}

TScriptedServicesScope::~TScriptedServicesScope() {
  // Must come before the replacement below, since FServices does not own the object it points to.
  EXPECT_TRUE(FServices->ScriptDone()) << "Expected service calls did not come";
  SetUIServices(std::make_unique<TQtUIServices>());
}
