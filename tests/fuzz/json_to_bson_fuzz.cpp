// Arbitrary bytes as the JSON text of a document, turned into BSON and
// encoded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UException.h"
#include "mongo/bsonTree.h"
#include "mongo/bsonUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    IBSONDocumentPtr doc = JsonToBson(std::string_view(reinterpret_cast<const char*>(data), size));
    if (doc) BsonEncode(doc);
  } catch (const Exception&) {
  }
  return 0;
}
