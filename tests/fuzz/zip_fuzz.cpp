// Arbitrary bytes as a ZIP archive: the directory read, then every entry
// read to its end, with a lowered inflate budget.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/UException.h"
#include "core/UStream.h"
#include "xlsx/zip/XLSZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TXLSZipArchive archive;
  archive.SetInflateLimit(uint64_t(64) << 20);
  try {
    archive.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  static char buffer[65536];
  for (int i = 0; i < archive.Count(); ++i) {
    try {
      TXLSZipFile& entry = archive.GetItems(i);
      entry.Open();
      while (entry.Read(buffer, sizeof buffer) > 0) {
      }
      entry.CloseData();
    } catch (const Exception&) {
    }
  }
  return 0;
}
