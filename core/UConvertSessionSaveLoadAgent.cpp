#include "core/UConvertSessionSaveLoadAgent.h"

#include <exception>

#include "core/UException.h"

bool TConvertSessionSaveLoadAgent::CloseQuery() {
  bool result = true;
  try {
    FMapper.SaveSessionOptions();
    if (!FManager.ShouldSave(FSession)) return true;
    if (!FMapper.CheckSessionOptionsToSave()) {
      result = false;
      return result;
    }
    FManager.SaveAs(FSession);
    result = true;
  } catch (const std::exception&) {
  }
  return result;
}

bool TConvertSessionSaveLoadAgent::SaveSession() {
  if (!FMapper.CheckSessionOptionsToSave()) return false;
  FMapper.SaveSessionOptions();
  return FManager.SaveAs(FSession);
}

void TConvertSessionSaveLoadAgent::LoadSession(const std::string& fileName) {
  // A session the pages could not take is not left in the recent list.
  const TStringList recent = FSession.MRUList().Items();
  FSession.Load(fileName);
  try {
    FMapper.LoadSessionOptions();
  } catch (...) {
    try {
      FSession.MRUList().Assign(recent);
    } catch (const std::exception&) {
      // A list that cannot be written keeps the entry; the failure is said.
    }
    throw;
  }
}
