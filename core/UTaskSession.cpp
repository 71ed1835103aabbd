#include "core/UTaskSession.h"

#include <fstream>

#include "core/UException.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"

namespace {
bool HoldsText(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  char c = 0;
  while (in.get(c))
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') return true;
  return false;
}
}  // namespace

TTaskSession::TTaskSession() : FMRUList(std::make_unique<TMRUList>()) {}
TTaskSession::~TTaskSession() = default;

void TTaskSession::ApplyFileSetting(const TSessionFileSetting& setting) {
  FMRUList->SetSubKey("Software\\Quenlark\\Brindlecast\\" + setting.MRUListName);
  FFileFilter = setting.FileFilter;
  FFileExt = setting.FileExt;
  FSectionName = setting.SectionName;
}

void TTaskSession::Save(const std::string& fileName) {
  // A backup of a session there was: the empty file the save dialog made to
  // try the name holds none.
  if (FileExists(fileName) && HoldsText(fileName)) {
    // A failed backup is not reported; written whole, it never replaces an
    // older backup by a cut one.
    try {
      WriteFileAtomic(fileName + ".bak", ReadFileBytes(fileName));
    } catch (const Exception&) {
    }
  }
  // Written whole or not at all: a save that fails leaves the file as it was.
  SaveModels(fileName);
  FFileName = fileName;
  AddToRecentList(fileName);
}

void TTaskSession::Load(const std::string& fileName) {
  FFileName = fileName;
  AddToRecentList(fileName);
}

void TTaskSession::AddToRecentList(const std::string& fileName) {
  // The list is a convenience: a settings folder that cannot be written
  // costs the session nothing.
  try {
    FMRUList->Add(fileName);
  } catch (const std::exception& e) {
    const std::string warning =
        "Warning: the recent-session list could not be updated with \"" + fileName + "\": " + e.what();
    TLog::GetGlobalLogger().Info(warning);
    FWarnings.push_back(warning);
  }
}

TStringList TTaskSession::TakeWarnings() {
  TStringList warnings;
  warnings.swap(FWarnings);
  return warnings;
}

bool TTaskSession::IsChanged() const {
  if (FFileName.empty()) return true;
  std::unique_ptr<TTaskSession> stored = NewSameTypeSession();
  stored->LoadModels(FFileName);
  return !stored->Equals(*this);
}

std::string TTaskSession::GetDisplayName() const { return FFileName.empty() ? GetDescription() : FFileName; }
