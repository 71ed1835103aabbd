#include "core/UItemMapOptions.h"

int32_t TItemMapOptions::GetItemCount() { return FSourceSetOptions ? FSourceSetOptions->GetItemCount() : 0; }

void TItemMapOptions::AfterConvertOne(int32_t) {}
