#include "core/UGridDataConverter.h"

#include <algorithm>
#include <new>

#include "core/UBadFileCreator.h"
#include "core/UConvertItem.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UDestOptions.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"

namespace {
void Trace(std::string_view text) { TLog::GetGlobalLogger().Debug(text); }

// Sets a flag for the length of a scope.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
  ~TFlagScope() { FFlag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& FFlag;
};
}  // namespace

void TGridDataConverter::Init() {
  FOutOfMemoryAt.clear();
  FWrittenRows = 0;
  // Nothing of an earlier item may be closed by this run.
  FDataReader = nullptr;
  FDataWriter = nullptr;
  FBadFileCreator = nullptr;
  FColumnCount = 0;
  FDatesByCell = false;
  if (!FConvertItem) throw Exception("TGridDataConverter.Init: no convert item is set");

  Trace("TGridDataConverter.Init ConvertItem.Prepare");
  FConvertItem->Prepare();
  Trace("TGridDataConverter.Init DataReader");
  FDataReader = FConvertItem->DataReader();
  Trace("TGridDataConverter.Init DataWriter");
  FDataWriter = FConvertItem->DataWriter();
  Trace("TGridDataConverter.Init BadFileCreator");
  FBadFileCreator = FConvertItem->BadFileCreator();
  FMaxErrors = FConvertItem->ErrorsToAllow();
  if (!FDataReader) throw Exception("TGridDataConverter.Init: the convert item has no data reader");
  if (!FDataWriter) throw Exception("TGridDataConverter.Init: the convert item has no data writer");

  FConvertStatus->SourceDesc = FDataReader->GetDesc();
  FConvertStatus->DestDesc = FDataWriter->GetDesc();
  Trace("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
  Trace("TGridDataConverter.Init DataReader.Open");
  FDataReader->OpenForRead();
  PassReaderWarnings();
  for (const std::string& line : FDataWriter->TakeWarnings()) {
    FConvertStatus->Warning = line;
    FConvertStatus->NotifyWarning();
  }
  Trace("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FConvertItem->DoAfterDataReaderOpen();
  Trace("TGridDataConverter.Init BadFileCreator.StartCreate");
  if (FBadFileCreator) FBadFileCreator->StartCreate();
  FColumnCount = FDataReader->ColumnCount();
  FDatesByCell = FDataReader->DatesByCell();
}

// The reader's warnings go to the run log, one line each.
void TGridDataConverter::PassReaderWarnings() {
  if (!FDataReader) return;
  for (const std::string& line : FDataReader->TakeWarnings()) {
    FConvertStatus->Warning = line;
    FConvertStatus->NotifyWarning();
  }
}

void TGridDataConverter::StartConvert() {
  ClearRows();
  FLimitStop = false;
  FConnectionLost = false;
  FWrittenRows = 0;
  FLogicalIndex = -1;
  FLogicalLoop = -1;
  FFailure = nullptr;
  TIterativeConverter::StartConvert();
  try {
    TDestOptions* dest = FConvertItem->DestOptions();
    if (!(dest && dest->SharedDest() && !dest->FirstItem())) {
      Trace("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      FDataWriter->BeforeWork();
      FConvertItem->DoAfterWriterStarted();
    }
    Trace("TGridDataConverter.StartConvert DataReader.GotoIndex");
    FDataReader->GotoIndex(1);
    Trace("TGridDataConverter.StartConvert Done");
  } catch (const Exception& e) {
    DoException(e);
    throw Exception(e.Message());
  }
}

void TGridDataConverter::ConvertRecords() {
  FBatching = FDataWriter->SetWriteListener(this);
  FInLoop = true;
  try {
    TIterativeConverter::ConvertRecords();
  } catch (...) {
    NoteOutOfMemory();
    FInLoop = false;
    // The rows read before the failure still reach the destination and are
    // reported, as they would have been one by one.
    try {
      FlushWriter();
    } catch (const std::exception& e) {
      TLog::GetGlobalLogger().Debug(std::string("Sending the pending rows after a failure: ") + e.what());
    }
    EndBatching();
    throw;
  }
  FInLoop = false;
  try {
    FlushWriter();
  } catch (...) {
    EndBatching();
    throw;
  }
  EndBatching();
}

void TGridDataConverter::NoteOutOfMemory() {
  // Inside a handler: the failure being handled is looked at. Out of memory
  // is noted while the reader still stands on the row.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    try {
      FOutOfMemoryAt = FDataReader->PositionText();
    } catch (...) {
    }
  } catch (...) {
  }
}

void TGridDataConverter::EndBatching() {
  if (FBatching) {
    FDataWriter->DiscardPending();
    FDataWriter->SetWriteListener(nullptr);
  }
  FBatching = false;
  ClearRows();
  if (FLogicalLoop >= 0) FLoopCount = FLogicalLoop;
}

void TGridDataConverter::Stop() {
  TIterativeConverter::Stop();
  // Not from inside the writer or a report: the stop is then handled where
  // the loop asks for it.
  if (!FInLoop || !FBatching || FInWriter || FReporting) return;
  try {
    FlushWriter();
  } catch (...) {
    // Raised in the loop, where the stop request came from.
    if (!FFailure) FFailure = std::current_exception();
  }
}

void TGridDataConverter::EndConvert() {
  // What the records held that no column takes: named, then counted.
  PassReaderWarnings();
  FConvertStatus->LeftOutRows = FDataReader->LeftOutRecordCount();
  try {
    TDestOptions* dest = FConvertItem->DestOptions();
    if (!(dest && dest->SharedDest() && !dest->LastItem())) {
      Trace("TGridDataConverter.EndConvert DataWriter.AfterWork");
      FDataWriter->AfterWork();
    }
    Trace("TGridDataConverter.EndConvert Done");
  } catch (const Exception& e) {
    // Reported here; Execute raises it again once FinishConvert has run, so
    // the item is not taken for a success when its destination failed to finish.
    DoException(e);
    throw;
  }
  if (FBadFileCreator && FBadFileCreator->HasBadRecords())
    DoException("Please see the Bad File: " + FBadFileCreator->FileName() + ".");
  // Values left out are data lost: the run says so as it says refused rows
  // (no record index: the records are named in the reader's lines).
  if (FConvertStatus->LeftOutRows > 0) {
    FConvertStatus->ErrorText = IntToStr(FConvertStatus->LeftOutRows) +
                                " records held values that were not imported (no column takes them); the log "
                                "names them.";
    FConvertStatus->NotifyError();
    TLog::GetGlobalLogger().DataError(FConvertStatus->ErrorText);
  }
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::FinishConvert() {
  TBadFileCreator* creator = FBadFileCreator;
  TDataReader* reader = FDataReader;
  try {
    if (creator) creator->Finish();
    // Refused rows the bad-rows file could not take exist nowhere else: said.
    if (creator && creator->LostRows() > 0) DoException(creator->LostRowsText() + ".");
    // After a failure of the loop too, what the records read held is said.
    PassReaderWarnings();
  } catch (...) {
    if (reader) reader->Close();
    throw;
  }
  if (reader) reader->Close();
}

bool TGridDataConverter::HasNext() {
  FLastHasNext = FDataReader->HasNext();
  FHasNextKnown = true;
  return FLastHasNext;
}

void TGridDataConverter::Next() { FDataReader->Next(); }

bool TGridDataConverter::IsTotalRowsUnknown() { return FDataReader->IsRowCountUnknown(); }

void TGridDataConverter::CalcTotalRows() {
  FConvertStatus->TotalRows = FDataReader->RowCount();
  Trace("CalcTotalRows: " + IntToStr(FConvertStatus->TotalRows));
}

int32_t TGridDataConverter::CurrentIndex() {
  if (FLogicalIndex >= 0) return FLogicalIndex;
  return FDataReader ? FDataReader->RecNo() : 0;
}

void TGridDataConverter::ConvertOneRecord() {
  FHasNextKnown = false;
  TPendingRow& row = PushRow();
  row.State = TPendingRow::TState::Waiting;
  row.Index = CurrentIndex();
  row.Loop = FLoopCount;
  row.Column = -1;
  bool failed = false;
  if (const std::string_view fault = FDataReader->RecordFault(); !fault.empty()) [[unlikely]] {
    row.State = TPendingRow::TState::RecordFailed;
    row.Message = CutLongText(fault);
    row.Text = "Record Error, at" + FDataReader->PositionText();
    row.Record.CopyFrom(*FDataReader, FColumnCount);
    row.Record.CopySurplusFrom(*FDataReader);
    failed = true;
  } else {
    FDataWriter->BeginRecord();
  }
  for (int32_t i = 0; i < FColumnCount && !failed; ++i) {
    std::string_view value;
    try {
      value = FDataReader->FilteredValue(i);
    } catch (const Exception& e) {
      row.State = TPendingRow::TState::ReadFailed;
      row.Column = i;
      row.Record.Position = FDataReader->PositionText();
      row.Message = CutLongText(e.Message());
      failed = true;
      break;
    }
    try {
      double shownDate = 0;
      if (value.empty() && FDataReader->ColumnIsAbsent(i)) [[unlikely]] FDataWriter->SetAbsentValue(i);
      else if (FDataReader->ColumnIsNull(i)) FDataWriter->SetNullValue(i, value);
      else if (FDataReader->ColumnDate(i, shownDate)) FDataWriter->SetValueShownAsDate(i, value, shownDate);
      else if (FDatesByCell) FDataWriter->SetValueNotDate(i, value);
      else FDataWriter->SetValue(i, value);
    } catch (const Exception& e) {
      row.State = TPendingRow::TState::SetValueFailed;
      row.Column = i;
      // Quoted in the log, a long value or message is cut (the bad-rows
      // file keeps the whole row).
      row.Message = CutLongText(e.Message());
      // The text first: copying the record may reuse the buffer the value
      // lies in. It is built at its size, with room for the message.
      const std::string position = FDataReader->PositionText();
      const std::string head = "Set Value Error, at " + position + ", Col: " + IntToStr(i) + " [" +
                               FDataReader->ColumnName(i) + "]" + ", Value: ";
      const std::string shown = CutLongText(value);
      row.Text.clear();
      row.Text.reserve(head.size() + shown.size() + 2 + row.Message.size());
      row.Text.append(head).append(shown);
      row.Record.CopyFrom(*FDataReader, FColumnCount);
      failed = true;
    }
  }
  if (!failed) {
    // A batching writer answers later, when the reader has moved on.
    if (FBatching) row.Record.CopyFrom(*FDataReader, FColumnCount);
    try {
      TFlagScope inWriter(FInWriter);
      FDataWriter->Write();
      if (!FBatching) row.State = TPendingRow::TState::Written;
    } catch (const EConnectionLost& e) {
      RethrowListenerFailure();
      AbandonWaitingRows(e);
      throw;
    } catch (const Exception& e) {
      RethrowListenerFailure();
      row.State = TPendingRow::TState::WriteFailed;
      row.Message = CutLongText(e.Message());
      if (!FBatching) row.Record.CopyFrom(*FDataReader, FColumnCount);
    }
    RethrowListenerFailure();
  }
  // `row` may be gone from here on: reporting pops it.
  if (failed && FBatching && FMaxErrors > 0 && FCount > 1 && !FLimitStop) {
    // A failure of its own may exceed the error limit: the rows before it
    // are answered and reported first, and no later row is sent before it
    // has been counted.
    FlushWriter();
  } else {
    ReportSettled();
  }
  RethrowListenerFailure();
}

void TGridDataConverter::DoAfterConvertOneRecord() {
  // Progress is reported with each row's outcome (ReportRow).
  if (FLimitStop) return;
  UIServices().ProcessMessages();
  RethrowListenerFailure();
}

// ---------------- the queue of rows ----------------

TGridDataConverter::TPendingRow& TGridDataConverter::PushRow() {
  if (FCount == FRows.size()) {
    // Grows by moving the entries into order, keeping their strings.
    std::vector<TPendingRow> grown(FRows.empty() ? 16 : FRows.size() * 2);
    for (size_t i = 0; i < FCount; ++i) grown[i] = std::move(Row(i));
    FRows = std::move(grown);
    FHead = 0;
  }
  TPendingRow& row = FRows[(FHead + FCount) % FRows.size()];
  ++FCount;
  return row;
}

void TGridDataConverter::PopRow() {
  FHead = (FHead + 1) % FRows.size();
  if (--FCount == 0) FHead = 0;
}

void TGridDataConverter::ClearRows() {
  FHead = 0;
  FCount = 0;
}

void TGridDataConverter::RethrowListenerFailure() {
  if (!FFailure) return;
  std::exception_ptr failure = FFailure;
  FFailure = nullptr;
  std::rethrow_exception(failure);
}

bool TGridDataConverter::RowWritten() { return SettleWaiting(TPendingRow::TState::Written, std::string()); }

bool TGridDataConverter::RowFailed(const Exception& error) {
  return SettleWaiting(TPendingRow::TState::WriteFailed, CutLongText(error.Message()));
}

bool TGridDataConverter::RowOutcomeUnknown(const Exception& error) {
  return SettleWaiting(TPendingRow::TState::OutcomeUnknown, CutLongText(error.Message()));
}

void TGridDataConverter::AbandonWaitingRows(const EConnectionLost& error) {
  FConnectionLost = true;
  for (size_t i = 0; i < FCount; ++i) {
    TPendingRow& row = Row(i);
    if (row.State != TPendingRow::TState::Waiting) continue;
    row.State = TPendingRow::TState::WriteFailed;
    row.Message = "Not written: " + error.Message();
  }
  ReportSettled();
  FConvertStatus->Message = "Connection lost: " + IntToStr(FWrittenRows) + " rows acknowledged by the server, " +
                            IntToStr(FConvertStatus->UnknownCount) + " rows outcome unknown, " +
                            IntToStr(FConvertStatus->ErrorCount) + " rows failed.";
  FConvertStatus->AcknowledgedAtLoss = FWrittenRows;
  TLog::GetGlobalLogger().Info(FConvertStatus->Message);
  FConvertStatus->NotifyMessage();
}

bool TGridDataConverter::SettleWaiting(TPendingRow::TState state, const std::string& message) {
  if (FFailure || FLimitStop) return false;
  for (size_t i = 0; i < FCount; ++i) {
    TPendingRow& row = Row(i);
    if (row.State != TPendingRow::TState::Waiting) continue;
    row.State = state;
    row.Message = message;
    break;
  }
  // The listener must not raise into the writer: a failure is kept and
  // raised again once the writer has returned.
  try {
    return ReportSettled();
  } catch (...) {
    FFailure = std::current_exception();
    ClearRows();
    return false;
  }
}

bool TGridDataConverter::ReportSettled() {
  if (FReporting) return !FLimitStop;
  {
    TFlagScope reporting(FReporting);
    while (FCount > 0 && !FLimitStop && Row(0).State != TPendingRow::TState::Waiting) {
      ReportRow(Row(0));
      PopRow();
    }
  }
  if (FLimitStop) {
    ClearRows();
    return false;
  }
  return true;
}

void TGridDataConverter::ReportRow(TPendingRow& row) {
  switch (row.State) {
    case TPendingRow::TState::ReadFailed:
      Trace("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + IntToStr(row.Column) + ")");
      DoReadError(row);
      break;
    case TPendingRow::TState::SetValueFailed:
      Trace("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + IntToStr(row.Column) + ")");
      DoSetValueError(row);
      break;
    case TPendingRow::TState::RecordFailed:
      Trace("TGridDataConverter.ConvertOneRecord DataReader.RecordFault");
      DoRecordFault(row);
      break;
    case TPendingRow::TState::Written:
      ++FWrittenRows;
      break;
    case TPendingRow::TState::OutcomeUnknown:
      DoOutcomeUnknown(row);
      break;
    case TPendingRow::TState::WriteFailed:
      if (FConvertStatus->ErrorCount < 20) {
        Trace("TGridDataConverter.ConvertOneRecord DataWriter.Write " + row.Record.Position + ": " + row.Message);
      } else if (FConvertStatus->ErrorCount == 20) {
        Trace("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
      }
      DoWriteError(row);
      break;
    default:
      break;
  }
  const int32_t converted = row.Index - FConvertStatus->ErrorCount - FConvertStatus->UnknownCount;
  FConvertStatus->ConvertedRows = converted < 0 ? 0 : converted;
  FConvertStatus->NotifyProgress();
  // After a lost connection every row is reported, whatever the limit.
  if (FConnectionLost || FMaxErrors <= 0 || FConvertStatus->ErrorCount <= FMaxErrors) return;
  // The loop would stop before the next record, with the notice, when there
  // is one. Whether there is one is known when a later row has been read or
  // the loop has asked the reader; otherwise the loop itself decides.
  if (FCount > 1) {
    FLimitStop = true;
    FLogicalIndex = Row(1).Index;
    FLogicalLoop = row.Loop + 1;
    IsErrorLimitExceeded();
  } else if (FHasNextKnown && FLastHasNext) {
    FLimitStop = true;
    IsErrorLimitExceeded();
  }
}

void TGridDataConverter::FlushWriter() {
  if (!FBatching || FInWriter || FReporting) return;
  try {
    TFlagScope inWriter(FInWriter);
    FDataWriter->Flush();
  } catch (const EConnectionLost& e) {
    RethrowListenerFailure();
    AbandonWaitingRows(e);
    throw;
  }
  RethrowListenerFailure();
  ReportSettled();
}

// ---------------- record errors ----------------

void TGridDataConverter::DoReadError(const TPendingRow& row) {
  ++FConvertStatus->ErrorCount;
  DoRecordError("Read Data Error, at: " + row.Record.Position, Exception(row.Message));
}

void TGridDataConverter::DoSetValueError(TPendingRow& row) {
  ++FConvertStatus->ErrorCount;
  if (FBadFileCreator) FBadFileCreator->WriteBadRecord(row.Record);
  DoRecordError(std::move(row.Text), Exception(row.Message));
}

void TGridDataConverter::DoRecordFault(TPendingRow& row) {
  ++FConvertStatus->ErrorCount;
  if (FBadFileCreator) FBadFileCreator->WriteBadRecord(row.Record);
  DoRecordError(std::move(row.Text), Exception(row.Message));
}

std::string TGridDataConverter::RecordText(const std::string& title, const TPendingRow& row) const {
  // Each value is quoted up to a few KiB, the row up to a few times that
  // (the bad-rows file keeps it whole); the length is the whole value's.
  const auto value = [&row](int32_t i) -> std::string_view {
    if (i >= row.Record.Count) return {};
    return row.Record.Failed[i] ? std::string_view(row.Record.Values[i]) : TrimView(row.Record.Values[i]);
  };
  size_t size = title.size() + row.Record.Position.size() + 2 + 2 + row.Message.size();
  for (int32_t i = 0; i < FColumnCount; ++i) size += 64 + std::min(value(i).size(), QuotedTextBytes + 64);
  std::string text;
  text.reserve(std::min(size, QuotedRowBytes + 64));
  text.append(title).append(row.Record.Position).append("\r\n");
  for (int32_t i = 0; i < FColumnCount; ++i) {
    const std::string_view v = value(i);
    const bool failed = i < row.Record.Count && row.Record.Failed[i];
    text.append("Col: ").append(IntToStr(i)).append("  Value: ");
    if (failed) text.append("(");
    if (v.size() > QuotedTextBytes) [[unlikely]] {
      text.append(CutLongText(v));
    } else {
      text.append(v);
    }
    if (failed) text.append(")");
    const size_t length = Utf8Length(v) + (failed ? 2 : 0);
    text.append("  Length: ").append(IntToStr(int64_t(length))).append("\r\n");
  }
  if (text.size() > QuotedRowBytes) [[unlikely]] return CutLongText(text, QuotedRowBytes);
  return text;
}

void TGridDataConverter::DoWriteError(const TPendingRow& row) {
  ++FConvertStatus->ErrorCount;
  if (FBadFileCreator) FBadFileCreator->WriteBadRecord(row.Record);
  DoRecordError(RecordText("Write Data Error, at: ", row), Exception(row.Message));
}

void TGridDataConverter::DoOutcomeUnknown(const TPendingRow& row) {
  ++FConvertStatus->UnknownCount;
  if (FBadFileCreator) FBadFileCreator->WriteBadRecord(row.Record, "outcome unknown");
  DoRecordError(RecordText("Write outcome unknown, at: ", row), Exception(row.Message));
}
