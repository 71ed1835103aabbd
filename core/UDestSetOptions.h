#pragma once
// Base of the models that hold the destination of one item or of many; owns
// the destination options of the current item.
#include <memory>
#include <string>

#include "core/UDataConvertModel.h"
#include "core/UDestOptions.h"

class TConvertSessionObjectFactory;

// The destination item an item map selects, and the source item it is for.
struct TReferableItems {
  std::string Name;        // destination item name
  std::string SourceName;  // the source options' ItemName
};

class TDestSetOptions : public TDataConvertModel {
 public:
  // The destination options come from the factory's "DestOptions" kind for
  // the item type.
  TDestSetOptions(TConvertSessionObjectFactory& factory, std::string itemType);
  ~TDestSetOptions() override;

  const std::string& ItemType() const { return FItemType; }
  TDestOptions* DestOptions() const { return FDestOptions.get(); }

  virtual void ConfigItem(const TReferableItems& items) = 0;
  virtual std::string GetItemDesc() const = 0;

 protected:
  TConvertSessionObjectFactory& FFactory;
  std::string FItemType;
  std::unique_ptr<TDestOptions> FDestOptions;
};
