#include "core/UConvertSessionExecutor.h"

#include "core/UApp.h"
#include "core/UConvertSession.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UExceptionStat.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/URunStop.h"
#include "core/USysUtils.h"
#include "core/USystemUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <mutex>

namespace {

std::mutex GGUIModeLock;
std::function<bool()>& GUIModeQuery() {
  static std::function<bool()> query;
  return query;
}

// Creates or empties the file; empty on success, else the reason.
std::string EmptyFile(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return FileCreateErrorMessage(fileName, errno);
  }
  ::close(fd);
  return std::string();
}

}  // namespace

TConvertSessionExecutor::TConvertSessionExecutor() : FConverter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetGUIModeQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> guard(GGUIModeLock);
  GUIModeQuery() = std::move(query);
}

bool TConvertSessionExecutor::IsGUIMode() {
  std::function<bool()> query;
  {
    std::lock_guard<std::mutex> guard(GGUIModeLock);
    query = GUIModeQuery();
  }
  return query ? query() : TApp::IsGUI();
}

void TConvertSessionExecutor::SetSession(TTaskSession* session) {
  auto* convertSession = dynamic_cast<TConvertSession*>(session);
  if (session && !convertSession) throw EInvalidCast("Invalid class typecast");
  TSessionExecutor::SetSession(session);
  FConvertSession = convertSession;
  FConverter->SetConvertItem(convertSession ? convertSession->ConvertItem() : nullptr);
}

void TConvertSessionExecutor::Output(std::string_view text) {
  if (FOutputer) FOutputer->Output(text);
}

void TConvertSessionExecutor::OutputLine(const std::string& text) {
  Output(text);
  TLog::GetGlobalLogger().Debug(text);
}

void TConvertSessionExecutor::DumpSession() {
  if (!FConvertSession) return;
  TLogger& log = TLog::GetGlobalLogger();
  const std::string path = GetAppDataDir("Brindlecast") + "recent." + FConvertSession->FileExt();
  const std::string failure = EmptyFile(path);
  if (!failure.empty()) {
    log.Debug("Cannot create template session file \"" + path + "\": " + failure);
    return;
  }
  try {
    FConvertSession->SaveModels(path);
    log.Debug(ReadTextFile(path));
  } catch (const std::exception& e) {
    log.Debug("Cannot dump session file: " + std::string(e.what()));
  }
}

bool TConvertSessionExecutor::Execute() {
  if (IsGUIMode()) DumpSession();
  FLogRefused = false;
  const std::string logFile = FOutputer ? FOutputer->LogFile() : std::string();
  // A log that cannot take a line is found before anything is dropped or
  // replaced; one that fills later costs the run nothing but lines of it.
  if (const std::string problem = LogFileWriteProblem(logFile); !problem.empty()) {
    FLogRefused = true;
    Output("The log file \"" + logFile + "\" can not be written: " + problem + ". Nothing was imported.");
    return false;
  }
  const int64_t lostBefore = LogFileFault(logFile).LostLines;
  const bool result = ExecuteItems();
  if (const TLogFileFault fault = LogFileFault(logFile); fault.LostLines > lostBefore)
    Output("The log file \"" + logFile + "\" lacks " + IntToStr(fault.LostLines - lostBefore) +
           " lines of this run: writing it failed (" + fault.Reason + ").");
  return result;
}

bool TConvertSessionExecutor::ExecuteItems() {
  bool result = false;
  // The report at the run's end tells this run's program faults: what was
  // logged before it (and has been written to the fault log already) is
  // not the run's.
  TExceptionStat::ClearErrors();
  try {
    if (!FConvertSession) throw Exception("TConvertSessionExecutor.Execute: no session");
    FItemCount = FConvertSession->ItemCount();
    if (FBatchOutputer) {
      FBatchOutputer->Reset();
      FBatchOutputer->SetItemCount(FItemCount);
    }
    FConvertOutputer = dynamic_cast<TConvertOutputer*>(FOutputer);
    if (!FConvertOutputer) throw EInvalidCast("Invalid class typecast");
    FConvertOutputer->SetConvertStatus(&FConverter->ConvertStatus());
    FConvertOutputer->Attach();
    Convert();
    result = true;
  } catch (const std::exception& e) {
    Output(e.what());
    TExceptionStat::LogFailure(e, "In TConvertSessionExecutor.Execute, " + std::string(e.what()));
    result = false;
  }
  TExceptionStat::ReportIfErrors("Convert Has Exception.");
  return result;
}

