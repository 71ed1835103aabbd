#pragma once
// When a scheduled task runs, as the schedule editor offers it, and its cron
// form: daily, weekly on chosen days, monthly on a day (each at a time),
// every N minutes, every N hours, or at start-up.
#include <optional>
#include <string>
#include <string_view>

enum class TScheduleKind { Daily, Weekly, Monthly, EveryMinutes, EveryHours, AtStartup };

struct TTaskSchedule {
  TScheduleKind Kind = TScheduleKind::Daily;
  int Hour = 0;
  int Minute = 0;
  unsigned Days = 0;   // weekly: bit d for day d, 0 Sunday .. 6 Saturday
  int DayOfMonth = 1;  // monthly, 1..31
  int Interval = 1;    // every N minutes (1..59) or hours (1..23)

  bool operator==(const TTaskSchedule&) const = default;

  // The cron expression ("30 2 * * *", "0 6 * * 1,5", "@reboot", ...).
  std::string CronExpression() const;
  // "Daily at 02:30", "Weekly on Monday, Friday at 06:00", "Every 15 minutes", ...
  std::string Words() const;
  // Empty when the fields can be written; else the first problem.
  std::string CheckFields() const;
  // The choices behind an expression this editor writes; nothing for any
  // other expression.
  static std::optional<TTaskSchedule> FromCronExpression(std::string_view expression);
  // The words of an expression, or the expression itself when it is not one
  // of the editor's.
  static std::string WordsOf(std::string_view expression);
};

// The command of a task: the script's path, single-quoted for the shell.
std::string TaskCommandOf(const std::string& script);
// The script of such a command; any other command as it stands.
std::string TaskScriptOf(std::string_view command);
// The task name proposed for a script: its file name without extension.
std::string ProposedTaskName(std::string_view script);
