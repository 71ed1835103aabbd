// Arbitrary bytes as a session file: every section, every key of it and
// every value read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UException.h"
#include "core/UMyIniFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file =
      fuzzsupport::ScratchFile(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.ini");
  try {
    TMyIniFile ini(file);
    const TStringList sections = ini.ReadSections();
    for (const std::string& section : sections) {
      for (const std::string& key : ini.ReadSection(section)) {
        ini.ReadString(section, key, "");
        ini.ReadInteger(section, key, 0);
        ini.ReadFloat(section, key, 0);
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
