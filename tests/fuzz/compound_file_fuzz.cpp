// Fuzz target: arbitrary bytes as an XLS compound file from memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/CompoundFileRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadCompoundFileBytes(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
