#pragma once
// The in-memory tree of an XML document: TSimpleXml holds the options, the
// top-level nodes and the string table of every name and text; the node
// classes, one per kind of markup, all derive from TXmlNode.
//
// Nodes live in their document's arena: create them with
// TSimpleXml::CreateNode<T>() and hand them to a node list or a container,
// which owns them from then on. Clear, New and every load free all nodes, so
// node pointers taken before are invalid afterwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UxdCodepages.h"
#include "UxdDebugComponent.h"
#include "UxdErrors.h"
#include "UxdFastMemStream.h"
#include "UxdStringTable.h"

class TSimpleXml;
class TXmlNode;

// Date-time values of the typed accessors: days since 30 December 1899, the
// fraction being the time of day.
using TxdDateTime = double;

// A pen and a brush as the typed accessors write them (colours as
// 0x00BBGGRR).
struct TxdPen {
  int32_t Color = 0;
  int32_t Mode = 4;  // copy
  int32_t Style = 0;
  int32_t Width = 1;
  bool operator==(const TxdPen&) const = default;
};
struct TxdBrush {
  int32_t Color = 0xFFFFFF;
  int32_t Style = 0;
  bool operator==(const TxdBrush&) const = default;
};
class TxdXmlParser;
class TxdXmlWriter;

enum TXmlNodeKind : uint8_t {
  xeElement = 0,
  xeAttribute,
  xeComment,
  xeCData,
  xeConditionalSection,
  xeDeclaration,
  xeStylesheet,
  xeDocType,
  xeDtdElement,
  xeDtdAttList,
  xeDtdEntity,
  xeDtdNotation,
  xeInstruction,
  xeCharData,
  xeWhiteSpace,
  xeQuotedText,
  xeUnknown,
  xeEndTag,
  xeError
};

// "Element", "Attribute", ... "Error", indexed by TXmlNodeKind.
extern const char* const cNodeKindNames[19];

// What the encoding detection found at the start of the input.
struct TxdBom {
  uint8_t FBytes[4] = {0, 0, 0, 0};
  int FLength = 0;
  TxdStringEncoding FEncoding = seUTF8;
  bool FSkipped = false;
};

// An owning list of nodes. GetItems answers nullptr outside the list. One
// node is held in place (most elements have a single text), more on the heap.
class TxdNodeList {
 public:
  TxdNodeList() { FStore.FInline = nullptr; }
  ~TxdNodeList();
  TxdNodeList(const TxdNodeList&) = delete;
  TxdNodeList& operator=(const TxdNodeList&) = delete;

  int Count() const { return static_cast<int>(FCount); }
  TXmlNode* GetItems(int index) const {
    return index >= 0 && index < Count() ? Items()[index] : nullptr;
  }
  TXmlNode* operator[](int index) const { return Items()[index]; }
  int Add(TXmlNode* node);
  void Insert(int index, TXmlNode* node);
  // Removes and frees.
  void Delete(int index);
  // Removes without freeing; the caller owns the node.
  TXmlNode* Extract(int index);
  void Clear();
  int IndexOf(const TXmlNode* node) const;
  void Exchange(int i, int j);
  // The first node of a kind, nullptr when none.
  TXmlNode* ByKind(TXmlNodeKind kind) const;
  TXmlNode* const* begin() const { return Items(); }
  TXmlNode* const* end() const { return Items() + FCount; }

  // Frees a node that no list owns.
  static void FreeNode(TXmlNode* node);

 private:
  TXmlNode* const* Items() const { return FCapacity <= 1 ? &FStore.FInline : FStore.FHeap; }
  TXmlNode** Items() { return FCapacity <= 1 ? &FStore.FInline : FStore.FHeap; }
  void Reserve(uint32_t capacity);
  union {
    TXmlNode* FInline;
    TXmlNode** FHeap;
  } FStore;
  uint32_t FCount = 0;
  uint32_t FCapacity = 1;
};

class TXmlNode : public TxdDebugPersistent {
 public:
  explicit TXmlNode(TSimpleXml* document);
  ~TXmlNode() override = default;
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  TSimpleXml* Document() const { return FDocument(); }
  TXmlNode* Parent() const { return FParent; }
  int64_t SourcePosition() const { return FSourcePosition; }
  void SetSourcePosition(int64_t position) { FSourcePosition = position; }

