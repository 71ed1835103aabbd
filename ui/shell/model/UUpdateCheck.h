#pragma once
// What the update check decides, without windows or network: the addresses,
// whether a remote version is newer, whether the start-up check is due, and
// the registry values it keeps ("NotNotifyUpdate", "CheckUpdateDate" under
// Software\Quenlark\Brindlecast). The windows run the GET on a worker thread
// and everything here on the user-interface thread.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace updatecheck {

constexpr const char* ProductName = "Brindlecast";

// WebSite + "/versioncheck.php?product=Brindlecast&version=" + the version
// (not URL-encoded); "" without a web site.
std::string VersionCheckUrl(std::string_view fileVersion);
// WebSite + "/update_news.php?product=Brindlecast"; "" without a web site.
std::string UpdateNewsUrl();

// The dotted numbers of a version answer ("3.6", " 3.50\n"), read without
// regard to the locale; nullopt for anything else (an empty body, an HTML
// page, "2,1", "0", "0.0").
std::optional<std::string> ReadVersionAnswer(std::string_view body);
// True when remote is greater than local ("major.minor"), number by number:
// 3.6 and 3.50 over 3.5 are newer; 3.4 and 3.5 are not. A part that is not a
// number ("x") counts as 0.
bool IsNewVersion(std::string_view remote, std::string_view local);

// The local date of `now` as "yyyymmdd".
std::string DateText(std::time_t now);
enum class TDue { Due, NotDue, Unreadable };
// "yyyymmdd" at local midnight against now: due when more than one day
// (86,400 s) lies between them, either way. An empty text is not due (the
// caller writes today); a text that is not such a date is Unreadable.
TDue IsCheckDue(std::string_view stored, std::time_t now);

// The registry values.
std::string ReadNotNotifyUpdate();
void WriteNotNotifyUpdate(std::string_view value);
std::string ReadCheckUpdateDate();
// CheckUpdateDate := the local date of now.
void WriteCheckDate(std::time_t now);

// The first steps of the start-up check, made on the user-interface thread:
// reads NotNotifyUpdate (an empty value is written "False": a first run),
// answers false when the reminder is off, and true on a first run or when
// the stored date is due (an empty date is written as today first).
bool StartupCheckIsDue(std::time_t now);

}  // namespace updatecheck
