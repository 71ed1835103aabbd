#include "core/UConvertItem.h"

#include "core/ULog.h"
#include "core/USysUtils.h"

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

void TConvertItem::Prepare() {
  if (!FDataReader) throw Exception("The convert item has no data reader.");
  if (!FDataWriter) throw Exception("The convert item has no data writer.");
  TLogger& log = TLog::GetGlobalLogger();
  log.Debug(FDataReader->GetDescription());
  log.Debug(FDataWriter->GetDescription());
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->InitByDataReader(FDataReader);
  CheckColumnCount();
}

int32_t TConvertItem::ErrorsToAllow() { return FErrorsToAllow; }

void TConvertItem::CheckColumnCount() {
  int32_t readCount = FDataReader->ColumnCount();
  int32_t writeCount = FDataWriter->GetColumnCount();
  if (writeCount < readCount)
    throw Exception(Format("ReadColumnCount: %d > WriteColumnCount: %d, "
                           "SourceOptions.SelectedColumnCount: %d, "
                           "SourceOptions.OriginColumnCount: %d. ",
                           readCount, writeCount, readCount, readCount));
}
