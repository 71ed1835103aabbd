/*
 * Answers questions about the machine, the running program, the Excel and Access programs and the
 * user's folders. The Excel and Access functions start from a path in the registry under this
 * program's own name, and then inspect the file at that path for its architecture or version.
 * GetExceptionLogFile goes through GetAppDataDir, which creates the folder on demand, so asking
 * for the log's path can touch the disk and can raise. The screen scale is the one value here that
 * can be set.
 */
#include "core/USystemUtil.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "core/UFileUtil.h"
#include "core/URegistryUtil.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "core/UVersionUtil.h"
#include "platform/UKnownFolders.h"

#ifndef BRINDLECAST_VERSION
#define BRINDLECAST_VERSION "0.0.0.0"
#endif

std::string GetOSVersionText() {
  struct utsname u {};
  // Without uname there is nothing to report, and the text stays empty.
  if (::uname(&u) != 0) return std::string();
  std::string name = u.sysname;
  // The distribution's name when the system names it.
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      // Drops the 12 characters of "PRETTY_NAME=" and the quotes that usually enclose the value.
      name = DequoteString(line.substr(12), '"');
      break;
    }
  }
  std::string machine = u.machine;
  // s390x is a 64-bit machine whose name lacks "64", so it is named separately.
  bool is64 = machine.find("64") != std::string::npos || machine == "s390x";
  return name + " " + u.sysname + " " + u.release + " " + u.version + " " + machine +
         (is64 ? " (64-bit)" : " (32-bit)");
}

// The system does not change under a running process: asked once.
bool IsOS64Bit() {
  static const bool is64 = GetOSVersionText().find("64") != std::string::npos;
  return is64;
}

std::string GetOSArch() { return IsOS64Bit() ? "x64" : "x86"; }

// Tells how this program was built, from its pointer size. A 32-bit build on a 64-bit system
// therefore gives "x86" here while GetOSArch gives "x64".
std::string GetAppArch() { return sizeof(void*) == 8 ? "x64" : "x86"; }

std::string GetAppVersionText() { return GetFileVersion(GetAppExeFile()) + " (" + GetAppArch() + ")"; }

