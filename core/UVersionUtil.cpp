/*
 * Reports version texts and cuts them into four parts. GetFileVersion knows only the running
 * program's own version, SplitVersion peels parts off a working copy through ExtractVersionPart,
 * and MajorMinorOf joins the first two.
 */
#include "core/UVersionUtil.h"

#include "core/USystemUtil.h"
#include "core/UFileUtil.h"

#ifndef BRINDLECAST_VERSION
#define BRINDLECAST_VERSION "0.0.0.0"
#endif

std::string GetFileVersion(std::string_view fileName) {
  std::string own = GetAppExeFile();
  if (!fileName.empty() && !own.empty() && ExpandFileName(fileName) == own) {
    std::string version = BRINDLECAST_VERSION;
    // Always four parts.
    int dots = 0;
    for (char c : version) dots += c == '.';
    for (; dots < 3; ++dots) version += ".0";
    return version;
  }
  return "x.x.x.x";
}

std::string ExtractVersionPart(std::string& version) {
  size_t dot = version.find('.');
  std::string part;
  if (dot == std::string::npos) {
    part = version;
    version.clear();
  } else {
    part = version.substr(0, dot);
    version.erase(0, dot + 1);
  }
  return part.empty() ? std::string("x") : part;
}

std::array<std::string, 4> SplitVersion(std::string_view version) {
  std::string rest(version);
  std::array<std::string, 4> parts;
  parts[0] = ExtractVersionPart(rest);
  parts[1] = ExtractVersionPart(rest);
  parts[2] = ExtractVersionPart(rest);
  // The last part takes all that is left, further dots included: 1.2.3.4.5 ends in "4.5".
  parts[3] = rest.empty() ? std::string("x") : rest;
  return parts;
}

std::string MajorMinorOf(std::string_view version) {
  std::array<std::string, 4> parts = SplitVersion(version);
  return parts[0] + "." + parts[1];
}

std::string GetMajorMinorVersion(std::string_view fileName) {
  return MajorMinorOf(GetFileVersion(fileName));
}
