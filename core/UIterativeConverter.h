#pragma once
// The generic record loop: stop flag, error limit and status events.
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/UConvertStatus.h"
#include "core/UException.h"
#include "core/UObject.h"

class TIterativeConverter : public TObject {
 public:
  // Called with the loop count before each record when set: tests raise
  // the unexpected failures a run must still report through it.
  static inline std::function<void(int32_t)> RecordHook;
  TIterativeConverter();
  ~TIterativeConverter() override;

  // Init, StartConvert, the record loop and EndConvert, then FinishConvert in
  // every case. Returns true when none of them raised; otherwise the exception
  // propagates after FinishConvert.
  bool Execute();
  // Sets the stop flag; the loop ends before the next record.
  virtual void Stop() { FStopped = true; }
  bool IsStopped() const { return FStopped; }
  TConvertStatus& ConvertStatus() { return *FConvertStatus; }

  int32_t MaxErrors() const { return FMaxErrors; }
  void SetMaxErrors(int32_t value) { FMaxErrors = value; }
  int32_t LoopCount() const { return FLoopCount; }
  std::string_view CurrentStep() const { return FCurrentStep; }
  int32_t LoggedErrorCount() const { return FLoggedErrorCount; }

 protected:
  virtual void Init() {}
  // Counters reset, CalcTotalRows, then ConvertStatus.Start (Execute clears
  // Stopped before Init).
  virtual void StartConvert();
  // Unless stopped, AdjustTotalRows; then ConvertStatus.Finish.
  virtual void EndConvert();
  virtual void FinishConvert() {}
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool IsTotalRowsUnknown();
  virtual void CalcTotalRows() = 0;
  virtual int32_t CurrentIndex() = 0;

  virtual void ConvertRecords();
  bool NeedStop();
  // The first time it answers true in a run it also gives the notice.
  bool IsErrorLimitExceeded();
  bool IsBeyondTotalRows();
  // ConvertedRows := CurrentIndex - ErrorCount; OnProgress; pending UI messages.
  virtual void DoAfterConvertOneRecord();
  // A failure outside a record: ErrorText "On record index " + CurrentIndex +
  // ", " + message; OnError; the message as an error line of "Global".
  void DoException(const Exception& e);
  void DoException(const std::string& message);
  // ErrorText := text + CR LF + message; OnError; the message logged as an
  // error for the first five failed records of a run. The text (which may
  // hold a long value) becomes ErrorText without a copy.
  void DoRecordError(std::string text, const Exception& e);

  bool FStopped = false;
  int32_t FMaxErrors = 0;
  std::unique_ptr<TConvertStatus> FConvertStatus;
  int32_t FLoggedErrorCount = 0;
  bool FErrorLimitNotified = false;
  int32_t FLoopCount = 0;
  // Always one of the loop's fixed step names: set per record, so no copy.
  std::string_view FCurrentStep;
};
