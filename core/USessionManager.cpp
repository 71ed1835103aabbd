/*
 * Decides whether a changed session needs saving and runs the dialog that writes it. A
 * TSessionSaver works on one session; TSessionManager makes a fresh one for each call, so the
 * batch choice of one dialog does not reach the next. A batch file is offered once the session's
 * file exists.
 */
#include "core/USessionManager.h"

#include "core/UException.h"
#include "core/UFileUtil.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"

bool TSessionSaver::ShouldSave() {
  if (FSession.IsBlank()) return false;
  bool changed = true;
  try {
    changed = FSession.IsChanged();
  } catch (const Exception&) {
    // The stored file cannot be read back (its source moved, say): ask rather
    // than lose the changes.
  }
  if (!changed) return false;
  return UIServices().Confirm("Save changed session now?\r\n" + FSession.GetDisplayName(), "Confirm");
}

bool TSessionSaver::Execute() {
  FMakeBatch = false;
  std::unique_ptr<ISessionSaveDlg> dialog =
      TRttiUtil::CreateAs<ISessionSaveDlg>("USessionSaveDlg.TSessionSaveDlg");
  dialog->SetFileName(FSession.FileName());
  dialog->SetFilter(FSession.FileFilter());
  dialog->SetDefaultExt(FSession.FileExt());
  dialog->SetDescription("Save Session (" + StringReplaceAll(FSession.GetDisplayName(), "\r\n", "  ") + ")");
  if (!dialog->Execute()) return false;
  FMakeBatch = dialog->MakeBatch();
  FSession.Save(dialog->FileName());
  return true;
}

bool TSessionManager::ShouldSave(TTaskSession& session) { return TSessionSaver(session).ShouldSave(); }

bool TSessionManager::SaveAs(TTaskSession& session) {
  TSessionSaver saver(session);
  saver.Execute();
  // The answer follows the file, not the dialog: after a cancel, a session whose file is already
  // on disk still gives true. MakeBatch is false then, because Execute resets it before showing
  // the dialog.
  const bool exists = !session.FileName().empty() && FileExists(session.FileName());
  if (exists && saver.MakeBatch() && FBatchFileCreator) FBatchFileCreator->ExecuteForSession(session.FileName());
  return exists;
}
