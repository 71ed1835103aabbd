#include "core/UBatchOptions.h"

#include <sys/stat.h>

#include <cerrno>

#include "core/UFileUtil.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

bool TBatchOptions::Validate() {
  if (SessionFile.empty()) ErrorText = "Please enter sessoin file name.";
  else if (LogFile.empty()) ErrorText = "Please enter log file name.";
  else if (BatchFile.empty()) ErrorText = "Please enter batch file name.";
  else return true;
  return false;
}

std::string TBatchOptions::GetExeName() const { return GetAppExeFile(); }

std::string TBatchOptions::ProposeLogFile(std::string_view sessionFile) {
  return ChangeFileExt(sessionFile, ".log");
}

std::string TBatchOptions::ProposeBatchFile(std::string_view sessionFile) {
  return ChangeFileExt(sessionFile, BatchFileExt);
}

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
  WriteFileAtomic(BatchFile, GetBatchText());
  struct stat st {};
  if (::stat(BatchFile.c_str(), &st) != 0 ||
      ::chmod(BatchFile.c_str(), (st.st_mode & 07777) | S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0)
    RaiseInOutError(BatchFile, errno);
}
