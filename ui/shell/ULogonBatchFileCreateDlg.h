#pragma once
// "Create Batch File": a session file, the log file of its unattended run and
// the script that runs it. OK writes the script (and the logons into the
// session), then opens it for reading in the desktop's text editor; "Create
// && Schedule Task" writes it and schedules it in the task list.
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <string>

#include "core/UBatchOptions.h"
#include "core/ULogonBatchFileCreator.h"
#include "core/ULogonBatchOptions.h"
#include "ui/framework/UFilenameComboEdit.h"

class TTaskListForm;

// A file box whose browse button asks where to write.
class TSaveFilenameComboEdit : public TFilenameComboEdit {
  Q_OBJECT
 public:
  using TFilenameComboEdit::TFilenameComboEdit;

 protected:
  std::string Browse() override;
};

// The base of the batch dialogs: the three file names and the options that
// write the script.
class TBatchFileCreateDlg : public QDialog, public IBatchFileDlg {
  Q_OBJECT
 public:
  explicit TBatchFileCreateDlg(QWidget* parent = nullptr);

  void SetSessionFile(const std::string& sessionFile) override;
  // The log and batch file names proposed for the session file.
  void UpdateFileNames();
  bool Result() const { return FResult; }
  TBatchOptions& BatchOptions() { return *FBatchOptions; }

  TFilenameComboEdit* edtSessionFile;
  TSaveFilenameComboEdit* edtLogFile;
  TSaveFilenameComboEdit* edtBatchFile;

 protected:
  bool FResult = false;
  std::unique_ptr<TBatchOptions> FBatchOptions;
  // The names UpdateFileNames put in last.
  std::string FProposedLog, FProposedBatch;
};

class TLogonBatchFileCreateDlg : public TBatchFileCreateDlg {
  Q_OBJECT
 public:
  // The error box when the written script cannot be shown.
  static std::string NoEditorText(const std::string& script) {
    return "No text editor was found to open the script \"" + script + "\"";
  }

  explicit TLogonBatchFileCreateDlg(QWidget* parent = nullptr);
  ~TLogonBatchFileCreateDlg() override;

  void SetSourceLogonOption(TLogonOption* option) override;
  void SetTargetLogonOption(TLogonOption* option) override;
  // Fills the logon panels, shows the dialog modally and answers Result.
  bool Execute() override;
  // The file names into the options; when they pass the checks, writes the
  // logons into the session and the script, and answers true. Otherwise the
  // first problem is shown and nothing is written.
  bool Apply();

  void btnOKClick();
  void btnScheduleTaskClick();
  void btnCancelClick();

  TLogonBatchOptions& LogonBatchOptions() { return *FLogonBatchOptions; }
  TTaskListForm& TaskList() { return *FTaskList; }

  QFrame* pnlSourceDB;
  QLabel* lblSourceDBType;
  QLabel* lblSourceDBOptionString;
  QFrame* pnlDestDB;
  QLabel* lblDestDBType;
  QLabel* lblDestDBOptionString;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnScheduleTask;

 private:
  TLogonBatchOptions* FLogonBatchOptions;  // the base's options
  TTaskListForm* FTaskList;                // a child window
};

// Registers the dialog under TLogonBatchFileCreator::DialogClassName.
void RegisterBatchFileCreateDlg();
