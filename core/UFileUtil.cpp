/*
 * File helpers over POSIX calls and std::filesystem: whole-file reading and writing, text
 * decoding, path splitting, and moves that never replace a file. The reading and writing functions
 * raise on errors, whereas the moves return a message that is empty on success, and the small
 * queries return a plain value. The path functions share NamePartStart, so they agree on where a
 * name begins. MoveFileNoReplace tries a rename, then a hard link, then a copy, and
 * WriteFileAtomic swaps in a finished temporary file.
 */
#include "core/UFileUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/UCharsetUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "platform/UFileLinks.h"

namespace fs = std::filesystem;

std::string DetectFileCharset(std::string_view fileName) {
  std::string bom = ReadFileBom(fileName);
  // A byte order mark settles the charset; guessing is left for files without one.
  if (!bom.empty()) return BomToCharsetName(bom);
  return GuessUnicodeCharset(fileName);
}

int64_t GetFileSize(std::string_view fileName) {
  std::string name(fileName);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileOpenError(name, errno);
  struct stat st {};
  int rc = ::fstat(fd, &st);
  // Kept before close, which may overwrite errno.
  int err = errno;
  ::close(fd);
  if (rc != 0) RaiseInOutError(name, err);
  return int64_t(st.st_size);
}

// 1023 gives "1023 Bytes" and 1536 gives "1.500 KB". Megabytes are padded to eight places, so
// 1048576 gives "1.000 MB" with three leading spaces.
std::string FileSizeText(int64_t size) {
  if (size < 1024) return IntToStr(size) + " Bytes";
  if (size >= 1048576) return Format("%8.3f", double(size) / 1048576.0) + " MB";
  return Format("%3.3f", double(size) / 1024.0) + " KB";
}

std::string GetFileSizeText(std::string_view fileName) { return FileSizeText(GetFileSize(fileName)); }

// Index just after the last separator of either kind: 0 when there is none, the path's length when
// it ends in one.
static size_t NamePartStart(std::string_view path) {
  size_t p = path.find_last_of("/\\");
  return p == std::string_view::npos ? 0 : p + 1;
}

std::string GetFileBaseName(std::string_view path) {
  return RemoveFileExt(path.substr(NamePartStart(path)));
}

std::string RemoveFileExt(std::string_view name) {
  size_t start = NamePartStart(name);
  size_t dot = name.rfind('.');
  // A dot before the name part belongs to a folder: "/a.b/c" has no extension and comes back
  // whole.
  if (dot == std::string_view::npos || dot < start) return std::string(name);
  std::string_view ext = name.substr(dot);
  // Only the name part: a folder holding the same text keeps it.
  size_t first = name.find(ext, start);
  std::string r(name);
  r.erase(first, ext.size());
  return r;
}

TDateTime GetFileModifiedTime(std::string_view fileName) {
  std::string name(fileName);
  struct stat st {};
  // A file that can't be examined gets this fixed early date instead of an exception.
  if (::stat(name.c_str(), &st) != 0) return EncodeDate(1601, 1, 1);
  return UnixToLocalDateTime(int64_t(st.st_mtim.tv_sec), int(st.st_mtim.tv_nsec / 1000000));
}

// Writes all of `bytes`; the error number of a write that failed, or 0.
static int WriteBytes(int fd, std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Zero progress is reported as a full disk; otherwise the loop could run forever.
    if (n == 0) return ENOSPC;
    done += size_t(n);
  }
  return 0;
}

// On failure the descriptor is closed here before raising; on success it stays open and the caller
// closes it.
static void WriteAll(int fd, const std::string& name, std::string_view bytes) {
  if (const int err = WriteBytes(fd, bytes)) {
    ::close(fd);
    RaiseInOutError(name, err);
  }
}

// An empty file name quietly writes nothing. One line end is added even when the text already has
// one.
void WriteTextFile(std::string_view text, std::string_view fileName) {
  if (fileName.empty()) return;
  std::string name(fileName);
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseFileCreateError(name, errno);
  std::string bytes(text);
  bytes += "\r\n";
  WriteAll(fd, name, bytes);
  if (::close(fd) != 0) RaiseInOutError(name, errno);
}

void AppendFileBytes(std::string_view fileName, std::string_view bytes) {
  std::string name(fileName);
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) RaiseFileOpenError(name, errno);
  WriteAll(fd, name, bytes);
  if (::close(fd) != 0) RaiseInOutError(name, errno);
}

// The pieces go out in order through one descriptor. If one fails, those before it stay in the
// file.
void AppendFileBytes(std::string_view fileName, std::initializer_list<std::string_view> pieces) {
  std::string name(fileName);
  int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) RaiseFileOpenError(name, errno);
  // WriteAll closes the file when it raises.
  for (std::string_view piece : pieces) WriteAll(fd, name, piece);
  if (::close(fd) != 0) RaiseInOutError(name, errno);
}

