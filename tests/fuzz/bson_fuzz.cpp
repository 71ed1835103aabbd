// Arbitrary bytes as BSON: documents loaded one after the other, each saved
// again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UException.h"
#include "mongo/bsonTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  size_t position = 0;
  for (int documents = 0; documents < 1000 && position < bytes.size(); ++documents) {
    const size_t before = position;
    try {
      IBSONDocumentPtr doc = NewBSONDocument();
      doc->Load(bytes, position);
      std::string saved;
      doc->Save(saved, true);
    } catch (const Exception&) {
      // A failed load leaves no known start for the next document, so the rest of the input is
      // dropped.
      break;
    }
    // Load moves position past what it read; without this check a document that consumed nothing
    // would be loaded again up to the cap.
    if (position <= before) break;
  }
  return 0;
}
