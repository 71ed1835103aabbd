// Arbitrary bytes as a reply message of the MongoDB wire protocol (OP_REPLY
// or OP_MSG, header included), decoded as the link decodes the reply to a
// query, a single-document query, a command, an insert or a cursor; every
// document the decoding points at is loaded. The first byte chooses.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/UException.h"
#include "mongo/mongoLink.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void LoadAt(const std::string& message, size_t position) {
  NewBSONDocument()->Load(message, position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::TInput input(data, size);
  const uint8_t choice = input.Byte();
  const std::string message(input.Rest());
  try {
    switch (choice % 6) {
      case 0: {
        const TMongoOpReply reply = mongoreply::DecodeQueryReply(message);
        size_t position = 36;
        for (int32_t i = 0; i < reply.NumberReturned && i < 1000 && position < message.size(); ++i)
          NewBSONDocument()->Load(message, position);
        break;
      }
      case 1: mongoreply::DecodeSingleReply(message); break;
      case 2: LoadAt(message, mongoreply::CommandBodyOffset(message)); break;
      case 3: mongoreply::DecodeInsertReply(message, true); break;
      case 4: mongoreply::DecodeInsertReply(message, false); break;
      case 5: {
        const size_t body = mongoreply::CommandBodyOffset(message);
        const TMongoCursorReply reply = mongoreply::DecodeCursorReply(message, body, choice & 0x80);
        for (size_t offset : reply.Documents) LoadAt(message, offset);
        break;
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
