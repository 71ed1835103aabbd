#pragma once
// Base of command-line processing: the parameters as name=value lines, the
// log file named by "logfile" attached to the logger "cmdline", and the
// subclass's Execute.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ULog.h"
#include "core/UObject.h"
#include "core/UStringList.h"

class TConvertSessionObjectFactory;

class TCmdLineProcessor : public TObject {
 public:
  TCmdLineProcessor();
  ~TCmdLineProcessor() override;

  TStringList Params;
  std::string LogFile;
  TConvertSessionObjectFactory* SessionObjectFactory = nullptr;  // not owned
  TLogger* Logger = nullptr;
  std::unique_ptr<TFileLogAppender> LogAppender;

  void SetSessionObjectFactory(TConvertSessionObjectFactory* factory) { SessionObjectFactory = factory; }
  // Init, ParseParams, Execute, with SIGTERM and SIGINT turned into a stop
  // request (core/URunStop.h) meanwhile; an exception of the program's hierarchy
  // escaping Execute is logged as an error of "cmdline" and answers false.
  bool Run();
  virtual bool Execute() { return false; }

  // The value of the parameter `name` (letter case ignored), untrimmed;
  // empty when absent.
  std::string ParamValue(std::string_view name) const;
  bool HasParam(std::string_view name) const;

  // The process exit status the run earned (see core/UApp.h); the base
  // answers by Run's result, subclasses refine it.
  int ExitCode() const { return FExitCode; }

 protected:
  virtual bool Init() { return true; }
  // False when there are no parameters.
  bool ParseParams();
  // Error line of "cmdline", also on stderr: a run without windows says what
  // went wrong where the user sees it.
  void LogError(std::string_view text);
  void LogInfo(std::string_view text);
  void SetExitCode(int code) { FExitCode = code; }

 private:
  int FExitCode = 0;
};