void TConvertSessionExecutor::Stop() {
  FStopped = true;
  FConverter->Stop();
  Output("Stopped");
}

std::string TConvertSessionExecutor::CurrentSourceDesc() const {
  const TSourceOptions* source = FConvertSession->SourceSetOptions()->SourceOptions();
  return source ? source->GetSourceDesc() : std::string();
}

std::string TConvertSessionExecutor::CurrentSourceFile() const {
  const TSourceOptions* source = FConvertSession->SourceSetOptions()->SourceOptions();
  const std::string file = source ? source->GetSourceFile() : std::string();
  return file.empty() ? CurrentSourceDesc() : file;
}

void TConvertSessionExecutor::Convert() {
  const std::string itemsText =
      TConvertSessionObjectFactory::GetItemsText(FConvertSession->ConvertTypeOptions()->SourceType);
  FTotalRecords = 0;
  FNotMovedCount = 0;
  TStringList failed, succeeded;
  // The source name of each succeeded item (its row in the batch output),
  // and its file, which the work after the run moves (a workbook once,
  // whatever its description names of its sheets).
  TStringList succeededNames, succeededFiles;
  int32_t processed = 0;
  OutputLine("Start Convert");
  if (FItemCount == 0) {
    // A scheduled run whose export did not arrive says so; it is no failure
    // (a folder emptied by the last run's moves is an ordinary night).
    const std::string none = FConvertSession->SourceSetOptions()->NoItemsText();
    if (!none.empty()) {
      OutputLine(none);
      if (FBatchOutputer) FBatchOutputer->Notify(none);
    }
  }
  TConvertStatus& status = FConverter->ConvertStatus();
  for (int32_t i = 0; i < FItemCount; ++i) {
    // A stop request from outside (a signal) is noticed between items as
    // between rows.
    PollRunStop();
    if (FStopped) break;
    ++processed;
    // What configuring the items gathered for the log (files that meet in
    // one collection, ...), before the item's own lines.
    const auto passNotes = [this] {
      for (const std::string& note : FConvertSession->ItemMapOptions()->TakeNotes()) OutputLine(note);
    };
    try {
      FConvertSession->ConfigOne(i);
      passNotes();
    } catch (const std::exception& e) {
      passNotes();
      // The item's own source: the source options may still hold the
      // previous item's file when configuring failed before setting it.
      std::string desc;
      try {
        desc = FConvertSession->GetItemSourceDesc(i);
      } catch (const std::exception&) {
      }
      ReportItemFailure(e, "ConvertSession.ConfigOne(" + IntToStr(i) + ")", desc, std::string());
      failed.push_back(desc.empty() ? "Item on index: " + IntToStr(i) : desc);
      continue;
    }
    const std::string desc = CurrentSourceDesc();
    if (FConvertSession->NeedConvert()) {
      try {
        FConverter->Execute();
      } catch (const std::exception& e) {
        const std::string reason =
            FConverter->CurrentStep().empty() ? std::string(e.what()) : std::string(FConverter->CurrentStep());
        TLog::GetGlobalLogger().Debug(
            Format("MaybeExceptReason: %s , DataIndex: %d. ", reason.c_str(), FConverter->LoopCount()));
        ReportItemFailure(e, "GridDataConverter.Execute", desc, FConverter->OutOfMemoryAt());
        failed.push_back(desc);
        // What the destination stored before the failure is stored: the
        // total says so (a rerun under Append would duplicate it).
        FTotalRecords += FConverter->WrittenRows();
        continue;
      }
    }
    try {
      FConvertSession->AfterConvertOne(i);
    } catch (const std::exception& e) {
      TLog::GetGlobalLogger().Debug("ConvertSession.AfterConvertOne(" + IntToStr(i) + "): " + e.what());
    }
    FTotalRecords += status.ConvertedRows;
    std::string itemStatus;
    // Rows refused and values no column takes alike leave the item short of
    // its source.
    if (FConverter->IsStopped() || status.ErrorCount > 0 || status.LeftOutRows > 0) {
      itemStatus = "Partly";
      failed.push_back(desc);
    } else {
      itemStatus = "Success";
      succeeded.push_back(desc);
      succeededNames.push_back(FConvertSession->GetSourceName());
      succeededFiles.push_back(CurrentSourceFile());
    }
    OutputItemResult(itemStatus);
  }
  PollRunStop();
  FStopped = false;
  OutputLine("Total Convert Records: " + IntToStr(FTotalRecords));
  OutputLine("End Convert");
  if (FItemCount > 1) {
    const int32_t n = static_cast<int32_t>(failed.size());
    OutputLine("Total " + IntToStr(FItemCount) + " " + itemsText);
    OutputLine("Converted " + IntToStr(processed) + " " + itemsText);
    OutputLine("Succeeded " + IntToStr(processed - n) + " " + itemsText);
    OutputLine("Failed (partly) " + IntToStr(n) + " " + itemsText);
    if (n > 0) {
      OutputLine("Failed (partly) " + itemsText + ":");
      for (const std::string& item : failed) OutputLine(item);
    }
  }
  if (FBatchOutputer) FBatchOutputer->SetTotalRecords(FTotalRecords);
  TStringList toMove;
  for (const std::string& file : succeededFiles)
    if (std::find(toMove.begin(), toMove.end(), file) == toMove.end()) toMove.push_back(file);
  ReportNotMoved(FConvertSession->SourceSetOptions()->AfterConvert(toMove), succeededFiles, succeededNames,
                 itemsText);
}

