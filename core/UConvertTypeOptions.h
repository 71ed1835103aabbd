#pragma once
// The first model of every session: the four names that select the wizard,
// the option classes, the reader and the writer.
#include <memory>
#include <string>
#include <string_view>

#include "core/UDataConvertModel.h"

// True when the type name contains "Set" (case-sensitive, anywhere).
bool IsSetType(std::string_view typeName);
// The text before the first "Set" ("MongoCollectionSet" gives
// "MongoCollection"); empty when the name holds no "Set".
std::string GetSetItemType(std::string_view typeName);
// "tables", "collections" or "files", for texts shown to the user.
std::string GetSetItemsText(std::string_view destTypeName);

class TConvertTypeOptions : public TDataConvertModel {
 public:
  std::string ConvertType;
  std::string SourceType;
  std::string DestType;
  // "Url" for a source downloaded before the run; empty for a file on disk.
  std::string SourceStoreType;

  // SourceType/DestType split at the first "To" (both empty without one).
  static std::unique_ptr<TConvertTypeOptions> CreateByConvertType(std::string_view convertType);
  // The model stored in a session file, or nullptr when the file has no
  // "[Load]", "[Unload]", "[Import]", "[Export]" or "[Convert]" header line
  // (any letter case, tried in that order) or the section lacks a source or
  // destination type. Raises the file error when the file cannot be read.
  static std::unique_ptr<TConvertTypeOptions> CreateFromSessionFile(const std::string& fileName);
  // The section CreateFromSessionFile reads the types from ("Load", "Unload",
  // "Import", "Export" or "Convert"); empty when the text has none of them.
  static std::string FindTypesSection(const std::string& text);
  // The source kind of an older session file (section "Unload"): its
  // "DestType", or "FileType" when that is empty or "SelectFile"; "CSV" in
  // any case becomes "Txt".
  static std::string ReadLegacyFileType(const std::string& fileName);
  // A copy; empty source or destination types are filled from ConvertType.
  static std::unique_ptr<TConvertTypeOptions> Clone(const TConvertTypeOptions& options);

  bool Is1To1() const;
  bool IsNTo1() const;
  bool IsNToN() const;
  // "ConvertType: %s, SourceType: %s, DestType: %s, SourceStoreType: %s".
  std::string GetDesc() const;

  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};
