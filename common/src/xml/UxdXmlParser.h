#pragma once
// Reads XML text from a stream, decoding it chunk by chunk into UTF-8 with
// line ends normalised, and offers the primitives the node classes parse
// their markup with. The encoding is decided by the first bytes; an XML
// declaration only chooses the code page of 8-bit input.
#include <cstdint>
#include <string>
#include <string_view>

#include "SimpleXml.h"

class TxdXmlParser : public TxdDebugPersistent {
 public:
  // sourceName names the input in error messages.
  TxdXmlParser(TxdStream& source, int chunkSize, TSimpleXml* owner, std::string sourceName = {});

  TSimpleXml* Document() const { return FDocument; }
  const TxdBom& Bom() const { return FBom; }
  TxdStringEncoding Encoding() const { return FEncoding; }
  int CodePage() const { return FCodePage; }
  // The encoding name of a leading declaration, as written ("" when none).
  const std::string& DeclaredEncoding() const { return FDeclaredEncoding; }

  // Decides the encoding from the first bytes (and a leading declaration of
  // 8-bit input). False when the input cannot be decoded (it stays empty).
  bool DetectEncoding();

  // The next byte, 0 at the end of the input.
  char ReadChar();
  // One byte back (not after a ReadChar that met the end).
  void MoveBack();
  // Skips TAB, LF, CR and space (kept in LastWhitespace) and answers the first
  // other byte, consumed; 0 at the end.
  char SkipWhitespace();
  std::string_view LastWhitespace() const { return FWhitespace; }
  // The bytes up to TAB, LF, CR, space, "/", ">" or "[".
  std::string_view ReadName();
  // The bytes before the next c; c is consumed. At the end of the input: the
  // rest, and LastFound() is false. The view is valid until the next read.
  std::string_view ReadUntilChar(char c);
  bool LastFound() const { return FLastFound; }
  // The bytes before the next occurrence of text (ASCII letters compared
  // without regard to case), which is consumed; empty at the end of the input.
  std::string_view ReadUntilText(std::string_view text);
  // When the next bytes equal text (ASCII case ignored) they are consumed.
  bool Matches(std::string_view text);
  // The kind of markup after a "<" already read.
  TXmlNodeKind ReadTagKind();
  // Whether everything has been read.
  bool EndOfInput();
  // Discards consumed data (called at the start of every element).
  void Flush();
  // Line feeds before the current position (from 0). Counted on from the
  // previous call, so reports along the input cost nothing extra.
  int64_t LineNumber() const;
  // Offset of the current position in the decoded text.
  int64_t StreamPosition() const { return FBaseOffset + static_cast<int64_t>(FPosition); }

  // Whether a report of this level reaches a handler; compose one only then
  // (the handler's level is read each time, so it may mute itself).
  bool Reporting(TxdWarnStyle level) const { return FSink && level >= FSink->DebugLevel(); }
  void Report(TxdWarnStyle level, const std::string& message) { DebugOut(this, level, message); }
  // The level of "quote char expected": a warning for an attribute value, a
  // hint inside a DTD declaration, whose keywords and groups are unquoted.
  TxdWarnStyle UnquotedLevel() const { return FUnquotedLevel; }
  void SetUnquotedLevel(TxdWarnStyle level) { FUnquotedLevel = level; }
  // " at line L (pos P)" and the file when known, for error messages.
  std::string Where() const;
  // " in file \"name\"" when the input has a name, else "".
  std::string InFile() const;
  [[noreturn]] void Fail(const std::string& reason) const;
  [[noreturn]] void FailTruncated() const { Fail("stream terminated prematurely"); }

  // Element nesting, bounded by TSimpleXml::cMaxDepth.
  void EnterElement();
  void LeaveElement() { --FDepth; }

 private:
  bool Refill();
  bool ReadRaw();
  void ChooseDeclaredEncoding();

  TSimpleXml* FDocument;
  TxdStream& FSource;
  std::string FSourceName;
  size_t FChunkSize;
  std::string FRaw;
  size_t FRawStart = 0;
  bool FSourceDone = false;
  std::string FData;
  size_t FPosition = 0;
  int64_t FBaseOffset = 0;
  int64_t FBaseLines = 0;
  bool FPendingCR = false;
  bool FLastEnd = false;
  bool FLastFound = false;
  bool FDecoding = false;
  const TxdDebugComponent* FSink = nullptr;
  TxdWarnStyle FUnquotedLevel = wsWarn;
  // Line feeds in FData before FLineScanPos (LineNumber's running count).
  mutable size_t FLineScanPos = 0;
  mutable int64_t FLineScanCount = 0;
  int FDepth = 0;
  std::string FWhitespace;
  TxdBom FBom;
  TxdStringEncoding FEncoding = seAnsi;
  int FCodePage = 0;
  std::string FDeclaredEncoding;
  TxdTextDecoder FDecoder;
};
