/*
 * Turns a converter's status events into text lines and progress updates. Attach points the
 * status's callbacks at the outputer's Do methods, which build their lines from the counters and
 * texts in the status and send them through the virtual Output. The base Output appends to the log
 * file; the windowed outputer first adds the line to its text box and then calls the base. The
 * callbacks hold a bare pointer to the outputer, so it must outlive the last event the status
 * raises.
 */
#include "core/UOutputer.h"

#include "core/UConvertUtil.h"
#include "core/UDateTimeUtil.h"
#include "core/ULog.h"
#include "core/USysUtils.h"

namespace {

// The end line's note of records stored without some of their values.
std::string LeftOutText(const TConvertStatus& status) {
  return IntToStr(status.LeftOutRows) + " records held values that were not imported (no column takes them).";
}

}  // namespace

void TOutputer::Output(std::string_view line) {
  if (!FLogFile.empty()) AppendLogFileNoting(FLogFile, line);
}

// SetConvertStatus has to come first: without a status this binds nothing, and a status set later
// stays unbound until Attach is called again.
void TConvertOutputer::Attach() {
  if (!FConvertStatus) return;
  FConvertStatus->OnError = [this](TConvertStatus& s) { DoError(s); };
  FConvertStatus->OnMessage = [this](TConvertStatus& s) { DoMessage(s); };
  FConvertStatus->OnStart = [this](TConvertStatus& s) { DoStart(s); };
  FConvertStatus->OnEnd = [this](TConvertStatus& s) { DoEnd(s); };
  FConvertStatus->OnProgress = [this](TConvertStatus& s) { DoProgress(s); };
  FConvertStatus->OnWarning = [this](TConvertStatus& s) { DoWarning(s); };
}

void TConvertOutputer::DoWarning(TConvertStatus& status) { Output(status.Warning); }

void TLogConvertOutputer::DoError(TConvertStatus& status) { Output(status.ErrorText); }

void TLogConvertOutputer::DoMessage(TConvertStatus& status) { Output(status.Message); }

void TLogConvertOutputer::DoEnd(TConvertStatus& status) {
  std::string line = IntToStr(status.ConvertedRows) + " records" + "    Elapsed: " +
                     FormatElapsedTime(status.ElapsedMilliseconds());
  if (status.ErrorCount > 0) line += ".  " + IntToStr(status.ErrorCount) + " rows can not convert.";
  // When no rows were refused, this note has to close the totals with its own full stop; after the
  // refused count, which already ends in one, two spaces are enough.
  if (status.LeftOutRows > 0) line += (status.ErrorCount > 0 ? "  " : ".  ") + LeftOutText(status);
  if (!status.SourceDesc.empty() && !status.DestDesc.empty()) {
    Output(status.SourceDesc);
    Output(status.DestDesc);
  }
  Output(line);
}

// A null monitor is replaced by one that does nothing, so the other methods use FProgressMonitor
// without a check.
TProgressConvertOutputer::TProgressConvertOutputer(std::unique_ptr<TProgressMonitor> monitor)
    : FProgressMonitor(monitor ? std::move(monitor) : std::make_unique<TMockProgressMonitor>()) {}

void TProgressConvertOutputer::Output(std::string_view line) {
  // The run page shows what the run log holds: a line cut as it is there.
  std::string cut;
  if (line.size() > LogLineBytes) [[unlikely]] {
    // The line becomes a view into cut, which is declared outside this block because it has to
    // live until both calls below are done.
    cut = CutLongText(line, LogLineBytes);
    line = cut;
  }
  if (FOutputMemo) FOutputMemo->AddLine(line);
  TConvertOutputer::Output(line);
}

void TProgressConvertOutputer::Clear() {
  if (FOutputMemo) FOutputMemo->Clear();
  FProgressMonitor->Reset();
}

void TProgressConvertOutputer::DoError(TConvertStatus& status) { Output(status.ErrorText); }

void TProgressConvertOutputer::DoMessage(TConvertStatus& status) {
  Output(status.Message);
  // A lost connection ends the run here: the bar and the progress line say
  // what the server acknowledged, not the rows that were sent.
  if (status.AcknowledgedAtLoss < 0) return;
  FProgressMonitor->Finish(status.AcknowledgedAtLoss);
  const std::string unit = FProgressMonitor->UnitText.empty() ? "records" : FProgressMonitor->UnitText;
  // With an unknown total the acknowledged count serves as a lower bound: 500 acknowledged rows
  // give "500 records / > 500 records".
  const std::string total =
      status.TotalRows > 0 ? IntToStr(status.TotalRows) : "> " + IntToStr(status.AcknowledgedAtLoss);
  FProgressMonitor->SetMessage(IntToStr(status.AcknowledgedAtLoss) + " " + unit + " / " + total + " " + unit +
                               "    Elapsed: " + FormatElapsedTime(status.ElapsedMilliseconds()));
}

void TProgressConvertOutputer::DoWarning(TConvertStatus& status) { Output(status.Warning); }

void TProgressConvertOutputer::DoStart(TConvertStatus& status) {
  FProgressMonitor->StartTick = GetTickCountMs();
  FProgressMonitor->SetMax(status.TotalRows);
  int32_t interval;
  // An unknown total (-1) also takes the first case and updates at every row. 250 rows give (250 +
  // 99) / 100 = 3, and 10,000 give 100, so the interval does not jump at the upper border.
  if (status.TotalRows < 100)
    interval = 1;
  else if (status.TotalRows <= 10000)
    interval = (status.TotalRows + 99) / 100;
  else
    interval = 100;
  FProgressMonitor->SetUpdateInterval(interval);
  FProgressMonitor->Step(0);
}

// The bar counts the rows processed, stored and refused alike, so that a run
// with refused rows ends full; the lines below it keep the count of each.
void TProgressConvertOutputer::DoProgress(TConvertStatus& status) {
  FProgressMonitor->Step(status.ConvertedRows + status.ErrorCount + status.UnknownCount);
}

void TProgressConvertOutputer::DoEnd(TConvertStatus& status) {
  // The total is set again, so that one changed since DoStart counts for the final position.
  FProgressMonitor->SetMax(status.TotalRows);
  FProgressMonitor->Finish(status.ConvertedRows + status.ErrorCount + status.UnknownCount);
  std::string line = IntToStr(status.ConvertedRows) + " records" + ",    Elapsed: " +
                     FormatElapsedTime(status.ElapsedMilliseconds());
  if (!status.SourceDesc.empty() && !status.DestDesc.empty())
    line += ".    " + status.SourceDesc + ",    " + status.DestDesc;
  line += ".    ";
  if (status.ErrorCount > 0) line += IntToStr(status.ErrorCount) + " rows can not convert.";
  if (status.LeftOutRows > 0) line += (status.ErrorCount > 0 ? "    " : "") + LeftOutText(status);
  FProgressMonitor->SetMessage(line);
  Output(line);
  std::string notice;
  if (!status.ErrorText.empty()) notice = "Error, please see log.    ";
  if (!status.Message.empty()) notice += status.Message;
  // With neither an error text nor a message, SetNotify is not called at all.
  if (!notice.empty()) FProgressMonitor->SetNotify(notice);
}
