/*
 * Decides when to ask for a newer version, where to ask and what the answer means.
 * StartupCheckIsDue works on two registry values, which are the state kept between runs, and fills
 * in those that are empty. A server's answer should pass ReadVersionAnswer before IsNewVersion
 * compares it, because the comparison is lenient and reads junk as 0.
 */
#include "UUpdateCheck.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/UException.h"
#include "core/URegUtil.h"
#include "core/USysUtils.h"
#include "ui/app/model/UAppSettings.h"
#include "ui/shell/model/USiteSettings.h"

namespace updatecheck {

namespace {

constexpr const char* RegistryKey = "Software\\Quenlark\\Brindlecast";

// A read that raises counts as an empty value, so StartupCheckIsDue treats it like a first run or
// a date not yet stored.
std::string ReadValue(const char* name) {
  try {
    return ReadRegString(RegistryKey, name);
  } catch (const Exception&) {
    return std::string();
  }
}

// "3.50" -> {3, 50}; nullopt when a part is empty or not all digits.
std::optional<std::vector<uint64_t>> Numbers(std::string_view text, bool lenient) {
  std::vector<uint64_t> parts;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // The part must be digits to its end; a number too big for 64 bits fails as well. Lenient
    // reading turns such a part into 0.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) {
      if (!lenient) return std::nullopt;
      n = 0;
    }
    parts.push_back(n);
    if (dot == std::string_view::npos) break;
    // After a final dot, start equals the text's length and the next part is empty, so a strict
    // "3." is refused.
    start = dot + 1;
  }
  return parts;
}

}  // namespace

std::string VersionCheckUrl(std::string_view fileVersion) {
  const std::string site = TSiteSettings::WebSite();
  if (site.empty()) return site;
  return site + "/versioncheck.php?product=" + ProductName + "&version=" + std::string(fileVersion);
}

std::string UpdateNewsUrl() {
  const std::string site = TSiteSettings::WebSite();
  if (site.empty()) return site;
  return site + "/update_news.php?product=" + ProductName;
}

std::optional<std::string> ReadVersionAnswer(std::string_view body) {
  const std::string text = Trim(body);
  auto numbers = Numbers(text, false);
  if (!numbers) return std::nullopt;
  bool zero = true;
  for (uint64_t n : *numbers) zero = zero && n == 0;
  if (zero) return std::nullopt;
  return text;
}

bool IsNewVersion(std::string_view remote, std::string_view local) {
  // Lenient reading does not return nullopt, so the result can be dereferenced.
  std::vector<uint64_t> r = *Numbers(Trim(remote), true);
  std::vector<uint64_t> l = *Numbers(Trim(local), true);
  const size_t n = std::max(r.size(), l.size());
  // Padding with zeros makes 3.5 equal to 3.5.0; otherwise the longer vector would compare as
  // greater.
  r.resize(n, 0);
  l.resize(n, 0);
  return r > l;
}

std::string DateText(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return text;
}

TDue IsCheckDue(std::string_view stored, std::time_t now) {
  const std::string text = Trim(stored);
  if (text.empty()) return TDue::NotDue;
  if (text.size() != 8) return TDue::Unreadable;
  for (char c : text)
    if (c < '0' || c > '9') return TDue::Unreadable;
  std::tm day{};
  day.tm_year = std::atoi(text.substr(0, 4).c_str()) - 1900;
  day.tm_mon = std::atoi(text.substr(4, 2).c_str()) - 1;
  day.tm_mday = std::atoi(text.substr(6, 2).c_str());
  // Lets mktime find out whether daylight saving holds on that date.
  day.tm_isdst = -1;
  // mktime rewrites its argument, so it gets a copy and day stays as typed for the comparison
  // below.
  std::tm check = day;
  const std::time_t midnight = std::mktime(&check);
  // mktime normalises 20241332 into another date: such a text is no date.
  if (midnight == std::time_t(-1) || check.tm_mday != day.tm_mday || check.tm_mon != day.tm_mon ||
      check.tm_year != day.tm_year)
    return TDue::Unreadable;
  const double seconds = std::difftime(now, midnight);
  // For a date of yesterday and a 24-hour day, today's midnight is exactly 86,400 s away and not
  // due; one second later is.
  return (seconds > 86400.0 || seconds < -86400.0) ? TDue::Due : TDue::NotDue;
}

std::string ReadNotNotifyUpdate() { return ReadValue("NotNotifyUpdate"); }
void WriteNotNotifyUpdate(std::string_view value) { WriteRegString(RegistryKey, "NotNotifyUpdate", value); }
std::string ReadCheckUpdateDate() { return ReadValue("CheckUpdateDate"); }
void WriteCheckDate(std::time_t now) { WriteRegString(RegistryKey, "CheckUpdateDate", DateText(now)); }

bool StartupCheckIsDue(std::time_t now) {
  std::string remind = ReadNotNotifyUpdate();
  const bool firstRun = Trim(remind).empty();
  if (firstRun) {
    WriteNotNotifyUpdate("False");
    remind = "False";
  }
  // The value says not to notify, so true switches the check off.
  if (TAppSettings::ReadBoolText(remind)) return false;
  if (firstRun) return true;
  const std::string stored = ReadCheckUpdateDate();
  // Storing today starts the count, so the first check comes due after more than a day.
  if (Trim(stored).empty()) {
    WriteCheckDate(now);
    return false;
  }
  return IsCheckDue(stored, now) == TDue::Due;
}

}  // namespace updatecheck
