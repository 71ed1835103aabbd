#pragma once
// The collections of the logged-on database as the destination of a
// many-files-into-many-collections import: the load type every item gets and
// the names of the collections that exist.
#include <string>

#include "core/UStringList.h"
#include "ui/framework/model/UDestSetContainOptions.h"

class TMongoObjectFactory;

class TMongoCollectionsContainOptions : public TDestSetContainOptions {
 public:
  // The collection names are read by Refresh, where they are needed (a page
  // off the window's thread, a run as it resolves each item).
  TMongoCollectionsContainOptions();

  std::string LoadType;
  TStringList CollectionNames;

  // "LoadType".
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  // LoadCollectionNames.
  void Refresh() override;

  // The item's destination options get the collection (the destination name
  // with "\" and "/" replaced by "_"), the load type and no fields, then
  // their Refresh.
  void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) override;
  // The name is not among CollectionNames (letter case counts).
  bool IsNewItem(const std::string& name) override;
  // The database of the destination connection.
  std::string GetContainerName() const override;

  void LoadCollectionNames();

 private:
  TMongoObjectFactory* FFactory;  // not owned
};
