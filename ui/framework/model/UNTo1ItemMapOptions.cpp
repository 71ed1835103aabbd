#include "ui/framework/model/UNTo1ItemMapOptions.h"

bool TNTo1ItemMapOptions::Equals(const TDataConvertModel& other) const {
  CastModel<TNTo1ItemMapOptions>(other);
  return true;
}

void TNTo1ItemMapOptions::ConfigOne(int32_t index) {
  // The flags come first: an item whose source cannot be configured must
  // not leave the flags of the previous item behind.
  TDestOptions* dest = FDestSetOptions->DestOptions();
  if (index == 0) {
    dest->SetSharedWriterStarted(false);
    FSourceSetOptions->SourceOptions()->StartRun();
  }
  dest->SetSharedDest(true);
  dest->SetFirstItem(!dest->SharedWriterStarted());
  dest->SetLastItem(index + 1 == GetItemCount());
  FSourceSetOptions->ConfigItem(index);
}
