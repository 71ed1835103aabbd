#pragma once
// The source column of the file-to-collection item map: the file item names
// of its rows, kept in the session as "SelectedFiles".
#include <string>

#include "ui/framework/model/UItemMapSourceColumnOptions.h"

class TFileItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
 public:
  // "SelectedFiles": the rows' source names as a comma-separated text.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The rows become one included row per name, without destination.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
};