  // Names and values as UTF-8; the wide forms as UTF-16.
  virtual std::string_view Name() const { return {}; }
  std::u16string NameWide() const { return XdUtf8ToUtf16(Name()); }
  std::string Value() const {
    std::string out;
    ValueInto(out);
    return out;
  }
  // The value into out (replacing its content); reuses out's memory.
  virtual void ValueInto(std::string& out) const { out.clear(); }
  std::u16string ValueWide() const { return XdUtf8ToUtf16(Value()); }
  virtual void SetName(std::string_view name);
  void SetNameWide(std::u16string_view name) { SetName(XdUtf16ToUtf8(name)); }
  virtual void SetValue(std::string_view value);
  void SetValueWide(std::u16string_view value) { SetValue(XdUtf16ToUtf8(value)); }

  // The node written as XML text (UTF-8).
  std::string WriteToString() const;

  virtual int LeadingNodeCount() const { return 0; }
  virtual int ContainerCount() const { return 0; }
  virtual TXmlNode* GetContainers(int) const { return nullptr; }
  virtual int NodeCount() const { return 0; }
  virtual int AttributeCount() const { return 0; }
  virtual TXmlNode* GetNodes(int) const { return nullptr; }

  // Sub-node list operations; the base refuses them.
  virtual int AddSubNode(TXmlNode* node);
  virtual void InsertSubNode(int index, TXmlNode* node);
  virtual void DeleteSubNode(int index);
  virtual TXmlNode* ExtractSubNode(TXmlNode* node);
  virtual void RemoveSubNode(TXmlNode* node);
  virtual int IndexOfSubNode(const TXmlNode*) const { return -1; }
  virtual void ExchangeSubNodes(int i, int j);
  virtual void ClearSubNodes();
  // Finds the first sub-node of that name, or adds an element of that name.
  TXmlNode* NodeFindOrCreate(std::string_view name);
  // Adds an element with a name (and value) as the last sub-node.
  TXmlNode* NodeNew(std::string_view name);
  TXmlNode* NodeNewValue(std::string_view name, std::string_view value);
  virtual void Clear() {}

  virtual TXmlNodeKind NodeKind() const { return xeUnknown; }
  std::string_view NodeKindName() const { return cNodeKindNames[NodeKind()]; }
  bool IsContainer() const;

  // Reading and writing the node's markup.
  virtual TXmlNode* ParseFrom(TxdXmlParser& parser);
  virtual void WriteTo(TxdXmlWriter& writer) const;

  // Depth-first search of the subtree (the node itself excluded) by name,
  // letter case ignored; a name starting with "/" is matched against paths.
  TXmlNode* FindNode(std::string_view name) const;
  void FindNodes(std::string_view name, std::vector<TXmlNode*>& list) const;
  // Whether an attribute of exactly that name exists.
  bool HasAttribute(std::string_view name) const;
  TXmlNode* FirstNodeByKind(TXmlNodeKind kind) const;

  TXmlNode* GetAttributes(int index) const;
  std::string_view GetAttributeName(int index) const;
  TXmlNode* GetAttributeByName(std::string_view name) const;
  std::string GetAttributeValueByName(std::string_view name) const;
  void SetAttributeValueByName(std::string_view name, std::string_view value);
  TXmlNode* AttributeAdd(std::string_view name, std::string_view value);
  void DeleteAttribute(int index);
  TXmlNode* SubNodeByName(std::string_view name) const;
  // Empties list, then appends every sub-node (of any kind) named name.
  void SubNodesByName(std::string_view name, std::vector<TXmlNode*>* list) const;
  // The index of the first sub-node named name, -1 when none.
  int IndexOfName(std::string_view name) const;
  bool IsEmpty() const;
  int TreeDepth() const;
  std::string FullPath() const;

  std::string_view GetString(int id) const;
  int AddString(std::string_view text) const;

  // A deep copy of node (of the same kind; from any document) into this
  // node: name, value, attributes and sub-nodes. Assign empties this node
  // first and then copies; nodes of another kind are refused.
  virtual void CopyFrom(const TXmlNode& node);
  void Assign(const TXmlNode& source);

