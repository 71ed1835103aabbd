/*
 * Keeps a tree of keys and typed values in one text file. Reads go through Load, which shares an
 * immutable parsed tree and parses again when the file's stat data differ. Writes go through
 * Update, which takes a process mutex and a file lock, reads the file afresh, lets a callback
 * change the tree and replaces the file by a rename. A TRegistry holds only the open key's path
 * and two flags, so its methods look the key up anew and see what other writers saved. A key must
 * be opened for writing before values are written or deleted.
 */
#include "platform/URegistry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/UFileLinks.h"
#include "platform/UKnownFolders.h"

namespace {

// Type decides which field counts: Text for rdString, Number for rdInteger.
struct TRegValue {
  std::string Name;
  TRegDataType Type = rdString;
  std::string Text;
  int32_t Number = 0;
};

// Path is the full path from the root, without outer backslashes. Nesting exists only in this
// text, so a parent need not have an entry of its own.
struct TRegKey {
  std::string Path;
  std::vector<TRegValue> Values;
};

struct TRegTree {
  std::vector<TRegKey> Keys;
};

// Only ASCII letters are folded, whatever the locale; other characters must match byte for byte.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool Same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && Same(text.substr(0, prefix.size()), prefix);
}

// "\a\\b\" -> "a\b".
std::string NormalisePath(std::string_view path) {
  std::string r;
  for (char c : path) {
    if (c == '\\' && (r.empty() || r.back() == '\\')) continue;
    r += c;
  }
  while (!r.empty() && r.back() == '\\') r.pop_back();
  return r;
}

// Keeps a value on one line that Parse can split again. A name also needs its "=" escaped, because
// the first bare one ends it; in a text the sign is harmless.
std::string Escape(std::string_view s, bool name) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    switch (c) {
      case '\\': r += "\\\\"; break;
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '=':
        if (name) r += "\\=";
        else r += c;
        break;
      case '[':
      case ';':
        // Only as a first character would these make Parse take the line for a key header or a
        // comment: the name "[x]=1" is written as "\[x]\=1".
        if (name && i == 0) r += '\\';
        r += c;
        break;
      default: r += c;
    }
  }
  return r;
}

// Unescapes up to an unescaped stop character (or the end); pos moves past it.
std::string Unescape(std::string_view s, size_t& pos, char stop) {
  std::string r;
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == stop) return r;
    if (c == '\\' && pos < s.size()) {
      char n = s[pos++];
      // Apart from r and n, the character after a backslash stands for itself, which covers "\\",
      // "\=", "\[" and "\;" without a case for each.
      r += n == 'r' ? '\r' : n == 'n' ? '\n' : n;
      continue;
    }
    r += c;
  }
  return r;
}

// Lines that do not fit the format are skipped, not reported. Neither they nor comments enter the
// tree, so the next save leaves them out.
TRegTree Parse(const std::string& text) {
  TRegTree tree;
  TRegKey* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find('\n', pos);
    std::string_view line(text.data() + pos, (e == std::string::npos ? text.size() : e) - pos);
    pos = e == std::string::npos ? text.size() : e + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      std::string path = NormalisePath(line.substr(1, line.size() - 2));
      current = nullptr;
      // A header that comes again, in whatever letter case, continues the earlier key, so a path
      // has one entry in the tree. The pointer is set anew after push_back, which may move the
      // keys.
      for (TRegKey& k : tree.Keys)
        if (Same(k.Path, path)) current = &k;
      if (!current) {
        tree.Keys.push_back(TRegKey{path, {}});
        current = &tree.Keys.back();
      }
      continue;
    }
    if (!current) continue;
    size_t p = 0;
    std::string name = Unescape(line, p, '=');
    // For "Size=d:12" p is now 5, so line[5] is the type, line[6] the colon, and the value starts
    // at 7. A line without "=" leaves p at the end and is dropped by the length test, which also
    // guards both indexes.
    if (p + 2 > line.size() || line[p + 1] != ':') continue;
    TRegValue value;
    value.Name = name;
    char type = line[p];
    p += 2;
    if (type == 'd') {
      value.Type = rdInteger;
      std::string_view digits = line.substr(p);
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value.Number);
      // A number that is missing or does not fit 32 bits drops the whole value; characters after
      // the digits are ignored.
      if (ec != std::errc()) continue;
    } else {
      value.Type = rdString;
      value.Text = Unescape(line, p, '\0');
    }
    bool replaced = false;
    for (TRegValue& v : current->Values)
      if (Same(v.Name, value.Name)) {
        // A repeated name overwrites the earlier value in its place, so the last line wins and
        // names stay unique within a key.
        v = value;
        replaced = true;
      }
    if (!replaced) current->Values.push_back(std::move(value));
  }
  return tree;
}

