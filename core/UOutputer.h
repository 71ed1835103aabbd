#pragma once
// Sinks of a run's text lines: every line goes, timestamped, to the run log
// file; convert outputers also listen to the converter's status events.
#include <memory>
#include <string>
#include <string_view>

#include "core/UConvertStatus.h"
#include "core/UObject.h"
#include "core/UProgressMonitor.h"

class TOutputer : public TObject {
 public:
  // Empty: no log file.
  void SetLogFile(const std::string& fileName) { FLogFile = fileName; }
  const std::string& LogFile() const { return FLogFile; }

  virtual void Attach() = 0;
  virtual void Clear() {}
  // Appends "[time] " + line to the log file when one is set.
  virtual void Output(std::string_view line);

 protected:
  std::string FLogFile;
};

class TConvertOutputer : public TOutputer {
 public:
  void SetConvertStatus(TConvertStatus* status) { FConvertStatus = status; }
  TConvertStatus* ConvertStatus() const { return FConvertStatus; }
  // Binds the status events to DoError, DoMessage, DoStart, DoEnd,
  // DoProgress, DoWarning.
  void Attach() override;

  virtual void DoError(TConvertStatus& status) = 0;
  virtual void DoMessage(TConvertStatus& status) = 0;
  virtual void DoStart(TConvertStatus& status) = 0;
  virtual void DoEnd(TConvertStatus& status) = 0;
  virtual void DoProgress(TConvertStatus& status) = 0;
  // A load warning of the reader: Output(status.Warning) (into the run log,
  // and for the windowed outputer also into its text box).
  virtual void DoWarning(TConvertStatus& status);

 protected:
  TConvertStatus* FConvertStatus = nullptr;  // not owned
};

// The command-line outputer: lines only.
class TLogConvertOutputer : public TConvertOutputer {
 public:
  void DoError(TConvertStatus& status) override;
  void DoMessage(TConvertStatus& status) override;
  void DoStart(TConvertStatus&) override {}
  // Source and destination descriptions, then n + " records    Elapsed: "
  // + time (+ ".  " + errors + " rows can not convert.").
  void DoEnd(TConvertStatus& status) override;
  void DoProgress(TConvertStatus&) override {}
};

// The multi-line text box that shows a run's lines.
class IOutputMemo {
 public:
  virtual ~IOutputMemo() = default;
  virtual void AddLine(std::string_view line) = 0;
  virtual void Clear() = 0;
};

// The windowed outputer: a progress monitor and an output text box (both
// supplied by the user interface), besides the log file.
class TProgressConvertOutputer : public TConvertOutputer {
 public:
  explicit TProgressConvertOutputer(std::unique_ptr<TProgressMonitor> monitor);

  TProgressMonitor& ProgressMonitor() { return *FProgressMonitor; }
  // Not owned; may be nullptr.
  void SetOutputMemo(IOutputMemo* memo) { FOutputMemo = memo; }

  void Output(std::string_view line) override;
  void Clear() override;
  void DoError(TConvertStatus& status) override;
  // Through Output: a notice of the run (the error limit reached, a lost
  // connection and what it left stored) goes to the text box and the log
  // file, as on the command line. After a lost connection the bar and the
  // message show the rows the server acknowledged.
  void DoMessage(TConvertStatus& status) override;
  // Start tick, total, update interval (1 below 100 rows, total / 100
  // rounded up to 10,000 rows, else 100), step 0.
  void DoStart(TConvertStatus& status) override;
  void DoProgress(TConvertStatus& status) override;
  void DoEnd(TConvertStatus& status) override;
  // Through Output: the warning goes to the text box and the log file.
  void DoWarning(TConvertStatus& status) override;

 private:
  std::unique_ptr<TProgressMonitor> FProgressMonitor;
  IOutputMemo* FOutputMemo = nullptr;
};