  // Typed values. Booleans are "true"/"false" (reading also takes any
  // letter case and integers, non-zero for true); integers are decimal
  // ("$" hexadecimal is read too); floating-point numbers use "." and the
  // document's FloatDigits and FloatExponent; dates and times are
  // "yyyy-mm-ddThh:nn:ss[.zzz]" with "Z" or, with LocalTimeZone, the local
  // offset "+hh:mm" (reading takes any offset). Readers without a default
  // raise EConvertError for text of another kind; readers with one answer it
  // (the floating-point reader with a default also takes "," as decimal
  // point). Writers skip a value equal to their default unless the
  // document's WriteDefaults is set.
  bool GetValueAsBool() const;
  bool GetValueAsBoolDef(bool def) const;
  double GetValueAsFloat() const;
  double GetValueAsFloatDef(double def) const;
  TxdDateTime GetValueAsDateTime() const;
  TxdDateTime GetValueAsDateTimeDef(TxdDateTime def) const;
  int32_t GetValueAsInteger() const;
  int32_t GetValueAsIntegerDef(int32_t def) const;
  int64_t GetValueAsInt64() const;
  int64_t GetValueAsInt64Def(int64_t def) const;
  void SetValueAsBool(bool value);
  void SetValueAsFloat(double value);
  void SetValueAsDate(TxdDateTime value);
  void SetValueAsTime(TxdDateTime value);
  void SetValueAsDateTime(TxdDateTime value);
  void SetValueAsInteger(int32_t value);
  void SetValueAsInt64(int64_t value);

  // Attributes by name, with a default for a missing or unreadable one.
  bool ReadAttributeBool(std::string_view name, bool def = false) const;
  int32_t ReadAttributeInteger(std::string_view name, int32_t def = 0) const;
  int64_t ReadAttributeInt64(std::string_view name, int64_t def = 0) const;
  double ReadAttributeFloat(std::string_view name, double def = 0) const;
  std::string ReadAttributeString(std::string_view name, std::string_view def = {}) const;
  std::u16string ReadAttributeUnicodeString(std::string_view name, std::u16string_view def = {}) const;
  // Windows-1252 bytes ("?" for characters outside it).
  std::string ReadAttributeAnsiString(std::string_view name, std::string_view def = {}) const;
  TxdDateTime ReadAttributeDateTime(std::string_view name, TxdDateTime def = 0) const;

  // Sub-nodes by name, with a default for a missing or unreadable one.
  bool ReadBool(std::string_view name, bool def = false) const;
  // Fields missing in the document keep their value.
  void ReadPen(std::string_view name, TxdPen& pen) const;
  void ReadBrush(std::string_view name, TxdBrush& brush) const;
  int32_t ReadColor(std::string_view name, int32_t def = 0) const;
  TxdDateTime ReadDateTime(std::string_view name, TxdDateTime def = 0) const;
  double ReadFloat(std::string_view name, double def = 0) const;
  int32_t ReadInteger(std::string_view name, int32_t def = 0) const;
  int64_t ReadInt64(std::string_view name, int64_t def = 0) const;
  std::string ReadString(std::string_view name, std::string_view def = {}) const;
  std::u16string ReadUnicodeString(std::string_view name, std::u16string_view def = {}) const;
  std::string ReadAnsiString(std::string_view name, std::string_view def = {}) const;

