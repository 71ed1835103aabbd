/*
 * Edits the scheduled tasks held in the user's crontab text. A change reads the whole table with
 * crontab -l, splits it into lines, finds the pairs of marker and schedule line, alters only the
 * pair concerned and joins the text again. WriteText then stores the previous text in the backup
 * file before it runs crontab - with the new one. The text operations start no program and touch
 * no file, so an error they raise comes before anything is written.
 */
#include "platform/UCronTable.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/UProcess.h"

namespace {

// The table as lines without their LF; `Ended` when the last one had one.
struct TLines {
  std::vector<std::string> Items;
  bool Ended = true;
};

// An LF ends a line rather than starting a new one: "a\n" gives one item, "a\n\n" gives "a" and an
// empty item. Empty text gives no items and leaves Ended true.
TLines SplitLines(std::string_view text) {
  TLines lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      lines.Items.emplace_back(text.substr(start));
      lines.Ended = false;
      break;
    }
    lines.Items.emplace_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  return lines;
}

// Exact inverse of SplitLines: the last line gets its LF only when it had one, so untouched lines
// come back byte for byte.
std::string JoinLines(const TLines& lines) {
  std::string text;
  for (size_t i = 0; i < lines.Items.size(); ++i) {
    text += lines.Items[i];
    if (i + 1 < lines.Items.size() || lines.Ended) text += '\n';
  }
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The schedule and command of a schedule line (without its "#"), or nothing
// when the line is not one.
std::optional<std::pair<std::string, std::string>> SplitScheduleLine(std::string_view line) {
  size_t p = 0;
  auto skipBlanks = [&] {
    while (p < line.size() && IsBlank(line[p])) ++p;
  };
  // Answers an empty view at the end of the line, which is how a missing field is noticed.
  auto word = [&] {
    size_t s = p;
    while (p < line.size() && !IsBlank(line[p])) ++p;
    return line.substr(s, p - s);
  };
  skipBlanks();
  const size_t scheduleStart = p;
  const int fields = (p < line.size() && line[p] == '@') ? 1 : 5;
  for (int i = 0; i < fields; ++i) {
    if (i) skipBlanks();
    if (word().empty()) return std::nullopt;
  }
  const std::string schedule(line.substr(scheduleStart, p - scheduleStart));
  skipBlanks();
  std::string command;
  for (size_t i = p; i < line.size(); ++i) {
    // Drops only a backslash that stands right before "%"; the next round adds the "%" itself. So
    // "date +\%F" reads as "date +%F", and other backslashes stay.
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%') continue;
    command.push_back(line[i]);
  }
  if (command.empty()) return std::nullopt;
  return std::make_pair(schedule, command);
}

// Where a task starts (its marker line) in the lines; npos when absent.
struct TFoundTask {
  size_t Line;
  TCronTask Task;
};

std::vector<TFoundTask> FindTasks(const TLines& lines) {
  std::vector<TFoundTask> found;
  const std::string_view marker = TCronTable::Marker;
  // A marker on the last line has no schedule line after it and is no task.
  for (size_t i = 0; i + 1 < lines.Items.size(); ++i) {
    const std::string& line = lines.Items[i];
    if (line.compare(0, marker.size(), marker) != 0) continue;
    std::string_view next = lines.Items[i + 1];
    TCronTask task;
    task.Name = line.substr(marker.size());
    task.Enabled = next.empty() || next.front() != '#';
    // Takes off the one "#" that ScheduleLine puts before a task that is switched off.
    if (!task.Enabled) next.remove_prefix(1);
    auto parts = SplitScheduleLine(next);
    if (!parts || task.Name.empty()) continue;  // not ours: kept as it is
    task.Schedule = parts->first;
    task.Command = parts->second;
    found.push_back({i, std::move(task)});
    // Steps over the schedule line just used. A rejected pair does not get here, so its second
    // line is still tried as a marker.
    ++i;
  }
  return found;
}

// The pointer is into the caller's vector, which must outlive it. With duplicate names the first
// one wins.
const TFoundTask* FindTask(const std::vector<TFoundTask>& tasks, const std::string& name) {
  for (const TFoundTask& t : tasks)
    if (t.Task.Name == name) return &t;
  return nullptr;
}

// Reverses SplitScheduleLine: a switched off task with schedule "0 5 * * *" and command "date +%F"
// becomes "#0 5 * * * date +\%F".
std::string ScheduleLine(const TCronTask& task) {
  std::string line = task.Enabled ? "" : "#";
  line += task.Schedule + " ";
  for (char c : task.Command) {
    if (c == '%') line += "\\%";
    else line.push_back(c);
  }
  return line;
}

[[noreturn]] void RaiseNoTask(const std::string& name) {
  throw ECronTableError("There is no scheduled task named \"" + name + "\".");
}

[[noreturn]] void RaiseProgramFailure(const std::string& what, const TProgramRun& run) {
  if (run.SpawnError == ENOENT) throw ECronTableError(TCronTable::MissingProgramText);
  if (run.SpawnError)
    throw ECronTableError("Cannot start \"" + what + "\": " + std::strerror(run.SpawnError) + ".");
  std::string message = run.Err.empty() ? run.Out : run.Err;
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  throw ECronTableError("\"" + what + "\" failed with exit status " + std::to_string(run.ExitStatus) +
                        (message.empty() ? "." : ": " + message));
}

// Writes beside the target and renames over it, so a failed write leaves the earlier backup in
// place.
void WriteBackup(const std::string& file, const std::string& text) {
  const std::string temp = file + ".tmp";
  FILE* f = std::fopen(temp.c_str(), "wb");
  bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved at once, because the fclose below may change errno.
  int error = errno;
  // fclose flushes buffered bytes, so its failure counts as a failed write; the error of an
  // earlier failure is kept.
  if (f && std::fclose(f) != 0 && ok) ok = false, error = errno;
  if (ok && std::rename(temp.c_str(), file.c_str()) != 0) ok = false, error = errno;
  if (!ok) {
    ::unlink(temp.c_str());
    throw ECronTableError("Cannot write \"" + file + "\": " + std::strerror(error) + ".");
  }
}

}  // namespace

