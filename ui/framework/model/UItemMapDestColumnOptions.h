#pragma once
// The destination column of the many-to-many item map: the destination name
// of each item and the per-item preparation of the destination.
#include <cstdint>
#include <string>

#include "core/UDataConvertModel.h"
#include "core/UDestSetOptions.h"
#include "core/USourceSetOptions.h"
#include "ui/framework/model/UItemMapSourceColumnOptions.h"

class TItemMapDestColumnOptions : public TDataConvertModel {
 public:
  // Not owned.
  void SetItems(TItemMapItems* items) { FItems = items; }
  void SetSourceSetOptions(TSourceSetOptions* set) { FSourceSetOptions = set; }
  void SetDestSetOptions(TDestSetOptions* set) { FDestSetOptions = set; }
  TItemMapItems* Items() const { return FItems; }
  // Lines for the run's log, gathered while a run is prepared; the item
  // map passes them on.
  TStringList Notes;

  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }

  // Called before the first item of a run is configured.
  virtual void StartRun() {}
  // Prepares the destination's field map for the selected item.
  virtual void PrepareItem(const std::string& sourceName) { (void)sourceName; }
  // The destination name to use; the name unchanged here.
  virtual std::string ResolveDestName(const std::string& name) { return name; }
  // Why the destination cannot take an item of this name for the source
  // file (the message the item fails with), or empty; here none is refused.
  virtual std::string RefusedDestName(const std::string& sourceFile, const std::string& name) {
    (void)sourceFile;
    (void)name;
    return std::string();
  }
  virtual void AfterConvertItem() {}
  virtual std::string GetDestName(int32_t index) = 0;

 protected:
  TItemMapItems* FItems = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
  TDestSetOptions* FDestSetOptions = nullptr;
};
