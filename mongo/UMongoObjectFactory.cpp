/*
 * Builds a logon and then a dictionary that borrows the logon's connection, so the logon has to be
 * made first and freed last.
 */
#include "mongo/UMongoObjectFactory.h"

TMongoObjectFactory::TMongoObjectFactory() {
  FLogon = NewLogon();
  FDictionary = NewDictionary();
}

TMongoObjectFactory::~TMongoObjectFactory() {
  FDictionary.reset();
  FLogon.reset();
}

std::unique_ptr<TMongoLogon> TMongoObjectFactory::NewLogon() { return std::make_unique<TMongoLogon>(); }

std::unique_ptr<TMongoDictionary> TMongoObjectFactory::NewDictionary() {
  auto dictionary = std::make_unique<TMongoDictionary>();
  dictionary->SetConnection(&FLogon->Connection());
  return dictionary;
}
