/*
 * Turns a document tree back into XML text. Each node kind's WriteTo emits its own markup and
 * calls its children's WriteTo, all through one TxdXmlWriter, which converts the UTF-8 pieces to
 * the target encoding and hands the bytes to its buffered base. SaveToStream takes encoding and
 * code page from the document, while WriteToString is fixed to UTF-8; both flush the writer as
 * their last step. Indents and line breaks appear only in the readable layout.
 */
#include "UxdXmlWriter.h"

TxdXmlWriter::TxdXmlWriter(const TSimpleXml& document, TxdStream& destination, TxdStringEncoding encoding,
                           int codepage, int64_t chunkSize)
    : TxdBufferWriter(destination, chunkSize), FDocument(document), FEncoding(encoding), FCodePage(codepage) {}

// Each call is converted on its own, so a piece must hold whole UTF-8 characters; one split over
// two calls would not convert correctly.
void TxdXmlWriter::WriteUtf8(std::string_view text) {
  if (text.empty()) return;
  switch (FEncoding) {
    case seUTF16:
    case seUnicodeFFFE: {
      // The units are split by hand, so byte order does not depend on the machine: U+20AC becomes
      // AC 20 for seUTF16 and 20 AC for seUnicodeFFFE.
      const std::u16string wide = XdUtf8ToUtf16(text);
      std::string bytes(wide.size() * 2, '\0');
      const bool bigEndian = FEncoding == seUnicodeFFFE;
      for (size_t i = 0; i < wide.size(); ++i) {
        const char lo = static_cast<char>(wide[i] & 0xFF), hi = static_cast<char>(wide[i] >> 8);
        bytes[2 * i] = bigEndian ? hi : lo;
        bytes[2 * i + 1] = bigEndian ? lo : hi;
      }
      WriteRaw(bytes);
      break;
    }
    case seAnsi: {
      bool substituted = false;
      const std::string bytes = Utf8ToAnsi(text, FCodePage, substituted);
      // Characters the code page lacks do not stop the save; there is one warning per call,
      // however many were replaced.
      if (substituted)
        const_cast<TSimpleXml&>(FDocument).DebugOut(&FDocument, wsWarn, "default char used for codepage substitution");
      WriteRaw(bytes);
      break;
    }
    // UTF-8 needs no conversion. Other encodings would land here too, which is why SaveToStream
    // turns them away first.
    default: WriteRaw(text);
  }
}

// One copy of the indent text per level: a node at depth 2 gets two, a node at depth 0 none.
void TxdXmlWriter::WriteIndent(const TXmlNode& node) {
  if (!Readable()) return;
  for (int i = node.TreeDepth(); i > 0; --i) WriteUtf8(FDocument.FIndentText);
}

void TxdXmlWriter::WriteLineBreak() {
  if (Readable()) WriteUtf8(FDocument.FLineBreakStyle == 1 ? "\r\n" : "\n");
}

// ---------------------------------------------------------------------------
// Node markup

void TxdCharData::WriteTo(TxdXmlWriter& writer) const { writer.WriteUtf8(RawValue()); }

void TxdQuotedText::WriteTo(TxdXmlWriter& writer) const {
  // The array has no terminating zero, so the view is given its length of 1 explicitly.
  const char quote[1] = {FQuoteChar};
  writer.WriteUtf8(std::string_view(quote, 1));
  writer.WriteUtf8(RawValue());
  writer.WriteUtf8(std::string_view(quote, 1));
}

void TxdComment::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteIndent(*this);
  writer.WriteUtf8("<!--");
  writer.WriteUtf8(RawValue());
  writer.WriteUtf8("-->");
}

// No indent here: white space next to the section would become part of the parent's text.
void TxdCData::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteUtf8("<![CDATA[");
  writer.WriteUtf8(RawValue());
  writer.WriteUtf8("]]>");
}

void TxdInstruction::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteIndent(*this);
  writer.WriteUtf8("<?");
  writer.WriteUtf8(RawValue());
  writer.WriteUtf8("?>");
}

// The value follows the target directly, so the space between them has to be part of the value.
void TxdStyleSheet::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteIndent(*this);
  writer.WriteUtf8("<?xml-stylesheet");
  writer.WriteUtf8(RawValue());
  writer.WriteUtf8("?>");
}

void TxdAttribute::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteUtf8(Name());
  writer.WriteUtf8("=");
  FValueNode.WriteTo(writer);
}

// The first FLeadingNodeCount entries of FSubNodes are what stood inside the start tag. Text kept
// between attributes is written as it is and serves as the separator; only an attribute with no
// text before it gets a single space.
void TxdContainerNode::WriteAttributes(TxdXmlWriter& writer) const {
  bool afterText = false;
  for (int i = 0; i < FLeadingNodeCount; ++i) {
    const TXmlNode* node = FSubNodes[i];
    if (node->NodeKind() == xeAttribute) {
      if (!afterText) writer.WriteUtf8(" ");
      node->WriteTo(writer);
      afterText = false;
    } else {
      node->WriteTo(writer);
      afterText = true;
    }
  }
}

