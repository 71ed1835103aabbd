#pragma once
// The container of a many-destination set (the collections of a database in
// this product): fills one item's destination options.
#include <string>

#include "core/UDataConvertModel.h"
#include "core/UDestOptions.h"
#include "core/UDestSetOptions.h"

class TDestSetContainOptions : public TDataConvertModel {
 public:
  virtual void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) = 0;
  virtual bool IsNewItem(const std::string& name) { (void)name; return false; }
  virtual std::string GetContainerName() const = 0;
  // The source name with every "\" and "/" replaced by "_".
  virtual std::string GetItemName(const std::string& sourceName) const;
};
