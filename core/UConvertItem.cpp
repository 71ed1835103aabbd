#include "core/UConvertItem.h"

#include "core/UConvertMiscOptions.h"
#include "core/UConvertRowsSelectOptions.h"
#include "core/ULog.h"
#include "core/USourceOptions.h"
#include "core/USysUtils.h"

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

int32_t TConvertItem::ErrorsToAllow() {
  return FConvertMiscOptions ? FConvertMiscOptions->ErrorsToAllow : FErrorsToAllow;
}

bool TConvertItem::NeedConvert() { return FDestOptions ? FDestOptions->NeedConvert() : true; }

void TConvertItem::Prepare() {
  TLogger& log = TLog::GetGlobalLogger();
  // An item wired directly with a reader (or writer) and no options keeps it.
  if (FSourceOptions) {
    log.Debug("SourceOptions.PrepareConvert");
    FSourceOptions->PrepareConvert();
    log.Debug("SourceOptions.DataReader");
    // The window of the previous item wraps a reader that may be gone.
    FDataReader = nullptr;
    FPartRowDataReader.reset();
    FDataReader = FSourceOptions->DataReader();
  } else if (FPartRowDataReader && FDataReader == FPartRowDataReader.get()) {
    FDataReader = FPartRowDataReader->DataReader();
  }
  if (!FDataReader) throw Exception("The convert item has no data reader.");
  // Later items of a shared destination keep the writer of the first one;
  // an item that finds none (the first one failed early) takes it now.
  if (FDestOptions && (!FDestOptions->SharedDest() || FDestOptions->FirstItem() || !FDataWriter)) {
    log.Debug("DestOptions.PrepareConvert");
    FDestOptions->PrepareConvert();
    log.Debug("DestOptions.DataWriter");
    if (TDataWriter* writer = FDestOptions->DataWriter()) FDataWriter = writer;
  }
  if (!FDataWriter) throw Exception("The convert item has no data writer.");
  log.Debug("ConfigDataReaderWithConvertRowsSelectOptions");
  ConfigDataReaderWithConvertRowsSelectOptions();
  if (FSourceOptions && FDataWriter->NeedSourceTableStruct()) {
    log.Debug("FDataWriter.InitBySourceTableStruct");
    FDataWriter->InitBySourceTableStruct(FSourceOptions->TableStruct());
  }
  if (FSourceOptions && FDataWriter->NeedSourceSample()) {
    log.Debug("FDataWriter.ReadSourceSample");
    FDataWriter->ReadSourceSample(FSourceOptions->SampleRows);
  }
  LogDescriptions();
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions() {
  if (!FConvertRowsSelectOptions || !FConvertRowsSelectOptions->IsPart()) return;
  // A negative count (a hand-edited session file) skips nothing rather than
  // stepping before the first record.
  const int32_t skipRows = FConvertRowsSelectOptions->SkipRows < 0 ? 0 : FConvertRowsSelectOptions->SkipRows;
  const int32_t n = FDataReader->RowsToSkip();
  if (n > 0 && n <= skipRows)
    throw Exception("Error: Skip rows (" + IntToStr(skipRows) + ") >= Total rows (" + IntToStr(n) + ")");
  const int32_t firstRow = FDataReader->FirstRecordAfterRows(skipRows);
  FPartRowDataReader =
      std::make_unique<TPartRowDataReader>(FDataReader, firstRow, FConvertRowsSelectOptions->LoadRows);
  FDataReader = FPartRowDataReader.get();
}

void TConvertItem::LogDescriptions() {
  TLogger& log = TLog::GetGlobalLogger();
  if (FSourceOptions) log.Debug(FSourceOptions->GetDescription());
  if (FDestOptions) log.Debug(FDestOptions->GetDescription());
  log.Debug(FDataReader->GetDescription());
  log.Debug(FDataWriter->GetDescription());
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->InitByDataReader(FDataReader);
  CheckColumnCount();
}

void TConvertItem::DoAfterWriterStarted() {
  // Later items keep the shared writer from here on. Not before: an item
  // that fails before its writer started (and dropped a collection it
  // replaces) leaves the start to the next item.
  if (FDestOptions && FDestOptions->SharedDest() && FDestOptions->FirstItem())
    FDestOptions->SetSharedWriterStarted(true);
}

void TConvertItem::CheckColumnCount() {
  const int32_t readCount = FDataReader->ColumnCount();
  const int32_t writeCount = FDataWriter->GetColumnCount();
  if (writeCount >= readCount) return;
  const int32_t selected = FSourceOptions ? FSourceOptions->SelectedColumnCount() : 0;
  const int32_t origin = FSourceOptions ? FSourceOptions->OriginColumnCount() : 0;
  throw Exception(Format(
      "ReadColumnCount: %d > WriteColumnCount: %d, SourceOptions.SelectedColumnCount: %d, "
      "SourceOptions.OriginColumnCount: %d. ",
      readCount, writeCount, selected, origin));
}
