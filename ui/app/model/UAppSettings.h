#pragma once
// The product's start-up settings kept in the user's registry.
#include <string_view>

class TAppSettings {
 public:
  static constexpr const char* RegistryKey = "Software\\Quenlark\\Brindlecast";
  // Show the start-task launcher at start-up (value "NotShowLaunch" holds
  // the negation, "-1" or "0").
  static bool ShowLaunch;
  // Reads "NotShowLaunch" (created empty when missing); text that is not a
  // boolean or a number reads as false, so ShowLaunch defaults to true.
  static void Load();
  static void Save();
  // The boolean reading of a registry text: a number other than 0 or the
  // word True (any case) is true; everything else false.
  static bool ReadBoolText(std::string_view text);
};
