/*
 * Holds the settings of a folder import, scans the folder and maps between file paths and item
 * names, which are paths relative to the folder. Refresh fills the item names and the path index
 * in the order of the scanner's files, so one index fits all three. It has to run after the
 * folder, filter or recursion changes, as the lookups do not scan again. After a conversion,
 * AfterConvert can move the finished files away.
 */
#include "UFolderChoiceOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/USysUtils.h"

void TFolderChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DataFolder", DataFolder);
  ini.WriteBool(section, "Recursive", Recursive);
  ini.WriteString(section, "Filter", Filter);
  ini.WriteBool(section, "MoveFiles", MoveFiles);
  ini.WriteString(section, "MoveToFolder", MoveToFolder);
}

void TFolderChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  DataFolder = ini.ReadString(section, "DataFolder", "");
  Recursive = ini.ReadBool(section, "Recursive", false);
  // The older key "Ext" counts only when the session has no "Filter".
  if (ini.ValueExists(section, "Filter")) {
    Filter = ini.ReadString(section, "Filter", "");
    if (Filter.empty()) Filter = "*.*";
  } else {
    std::string ext = ini.ReadString(section, "Ext", "");
    // "csv" becomes "*.csv"; a missing key or "all" becomes "*.*".
    Filter = (ext.empty() || ext == "all") ? "*.*" : "*." + ext;
  }
  MoveFiles = ini.ReadBool(section, "MoveFiles", false);
  MoveToFolder = ini.ReadString(section, "MoveToFolder", "");
  // Comes last because the scan uses the folder, filter and recursion just read.
  Refresh();
}

// Compares the settings only, not the scan results. A new setting belongs here as well as in
// saving and loading.
bool TFolderChoiceOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TFolderChoiceOptions>(other);
  return DataFolder == o.DataFolder && Filter == o.Filter && Recursive == o.Recursive &&
         MoveFiles == o.MoveFiles && MoveToFolder == o.MoveToFolder;
}

void TFolderChoiceOptions::Refresh() {
  FScanner.SetFolder(DataFolder);
  FScanner.SetFilter(Filter);
  FScanner.SetRecursive(Recursive);
  // Results are dropped before the test for an empty folder, so clearing the folder also clears
  // the old files.
  FScanner.Reset();
  FItemNames.clear();
  FFileIndex.clear();
  if (DataFolder.empty()) return;
  FScanner.Scan();
  const TStringList& files = FScanner.Files();
  FFileIndex.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    FItemNames.push_back(ToItemName(files[i]));
    // Keyed by the full path as scanned; if a path came twice, the first index would stay.
    FFileIndex.try_emplace(files[i], int32_t(i));
  }
}

std::string TFolderChoiceOptions::NoFilesText() const {
  return "No file in the folder \"" + DataFolder + "\"" + (Recursive ? " or its sub-folders" : "") +
         " matches the filter \"" + Filter + "\": nothing was imported.";
}

// Counts the files of the last Refresh; only the folder's existence is checked anew, and an empty
// folder name skips that check.
int32_t TFolderChoiceOptions::GetFileCount() {
  if (!DataFolder.empty() && !DirectoryExists(DataFolder))
    throw Exception("Can not find folder: " + DataFolder);
  return FScanner.Count();
}

// With the folder "/data", "/data/sub/a.csv" becomes "sub/a.csv". A path that does not contain the
// folder is returned unchanged.
std::string TFolderChoiceOptions::ToItemName(const std::string& filePath) const {
  if (DataFolder.empty()) return filePath;
  size_t pos = filePath.find(DataFolder);
  if (pos == std::string::npos) return filePath;
  std::string rest = filePath.substr(pos + DataFolder.size());
  size_t start = rest.find_first_not_of("/\\");
  return start == std::string::npos ? std::string() : rest.substr(start);
}

// Reverses ToItemName: "sub/a.csv" becomes "/data/sub/a.csv", with one separator whether or not
// the folder ends in one. A name that already contains the folder is returned as it is, so callers
// may pass either form.
std::string TFolderChoiceOptions::ToFileName(const std::string& itemName) const {
  if (!DataFolder.empty() && itemName.find(DataFolder) != std::string::npos) return itemName;
  size_t start = itemName.find_first_not_of("/\\");
  std::string rest = start == std::string::npos ? std::string() : itemName.substr(start);
  if (!DataFolder.empty() && (DataFolder.back() == '/' || DataFolder.back() == '\\')) return DataFolder + rest;
  return DataFolder + "/" + rest;
}

// The index is a position in the last scan, the same one IndexOfItem returns.
void TFolderChoiceOptions::ConfigItemSource(TSourceOptions& sourceOptions, int32_t index) {
  const TStringList& files = FScanner.Files();
  if (index < 0 || size_t(index) >= files.size()) RaiseListIndexError(index);
  sourceOptions.SetDataFile(ToFileName(files[size_t(index)]));
}

int32_t TFolderChoiceOptions::IndexOfItem(const std::string& itemName) {
  // A file name is exact: DATA.csv and data.csv are two files.
  const auto at = FFileIndex.find(ToFileName(itemName));
  return at == FFileIndex.end() ? -1 : at->second;
}

std::string TFolderChoiceOptions::GetItemDisplayName(const std::string& itemName) const {
  return RemoveFileExt(ToItemName(itemName));
}

// Failures are collected instead of thrown, so one file that cannot be moved does not stop the
// rest.
TAfterConvertFailures TFolderChoiceOptions::AfterConvert(const TStringList& succeededItems) {
  TAfterConvertFailures notMoved;
  if (!MoveFiles) return notMoved;
  TLogger& log = TLog::GetGlobalLogger();
  for (const std::string& entry : succeededItems) {
    // Only the file name is kept: "/data/sub/a.csv" goes directly into the target folder as
    // "a.csv".
    std::string target = MoveToFolder + "/" + ExtractFileName(entry);
    log.Debug("Move file " + entry + " to " + target);
    std::string reason = MoveFileNoReplace(entry, target);
    if (reason.empty()) continue;
    log.Debug("Move file failed: " + reason);
    notMoved.push_back({entry, "Can not move file " + entry + " to " + target + ": " + reason});
  }
  return notMoved;
}
