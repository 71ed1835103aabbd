#pragma once
// The program's one top-level object: its name, the hook for exceptions that
// nothing else caught, and the choice between a command-line run (any
// parameter present) and a windowed run.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/ULog.h"
#include "core/UObject.h"
#include "core/USysUtils.h"

BRINDLECAST_DECLARE_EXCEPTION(EAppException, Exception);
// Ends an operation without a message (a refused second application object).
BRINDLECAST_DECLARE_EXCEPTION(EAbort, Exception);

// Process exit statuses of a run.
constexpr int APP_EXIT_SUCCESS = 0;
// Parameters, logon or session file failed; also a run without "session".
constexpr int APP_EXIT_FAILURE = 1;
// Some item ended "Partly" or "Failed", or the run failed outside its items.
constexpr int APP_EXIT_PARTLY = 2;

class TApp : public TObject {
 public:
  TApp();
  ~TApp() override;

  bool GUIMode = false;
  std::unique_ptr<TFileLogAppender> ExceptionLogAppender;
  std::string AppName;

  // The parameters the process was started with (argv[1..]); main sets them
  // before the application object is created.
  static void SetParams(std::vector<std::string> params);
  static void SetParams(int argc, char** argv);
  static const std::vector<std::string>& Params();
  // The name of the running executable, as the process was started.
  static void SetExeName(std::string exeName);

  virtual bool IsCommandLine() const;
  // The application object; raises "TApp not create." when there is none.
  static TApp& Instance();
  static TApp* InstanceOrNull();
  static bool IsGUI();

  // The run; answers the process exit status.
  virtual int Run();
  virtual int RunCommandLine() = 0;
  virtual int RunGUI() = 0;
  virtual std::string SystemInfo();

  // The fault log of windowed runs: "exception.log" in the program's data
  // folder ("Brindlecast" under the user's application-data folder, created
  // when missing), which also holds the recent-session copies, the report's
  // screenshot and the default run logs. Help > Open Exception File opens it.
  static std::string ExceptionLogFile();

  // Opens the exception report with the text, only in windowed runs.
  void ShowError(std::string_view text);
  // An exception that reached the top: an error line of "Global", the report
  // (windowed runs only), and the error memory log cleared.
  void HandleException(std::string_view message);

  // The windowed run's logs: the fault log (error level) and the error
  // memory log attached to "Global", and detached again.
  void OpenGUILogs();
  void CloseGUILogs();

 protected:
  // Publishes / clears the process-wide application object.
  static void SetInstance(TApp* app);

 private:
  // A fault log left in the folder named after the executable (where it was
  // written before it joined the data folder) is put in front of the data
  // folder's one and removed, with its folder when that is left empty.
  void AdoptOldExceptionLog(const std::string& logFile);
  bool FErrorLogOpen = false;
};

// Installs the process-wide hook for exceptions that escape everything: the
// message is logged as an error of "Global" and written to stderr before the
// process ends.
void InstallGlobalExceptionHook();
