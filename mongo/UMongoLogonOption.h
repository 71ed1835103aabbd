#pragma once
// The settings of a MongoDB logon: moved between the registry's recent
// logons, session files, command-line parameters and the connection.
#include <cstdint>
#include <string>

#include "core/ULogonOption.h"
#include "mongo/UMongoConnection.h"

class TMongoLogonOption : public TLogonOption {
 public:
  std::string Host = "localhost";
  int32_t Port = 27017;
  std::string Database = "test";
  std::string Username;

  // "Software\Quenlark\RivodUvez".
  std::string GetRegistryKey() const override;
  // An empty Host: "Please enter Host (hostname or ip)."
  bool Validate() override;
  // A saved password that does not decrypt raises after the other values
  // were loaded (the password then empty).
  void LoadFromRegistry(const std::string& recentName) override;
  void SaveToRegistry(const std::string& recentName) override;
  // Defaults: localhost, 27017, test, no user.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  // The password keys, then DBType "Mongo", Host, Port, Database, Username.
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  std::string GetDBTypeName() const override;
  // Host, Port, Database, Username and Password (each trimmed), also under
  // the names GetCmdLineParams shows (mongo_host, ...). A missing or
  // non-numeric Port raises EConvertError.
  void LoadFromParams(const TStringList& params) override;
  // ' mongo_username="u" mongo_password="p" mongo_host="h" mongo_database="d" mongo_port="27017"'
  std::string GetCmdLineParams() const override;

  void AssignToConnection(TMongoConnection& connection) const;
  // Username + "@" + Host + ":" + Port + ":" + Database of the connection:
  // the name a logon is remembered under.
  static std::string GetRecentName(const TMongoConnection& connection);
};
