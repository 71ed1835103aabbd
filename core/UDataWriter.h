#pragma once
// The row writer every destination implements. Values arrive as UTF-8 text
// views valid only during the call; the writer decides their type.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "core/UObject.h"
#include "core/UStringList.h"

class TTableStruct;  // the source's field names and types (source options)

// A batching writer lost its connection to the destination: nothing more can
// be written. Raised by Write or Flush after the listener has heard of every
// row whose outcome is known (or unknown); the rows still waiting for an
// answer were not written.
BRINDLECAST_DECLARE_EXCEPTION(EConnectionLost, Exception);

// Hears, in the order of Write, what became of each row a batching writer
// was given. Called from inside the writer's Write and Flush.
class TRowWriteListener {
 public:
  virtual ~TRowWriteListener() = default;
  // The oldest unanswered row was stored. Answers whether to go on: false
  // drops every later row unsent.
  virtual bool RowWritten() = 0;
  // The oldest unanswered row failed with the error; answers as RowWritten.
  virtual bool RowFailed(const Exception& error) = 0;
  // The oldest unanswered row was sent, but the connection broke before its
  // answer came: the destination may or may not have stored it.
  virtual bool RowOutcomeUnknown(const Exception& error) = 0;
};

// Up to 10 sample rows of the source, each a list of column texts.
using TSampleRows = std::vector<TStringList>;

class TDataWriter : public TObject {
 public:
  // The writer's field names, one per source column, in source column order.
  virtual const TStringList& Columns() = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  virtual void SetValue(int32_t index, std::string_view value) { (void)index; (void)value; }
  // A value the reader knows to be a date shown as text, with the date-time
  // the text shows (days since 30 December 1899). A writer that types dates
  // may take the date-time instead of reading it back from the text; by
  // default the text goes to SetValue.
  virtual void SetValueShownAsDate(int32_t index, std::string_view value, double shownDate) {
    (void)shownDate;
    SetValue(index, value);
  }
  // A value the reader knows is no date (a workbook's text or number cell):
  // typed by its text as SetValue types it, but never read as a date by its
  // column's date mask. By default the text goes to SetValue.
  virtual void SetValueNotDate(int32_t index, std::string_view value) { SetValue(index, value); }
  // A null of the source (ColumnIsNull of the reader), with the text shown
  // for it. A writer that stores nulls stores one; by default the text goes
  // to SetValue.
  virtual void SetNullValue(int32_t index, std::string_view value) { SetValue(index, value); }
  // The record holds nothing for the column (ColumnIsAbsent of the reader).
  // A writer whose records may lack a field leaves it out; by default the
  // column gets the empty text.
  virtual void SetAbsentValue(int32_t index) { SetValue(index, std::string_view()); }
  // What the run log says about the writer's set-up (a field renamed), one
  // line each, since the last call; none by default.
  virtual TStringList TakeWarnings() { return {}; }
  virtual void Write() {}
  virtual std::string GetDesc() { return std::string(); }
  virtual bool NeedSourceTableStruct() { return true; }
  virtual void InitBySourceTableStruct(TTableStruct& tableStruct) { (void)tableStruct; }
  virtual bool NeedSourceSample() { return false; }
  virtual void ReadSourceSample(const TSampleRows& rows) { (void)rows; }

  // Batching. A writer that sends rows in groups answers true and from then
  // on Write may only queue its row: the row's outcome reaches the listener
  // later, in order, at the latest in Flush. Write still raises for a row it
  // refuses itself (that row is not queued), and Write and Flush raise
  // EConnectionLost when nothing more can be written. nullptr ends batching: every
  // Write is then answered at once. Writers that do not batch answer false.
  virtual bool SetWriteListener(TRowWriteListener* listener) { (void)listener; return false; }
  // Sends every queued row and waits until each row written so far has
  // been answered.
  virtual void Flush() {}
  // Drops queued rows unsent (after a failure that ends the run).
  virtual void DiscardPending() {}

  // "DataWriter class " + class name + CR LF + " Desc: " + GetDesc.
  std::string GetDescription();
  int32_t GetColumnCount();
};
