/*
 * Finds the user's standard folders: an environment variable wins when it holds an absolute path,
 * otherwise a default below the home folder is used. An empty string reports failure. The data and
 * documents lookups also create their folder, while the location and config lookups only work out
 * the path.
 */
#include "platform/UKnownFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {
std::string FromEnv(const char* name) {
  const char* v = std::getenv(name);
  // A relative value counts as unset.
  return v && *v == '/' ? std::string(v) : std::string();
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates every missing level; true when the folder exists afterwards.
bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  // For "/a/b" this makes "/a", then "/a/b". EEXIST passes for a plain file too, so the stat below
  // decides.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Known(const char* envName, const char* homeRelative) {
  std::string path = FromEnv(envName);
  if (path.empty()) {
    std::string home = KnownFolderHome();
    if (home.empty()) return std::string();
    path = home + "/" + homeRelative;
  }
  return WithoutTrailingSlash(path);
}
}  // namespace

std::string KnownFolderHome() {
  std::string home = FromEnv("HOME");
  if (home.empty()) {
    // Falls back to the password database when HOME is unset or not absolute.
    if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  }
  return WithoutTrailingSlash(home);
}

std::string KnownFolderAppData() {
  std::string path = Known("XDG_DATA_HOME", ".local/share");
  return EnsureFolder(path) ? path : std::string();
}

std::string KnownFolderAppDataLocation() { return Known("XDG_DATA_HOME", ".local/share"); }

std::string KnownFolderDocuments() {
  std::string path = Known("XDG_DOCUMENTS_DIR", "Documents");
  return EnsureFolder(path) ? path : std::string();
}

std::string KnownFolderConfig() { return Known("XDG_CONFIG_HOME", ".config"); }
