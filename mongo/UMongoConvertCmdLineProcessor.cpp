/*
 * Runs one saved session from the command line and turns its outcome into an exit status. Execute
 * needs the session name first, since Logon may read the logon values from that file, and
 * RunSession follows only when the logon succeeded. Logon itself only answers whether it worked;
 * the exit code is set by the methods around it. A requested stop is kept apart from a failure and
 * ends with the partly status, even when it comes during the logon.
 */
#include "mongo/UMongoConvertCmdLineProcessor.h"

#include <cstdio>

#include "core/UApp.h"
#include "core/UConvertSessionCmdHandler.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/URunStop.h"
#include "core/USourceOptions.h"

const char* TMongoConvertCmdLineProcessor::UsageText() {
  return "Usage: brindlecast session=<session file> [logfile=<log file>]\n"
         "                   [Host=<host> Port=<port> Database=<database> Username=<user> Password=<password>]\n"
         "Runs a saved import session (.mlf, .mlm or .mla) without windows. The logon values are\n"
         "read from the session's [TargetDB] section unless Host/Port/Database/... are given.\n"
         "Exit status: 0 every item succeeded; 1 the parameters, the logon or the session file\n"
         "failed; 2 some rows or items failed.\n";
}

bool TMongoConvertCmdLineProcessor::Execute() {
  SessionFile = Trim(ParamValue("session"));
  if (SessionFile.empty()) {
    LogError("No session file: the parameter \"session\" is missing.");
    std::fputs(UsageText(), stderr);
    SetExitCode(APP_EXIT_FAILURE);
    return false;
  }
  if (!Logon()) {
    // A stop can make the logon fail too, so it is asked about first; otherwise a stopped run
    // would end with the failure status.
    if (RunStopRequested()) return StoppedBeforeTheRun();
    // A mistyped session name would otherwise show only as a logon failure.
    if (!FileExists(SessionFile)) LogError("session file: " + SessionFile + " not exists.");
    SetExitCode(APP_EXIT_FAILURE);
    return false;
  }
  return RunSession();
}

// The words are looked for in the name alone, in any letter case: "mongo_Database=shop" counts,
// while "session=database.mlf" or a lone "Host=h" does not and leaves the logon to the session
// file.
bool TMongoConvertCmdLineProcessor::HasCmdLogonParams() const {
  for (const std::string& line : Params) {
    // A parameter that is not name=value has no name.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = LowerCase(std::string_view(line).substr(0, eq));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
  }
  return false;
}

TStringList TMongoConvertCmdLineProcessor::CmdLogonParams() const {
  TStringList params = Params;
  // The logon reads "mongo_port" when there is no "Port".
  if (!HasParam("Port") && !HasParam("mongo_port")) params.push_back("Port=27017");
  return params;
}

// SessionFile has to be set before this is called; without it no section is found.
bool TMongoConvertCmdLineProcessor::SessionHasSection(const std::string& name) const {
  if (SessionFile.empty()) return false;
  TMyIniFile ini(ExpandFileName(SessionFile));
  for (const std::string& section : ini.ReadSections())
    if (SameText(section, name)) return true;
  return false;
}

// Command-line values win over the session's section, and the two are not mixed. With two sides,
// both receive the same command-line values. An exception from the logon passes through to Logon,
// which logs it.
bool TMongoConvertCmdLineProcessor::LogonSide(TMongoObjectFactory& factory, const std::string& section,
                                              const std::string& failText) {
  bool connected = false;
  if (HasCmdLogonParams()) {
    connected = factory.Logon().LogonFromCmd(CmdLogonParams());
  } else if (SessionHasSection(section)) {
    connected = factory.Logon().LogonFromIni(SessionFile, section);
  } else {
    LogError(failText);
    return false;
  }
  if (!connected) LogError("Can not logon " + section + ": the server does not answer.");
  return connected;
}

bool TMongoConvertCmdLineProcessor::Logon() {
  // With no database side there is nothing to log on to, which counts as success.
  if (!FSourceFactory && !FTargetFactory) return true;
  try {
    if (FSourceFactory) {
      if (!LogonSide(*FSourceFactory, "SourceDB", "Can not logon Source DB, no cmd params, no ini values."))
        return false;
    }
    // One factory set for both sides is logged on once, as the source.
    if (FTargetFactory && FTargetFactory != FSourceFactory)
      return LogonSide(*FTargetFactory, "TargetDB", "Can not logon Target DB, no cmd params, no ini values.");
    return true;
  } catch (const Exception& e) {
    // During a requested stop the exception is taken as its result and noted as information, not
    // as an error.
    if (RunStopRequested()) {
      LogInfo(e.Message());
    } else {
      LogError(e.Message());
    }
    return false;
  }
}

// The answer is false each time, so callers can return it directly as their own.
bool TMongoConvertCmdLineProcessor::StoppedBeforeTheRun() {
  // The line the run itself writes when it is stopped.
  AppendLogFileNoting(LogFile, "Stopped");
  std::fprintf(stderr, "The run of %s was stopped; see the log.\n", SessionFile.c_str());
  std::fflush(stderr);
  SetExitCode(APP_EXIT_PARTLY);
  return false;
}

bool TMongoConvertCmdLineProcessor::RunSession() {
  if (!FileExists(SessionFile)) {
    LogError("session file: " + SessionFile + " not exists.");
    SetExitCode(APP_EXIT_FAILURE);
    return false;
  }
  LogInfo(SessionFile);
  if (!SessionObjectFactory || !SessionObjectFactory->IsSessionFile(SessionFile)) {
    LogError("invalid session file: " + SessionFile);
    SetExitCode(APP_EXIT_FAILURE);
    return false;
  }
  TConvertSessionCmdHandler handler(SessionObjectFactory);
  TSessionRunResult result;
  try {
    result = handler.ExecuteSession(SessionFile, LogFile);
  } catch (const ESourceReadError& e) {
    // The session loaded but its source could not be read: the run failed.
    LogError(e.Message());
    std::fprintf(stderr, "The run of %s ended with an error; see the log.\n", SessionFile.c_str());
    std::fflush(stderr);
    SetExitCode(APP_EXIT_PARTLY);
    return false;
  } catch (const Exception& e) {
    if (RunStopRequested()) {
      LogInfo(e.Message());
      return StoppedBeforeTheRun();
    }
    // The session file could not be loaded: nothing ran.
    LogError(e.Message());
    SetExitCode(APP_EXIT_FAILURE);
    return false;
  }
  // Past this test the run ended without an exception but not in full success, so the branches
  // below all end with the partly status.
  if (result.AllSucceeded()) {
    SetExitCode(APP_EXIT_SUCCESS);
    return true;
  }
  if (!result.Executed) {
    std::fprintf(stderr, "The run of %s ended with an error; see the log.\n", SessionFile.c_str());
  } else {
    // These tests are independent, so one run can print several lines: a stopped run with 3 of 10
    // items failed and 2 files not moved prints three.
    if (result.Stopped) std::fprintf(stderr, "The run of %s was stopped; see the log.\n", SessionFile.c_str());
    if (result.Failed > 0)
      std::fprintf(stderr, "%d of %d items of %s did not fully succeed; see the log.\n", int(result.Failed),
                   int(result.ItemCount), SessionFile.c_str());
    if (result.NotMoved > 0)
      std::fprintf(stderr, "%d processed files of %s could not be moved; see the log.\n", int(result.NotMoved),
                   SessionFile.c_str());
  }
  std::fflush(stderr);
  SetExitCode(APP_EXIT_PARTLY);
  return false;
}
