#pragma once
// Batch options of a session whose source or destination is a database: the
// logons go into the session file ("SourceDB", "TargetDB") before the batch
// file is written, so the unattended run can log on without a dialog.
#include <string>
#include <string_view>

#include "core/UBatchOptions.h"
#include "core/ULogonOption.h"

class TLogonBatchOptions : public TBatchOptions {
 public:
  // Not owned; either may be absent (only the destination is a database here).
  TLogonOption* SourceLogonOption = nullptr;
  TLogonOption* TargetLogonOption = nullptr;

  // A logon option's own check first, then the file names.
  bool Validate() override;
  // Saves the logons into the session file, then writes the batch file. Does
  // not validate: the caller does.
  void CreateBatchFile() override;
  void SaveLogonOptions();

  std::string GetSourceDBTypeName() const;
  std::string GetTargetDBTypeName() const;
  // The logon as command-line text with the password shown as "******".
  std::string GetSourceLogonText() const;
  std::string GetTargetLogonText() const;

  // The value after the first `password="` replaced by ******.
  static std::string MaskPassword(std::string_view text);
};
