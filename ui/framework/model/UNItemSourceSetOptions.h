#pragma once
// The source set of many files: a choice of files and the source options
// that read one of them at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "core/USourceSetOptions.h"
#include "ui/framework/model/USourceSetChoiceOptions.h"

class TNItemSourceSetOptions : public TSourceSetOptions {
 public:
  // The choice comes from the factory's "SourceSetChoiceOptions" kind for the
  // item type; the source options get the set type.
  TNItemSourceSetOptions(TConvertSessionObjectFactory& factory, const std::string& itemSourceType,
                         const std::string& setType);
  ~TNItemSourceSetOptions() override;

  const std::string& SetType() const { return FSetType; }
  TSourceSetChoiceOptions* ChoiceOptions() const { return FChoiceOptions.get(); }

  // The choice's keys, then the source options' keys.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void Refresh() override;
  // The choice's work after the run, then the source options show the
  // pages' file again (TSourceOptions::EndRun).
  TAfterConvertFailures AfterConvert(const TStringList& succeededItems) override;
  // The source options read file index (in many-to-many runs with all their
  // columns unless the columns are mapped).
  void ConfigItem(int32_t index) override;
  int32_t GetItemCount() override;
  // The choice's folder.
  std::string GetItemDesc() const override;
  std::string GetItemSourceDesc(int32_t index) override;
  // The choice's line when it holds no file.
  std::string NoItemsText() override;
  // The file of an item name.
  std::string GetItemFileName(const std::string& itemName) const;

  int32_t IndexOfItem(const std::string& itemName);
  TStringList GetItemNames();
  std::string GetItemDisplayName(const std::string& itemName) const;

 private:
  std::string FSetType;
  std::unique_ptr<TSourceSetChoiceOptions> FChoiceOptions;
};
