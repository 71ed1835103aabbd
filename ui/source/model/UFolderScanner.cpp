/*
 * Walks a folder on disk and collects the paths of the files whose names pass a list of masks.
 * Scan clears the previous result and starts ScanFolder at the stored folder; ScanFolder calls
 * itself for sub-folders and adds to the same count, list and first file. The set of folders
 * already entered lives on Scan's stack and is reached through a thread-local pointer. Folder,
 * filter and recursion take effect at the next Scan, so set them first.
 */
#include "UFolderScanner.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/USysUtils.h"

namespace {

// The filter's extension: its text from the last dot; empty without a dot.
std::string FilterExt(const std::string& filter) {
  size_t dot = filter.rfind('.');
  if (dot == std::string::npos) return std::string();
  return filter.substr(dot);
}

std::string NameExt(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  return name.substr(dot);
}

bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  // A trailing ".*" also takes names without any extension ("*.*", "a.*").
  if (pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0) {
    // For "a.*" the stem is "a": the name "a" fails the full pattern for want of a dot but matches
    // the stem.
    std::string stem = pattern.substr(0, pattern.size() - 2);
    if (name.find('.') == std::string::npos && fnmatch(stem.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
      return true;
  }
  return false;
}

// Folders already entered (by device and inode), so that a link back to a
// parent folder cannot make a recursive scan endless.
thread_local std::set<std::pair<dev_t, ino_t>>* GVisited = nullptr;

}  // namespace

void TFolderScanner::SetFolder(const std::string& folder) {
  FFolder = folder;
  if (!FFolder.empty() && FFolder.back() != '/') FFolder += '/';
}

void TFolderScanner::Reset() {
  FCount = 0;
  FFirstFile.clear();
  FFiles.clear();
}

bool TFolderScanner::MatchesFilter(const std::string& fileName, const std::string& filter) {
  // "*.xls;*.xlsx;*.xlsm": a name passes when one of the masks takes it.
  for (size_t start = 0; start <= filter.size();) {
    size_t end = filter.find(';', start);
    if (end == std::string::npos) end = filter.size();
    const std::string mask = Trim(filter.substr(start, end - start));
    start = end + 1;
    // An empty mask is passed over, so "*.xls;" acts as "*.xls", and a wholly empty filter takes
    // no name.
    if (mask.empty()) continue;
    if (!WildcardMatch(mask, fileName)) continue;
    const std::string ext = FilterExt(mask);
    // The wildcard ignored letter case, this test does not: "*.xls" matches "A.XLS" above, but
    // ".XLS" differs from ".xls" and the name is refused.
    if (ext == ".*" || NameExt(fileName) == ext) return true;
  }
  return false;
}

void TFolderScanner::Scan() {
  Reset();
  std::set<std::pair<dev_t, ino_t>> visited;
  GVisited = &visited;
  try {
    ScanFolder(FFolder, 0);
  } catch (...) {
    // The set ends with this call, so the pointer must not outlive it when a scan throws.
    GVisited = nullptr;
    throw;
  }
  GVisited = nullptr;
}

void TFolderScanner::ScanFolder(const std::string& folder, int depth) {
  std::string path = folder.empty() ? std::string("./") : folder;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // stat follows links, so a linked folder shows its target's device and inode, and a second way
  // into the same folder adds nothing.
  if (GVisited && !GVisited->insert({st.st_dev, st.st_ino}).second) return;

  DIR* dir = ::opendir(path.c_str());
  if (!dir) return;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat est {};
    if (::stat((path + name).c_str(), &est) != 0) continue;
    if (S_ISDIR(est.st_mode)) {
      folders.push_back(name);
    } else {
      files.push_back(name);
    }
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());

  for (const std::string& name : files) {
    if (name.find("DS_Store") != std::string::npos) continue;
    if (!MatchesFilter(name, FFilter)) continue;
    // Built from folder, not path, so with no folder set the names stay bare, without "./".
    std::string full = folder + name;
    ++FCount;
    FFiles.push_back(full);
    // Empty files are counted and listed too; they just cannot become the first file.
    if (FFirstFile.empty()) {
      struct stat fst {};
      if (::stat((path + name).c_str(), &fst) == 0 && fst.st_size > 0) FFirstFile = full;
    }
  }
  if (!FRecursive) return;
  for (const std::string& name : folders) ScanFolder(folder + name + "/", depth + 1);
}
