/*
 * Adds database logons to the batch options: it checks them before the base class makes its own
 * checks, stores them in the session file and gives their command-line text with the password
 * masked. Either logon may be null; it is then skipped, and its getters return an empty string.
 */
#include "core/ULogonBatchOptions.h"

#include "core/UFileUtil.h"
#include "core/USysUtils.h"

bool TLogonBatchOptions::Validate() {
  for (TLogonOption* option : {SourceLogonOption, TargetLogonOption}) {
    // The source is checked first, so when both would fail ErrorText holds the source's reason.
    if (option && !option->Validate()) {
      ErrorText = option->ErrorText;
      return false;
    }
  }
  return TBatchOptions::Validate();
}

void TLogonBatchOptions::SaveLogonOptions() {
  if (SourceLogonOption) SourceLogonOption->SaveToIni(SessionFile, "SourceDB");
  if (TargetLogonOption) TargetLogonOption->SaveToIni(SessionFile, "TargetDB");
}

void TLogonBatchOptions::CreateBatchFile() {
  // Nothing is written for files that would overwrite or feed each other.
  if (std::string clash = FileNameClash(); !clash.empty()) throw EInOutError(clash);
  // The logon sections go into an existing session only, never a new file.
  if (!FileExists(SessionFile)) throw EInOutError("session file: " + SessionFile + " not exists.");
  // An exception from saving leaves the batch file unwritten.
  SaveLogonOptions();
  WriteBatchFile();
}

std::string TLogonBatchOptions::GetSourceDBTypeName() const {
  return SourceLogonOption ? SourceLogonOption->GetDBTypeName() : std::string();
}

std::string TLogonBatchOptions::GetTargetDBTypeName() const {
  return TargetLogonOption ? TargetLogonOption->GetDBTypeName() : std::string();
}

std::string TLogonBatchOptions::GetSourceLogonText() const {
  return SourceLogonOption ? MaskPassword(SourceLogonOption->GetCmdLineParams()) : std::string();
}

std::string TLogonBatchOptions::GetTargetLogonText() const {
  return TargetLogonOption ? MaskPassword(TargetLogonOption->GetCmdLineParams()) : std::string();
}

std::string TLogonBatchOptions::MaskPassword(std::string_view text) {
  static constexpr std::string_view kMarker = "password=\"";
  size_t p = text.find(kMarker);
  if (p == std::string_view::npos) return std::string(text);
  size_t valueStart = p + kMarker.size();
  size_t close = text.find('"', valueStart);
  // For password="abc" x=1 the rest begins after the closing quote, which gives password="******"
  // x=1. Without a closing quote the rest is empty, so no tail of the value is shown.
  std::string_view after = close == std::string_view::npos ? std::string_view() : text.substr(close + 1);
  return std::string(text.substr(0, p)) + "password=\"******\"" + std::string(after);
}
