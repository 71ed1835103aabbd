/*
 * Shared model defaults, with the cast error kept outside the CastModel template.
 */
#include "core/UDataConvertModel.h"

std::string TDataConvertModel::GetDescription() const {
  return "DataConvertModel class " + ClassName();
}

void TDataConvertModel::RaiseInvalidModelCast() { throw EInvalidCast("Invalid class typecast"); }