void TConvertSessionExecutor::ReportNotMoved(const TAfterConvertFailures& notMoved, const TStringList& succeeded,
                                             const TStringList& succeededNames, const std::string& itemsText) {
  if (notMoved.empty()) return;
  FNotMovedCount = static_cast<int32_t>(notMoved.size());
  for (const TAfterConvertFailure& failure : notMoved) {
    OutputLine(failure.Message);
    if (!FBatchOutputer) continue;
    for (size_t i = 0; i < succeeded.size() && i < succeededNames.size(); ++i) {
      if (succeeded[i] != failure.Entry) continue;
      FBatchOutputer->SelectItem(succeededNames[i]);
      FBatchOutputer->SetStatus(NotMovedStatus);
      break;
    }
  }
  const std::string summary = "Not moved " + IntToStr(FNotMovedCount) + " " + itemsText;
  OutputLine(summary);
  if (FBatchOutputer) FBatchOutputer->Notify(summary + ", please see log.");
}

void TConvertSessionExecutor::ReportItemFailure(const std::exception& e, const std::string& where,
                                                const std::string& source, const std::string& at) {
  if (!dynamic_cast<const std::bad_alloc*>(&e)) {
    ReportFailure(e, where);
    return;
  }
  // Out of memory by itself says nothing of where it ran out.
  std::string text = "Out of memory";
  if (!source.empty()) text += " while importing " + source;
  if (!at.empty()) text += ", at" + at;
  ReportFailure(Exception(text), where);
}

void TConvertSessionExecutor::ReportFailure(const std::exception& e, const std::string& where) {
  const std::string message = e.what();
  Output("Convert Failed");
  Output("ConvertSessionExecutor.Convert " + where + " Exception");
  Output(message);
  if (Trim(message) == "I/O error 32") Output("Please close data file if it is opened in other application.");
  OutputItemResult("Failed");
  TExceptionStat::LogFailure(e, "In " + where + ", " + message);
}

void TConvertSessionExecutor::OutputItemResult(const std::string& status) {
  if (!FBatchOutputer) return;
  FBatchOutputer->SelectItem(FConvertSession->GetSourceName());
  FBatchOutputer->SetStatus(status);
  if (status != "Failed") FBatchOutputer->SetRows(FConverter->ConvertStatus().ConvertedRows);
  FBatchOutputer->SetDest(FConvertSession->GetDestName());
}
