/*
 * Translates a task's schedule between its fields, a cron expression and words, and a script path
 * to and from its quoted shell command. CheckFields belongs before CronExpression, which writes
 * the fields without testing them. FromCronExpression reads an expression back by its shape and
 * refuses what the fields cannot hold; WordsOf builds on it and falls back to the expression
 * itself.
 */
#include "ui/shell/model/UTaskSchedule.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "core/UBatchOptions.h"
#include "core/UFileUtil.h"

namespace {

constexpr std::array<const char*, 7> kDayNames = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

std::string At(const TTaskSchedule& s) { return " at " + TwoDigits(s.Hour) + ":" + TwoDigits(s.Minute); }

// Splits at runs of blanks and tabs, so no field is empty. The views point into the caller's text,
// which must outlive them.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t p = 0;
  while (p < text.size()) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    size_t s = p;
    while (p < text.size() && text[p] != ' ' && text[p] != '\t') ++p;
    if (p > s) fields.push_back(text.substr(s, p - s));
  }
  return fields;
}

// A whole decimal number in [low, high].
std::optional<int> Number(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so "5x" fails on end; "-1" parses
  // but falls below low, and an overflow sets ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value < low || value > high)
    return std::nullopt;
  return value;
}

}  // namespace

// Cron puts the minute first, so 02:30 becomes "30 2". A weekly schedule without days would lack
// its fifth field, which is why CheckFields refuses it.
std::string TTaskSchedule::CronExpression() const {
  const std::string time = std::to_string(Minute) + " " + std::to_string(Hour);
  switch (Kind) {
    case TScheduleKind::Daily: return time + " * * *";
    case TScheduleKind::Weekly: {
      std::string days;
      // Days 0x22 has bits 1 and 5 set and gives "1,5".
      for (int d = 0; d < 7; ++d)
        if (Days & (1u << d)) days += (days.empty() ? "" : ",") + std::to_string(d);
      return time + " * * " + days;
    }
    case TScheduleKind::Monthly: return time + " " + std::to_string(DayOfMonth) + " * *";
    // Cron counts the step from the start of each hour: an interval of 25 runs at minutes 0, 25
    // and 50, then at 0 again.
    case TScheduleKind::EveryMinutes: return "*/" + std::to_string(Interval) + " * * * *";
    // The step starts anew at midnight: an interval of 5 runs at 0, 5, 10, 15 and 20 o'clock, then
    // at 0.
    case TScheduleKind::EveryHours: return "0 */" + std::to_string(Interval) + " * * *";
    case TScheduleKind::AtStartup: return "@reboot";
  }
  return std::string();
}

std::string TTaskSchedule::Words() const {
  switch (Kind) {
    case TScheduleKind::Daily: return "Daily" + At(*this);
    case TScheduleKind::Weekly: {
      std::string days;
      for (int d = 0; d < 7; ++d)
        if (Days & (1u << d)) days += (days.empty() ? "" : ", ") + std::string(kDayNames[size_t(d)]);
      return "Weekly on " + days + At(*this);
    }
    case TScheduleKind::Monthly: return "Monthly on day " + std::to_string(DayOfMonth) + At(*this);
    case TScheduleKind::EveryMinutes:
      return Interval == 1 ? "Every minute" : "Every " + std::to_string(Interval) + " minutes";
    case TScheduleKind::EveryHours:
      return Interval == 1 ? "Every hour" : "Every " + std::to_string(Interval) + " hours";
    case TScheduleKind::AtStartup: return "At start-up";
  }
  return std::string();
}

// Tests just the fields that Kind uses, so a leftover value of another kind does no harm.
std::string TTaskSchedule::CheckFields() const {
  const bool timed = Kind == TScheduleKind::Daily || Kind == TScheduleKind::Weekly || Kind == TScheduleKind::Monthly;
  if (timed && (Hour < 0 || Hour > 23 || Minute < 0 || Minute > 59)) return "Please enter a time from 00:00 to 23:59.";
  // The mask drops bits above Saturday, which CronExpression does not write either.
  if (Kind == TScheduleKind::Weekly && (Days & 0x7Fu) == 0) return "Please choose at least one day of the week.";
  if (Kind == TScheduleKind::Monthly && (DayOfMonth < 1 || DayOfMonth > 31))
    return "Please enter a day of the month from 1 to 31.";
  if (Kind == TScheduleKind::EveryMinutes && (Interval < 1 || Interval > 59))
    return "Please enter a number of minutes from 1 to 59.";
  if (Kind == TScheduleKind::EveryHours && (Interval < 1 || Interval > 23))
    return "Please enter a number of hours from 1 to 23.";
  return std::string();
}

