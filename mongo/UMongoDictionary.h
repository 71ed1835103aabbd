#pragma once
// Answers questions about one side's server: its databases, the collections
// of the logged-on database, the fields of a collection. Every call asks the
// server again.
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"
#include "mongo/UMongoConnection.h"

class TMongoDictionary : public TObject {
 public:
  // Not owned.
  void SetConnection(TMongoConnection* connection) { FConnection = connection; }
  TMongoConnection* Connection() const { return FConnection; }

  // The names of listDatabases (an admin command: it runs on "admin"
  // whatever the logged-on database).
  TStringList GetDatabaseNames();
  // The connection's Database.
  std::string GetDatabaseName() const;
  // The names of the first batch of listCollections; empty when the reply
  // has no cursor.
  TStringList GetCollectionNames();
  // The keys of the collection's first document, "_id" included, in the
  // document's order; empty for an empty collection.
  TStringList GetFieldNames(const std::string& collection);

 private:
  TMongoConnection& RequireConnection() const;
  TMongoConnection* FConnection = nullptr;
};
