#pragma once
// The rows of the many-to-many item map and its source column: which source
// items are converted.
#include <memory>
#include <string>
#include <vector>

#include "core/UDataConvertModel.h"
#include "core/USourceSetOptions.h"
#include "core/UStringList.h"

// One row of the many-to-many item map. A DestName of "To Be Created" (any
// letter case) asks for a new destination named after the source item.
struct TItemMapItem {
  bool Include = false;
  std::string SourceName;
  std::string DestName;

  bool SameAs(const TItemMapItem& other) const {
    return Include == other.Include && SourceName == other.SourceName && DestName == other.DestName;
  }
};
using TItemMapItems = std::vector<std::unique_ptr<TItemMapItem>>;

class TItemMapSourceColumnOptions : public TDataConvertModel {
 public:
  // Not owned.
  void SetItems(TItemMapItems* items) { FItems = items; }
  void SetSourceSetOptions(TSourceSetOptions* set) { FSourceSetOptions = set; }
  TItemMapItems* Items() const { return FItems; }
  TSourceSetOptions* SourceSetOptions() const { return FSourceSetOptions; }

  // Write and read nothing here; the product's columns keep their keys.
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}
  bool Equals(const TDataConvertModel&) const override { return true; }

  // The SourceName of every item, in order.
  TStringList GetItemNames() const;
  // The items become one included item per name, without destination names.
  void SetItemNames(const TStringList& names);

 protected:
  TItemMapItems* FItems = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
};
