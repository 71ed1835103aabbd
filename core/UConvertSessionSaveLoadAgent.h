#pragma once
// Ties saving and loading of a session to the step controllers of a wizard.
#include <string>

#include "core/UObject.h"
#include "core/USessionManager.h"
#include "core/UTaskSession.h"

// The wizard's ordered list of step controllers.
class ISessionFormMapper {
 public:
  virtual ~ISessionFormMapper() = default;
  // Every controller stores its page into the session.
  virtual void SaveSessionOptions() = 0;
  // Every controller fills its page from the session.
  virtual void LoadSessionOptions() = 0;
  // Every controller checks its page; false at the first failure (which the
  // controller reports to the user).
  virtual bool CheckSessionOptions() = 0;
  // The same checks for saving the session: what only a run needs (files
  // in the folder, say) is not asked.
  virtual bool CheckSessionOptionsToSave() { return CheckSessionOptions(); }
};

class TConvertSessionSaveLoadAgent : public TObject {
 public:
  // Nothing is owned.
  TConvertSessionSaveLoadAgent(TTaskSession& session, ISessionFormMapper& mapper, TSessionManager& manager)
      : FSession(session), FMapper(mapper), FManager(manager) {}

  // May the wizard close: false only when the session is to be saved and a
  // page check fails. Failures on the way are swallowed.
  bool CloseQuery();
  // The Save Session button: false when a page check fails, else SaveAs.
  bool SaveSession();
  // Loads the session, then the controllers refill their pages.
  void LoadSession(const std::string& fileName);

 private:
  TTaskSession& FSession;
  ISessionFormMapper& FMapper;
  TSessionManager& FManager;
};