  void WriteAttributeInteger(std::string_view name, int32_t value, int32_t def = 0);
  void WriteAttributeInt64(std::string_view name, int64_t value, int64_t def = 0);
  void WriteAttributeFloat(std::string_view name, double value, double def = 0);
  void WriteAttributeString(std::string_view name, std::string_view value, std::string_view def = {});
  void WriteAttributeUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def = {});
  // value in Windows-1252 bytes.
  void WriteAttributeAnsiString(std::string_view name, std::string_view value, std::string_view def = {});
  void WriteAttributeDateTime(std::string_view name, TxdDateTime value, TxdDateTime def = 0);
  void WriteAttributeBool(std::string_view name, bool value, bool def = false);

  // A named sub-node's value (the sub-node found, or added first).
  void WriteBool(std::string_view name, bool value, bool def = false);
  // Sub-nodes "Color", "Mode", "Style", "Width" / "Color", "Style".
  void WritePen(std::string_view name, const TxdPen& pen);
  void WriteBrush(std::string_view name, const TxdBrush& brush);
  void WriteColor(std::string_view name, int32_t value, int32_t def = 0);
  void WriteDateTime(std::string_view name, TxdDateTime value, TxdDateTime def = 0);
  void WriteFloat(std::string_view name, double value, double def = 0);
  // "$" and at least digits hexadecimal digits.
  void WriteHex(std::string_view name, uint32_t value, int digits = 8, uint32_t def = 0);
  void WriteInteger(std::string_view name, int32_t value, int32_t def = 0);
  void WriteInt64(std::string_view name, int64_t value, int64_t def = 0);
  void WriteString(std::string_view name, std::string_view value, std::string_view def = {});
  void WriteUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def = {});
  void WriteAnsiString(std::string_view name, std::string_view value, std::string_view def = {});

  // Binary values: the value as Base64 (line breaks and blanks ignored) or
  // as hexadecimal digits. BufferLength raises EXmlStreamError "error while
  // calculating streamlength" for text that is no Base64; BufferRead and
  // HexBufferRead raise EXmlStreamError "missing data in binary stream" when
  // the value holds fewer than count bytes. BufferWrite sets the value to
  // the bytes in Base64, in lines of 76 characters.
  int64_t BufferLength() const;
  void BufferRead(void* buffer, int64_t count) const;
  void HexBufferRead(void* buffer, int64_t count) const;
  void BufferWrite(const void* buffer, int64_t count);

 protected:
  friend class TxdNodeList;
  friend class TxdContainerNode;
  friend class TxdAttribute;
  friend class TxdDocType;
  friend class TSimpleXml;
  // The document is the debug owner every node is constructed with.
  TSimpleXml* FDocument() const;
  TXmlNode* FParent = nullptr;
  int64_t FSourcePosition = 0;
};

class TxdCharData : public TXmlNode {
 public:
  using TXmlNode::TXmlNode;
  std::string_view Name() const override { return "CharData"; }
  void ValueInto(std::string& out) const override;
  void SetName(std::string_view name) override;
  // Stored entity-encoded.
  void SetValue(std::string_view value) override;
  std::string_view RawValue() const { return GetString(FValueID); }
  void SetRawValue(std::string_view text) { FValueID = AddString(text); }
  void CopyFrom(const TXmlNode& node) override;
  TXmlNodeKind NodeKind() const override { return xeCharData; }
  void WriteTo(TxdXmlWriter& writer) const override;

 protected:
  int FValueID = 0;
};

class TxdWhiteSpace : public TxdCharData {
 public:
  using TxdCharData::TxdCharData;
  std::string_view Name() const override { return "WhiteSpace"; }
  TXmlNodeKind NodeKind() const override { return xeWhiteSpace; }
};

class TxdQuotedText : public TxdCharData {
 public:
  using TxdCharData::TxdCharData;
  std::string_view Name() const override { return "QuotedText"; }
  TXmlNodeKind NodeKind() const override { return xeQuotedText; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
  char QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char quote) { FQuoteChar = quote; }
  void CopyFrom(const TXmlNode& node) override;

 private:
  char FQuoteChar = '"';
};

