/*
 * Defaults answered by the source set, or as zero and empty text without one.
 */
#include "core/UItemMapOptions.h"

int32_t TItemMapOptions::GetItemCount() { return FSourceSetOptions ? FSourceSetOptions->GetItemCount() : 0; }

void TItemMapOptions::AfterConvertOne(int32_t) {}

// The item index serves unchanged as the source set's index.
std::string TItemMapOptions::GetItemSourceDesc(int32_t index) {
  return FSourceSetOptions ? FSourceSetOptions->GetItemSourceDesc(index) : std::string();
}