std::string ReadFileBytes(std::string_view fileName) {
  std::string name(fileName);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseFileOpenError(name, errno);
  std::string bytes;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply repeated.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      RaiseInOutError(name, err);
    }
    if (n == 0) break;
    bytes.append(buffer, size_t(n));
  }
  ::close(fd);
  return bytes;
}

// Returns UTF-8 with each line ended by CR LF: "a\nb" becomes "a\r\nb\r\n", and an empty file
// stays empty. A byte order mark decides the encoding; without one, bytes that form valid UTF-8
// are kept and the others are converted as ANSI.
std::string ReadTextFile(std::string_view fileName) {
  std::string bytes = ReadFileBytes(fileName);
  std::string text;
  // compare clamps the length to the string, so files shorter than the mark are no problem.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text = bytes.substr(3);
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    text = Utf16BytesToUtf8(std::string_view(bytes).substr(2), false);
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    text = Utf16BytesToUtf8(std::string_view(bytes).substr(2), true);
  } else if (IsValidUtf8(bytes)) {
    text = std::move(bytes);
  } else {
    text = AnsiToUtf8(bytes);
  }
  std::string out;
  out.reserve(text.size() + 2);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find_first_of("\r\n", pos);
    // The last line has no end of its own and is given one.
    if (e == std::string::npos) {
      out.append(text, pos, std::string::npos);
      out += "\r\n";
      break;
    }
    out.append(text, pos, e - pos);
    out += "\r\n";
    pos = e + 1;
    // CR LF counts as one line end; a lone CR or LF is also one, so "a\r\rb" holds an empty line.
    if (text[e] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return out;
}

// Creates the path level by level, since create_directory makes one level only: for "a/b/c" it
// tries "a", "a/b" and "a/b/c". Errors are dropped, so a caller that needs the folder must check
// for it.
void CreateDirectories(std::string_view path) {
  TStringList parts;
  SplitString(path, "/", parts);
  std::string prefix;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) prefix += '/';
    prefix += parts[i];
    if (prefix.empty()) continue;
    std::error_code ec;
    if (!fs::is_directory(prefix, ec)) fs::create_directory(prefix, ec);
  }
}

std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(NamePartStart(path)));
}

// Keeps the trailing separator, so this result followed by ExtractFileName's gives the path again.
// A bare name gives an empty string.
std::string ExtractFilePath(std::string_view path) {
  return std::string(path.substr(0, NamePartStart(path)));
}

// The dot is part of the result: "a.tar.gz" gives ".gz", and ".profile" is all extension.
std::string ExtractFileExt(std::string_view path) {
  size_t start = NamePartStart(path);
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string();
  return std::string(path.substr(dot));
}

// The new extension must bring its own dot: "a.csv" with ".txt" gives "a.txt". A name without an
// extension just has it appended.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  size_t start = NamePartStart(path);
  size_t dot = path.rfind('.');
  std::string base(dot == std::string_view::npos || dot < start ? path : path.substr(0, dot));
  return base + std::string(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  if (r.empty() || (r.back() != '/' && r.back() != '\\')) r += '/';
  return r;
}

// Stops at one character so that the root "/" survives.
std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string r(path);
  while (r.size() > 1 && (r.back() == '/' || r.back() == '\\')) r.pop_back();
  return r;
}

std::string ExpandFileName(std::string_view path) {
  if (path.empty()) return std::string();
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(path)), ec);
  if (ec) return std::string(path);
  // Folds "." and ".." by text alone: "/a/./b/../c" becomes "/a/c". The file need not exist, and
  // links are not resolved.
  return p.lexically_normal().string();
}

// Follows links and is true for regular files only; a folder or a failed query gives false.
bool FileExists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(std::string(path), ec);
}

bool DirectoryExists(std::string_view path) {
  std::error_code ec;
  return fs::is_directory(std::string(path), ec);
}

bool DeleteFile(std::string_view path) { return ::unlink(std::string(path).c_str()) == 0; }

