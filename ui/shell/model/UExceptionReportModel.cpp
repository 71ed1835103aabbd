/*
 * Prepares an exception report but sends nothing. NewReportFields collects the message and system
 * facts in a TReportFields, to which further lines can be added. ReportForm turns the lines, in
 * their order, into form parts, and ReportUrl gives the address for them. The caption and the
 * Access advice are worked out separately, from the error text alone or together with the facts in
 * TOfficeFacts.
 */
#include "UExceptionReportModel.h"

#include <unistd.h>

#include "core/UException.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"
#include "ui/shell/model/USiteSettings.h"

namespace {
bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
// substr stops at the end of the text, so a text shorter than head simply compares unequal.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }
}  // namespace

// The beginnings are tested first: "Access violation in UniDAC" is a "Memory Error", not a
// "Database Error".
std::string ReportMessageCaption(std::string_view message) {
  if (StartsWith(message, "Assertion failure")) return "Assertion failure";
  if (StartsWith(message, "Access violation")) return "Memory Error";
  if (Contains(message, "UniDAC")) return "Database Error";
  return std::string(message);
}

TOfficeFacts TOfficeFacts::OfThisSystem() {
  // The values go into the struct by position. All four are strings, so the compiler would not
  // notice two of them swapped.
  return {GetOSArch(), GetAppArch(), GetAccessArch(), GetAccessVersion()};
}

// ErrorText is kept whatever the answer; SolutionText and Keyword are set only when it is true.
bool TOfficeVersionSolution::Find(std::string_view errorText) {
  ErrorText = std::string(errorText);
  if (!Contains(errorText, ".mdb") && !Contains(errorText, ".accdb") &&
      !Contains(errorText, "Cannot create ODBC alias"))
    return false;
  if (!Contains(errorText, ".accdb")) return false;
  // With an x64 Access the advice is given whatever its version. Otherwise the number between "v"
  // and the first dot decides: "v16.0.1 build 2" gives 16 and no advice, "v11.0" gives 11 and the
  // advice. A version that is empty or has no such number counts as old.
  bool suggest = true;
  if (FFacts.AccessArch != "x64") {
    // Access before 2007 (version 12) cannot open .accdb files.
    int major = 0;
    const size_t v = FFacts.AccessVersion.find('v');
    if (v != std::string::npos) {
      const size_t dot = FFacts.AccessVersion.find('.', v + 1);
      if (dot != std::string::npos) major = StrToIntDef(FFacts.AccessVersion.substr(v + 1, dot - v - 1), 0);
    }
    suggest = FFacts.AccessVersion.empty() || major < 12;
  }
  if (!suggest) return false;
  SolutionText =
      "If you can not open Office 2007 and above file (*.accdb, *.xlsx), please download and install "
      "Microsoft Access Database Engine.";
  Keyword = "office_engine";
  return true;
}

void TReportFields::Set(const std::string& name, const std::string& value) {
  for (auto it = FLines.begin(); it != FLines.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty()) {
      // Erasing invalidates the iterator, so the loop must not go on; the return below ends it. A
      // changed value, by contrast, keeps its line's place.
      FLines.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!value.empty()) FLines.emplace_back(name, value);
}

std::string TReportFields::Value(std::string_view name) const {
  for (const auto& [n, v] : FLines)
    if (n == name) return v;
  // Set stores no empty value, so an empty answer means that the line is absent.
  return std::string();
}

TReportFields NewReportFields(const std::string& message, const std::string& systemInfo) {
  TReportFields fields;
  fields.Set("app_name", "Brindlecast");
  fields.Set("os_version", GetOSVersionText());
  fields.Set("app_version", GetAppVersionText());
  fields.Set("access_version", Format("%s (%s)", GetAccessVersion().c_str(), GetAccessArch().c_str()));
  fields.Set("excel_version", Format("%s (%s)", GetExcelVersion().c_str(), GetExcelArch().c_str()));
  fields.Set("info", "Exception: " + message + "\r\n\r\n" + "System Info: " + systemInfo);
  fields.Set("msg", message);
  return fields;
}

std::vector<THttpFormPart> ReportForm(const TReportFields& fields) {
  std::vector<THttpFormPart> parts;
  std::string contentType;
  for (const auto& [name, value] : fields.Lines()) {
    if (Contains(LowerCase(name), "screenshot")) {
      const std::string lower = LowerCase(value);
      if (Contains(lower, "jpg")) {
        contentType = "image/jpeg";
      } else if (Contains(lower, "gif")) {
        contentType = "image/gif";
      } else if (Contains(lower, "png")) {
        contentType = "image/png";
      }
      // Checked while the form is built, so one unreadable file stops the whole form before it is
      // returned.
      if (::access(value.c_str(), R_OK) != 0) throw Exception("Cannot read \"" + value + "\"");
      parts.push_back({name, value, true, contentType});
    } else {
      parts.push_back({name, value, false, std::string()});
    }
  }
  return parts;
}

std::string ReportUrl() {
  const std::string site = TSiteSettings::WebSite();
  // Without a site the address stays empty, which a caller can test, instead of becoming a bare
  // "/report_exception.php".
  return site.empty() ? site : site + "/report_exception.php";
}
