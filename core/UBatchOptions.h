#pragma once
// What a batch file that runs a saved session unattended needs. On this
// platform the batch file is a POSIX shell script:
//   #!/bin/sh
//   '<exe>'  session='<session file>' logfile='<log file>'
// every path single-quoted so that no path can break out or expand.
#include <string>
#include <string_view>

#include "core/UObject.h"

class TBatchOptions : public TObject {
 public:
  std::string Kind = "session";  // name of the session parameter
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  std::string ErrorText;  // why the last Validate failed

  // False with ErrorText naming the first missing file name, the first two
  // of the three files that are one (FileNameClash), or what is wrong with
  // the session file (SessionFileFault).
  virtual bool Validate();
  virtual void CreateBatchFile() = 0;

  // The running program's executable.
  virtual std::string GetExeName() const;

  // The extension batch files get (".sh"), and the names proposed for a
  // session file: its log file (".log") and its batch file.
  static constexpr const char* BatchFileExt = ".sh";
  static std::string ProposeLogFile(std::string_view sessionFile);
  static std::string ProposeBatchFile(std::string_view sessionFile);

  // The text in single quotes, each ' inside written as '\''.
  static std::string ShellQuote(std::string_view text);
  // The two lines of the script, each ended by LF.
  std::string GetBatchText() const;
  // Writes GetBatchText (created or replaced) and makes the file executable.
  // Raises EInOutError with FileNameClash's text, writing nothing, when the
  // batch file is the session or the log file.
  void WriteBatchFile() const;
  // Why the three files cannot be used together, or empty text: the run's
  // log lines must not go into the session or the script, and the script
  // must not replace the session.
  std::string FileNameClash() const;
  // Why SessionFile cannot be run, or empty text: it does not exist, or (with
  // the session object factory of the run) it is no session file; the texts
  // are the command line's for the same file.
  std::string SessionFileFault() const;
};
