/*
 * Moves the fields of one logon between the places that keep them: registry, ini file, parameters
 * and connection. The registry and ini methods run the base class's part first and then handle
 * Host, Port, Database and Username here. What a missing value becomes depends on the source: a
 * default from an ini file, an empty text from the registry or the parameters.
 */
#include "mongo/UMongoLogonOption.h"

#include <exception>
#include <optional>

#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/USysUtils.h"
#include "platform/URegistry.h"

namespace {

// The value of the first entry named `name` or, when none, `mongo_` + name.
std::optional<std::string> FindParam(const TStringList& params, std::string_view name) {
  for (const std::string& prefix : {std::string(), std::string("mongo_")}) {
    for (const std::string& entry : params) {
      size_t eq = entry.find('=');
      // Splits at the first '=', so "Database=a=b" gives "a=b". An entry without '=' is skipped.
      if (eq != std::string::npos && SameText(std::string_view(entry).substr(0, eq), prefix + std::string(name)))
        return entry.substr(eq + 1);
    }
  }
  return std::nullopt;
}

std::string ParamText(const TStringList& params, std::string_view name) {
  return Trim(FindParam(params, name).value_or(std::string()));
}

}  // namespace

std::string TMongoLogonOption::GetRegistryKey() const { return "Software\\Quenlark\\RivodUvez"; }

bool TMongoLogonOption::Validate() {
  if (!Host.empty()) return true;
  ErrorText = "Please enter Host (hostname or ip).";
  return false;
}

void TMongoLogonOption::LoadFromRegistry(const std::string& recentName) {
  // A saved password that cannot be read still leaves the other values loaded.
  std::exception_ptr passwordError;
  try {
    TLogonOption::LoadFromRegistry(recentName);
  } catch (const Exception&) {
    // Kept until the end, so that the fields below are filled before the caller sees the error.
    passwordError = std::current_exception();
  }
  TRegistry reg;
  if (!reg.OpenKey(GetServerRegistryKey(recentName), true)) {
    if (passwordError) std::rethrow_exception(passwordError);
    return;
  }
  auto text = [&](const char* name) { return reg.ValueExists(name) ? reg.ReadString(name) : std::string(); };
  Host = text("Host");
  // A missing Port keeps the value the field already has, whereas a missing text value empties its
  // field.
  if (reg.ValueExists("Port")) Port = reg.ReadInteger("Port");
  Database = text("Database");
  Username = text("Username");
  if (passwordError) std::rethrow_exception(passwordError);
}

void TMongoLogonOption::SaveToRegistry(const std::string& recentName) {
  TLogonOption::SaveToRegistry(recentName);
  TRegistry reg;
  // When the key does not open, the method ends quietly after the base class's part.
  if (!reg.OpenKey(GetServerRegistryKey(recentName), true)) return;
  reg.WriteString("Host", Host);
  reg.WriteInteger("Port", Port);
  reg.WriteString("Database", Database);
  reg.WriteString("Username", Username);
}

void TMongoLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TLogonOption::LoadFromIni(fileName, section);
  TMyIniFile ini(ExpandFileName(fileName));
  Host = ini.ReadString(section, "Host", "localhost");
  Port = ini.ReadInteger(section, "Port", 27017);
  Database = ini.ReadString(section, "Database", "test");
  Username = ini.ReadString(section, "Username", "");
}

void TMongoLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  TLogonOption::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  ini.WriteString(section, "DBType", "Mongo");
  ini.WriteString(section, "Host", Host);
  ini.WriteInteger(section, "Port", Port);
  ini.WriteString(section, "Database", Database);
  ini.WriteString(section, "Username", Username);
}

std::string TMongoLogonOption::GetDBTypeName() const { return "Mongo"; }

void TMongoLogonOption::LoadFromParams(const TStringList& params) {
  Host = ParamText(params, "Host");
  // If this raises, Host is already replaced, while Database, Username and Password still hold
  // their earlier values.
  Port = StrToInt(ParamText(params, "Port"));
  Database = ParamText(params, "Database");
  Username = ParamText(params, "Username");
  Password = ParamText(params, "Password");
}

std::string TMongoLogonOption::GetCmdLineParams() const {
  // The leading blank lets the text be appended to a command line, and the quotes hold a value
  // with blanks together. FindParam's second pass finds these mongo_ names again.
  return " mongo_username=\"" + Username + "\" mongo_password=\"" + Password + "\" mongo_host=\"" + Host +
         "\" mongo_database=\"" + Database + "\" mongo_port=\"" + IntToStr(Port) + "\"";
}

void TMongoLogonOption::AssignToConnection(TMongoConnection& connection) const {
  // Only fills in the fields; the caller connects afterwards.
  connection.Host = Host;
  connection.Port = Port;
  connection.Database = Database;
  connection.Username = Username;
  connection.Password = Password;
}

std::string TMongoLogonOption::GetRecentName(const TMongoConnection& connection) {
  // For example "u@localhost:27017:test", or "@localhost:27017:test" when there is no user.
  return connection.Username + "@" + connection.Host + ":" + IntToStr(connection.Port) + ":" +
         connection.Database;
}
