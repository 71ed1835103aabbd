#include "ui/framework/model/UNTo1ItemMapOptions.h"

bool TNTo1ItemMapOptions::Equals(const TDataConvertModel& other) const {
  CastModel<TNTo1ItemMapOptions>(other);
  return true;
}

void TNTo1ItemMapOptions::ConfigOne(int32_t index) {
  FSourceSetOptions->ConfigItem(index);
  TDestOptions* dest = FDestSetOptions->DestOptions();
  dest->SetSharedDest(true);
  dest->SetFirstItem(index == 0);
  dest->SetLastItem(index + 1 == GetItemCount());
}
