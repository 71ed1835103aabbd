#pragma once
// Fixture makers for the XML tests: documents in several encodings built
// from UTF-8 text, and a stream that hands out its bytes a few at a time so
// characters cross chunk boundaries.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "SimpleXml.h"

namespace xmltest {

inline std::string Utf16Bytes(std::string_view utf8, bool bigEndian, bool withBom) {
  const std::u16string wide = XdUtf8ToUtf16(utf8);
  std::string bytes;
  if (withBom) bytes = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (char16_t u : wide) {
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
    bytes.push_back(bigEndian ? hi : lo);
    bytes.push_back(bigEndian ? lo : hi);
  }
  return bytes;
}

// Hands out at most FStep bytes per read.
class TTrickleStream : public TxdStringStream {
 public:
  TTrickleStream(std::string_view bytes, int64_t step) : TxdStringStream(bytes), FStep(step) {}
  int64_t Read(void* buffer, int64_t count) override {
    return TxdStringStream::Read(buffer, std::min(count, FStep));
  }

 private:
  int64_t FStep;
};

// Loads bytes into doc, the stream giving step bytes per read (0: all at once).
inline void LoadBytes(TSimpleXml& doc, std::string_view bytes, int64_t step = 0,
                      const std::string& name = "fixture.xml") {
  if (step > 0) {
    TTrickleStream stream(bytes, step);
    doc.LoadFromStream(stream, name);
  } else {
    TxdStringStream stream(bytes);
    doc.LoadFromStream(stream, name);
  }
}

// The value of the first sub-node of the root named name ("" when none).
inline std::string ChildValue(const TSimpleXml& doc, std::string_view name) {
  TXmlNode* root = doc.Root();
  if (!root) return "<no root>";
  TXmlNode* node = root->SubNodeByName(name);
  return node ? node->Value() : std::string("<none>");
}

}  // namespace xmltest
