#include "core/ULog.h"

#include <algorithm>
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
// Lines are logged from more than one thread (a query tab's run logs its
// commands): one line at a time passes the loggers and the memory log.
std::recursive_mutex& LogLineMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}
}  // namespace

void AppendLogFile(std::string_view fileName, std::string_view text) {
  if (fileName.empty()) return;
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
  std::lock_guard<std::mutex> lock(LogFileMutex());
  AppendFileBytes(fileName, line);
}

void TFileLogAppender::Append(std::string_view text) {
  if (!FFileName.empty()) AppendLogFile(FFileName, text);
}

void TMemoryLogAppender::Append(std::string_view text) {
  std::lock_guard<std::recursive_mutex> lock(LogLineMutex());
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
  std::lock_guard<std::recursive_mutex> lock(LogLineMutex());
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
  std::lock_guard<std::recursive_mutex> lock(LogLineMutex());
  FText.clear();
  FStart = 0;
  FTextChars = 0;
  FCut = false;
}

void TLogger::AddAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> lock(LogLineMutex());
  if (appender) FAppenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  std::lock_guard<std::recursive_mutex> lock(LogLineMutex());
  auto it = std::find(FAppenders.begin(), FAppenders.end(), appender);
  if (it != FAppenders.end()) FAppenders.erase(it);
}

void TLogger::Log(TLogLevel level, std::string_view text) { Log(level, text, false); }

void TLogger::Log(TLogLevel level, std::string_view text, bool dataError) {
  std::lock_guard<std::recursive_mutex> lock(LogLineMutex());
  if (FAppenders.empty()) return;
  std::string cut;
  if (text.size() > LogLineBytes) [[unlikely]] {
    cut = CutLongText(text, LogLineBytes);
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
