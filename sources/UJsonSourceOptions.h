#pragma once
// The option model of a JSON source: the file, the data item path that names
// the value holding the rows, and how many levels of nested objects become
// columns.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/UFileSourceOptions.h"
#include "sources/UJsonReader.h"

class TJsonSourceOptions : public TFileSourceOptions {
 public:
  std::string DataItem;
  int32_t Sublevel = 1;

  // The source's reader (created on first use, owned by the base).
  TJsonReader& JsonReader();
  // The reader lets go of the file's parse it shares with the page.
  void ReleaseReadAhead();

  // DataItem := path; unless the path is "{}" or "[]", ItemName := the
  // path's item name (empty for an empty path).
  void SetDataItem(const std::string& path);
  // The item name a path stands for: the last segment (after the last "|");
  // with "^" its name before the first "^" in the singular ("categories^0"
  // gives "category", "users^2" gives "user"); without "^" the segment as it
  // stands.
  static std::string ExtractItemName(std::string_view path);

  // The inherited keys, then "DataItem" and "Sublevel".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The inherited keys, then "DataItem" (default empty) and "Sublevel"
  // (default 1).
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The same DataItem (case counts) and Sublevel, then the inherited comparison.
  bool Equals(const TDataConvertModel& other) const override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  // Hands the file, the path and the level to the reader. In a many-to-many
  // import a path that gives no columns in this file falls back to the
  // document's first member.
  void ConfigDataReader() override;
  bool HasHeader() override;
};

// Registers the classes of this module by their qualified names.
void RegisterJsonSourceOptionsClasses();
