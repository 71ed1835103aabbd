/*
 * Plays the two ends of a conversion without files or a database. The reader keeps a current
 * record number that counts from 1: GotoIndex sets it, Next advances it, HasNext tests it, and the
 * value methods read the row it points to. The writer builds one record at a time, which
 * BeginRecord clears, SetValue fills and Write copies to the list of results. Tests set the public
 * switches and hooks before a run and read the recorded calls and rows after it.
 */
#pragma once
// In-memory row reader and row writer for tests of the converter and its
// neighbours. Both record the calls they receive; either can be told to fail.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UException.h"
#include "core/USysUtils.h"

BRINDLECAST_DECLARE_EXCEPTION(ETestFailure, Exception);

class TMemoryDataReader : public TDataReader {
 public:
  TMemoryDataReader(std::vector<std::string> names, std::vector<std::vector<std::string>> rows)
      : Names(std::move(names)), Rows(std::move(rows)) {}

  std::vector<std::string> Names;
  std::vector<std::vector<std::string>> Rows;
  std::string BadFileName;
  // Any value other than -2 is returned as it is, so a test can report a count that disagrees with
  // the rows.
  int32_t ReportedRowCount = -2;       // -2: the true count
  std::set<std::pair<int32_t, int32_t>> FailingValues;  // (record from 1, column)
  std::vector<std::string> Calls;
  int OpenCount = 0, CloseCount = 0;
  bool FailOpen = false;
  // Load warnings handed over (and emptied) by TakeWarnings.
  TStringList Warnings;

  void Open() override {
    Calls.push_back("Open");
    // The call is recorded before the failure and counted after it, so Calls shows attempts and
    // OpenCount only successes.
    if (FailOpen) throw ETestFailure("cannot open the memory source");
    ++OpenCount;
  }
  void Close() override {
    Calls.push_back("Close");
    ++CloseCount;
  }
  void GotoIndex(int32_t index) override {
    Calls.push_back("GotoIndex(" + std::to_string(index) + ")");
    FRecNo = index;
  }
  // False before the first record as well as after the last: with 3 rows, record 3 still counts
  // and record 4 does not.
  bool HasNext() override { return FRecNo >= 1 && size_t(FRecNo) <= Rows.size(); }
  void Next() override { ++FRecNo; }
  std::string ColumnName(int32_t index) override { return Names.at(size_t(index)); }
  // The view points into Scratch, which the next call overwrites, so a caller that keeps a value
  // must copy it. A row or column out of range throws through at().
  std::string_view ColumnValue(int32_t index) override {
    Scratch = Rows.at(size_t(FRecNo - 1)).at(size_t(index));
    return Scratch;
  }
  std::string_view FilteredValue(int32_t index) override {
    // Only this method honours FailingValues; ColumnValue still delivers the same cell.
    if (FailingValues.count({FRecNo, index}))
      throw ETestFailure("cannot read column " + std::to_string(index));
    return ColumnValue(index);
  }
  int32_t RowCount() override {
    Calls.push_back("RowCount");
    return ReportedRowCount == -2 ? int32_t(Rows.size()) : ReportedRowCount;
  }
  int32_t ColumnCount() override { return int32_t(Names.size()); }
  std::string GetDesc() override { return "From Memory: " + std::to_string(Rows.size()) + " rows"; }
  std::string GetBadFileName() override { return BadFileName; }
  TStringList TakeWarnings() override {
    TStringList taken;
    taken.swap(Warnings);
    return taken;
  }

 private:
  std::string Scratch;
};

class TMemoryDataWriter : public TDataWriter {
 public:
  explicit TMemoryDataWriter(std::vector<std::string> columns) : FColumns(std::move(columns)) {}

  // Records written, and the values set for the record in progress.
  std::vector<std::vector<std::string>> Written;
  std::vector<std::string> Current;
  std::vector<std::string> Calls;
  int BeforeWorkCount = 0, AfterWorkCount = 0;
  std::function<void(int32_t, std::string_view)> OnSetValue;  // may throw
  std::function<void(size_t)> OnWrite;                        // index of the record; may throw
  bool FailBeforeWork = false, FailAfterWork = false;
  std::string Desc = "To Memory";

  const TStringList& Columns() override { return FColumns; }
  void BeforeWork() override {
    Calls.push_back("BeforeWork");
    if (FailBeforeWork) throw ETestFailure("cannot prepare the memory destination");
    ++BeforeWorkCount;
  }
  void AfterWork() override {
    Calls.push_back("AfterWork");
    if (FailAfterWork) throw ETestFailure("cannot finish the memory destination");
    ++AfterWorkCount;
  }
  void BeginRecord() override { Current.clear(); }
  void SetValue(int32_t index, std::string_view value) override {
    // The hook runs first, so if it throws, the record in progress is unchanged.
    if (OnSetValue) OnSetValue(index, value);
    // Columns may be set in any order: setting index 2 first makes three slots, with the skipped
    // ones left empty.
    if (Current.size() <= size_t(index)) Current.resize(size_t(index) + 1);
    Current[size_t(index)] = std::string(value);
  }
  void Write() override {
    // The attempt is counted before the hook can throw, so a failed write uses up its number. If
    // the second of three writes throws, Attempts ends at 3 and Written holds 2 records.
    size_t attempt = Attempts++;
    if (OnWrite) OnWrite(attempt);
    Written.push_back(Current);
  }
  std::string GetDesc() override { return Desc; }

  size_t Attempts = 0;

 private:
  TStringList FColumns;
};