std::string GetAppExeFile() {
  char buffer[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length. A
  // failure gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, size_t(n));
}

std::string GetAppExeName() { return GetFileBaseName(GetAppExeFile()); }

std::string GetExcelPath() {
  return ReadRegString("Software\\Quenlark\\" + GetAppExeName(), "ExcelPath");
}

std::string GetAccessPath() {
  return ReadRegString("Software\\Quenlark\\" + GetAppExeName(), "AccessPath");
}

// Reads the architecture from the file's header without running it. "x86" is also the answer for
// an empty name, an unreadable or short file and an unknown format, so it does not prove a 32-bit
// program.
std::string GetExeArch(std::string_view fileName) {
  if (fileName.empty()) return "x86";
  std::ifstream in(std::string(fileName), std::ios::binary);
  if (!in) return "x86";
  unsigned char head[64] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() < 64) return "x86";
  // ELF: class byte 2 means 64-bit.
  if (head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return head[4] == 2 ? "x64" : "x86";
  // Windows PE: the machine field after the "PE\0\0" signature.
  if (head[0] == 'M' && head[1] == 'Z') {
    // Bytes 60 to 63 hold the header's offset, lowest byte first. They are widened to unsigned
    // before shifting so that a high top byte cannot overflow a signed int.
    uint32_t peOffset = uint32_t(head[60]) | uint32_t(head[61]) << 8 | uint32_t(head[62]) << 16 |
                        uint32_t(head[63]) << 24;
    unsigned char pe[6] = {};
    in.seekg(peOffset);
    in.read(reinterpret_cast<char*>(pe), sizeof pe);
    // An offset beyond the end of the file leaves fewer than six bytes read, and the result falls
    // through to "x86".
    if (in.gcount() == 6 && pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
      unsigned machine = unsigned(pe[4]) | unsigned(pe[5]) << 8;
      if (machine == 0x8664 || machine == 0xAA64 || machine == 0x0200) return "x64";
    }
  }
  return "x86";
}

std::string GetExcelArch() { return GetExeArch(GetExcelPath()); }
std::string GetAccessArch() { return GetExeArch(GetAccessPath()); }

std::string GetExeVersionText(std::string_view fileName) {
  std::string version = GetFileVersion(fileName);
  // This text stands for a version that could not be read. The file's existence then decides
  // between "no data" and "no such file" as the reason, and the message is returned rather than
  // raised.
  if (version == "x.x.x.x") {
    int err = FileExists(fileName) ? ENODATA : ENOENT;
    return Format("GetFileVersionInfo failed: (%d) %s", err, SysErrorMessage(err).c_str());
  }
  std::array<std::string, 4> parts = SplitVersion(version);
  return Format("v%d.%d.%d build %d", StrToIntDef(parts[0], 0), StrToIntDef(parts[1], 0),
                StrToIntDef(parts[2], 0), StrToIntDef(parts[3], 0));
}

std::string GetExcelVersion() {
  std::string path = GetExcelPath();
  // No registered path gives empty text, not the error message GetExeVersionText would produce.
  return path.empty() ? std::string() : GetExeVersionText(path);
}

std::string GetAccessVersion() {
  std::string path = GetAccessPath();
  return path.empty() ? std::string() : GetExeVersionText(path);
}

std::string GetAppDataPath() { return KnownFolderAppData(); }

std::string GetMyDocumentsPath() { return KnownFolderDocuments(); }

// Returns the folder with a trailing slash, so callers append a file name directly. It raises when
// the folder neither exists nor can be made.
std::string GetAppDataDir(std::string_view name) {
  std::string base = GetAppDataPath();
  if (base.empty()) {
    // The message names the whole folder that was wanted.
    const std::string location = KnownFolderAppDataLocation();
    if (location.empty())
      throw Exception("Cannot create \"" + std::string(name) + "\": no home folder to keep it in");
    throw Exception("Cannot create \"" + location + "/" + std::string(name) + "\": \"" + location +
                    "\" is no folder that can be created");
  }
  std::string dir = base + "/" + std::string(name);
  // The second check covers another process creating the folder between the first check and mkdir,
  // which then fails although the folder is there. mkdir makes one level only, so base must exist
  // already.
  if (!DirectoryExists(dir) && ::mkdir(dir.c_str(), 0755) != 0 && !DirectoryExists(dir)) {
    const int err = errno;
    throw Exception("Cannot create \"" + dir + "\": " + SysErrorMessage(err));
  }
  return dir + "/";
}

std::string GetExceptionLogFile(std::string_view name) {
  return GetAppDataDir(name) + "exception.log";
}

namespace {
// Atomic, so one thread may set the scale while others read it. It is 1.0 until SetScreenScale is
// called.
std::atomic<double> ScreenScale{1.0};
}

double GetScreenScale() { return ScreenScale.load(); }

void SetScreenScale(double scale) { ScreenScale.store(scale); }

std::string GetSystemLanguage() {
  static const struct {
    const char* Code;
    const char* Name;
  } languages[] = {{"en", "English"}, {"de", "German"},     {"fr", "French"},
                   {"es", "Spanish"}, {"it", "Italian"},    {"pt", "Portuguese"},
                   {"nl", "Dutch"},   {"ru", "Russian"},    {"pl", "Polish"},
                   {"sv", "Swedish"}, {"da", "Danish"},     {"fi", "Finnish"},
                   {"nb", "Norwegian"}, {"cs", "Czech"},    {"hu", "Hungarian"},
                   {"tr", "Turkish"}, {"el", "Greek"},      {"ja", "Japanese"},
                   {"zh", "Chinese"}, {"ko", "Korean"},     {"ar", "Arabic"},
                   {"he", "Hebrew"}};
  std::string locale;
  // Only the first variable that is set and not empty counts, in the order of precedence POSIX
  // gives them. Later ones are not tried even if its language is unknown.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      locale = v;
      break;
    }
  }
  // Keeps what precedes the territory, encoding or modifier: "de_DE.UTF-8" becomes "de", which
  // gives "German". The "C" locale and an unset one match no entry and end as "English".
  std::string code = LowerCase(locale.substr(0, locale.find_first_of("_.@")));
  for (const auto& l : languages)
    if (code == l.Code) return l.Name;
  return "English";
}

// Fixed rather than taken from the locale, in line with the number conversions, which always use a
// point.
std::string GetDecimalSeparator() { return "."; }