// An existing target file is replaced; MoveFileNoReplace is the variant that refuses.
bool RenameFile(std::string_view from, std::string_view to) {
  return ::rename(std::string(from).c_str(), std::string(to).c_str()) == 0;
}

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// 0 when the source may be moved, else the system's error.
int RefuseFolder(const std::string& source) {
  struct stat st {};
  // lstat looks at the link itself, so a link to a folder is not refused.
  if (::lstat(source.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

// 0 or the system's error.
int LinkMove(const std::string& source, const std::string& target) {
  // link never replaces: a taken name fails with EEXIST.
  if (::link(source.c_str(), target.c_str()) != 0) return errno;
  // For a moment the file has both names; the move is complete once the old one is gone.
  if (::unlink(source.c_str()) != 0) {
    const int error = errno;
    // Kept under one name only.
    ::unlink(target.c_str());
    return error;
  }
  return 0;
}

// 0 or the system's error. The target is created exclusively (a name that
// is taken, by a folder too, fails with EEXIST) and filled from the source;
// when that fails on the way (a full disk), what was written is removed, so
// no part copy is left under the target's name.
int CopyIntoNewFile(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  // The copy takes the source's permission bits, less those the umask removes.
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    return error;
  }
  int error = 0;
  std::vector<char> buffer(size_t(1) << 18);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got && error == 0;) {
      const ssize_t n = ::write(out, buffer.data() + done, size_t(got - done));
      if (n < 0) {
        // An interrupted write leaves error at 0, so the loop tries the same bytes again.
        if (errno != EINTR) error = errno;
        continue;
      }
      done += n;
    }
    if (error != 0) break;
  }
  // The original goes only once its copy is on the disk.
  if (error == 0 && ::fsync(out) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  // close can report a late write error, but it must not hide an earlier one.
  if (::close(out) != 0 && error == 0) error = errno;
  ::close(in);
  if (error != 0) ::unlink(target.c_str());
  return error;
}

// If the source can't be removed, the copy is deleted again so that the file doesn't end up under
// two names. remove returns false without an error code when the source no longer exists, which is
// reported as ENOENT.
std::string CopyMove(const std::string& source, const std::string& target) {
  if (const int error = CopyIntoNewFile(source, target); error != 0) return SystemReason(error);
  std::error_code ec;
  if (!fs::remove(source, ec)) {
    std::error_code ignored;
    fs::remove(target, ignored);
    return ec ? ec.message() : SystemReason(ENOENT);
  }
  return std::string();
}

}  // namespace

std::string MoveFileByLink(std::string_view sourceName, std::string_view targetName) {
  const std::string source(sourceName), target(targetName);
  int error = RefuseFolder(source);
  if (error == 0) error = LinkMove(source, target);
  return error == 0 ? std::string() : SystemReason(error);
}

std::string MoveFileByCopy(std::string_view sourceName, std::string_view targetName) {
  const std::string source(sourceName), target(targetName);
  if (const int error = RefuseFolder(source); error != 0) return SystemReason(error);
  return CopyMove(source, target);
}

std::string MoveFileNoReplace(std::string_view sourceName, std::string_view targetName) {
  const std::string source(sourceName), target(targetName);
  if (const int error = RefuseFolder(source); error != 0) return SystemReason(error);
  // The kernel checks for the target and renames in one step, so no file created in between can be
  // overwritten.
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return std::string();
  int error = errno;
  // Only errors that mean "not supported here" lead to the next method. A taken name, EEXIST,
  // falls through to the end and is returned as the reason.
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // A file system that knows no such rename: a hard link, where it has them.
    error = LinkMove(source, target);
    if (error == 0) return std::string();
    // None there either: copied.
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == EXDEV) return CopyMove(source, target);
    return SystemReason(error);
  }
  // Onto another file system: copied.
  if (error == EXDEV) return CopyMove(source, target);
  return SystemReason(error);
}

// Readers see either the old content or the new, never a part. The temporary file lies in the
// target's folder because rename can't cross file systems, and the process id keeps processes from
// sharing it. With durable set, the data and then the folder are flushed as well.
void WriteFileAtomic(std::string_view fileName, std::string_view bytes, bool durable) {
  const std::string name(fileName);
  // Through a link the file it names is replaced; the link stays.
  const std::string target = FinalLinkTarget(name);
  const std::string temp = target + ".tmp" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RaiseFileCreateError(name, errno);
  // Every failure from here removes the temporary file and names the file
  // that was not written.
  const auto fail = [&](int err) {
    // fd is captured by reference, so once it is set to -1 a later failure doesn't close it twice.
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    RaiseFileCreateError(name, err);
  };
  struct stat st {};
  // Carries the permissions of the file being replaced over to the new one; a new file keeps 0644
  // less the umask.
  if (::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  if (const int err = WriteBytes(fd, bytes)) fail(err);
  // Flushed before the rename, so that after a crash the name doesn't lead to data that never
  // reached the disk.
  if (durable && ::fsync(fd) != 0) fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) fail(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) fail(errno);
  if (!durable) return;
  std::string dir = ExtractFilePath(target);
  // Syncing the folder makes the rename itself last. Errors are ignored here because the file has
  // already been replaced.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}
