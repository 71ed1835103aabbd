#pragma once
// The scheduled tasks of this program kept in the user's crontab. The table is
// read with "crontab -l" and written whole with "crontab -" (both started
// without a shell); the text before each write is kept in a backup file.
//
// A task is two lines:
//   # Brindlecast task: <name>
//   <schedule> <command>
// and a task that is switched off has its second line commented out with "#".
// Every "%" of the command is written "\%" (cron would read a bare "%" as the
// end of the command). Every other line of the table - other programs'
// entries, variables, comments, blank lines - is kept byte for byte and in
// its place.
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"

BRINDLECAST_DECLARE_EXCEPTION(ECronTableError, Exception);

struct TCronTask {
  std::string Name;
  std::string Schedule;  // five fields ("30 2 * * *") or a word ("@reboot")
  std::string Command;   // as the shell gets it ("\%" of the line read as "%")
  bool Enabled = true;

  bool operator==(const TCronTask&) const = default;
};

class TCronTable {
 public:
  static constexpr const char* Marker = "# Brindlecast task: ";
  static constexpr const char* MissingProgramText = "Scheduling needs the crontab program, which was not found.";

  // backupFile: where the table's text goes before each write.
  explicit TCronTable(std::string backupFile) : FBackupFile(std::move(backupFile)) {}

  // The table through the program; empty when the user has none. Raises
  // ECronTableError with MissingProgramText, or with the program's message
  // and exit status.
  std::string ReadText() const;
  // Keeps the current text as the backup, then installs `text`. A failure
  // raises ECronTableError and leaves the table as it was.
  void WriteText(const std::string& text, const std::string& previousText) const;

  std::vector<TCronTask> Tasks() const { return ParseTasks(ReadText()); }
  // Each reads the table, changes our lines and writes it back. A name that
  // is already taken (Add, Replace to another name) or missing raises
  // ECronTableError, writing nothing.
  void Add(const TCronTask& task) const;
  void Replace(const std::string& name, const TCronTask& task) const;
  void SetEnabled(const std::string& name, bool enabled) const;
  void Remove(const std::string& name) const;

  // The text operations behind them.
  static std::vector<TCronTask> ParseTasks(std::string_view text);
  static std::string TaskLines(const TCronTask& task);  // both lines, each ended by LF
  static std::string WithTask(std::string_view text, const TCronTask& task);
  static std::string WithTaskReplaced(std::string_view text, const std::string& name, const TCronTask& task);
  static std::string WithTaskEnabled(std::string_view text, const std::string& name, bool enabled);
  static std::string WithoutTask(std::string_view text, const std::string& name);
  // Raises ECronTableError when the task cannot be written as two lines.
  static void CheckTask(const TCronTask& task);

  const std::string& BackupFile() const { return FBackupFile; }

 private:
  std::string FBackupFile;
};
