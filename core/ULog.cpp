#include "core/ULog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "core/UDateTimeUtil.h"
#include "core/UDebugHelper.h"
#include "core/UFileUtil.h"
#include "core/USysUtils.h"

std::string_view LogLevelLabel(TLogLevel level) {
  switch (level) {
    case LOG_LEVEL_INFO: return "[info]";
    case LOG_LEVEL_WARN: return "[warn]";
    case LOG_LEVEL_ERROR: return "[error]";
    case LOG_LEVEL_FATAL: return "[fatal]";
    default: return "[debug]";
  }
}

namespace {
std::mutex& LogFileMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Loggers, their appender lists and the memory appenders are used from the
// window thread and from the workers that run imports and logons.
std::recursive_mutex& LogMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}
using TLogLock = std::lock_guard<std::recursive_mutex>;

// Noted under LogFileMutex; never freed (lines may be logged at exit).
std::map<std::string, TLogFileFault, std::less<>>& LogFileFaults() {
  static auto* faults = new std::map<std::string, TLogFileFault, std::less<>>;
  return *faults;
}

// Appends the bytes; 0 or the system's error. A write that fails half-way
// is taken back, so that no part line stays in the file.
int AppendWhole(const std::string& name, std::string_view bytes) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  struct stat st {};
  const off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  int error = 0;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += size_t(n);
  }
  if (error != 0 && before >= 0 && ::ftruncate(fd, before) != 0) {
    // Left as it is: the file's end may hold a part line.
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// The line as the file holds it: "[time] " + text + CR LF.
std::string LogLine(std::string_view text) {
  // A value quoted whole in a line (a failed row's) is cut to what a reader
  // of the log can take in.
  std::string cut;
  if (text.size() > LogLineBytes) [[unlikely]] {
    cut = CutLongText(text, LogLineBytes);
    text = cut;
  }
  std::string line;
  line.reserve(text.size() + 32);
  line += '[';
  line += FormatLogTimestamp(Now());
  line += "] ";
  line += text;
  line += "\r\n";
  return line;
}
}  // namespace

bool AppendLogFileNoting(std::string_view fileName, std::string_view text) {
  if (fileName.empty()) return true;
  const std::string line = LogLine(text);
  std::lock_guard<std::mutex> lock(LogFileMutex());
  const int error = AppendWhole(std::string(fileName), line);
  if (error == 0) return true;
  auto it = LogFileFaults().find(fileName);
  if (it == LogFileFaults().end()) it = LogFileFaults().emplace(std::string(fileName), TLogFileFault{}).first;
  if (it->second.Reason.empty()) it->second.Reason = SysErrorMessage(error);
  ++it->second.LostLines;
  return false;
}

TLogFileFault LogFileFault(std::string_view fileName) {
  std::lock_guard<std::mutex> lock(LogFileMutex());
  const auto it = LogFileFaults().find(fileName);
  return it == LogFileFaults().end() ? TLogFileFault{} : it->second;
}

void ClearLogFileFault(std::string_view fileName) {
  std::lock_guard<std::mutex> lock(LogFileMutex());
  const auto it = LogFileFaults().find(fileName);
  if (it != LogFileFaults().end()) LogFileFaults().erase(it);
}

std::string LogFileWriteProblem(std::string_view fileName) {
  if (fileName.empty()) return std::string();
  const std::string name(fileName);
  struct stat st {};
  const bool existed = ::stat(name.c_str(), &st) == 0;
  const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return SysErrorMessage(errno);
  // Room for a few lines; root may write into the blocks kept for it.
  constexpr uint64_t kRoom = 4096;
  struct statvfs fs {};
  int error = 0;
  if (::fstatvfs(fd, &fs) == 0) {
    const uint64_t blocks = ::geteuid() == 0 ? fs.f_bfree : fs.f_bavail;
    if (blocks * uint64_t(fs.f_frsize) < kRoom) error = ENOSPC;
  }
  ::close(fd);
  if (!existed) ::unlink(name.c_str());
  return error == 0 ? std::string() : SysErrorMessage(error);
}

void AppendLogFile(std::string_view fileName, std::string_view text) {
  if (fileName.empty()) return;
  const std::string line = LogLine(text);
  std::lock_guard<std::mutex> lock(LogFileMutex());
  AppendFileBytes(fileName, line);
}

void TFileLogAppender::Append(std::string_view text) {
  if (!FFileName.empty()) AppendLogFileNoting(FFileName, text);
}

