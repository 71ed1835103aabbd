// Arbitrary bytes as JSON: parsed by the JSON library, then the same bytes
// as a file read through TJsonReader, every column of every row. The last
// byte chooses the data item path and the sublevel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/src/json/jsJSON.h"
#include "core/UException.h"
#include "sources/UJsonReader.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
const char* const kDataItems[] = {"", "[]", "{}", "data|items^0", "[]^1"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    TjsJSONValuePtr value = TjsJSONValue::ParseString(text);
    if (value) {
      value->ToString();
      value->Clone();
    }
  } catch (const Exception&) {
  }
  if (size == 0) return 0;
  const uint8_t choice = data[size - 1];
  TJsonReader reader;
  try {
    reader.SetFileName(fuzzsupport::ScratchFile(text, "fuzz.json"));
    reader.SetDataItem(kDataItems[choice % std::size(kDataItems)]);
    reader.SetSublevel(1 + (choice >> 4) % 3);
    reader.Open();
    reader.GotoIndex(1);
    for (int32_t c = 0; c < reader.ColumnCount(); ++c) reader.ColumnName(c);
    for (int rows = 0; rows < 100000 && reader.HasNext(); ++rows) {
      for (int32_t c = 0; c < reader.ColumnCount(); ++c) {
        try {
          reader.ColumnValue(c);
        } catch (const Exception&) {  // a line that does not parse: that row's error
        }
      }
      reader.Next();
    }
    reader.Close();
  } catch (const Exception&) {
  }
  return 0;
}
