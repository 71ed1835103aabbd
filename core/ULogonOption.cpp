/*
 * Moves a logon's password and its flags between memory and two stores: a registry key per server
 * and a section of an ini file. Passwords are encrypted on the way out and, where the stored flag
 * says so, decrypted on the way in. The server list and the last-server values sit under the key
 * that a derived class names in GetRegistryKey.
 */
#include "core/ULogonOption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/UCryptUtil.h"
#include "core/UFileUtil.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/USysUtils.h"
#include "platform/URegistry.h"

namespace {

bool ReadRegBool(TRegistry& reg, std::string_view name) {
  // A missing value counts as false and is not read.
  return reg.ValueExists(name) && reg.ReadInteger(name) != 0;
}

// Creates the file readable by its owner only, or takes such rights from an
// existing one, before a password goes into it; later rewrites keep the mode.
void RestrictToOwner(const std::string& fileName) {
  // O_EXCL makes the open fail on an existing file, so success means the file was created here
  // with mode 0600 from the start. An existing file goes to the chmod below.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  // When chmod fails it sets errno anew, so the error raised next gives the reason of the call
  // that failed last.
  if (errno == EEXIST && ::chmod(fileName.c_str(), 0600) == 0) return;
  RaiseFileCreateError(fileName, errno);
}

}  // namespace

std::string ParamValue(const TStringList& params, std::string_view name) {
  for (const std::string& entry : params) {
    // The first "=" splits the entry, so "a=b=c" has the name "a" and the value "b=c". Entries
    // without "=" are passed over.
    size_t eq = entry.find('=');
    if (eq != std::string::npos && SameText(std::string_view(entry).substr(0, eq), name))
      return entry.substr(eq + 1);
  }
  return {};
}

std::string TLogonOption::EncodeServerName(std::string_view server) {
  // A backslash separates registry key levels, so "host\inst" left as it is would name a key
  // "inst" below "host"; it becomes "host//inst".
  return StringReplaceAll(server, "\\", "//");
}

std::string TLogonOption::DecodeServerName(std::string_view keyName) {
  return StringReplaceAll(StringReplaceAll(keyName, "//", "\\"), "_$slash$_", "\\");
}

std::string TLogonOption::GetServerRegistryKey(std::string_view server) const {
  return GetRegistryKey() + "\\" + EncodeServerName(server);
}

void TLogonOption::LoadServerList(TStringList& list) const {
  list.clear();
  TRegistry reg;
  if (!reg.OpenKey(GetRegistryKey(), true)) return;
  for (const std::string& name : reg.GetKeyNames())
    if (name != "LastTime") list.push_back(DecodeServerName(name));
}

std::string TLogonOption::ReadLastServer(std::string_view side) const {
  TRegistry reg;
  if (!reg.OpenKey(GetRegistryKey(), true)) return {};
  // The side is part of the value name: "Source" gives "LastSourceServer". WriteLastServer must
  // build the same name.
  std::string name = "Last" + std::string(side) + "Server";
  if (!reg.ValueExists(name)) return {};
  return reg.ReadString(name);
}

void TLogonOption::WriteLastServer(std::string_view server, std::string_view side) const {
  TRegistry reg;
  if (!reg.OpenKey(GetRegistryKey(), true)) return;
  reg.WriteString("Last" + std::string(side) + "Server", server);
}

void TLogonOption::LoadFromRegistry(const std::string& server) {
  TRegistry reg;
  if (!reg.OpenKey(GetServerRegistryKey(server), true)) return;
  SavePassword = ReadRegBool(reg, "Save Password");
  PasswordEncrypted = ReadRegBool(reg, "PasswordEncrypted");
  Password = reg.ValueExists("Password") ? reg.ReadString("Password") : std::string();
  // Without the flag the stored text is taken as the plain password. The flag keeps its stored
  // value after decryption, although Password is then plain text.
  if (PasswordEncrypted && !Password.empty()) {
    try {
      Password = DecryptPassword(Password);
    } catch (...) {
      Password.clear();  // never the stored text in place of the password
      throw;
    }
  }
}

void TLogonOption::SaveToRegistry(const std::string& server) {
  // Encrypted first: a password the cipher refuses leaves the key untouched.
  std::string encrypted = SavePassword && !Password.empty() ? EncryptPassword(Password) : std::string();
  TRegistry reg;
  if (!reg.OpenKey(GetServerRegistryKey(server), true)) return;
  reg.WriteInteger("Save Password", SavePassword ? 1 : 0);
  // Set for an empty password too, which loading allows for by decrypting only text that is not
  // empty.
  reg.WriteInteger("PasswordEncrypted", 1);
  reg.WriteString("Password", encrypted);
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(ExpandFileName(fileName));
  SavePassword = ini.ReadBool(section, "SavePassword", false);
  PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  Password = ini.ReadString(section, "Password", "");
  if (PasswordEncrypted && !Password.empty()) Password = DecryptPassword(Password);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  // Encrypted first: a password the cipher refuses leaves the file untouched.
  std::string encrypted = Password.empty() ? std::string() : EncryptPassword(Password);
  // Must come before the ini file is written, so the password never lands in a file that still has
  // wider rights. With no password to store, the file's mode is left alone.
  if (!encrypted.empty()) RestrictToOwner(fileName);
  TIniFile ini(fileName);
  ini.WriteBool(section, "SavePassword", SavePassword);
  ini.WriteString(section, "PasswordEncrypted", "1");
  ini.WriteString(section, "Password", encrypted);
}
