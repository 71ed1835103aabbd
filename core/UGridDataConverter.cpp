#include "core/UGridDataConverter.h"

#include "core/UBadFileCreator.h"
#include "core/UConvertItem.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UDestOptions.h"
#include "core/ULog.h"
#include "core/USysUtils.h"

namespace {
void Trace(std::string_view text) { TLog::GetGlobalLogger().Debug(text); }
}  // namespace

void TGridDataConverter::Init() {
  // Nothing of an earlier item may be closed by this run.
  FDataReader = nullptr;
  FDataWriter = nullptr;
  FBadFileCreator = nullptr;
  FColumnCount = 0;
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
  FDataReader->Open();
  // The reader's load warnings go to the run log, one line each.
  for (const std::string& line : FDataReader->TakeWarnings()) {
    FConvertStatus->Warning = line;
    FConvertStatus->NotifyWarning();
  }
  Trace("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FConvertItem->DoAfterDataReaderOpen();
  Trace("TGridDataConverter.Init BadFileCreator.StartCreate");
  if (FBadFileCreator) FBadFileCreator->StartCreate();
  FColumnCount = FDataReader->ColumnCount();
}

void TGridDataConverter::StartConvert() {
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

void TGridDataConverter::EndConvert() {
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
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::FinishConvert() {
  TBadFileCreator* creator = FBadFileCreator;
  TDataReader* reader = FDataReader;
  try {
    if (creator) creator->Finish();
  } catch (...) {
    if (reader) reader->Close();
    throw;
  }
  if (reader) reader->Close();
}

bool TGridDataConverter::HasNext() { return FDataReader->HasNext(); }

void TGridDataConverter::Next() { FDataReader->Next(); }

bool TGridDataConverter::IsTotalRowsUnknown() { return FDataReader->IsRowCountUnknown(); }

void TGridDataConverter::CalcTotalRows() {
  FConvertStatus->TotalRows = FDataReader->RowCount();
  Trace("CalcTotalRows: " + IntToStr(FConvertStatus->TotalRows));
}

int32_t TGridDataConverter::CurrentIndex() { return FDataReader ? FDataReader->RecNo() : 0; }

void TGridDataConverter::ConvertOneRecord() {
  FDataWriter->BeginRecord();
  for (int32_t i = 0; i < FColumnCount; ++i) {
    std::string_view value;
    try {
      value = FDataReader->FilteredValue(i);
    } catch (const Exception& e) {
      Trace("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + IntToStr(i) + ")");
      DoReadError(e);
      return;
    }
    try {
      FDataWriter->SetValue(i, value);
    } catch (const Exception& e) {
      std::string kept(value);  // the reader may reuse its buffer below
      Trace("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + IntToStr(i) + ")");
      DoSetValueError(i, kept, e);
      return;
    }
  }
  try {
    FDataWriter->Write();
  } catch (const Exception& e) {
    if (FConvertStatus->ErrorCount < 20) {
      Trace("TGridDataConverter.ConvertOneRecord DataWriter.Write " + FDataReader->PositionText() +
            ": " + e.Message());
    } else if (FConvertStatus->ErrorCount == 20) {
      Trace("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    }
    DoWriteError(e);
  }
}

void TGridDataConverter::DoReadError(const Exception& e) {
  ++FConvertStatus->ErrorCount;
  DoRecordError("Read Data Error, at: " + FDataReader->PositionText(), e);
}

void TGridDataConverter::DoSetValueError(int32_t index, std::string_view value,
                                         const Exception& e) {
  ++FConvertStatus->ErrorCount;
  std::string text = "Set Value Error, at " + FDataReader->PositionText() + ", Col: " +
                     IntToStr(index) + " [" + FDataReader->ColumnName(index) + "]" +
                     ", Value: " + std::string(value);
  if (FBadFileCreator) FBadFileCreator->WriteBadRecord();
  DoRecordError(text, e);
}

void TGridDataConverter::DoWriteError(const Exception& e) {
  ++FConvertStatus->ErrorCount;
  std::string text = "Write Data Error, at: " + FDataReader->PositionText() + "\r\n";
  for (int32_t i = 0; i < FColumnCount; ++i) {
    std::string v;
    try {
      v = Trim(FDataReader->ColumnValue(i));
    } catch (const Exception& readError) {
      v = "(" + readError.Message() + ")";
    }
    text += "Col: " + IntToStr(i) + "  Value: " + v + "  Length: " + IntToStr(int64_t(Utf8Length(v))) +
            "\r\n";
  }
  if (FBadFileCreator) FBadFileCreator->WriteBadRecord();
  DoRecordError(text, e);
}