// A key without values still gets its header line, which is how an empty key survives a save.
// Paths go out unescaped, so line breaks must have been refused before (ValidPath).
std::string Serialise(const TRegTree& tree) {
  std::string out = "; Brindlecast registry\n";
  for (const TRegKey& k : tree.Keys) {
    out += "[" + k.Path + "]\n";
    for (const TRegValue& v : k.Values) {
      out += Escape(v.Name, true);
      out += v.Type == rdInteger ? "=d:" + std::to_string(v.Number) : "=s:" + Escape(v.Text, false);
      out += '\n';
    }
  }
  return out;
}

std::mutex& ProcessMutex() {
  // Never freed, so it can still be locked while static objects are being destroyed.
  static std::mutex* m = new std::mutex;
  return *m;
}

bool ReadAll(const std::string& fileName, std::string& text) {
  text.clear();
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  // A missing file counts as an empty registry. Any other failure is reported, so that Update does
  // not replace a file it could not read.
  if (fd < 0) return errno == ENOENT;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return n == 0;
    }
    text.append(buffer, size_t(n));
  }
}

// The file as last parsed, kept while its identity (device, inode, size,
// modification time) is unchanged: every write replaces the file by a
// rename, so a new file is always seen, and reads cost a stat.
struct TLoadedTree {
  std::string FileName;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = -1;
  timespec Modified{};
  // Shared, so a reader can go on using its tree after another thread has put a newer one here.
  std::shared_ptr<const TRegTree> Tree;
};

std::shared_ptr<const TRegTree> Load() {
  static TLoadedTree* loaded = new TLoadedTree;
  const std::string fileName = TRegistry::RegistryFileName();
  // The stat comes before the read on purpose: if the file is replaced in between, the new text is
  // kept under the old identity, and the next call sees a mismatch and reads again. The other
  // order could keep old text under the new identity.
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return std::make_shared<const TRegTree>();
  std::lock_guard<std::mutex> guard(ProcessMutex());
  // The name is compared too, since it is worked out from the environment at each call.
  if (loaded->Tree && loaded->FileName == fileName && loaded->Device == st.st_dev && loaded->Inode == st.st_ino &&
      loaded->Size == st.st_size && loaded->Modified.tv_sec == st.st_mtim.tv_sec &&
      loaded->Modified.tv_nsec == st.st_mtim.tv_nsec)
    return loaded->Tree;
  std::string text;
  ReadAll(fileName, text);
  auto tree = std::make_shared<const TRegTree>(Parse(text));
  *loaded = TLoadedTree{fileName, st.st_dev, st.st_ino, st.st_size, st.st_mtim, tree};
  return tree;
}

bool WriteAllFd(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Creates each folder above the file in turn, for "/a/b/c.ini" first "/a", then "/a/b". Results
// are ignored, as most folders normally exist; a real failure shows when Update cannot open its
// lock file.
void MakeParents(const std::string& fileName) {
  std::string dir;
  for (size_t i = 1; i < fileName.size(); ++i) {
    if (fileName[i] != '/') continue;
    dir = fileName.substr(0, i);
    ::mkdir(dir.c_str(), 0700);
  }
}

// Loads, changes and saves the tree under the inter-process lock; false when
// the file cannot be written.
template <class Change>
bool Update(Change change) {
  // This mutex is not recursive and Load takes it as well, so `change` must not call anything that
  // ends in Load or Update.
  std::lock_guard<std::mutex> guard(ProcessMutex());
  std::string fileName = TRegistry::RegistryFileName();
  MakeParents(fileName);
  // The lock is on a file of its own because the rename gives registry.ini a new inode: a lock on
  // the data file would stay with the old one, and two writers could go ahead together.
  std::string lockName = fileName + ".lock";
  int lockFd = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return false;
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool ok = false;
  std::string text;
  // Read from the file again, not from Load's copy, so the change builds on what the last writer
  // in any process left.
  if (ReadAll(fileName, text)) {
    TRegTree tree = Parse(text);
    if (change(tree)) {
      // A registry.ini kept as a link (a set of dotfiles) stays one.
      const std::string target = FinalLinkTarget(fileName);
      // The temporary file lies beside the target because a rename cannot cross file systems. Its
      // fixed name is enough, as only the holder of the lock writes it.
      std::string temp = target + ".tmp";
      int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd >= 0) {
        // The data must reach the disk before the rename; otherwise a crash could leave the new
        // name on an incomplete file.
        bool written = WriteAllFd(fd, Serialise(tree)) && ::fsync(fd) == 0;
        // close stands first so that it runs even when the write has failed.
        written = ::close(fd) == 0 && written;
        ok = written && ::rename(temp.c_str(), target.c_str()) == 0;
        if (!ok) ::unlink(temp.c_str());
        if (ok) {
          std::string dir = target.substr(0, target.rfind('/'));
          // Syncing the folder makes the rename itself last through a crash. A failure here is not
          // reported, since the new file is already in place.
          int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
          }
        }
      }
    } else {
      // `change` answered false: nothing to save, which counts as success. Callers that must tell
      // the two apart keep a flag of their own.
      ok = true;
    }
  }
  ::flock(lockFd, LOCK_UN);
  ::close(lockFd);
  return ok;
}

