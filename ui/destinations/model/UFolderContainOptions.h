#pragma once
// A folder as the destination of a many-to-many run: every source item
// becomes one file in the folder, written by the file destination with the
// export kind registered for the destination type.
#include <memory>
#include <string>

#include "core/UConvertSessionObjectFactory.h"
#include "ui/destinations/model/UFileDestOptions.h"
#include "ui/framework/model/UDestSetContainOptions.h"

// "DestFolder" (falling back to "DataFolder") and "Encoding" (falling back
// to "UseUnicode"). The folder starts as Documents + "/export_tables".
class TDestFolderOptions : public TDataConvertModel {
 public:
  TDestFolderOptions();
  std::string DestFolder;
  std::string Encoding;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  static std::string DefaultFolder();
};

class TFolderContainOptions : public TDestSetContainOptions {
 public:
  TFolderContainOptions(TConvertSessionObjectFactory& factory, const std::string& destType);
  ~TFolderContainOptions() override;

  const std::string DestType;
  TDestFolderOptions& FolderOptions() { return *FFolderOptions; }
  TFileExportOptions& ExportOptions() { return *FExportOptions; }

  // The folder part's keys, then the export kind's.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // The item's file destination gets DestFolder + "/" + the item's name
  // (separators as "_") + "." + the kind's extension, the folder's encoding
  // and a copy of the export kind named after the item's source.
  void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) override;
  // DestFolder.
  std::string GetContainerName() const override;

 private:
  std::unique_ptr<TDestFolderOptions> FFolderOptions;
  std::unique_ptr<TFileExportOptions> FExportOptions;
};

// Registers the folder part by qualified name and the container by creator.
void RegisterFolderContainModelClasses();
