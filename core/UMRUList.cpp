#include "core/UMRUList.h"

#include <algorithm>

#include "core/USysUtils.h"
#include "platform/URegistry.h"

namespace {
std::string ValueName(size_t i) { return "File" + IntToStr(static_cast<int64_t>(i) + 1); }

// The list runs from "File1" up to the first value that is missing, not a
// text or empty. The key's values are read once and written once: the file
// behind the registry is rewritten (and synced) on every write.
TStringList ItemsOf(const std::vector<std::pair<std::string, std::string>>& values, int32_t maxItems) {
  TStringList items;
  for (size_t i = 0; i < static_cast<size_t>(maxItems); ++i) {
    const std::string name = ValueName(i);
    const auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameText(v.first, name); });
    if (it == values.end() || it->second.empty()) break;
    items.push_back(it->second);
  }
  return items;
}

}  // namespace

TStringList TMRUList::Items() const {
  if (FSubKey.empty()) return TStringList();
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(FSubKey)) return TStringList();
  return ItemsOf(reg.ReadStrings(), FMaxItems);
}

void TMRUList::Change(const std::function<void(TStringList& items)>& change) {
  TRegistry reg;
  if (!reg.OpenKey(FSubKey, true))
    throw ERegistryException("Failed to set data for '" + ValueName(0) + "'");
  // Read, changed and written under one lock: lists changed by other
  // processes at the same time keep their entries.
  reg.UpdateStrings([&](const TRegistry::TStringValues& current, TRegistry::TStringValues& values,
                        std::vector<std::string>& deleted) {
    TStringList items = ItemsOf(current, FMaxItems);
    change(items);
    if (items.size() > static_cast<size_t>(FMaxItems)) items.resize(FMaxItems);
    for (size_t i = 0; i < items.size(); ++i) values.emplace_back(ValueName(i), items[i]);
    for (size_t i = items.size(); i < static_cast<size_t>(FMaxItems); ++i) deleted.push_back(ValueName(i));
  });
}

void TMRUList::Add(const std::string& fileName) {
  if (FSubKey.empty() || fileName.empty()) return;
  Change([&](TStringList& items) {
    items.erase(std::remove(items.begin(), items.end(), fileName), items.end());
    items.insert(items.begin(), fileName);
  });
}

void TMRUList::Remove(const std::string& fileName) {
  if (FSubKey.empty()) return;
  Change([&](TStringList& items) { items.erase(std::remove(items.begin(), items.end(), fileName), items.end()); });
}

void TMRUList::Assign(const TStringList& items) {
  if (FSubKey.empty()) return;
  Change([&](TStringList& list) { list = items; });
}

void TMRUList::Clear() {
  if (FSubKey.empty()) return;
  Change([](TStringList& items) { items.clear(); });
}
