#pragma once
// Base of the models that hold the source of one item or of many; owns the
// source options of the current item.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/UDataConvertModel.h"
#include "core/USourceOptions.h"
#include "core/UStringList.h"

class TConvertSessionObjectFactory;

// A source of an item that succeeded which the work after the run (moving
// the file away) could not handle: the source file as given and the
// line that says why.
struct TAfterConvertFailure {
  std::string Entry;
  std::string Message;
};
using TAfterConvertFailures = std::vector<TAfterConvertFailure>;

class TSourceSetOptions : public TDataConvertModel {
 public:
  // The source options come from the factory's "SourceOptions" kind for the
  // item type.
  TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string itemType);
  ~TSourceSetOptions() override;

  const std::string& ItemType() const { return FItemType; }
  TSourceOptions* SourceOptions() const { return FSourceOptions.get(); }

  // The source files of the items that succeeded, each once; answers those it
  // could not handle.
  virtual TAfterConvertFailures AfterConvert(const TStringList& succeededItems);
  virtual void ConfigItem(int32_t index) = 0;
  virtual int32_t GetItemCount() = 0;
  virtual std::string GetItemDesc() const = 0;
  // The source description of item index without configuring it; here the
  // one item's source.
  virtual std::string GetItemSourceDesc(int32_t index);
  // Where the set found no item, the line that says where it looked (empty
  // here: a single source is always one item).
  virtual std::string NoItemsText() { return std::string(); }

 protected:
  TConvertSessionObjectFactory& FFactory;
  std::string FItemType;
  std::unique_ptr<TSourceOptions> FSourceOptions;
};
