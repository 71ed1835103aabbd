#pragma once
// The converter of one convert item: every column of every record goes as
// text from the item's reader to its writer; failed rows go to the bad-rows
// file; each step is traced at debug level on "Global".
//
// A writer may send rows in batches (TDataWriter::SetWriteListener): then a
// row's outcome is known only when its batch is answered. Every record read
// waits in a queue with what its report needs (position, a copy of its
// values, a failure of its own), and the queue is reported from its front as
// outcomes arrive, exactly as if each row had been written on its own: the
// same status events in the same order, the same counts, bad rows, trace
// lines and error-limit stop. Rows read after the row that exceeded the
// error limit are dropped unreported and never sent. Pending rows are sent at
// the item's end, on a stop request and on a failure that ends the loop.
//
// When the writer loses its connection (EConnectionLost), rows it had sent
// without an answer are reported as "outcome unknown" (counted apart from
// converted and failed rows, in the bad-rows file with that reason), every
// other row still waiting is reported as failed, whatever the error limit,
// and a line gives the rows the server acknowledged; the item then fails
// with the connection's error.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/UBadFileCreator.h"
#include "core/UDataWriter.h"
#include "core/UIterativeConverter.h"

class TConvertItem;
class TDataReader;

class TGridDataConverter : public TIterativeConverter, private TRowWriteListener {
 public:
  TConvertItem* ConvertItem() const { return FConvertItem; }
  void SetConvertItem(TConvertItem* item) { FConvertItem = item; }
  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  TBadFileCreator* BadFileCreator() const { return FBadFileCreator; }
  int32_t ColumnCount() const { return FColumnCount; }

  // Also sends the rows a batching writer holds and reports them, so that
  // everything read before the request is settled when Stop returns.
  void Stop() override;
  // Rows of the last Execute that the destination stored (the server
  // acknowledged them), also when the item failed on the way.
  int32_t WrittenRows() const { return FWrittenRows; }
  // Where the reader stood (its PositionText) when memory ran out in the
  // record loop of the last Execute; empty otherwise.
  const std::string& OutOfMemoryAt() const { return FOutOfMemoryAt; }

 protected:
  // One record that went through ConvertOneRecord and is not reported yet.
  struct TPendingRow {
    enum class TState : uint8_t {
      Waiting,
      Written,
      WriteFailed,
      OutcomeUnknown,
      ReadFailed,
      SetValueFailed,
      RecordFailed  // the reader found the record bad as a whole (RecordFault)
    };
    TState State = TState::Waiting;
    int32_t Index = 0;    // CurrentIndex while it was converted
    int32_t Loop = 0;     // LoopCount while it was converted
    int32_t Column = -1;  // the column of a read or set-value failure
    TRecordCopy Record;   // position and values as read
    std::string Text;     // the set-value or record error's description
    std::string Message;  // the failure's message
  };

  void Init() override;
  void StartConvert() override;
  void ConvertRecords() override;
  void EndConvert() override;
  void FinishConvert() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  void DoAfterConvertOneRecord() override;
  bool IsTotalRowsUnknown() override;
  void CalcTotalRows() override;
  int32_t CurrentIndex() override;

  void DoReadError(const TPendingRow& row);
  void DoSetValueError(TPendingRow& row);
  void DoRecordFault(TPendingRow& row);
  void DoWriteError(const TPendingRow& row);
  void DoOutcomeUnknown(const TPendingRow& row);
  // The failed row's position and values, as the run log shows them, with
  // room for the failure's message after it.
  std::string RecordText(const std::string& title, const TPendingRow& row) const;

  TConvertItem* FConvertItem = nullptr;    // not owned
  int32_t FColumnCount = 0;
  // The reader's cells say which values are dates (DatesByCell).
  bool FDatesByCell = false;
  TDataReader* FDataReader = nullptr;      // not owned
  TDataWriter* FDataWriter = nullptr;      // not owned
  TBadFileCreator* FBadFileCreator = nullptr;  // not owned

 private:
  bool RowWritten() override;
  bool RowFailed(const Exception& error) override;
  bool RowOutcomeUnknown(const Exception& error) override;
  // After EConnectionLost: every waiting row fails, all are reported and
  // the counts are told.
  void AbandonWaitingRows(const EConnectionLost& error);

  // The queue: a ring whose entries (and their strings) are reused.
  TPendingRow& PushRow();
  TPendingRow& Row(size_t i) { return FRows[(FHead + i) % FRows.size()]; }
  void PopRow();
  void ClearRows();

  // Marks the oldest waiting row with its outcome and reports what is settled.
  bool SettleWaiting(TPendingRow::TState state, const std::string& message);
  // Reports settled rows from the front until a waiting one; false once the
  // error limit has ended the run.
  bool ReportSettled();
  void ReportRow(TPendingRow& row);
  // The writer sends and answers everything it holds; then the rest of the
  // queue is reported.
  void FlushWriter();
  void EndBatching();
  void RethrowListenerFailure();
  // Called in a handler: when the failure is std::bad_alloc, FOutOfMemoryAt
  // takes the reader's position.
  void NoteOutOfMemory();
  // The reader's warnings to the run log (also what its records held that
  // no column takes).
  void PassReaderWarnings();

  std::vector<TPendingRow> FRows;
  size_t FHead = 0;
  size_t FCount = 0;
  bool FBatching = false;      // the writer queues rows
  bool FInLoop = false;
  bool FInWriter = false;      // inside the writer's Write or Flush
  bool FReporting = false;     // inside ReportSettled
  bool FHasNextKnown = false;  // HasNext was asked after the newest row
  bool FLastHasNext = false;
  bool FLimitStop = false;     // the error limit ended the run
  bool FConnectionLost = false;  // the writer lost its connection
  int32_t FWrittenRows = 0;    // rows the writer stored in this item
  int32_t FLogicalIndex = -1;  // CurrentIndex after rows were dropped
  int32_t FLogicalLoop = -1;   // LoopCount after rows were dropped
  std::exception_ptr FFailure; // raised while reporting, raised again later
  std::string FOutOfMemoryAt;
};
