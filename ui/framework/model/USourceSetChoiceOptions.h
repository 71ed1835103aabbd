#pragma once
// The choice of the items of a many-file source (the folder choice of this
// product): which files, their names and the folder they come from.
#include <cstdint>
#include <string>

#include "core/UDataConvertModel.h"
#include "core/USourceOptions.h"
#include "core/USourceSetOptions.h"
#include "core/UStringList.h"

class TSourceSetChoiceOptions : public TDataConvertModel {
 public:
  // The item name of a file; the path unchanged here.
  virtual std::string ToItemName(const std::string& filePath) const { return filePath; }
  // The file of an item; the name unchanged here.
  virtual std::string ToFileName(const std::string& itemName) const { return itemName; }
  virtual std::string GetFirstFile() = 0;
  virtual int32_t GetFileCount() = 0;
  // Gives file index to the source options.
  virtual void ConfigItemSource(TSourceOptions& sourceOptions, int32_t index) = 0;
  // -1 when absent.
  virtual int32_t IndexOfItem(const std::string& itemName) = 0;
  virtual TStringList GetItemNames() = 0;
  virtual std::string GetFolder() const = 0;
  virtual std::string GetItemDisplayName(const std::string& itemName) const { return itemName; }
  // The line that says where no file was found; empty here.
  virtual std::string NoFilesText() const { return std::string(); }
  // The source descriptions of the items that succeeded; answers those it
  // could not handle.
  virtual TAfterConvertFailures AfterConvert(const TStringList& succeededItems) {
    (void)succeededItems;
    return {};
  }
};
