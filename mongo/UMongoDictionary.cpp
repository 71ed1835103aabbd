/*
 * Lists the server's databases and collections and a collection's fields, asking anew on each call
 * and keeping no result. The methods go through RequireConnection, so a missing connection raises
 * EMongoNotConnected; the database and collection replies then share AddNames.
 */
#include "mongo/UMongoDictionary.h"

#include "core/ULog.h"
#include "mongo/bsonUtils.h"

namespace {

// The "name" text of each document of an array value.
void AddNames(const TVariant& array, TStringList& names) {
  if (!array.IsArray() || !array.RawArray()) return;
  for (const TVariant& item : array.RawArray()->Items) {
    if (auto doc = item.As<IBSONDocument>()) {
      const TVariant& name = doc->Get_Item("name");
      // An entry without a usable name is left out, so the list can be shorter than the array.
      if (!name.IsNull() && !name.IsEmpty()) names.push_back(name.ToString());
    }
  }
}

}  // namespace

TMongoConnection& TMongoDictionary::RequireConnection() const {
  if (!FConnection) throw EMongoNotConnected("MongoLink: not connected");
  return *FConnection;
}

TStringList TMongoDictionary::GetDatabaseNames() {
  TMongoConnection& connection = RequireConnection();
  TMongoLink& wire = connection.LiveWire();
  std::string database = wire.DatabaseName();
  // The server takes listDatabases only on "admin". Other calls use the same link, so its own
  // database name is put back on success and on failure alike.
  wire.SetDatabaseName("admin");
  IBSONDocumentPtr reply;
  try {
    reply = connection.RunCommandDoc("{ listDatabases: 1 }");
  } catch (...) {
    wire.SetDatabaseName(database);
    throw;
  }
  wire.SetDatabaseName(database);
  TStringList names;
  AddNames(reply->Get_Item("databases"), names);
  return names;
}

std::string TMongoDictionary::GetDatabaseName() const { return RequireConnection().Database; }

TStringList TMongoDictionary::GetCollectionNames() {
  IBSONDocumentPtr reply = RequireConnection().RunCommandDoc("{ listCollections: 1 }");
  TStringList names;
  // A reply without a cursor document gives an empty list.
  if (auto cursor = reply->Get_Item("cursor").As<IBSONDocument>()) AddNames(cursor->Get_Item("firstBatch"), names);
  return names;
}

TStringList TMongoDictionary::GetFieldNames(const std::string& collection) {
  TStringList names;
  TMongoLinkQuery query(RequireConnection().LiveWire());
  query.NumberToReturn = 1;
  // A failure here raises to the caller, while one in reading the document below is only logged
  // and leaves the names found so far. One document is sampled: if it holds _id and a, a field b
  // found only in others is not listed.
  query.Query(collection, nullptr, nullptr, 0);
  try {
    IBSONDocumentPtr doc = NewBSONDocument();
    if (query.Next(doc)) {
      for (size_t i = 0; i < doc->SlotCount(); ++i) {
        std::string_view key;
        const TVariant* value = nullptr;
        if (doc->Slot(i, key, value)) names.emplace_back(key);
      }
    }
  } catch (const Exception& e) {
    TLog::GetGlobalLogger().Debug("TMongoDictionary.GetFieldNames(" + collection + ")" + e.Message());
  }
  return names;
}