void TMemoryLogAppender::Append(std::string_view text) {
  TLogLock lock(LogMutex());
  size_t before = FText.size();
  FText += FormatLogTimestamp(Now());
  FText += '\t';
  FText += text;
  FText += "\r\n";
  FTextChars += Utf8Length(std::string_view(FText).substr(before));
  if (FMaxChars <= 0 || (FCut ? 6 : 0) + FTextChars <= size_t(FMaxChars)) return;
  size_t keep = FMaxChars > 6 ? size_t(FMaxChars) - 6 : 0;
  // Skip the oldest code points beyond what is kept.
  size_t drop = FTextChars - keep;
  size_t pos = FStart;
  while (drop > 0 && pos < FText.size()) {
    ++pos;
    while (pos < FText.size() && (static_cast<unsigned char>(FText[pos]) & 0xC0) == 0x80) ++pos;
    --drop;
  }
  FStart = pos;
  FTextChars = keep;
  FCut = true;
  // The dropped head is freed once it outweighs the kept text.
  if (FStart > 65536 && FStart > FText.size() / 2) {
    FText.erase(0, FStart);
    FStart = 0;
  }
}

std::string TMemoryLogAppender::GetText() const {
  TLogLock lock(LogMutex());
  std::string text;
  text.reserve(FText.size() - FStart + 6);
  if (FCut) text = "......";
  text.append(FText, FStart, std::string::npos);
  return text;
}

std::vector<std::string> TMemoryLogAppender::Lines() const {
  std::string text = GetText();
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t e = text.find("\r\n", pos);
    if (e == std::string::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, e - pos));
    pos = e + 2;
  }
  return lines;
}

void TMemoryLogAppender::Clear() {
  TLogLock lock(LogMutex());
  FText.clear();
  FStart = 0;
  FTextChars = 0;
  FCut = false;
}

void TLogger::AddAppender(TLogAppender* appender) {
  TLogLock lock(LogMutex());
  if (appender) FAppenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  TLogLock lock(LogMutex());
  auto it = std::find(FAppenders.begin(), FAppenders.end(), appender);
  if (it != FAppenders.end()) FAppenders.erase(it);
}

void TLogger::Log(TLogLevel level, std::string_view text) { Log(level, text, false); }

void TLogger::Log(TLogLevel level, std::string_view text, bool dataError) {
  TLogLock lock(LogMutex());
  if (FAppenders.empty()) return;
  // Cut with room for the label, so that the file's writer does not cut the
  // labelled line a second time around a mark of its own.
  constexpr size_t kLabelRoom = 16;
  std::string cut;
  if (text.size() > LogLineBytes - kLabelRoom) [[unlikely]] {
    cut = CutLongText(text, LogLineBytes - kLabelRoom);
    text = cut;
  }
  std::string labelled;
  bool built = false;
  // Copy: an appender may remove itself or another while being called.
  std::vector<TLogAppender*> appenders = FAppenders;
  for (TLogAppender* appender : appenders) {
    if (level < appender->Threshold() || (dataError && appender->FaultsOnly())) continue;
    if (std::find(FAppenders.begin(), FAppenders.end(), appender) == FAppenders.end()) continue;
    if (!built) {
      labelled.reserve(text.size() + 9);
      labelled += LogLevelLabel(level);
      labelled += '\t';
      labelled += text;
      built = true;
    }
    appender->Append(labelled);
  }
}

// The registry and the debug memory log are created together on first use
// and never freed: messages logged from other static objects' destructors at
// process exit stay safe.
struct TLogState {
  std::recursive_mutex Mutex;
  std::vector<std::pair<std::string, std::unique_ptr<TLogger>>> Loggers;
  TMemoryLogAppender DebugLog{TDebugHelper::DebugLogMaxChars};
  TLogState() {
    DebugLog.SetDebugThreshold();
    Add("Global").AddAppender(&DebugLog);
  }
  TLogger& Add(std::string_view name) {
    Loggers.emplace_back(std::string(name), std::make_unique<TLogger>());
    return *Loggers.back().second;
  }
};

static TLogState& LogState() {
  static TLogState* state = new TLogState;
  return *state;
}

TLogger& TLog::GetLogger(std::string_view name) {
  TLogState& state = LogState();
  std::lock_guard<std::recursive_mutex> lock(state.Mutex);
  for (auto& [loggerName, logger] : state.Loggers)
    if (SameText(loggerName, name)) return *logger;
  return state.Add(name);
}

TMemoryLogAppender& TDebugHelper::DebugLog() { return LogState().DebugLog; }
