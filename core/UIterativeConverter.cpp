/*
 * Runs a loop over records whose source and conversion come from a derived class, and reports on
 * it through one shared TConvertStatus. Execute takes the run through Init, StartConvert,
 * ConvertRecords and EndConvert, with FinishConvert last. A stop request, too many errors or an
 * index past a known total ends the loop between records. DoException and DoRecordError put their
 * text into the status before they notify, so a listener can read it there.
 */
#include "core/UIterativeConverter.h"

#include "core/UExceptionStat.h"
#include "core/ULog.h"
#include "core/USysUtils.h"
#include "core/UUIServices.h"

TIterativeConverter::TIterativeConverter() : FConvertStatus(std::make_unique<TConvertStatus>()) {}

// Inside a destructor the virtual call reaches this class's Stop; an override in a derived class
// does not run here.
TIterativeConverter::~TIterativeConverter() { Stop(); }

bool TIterativeConverter::Execute() {
  // Cleared before Init, not after: a Stop while the item is prepared (a URL
  // download) holds for its records.
  FStopped = false;
  try {
    Init();
    StartConvert();
    ConvertRecords();
    EndConvert();
  } catch (...) {
    // The failure that ended the run is the one the caller hears of; a second
    // one while closing is only logged.
    try {
      FinishConvert();
    } catch (const Exception& e) {
      TLog::GetGlobalLogger().Debug("FinishConvert after a failure: " + e.Message());
    }
    throw;
  }
  // Kept outside the try block, so a failure in FinishConvert itself reaches the caller without
  // FinishConvert running twice.
  FinishConvert();
  return true;
}

void TIterativeConverter::StartConvert() {
  FLoggedErrorCount = 0;
  FErrorLimitNotified = false;
  CalcTotalRows();
  FConvertStatus->Start();
}

void TIterativeConverter::EndConvert() {
  if (!FStopped) FConvertStatus->AdjustTotalRows();
  FConvertStatus->Finish();
}

bool TIterativeConverter::IsTotalRowsUnknown() { return FConvertStatus->TotalRows == -1; }

void TIterativeConverter::ConvertRecords() {
  FLoopCount = 0;
  FCurrentStep = "HasNext";
  // HasNext is asked first, so an error limit passed on the last record ends the run without the
  // notice.
  while (HasNext() && !NeedStop()) {
    FCurrentStep = "ConvertOneRecord";
    if (RecordHook) RecordHook(FLoopCount);
    ConvertOneRecord();
    FCurrentStep = "DoAfterConvertOneRecord";
    DoAfterConvertOneRecord();
    FCurrentStep = "Next";
    Next();
    ++FLoopCount;
  }
}

bool TIterativeConverter::NeedStop() {
  return FStopped || IsErrorLimitExceeded() || IsBeyondTotalRows();
}

bool TIterativeConverter::IsErrorLimitExceeded() {
  // With a limit of 10, ten errors pass and the eleventh ends the run; zero or less means no
  // limit.
  if (FMaxErrors <= 0 || FConvertStatus->ErrorCount <= FMaxErrors) return false;
  if (FErrorLimitNotified) return true;
  FErrorLimitNotified = true;
  FConvertStatus->Message = "Maxinum error count (" + IntToStr(FMaxErrors) + ") exceeded. ";
  TLog::GetGlobalLogger().Info(FConvertStatus->Message);
  FConvertStatus->NotifyMessage();
  return true;
}

bool TIterativeConverter::IsBeyondTotalRows() {
  // With a total of 100, index 100 still passes and 101 stops the loop.
  return !IsTotalRowsUnknown() && CurrentIndex() > FConvertStatus->TotalRows;
}

void TIterativeConverter::DoAfterConvertOneRecord() {
  int32_t converted = CurrentIndex() - FConvertStatus->ErrorCount;
  FConvertStatus->ConvertedRows = converted < 0 ? 0 : converted;
  FConvertStatus->NotifyProgress();
  // A Stop made while these messages are handled takes effect after Next has still run.
  UIServices().ProcessMessages();
}

void TIterativeConverter::DoException(const Exception& e) {
  FConvertStatus->ErrorText = "On record index " + IntToStr(CurrentIndex()) + ", " + e.Message();
  FConvertStatus->NotifyError();
  TExceptionStat::LogFailure(e, e.Message());
}

void TIterativeConverter::DoException(const std::string& message) {
  FConvertStatus->ErrorText = "On record index " + IntToStr(CurrentIndex()) + ", " + message;
  FConvertStatus->NotifyError();
  TLog::GetGlobalLogger().DataError(message);
}

void TIterativeConverter::DoRecordError(std::string text, const Exception& e) {
  text.append("\r\n").append(e.Message());
  FConvertStatus->ErrorText = std::move(text);
  FConvertStatus->NotifyError();
  if (FLoggedErrorCount < 5) {
    TLog::GetGlobalLogger().DataError(e.Message());
    ++FLoggedErrorCount;
  }
}
