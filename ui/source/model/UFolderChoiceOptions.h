#pragma once
// The folder a many-file import reads: the folder, a file-name filter,
// whether sub-folders are searched, and whether files imported successfully
// are moved to another folder afterwards.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "ui/framework/model/USourceSetChoiceOptions.h"
#include "UFolderScanner.h"

class TFolderChoiceOptions : public TSourceSetChoiceOptions {
 public:
  std::string DataFolder;
  bool Recursive = false;
  std::string Filter;
  bool MoveFiles = false;
  std::string MoveToFolder;

  // "DataFolder", "Recursive", "Filter", "MoveFiles", "MoveToFolder".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // As saved (an empty filter reads as "*.*"); without a "Filter" key the
  // older key "Ext" gives "*." + Ext, or "*.*" when it is empty or "all".
  // Then Refresh.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // All five settings, compared exactly.
  bool Equals(const TDataConvertModel& other) const override;
  // Scans the folder and rebuilds the item names.
  void Refresh() override;

  std::string ToItemName(const std::string& filePath) const override;
  std::string ToFileName(const std::string& itemName) const override;
  std::string GetFirstFile() override { return FScanner.FirstFile(); }
  // Raises when the chosen folder does not exist, so a run over a missing
  // folder fails instead of succeeding with nothing imported.
  int32_t GetFileCount() override;
  // File `index` of the scan goes to the source options (SetDataFile).
  void ConfigItemSource(TSourceOptions& sourceOptions, int32_t index) override;
  // The scanned file of exactly that name (letter case counts), or -1.
  int32_t IndexOfItem(const std::string& itemName) override;
  TStringList GetItemNames() override { return FItemNames; }
  std::string GetFolder() const override { return DataFolder; }
  std::string GetItemDisplayName(const std::string& itemName) const override;
  // No file in the folder (and its sub-folders) matches the filter: both
  // named.
  std::string NoFilesText() const override;
  // Moves each listed file into MoveToFolder when MoveFiles is set, never
  // over a file already there; answers the files that stayed, with why.
  TAfterConvertFailures AfterConvert(const TStringList& succeededItems) override;

  const TFolderScanner& Scanner() const { return FScanner; }

 private:
  TFolderScanner FScanner;
  TStringList FItemNames;
  // The scanned files' places, so that a run over many files finds each at once.
  std::unordered_map<std::string, int32_t> FFileIndex;
};
