#pragma once
// Per-side factory of a SQL database's helper objects.
#include <memory>
#include <string>
#include <string_view>

#include "core/UDBHelper.h"
#include "core/UObject.h"

class TDBObjectFactory : public TObject {
 public:
  std::string DBType;

  virtual std::string GetDBType() const { return DBType; }
  // The registered helper class of the provider ("U<Name>DBHelper.T<Name>DBHelper");
  // "Can not find class type: ..." when there is none, the cast error when
  // the class is not a TDBHelper.
  static std::unique_ptr<TDBHelper> CreateDBHelper(std::string_view providerName);
};
