/*
 * Compares one-to-one item maps, which hold no settings to differ in.
 */
#include "ui/framework/model/U1To1ItemMapOptions.h"

bool T1To1ItemMapOptions::Equals(const TDataConvertModel& other) const {
  CastModel<T1To1ItemMapOptions>(other);
  return true;
}
