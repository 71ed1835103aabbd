#include "core/UTaskSession.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/UFileUtil.h"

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
  FFileName = fileName;
  // A backup of a session there was: the empty file the save dialog made to
  // try the name holds none.
  if (FileExists(fileName) && HoldsText(fileName)) {
    std::error_code ec;  // a failed backup copy is not reported
    std::filesystem::copy_file(fileName, fileName + ".bak",
                               std::filesystem::copy_options::overwrite_existing, ec);
  }
  FMRUList->Add(fileName);
}

void TTaskSession::Load(const std::string& fileName) {
  FFileName = fileName;
  FMRUList->Add(fileName);
}

bool TTaskSession::IsChanged() const {
  if (FFileName.empty()) return true;
  std::unique_ptr<TTaskSession> stored = NewSameTypeSession();
  stored->LoadModels(FFileName);
  return !stored->Equals(*this);
}

std::string TTaskSession::GetDisplayName() const { return FFileName.empty() ? GetDescription() : FFileName; }