std::optional<TTaskSchedule> TTaskSchedule::FromCronExpression(std::string_view expression) {
  const std::vector<std::string_view> f = Fields(expression);
  TTaskSchedule s;
  if (f.size() == 1 && f[0] == "@reboot") {
    s.Kind = TScheduleKind::AtStartup;
    return s;
  }
  if (f.size() != 5) return std::nullopt;
  auto every = [](std::string_view field, int high) -> std::optional<int> {
    if (field.substr(0, 2) != "*/") return std::nullopt;
    return Number(field.substr(2), 1, high);
  };
  if (auto n = every(f[0], 59); n && f[1] == "*" && f[2] == "*" && f[3] == "*" && f[4] == "*") {
    s.Kind = TScheduleKind::EveryMinutes;
    s.Interval = *n;
    return s;
  }
  if (auto n = every(f[1], 23); n && f[0] == "0" && f[2] == "*" && f[3] == "*" && f[4] == "*") {
    s.Kind = TScheduleKind::EveryHours;
    s.Interval = *n;
    return s;
  }
  auto minute = Number(f[0], 0, 59);
  auto hour = Number(f[1], 0, 23);
  if (!minute || !hour || f[3] != "*") return std::nullopt;
  s.Minute = *minute;
  s.Hour = *hour;
  // Kind is still the default here, which is Daily.
  if (f[2] == "*" && f[4] == "*") return s;
  if (f[4] == "*") {
    auto day = Number(f[2], 1, 31);
    if (!day) return std::nullopt;
    s.Kind = TScheduleKind::Monthly;
    s.DayOfMonth = *day;
    return s;
  }
  // With both a day of the month and weekdays given, cron runs on either; the fields hold one of
  // the two, so this is refused.
  if (f[2] != "*") return std::nullopt;
  s.Kind = TScheduleKind::Weekly;
  std::string_view days = f[4];
  while (!days.empty()) {
    const size_t comma = days.find(',');
    // Without a comma, substr takes all that is left. An empty item, as in "1,,5", is no number
    // and refuses the expression.
    auto day = Number(days.substr(0, comma), 0, 7);
    if (!day) return std::nullopt;
    // Cron takes both 0 and 7 for Sunday, and 7 % 7 is 0. Repeated days set the same bit, so
    // "1,5,1" gives 0x22.
    s.Days |= 1u << (*day % 7);
    days = comma == std::string_view::npos ? std::string_view() : days.substr(comma + 1);
  }
  return s;
}

std::string TTaskSchedule::WordsOf(std::string_view expression) {
  if (auto s = FromCronExpression(expression)) return s->Words();
  return std::string(expression);
}

std::string TaskCommandOf(const std::string& script) { return TBatchOptions::ShellQuote(script); }

std::string TaskScriptOf(std::string_view command) {
  // Undoes ShellQuote: one single-quoted word with '\'' for each quote.
  if (command.size() < 2 || command.front() != '\'' || command.back() != '\'') return std::string(command);
  std::string script;
  for (size_t i = 1; i + 1 < command.size(); ++i) {
    if (command[i] != '\'') {
      script.push_back(command[i]);
      continue;
    }
    // A quote inside must begin the four characters ShellQuote writes for one; otherwise, as in
    // 'a' 'b', the command is not a single quoted word and is returned whole.
    if (command.substr(i, 4) != "'\\''") return std::string(command);
    script.push_back('\'');
    // With the loop's own step this passes all four characters.
    i += 3;
  }
  return script;
}

std::string ProposedTaskName(std::string_view script) {
  return ChangeFileExt(ExtractFileName(std::string(script)), "");
}
