#pragma once
// Asking whether a changed session is to be saved, the "Save Session"
// dialog, and the batch-file dialog after "Save && Make Batch File".
//
// The dialogs belong to the user interface: it registers its "Save Session"
// dialog class by the qualified name "USessionSaveDlg.TSessionSaveDlg"
// (deriving from ISessionSaveDlg) and hands the session manager its
// batch-file creator. The confirmation goes through UIServices(), which
// answers No in runs without windows.
#include <string>

#include "core/UObject.h"
#include "core/UTaskSession.h"

class ISessionSaveDlg : public TObject {
 public:
  virtual void SetFileName(const std::string& fileName) = 0;
  virtual std::string FileName() const = 0;
  virtual void SetFilter(const std::string& filter) = 0;
  virtual void SetDefaultExt(const std::string& ext) = 0;
  // The description label's text.
  virtual void SetDescription(const std::string& text) = 0;
  // True when the user ended the dialog with "OK" or "Save && Make Batch
  // File" and the dialog accepted the file name.
  virtual bool Execute() = 0;
  // The dialog was ended with "Save && Make Batch File".
  virtual bool MakeBatch() const = 0;
};

// The batch-file dialog for a saved session file.
class IBatchFileCreator {
 public:
  virtual ~IBatchFileCreator() = default;
  virtual void ExecuteForSession(const std::string& sessionFileName) = 0;
};

class TSessionSaver : public TObject {
 public:
  explicit TSessionSaver(TTaskSession& session) : FSession(session) {}

  // The session is not blank, differs from its file, and the user answers
  // Yes to "Save changed session now?".
  bool ShouldSave();
  // Shows the "Save Session" dialog and saves the session under the chosen
  // name; true when the dialog ended with a save.
  bool Execute();
  bool MakeBatch() const { return FMakeBatch; }

 private:
  TTaskSession& FSession;
  bool FMakeBatch = false;
};

class TSessionManager : public TObject {
 public:
  // The creator is not owned and may be nullptr.
  explicit TSessionManager(IBatchFileCreator* batchFileCreator) : FBatchFileCreator(batchFileCreator) {}

  bool ShouldSave(TTaskSession& session);
  // The "Save Session" dialog; the answer is whether the session's file
  // exists afterwards. After "Save && Make Batch File" the batch-file dialog
  // opens for it.
  bool SaveAs(TTaskSession& session);

 private:
  IBatchFileCreator* FBatchFileCreator;
};
