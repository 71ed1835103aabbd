/*
 * Converts between the item rows shared with the map and a plain list of source names.
 */
#include "ui/framework/model/UItemMapSourceColumnOptions.h"

TStringList TItemMapSourceColumnOptions::GetItemNames() const {
  TStringList names;
  if (!FItems) return names;
  for (const auto& item : *FItems) names.push_back(item->SourceName);
  return names;
}

void TItemMapSourceColumnOptions::SetItemNames(const TStringList& names) {
  if (!FItems) return;
  // Frees the old rows, so their destination names are lost and pointers to them become invalid.
  FItems->clear();
  for (const std::string& name : names) {
    auto item = std::make_unique<TItemMapItem>();
    item->Include = true;
    item->SourceName = name;
    FItems->push_back(std::move(item));
  }
}
