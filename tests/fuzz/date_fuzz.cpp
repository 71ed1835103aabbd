// Arbitrary bytes as a date text: its mask detected, then the text converted
// by the detected mask and by the mask of the list the first byte chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/UDateFormatParser.h"
#include "core/UException.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::TInput input(data, size);
  static TDateFormatParser parser;
  const std::vector<std::string>& masks = parser.FormatList();
  const std::string& chosen = masks[input.Byte() % masks.size()];
  const std::string_view text = input.Rest();
  const std::string detected = parser.DetectFormat(text);
  for (const std::string& mask : {detected, chosen}) {
    try {
      parser.StrToDateTimeByFormat(text, mask);
      parser.StrToDateTimePartsByFormat(text, mask);
    } catch (const Exception&) {
    }
  }
  return 0;
}
