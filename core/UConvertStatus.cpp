/*
 * Resets the counters of a run, stamps its start and end, and passes the object itself to
 * whichever event handler is assigned. Start clears before it calls OnStart, so the handler sees
 * zeroed counters; TotalRows keeps its value.
 */
#include "core/UConvertStatus.h"

#include "core/UDateTimeUtil.h"

void TConvertStatus::Start() {
  ConvertedRows = 0;
  ErrorCount = 0;
  UnknownCount = 0;
  LeftOutRows = 0;
  AcknowledgedAtLoss = -1;
  Message.clear();
  // Emptied with its memory: it may have held a failed row's long values.
  std::string().swap(ErrorText);
  StartTick = GetTickCountMs();
  if (OnStart) OnStart(*this);
}

void TConvertStatus::Finish() {
  EndTick = GetTickCountMs();
  if (OnEnd) OnEnd(*this);
}

void TConvertStatus::NotifyError() {
  if (OnError) OnError(*this);
}

void TConvertStatus::NotifyMessage() {
  if (OnMessage) OnMessage(*this);
}

void TConvertStatus::NotifyProgress() {
  if (OnProgress) OnProgress(*this);
}

void TConvertStatus::NotifyWarning() {
  if (OnWarning) OnWarning(*this);
}

void TConvertStatus::AdjustTotalRows() {
  // An unknown total of -1 with 250 converted rows and no errors becomes 250.
  if (ConvertedRows != TotalRows && ErrorCount == 0) TotalRows = ConvertedRows;
}

double TConvertStatus::ElapsedMilliseconds() const { return GetTickCountMs() - StartTick; }
