#pragma once
// One side's logon (with its connection) and its database dictionary.
#include <memory>

#include "core/UObject.h"
#include "mongo/UMongoConnection.h"
#include "mongo/UMongoDictionary.h"
#include "mongo/UMongoLogon.h"

class TMongoObjectFactory : public TObject {
 public:
  TMongoObjectFactory();
  ~TMongoObjectFactory() override;

  TMongoConnection& Connection() { return FLogon->Connection(); }
  TMongoDictionary& Dictionary() { return *FDictionary; }
  TMongoLogon& Logon() { return *FLogon; }

 protected:
  virtual std::unique_ptr<TMongoLogon> NewLogon();
  virtual std::unique_ptr<TMongoDictionary> NewDictionary();

 private:
  // Freed in this order by the destructor: dictionary, then logon.
  std::unique_ptr<TMongoLogon> FLogon;
  std::unique_ptr<TMongoDictionary> FDictionary;
};
