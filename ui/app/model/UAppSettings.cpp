/*
 * Loads and saves one start-up flag in the registry, stored inverted, so a missing or unreadable
 * value leaves the launcher shown.
 */
#include "ui/app/model/UAppSettings.h"

#include "core/URegUtil.h"
#include "core/URegistryUtil.h"
#include "core/USysUtils.h"

bool TAppSettings::ShowLaunch = true;

bool TAppSettings::ReadBoolText(std::string_view text) {
  std::string t = Trim(text);
  int64_t n = 0;
  // "-1", as written by Save, is a nonzero number and so true.
  if (TryStrToInt64(t, n)) return n != 0;
  return SameText(t, "True");
}

void TAppSettings::Load() {
  std::string text;
  try {
    text = ReadRegString(RegistryKey, "NotShowLaunch");
  } catch (const Exception&) {
    text.clear();
  }
  ShowLaunch = !ReadBoolText(text);
}

void TAppSettings::Save() { WriteRegString(RegistryKey, "NotShowLaunch", ShowLaunch ? "0" : "-1"); }