// A key also exists when only something below it is stored: with "A\B\C" alone, "A" and "A\B"
// exist. The added backslash keeps "A\B" from matching "A\Bc". The root, an empty path, always
// exists.
bool KeyExistsIn(const TRegTree& tree, const std::string& path) {
  if (path.empty()) return true;
  for (const TRegKey& k : tree.Keys)
    if (Same(k.Path, path) || StartsWithNoCase(k.Path, path + "\\")) return true;
  return false;
}

// Finds stored entries only, so a parent that KeyExistsIn accepts because of its sub-keys can give
// null here.
const TRegKey* FindKey(const TRegTree& tree, const std::string& path) {
  for (const TRegKey& k : tree.Keys)
    if (Same(k.Path, path)) return &k;
  return nullptr;
}

// The reference holds only until the next key is added to the tree.
TRegKey& GetOrAddKey(TRegTree& tree, const std::string& path) {
  for (TRegKey& k : tree.Keys)
    if (Same(k.Path, path)) return k;
  tree.Keys.push_back(TRegKey{path, {}});
  return tree.Keys.back();
}

const TRegValue* FindValue(const TRegTree& tree, const std::string& path, std::string_view name) {
  const TRegKey* key = FindKey(tree, path);
  if (!key) return nullptr;
  for (const TRegValue& v : key->Values)
    if (Same(v.Name, name)) return &v;
  return nullptr;
}

