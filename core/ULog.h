#pragma once
// Named loggers with level-filtered appenders, and the shared log-file writer.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"

using TLogLevel = int32_t;
constexpr TLogLevel LOG_LEVEL_DEBUG = 0;
constexpr TLogLevel LOG_LEVEL_INFO = 1;
constexpr TLogLevel LOG_LEVEL_WARN = 2;
constexpr TLogLevel LOG_LEVEL_ERROR = 3;
constexpr TLogLevel LOG_LEVEL_FATAL = 4;

// "[info]" etc.; a level outside 1..4 is "[debug]". No tab.
std::string_view LogLevelLabel(TLogLevel level);

// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF to the file (created
// when missing), under one process-wide lock; every call opens and closes the
// file. Nothing when the name is empty. Raises EFOpenError / EInOutError.
void AppendLogFile(std::string_view fileName, std::string_view text);

// A log that a disk that filled (or turned read-only) stops taking must not
// stop the run that writes it: the appenders and outputers write through
// AppendLogFileNoting, which notes a failed line for its file instead of
// raising, and the run says at its end what its log lacks. A line that
// could not be written whole leaves nothing of it in the file.
struct TLogFileFault {
  std::string Reason;     // the system's reason of the first failure
  int64_t LostLines = 0;  // lines that could not be written
};
// AppendLogFile that never raises; false when the line was not written.
bool AppendLogFileNoting(std::string_view fileName, std::string_view text);
// The failures noted for the file since it was last cleared.
TLogFileFault LogFileFault(std::string_view fileName);
void ClearLogFileFault(std::string_view fileName);
// Empty when lines can be appended to the file: it can be opened for
// appending (created when missing; a file it created is removed again) and
// its disk has room for a line or two. Else the system's reason ("No space
// left on device", "Read-only file system", ...).
std::string LogFileWriteProblem(std::string_view fileName);

class TLogAppender : public TObject {
 public:
  // Receives the labelled text ("[error]\tmessage").
  virtual void Append(std::string_view text) = 0;
  TLogLevel Threshold() const { return FThreshold; }
  void SetThreshold(TLogLevel level) { FThreshold = level; }
  void SetDebugThreshold() { FThreshold = LOG_LEVEL_DEBUG; }
  void SetInfoThreshold() { FThreshold = LOG_LEVEL_INFO; }
  void SetErrorThreshold() { FThreshold = LOG_LEVEL_ERROR; }
  // Takes program faults only: errors of the user's data and of a run's
  // items (TLogger::DataError) pass it by.
  bool FaultsOnly() const { return FFaultsOnly; }
  void SetFaultsOnly(bool faultsOnly) { FFaultsOnly = faultsOnly; }

 protected:
  TLogLevel FThreshold = LOG_LEVEL_DEBUG;
  bool FFaultsOnly = false;
};

class TFileLogAppender : public TLogAppender {
 public:
  explicit TFileLogAppender(std::string fileName) : FFileName(std::move(fileName)) {}
  void Append(std::string_view text) override;
  const std::string& FileName() const { return FFileName; }

 private:
  std::string FFileName;
};

// Keeps "yyyy-mm-dd hh:mm:ss:zzz" + tab + text lines; with MaxChars > 0 the
// whole text (lines each followed by CR LF) is cut to "......" + its last
// MaxChars - 6 characters (code points) whenever it grows longer. A line
// costs its own length, also at the cap.
class TMemoryLogAppender : public TLogAppender {
 public:
  TMemoryLogAppender() = default;
  explicit TMemoryLogAppender(int32_t maxChars) : FMaxChars(maxChars) {}
  void Append(std::string_view text) override;
  // Every line followed by CR LF.
  std::string GetText() const;
  std::vector<std::string> Lines() const;
  void Clear();
  int32_t MaxChars() const { return FMaxChars; }
  void SetMaxChars(int32_t maxChars) { FMaxChars = maxChars; }

 private:
  // The text is "......" (once cut) + FText from FStart on.
  std::string FText;        // lines, each followed by CR LF
  size_t FStart = 0;
  size_t FTextChars = 0;    // code points from FStart on
  bool FCut = false;
  int32_t FMaxChars = 0;
};

// A named logger; it does not own its appenders. Remove an appender before
// freeing it.
class TLogger : public TObject {
 public:
  void AddAppender(TLogAppender* appender);
  void RemoveAppender(TLogAppender* appender);
  void Log(TLogLevel level, std::string_view text);
  void Debug(std::string_view text) { Log(LOG_LEVEL_DEBUG, text); }
  void Info(std::string_view text) { Log(LOG_LEVEL_INFO, text); }
  void Error(std::string_view text) { Log(LOG_LEVEL_ERROR, text); }
  // An error that is an outcome of the user's data or of one item of a run
  // (a refused row, a missing file, a refused logon): logged at error level,
  // but not taken for a program fault by appenders that want faults only.
  void DataError(std::string_view text) { Log(LOG_LEVEL_ERROR, text, true); }
  const std::vector<TLogAppender*>& Appenders() const { return FAppenders; }

 private:
  void Log(TLogLevel level, std::string_view text, bool dataError);

  std::vector<TLogAppender*> FAppenders;
};

// The process-wide registry of loggers. It is created on first use together
// with the debug memory log of "Global" (TDebugHelper); loggers live until
// the process ends.
class TLog {
 public:
  // Names match without regard to letter case; a new name gets a new logger.
  static TLogger& GetLogger(std::string_view name);
  static TLogger& GetGlobalLogger() { return GetLogger("Global"); }
};
