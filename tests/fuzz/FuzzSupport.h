#pragma once
// Helpers shared by the fuzz targets: the input as a file, for the readers
// that take a file name, and the input split into a few control bytes and
// the rest.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzzsupport {

// A file of this process's own scratch folder holding the bytes; the same
// name every time, so the caches keyed by file name hold one entry.
inline std::string ScratchFile(std::string_view bytes, const std::string& name) {
  // Never freed: the clean-up at exit still needs it.
  static const std::filesystem::path* const folder = [] {
    const char* tmp = std::getenv("TMPDIR");
    auto* dir = new std::filesystem::path(std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                                          ("brindlecast-fuzz-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*dir);
    return dir;
  }();
  static const bool cleanUp = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*folder, ignored);
    });
    return true;
  }();
  (void)cleanUp;
  const std::filesystem::path file = *folder / name;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

// Takes control bytes off the front of the input; past its end they read 0.
class TInput {
 public:
  TInput(const uint8_t* data, size_t size) : FRest(reinterpret_cast<const char*>(data), size) {}
  uint8_t Byte() {
    if (FRest.empty()) return 0;
    const auto b = static_cast<uint8_t>(FRest.front());
    FRest.remove_prefix(1);
    return b;
  }
  std::string_view Rest() const { return FRest; }

 private:
  std::string_view FRest;
};

}  // namespace fuzzsupport
