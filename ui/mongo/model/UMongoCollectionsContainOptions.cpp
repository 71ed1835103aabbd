/*
 * Holds the load type shared by all items of a many-collection import and the list of existing
 * collections. Refresh fills that list from the dictionary, and IsNewItem answers from it without
 * asking the server. ConfigItemDest passes the shared settings on to the options of one item.
 */
#include "UMongoCollectionsContainOptions.h"

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "mongo/UMongoConvertApp.h"
#include "UMongoCollectionDestOptions.h"

TMongoCollectionsContainOptions::TMongoCollectionsContainOptions() : FFactory(TargetMongoObjectFactory) {}

void TMongoCollectionsContainOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "LoadType", LoadType);
}

void TMongoCollectionsContainOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  LoadType = ini.ReadString(section, "LoadType", "");
}

bool TMongoCollectionsContainOptions::Equals(const TDataConvertModel& other) const {
  return LoadType == CastModel<TMongoCollectionsContainOptions>(other).LoadType;
}

void TMongoCollectionsContainOptions::Refresh() { LoadCollectionNames(); }

void TMongoCollectionsContainOptions::LoadCollectionNames() {
  // The connection may not have existed at construction, so the factory is looked up again before
  // giving up.
  if (!FFactory) FFactory = TargetMongoObjectFactory;
  if (!FFactory) throw Exception("No MongoDB destination: the application has no destination connection.");
  CollectionNames = FFactory->Dictionary().GetCollectionNames();
}

void TMongoCollectionsContainOptions::ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) {
  auto* dest = dynamic_cast<TMongoCollectionDestOptions*>(&destOptions);
  if (!dest)
    throw EInvalidCast("Cast Error: " + destOptions.ClassName() + " to TMongoCollectionDestOptions");
  // The collection must be set before Refresh below, which reads the existing field names of that
  // collection.
  dest->Collection = GetItemName(items.Name);
  dest->LoadType = LoadType;
  dest->ClearFields();
  dest->Refresh();
}

// Answers from the last Refresh; before the first one the list is empty and every name counts as
// new.
bool TMongoCollectionsContainOptions::IsNewItem(const std::string& name) {
  // Letter case counts: "data" beside "Data" is a collection of its own.
  return IndexOfString(CollectionNames, name, false) < 0;
}

std::string TMongoCollectionsContainOptions::GetContainerName() const {
  // Falls back to the current factory without storing it; with neither, the name is empty rather
  // than an error.
  const TMongoObjectFactory* factory = FFactory ? FFactory : TargetMongoObjectFactory;
  if (!factory) return std::string();
  return const_cast<TMongoObjectFactory*>(factory)->Connection().Database;
}
