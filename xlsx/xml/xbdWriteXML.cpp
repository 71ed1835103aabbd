/*
 * Writes XML to a stream piece by piece. Attributes gather in a byte buffer, which the next start
 * tag writes out and empties, so they must be added before the call that writes their element.
 * Open element names sit on a stack that supplies the end tags, and element text may wait as
 * pending text until an element is closed. BeginDocument has to come first, because output needs a
 * stream.
 */
#include "xbdWriteXML.h"

#include "core/UException.h"
#include "core/UStream.h"

namespace {
[[noreturn]] void RaiseOverflow() { throw Exception("Write XML buffer owerflow"); }
}  // namespace

std::string TXbdStrStack::Pop() {
  if (FItems.empty()) throw Exception("Empty stack");
  std::string top = std::move(FItems.back());
  FItems.pop_back();
  return top;
}

TXbdWriteXML::TXbdWriteXML() { FBuffer.reserve(kBlockSize); }

std::string TXbdWriteXML::Escape(std::string_view text) {
  // The extra length first, so that the result grows once.
  size_t extra = 0;
  // Each count is the entity's length less the one byte it replaces: "&quot;" has 6 bytes, so 5
  // extra.
  for (char c : text) {
    switch (c) {
      case '"':
      case '\'':
        extra += 5;
        break;
      case '&':
        extra += 4;
        break;
      case '<':
      case '>':
        extra += 3;
        break;
      case '\r':
        extra += 4;
        break;
      default:
        break;
    }
  }
  if (extra == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + extra);
  for (char c : text) {
    switch (c) {
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        // A reader turns a CR written as it is into LF, as XML requires.
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void TXbdWriteXML::BeginDocument(TStream& stream) {
  FStream = &stream;
  WriteString("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r");
}

void TXbdWriteXML::AddRaw(std::string_view text) {
  // The write limit is compared with the bytes already there, so one raw piece may pass it but the
  // next raises: 30000 bytes plus 10000 fit, and a further AddRaw fails at 40000.
  if (FBuffer.size() >= kWriteLimit || FBuffer.size() + text.size() > kBlockSize) RaiseOverflow();
  FBuffer.append(text);
}

void TXbdWriteXML::AddEscaped(std::string_view text) {
  const std::string escaped = Escape(text);
  if (FBuffer.size() + escaped.size() > kWriteLimit) RaiseOverflow();
  FBuffer += escaped;
}

void TXbdWriteXML::AddAttribute(std::string_view name, std::string_view value) {
  AddRaw(name);
  AddRaw("=\"");
  AddEscaped(value);
  AddRaw("\" ");
}

void TXbdWriteXML::WriteStartTag(std::string_view name, std::string_view close) {
  std::string tag;
  tag.reserve(name.size() + FBuffer.size() + 4);
  tag += '<';
  tag += name;
  if (!FBuffer.empty()) {
    tag += ' ';
    tag += FBuffer;
  }
  tag += close;
  FBuffer.clear();
  WriteString(tag);
}

std::string TXbdWriteXML::EscapedText(std::string_view text) const {
  std::string escaped = Escape(text);
  if (escaped.size() > kWriteLimit) RaiseOverflow();
  return escaped;
}

void TXbdWriteXML::BeginElement(std::string_view name) {
  WriteStartTag(name, ">\r");
  FStack.Push(name);
}

void TXbdWriteXML::EndElement() {
  // BeginElement does not write pending text: text still set when a child is opened goes into
  // whichever element ends first.
  if (!FPendingText.empty()) {
    WriteString(EscapedText(FPendingText));
    FPendingText.clear();
  }
  const std::string name = FStack.Pop();
  WriteString("</" + name + ">\r");
}

void TXbdWriteXML::SimpleElement(std::string_view name, std::string_view text) {
  // Escaped before the start tag is written, so a text that is too long raises with nothing of the
  // element in the stream.
  const std::string escaped = EscapedText(text);
  WriteStartTag(name, ">");
  WriteString(escaped + "</" + std::string(name) + ">\r");
}

void TXbdWriteXML::EmptyElement(std::string_view name) {
  if (!FPendingText.empty()) {
    // Moved out of the member first, because SimpleElement does not clear pending text and a later
    // end tag would write it again.
    const std::string text = std::move(FPendingText);
    FPendingText.clear();
    SimpleElement(name, text);
    return;
  }
  WriteStartTag(name, "/>\r");
}

void TXbdWriteXML::WriteString(std::string_view text) {
  if (!FStream) throw Exception("XML writer has no document: BeginDocument first");
  FStream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}
