/*
 * Checks the three file names of an unattended run and writes the shell script that starts it.
 * Validate stops at its first finding and leaves the text in ErrorText: missing names come first,
 * then clashes between the names, then the state of the session file. WriteBatchFile does not go
 * through Validate and repeats only the clash tests that involve the script itself.
 */
#include "core/UBatchOptions.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

bool TBatchOptions::Validate() {
  if (SessionFile.empty()) ErrorText = "Please enter sessoin file name.";
  else if (LogFile.empty()) ErrorText = "Please enter log file name.";
  else if (BatchFile.empty()) ErrorText = "Please enter batch file name.";
  else if (std::string clash = FileNameClash(); !clash.empty()) ErrorText = clash;
  else if (std::string fault = SessionFileFault(); !fault.empty()) ErrorText = fault;
  else return true;
  return false;
}

std::string TBatchOptions::SessionFileFault() const {
  // A typing slip must not become a new session holding only a logon, and a
  // script for it that fails every night.
  if (!FileExists(SessionFile) || DirectoryExists(SessionFile)) return "session file: " + SessionFile + " not exists.";
  if (TConvertSessionObjectFactory* factory = SessionObjectFactory()) {
    // Only ESessionFileError is turned into a text here; any other exception passes on to the
    // caller of Validate.
    try {
      factory->CheckSessionFile(SessionFile);
    } catch (const ESessionFileError& e) {
      return e.Message();
    }
  }
  return {};
}

namespace {
// The file system cannot match a file that is not there yet, so the expanded names are compared
// first. equivalent then finds one file reached by two names, such as a link; an error from it
// counts as different files.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (ExpandFileName(a) == ExpandFileName(b)) return true;
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}
}  // namespace

std::string TBatchOptions::FileNameClash() const {
  if (SameFile(LogFile, SessionFile)) return "The log file can not be the session file.";
  if (SameFile(BatchFile, SessionFile)) return "The batch file can not be the session file.";
  if (SameFile(BatchFile, LogFile)) return "The batch file can not be the log file.";
  return {};
}

std::string TBatchOptions::GetExeName() const { return GetAppExeFile(); }

std::string TBatchOptions::ProposeLogFile(std::string_view sessionFile) {
  return ChangeFileExt(sessionFile, ".log");
}

std::string TBatchOptions::ProposeBatchFile(std::string_view sessionFile) {
  return ChangeFileExt(sessionFile, BatchFileExt);
}

// Inside single quotes the shell expands nothing, but a quote cannot be escaped there. Each one
// therefore ends the string, adds \' and starts it again: it's becomes 'it'\''s'.
std::string TBatchOptions::ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string TBatchOptions::GetBatchText() const {
  return "#!/bin/sh\n" + ShellQuote(GetExeName()) + "  " + Kind + "=" + ShellQuote(SessionFile) +
         " logfile=" + ShellQuote(LogFile) + "\n";
}

void TBatchOptions::WriteBatchFile() const {
  if (SameFile(BatchFile, SessionFile) || SameFile(BatchFile, LogFile))
    throw EInOutError(FileNameClash());
  WriteFileAtomic(BatchFile, GetBatchText());
  // The bits are added to the mode the written file already has, so 0660 becomes 0775.
  struct stat st {};
  if (::stat(BatchFile.c_str(), &st) != 0 ||
      ::chmod(BatchFile.c_str(), (st.st_mode & 07777) | S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0)
    RaiseInOutError(BatchFile, errno);
}
