#include "ui/wizards/UGUIProgressMonitor.h"

#include <algorithm>
#include <cstdio>

#include "core/UConvertUtil.h"
#include "core/UDateTimeUtil.h"

namespace {

// The output box's paints (its lines come in batches already).
void Paint(QWidget* w) {
  if (w && w->isVisible()) w->repaint();
}

// Sets the bar's range and value without the bar's own synchronous repaint
// (QProgressBar repaints at once whenever its text would change): the
// monitor's paint budget decides when it is painted.
void SetBar(QProgressBar* bar, int32_t maximum, int32_t value) {
  if (bar->maximum() == maximum && bar->value() == value) return;
  const bool enabled = bar->updatesEnabled();
  bar->setUpdatesEnabled(false);
  if (bar->maximum() != maximum) bar->setMaximum(maximum);
  bar->setValue(std::clamp(value, 0, bar->maximum()));
  bar->setUpdatesEnabled(enabled);
}

}  // namespace

bool TGUIProgressMonitor::TPaintBudget::Take() {
  const double now = GetTickCountMs();
  FTokens = std::min(double(Burst), FTokens + (now - FLast) / RefillMs);
  FLast = now;
  if (FTokens < 1) return false;
  FTokens -= 1;
  return true;
}

void TGUIProgressMonitor::Paint(QWidget* w) {
  if (!w || !w->isVisible()) return;
  if (FBudget.Take()) w->repaint();
  else w->update();
}

TGUIProgressMonitor::TGUIProgressMonitor() : Clock([] { return GetTickCountMs(); }) { UnitText = "records"; }

void TGUIProgressMonitor::SetControls(QProgressBar* bar, QLabel* message, QLabel* notify, QLabel* percent) {
  FBar = bar;
  FMessage = message;
  FNotify = notify;
  FPercent = percent;
  if (FNotify) {
    QPalette p = FNotify->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    FNotify->setPalette(p);
  }
  UnitText = "records";
  Reset();
}

void TGUIProgressMonitor::SetMax(int32_t total) {
  FSkipInterval = 0;
  FTotalUnknown = total == -1;
  // A known total of nothing (a folder without a matching file) is an empty
  // bar, not the busy bar that a maximum of 0 shows.
  if (FBar) FBar->setMaximum(FTotalUnknown ? 0 : std::max(total, 1));
  FTotal = total;
}

void TGUIProgressMonitor::SetProgress(int32_t done) {
  if (!FBar) return;
  FPending = false;
  SetBar(FBar, FTotalUnknown ? done + 1 : FBar->maximum(), done);
  Paint(FBar);
}

namespace {
std::string PercentText(int32_t done, int32_t total) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f %%", double(done) * 100.0 / double(total));
  return text;
}
}  // namespace

void TGUIProgressMonitor::SetPercent(int32_t done) {
  if (!FPercent || FTotal <= 0) return;
  FPercent->setText(QString::fromStdString(PercentText(done, FTotal)));
  Paint(FPercent);
}

bool TGUIProgressMonitor::StepDue() {
  const double now = GetTickCountMs();
  if (now - FLastPaint < PaintInterval) return false;
  FLastPaint = now;
  return true;
}

void TGUIProgressMonitor::Flush(bool withMessage) {
  if (!FPending) return;
  FPending = false;
  // The texts of the kept step are made here, not with every step: most
  // steps are never shown.
  const int32_t done = FPendingValue;
  const int32_t total = FPendingTotal;
  QWidget* changed = nullptr;
  if (FBar) {
    SetBar(FBar, FTotalUnknown ? done + 1 : FBar->maximum(), done);
    changed = FBar;
  }
  if (FPercent && total > 0) {
    FPercent->setText(QString::fromStdString(PercentText(done, total)));
    changed = FPercent;
  }
  if (withMessage && FMessage) {
    FMessage->setText(QString::fromStdString(StepText(done, total, FPendingElapsed, true)));
    FMessage->setToolTip(FMessage->text());
    FStepShown = true;
    FShownDone = done;
    FShownTotal = total;
    changed = FMessage;
  }
  // One synchronous paint covers every control the setters above marked
  // (the bar may have painted itself already).
  Paint(changed);
}

