#include "core/UTaskSession.h"

#include <filesystem>
#include <system_error>

#include "core/UFileUtil.h"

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
  if (FileExists(fileName)) {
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
