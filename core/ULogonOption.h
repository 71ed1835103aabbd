#pragma once
// Settings of one database logon, kept in the registry (one sub-key per
// recently used server) and in a session-file section ("SourceDB",
// "TargetDB"), with the password stored encrypted (UCryptUtil).
#include <string>
#include <string_view>

#include "core/UObject.h"
#include "core/UStringList.h"

class TLogonOption : public TObject {
 public:
  std::string Password;  // plain text while in memory
  bool SavePassword = false;
  bool PasswordEncrypted = false;
  std::string ErrorText;  // why the last Validate failed

  // The key under HKEY_CURRENT_USER holding one sub-key per server.
  virtual std::string GetRegistryKey() const = 0;
  // False with ErrorText set when a setting is missing.
  virtual bool Validate() = 0;
  virtual void LoadFromRegistry(const std::string& server);
  virtual void SaveToRegistry(const std::string& server);
  virtual void LoadFromIni(const std::string& fileName, const std::string& section);
  // Writes SavePassword, PasswordEncrypted ("1") and the encrypted password
  // (whatever SavePassword says: unattended runs need it). A file that gets a
  // password is made readable by its owner only.
  virtual void SaveToIni(const std::string& fileName, const std::string& section);
  virtual std::string GetDBTypeName() const = 0;
  // Settings from command-line "name=value" parameters.
  virtual void LoadFromParams(const TStringList& params) = 0;
  // The logon as command-line parameter text (password unmasked).
  virtual std::string GetCmdLineParams() const = 0;

  // Registry key names cannot hold "\": it is stored as "//".
  static std::string EncodeServerName(std::string_view server);
  // "//" and "_$slash$_" back to "\".
  static std::string DecodeServerName(std::string_view keyName);
  std::string GetServerRegistryKey(std::string_view server) const;
  // The decoded names of all sub-keys of GetRegistryKey but "LastTime".
  void LoadServerList(TStringList& list) const;
  // The text value "Last" + side + "Server" under GetRegistryKey.
  std::string ReadLastServer(std::string_view side) const;
  void WriteLastServer(std::string_view server, std::string_view side) const;
};

// The value of the first "name=value" entry whose name matches without
// regard to letter case; empty when none.
std::string ParamValue(const TStringList& params, std::string_view name);