// A line break in a path would split its header line in the file.
bool ValidPath(std::string_view path) {
  return path.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::string TRegistry::RegistryFileName() {
  return KnownFolderConfig() + "/Quenlark/registry.ini";
}

// With "Software\A" open, "B" gives "Software\A\B", "\B" gives "B" and an empty key gives
// "Software\A" itself.
std::string TRegistry::Resolve(std::string_view key) const {
  if (!key.empty() && key[0] == '\\') return NormalisePath(key);
  if (!FOpen || FCurrentPath.empty()) return NormalisePath(key);
  if (NormalisePath(key).empty()) return FCurrentPath;
  return NormalisePath(FCurrentPath + "\\" + std::string(key));
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  if (!ValidPath(key)) return false;
  std::string path = Resolve(key);
  if (!KeyExistsIn(*Load(), path)) {
    if (!canCreate) return false;
    if (!Update([&](TRegTree& tree) {
          // Looked up again under the lock, because another process may have created the key since
          // Load; answering false then skips the write and the key is still opened.
          if (KeyExistsIn(tree, path)) return false;
          GetOrAddKey(tree, path);
          return true;
        }))
      return false;
  }
  // Reached only on success, so a failed call leaves the key that was open before as it was.
  FCurrentPath = path;
  FOpen = true;
  FReadOnly = false;
  return true;
}

bool TRegistry::OpenKeyReadOnly(std::string_view key) {
  if (!ValidPath(key)) return false;
  std::string path = Resolve(key);
  if (!KeyExistsIn(*Load(), path)) return false;
  FCurrentPath = path;
  FOpen = true;
  FReadOnly = true;
  return true;
}

void TRegistry::CloseKey() {
  FCurrentPath.clear();
  FOpen = false;
  FReadOnly = false;
}

bool TRegistry::KeyExists(std::string_view key) {
  return ValidPath(key) && KeyExistsIn(*Load(), Resolve(key));
}

// Also true when the key already exists. The open key does not change.
bool TRegistry::CreateKey(std::string_view key) {
  if (!ValidPath(key)) return false;
  std::string path = Resolve(key);
  return Update([&](TRegTree& tree) {
    if (KeyExistsIn(tree, path)) return false;
    GetOrAddKey(tree, path);
    return true;
  });
}

// Takes the key with everything below it. An empty name means the open key; the root is refused.
bool TRegistry::DeleteKey(std::string_view key) {
  std::string path = Resolve(key);
  if (path.empty()) return false;
  bool found = false;
  bool ok = Update([&](TRegTree& tree) {
    std::vector<TRegKey> kept;
    for (TRegKey& k : tree.Keys) {
      if (Same(k.Path, path) || StartsWithNoCase(k.Path, path + "\\")) {
        found = true;
      } else {
        kept.push_back(std::move(k));
      }
    }
    tree.Keys = std::move(kept);
    return found;
  });
  // Update also succeeds when nothing matched, so `found` has to decide as well.
  return ok && found;
}

// Takes the first path part after the open key, once per name. With "A" open and "A\B\C", "A\b"
// and "A\D" stored, the answer is "B" and "D": the first spelling is kept, and "B" is listed
// though it may have no entry.
std::vector<std::string> TRegistry::GetKeyNames() {
  std::vector<std::string> names;
  // The pointer must live as long as the reference below, since another thread's Load may drop the
  // shared copy meanwhile.
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  std::string prefix = FCurrentPath.empty() ? std::string() : FCurrentPath + "\\";
  for (const TRegKey& k : tree.Keys) {
    if (!StartsWithNoCase(k.Path, prefix) || k.Path.size() == prefix.size()) continue;
    std::string rest = k.Path.substr(prefix.size());
    std::string child = rest.substr(0, rest.find('\\'));
    bool seen = false;
    for (const std::string& n : names) seen = seen || Same(n, child);
    if (!seen && !child.empty()) names.push_back(child);
  }
  return names;
}

// With no key open the path is empty, so this lists values stored at the root. A key known only
// through its sub-keys gives an empty list.
std::vector<std::string> TRegistry::GetValueNames() {
  std::vector<std::string> names;
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  if (const TRegKey* key = FindKey(tree, FCurrentPath))
    for (const TRegValue& v : key->Values) names.push_back(v.Name);
  return names;
}

bool TRegistry::ValueExists(std::string_view name) {
  if (!FOpen) return false;
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  return FindValue(tree, FCurrentPath, name) != nullptr;
}

TRegDataType TRegistry::GetDataType(std::string_view name) {
  if (!FOpen) return rdUnknown;
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  const TRegValue* v = FindValue(tree, FCurrentPath, name);
  return v ? v->Type : rdUnknown;
}

std::string TRegistry::ReadString(std::string_view name) {
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  const TRegValue* v = FOpen ? FindValue(tree, FCurrentPath, name) : nullptr;
  // A missing value, or no open key, reads as an empty string here; only a value of the other type
  // throws. ReadInteger throws in all three cases.
  if (!v) return std::string();
  if (v->Type != rdString)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return v->Text;
}

int32_t TRegistry::ReadInteger(std::string_view name) {
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  const TRegValue* v = FOpen ? FindValue(tree, FCurrentPath, name) : nullptr;
  if (!v || v->Type != rdInteger)
    throw ERegistryException("Invalid data type for '" + std::string(name) + "'");
  return v->Number;
}

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  std::string path = FCurrentPath;
  // Without a key open for writing, the tests stop before Update and the file is not touched.
  if (!FOpen || FReadOnly || !Update([&](TRegTree& tree) {
        // Creates the entry when the key was known only through its sub-keys, or was deleted since
        // it was opened.
        TRegKey& key = GetOrAddKey(tree, path);
        for (TRegValue& v : key.Values)
          if (Same(v.Name, name)) {
            if (v.Type == rdString && v.Text == value) return false;  // nothing to write
            v.Type = rdString;
            v.Text = std::string(value);
            return true;
          }
        key.Values.push_back(TRegValue{std::string(name), rdString, std::string(value), 0});
        return true;
      }))
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}

