#pragma once
// The destination of one MongoDB collection: which collection of the
// logged-on database, whether it is replaced or appended to, and the field
// each source column goes to.
#include <memory>
#include <string>

#include "core/UDestOptions.h"
#include "core/UStringList.h"

class TMongoWriter;

class TMongoCollectionDestOptions : public TDestOptions {
 public:
  std::string Collection;
  // "Append" or "Replace"; the writer drops the collection first only for
  // "replace" in any letter case.
  std::string LoadType;
  // The existing collection's field names ("_id" included), as Refresh read
  // them; empty for a new or empty collection.
  TStringList ExistingFieldNames;
  // Set for the items of a many-to-many run, not stored: "Replace" drops a
  // collection only for the run's first item that writes to it (see
  // TMongoWriter::SetReplaceOncePerRun). RunItemName names the item in the log.
  bool ReplaceOncePerRun = false;
  std::string RunItemName;

  // "Collection", "LoadType", "DestFields" (field names joined by "|").
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // Collection, LoadType and the field names exactly: what the session file
  // keeps.
  bool Equals(const TDataConvertModel& other) const override;
  // Reads the collection's field names from the destination dictionary;
  // none for a name the server refuses, which is not asked about.
  void Refresh() override;

  // A writer of the destination-side writer factory.
  std::unique_ptr<TDataWriter> CreateDataWriter() override;
  // Collection, load type, the once-per-run flag and the destination field
  // names.
  void ConfigDataWriter() override;
  std::string GetDestDesc() const override { return "Collection: " + Collection; }
  std::string GetDestName() const override { return Collection; }

  TMongoWriter* MongoWriter();
};

// Registers the MongoDB destination's option classes by qualified name.
void RegisterMongoDestModelClasses();
