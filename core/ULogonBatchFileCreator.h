#pragma once
// Opens the batch-file dialog for a saved session, preset with the session's
// logons, or with empty names (Tools > "Create Batch File"). The dialog belongs
// to the user interface, which registers its class by the qualified name
// "ULogonBatchFileCreateDlg.TLogonBatchFileCreateDlg" (deriving from
// IBatchFileDlg); without it (command-line runs) nothing opens.
#include <memory>
#include <string>

#include "core/ULogonOption.h"
#include "core/UObject.h"
#include "core/USessionManager.h"

class IBatchFileDlg : public TObject {
 public:
  virtual void SetSourceLogonOption(TLogonOption* option) = 0;
  virtual void SetTargetLogonOption(TLogonOption* option) = 0;
  virtual void SetSessionFile(const std::string& sessionFile) = 0;
  // Modal; returns when the dialog closes: true when it wrote a batch file.
  virtual bool Execute() = 0;
};

class TLogonBatchFileCreator : public TObject, public IBatchFileCreator {
 public:
  static constexpr const char* DialogClassName = "ULogonBatchFileCreateDlg.TLogonBatchFileCreateDlg";

  // Neither option is owned; either may be nullptr.
  TLogonBatchFileCreator(TLogonOption* sourceLogonOption, TLogonOption* targetLogonOption)
      : FSourceLogonOption(sourceLogonOption), FTargetLogonOption(targetLogonOption) {}

  TLogonOption* SourceLogonOption() const { return FSourceLogonOption; }
  TLogonOption* TargetLogonOption() const { return FTargetLogonOption; }

  // The dialog with empty file names.
  void Execute();
  void ExecuteForSession(const std::string& sessionFileName) override;

 private:
  // The dialog with its logons, or nothing when none is registered.
  std::unique_ptr<IBatchFileDlg> CreateDialog() const;

  TLogonOption* FSourceLogonOption;
  TLogonOption* FTargetLogonOption;
};
