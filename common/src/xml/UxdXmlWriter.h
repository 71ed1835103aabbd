#pragma once
// Writes a document (or one node) back as XML text in one of the encodings a
// document can be loaded from.
#include <string_view>

#include "SimpleXml.h"

class TxdXmlWriter : public TxdBufferWriter {
 public:
  TxdXmlWriter(const TSimpleXml& document, TxdStream& destination, TxdStringEncoding encoding, int codepage,
               int64_t chunkSize = 4096);
  const TSimpleXml& Document() const { return FDocument; }
  // UTF-8 text, converted to the writer's encoding.
  void WriteUtf8(std::string_view text);
  // Bytes as they are (a byte-order mark).
  void WriteRaw(std::string_view bytes) { Write(bytes.data(), static_cast<int64_t>(bytes.size())); }
  // Indentation of a node's depth and the line break; both empty unless the
  // document's ReadableLayout is 1.
  void WriteIndent(const TXmlNode& node);
  void WriteLineBreak();
  bool Readable() const { return FDocument.FReadableLayout == 1; }

 private:
  const TSimpleXml& FDocument;
  TxdStringEncoding FEncoding;
  int FCodePage;
};
