#include "core/UMRUList.h"

#include <algorithm>

#include "core/USysUtils.h"
#include "platform/URegistry.h"

namespace {
std::string ValueName(size_t i) { return "File" + IntToStr(static_cast<int64_t>(i) + 1); }
}  // namespace

// The list runs from "File1" up to the first value that is missing, not a
// text or empty. The key's values are read once and written once: the file
// behind the registry is rewritten (and synced) on every write.
TStringList TMRUList::Items() const {
  TStringList items;
  if (FSubKey.empty()) return items;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(FSubKey)) return items;
  const auto values = reg.ReadStrings();
  for (size_t i = 0; i < static_cast<size_t>(FMaxItems); ++i) {
    const std::string name = ValueName(i);
    const auto it = std::find_if(values.begin(), values.end(), [&](const auto& v) { return SameText(v.first, name); });
    if (it == values.end() || it->second.empty()) break;
    items.push_back(it->second);
  }
  return items;
}

void TMRUList::Store(const TStringList& items) {
  TRegistry reg;
  if (!reg.OpenKey(FSubKey, true)) return;
  std::vector<std::pair<std::string, std::string>> values;
  for (size_t i = 0; i < items.size(); ++i) values.emplace_back(ValueName(i), items[i]);
  std::vector<std::string> deleted;
  for (size_t i = items.size(); i < static_cast<size_t>(FMaxItems); ++i) deleted.push_back(ValueName(i));
  reg.WriteStrings(values, deleted);
}

void TMRUList::Add(const std::string& fileName) {
  if (FSubKey.empty() || fileName.empty()) return;
  TStringList items = Items();
  items.erase(std::remove(items.begin(), items.end(), fileName), items.end());
  items.insert(items.begin(), fileName);
  if (items.size() > static_cast<size_t>(FMaxItems)) items.resize(FMaxItems);
  Store(items);
}

void TMRUList::Remove(const std::string& fileName) {
  if (FSubKey.empty()) return;
  TStringList items = Items();
  items.erase(std::remove(items.begin(), items.end(), fileName), items.end());
  Store(items);
}

void TMRUList::Assign(const TStringList& items) {
  if (FSubKey.empty()) return;
  TStringList kept = items;
  if (kept.size() > static_cast<size_t>(FMaxItems)) kept.resize(FMaxItems);
  Store(kept);
}

void TMRUList::Clear() {
  if (FSubKey.empty()) return;
  Store(TStringList());
}
