#pragma once
// Runs a convert session item by item: the session wires each item
// (ConfigOne), the converter runs it, the item ends "Success", "Partly" or
// "Failed", and everything is reported through the outputer (and, in the
// many-file wizards, a batch outputer).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/UBatchOutputer.h"
#include "core/UGridDataConverter.h"
#include "core/UObject.h"
#include "core/UOutputer.h"
#include "core/USourceSetOptions.h"
#include "core/UTaskSession.h"

class TConvertSession;

class TSessionExecutor : public TObject {
 public:
  virtual void SetSession(TTaskSession* session) { FSession = session; }
  virtual bool Execute() = 0;
  virtual void Stop() = 0;
  // Not owned.
  void SetOutputer(TOutputer* outputer) { FOutputer = outputer; }
  TTaskSession* Session() const { return FSession; }
  TOutputer* Outputer() const { return FOutputer; }

 protected:
  TTaskSession* FSession = nullptr;
  TOutputer* FOutputer = nullptr;
};

class TConvertSessionExecutor : public TSessionExecutor {
 public:
  TConvertSessionExecutor();
  ~TConvertSessionExecutor() override;

  // The session must be a TConvertSession (EInvalidCast otherwise).
  void SetSession(TTaskSession* session) override;
  // In windowed runs first writes the recent-session copy; then runs every
  // item. False when a failure outside the items ended the run, or when the
  // outputer's log file can not be written (LogRefused; nothing runs). A log
  // that fails later is said at the end, with the lines it lacks.
  bool Execute() override;
  bool LogRefused() const { return FLogRefused; }
  // Stops the converter before its next record and the run before its next
  // item; outputs "Stopped".
  void Stop() override;
  virtual void Convert();

  // Not owned; may be nullptr.
  void SetBatchOutputer(TBatchOutputer* outputer) { FBatchOutputer = outputer; }
  TGridDataConverter& Converter() { return *FConverter; }
  int32_t ItemCount() const { return FItemCount; }
  int32_t TotalRecords() const { return FTotalRecords; }
  // Items of the last run that succeeded but whose source file could not be
  // moved away afterwards (each reported with its reason and, to a batch
  // outputer, with the status NotMovedStatus).
  int32_t NotMovedCount() const { return FNotMovedCount; }
  static constexpr const char* NotMovedStatus = "Not moved";
  bool Stopped() const { return FStopped; }

  // Whether this is a windowed run: TApp::IsGUI, unless a query was set
  // (tests). Only windowed runs write the recent copy.
  static void SetGUIModeQuery(std::function<bool()> query);
  static bool IsGUIMode();
  // The program's data folder + "recent." + the session's extension, emptied
  // and filled with the session's models. Raises only when the data folder
  // cannot be created.
  void DumpSession();

 protected:
  void Output(std::string_view text);
  // Output and a debug line of "Global".
  void OutputLine(const std::string& text);
  void OutputItemResult(const std::string& status);
  // Any exception: a fault of the standard library (a bad allocation, an
  // index out of range) fails the item like one of ours, never the program.
  void ReportFailure(const std::exception& e, const std::string& where);
  // ReportFailure of an item's failure; out of memory becomes "Out of
  // memory while importing <source>, at<the reader's position>" (each part
  // when known).
  void ReportItemFailure(const std::exception& e, const std::string& where, const std::string& source,
                         const std::string& at);
  std::string CurrentSourceDesc() const;
  // The local file the current item read; its description when it has none.
  std::string CurrentSourceFile() const;
  void ReportNotMoved(const TAfterConvertFailures& notMoved, const TStringList& succeeded,
                      const TStringList& succeededNames, const std::string& itemsText);

  bool ExecuteItems();

  bool FStopped = false;
  bool FLogRefused = false;
  int32_t FItemCount = 0;
  int32_t FTotalRecords = 0;
  int32_t FNotMovedCount = 0;
  TConvertSession* FConvertSession = nullptr;  // not owned
  std::unique_ptr<TGridDataConverter> FConverter;
  TConvertOutputer* FConvertOutputer = nullptr;  // not owned
  TBatchOutputer* FBatchOutputer = nullptr;      // not owned
};
