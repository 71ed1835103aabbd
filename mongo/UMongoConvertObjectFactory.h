#pragma once
// Creates the MongoDB row writers of one side, bound to that side's connection.
#include <memory>

#include "core/UObject.h"
#include "mongo/UMongoWriter.h"

class TMongoConnection;

class TMongoConvertObjectFactory : public TObject {
 public:
  explicit TMongoConvertObjectFactory(TMongoConnection* connection = nullptr)
      : FConnection(connection) {}
  void SetConnection(TMongoConnection* connection) { FConnection = connection; }
  TMongoConnection* Connection() const { return FConnection; }
  // A new writer bound to the factory's connection; the caller owns it.
  std::unique_ptr<TMongoWriter> NewWriter();

 private:
  TMongoConnection* FConnection = nullptr;  // not owned
};
