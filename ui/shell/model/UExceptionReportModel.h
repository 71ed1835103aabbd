#pragma once
// The exception report without windows: the caption a message gets, the
// Access database-engine advice (TOfficeVersionSolution), the report fields
// in their order and the multipart form they are sent as.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/shell/model/UShellHttp.h"

// "Assertion failure" / "Memory Error" / "Database Error" for the messages
// that begin with "Assertion failure" or "Access violation" or contain
// "UniDAC" (letter case counts); any other message is shown as it is.
std::string ReportMessageCaption(std::string_view message);

// What the advice looks at; OfThisSystem reads it from the system (the
// Access executable is the registry's "AccessPath" value).
struct TOfficeFacts {
  std::string OSArch;
  std::string AppArch;
  std::string AccessArch;     // "x86" when no Access is registered
  std::string AccessVersion;  // "v16.0.1 build 2", or empty
  static TOfficeFacts OfThisSystem();
};

// Recognises an error caused by a missing or mismatched Access database
// engine and holds the advice and its keyword.
class TOfficeVersionSolution {
 public:
  TOfficeVersionSolution() : TOfficeVersionSolution(TOfficeFacts::OfThisSystem()) {}
  explicit TOfficeVersionSolution(TOfficeFacts facts) : FFacts(std::move(facts)) {}
  bool Find(std::string_view errorText);

  std::string ErrorText;
  std::string SolutionText;
  std::string Keyword;

 private:
  TOfficeFacts FFacts;
};

// name=value lines in the order they were first set; setting a name to the
// empty text removes its line, so absent fields are not sent.
class TReportFields {
 public:
  void Set(const std::string& name, const std::string& value);
  std::string Value(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Lines() const { return FLines; }

 private:
  std::vector<std::pair<std::string, std::string>> FLines;
};

// app_name, os_version, app_version, access_version, excel_version, info
// and msg. The Office fields are "version (bitness)" of the executables the
// settings name for Access and Excel (" (x86)" when none is named).
TReportFields NewReportFields(const std::string& message, const std::string& systemInfo);

// The form: a field whose lower-cased name contains "screenshot" is the
// named file, typed by its name ("image/jpeg" for jpg, "image/gif",
// "image/png", else the type of the file part before it); every other line
// is a text part. Raises Exception "Cannot read \"<file>\"" for a missing file.
std::vector<THttpFormPart> ReportForm(const TReportFields& fields);

// WebSite + "/report_exception.php"; "" without a web site.
std::string ReportUrl();
