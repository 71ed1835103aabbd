/*
 * Opens a file in the desktop's default program for plain text. OpenInTextEditor asks xdg-mime for
 * the desktop id, finds the entry's file, reads it, turns its Exec line into arguments and starts
 * them with StartProgram. A step that fails ends the chain with a message for the user; an empty
 * string means the program was started.
 */
#include "platform/UTextEditor.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/UKnownFolders.h"
#include "platform/UProcess.h"

namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The order is the precedence: the user's own folder comes first, so an entry there hides one of
// the same id in the system folders. Paths that do not start with "/" are left out.
std::vector<std::string> DataFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("XDG_DATA_HOME");
  if (home && *home == '/') folders.emplace_back(home);
  else if (std::string h = KnownFolderHome(); !h.empty()) folders.push_back(h + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  size_t start = 0;
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    // The last piece ends at the list's size, so `start` becomes size + 1 and the loop stops.
    if (colon == std::string::npos) colon = list.size();
    std::string d = list.substr(start, colon - start);
    if (!d.empty() && d.front() == '/') folders.push_back(d);
    start = colon + 1;
  }
  return folders;
}

std::string Trimmed(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  // For a string of blanks only, the line above has already emptied it; npos + 1 is 0 here, so
  // this erases nothing more.
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// The value escapes of desktop entries: \s \n \t \r \\.
std::string UnescapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out.push_back(value[i]);
      continue;
    }
    switch (value[++i]) {
      case 's': out.push_back(' '); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '\\': out.push_back('\\'); break;
      // An unknown escape keeps its backslash, so that a quoted \" or \$ in Exec reaches
      // DesktopExecArgs intact.
      default: out.push_back('\\'); out.push_back(value[i]);
    }
  }
  return out;
}

struct TDesktopEntry {
  std::string Exec, Name, Icon;
  bool Terminal = false;
};

TDesktopEntry ReadEntry(const std::string& file) {
  TDesktopEntry entry;
  std::ifstream in(file);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Other groups, such as those for extra actions, can have an Exec and a Name of their own,
      // which must not replace the main ones.
      inGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inGroup) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, eq));
    const std::string value = Trimmed(line.substr(eq + 1));
    if (key == "Exec") entry.Exec = UnescapeValue(value);
    else if (key == "Name") entry.Name = UnescapeValue(value);
    else if (key == "Icon") entry.Icon = UnescapeValue(value);
    else if (key == "Terminal") entry.Terminal = value == "true";
  }
  return entry;
}

}  // namespace

std::string FindDesktopEntry(const std::string& desktopId) {
  // The id becomes part of a path, so one that could lead out of the applications folders is
  // refused.
  if (desktopId.empty() || desktopId.find('/') != std::string::npos || desktopId.find("..") != std::string::npos)
    return std::string();
  // "vendor-app.desktop" may also live in applications/vendor/app.desktop.
  std::vector<std::string> relatives = {desktopId};
  std::string nested = desktopId;
  // Dashes turn into slashes from the left, one more each time: "a-b-c.desktop" also gives
  // "a/b-c.desktop" and "a/b/c.desktop".
  for (size_t dash = nested.find('-'); dash != std::string::npos; dash = nested.find('-', dash + 1)) {
    nested[dash] = '/';
    relatives.push_back(nested);
  }
  for (const std::string& folder : DataFolders())
    for (const std::string& relative : relatives)
      if (std::string path = folder + "/applications/" + relative; IsFile(path)) return path;
  return std::string();
}

// Splits at blanks outside quotes and fills in the codes as it goes, so an inserted text is not
// split again: "ed -t %c %f" with the name "My Ed" and the file "/tmp/a b" gives "ed", "-t", "My
// Ed" and "/tmp/a b".
std::vector<std::string> DesktopExecArgs(std::string_view exec, const std::string& file, const std::string& name,
                                         const std::string& icon, const std::string& entryFile) {
  std::vector<std::string> args;
  bool fileGiven = false;
  size_t i = 0;
  while (i < exec.size()) {
    while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
    if (i == exec.size()) break;
    std::string arg;
    bool quoted = false;
    bool iconCode = false;
    for (; i < exec.size() && (quoted || (exec[i] != ' ' && exec[i] != '\t')); ++i) {
      const char c = exec[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (quoted && c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1])) {
        arg.push_back(exec[++i]);
      } else if (c == '%' && i + 1 < exec.size()) {
        switch (const char code = exec[++i]) {
          // There is just one file to pass, so the list codes act like the single ones, and all
          // four insert the path as given.
          case 'f': case 'F': case 'u': case 'U': arg += file; fileGiven = true; break;
          case 'c': arg += name; break;
          case 'k': arg += entryFile; break;
          // Only noted here, because the icon becomes two arguments of its own, placed before the
          // rest of this one.
          case 'i': iconCode = true; break;
          case '%': arg.push_back('%'); break;
          default: (void)code; break;  // %d %D %n %N %v %m and unknown codes go
        }
      } else {
        arg.push_back(c);
      }
    }
    if (iconCode) {
      if (!icon.empty()) {
        args.push_back("--icon");
        args.push_back(icon);
      }
      if (arg.empty()) continue;
    }
    // An argument that was only a code that went is dropped.
    if (!arg.empty() || exec[i - 1] == '"') args.push_back(arg);
  }
  // Tested before the file is added; otherwise an empty Exec would make the file itself the
  // program to run.
  if (args.empty()) return args;
  // An Exec line without a file code still gets the file, as its last argument.
  if (!fileGiven) args.push_back(file);
  return args;
}

std::string OpenInTextEditor(const std::string& file) {
  const TProgramRun query = RunProgram({"xdg-mime", "query", "default", "text/plain"});
  std::string id = query.SpawnError == 0 && query.ExitStatus == 0 ? query.Out : std::string();
  // Only the first id counts: "a.desktop;b.desktop" gives "a.desktop". Without a separator the
  // whole output is taken.
  id = Trimmed(id.substr(0, id.find_first_of(";\n")));
  if (id.empty()) return "the desktop names no text editor";
  const std::string entryFile = FindDesktopEntry(id);
  if (entryFile.empty()) return "the desktop entry \"" + id + "\" was not found";
  const TDesktopEntry entry = ReadEntry(entryFile);
  if (entry.Terminal) return "\"" + id + "\" runs in a terminal";
  const std::vector<std::string> args = DesktopExecArgs(entry.Exec, file, entry.Name, entry.Icon, entryFile);
  if (args.empty()) return "\"" + id + "\" names no program";
  // Reports only a failed start; what the editor does later is not seen here.
  if (const int error = StartProgram(args); error != 0)
    return "\"" + args.front() + "\" could not be started: " + std::strerror(error);
  return std::string();
}