void TCronTable::CheckTask(const TCronTask& task) {
  auto hasLineBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
  if (task.Name.empty() || task.Name.find_first_not_of(" \t") == std::string::npos)
    throw ECronTableError("A scheduled task needs a name.");
  if (hasLineBreak(task.Name) || hasLineBreak(task.Schedule) || hasLineBreak(task.Command))
    throw ECronTableError("The task \"" + task.Name + "\" cannot hold a line break.");
  // Parses the line as it would be read back. The schedule "30 2 * *" with command "ls -l" would
  // read as "30 2 * * ls", which differs and is refused; so is a schedule with blanks around it.
  const auto parts = SplitScheduleLine(task.Schedule + " " + task.Command);
  if (!parts || parts->first != task.Schedule)
    throw ECronTableError("The task \"" + task.Name + "\" has no valid schedule \"" + task.Schedule +
                          "\" or no command.");
}

std::vector<TCronTask> TCronTable::ParseTasks(std::string_view text) {
  std::vector<TCronTask> tasks;
  for (TFoundTask& f : FindTasks(SplitLines(text))) tasks.push_back(std::move(f.Task));
  return tasks;
}

std::string TCronTable::TaskLines(const TCronTask& task) {
  return Marker + task.Name + "\n" + ScheduleLine(task) + "\n";
}

std::string TCronTable::WithTask(std::string_view text, const TCronTask& task) {
  CheckTask(task);
  if (FindTask(FindTasks(SplitLines(text)), task.Name))
    throw ECronTableError("A task named \"" + task.Name + "\" already exists.");
  std::string out(text);
  // Without this LF the marker would run on from an unfinished last line and not be found again.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + TaskLines(task);
}