void TRegistry::WriteInteger(std::string_view name, int32_t value) {
  std::string path = FCurrentPath;
  if (!FOpen || FReadOnly || !Update([&](TRegTree& tree) {
        TRegKey& key = GetOrAddKey(tree, path);
        for (TRegValue& v : key.Values)
          if (Same(v.Name, name)) {
            if (v.Type == rdInteger && v.Number == value) return false;  // nothing to write
            // An existing string value becomes an integer in place, keeping its position and the
            // spelling of its name.
            v.Type = rdInteger;
            v.Text.clear();
            v.Number = value;
            return true;
          }
        key.Values.push_back(TRegValue{std::string(name), rdInteger, std::string(), value});
        return true;
      }))
    throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
}

bool TRegistry::DeleteValue(std::string_view name) {
  if (!FOpen || FReadOnly) return false;
  std::string path = FCurrentPath;
  bool found = false;
  bool ok = Update([&](TRegTree& tree) {
    for (TRegKey& key : tree.Keys) {
      if (!Same(key.Path, path)) continue;
      for (size_t i = 0; i < key.Values.size(); ++i)
        if (Same(key.Values[i].Name, name)) {
          key.Values.erase(key.Values.begin() + std::ptrdiff_t(i));
          found = true;
          break;
        }
    }
    return found;
  });
  return ok && found;
}

std::vector<std::pair<std::string, std::string>> TRegistry::ReadStrings() {
  std::vector<std::pair<std::string, std::string>> values;
  if (!FOpen) return values;
  const std::shared_ptr<const TRegTree> loadedTree = Load();
  const TRegTree& tree = *loadedTree;
  if (const TRegKey* key = FindKey(tree, FCurrentPath))
    for (const TRegValue& v : key->Values)
      if (v.Type == rdString) values.emplace_back(v.Name, v.Text);
  return values;
}

namespace {

// Sets the values and deletes the names in the key; true when that changes it.
bool SetStrings(TRegKey& key, const TRegistry::TStringValues& values, const std::vector<std::string>& deleted) {
  bool changed = false;
  for (const auto& [name, text] : values) {
    TRegValue* found = nullptr;
    for (TRegValue& v : key.Values)
      if (Same(v.Name, name)) found = &v;
    if (!found) {
      key.Values.push_back(TRegValue{name, rdString, text, 0});
      changed = true;
    } else if (found->Type != rdString || found->Text != text) {
      found->Type = rdString;
      found->Text = text;
      found->Number = 0;
      changed = true;
    }
  }
  for (const std::string& name : deleted)
    for (size_t i = 0; i < key.Values.size(); ++i)
      if (Same(key.Values[i].Name, name)) {
        key.Values.erase(key.Values.begin() + std::ptrdiff_t(i));
        changed = true;
        break;
      }
  return changed;
}

}  // namespace

void TRegistry::WriteStrings(const TStringValues& values, const std::vector<std::string>& deleted) {
  // Needed only for the message: the first value's name, or else the first deleted one.
  const std::string first = values.empty() ? (deleted.empty() ? std::string() : deleted.front()) : values.front().first;
  std::string path = FCurrentPath;
  if (!FOpen || FReadOnly ||
      !Update([&](TRegTree& tree) { return SetStrings(GetOrAddKey(tree, path), values, deleted); }))
    throw ERegistryException("Failed to set data for '" + first + "'");
}

void TRegistry::UpdateStrings(const std::function<void(const TStringValues& current, TStringValues& values,
                                                       std::vector<std::string>& deleted)>& change) {
  // `change` runs while Update holds the mutex and the file lock, so it must not use a TRegistry
  // to read or write. It is not called at all when no key is open for writing or the file cannot
  // be locked or read.
  std::string path = FCurrentPath;
  std::string first;
  const bool ok = FOpen && !FReadOnly && Update([&](TRegTree& tree) {
    TRegKey& key = GetOrAddKey(tree, path);
    TStringValues current;
    for (const TRegValue& v : key.Values)
      if (v.Type == rdString) current.emplace_back(v.Name, v.Text);
    TStringValues values;
    std::vector<std::string> deleted;
    change(current, values, deleted);
    first = values.empty() ? (deleted.empty() ? std::string() : deleted.front()) : values.front().first;
    return SetStrings(key, values, deleted);
  });
  // Without any name to report, for instance because `change` never ran, the message gives the
  // key's path.
  if (!ok) throw ERegistryException("Failed to set data for '" + (first.empty() ? path : first) + "'");
}
