#pragma once
// The collection column of the file-to-collection item map: each row's
// collection ("To Be Created" for a new one named after its file), and the
// column-to-field map of every file, kept as "CollectionMaps" and
// "FieldsMaps".
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/UStringList.h"
#include "ui/framework/model/UItemMapDestColumnOptions.h"
#include "UFieldsMapStringTranslator.h"

class TMongoCollectionsContainOptions;
class TMongoCollectionDestOptions;

class TMongoCollectionItemMapDestColumnOptions : public TItemMapDestColumnOptions {
 public:
  static constexpr const char* ToBeCreated = "To Be Created";

  // source item name=fields-map text, one line per file whose map is known;
  // the name is written with FieldsMapsName.
  TStringList FieldsMaps;
  // The name of a file's line in FieldsMaps: "%", "#", "|" and "=" escaped.
  static std::string FieldsMapsName(const std::string& sourceName);
  // Whether the destination resolved last is a collection that does not
  // exist yet.
  bool IsNew = false;

  // "CollectionMaps" (include#source#dest items joined by "|", names
  // escaped as in the fields-map text) and
  // "FieldsMaps" (a comma-separated text of the lines above).
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  // Only included "CollectionMaps" items become rows.
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // Clears the destination connection's record of replaced collections.
  void StartRun() override;
  // Rereads the collections and notes whether the name is a new one.
  std::string ResolveDestName(const std::string& name) override;
  std::string GetDestName(int32_t index) override;
  // The file, its collection's name and why the server refuses that name.
  std::string RefusedDestName(const std::string& sourceFile, const std::string& name) override;

  // The collection an item goes to: the destination name, or for "To Be
  // Created" the file's display name, as the container names collections.
  std::string CollectionOf(const std::string& sourceName, const std::string& destName) const;
  // Every collection that more than one file goes to, in the order of the
  // first file that goes to it, each with its files.
  struct TSharedCollection {
    std::string Collection;
    TStringList Files;
  };
  using TFileCollections = std::vector<std::pair<std::string, std::string>>;  // (file, collection)
  static std::vector<TSharedCollection> SharedCollections(const TFileCollections& items);
  // "The files \"a.csv\" and \"a.txt\" go to one collection \"a\"."
  static std::string SharedCollectionText(const TSharedCollection& shared);
  // "a", "b" and "c": names in quotes, as the page's notes list them.
  static std::string QuotedNames(const TStringList& names);
  // A new collection takes every column under its own name (the map is
  // stored); an existing one applies the file's stored map, or the same
  // all-columns map when none was stored. "Replace" drops a collection once
  // per run: the writer of the first item that starts writing to it drops
  // it, later items of the run append.
  void PrepareItem(const std::string& sourceName) override;

 private:
  TMongoCollectionsContainOptions* Container() const;
  TMongoCollectionDestOptions* ItemDestOptions() const;
  void NewItemMap(const std::string& sourceName);
  void LoadItemMap(const std::string& sourceName);

  TFieldsMapStringTranslator FTranslator;
};
