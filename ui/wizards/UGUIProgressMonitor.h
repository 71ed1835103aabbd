#pragma once
// The progress display of a run or a download: a bar, a percent label, a
// message line with counts and times, and a notice line. Calls repaint what
// they changed before they return, so progress shows while the user
// interface thread is busy with the run. Steps come thousands of times a
// second: a step within PaintInterval of the last painted one is kept and
// shown with the next step that is painted (or with Finish, Reset, a notice
// or a message), so painting never slows the run; its texts are made only
// when it is painted.
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/UOutputer.h"
#include "core/UProgressMonitor.h"

class TGUIProgressMonitor : public TProgressMonitor {
 public:
  TGUIProgressMonitor();

  // Keeps the controls (they belong to the page); the notice turns blue,
  // the unit word becomes "records", then Reset.
  void SetControls(QProgressBar* bar, QLabel* message, QLabel* notify, QLabel* percent);

  void SetMax(int32_t total) override;
  void Step(int32_t done) override;
  void Finish(int32_t done) override;
  void Reset() override;
  void SetNotify(const std::string& text) override;
  void SetMessage(const std::string& text) override;
  // The bar's position, clamped to its range (which grows with n while the
  // total is unknown).
  void SetProgress(int32_t done);
  // The message + four blanks + text.
  void AppendMessage(const std::string& text);
  // The run has ended (or was stopped): a step's message loses its
  // remaining time and gives the time elapsed until now.
  void EndRun();

  // The millisecond clock the elapsed time is read from (the engine's tick
  // by default).
  std::function<double()> Clock;
  // Milliseconds between two painted steps.
  double PaintInterval = 50;

  int32_t Total() const { return FTotal; }
  bool TotalUnknown() const { return FTotalUnknown; }
  QProgressBar* Bar() const { return FBar; }

 private:
  // Synchronous paints come in bursts: the end of a file paints its bar,
  // its percent and its message at once, and a run of many small files
  // would spend most of its time painting. A burst of paints goes out at
  // once; beyond it the budget grows back by one paint every RefillMs, and
  // a paint over budget is left to the next pass of the event loop (which
  // the record loop lets through every few milliseconds).
  class TPaintBudget {
   public:
    bool Take();

   private:
    static constexpr int Burst = 6;
    static constexpr double RefillMs = 100;
    double FTokens = Burst;
    double FLast = 0;
  };
  // Repaints the control at once while the budget allows, else marks it.
  void Paint(QWidget* w);
  TPaintBudget FBudget;

  void SetPercent(int32_t done);
  void ShowMessage(const std::string& text);
  std::string StepText(int32_t done, int32_t total, double elapsed, bool withRemaining) const;
  // The message shows the step of these figures (not a message of its own).
  bool FStepShown = false;
  int32_t FShownDone = 0;
  int32_t FShownTotal = -1;
  // Shows what steps left unpainted.
  void Flush(bool withMessage = true);
  bool StepDue();
  double FLastPaint = -1e18;
  // A step at 0 was shown since Reset.
  bool FStartShown = false;
  bool FPending = false;
  int32_t FPendingValue = 0;
  int32_t FPendingTotal = -1;
  double FPendingElapsed = 0;
  // The last step that was a multiple of the interval, and that interval
  // (0: none yet).
  int32_t FSkipAfter = 0;
  int32_t FSkipInterval = 0;
  QProgressBar* FBar = nullptr;
  QLabel* FMessage = nullptr;
  QLabel* FNotify = nullptr;
  QLabel* FPercent = nullptr;
  int32_t FTotal = -1;
  bool FTotalUnknown = true;
};

// The run page's output box as the engine's memo. A run of many small files
// writes lines hundreds of times a second: lines that come within FlushMs of
// the last ones shown are kept and go into the box together (one edit, laid
// out only where the box shows them) with the next line after that time,
// with Flush, or when the event loop next runs.
class TPlainTextOutputMemo : public IOutputMemo {
 public:
  explicit TPlainTextOutputMemo(QPlainTextEdit* edit);
  ~TPlainTextOutputMemo() override;
  void AddLine(std::string_view line) override;
  void Clear() override;
  // Every kept line into the box.
  void Flush();
  static constexpr double FlushMs = 100;

 private:
  QPointer<QPlainTextEdit> FEdit;
  QStringList FPending;
  double FLastFlush = -1e18;
  QTimer FTimer;
};