class TxdComment : public TxdCharData {
 public:
  using TxdCharData::TxdCharData;
  std::string_view Name() const override { return "Comment"; }
  TXmlNodeKind NodeKind() const override { return xeComment; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
};

class TxdCData : public TxdComment {
 public:
  using TxdComment::TxdComment;
  std::string_view Name() const override { return "CData"; }
  void ValueInto(std::string& out) const override { out.assign(RawValue()); }
  void SetValue(std::string_view value) override { SetRawValue(value); }
  TXmlNodeKind NodeKind() const override { return xeCData; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
};

// Never produced by the parser.
class TxdConditionalSection : public TxdComment {
 public:
  using TxdComment::TxdComment;
  TXmlNodeKind NodeKind() const override { return xeComment; }
};

class TxdInstruction : public TxdCharData {
 public:
  using TxdCharData::TxdCharData;
  std::string_view Name() const override { return "PI"; }
  TXmlNodeKind NodeKind() const override { return xeInstruction; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
};

class TxdStyleSheet : public TxdInstruction {
 public:
  using TxdInstruction::TxdInstruction;
  std::string_view Name() const override { return "xml-stylesheet"; }
  TXmlNodeKind NodeKind() const override { return xeStylesheet; }
  void WriteTo(TxdXmlWriter& writer) const override;
};

class TxdAttribute : public TXmlNode {
 public:
  explicit TxdAttribute(TSimpleXml* document);
  std::string_view Name() const override { return GetString(FNameID); }
  void ValueInto(std::string& out) const override { FValueNode.ValueInto(out); }
  void SetName(std::string_view name) override { FNameID = AddString(name); }
  void SetValue(std::string_view value) override { FValueNode.SetValue(value); }
  TXmlNodeKind NodeKind() const override { return xeAttribute; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
  TxdQuotedText& ValueNode() { return FValueNode; }
  const TxdQuotedText& ValueNode() const { return FValueNode; }
  int NameID() const { return FNameID; }
  void CopyFrom(const TXmlNode& node) override;

 private:
  int FNameID = 0;
  TxdQuotedText FValueNode;
};

class TxdContainerNode : public TXmlNode {
 public:
  using TXmlNode::TXmlNode;
  int LeadingNodeCount() const override { return FLeadingNodeCount; }
  int ContainerCount() const override;
  TXmlNode* GetContainers(int index) const override;
  int NodeCount() const override { return FSubNodes.Count(); }
  int AttributeCount() const override;
  TXmlNode* GetNodes(int index) const override { return FSubNodes.GetItems(index); }

  int AddSubNode(TXmlNode* node) override;
  void InsertSubNode(int index, TXmlNode* node) override;
  void DeleteSubNode(int index) override;
  TXmlNode* ExtractSubNode(TXmlNode* node) override;
  void RemoveSubNode(TXmlNode* node) override;
  int IndexOfSubNode(const TXmlNode* node) const override { return FSubNodes.IndexOf(node); }
  void ExchangeSubNodes(int i, int j) override;
  void ClearSubNodes() override;
  void Clear() override { ClearSubNodes(); }
  // The sub-nodes copied, with the leading count and the value node.
  void CopyFrom(const TXmlNode& node) override;

  const TxdNodeList& SubNodes() const { return FSubNodes; }
  int ValueNodeIndex() const { return FValueNodeIndex; }
  void SetValueNodeIndex(int index) { FValueNodeIndex = index; }
  void SetLeadingNodeCount(int count) { FLeadingNodeCount = count; }
  // Whether any container follows the leading nodes.
  bool HasSubContainers() const { return ContainerCount() > 0; }

  // Parsing helpers: the attributes of a start tag (answers the character that
  // ended them, 0 at the end of the input) and the quoted texts of a DTD
  // declaration.
  char ParseAttributes(TxdXmlParser& parser);
  char ParseQuotedTexts(TxdXmlParser& parser);
  void WriteAttributes(TxdXmlWriter& writer) const;

 protected:
  void Changed() { FContainerCache = -1; }
  TxdNodeList FSubNodes;
  int FLeadingNodeCount = 0;
  int FValueNodeIndex = -1;

