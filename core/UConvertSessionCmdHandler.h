#pragma once
// Runs one session file from the command line with a log outputer writing
// into the command-line log file.
#include <string>

#include "core/UObject.h"
#include "core/UStringList.h"

class TConvertSessionObjectFactory;

// What a run came to, for the process exit status.
struct TSessionRunResult {
  // The executor finished without a failure outside the items.
  bool Executed = false;
  int32_t ItemCount = 0;
  // Items that ended "Success"; the others ended "Partly" or "Failed".
  int32_t Succeeded = 0;
  int32_t Failed = 0;
  // Succeeded items whose source file could not be moved afterwards.
  int32_t NotMoved = 0;
  // A stop request (a signal) ended the run early.
  bool Stopped = false;
  bool AllSucceeded() const { return Executed && Failed == 0 && NotMoved == 0 && !Stopped; }
};

class TConvertSessionCmdHandler : public TObject {
 public:
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* factory) : SessionObjectFactory(factory) {}
  TConvertSessionObjectFactory* SessionObjectFactory;  // not owned

  // Loads the session (a failure to load raises), runs it and answers how it
  // went. A stop request during the run stops the executor as its Stop does.
  TSessionRunResult ExecuteSession(const std::string& sessionFileName, const std::string& logFileName);
};
