#pragma once
// The XML writer of the bindings: UTF-8 with a fixed declaration, one element
// per line, each line ended by a carriage return alone. Attributes of the
// next start tag collect as finished bytes in a buffer of their own.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class TStream;

// A stack of texts: the names of the open elements.
class TXbdStrStack {
 public:
  void Push(std::string_view text) { FItems.emplace_back(text); }
  // Raises "Empty stack" when there is nothing to pop.
  std::string Pop();
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<std::string> FItems;
};

class TXbdWriteXML {
 public:
  // The attribute buffer's block, and how much of it one start tag (or one
  // element's text) may fill.
  static constexpr size_t kBlockSize = 65535;
  static constexpr size_t kWriteLimit = 32767;

  TXbdWriteXML();

  // Starts writing into stream (not owned): the declaration line.
  void BeginDocument(TStream& stream);
  // name="value" and a blank, the value escaped.
  void AddAttribute(std::string_view name, std::string_view value);
  // The text's bytes as they are. Raises "Write XML buffer owerflow" when
  // the buffer already holds kWriteLimit bytes or more, or when the text
  // would not fit into the block.
  void AddRaw(std::string_view text);
  // The text with " ' & < > written as entities and CR as "&#13;". Raises "Write XML buffer
  // owerflow" when the buffer then holds more than kWriteLimit bytes.
  void AddEscaped(std::string_view text);
  // The start tag with the collected attributes; the name is pushed.
  void BeginElement(std::string_view name);
  // The pending text, then the end tag of the innermost open element.
  // Raises "Empty stack" without one.
  void EndElement();
  // Start tag, escaped text and end tag on one line.
  void SimpleElement(std::string_view name, std::string_view text);
  // An empty-element tag, or SimpleElement with the pending text.
  void EmptyElement(std::string_view name);
  // Writes the text's bytes as they are (UTF-8).
  void WriteString(std::string_view text);

  // Element text that the next EndElement or EmptyElement writes.
  void SetPendingText(std::string_view text) { FPendingText = text; }
  const std::string& PendingText() const { return FPendingText; }
  // The bytes collected for the next start tag.
  std::string_view Attributes() const { return FBuffer; }
  int Depth() const { return FStack.Count(); }

  // The text with " ' & < > written as entities and CR as "&#13;".
  static std::string Escape(std::string_view text);

 private:
  // "<" + name, the attributes when there are any, then close (">" or "/>");
  // empties the buffer.
  void WriteStartTag(std::string_view name, std::string_view close);
  std::string EscapedText(std::string_view text) const;

  TStream* FStream = nullptr;
  std::string FPendingText;
  std::string FBuffer;
  TXbdStrStack FStack;
};
