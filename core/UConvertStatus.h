#pragma once
// Counters, texts and events of one conversion run.
#include <cstdint>
#include <functional>
#include <string>

#include "core/UObject.h"

class TConvertStatus;
using TConvertStatusEvent = std::function<void(TConvertStatus&)>;

class TConvertStatus : public TObject {
 public:
  // Events; an unassigned one is skipped.
  TConvertStatusEvent OnStart, OnEnd, OnError, OnMessage, OnProgress, OnWarning;

  int32_t TotalRows = 0;       // -1: unknown
  int32_t ConvertedRows = 0;
  int32_t ErrorCount = 0;
  // Rows sent to a server that broke the connection before answering: they
  // may or may not be stored, so they count neither as converted nor as errors.
  int32_t UnknownCount = 0;
  // Records that held values no column takes (a member that only later
  // records of a JSON or XML file have): stored without those values.
  int32_t LeftOutRows = 0;
  // The rows the server had acknowledged when the connection to it was lost
  // (-1: it was not); the run ends there, without its end notice.
  int32_t AcknowledgedAtLoss = -1;
  double StartTick = 0;        // monotonic milliseconds
  double EndTick = 0;
  std::string Message;         // the last notice (error-limit stop)
  std::string ErrorText;       // the last error description
  std::string Warning;         // the last load warning of the reader
  std::string SourceDesc;
  std::string DestDesc;

  // Counters and texts reset, StartTick taken; then OnStart.
  void Start();
  // EndTick taken; then OnEnd.
  void Finish();
  void NotifyError();
  void NotifyMessage();
  void NotifyProgress();
  void NotifyWarning();
  // TotalRows := ConvertedRows when they differ and no record failed.
  void AdjustTotalRows();
  double ElapsedMilliseconds() const;
};
