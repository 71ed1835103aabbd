#include "core/UMRUList.h"

#include <algorithm>

#include "core/USysUtils.h"
#include "platform/URegistry.h"

namespace {
std::string ValueName(size_t i) { return "File" + IntToStr(static_cast<int64_t>(i) + 1); }
}  // namespace

TStringList TMRUList::Items() const {
  TStringList items;
  if (FSubKey.empty()) return items;
  TRegistry reg;
  if (!reg.OpenKeyReadOnly(FSubKey)) return items;
  for (size_t i = 0; i < static_cast<size_t>(FMaxItems); ++i) {
    const std::string name = ValueName(i);
    if (!reg.ValueExists(name) || reg.GetDataType(name) != rdString) break;
    const std::string value = reg.ReadString(name);
    if (value.empty()) break;
    items.push_back(value);
  }
  return items;
}

void TMRUList::Store(const TStringList& items) {
  TRegistry reg;
  if (!reg.OpenKey(FSubKey, true)) return;
  for (size_t i = 0; i < items.size(); ++i) reg.WriteString(ValueName(i), items[i]);
  for (size_t i = items.size(); i < static_cast<size_t>(FMaxItems); ++i)
    if (reg.ValueExists(ValueName(i))) reg.DeleteValue(ValueName(i));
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

void TMRUList::Clear() {
  if (FSubKey.empty()) return;
  Store(TStringList());
}
