#pragma once
// Lists the files of a folder that match a file-name filter, optionally with
// its sub-folders. Files are taken in name order (sub-folders after the files
// of their parent, also in name order), so every scan of the same folder
// gives the same list and the same first file.
#include <cstdint>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"

class TFolderScanner : public TObject {
 public:
  void SetFolder(const std::string& folder);
  void SetFilter(const std::string& filter) { FFilter = filter; }
  void SetRecursive(bool recursive) { FRecursive = recursive; }
  // Count 0, no first file, empty list.
  void Reset();
  void Scan();

  const std::string& Folder() const { return FFolder; }
  const std::string& Filter() const { return FFilter; }
  bool Recursive() const { return FRecursive; }
  int32_t Count() const { return FCount; }
  // The first matching file that is not empty (full path); empty when none.
  const std::string& FirstFile() const { return FFirstFile; }
  const TStringList& Files() const { return FFiles; }

  // Whether a file name passes the filter: the wildcard (letters without
  // regard to case, "*.*" taking every name) and then the filter's
  // extension, compared exactly. A filter of several masks separated by ";"
  // takes a name that one of them takes.
  static bool MatchesFilter(const std::string& fileName, const std::string& filter);

 private:
  void ScanFolder(const std::string& folder, int depth);

  std::string FFolder;  // ends with "/"
  std::string FFilter = "*.*";
  bool FRecursive = false;
  int32_t FCount = 0;
  std::string FFirstFile;
  TStringList FFiles;
};
