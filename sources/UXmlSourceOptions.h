#pragma once
// The option model of an XML source: the file, the data item path that names
// the record element, and how many element levels below a record become
// columns.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/UFileSourceOptions.h"
#include "sources/UXmlReader.h"

class TXmlSourceOptions : public TFileSourceOptions {
 public:
  std::string DataItem;
  int32_t Sublevel = 1;

  // The source's reader (created on first use, owned by the base).
  TXmlReader& XmlReader();
  // The reader lets go of the file's parse it shares with the page.
  void ReleaseReadAhead();

  // DataItem := path; a non-empty path also sets ItemName.
  void SetDataItem(const std::string& path);
  // The item a path stands for: the record's parent ("<a>|<b>|<c>" gives b,
  // "<catalog>|<book>" gives catalog, "<catalog>" gives catalog); the older
  // form "|book" stays as it is.
  static std::string ExtractItemName(std::string_view path);

  // The inherited keys, then "DataItem" and "Sublevel".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // The inherited keys, then "DataItem" (an older session's "RecordTag" t
  // gives the path "|" + t) and "Sublevel" (default 1).
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The same DataItem (case counts) and Sublevel, then the inherited comparison.
  bool Equals(const TDataConvertModel& other) const override;
  std::unique_ptr<TDataReader> CreateDataReader() override;
  // Hands the file, the path and the level to the reader. In a many-to-many
  // import a path that gives no columns in this file is replaced by the
  // file's root element and its first child element.
  void ConfigDataReader() override;
  bool HasHeader() override;
};

// Registers the classes of this module by their qualified names.
void RegisterXmlSourceOptionsClasses();