std::string TCronTable::WithTaskReplaced(std::string_view text, const std::string& name, const TCronTask& task) {
  CheckTask(task);
  TLines lines = SplitLines(text);
  const auto tasks = FindTasks(lines);
  const TFoundTask* found = FindTask(tasks, name);
  if (!found) RaiseNoTask(name);
  // Keeping the same name is allowed; only taking another task's name is refused.
  if (task.Name != name && FindTask(tasks, task.Name))
    throw ECronTableError("A task named \"" + task.Name + "\" already exists.");
  lines.Items[found->Line] = Marker + task.Name;
  lines.Items[found->Line + 1] = ScheduleLine(task);
  return JoinLines(lines);
}

std::string TCronTable::WithTaskEnabled(std::string_view text, const std::string& name, bool enabled) {
  TLines lines = SplitLines(text);
  const auto tasks = FindTasks(lines);
  const TFoundTask* found = FindTask(tasks, name);
  if (!found) RaiseNoTask(name);
  TCronTask task = found->Task;
  task.Enabled = enabled;
  // The line is rebuilt from its parsed parts, so the blanks between schedule and command become
  // one space. The marker line stays.
  lines.Items[found->Line + 1] = ScheduleLine(task);
  return JoinLines(lines);
}

std::string TCronTable::WithoutTask(std::string_view text, const std::string& name) {
  TLines lines = SplitLines(text);
  const auto tasks = FindTasks(lines);
  const TFoundTask* found = FindTask(tasks, name);
  if (!found) RaiseNoTask(name);
  // Worked out before the erase changes the size: with five lines and the marker at index 3, 3 + 2
  // == 5 means the pair ends the table.
  const bool last = found->Line + 2 == lines.Items.size();
  lines.Items.erase(lines.Items.begin() + long(found->Line), lines.Items.begin() + long(found->Line) + 2);
  // The line before now ends the table: it keeps its LF.
  if (last) lines.Ended = true;
  return JoinLines(lines);
}

std::string TCronTable::ReadText() const {
  const TProgramRun run = RunProgram({"crontab", "-l"});
  if (run.SpawnError == 0 && run.ExitStatus == 0) return run.Out;
  // "no crontab for <user>": the user has no table yet.
  if (run.SpawnError == 0 && run.ExitStatus == 1 && run.Err.find("no crontab for") != std::string::npos)
    return std::string();
  // Any other failure must raise: taken for an empty table, it would let the next write replace
  // the user's real entries.
  RaiseProgramFailure("crontab -l", run);
}

void TCronTable::WriteText(const std::string& text, const std::string& previousText) const {
  // Comes first, so that when the backup cannot be written this raises and the table is not
  // touched.
  WriteBackup(FBackupFile, previousText);
  const TProgramRun run = RunProgram({"crontab", "-"}, text);
  if (run.SpawnError != 0 || run.ExitStatus != 0) RaiseProgramFailure("crontab -", run);
}

void TCronTable::Add(const TCronTask& task) const {
  const std::string text = ReadText();
  // The new text is complete before WriteText starts, so a refused task leaves both table and
  // backup alone.
  WriteText(WithTask(text, task), text);
}

void TCronTable::Replace(const std::string& name, const TCronTask& task) const {
  const std::string text = ReadText();
  WriteText(WithTaskReplaced(text, name, task), text);
}

void TCronTable::SetEnabled(const std::string& name, bool enabled) const {
  const std::string text = ReadText();
  // Writes even when the task is already in the wanted state, which also renews the backup.
  WriteText(WithTaskEnabled(text, name, enabled), text);
}

void TCronTable::Remove(const std::string& name) const {
  const std::string text = ReadText();
  // The backup still holds the removed task's two lines, until the next write replaces it.
  WriteText(WithoutTask(text, name), text);
}
