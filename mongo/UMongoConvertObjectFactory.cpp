/*
 * Gives each new writer the factory's connection, batch size and one shared record of replaced
 * collections.
 */
#include "mongo/UMongoConvertObjectFactory.h"

std::unique_ptr<TMongoWriter> TMongoConvertObjectFactory::NewWriter() {
  auto writer = std::make_unique<TMongoWriter>();
  writer->SetConnection(FConnection);
  writer->SetReplacedCollections(&FReplaced);
  writer->SetBatchSize(FWriterBatchSize);
  return writer;
}
