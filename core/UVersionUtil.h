#pragma once
// Version texts "a.b.c.d".
#include <array>
#include <string>
#include <string_view>

// The file's version text: the version compiled into this program for its own
// executable, "x.x.x.x" for any other file (there are no version resources).
std::string GetFileVersion(std::string_view fileName);
// Takes the part before the first "." off the text together with that ".";
// without a "." the whole remaining text is the part. An empty part is "x".
std::string ExtractVersionPart(std::string& version);
// Major, minor, third and fourth part; a missing part is "x":
// 3.12.0.5 gives 3, 12, 0, 5; 10.2 gives 10, 2, x, x.
std::array<std::string, 4> SplitVersion(std::string_view version);
// "major.minor" of GetFileVersion ("x.x" without a version).
std::string GetMajorMinorVersion(std::string_view fileName);
std::string MajorMinorOf(std::string_view version);
