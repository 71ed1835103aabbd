#pragma once
// The event-driven XML reader of the XLSX layer. It reads UTF-8 XML from a
// stream in 64 KiB blocks, never builds a tree and reports start tags, end
// tags, processing instructions and comments to virtual operations that a
// subclass overrides. Names, texts and attribute values are views into the
// reader's buffer, valid only during the event that reports them; nothing is
// allocated per tag once the attribute records and text buffers have grown.
// A text longer than the buffer is not held in it: it is decoded piece by
// piece into a text block of its own, which a consumer may take over
// (TakeText) so that the text is held once.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/UException.h"
#include "core/UStream.h"
#include "core/UTextBlock.h"

// One attribute of the current tag: the name as reported (a view into the
// buffer, or its own text when renamed or added), the value between the
// quotes (undecoded) and the value decoded on first request.
struct TXbdXMLAttribute {
  std::string_view FName;
  std::string_view FRawValue;
  size_t FNameOff = 0, FNameLen = 0, FValueOff = 0, FValueLen = 0;  // while the reader scans
  int32_t FHashA = 0;
  bool FPlain = false;        // the scan saw that the raw value needs no decoding
  bool FNameOwned = false;
  bool FValueOwned = false;   // FValueText holds the value (added records)
  bool FValueDecoded = false; // FValue holds the decoded value
  std::string_view FValue;
  std::string FNameText;
  std::string FValueText;

  std::string_view Name() const { return FNameOwned ? std::string_view(FNameText) : FName; }
};

// The attributes of the current start tag.
class TXbdXMLAttributeList {
 public:
  int Count() const { return FCount; }
  // The name as reported (see TXbdReadXML about prefixes).
  std::string_view GetAttributes(int index) const;
  // The name as the file writes it: for warnings.
  std::string_view GetWrittenName(int index) const;
  // The value, entities and character references decoded, valid UTF-8.
  std::string_view GetValues(int index) {
    Check(index);
    const TXbdXMLAttribute& a = Record(index);
    return a.FValueDecoded ? a.FValue : DecodeValue(FItems[static_cast<size_t>(index)]);
  }
  // Byte sum of the name, prefix and colon included.
  int32_t GetHashA(int index) const {
    Check(index);
    return Record(index).FHashA;
  }
  // RS hash of the name's bytes.
  uint32_t GetHashB(int index) const;
  // name="value", the form used to copy an attribute back into written XML.
  std::string AsText(int index);
  // Appends a record holding its own texts.
  void Add(std::string_view name, std::string_view value);
  // Adds the first n records of another list by their texts.
  void AddFrom(TXbdXMLAttributeList& other, int n);
  // Clears and takes every record of another list by its texts.
  void Assign(TXbdXMLAttributeList& other);
  void Clear() { FCount = 0; }

  // For the reader: the next record to fill, reused from earlier tags.
  TXbdXMLAttribute& NewRecord() {
    if (FCount == FAllocated) [[unlikely]] Grow();
    TXbdXMLAttribute& a = FItems[static_cast<size_t>(FCount++)];
    a.FNameOwned = false;
    a.FValueOwned = false;
    a.FValueDecoded = false;
    return a;
  }
  TXbdXMLAttribute& Record(int index) { return FItems[static_cast<size_t>(index)]; }
  const TXbdXMLAttribute& Record(int index) const { return FItems[static_cast<size_t>(index)]; }

 private:
  void Check(int index) const {
    if (index < 0 || index >= FCount) [[unlikely]] RaiseIndex(index);
  }
  [[noreturn]] static void RaiseIndex(int index);
  static std::string_view DecodeValue(TXbdXMLAttribute& a);
  void Grow();
  std::vector<TXbdXMLAttribute> FItems;
  int FCount = 0;
  int FAllocated = 0;  // FItems.size()
};

// The namespaces a reader may name as its own (elements bound to them are
// reported without prefix), and the relationships namespace whose attributes
// are reported as "r:" + local name, whatever prefix the file binds to them.
// Every other prefix is reported as written. Names in warnings are shown as
// written (WrittenQName, GetWrittenName).
extern const char* const kXbdNsSpreadsheetML;
extern const char* const kXbdNsPackageRelationships;
extern const char* const kXbdNsContentTypes;
extern const char* const kXbdNsRelationships;

// Decodes XML character data: the five predefined entities, numeric
// character references; unknown references dropped; invalid UTF-8, NUL,
// surrogates and code points beyond U+10FFFF become U+FFFD. Appends to out.
void XbdDecodeText(std::string_view raw, std::string& out);
// Whether raw needs no decoding at all (no "&", no NUL, valid UTF-8).
bool XbdTextIsPlain(std::string_view raw);

class TXbdReadXML {
 public:
  TXbdReadXML();
  virtual ~TXbdReadXML();
  TXbdReadXML(const TXbdReadXML&) = delete;
  TXbdReadXML& operator=(const TXbdReadXML&) = delete;

  // Clears the stop flag.
  virtual void Reset();
  // Reads the whole stream from its current position; returns the bytes
  // read. Raises Exception on malformed input ("Unexcpected end of file in
  // XML", "Syntax error in XML: unexpected end tag", "Unsupported encoding of
  // xml: \"<name>\". Must be utf-8").
  virtual int64_t Parse(TStream& stream);
  // The same with a more tolerant syntax: unquoted attribute values, a
  // declaration or comment ends at the first ">", leading line breaks of a
  // text dropped (unless KeepLeadingLineBreaks).
  virtual int64_t ParseLoose(TStream& stream);
  // A processing instruction; the base checks the XML declaration's encoding.
  virtual void ProcessingInstruction();
  virtual void BeginElement() {}
  virtual void EndElement() {}
  virtual void Comment() {}