 private:
  void CountContainers() const;
  // Containers after the leading nodes (-1: not counted yet) and whether they
  // are all the nodes there, so GetContainers can index directly.
  mutable int FContainerCache = -1;
  mutable bool FContainersDense = false;
};

class TxdElement : public TxdContainerNode {
 public:
  using TxdContainerNode::TxdContainerNode;
  std::string_view Name() const override { return GetString(FNameID); }
  void ValueInto(std::string& out) const override;
  void SetName(std::string_view name) override { FNameID = AddString(name); }
  void SetValue(std::string_view value) override;
  TXmlNodeKind NodeKind() const override { return xeElement; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
  int NameID() const { return FNameID; }
  void SetNameID(int id) { FNameID = id; }
  // The document's closing style when it is not 0, else the element's own.
  uint8_t ClosingStyle() const;
  void SetClosingStyle(uint8_t style) { FClosingStyle = style; }
  void CopyFrom(const TXmlNode& node) override;

  // The text up to the next tag as a text node (nullptr when there is none).
  // Unless whitespace is kept, its blanks at either end are dropped except
  // where they fall inside the value: after a CDATA section, a comment or an
  // instruction they stay, and those at its end (or the blanks alone after
  // such a piece) are put in `tail` for the caller to add once the next tag
  // shows to be one of these. `afterPiece`: the last node parsed is such a
  // piece; `position` is set to where the text starts.
  TxdCharData* ParseText(TxdXmlParser& parser, bool afterPiece, std::string& tail, int64_t& position);
  // Parses content until the end tag; bit k of allowed permits kind k. Answers
  // the element (normally), another node (a repaired structure) or nullptr.
  TXmlNode* ParseContent(TxdXmlParser& parser, uint32_t allowed);

 protected:
  // The text and CDATA pieces that follow the value node in its value go
  // (a new value replaces all of them).
  void DeleteLaterValuePieces();
  // A text node appended; with `valueNode` the value node when there is
  // none yet (blanks between two pieces never are).
  TxdCharData* AddText(std::string_view text, int64_t position, bool valueNode);
  int FNameID = 0;
  uint8_t FClosingStyle = 0;
};

class TxdDeclaration : public TxdContainerNode {
 public:
  using TxdContainerNode::TxdContainerNode;
  std::string_view Name() const override { return "xml"; }
  TXmlNodeKind NodeKind() const override { return xeDeclaration; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
  std::string Version() const { return GetAttributeValueByName("version"); }
  std::string Encoding() const { return GetAttributeValueByName("encoding"); }
};

class TxdDocType : public TxdElement {
 public:
  explicit TxdDocType(TSimpleXml* document);
  TXmlNodeKind NodeKind() const override { return xeDocType; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
  TxdCharData& ExternalKind() { return FExternalKind; }
  TxdQuotedText& SystemLiteral() { return FSystemLiteral; }
  TxdQuotedText& PublicLiteral() { return FPublicLiteral; }
  void CopyFrom(const TXmlNode& node) override;

 private:
  TxdCharData FExternalKind;
  TxdQuotedText FSystemLiteral;
  TxdQuotedText FPublicLiteral;
};

class TxdDtdElement : public TxdElement {
 public:
  using TxdElement::TxdElement;
  void ValueInto(std::string& out) const override;  // the content as written
  TXmlNodeKind NodeKind() const override { return xeDtdElement; }
  TXmlNode* ParseFrom(TxdXmlParser& parser) override;
  void WriteTo(TxdXmlWriter& writer) const override;
  virtual std::string_view Keyword() const { return "ELEMENT"; }
};

class TxdDtdAttList : public TxdDtdElement {
 public:
  using TxdDtdElement::TxdDtdElement;
  TXmlNodeKind NodeKind() const override { return xeDtdAttList; }
  std::string_view Keyword() const override { return "ATTLIST"; }
};

class TxdDtdEntity : public TxdDtdElement {
 public:
  using TxdDtdElement::TxdDtdElement;
  TXmlNodeKind NodeKind() const override { return xeDtdEntity; }
  std::string_view Keyword() const override { return "ENTITY"; }
};

class TxdDtdNotation : public TxdDtdElement {
 public:
  using TxdDtdElement::TxdDtdElement;
  TXmlNodeKind NodeKind() const override { return xeDtdNotation; }
  std::string_view Keyword() const override { return "NOTATION"; }
};

// Memory for the nodes of one document, released as a whole.
class TxdNodeArena {
 public:
  TxdNodeArena() = default;
  TxdNodeArena(const TxdNodeArena&) = delete;
  TxdNodeArena& operator=(const TxdNodeArena&) = delete;
  void* Allocate(size_t size);
  void Reset();
  size_t BytesReserved() const { return FReserved; }