void TxdElement::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteIndent(*this);
  writer.WriteUtf8("<");
  writer.WriteUtf8(Name());
  WriteAttributes(writer);
  // The short form needs both no content and closing style 2; otherwise an empty element is
  // written as a start and an end tag.
  if (FSubNodes.Count() == FLeadingNodeCount && ClosingStyle() == 2) {
    writer.WriteUtf8(FDocument()->FSelfCloseText);
    return;
  }
  writer.WriteUtf8(">");
  bool containers = false;
  for (int i = FLeadingNodeCount; i < FSubNodes.Count(); ++i) {
    const TXmlNode* node = FSubNodes[i];
    // Only these kinds start on a new line. Text and CDATA stay inline, so an element holding just
    // text is not given extra white space.
    const bool block = node->IsContainer() || node->NodeKind() == xeComment || node->NodeKind() == xeInstruction;
    if (block) {
      writer.WriteLineBreak();
      containers = true;
    }
    node->WriteTo(writer);
  }
  // The end tag moves to its own line only after a block child: <a>text</a> stays on one line.
  if (containers) {
    writer.WriteLineBreak();
    writer.WriteIndent(*this);
  }
  writer.WriteUtf8("</");
  writer.WriteUtf8(Name());
  writer.WriteUtf8(">");
}

void TxdDeclaration::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteUtf8("<?xml");
  WriteAttributes(writer);
  writer.WriteUtf8("?>");
}

void TxdDocType::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteUtf8("<!DOCTYPE ");
  writer.WriteUtf8(Name());
  // The comparison is exact and in upper case; with any other value no external identifier is
  // written. PUBLIC takes both literals, the public one first.
  const std::string_view external = FExternalKind.RawValue();
  if (external == "SYSTEM") {
    writer.WriteUtf8(" SYSTEM ");
    FSystemLiteral.WriteTo(writer);
  } else if (external == "PUBLIC") {
    writer.WriteUtf8(" PUBLIC ");
    FPublicLiteral.WriteTo(writer);
    writer.WriteUtf8(" ");
    FSystemLiteral.WriteTo(writer);
  }
  // Nodes past the leading ones form the internal subset, each on its own line in the readable
  // layout; without them the brackets are left out.
  if (FSubNodes.Count() > FLeadingNodeCount) {
    writer.WriteUtf8(" [ ");
    for (int i = FLeadingNodeCount; i < FSubNodes.Count(); ++i) {
      writer.WriteLineBreak();
      FSubNodes[i]->WriteTo(writer);
    }
    writer.WriteLineBreak();
    writer.WriteUtf8("]");
  }
  writer.WriteUtf8(">");
}

void TxdDtdElement::WriteTo(TxdXmlWriter& writer) const {
  writer.WriteIndent(*this);
  writer.WriteUtf8("<!");
  writer.WriteUtf8(Keyword());
  writer.WriteUtf8(" ");
  writer.WriteUtf8(Name());
  std::string content;
  ValueInto(content);
  // Without content the separating space is dropped too, so the name is followed directly by ">".
  if (!content.empty()) {
    writer.WriteUtf8(" ");
    writer.WriteUtf8(content);
  }
  writer.WriteUtf8(">");
}

// ---------------------------------------------------------------------------
// Document

void TSimpleXml::SaveToFile(const std::string& fileName) const {
  TxdFileStream stream(fileName, TxdFileStream::fmCreate);
  SaveToStream(stream);
}

// Encoding and root are checked before the writer exists, so a refused document leaves the stream
// untouched. SaveToFile has already opened its file by then.
void TSimpleXml::SaveToStream(TxdStream& stream) const {
  switch (FSourceEncoding) {
    case seUTF8:
    case seUTF16:
    case seUnicodeFFFE:
    case seAnsi: break;
    default:
      const_cast<TSimpleXml*>(this)->DebugOut(
          this, wsFail, std::string("unsupported encoding (") + cStringEncodingNames[FSourceEncoding] + ")");
      return;
  }
  if (FRootRequired && !Root()) throw ESimpleXmlError("XML root element not defined.");
  TxdXmlWriter writer(*this, stream, FSourceEncoding, FSourceCodePage);
  // The mark goes out raw, since WriteUtf8 would convert its bytes, and before any node. UTF-8
  // output gets none.
  if (FSourceEncoding == seUTF16) writer.WriteRaw("\xFF\xFE");
  if (FSourceEncoding == seUnicodeFFFE) writer.WriteRaw("\xFE\xFF");
  bool first = true;
  for (const TXmlNode* node : FRootNodes) {
    if (node->NodeKind() == xeDeclaration)
      const_cast<TSimpleXml*>(this)->DebugOut(
          this, wsInfo,
          "writing declaration with encoding \"" + static_cast<const TxdDeclaration*>(node)->Encoding() +
              "\" and codepage " + std::to_string(FSourceCodePage));
    // The break goes between nodes, never before the first, because an XML declaration must stand
    // at the very start.
    if (!first) writer.WriteLineBreak();
    node->WriteTo(writer);
    first = false;
  }
  writer.WriteLineBreak();
  writer.Flush();
}

// Unlike SaveToStream, this writes no byte-order mark and does not insist on a root. A declaration
// is written as stored, even if it names another encoding.
std::string TSimpleXml::WriteToString() const {
  TxdStringStream stream;
  {
    // The inner block ends the writer's life before the stream's text is read.
    TxdXmlWriter writer(*this, stream, seUTF8, 65001);
    bool first = true;
    for (const TXmlNode* node : FRootNodes) {
      if (!first) writer.WriteLineBreak();
      node->WriteTo(writer);
      first = false;
    }
    writer.Flush();
  }
  return stream.DataString();
}

std::u16string TSimpleXml::WriteToWideString() const { return XdUtf8ToUtf16(WriteToString()); }

// The result holds bytes in the document's own encoding, not necessarily UTF-8; for UTF-16 it
// starts with the byte-order mark.
std::string TSimpleXml::WriteToLocalString() const {
  TxdStringStream stream;
  SaveToStream(stream);
  return stream.DataString();
}
