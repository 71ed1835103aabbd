#pragma once
// A most-recently-used list of file names kept in the user's registry: the
// values "File1" (most recent) to "File10" of one key. The session files and
// the recent-file boxes of the user interface share this format.
#include <cstdint>
#include <functional>
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"

class TMRUList : public TObject {
 public:
  static constexpr int32_t DefaultMaxItems = 10;

  // The key path under HKEY_CURRENT_USER ("Software\Quenlark\Brindlecast\...").
  void SetSubKey(const std::string& subKey) { FSubKey = subKey; }
  const std::string& SubKey() const { return FSubKey; }
  int32_t MaxItems() const { return FMaxItems; }
  void SetMaxItems(int32_t n) { FMaxItems = n > 0 ? n : 1; }

  // The entries, most recent first (empty without a key).
  TStringList Items() const;
  // Each change reads and writes the list in one step under the registry's
  // lock (processes adding at once keep every entry), and raises
  // ERegistryException when the list cannot be written.
  // Makes the name the most recent entry (an equal entry moves up); the
  // oldest entries beyond MaxItems are dropped. Nothing without a key.
  void Add(const std::string& fileName);
  void Remove(const std::string& fileName);
  // The entries as given (an earlier state of the list put back).
  void Assign(const TStringList& items);
  void Clear();

 private:
  void Change(const std::function<void(TStringList& items)>& change);
  std::string FSubKey;
  int32_t FMaxItems = DefaultMaxItems;
};
