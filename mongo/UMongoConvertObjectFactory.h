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
  // A new writer bound to the factory's connection and its record of
  // replaced collections; the caller owns it.
  std::unique_ptr<TMongoWriter> NewWriter();
  // The collections replaced so far in the current many-to-many run; cleared
  // when such a run starts.
  TMongoReplacedCollections& ReplacedCollections() { return FReplaced; }
  // The batch size of the writers made from now on (TMongoWriter::SetBatchSize).
  void SetWriterBatchSize(int32_t size) { FWriterBatchSize = size; }
  int32_t WriterBatchSize() const { return FWriterBatchSize; }

 private:
  TMongoConnection* FConnection = nullptr;  // not owned
  TMongoReplacedCollections FReplaced;
  int32_t FWriterBatchSize = TMongoWriter::DefaultBatchSize;
};