  // The element's name: prefix ":" local name, or the local name.
  std::string_view QName() const { return FQName; }
  std::string_view LocalName() const { return FLocalName; }
  std::string_view Prefix() const { return FHasPrefix ? FPrefix : std::string_view(); }
  // The name as the file writes it, prefix included: for warnings.
  std::string_view WrittenQName() const { return FWrittenQName; }
  bool HasPrefix() const { return FHasPrefix; }
  // Byte sum of QName.
  int32_t QNameHash() const { return FQNameHash; }
  // RS hash of QName.
  uint32_t QNameHashRS() const;
  bool LocalNameStartsWithC() const { return !FLocalName.empty() && FLocalName[0] == 'c'; }
  bool LocalNameStartsWithV() const { return !FLocalName.empty() && FLocalName[0] == 'v'; }
  bool LocalNameIs(std::string_view name) const { return FLocalName == name; }
  // The element's text (start tags only): what follows the start tag up to
  // the next markup, CDATA sections included verbatim. Decoded once.
  bool HasText() const { return FHasText; }
  std::string_view Text();
  // Puts the element's text into text: a long text's own block is handed
  // over (nothing copied), a short one is copied into text's block. Text()
  // then views text.
  void TakeText(TTextBlock& text);
  TXbdXMLAttributeList& Attributes() { return FAttributes; }
  // The undecoded value of the current tag's first attribute of that name.
  std::string FindRawAttribute(std::string_view name) const;
  std::string_view CommentText() const { return FComment; }
  // Open elements around the current position.
  int Depth() const { return FDepth; }

  void SetStop(bool stop) { FStop = stop; }
  bool GetStop() const { return FStop; }

  // Namespaces whose elements are reported without prefix.
  void AddOwnNamespace(std::string_view uri) { FOwnNamespaces.emplace_back(uri); }
  void ClearOwnNamespaces() { FOwnNamespaces.clear(); }

  // The largest buffer of the last parse, in bytes. A text longer than the
  // buffer leaves it as it is; a single tag longer than the buffer grows it
  // by an eighth at a time, never beyond what the stream has left to give;
  // once it is passed the buffer shrinks back to its block size.
  size_t MaxBufferSize() const { return FMaxBufferSize; }
  // Whether the last parse met an element (a part of no XML meets none).
  bool SawElement() const { return FSawElement; }
  // The block size the buffer starts with.
  static constexpr size_t kBlockSize = 65536;

  // Switches for subclasses: keep text untrimmed (the base never trims) and
  // keep leading line breaks of a text in ParseLoose.
  bool KeepTextUntrimmed = false;
  bool KeepLeadingLineBreaks = false;

 private:
  struct TNsDecl {
    std::string Prefix;
    int Depth = 0;
    int Kind = 0;  // 0 other, 1 own, 2 relationships
  };
  struct TSegment {
    size_t Start, End;
    bool CData;
  };

  int64_t DoParse(TStream& stream, bool loose);
  bool Fill();
  void Shrink();
  bool Ensure(size_t n);
  [[noreturn]] void RaiseEof();
  size_t FindChar(size_t from, char c);
  size_t FindSeq(size_t from, std::string_view seq);
  void ParseMarkup();
  void ParseStartTag();
  void ParseEndTag();
  void ParseProcessingInstruction();
  void ParseComment();
  void SkipDeclaration();
  size_t CollectText(size_t from);
  size_t FindCDataEnd(size_t textStart, size_t& contentStart);
  size_t SpillText(size_t textStart, size_t segStart, size_t end, bool cdata);
  size_t ScanName(size_t i, size_t avail);
  void TakeNameViews();
  size_t ScanTag(size_t from);
  void TakeAttributeViews();
  void ResolveNames(bool attributes);
  void PopNamespaces();
  int NsKindOf(std::string_view prefix) const;

  TStream* FStream = nullptr;
  bool FStop = false;
  bool FLoose = false;
  bool FEof = false;
  int64_t FBytesRead = 0;
  struct TFree {
    void operator()(char* p) const noexcept;
  };
  std::unique_ptr<char[], TFree> FBuf;
  size_t FCap = 0, FBeg = 0, FEnd = 0;
  size_t FMaxBufferSize = 0;
  int FDepth = 0;
  bool FSawElement = false;

  size_t FNameStart = 0, FNameEnd = 0, FNameColon = 0;
  bool FEmptyTag = false;
  std::string_view FPrefix, FLocalName, FQName, FWrittenQName;
  bool FHasPrefix = false;
  int32_t FQNameHash = 0;
  int32_t FPrefixHash = 0;
  bool FHasText = false;
  bool FTextReady = false;
  bool FRawTextPlain = false;  // the last run of text needs no decoding
  bool FTextHasCData = false;
  std::string_view FRawText;
  std::string_view FText;
  std::string FTextBuf;
  // A text that did not fit into the buffer: the part read so far, decoded.
  TTextBlock FLongText;
  bool FSpilled = false;
  std::string_view FComment;
  bool FSawNsDecl = false;
  bool FSawPrefixedAttr = false;
  std::vector<TSegment> FSegments;

  TXbdXMLAttributeList FAttributes;
  std::vector<TNsDecl> FNs;
  size_t FNsCount = 0;
  std::vector<std::string> FOwnNamespaces;
};