std::string TGUIProgressMonitor::StepText(int32_t done, int32_t total, double elapsed, bool withRemaining) const {
  const bool known = total > 0 || (total == 0 && !FTotalUnknown);
  const std::string totalText = known ? std::to_string(total) : "> " + std::to_string(done);
  std::string text = std::to_string(done) + " " + UnitText + " / " + totalText + " " + UnitText +
                     "    Elapsed: " + FormatElapsedTime(elapsed);
  if (withRemaining) {
    const double remaining = total > 0 ? EstimateRemainingTime(done, total, elapsed) : 0;
    text += "    Remaining: " + FormatElapsedTime(remaining);
  }
  return text;
}

void TGUIProgressMonitor::EndRun() {
  Flush();
  if (!FStepShown || !FMessage) return;
  ShowMessage(StepText(FShownDone, FShownTotal, Clock() - StartTick, false));
}

void TGUIProgressMonitor::Step(int32_t done) {
  // Called with every record: most calls fall between the last shown step
  // and the next multiple of the interval, which two comparisons tell.
  if (UpdateInterval == FSkipInterval && done > FSkipAfter && done < int64_t(FSkipAfter) + FSkipInterval)
    return;
  if (UpdateInterval == 0) UpdateInterval = 1;
  if (done % UpdateInterval != 0) return;
  FSkipAfter = done;
  FSkipInterval = UpdateInterval;
  FPendingValue = done;
  FPendingTotal = FTotal;
  FPendingElapsed = Clock() - StartTick;
  FPending = true;
  // The run's first start of a count shows at once and leaves the next step
  // due. Later starts (every file of a folder run begins at 0) keep the
  // interval like any step: painting each would slow a run of small files.
  if (done == 0 && !FStartShown) {
    FStartShown = true;
    Flush();
  } else if (StepDue()) {
    Flush();
  }
}

void TGUIProgressMonitor::Finish(int32_t done) {
  Flush();
  SetProgress(done);
  if (FTotalUnknown && FBar) {
    SetBar(FBar, done, done);
    Paint(FBar);
  }
  SetPercent(done);
}

void TGUIProgressMonitor::Reset() {
  FPending = false;
  FStartShown = false;
  FStepShown = false;
  FSkipInterval = 0;
  FLastPaint = -1e18;
  if (FBar) {
    FBar->setValue(0);
    Paint(FBar);
  }
  for (QLabel* label : {FMessage, FPercent, FNotify}) {
    if (!label) continue;
    label->clear();
    label->setToolTip(QString());
    Paint(label);
  }
}

void TGUIProgressMonitor::SetNotify(const std::string& text) {
  Flush();
  if (!FNotify) return;
  FNotify->setText(QString::fromStdString(text));
  FNotify->setToolTip(FNotify->text());
  Paint(FNotify);
}

void TGUIProgressMonitor::SetMessage(const std::string& text) {
  // A message of its own replaces the one a step left unpainted.
  Flush(false);
  ShowMessage(text);
}

void TGUIProgressMonitor::ShowMessage(const std::string& text) {
  FStepShown = false;
  if (!FMessage) return;
  FMessage->setText(QString::fromStdString(text));
  FMessage->setToolTip(FMessage->text());
  Paint(FMessage);
}

void TGUIProgressMonitor::AppendMessage(const std::string& text) {
  Flush();
  SetMessage((FMessage ? FMessage->text().toStdString() : std::string()) + "    " + text);
}

TPlainTextOutputMemo::TPlainTextOutputMemo(QPlainTextEdit* edit) : FEdit(edit) {
  FTimer.setSingleShot(true);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Flush(); });
}

TPlainTextOutputMemo::~TPlainTextOutputMemo() { Flush(); }

void TPlainTextOutputMemo::AddLine(std::string_view line) {
  FPending << QString::fromUtf8(line.data(), qsizetype(line.size()));
  if (GetTickCountMs() - FLastFlush >= FlushMs) Flush();
  else if (!FTimer.isActive()) FTimer.start(int(FlushMs));
}

void TPlainTextOutputMemo::Flush() {
  FTimer.stop();
  if (FPending.isEmpty() || !FEdit) return;
  FLastFlush = GetTickCountMs();
  FEdit->appendPlainText(FPending.join(QChar('\n')));
  FPending.clear();
  Paint(FEdit->viewport());
}

void TPlainTextOutputMemo::Clear() {
  FTimer.stop();
  FPending.clear();
  if (!FEdit) return;
  FEdit->clear();
  Paint(FEdit->viewport());
}
