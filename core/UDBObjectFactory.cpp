/*
 * Creates a provider's SQL helper from a class name worked out at run time.
 */
#include "core/UDBObjectFactory.h"

#include "core/UConvertUtil.h"
#include "core/URttiUtil.h"

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(std::string_view providerName) {
  return TRttiUtil::CreateAs<TDBHelper>(GetDBHelperClassName(providerName, "DBHelper"));
}
