#pragma once
// The user's registry (HKEY_CURRENT_USER) kept as a key/value tree in an INI
// file, $XDG_CONFIG_HOME/Quenlark/registry.ini (default ~/.config). Key paths
// are written as on Windows ("Software\Quenlark\Brindlecast") and, like value
// names, match without regard to letter case. Every write rewrites the file
// through a temporary file and a rename under an inter-process lock, so a
// writer that dies leaves the old or the new file, never a broken one; a
// registry.ini that is a symbolic link has the file it points to replaced.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UException.h"

// "Invalid data type for 'Name'", "Failed to set data for 'Name'".
BRINDLECAST_DECLARE_EXCEPTION(ERegistryException, Exception);

enum TRegDataType { rdUnknown, rdString, rdInteger };

class TRegistry {
 public:
  TRegistry() = default;

  // The backing file (from the environment at each call).
  static std::string RegistryFileName();

  // A key starting with "\" or given while no key is open is taken from the
  // root, any other relative to the open key. False when the key is missing
  // and canCreate is false, or when it cannot be created.
  bool OpenKey(std::string_view key, bool canCreate);
  bool OpenKeyReadOnly(std::string_view key);
  void CloseKey();
  const std::string& CurrentPath() const { return FCurrentPath; }
  bool HasCurrentKey() const { return FOpen; }

  bool KeyExists(std::string_view key);
  bool CreateKey(std::string_view key);
  bool DeleteKey(std::string_view key);
  // Direct sub-keys of the open key.
  std::vector<std::string> GetKeyNames();
  std::vector<std::string> GetValueNames();

  bool ValueExists(std::string_view name);
  TRegDataType GetDataType(std::string_view name);
  // ERegistryException "Invalid data type for 'name'" when the value is
  // missing or of the other type.
  std::string ReadString(std::string_view name);
  int32_t ReadInteger(std::string_view name);
  // ERegistryException "Failed to set data for 'name'" when the file cannot
  // be written or no key is open.
  void WriteString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, int32_t value);
  bool DeleteValue(std::string_view name);

  // The open key's string values (name, text) in the file's order, read in
  // one pass (values of the other type left out).
  std::vector<std::pair<std::string, std::string>> ReadStrings();
  // Sets the string values and deletes the named values of the open key in
  // one write of the file; nothing is written when nothing changes.
  // ERegistryException "Failed to set data for 'name'" (the first value's
  // name) when the file cannot be written or no key is open.
  void WriteStrings(const std::vector<std::pair<std::string, std::string>>& values,
                    const std::vector<std::string>& deleted);
  // ReadStrings and WriteStrings in one step under the lock: `change` gets
  // the open key's string values as they are and fills the values to set and
  // the names to delete, so that writers in other processes never lose each
  // other's changes. The same exception as WriteStrings.
  using TStringValues = std::vector<std::pair<std::string, std::string>>;
  void UpdateStrings(const std::function<void(const TStringValues& current, TStringValues& values,
                                              std::vector<std::string>& deleted)>& change);

 private:
  std::string Resolve(std::string_view key) const;
  std::string FCurrentPath;
  bool FOpen = false;
  bool FReadOnly = false;
};