 private:
  std::vector<std::unique_ptr<char[]>> FBlocks;
  char* FPos = nullptr;
  size_t FLeft = 0;
  size_t FReserved = 0;
};

using TxdNodeEvent = std::function<void(TXmlNode* node)>;
using TxdProgressEvent = std::function<void(int64_t position)>;

class TSimpleXml : public TxdDebugComponent {
 public:
  // A document with an optional owner component (its debug sink), optionally
  // with a declaration ("version" "1.0", "encoding" "UTF-8") and an empty root.
  explicit TSimpleXml(TxdDebugComponent* owner = nullptr, bool addDeclaration = false,
                      bool addRoot = false);
  ~TSimpleXml() override;
  TSimpleXml(const TSimpleXml&) = delete;
  TSimpleXml& operator=(const TSimpleXml&) = delete;

  template <class T, class... Args>
  T* CreateNode(Args&&... args) {
    void* memory = FArena.Allocate(sizeof(T));
    return new (memory) T(this, std::forward<Args>(args)...);
  }
  TXmlNode* CreateNodeOfKind(TXmlNodeKind kind);

  TxdNodeList& RootNodes() { return FRootNodes; }
  const TxdNodeList& RootNodes() const { return FRootNodes; }
  TxdStringTable& StringTable() { return FStringTable; }
  const TxdStringTable& StringTable() const { return FStringTable; }

  // The first top-level element, nullptr when none.
  TXmlNode* Root() const;
  TXmlNode* GetRootContainers(int index) const;
  int RootContainerCount() const;

  virtual void Clear();
  // Clear, then a declaration and an empty root element.
  virtual void New();
  virtual void LoadFromFile(const std::string& fileName);
  // sourceName names the input in error messages (a file name, say).
  virtual void LoadFromStream(TxdStream& stream, const std::string& sourceName = {});
  virtual void ReadFromString(std::string_view utf8);
  virtual void SaveToFile(const std::string& fileName) const;
  virtual void SaveToStream(TxdStream& stream) const;
  // The document as UTF-8 text (no byte-order mark) and as UTF-16.
  virtual std::string WriteToString() const;
  virtual std::u16string WriteToWideString() const;
  // The document in its SourceEncoding, as bytes.
  virtual std::string WriteToLocalString() const;

  // Downloads the document (http or https) and loads it; messages of the
  // load name the URL. Raises ESimpleXmlError "Cannot open URL <url>: <why>"
  // when the download fails (the document is then left as it was).
  virtual void LoadFromURL(const std::string& url);

  void DoNodeCreated(TXmlNode* node) const {
    if (OnNodeCreated) OnNodeCreated(node);
  }
  void DoNodeParsed(TXmlNode* node) const {
    if (OnNodeParsed) OnNodeParsed(node);
  }
  void DoLoadProgress(int64_t position) const {
    if (OnLoadProgress) OnLoadProgress(position);
  }

  // Options; see Clear for which are reset.
  bool FAbortFlag = false;
  std::string FSelfCloseText = "/>";
  bool FDropCommentsOnParse = false;
  int FLineBreakStyle = 1;  // 0 line feed, 1 carriage return + line feed
  bool FFloatExponent = true;
  int FFloatDigits = 6;
  TxdBom FSourceBom;
  int FSourceCodePage = 65001;
  TxdStringEncoding FSourceEncoding = seUTF8;
  bool FRepairStructure = false;
  std::string FIndentText = "\t";
  int FReadableLayout = 0;
  uint8_t FClosingStyle = 2;
  bool FRootRequired = false;
  bool FWriteDefaults = true;
  bool FLocalTimeZone = false;
  bool FKeepWhitespace = false;
  bool FRawLineEnds = false;

  TxdNodeEvent OnNodeCreated;
  TxdNodeEvent OnNodeParsed;
  TxdProgressEvent OnLoadProgress;

  // Nesting deeper than this is refused while loading.
  static constexpr int cMaxDepth = 1000;

 private:
  void ResetOptions();
  void ParseDocument(TxdXmlParser& parser);

  TxdNodeArena FArena;
  TxdStringTable FStringTable;
  TxdNodeList FRootNodes;
};

inline TSimpleXml* TXmlNode::FDocument() const { return static_cast<TSimpleXml*>(FOwner); }
