/*
 * Builds, edits, searches and copies an XML document as a tree of nodes, and turns node values
 * into numbers, dates, colors and binary data and back. A TSimpleXml owns the top-level nodes, the
 * string table and the arena that holds the nodes' memory; a container keeps attributes and
 * whitespace at the front of the same list as its other sub-nodes. The arena frees memory without
 * running destructors, so nodes must be destroyed first. Typed readers and writers go through
 * Value and SetValue, with formats taken from the document's options. Loading from a file, string
 * or URL ends in LoadFromStream.
 */
#include "SimpleXml.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <random>

#include "UxdXmlParser.h"
#include "core/UCharsetUtil.h"
#include "core/UCrypto.h"
#include "core/UDateTimeUtil.h"
#include "core/UFileDownloader.h"
#include "core/USysUtils.h"
#include "UxdXmlWriter.h"

const char* const cNodeKindNames[19] = {
    "Element",     "Attribute",  "Comment",    "CData",       "ConditionalSection",
    "Declaration", "Stylesheet", "DocType",    "DtdElement",  "DtdAttList",
    "DtdEntity",   "DtdNotation", "Instruction", "CharData",  "WhiteSpace",
    "QuotedText",  "Unknown",    "EndTag",     "Error"};

// ---------------------------------------------------------------------------
// TxdNodeList

void TxdNodeList::FreeNode(TXmlNode* node) {
  // Nodes live in their document's arena: only the destructor runs here.
  if (node) node->~TXmlNode();
}

TxdNodeList::~TxdNodeList() {
  Clear();
  // Only a capacity above 1 means that FStore holds a malloc'ed array.
  if (FCapacity > 1) std::free(FStore.FHeap);
}

// Grows by doubling from 4, so a run of Add calls seldom copies: from a capacity of 4, a request
// for 5 gives 8 and one for 20 gives 32. When malloc fails it throws before anything is changed,
// and the list stays usable.
void TxdNodeList::Reserve(uint32_t capacity) {
  if (capacity <= FCapacity) return;
  uint32_t next = FCapacity <= 1 ? 4 : FCapacity * 2;
  while (next < capacity) next *= 2;
  auto** heap = static_cast<TXmlNode**>(std::malloc(sizeof(TXmlNode*) * next));
  if (!heap) throw std::bad_alloc();
  // The items must be copied while Items() still reads the old store; FHeap is replaced only after
  // that.
  if (FCount > 0) std::memcpy(heap, Items(), sizeof(TXmlNode*) * FCount);
  if (FCapacity > 1) std::free(FStore.FHeap);
  FStore.FHeap = heap;
  FCapacity = next;
}

int TxdNodeList::Add(TXmlNode* node) {
  Reserve(FCount + 1);
  Items()[FCount++] = node;
  return Count() - 1;
}

// The index is clamped, so -5 inserts at the front and a large one appends. Reserve comes before
// Items() is read because it may move the array.
void TxdNodeList::Insert(int index, TXmlNode* node) {
  index = std::clamp(index, 0, Count());
  Reserve(FCount + 1);
  TXmlNode** items = Items();
  std::memmove(items + index + 1, items + index, sizeof(TXmlNode*) * (FCount - static_cast<uint32_t>(index)));
  items[index] = node;
  ++FCount;
}

void TxdNodeList::Delete(int index) {
  TXmlNode* node = Extract(index);
  FreeNode(node);
}

// Takes the node out without destroying it; the caller then has to put it in another list or pass
// it to FreeNode. Items behind it move down by one, so their indexes change.
TXmlNode* TxdNodeList::Extract(int index) {
  if (index < 0 || index >= Count())
    throw EXmlListError("List index out of bounds (" + std::to_string(index) + ")");
  TXmlNode** items = Items();
  TXmlNode* node = items[index];
  std::memmove(items + index, items + index + 1, sizeof(TXmlNode*) * (FCount - static_cast<uint32_t>(index) - 1));
  --FCount;
  return node;
}

void TxdNodeList::Clear() {
  // Nodes are freed from the last, so a node's destructor never sees a
  // half-emptied list of its own.
  while (FCount > 0) {
    TXmlNode* node = Items()[FCount - 1];
    --FCount;
    FreeNode(node);
  }
}

int TxdNodeList::IndexOf(const TXmlNode* node) const {
  const TXmlNode* const* items = Items();
  for (uint32_t i = 0; i < FCount; ++i)
    if (items[i] == node) return static_cast<int>(i);
  return -1;
}

void TxdNodeList::Exchange(int i, int j) {
  if (i < 0 || i >= Count() || j < 0 || j >= Count())
    throw EXmlListError("List index out of bounds (" + std::to_string(std::max(i, j)) + ")");
  std::swap(Items()[i], Items()[j]);
}

TXmlNode* TxdNodeList::ByKind(TXmlNodeKind kind) const {
  for (TXmlNode* node : *this)
    if (node->NodeKind() == kind) return node;
  return nullptr;
}

// ---------------------------------------------------------------------------
// TXmlNode

namespace {
TSimpleXml* RequireDocument(TSimpleXml* document) {
  if (!document) throw ESimpleXmlError("XML owner is not assigned");
  return document;
}

bool IsContainerKind(TXmlNodeKind kind) {
  switch (kind) {
    case xeElement:
    case xeDeclaration:
    case xeDocType:
    case xeDtdElement:
    case xeDtdAttList:
    case xeDtdEntity:
    case xeDtdNotation: return true;
    default: return false;
  }
}

// These kinds form the leading block that TxdContainerNode keeps at the front of its list and
// counts in FLeadingNodeCount.
bool IsLeadingKind(TXmlNodeKind kind) { return kind == xeAttribute || kind == xeWhiteSpace; }
}  // namespace

TXmlNode::TXmlNode(TSimpleXml* document)
    : TxdDebugPersistent(RequireDocument(document)) {}

// The base class refuses names, values and sub-node edits by throwing; a node class that supports
// one of them overrides it.
void TXmlNode::SetName(std::string_view) { throw ESimpleXmlError("cannot set name on this type of element"); }

void TXmlNode::SetValue(std::string_view) { throw ESimpleXmlError("cannot set value on this type of element"); }

// The inner block ends the writer's life before the stream is read, and Flush comes first so that
// pending text reaches the stream.
std::string TXmlNode::WriteToString() const {
  TxdStringStream stream;
  {
    TxdXmlWriter writer(*FDocument(), stream, seUTF8, 65001);
    WriteTo(writer);
    writer.Flush();
  }
  return stream.DataString();
}

int TXmlNode::AddSubNode(TXmlNode*) { throw ESimpleXmlError("cannot add node to this type of element"); }
void TXmlNode::InsertSubNode(int, TXmlNode*) {
  throw ESimpleXmlError("cannot add node to this type of element");
}
void TXmlNode::DeleteSubNode(int) { throw ESimpleXmlError("cannot manipulate nodes in this type of element"); }
TXmlNode* TXmlNode::ExtractSubNode(TXmlNode*) {
  throw ESimpleXmlError("cannot manipulate nodes in this type of element");
}
void TXmlNode::RemoveSubNode(TXmlNode*) {
  throw ESimpleXmlError("cannot manipulate nodes in this type of element");
}
void TXmlNode::ExchangeSubNodes(int, int) {
  throw ESimpleXmlError("cannot manipulate nodes in this type of element");
}
void TXmlNode::ClearSubNodes() { throw ESimpleXmlError("cannot manipulate nodes in this type of element"); }

// SubNodeByName looks at sub-nodes of every kind, so an attribute with this name is returned too,
// and no element is made then.
TXmlNode* TXmlNode::NodeFindOrCreate(std::string_view name) {
  if (TXmlNode* node = SubNodeByName(name)) return node;
  return NodeNew(name);
}

// Until AddSubNode succeeds no list owns the element. If it throws, as the base version does for
// nodes that take no sub-nodes, the element is destroyed here; its memory stays with the arena.
TXmlNode* TXmlNode::NodeNew(std::string_view name) {
  TxdElement* element = FDocument()->CreateNode<TxdElement>();
  element->SetName(name);
  try {
    AddSubNode(element);
  } catch (...) {
    TxdNodeList::FreeNode(element);
    throw;
  }
  return element;
}

TXmlNode* TXmlNode::NodeNewValue(std::string_view name, std::string_view value) {
  TXmlNode* node = NodeNew(name);
  node->SetValue(value);
  return node;
}

bool TXmlNode::IsContainer() const { return IsContainerKind(NodeKind()); }

TXmlNode* TXmlNode::ParseFrom(TxdXmlParser&) { return this; }

void TXmlNode::WriteTo(TxdXmlWriter&) const {}

namespace {
// A name that begins with a slash is compared with the full path, anything else with the node's
// own name: an element b inside a top-level a matches both "b" and "/a/b". FullPath is rebuilt for
// each node tested, so path searches cost more on deep trees.
bool NameOrPathMatches(const TXmlNode* node, std::string_view name) {
  if (!name.empty() && name[0] == '/') return SameXmlName(node->FullPath(), name);
  return SameXmlName(node->Name(), name);
}

// Walks depth first in document order, testing a node before its descendants; the starting node
// itself is not tested. With first set it stops at the first match. Otherwise list must be set and
// gets every match, those below a matching node included.
void FindIn(const TXmlNode* node, std::string_view name, std::vector<TXmlNode*>* list, TXmlNode** first) {
  for (int i = 0; i < node->NodeCount(); ++i) {
    TXmlNode* sub = node->GetNodes(i);
    if (NameOrPathMatches(sub, name)) {
      if (first) {
        *first = sub;
        return;
      }
      list->push_back(sub);
    }
    FindIn(sub, name, list, first);
    if (first && *first) return;
  }
}
}  // namespace

TXmlNode* TXmlNode::FindNode(std::string_view name) const {
  TXmlNode* found = nullptr;
  FindIn(this, name, nullptr, &found);
  return found;
}

void TXmlNode::FindNodes(std::string_view name, std::vector<TXmlNode*>& list) const {
  list.clear();
  FindIn(this, name, &list, nullptr);
}

bool TXmlNode::HasAttribute(std::string_view name) const {
  for (int i = 0; i < NodeCount(); ++i) {
    TXmlNode* node = GetNodes(i);
    if (node->NodeKind() == xeAttribute && node->Name() == name) return true;
  }
  return false;
}

TXmlNode* TXmlNode::FirstNodeByKind(TXmlNodeKind kind) const {
  for (int i = 0; i < NodeCount(); ++i)
    if (GetNodes(i)->NodeKind() == kind) return GetNodes(i);
  return nullptr;
}

// The index counts attributes only: && makes index-- run just for them, so whitespace nodes
// between attributes take no number. An index past the last attribute gives null.
TXmlNode* TXmlNode::GetAttributes(int index) const {
  if (index < 0) return nullptr;
  for (int i = 0; i < NodeCount(); ++i) {
    TXmlNode* node = GetNodes(i);
    if (node->NodeKind() == xeAttribute && index-- == 0) return node;
  }
  return nullptr;
}

std::string_view TXmlNode::GetAttributeName(int index) const {
  TXmlNode* node = GetAttributes(index);
  return node ? node->Name() : std::string_view();
}

TXmlNode* TXmlNode::GetAttributeByName(std::string_view name) const {
  for (int i = 0; i < NodeCount(); ++i) {
    TXmlNode* node = GetNodes(i);
    if (node->NodeKind() == xeAttribute && SameXmlName(node->Name(), name)) return node;
  }
  return nullptr;
}

std::string TXmlNode::GetAttributeValueByName(std::string_view name) const {
  TXmlNode* node = GetAttributeByName(name);
  return node ? node->Value() : std::string();
}

void TXmlNode::SetAttributeValueByName(std::string_view name, std::string_view value) {
  if (TXmlNode* node = GetAttributeByName(name))
    node->SetValue(value);
  else
    AttributeAdd(name, value);
}

// Adds without looking for the name, so a second call with the same name gives two attributes;
// SetAttributeValueByName is the one that replaces.
TXmlNode* TXmlNode::AttributeAdd(std::string_view name, std::string_view value) {
  TxdAttribute* attribute = FDocument()->CreateNode<TxdAttribute>();
  attribute->SetName(name);
  attribute->SetValue(value);
  try {
    AddSubNode(attribute);
  } catch (...) {
    TxdNodeList::FreeNode(attribute);
    throw;
  }
  return attribute;
}

void TXmlNode::DeleteAttribute(int index) {
  // An attribute index is not a sub-node index, since whitespace nodes may stand between;
  // IndexOfSubNode gives the position that DeleteSubNode needs.
  if (TXmlNode* node = GetAttributes(index)) DeleteSubNode(IndexOfSubNode(node));
}

TXmlNode* TXmlNode::SubNodeByName(std::string_view name) const {
  for (int i = 0; i < NodeCount(); ++i) {
    TXmlNode* node = GetNodes(i);
    if (SameXmlName(node->Name(), name)) return node;
  }
  return nullptr;
}

void TXmlNode::SubNodesByName(std::string_view name, std::vector<TXmlNode*>* list) const {
  if (!list) return;
  list->clear();
  for (int i = 0; i < NodeCount(); ++i) {
    TXmlNode* node = GetNodes(i);
    if (SameXmlName(node->Name(), name)) list->push_back(node);
  }
}

int TXmlNode::IndexOfName(std::string_view name) const {
  for (int i = 0; i < NodeCount(); ++i)
    if (SameXmlName(GetNodes(i)->Name(), name)) return i;
  return -1;
}

bool TXmlNode::IsEmpty() const { return NodeCount() == 0 && Value().empty(); }

int TXmlNode::TreeDepth() const {
  int depth = 0;
  for (TXmlNode* p = FParent; p; p = p->FParent) ++depth;
  return depth;
}

// Recurses to the topmost ancestor and then appends a slash and a name per level. A node without a
// name still adds its slash.
std::string TXmlNode::FullPath() const {
  std::string path = FParent ? FParent->FullPath() : std::string();
  path += '/';
  path += Name();
  return path;
}

std::string_view TXmlNode::GetString(int id) const { return FDocument()->StringTable().GetString(id); }

int TXmlNode::AddString(std::string_view text) const { return FDocument()->StringTable().Add(text); }

// ---------------------------------------------------------------------------
// Character data

void TxdCharData::ValueInto(std::string& out) const { EntityDecodeInto(RawValue(), out); }

// Unlike the base class this reports a name through DebugOut instead of throwing; an empty name
// passes silently.
void TxdCharData::SetName(std::string_view name) {
  if (!name.empty()) DebugOut(this, wsHint, "cannot set name on this type of element");
}

// The raw value holds the text as it stands in XML, with entities; ValueInto decodes what is
// encoded here. Text that is already encoded belongs in SetRawValue, or it would be encoded twice.
void TxdCharData::SetValue(std::string_view value) { SetRawValue(EntityEncode(value)); }

// ---------------------------------------------------------------------------
// Attribute

TxdAttribute::TxdAttribute(TSimpleXml* document) : TXmlNode(document), FValueNode(document) {
  // The value node is a member and never passes through AddSubNode, so its parent is set by hand.
  FValueNode.FParent = this;
}

// ---------------------------------------------------------------------------
// Containers

void TxdContainerNode::CountContainers() const {
  // One pass fills both caches. With 2 leading nodes and 3 elements after them, n is 5 and count
  // is 3 = 5 - 2, so the list is dense and GetContainers(1) can go straight to sub-node 3.
  int count = 0;
  const int n = FSubNodes.Count();
  for (int i = FLeadingNodeCount; i < n; ++i)
    if (FSubNodes[i]->IsContainer()) ++count;
  FContainerCache = count;
  FContainersDense = count == n - FLeadingNodeCount;
}

int TxdContainerNode::ContainerCount() const {
  if (FContainerCache < 0) CountContainers();
  return FContainerCache;
}

TXmlNode* TxdContainerNode::GetContainers(int index) const {
  if (FContainerCache < 0) CountContainers();
  if (index < 0 || index >= FContainerCache) return nullptr;
  if (FContainersDense) return FSubNodes[FLeadingNodeCount + index];
  for (int i = FLeadingNodeCount; i < FSubNodes.Count(); ++i) {
    TXmlNode* node = FSubNodes[i];
    if (node->IsContainer() && index-- == 0) return node;
  }
  return nullptr;
}

int TxdContainerNode::AttributeCount() const {
  int count = 0;
  for (TXmlNode* node : FSubNodes)
    if (node->NodeKind() == xeAttribute) ++count;
  return count;
}

// Attributes and whitespace join the end of the leading block, other nodes the end of the list. An
// attribute added after text therefore still comes first: with one attribute and the value text at
// index 1, a new attribute takes index 1, the text moves to 2 and FValueNodeIndex follows. Null
// gives -1; any other node now belongs to this container.
int TxdContainerNode::AddSubNode(TXmlNode* node) {
  if (!node) return -1;
  int index;
  if (IsLeadingKind(node->NodeKind())) {
    index = FLeadingNodeCount;
    FSubNodes.Insert(index, node);
    ++FLeadingNodeCount;
    if (FValueNodeIndex >= index) ++FValueNodeIndex;
  } else {
    index = FSubNodes.Add(node);
  }
  node->FParent = this;
  Changed();
  return index;
}

void TxdContainerNode::InsertSubNode(int index, TXmlNode* node) {
  if (!node) return;
  index = std::clamp(index, 0, FSubNodes.Count());
  FSubNodes.Insert(index, node);
  // The leading block grows when a leading kind is put inside it or right at its end, and when
  // another kind lands strictly inside it. Text put at index 2 of a block of 2 stays outside.
  if (index <= FLeadingNodeCount && IsLeadingKind(node->NodeKind())) ++FLeadingNodeCount;
  else if (index < FLeadingNodeCount) ++FLeadingNodeCount;
  if (FValueNodeIndex >= index) ++FValueNodeIndex;
  node->FParent = this;
  Changed();
}

void TxdContainerNode::DeleteSubNode(int index) {
  TXmlNode* node = FSubNodes.GetItems(index);
  if (!node) return;
  ExtractSubNode(node);
  TxdNodeList::FreeNode(node);
}

// Hands the node to the caller, who must add it elsewhere or pass it to FreeNode; null means that
// it was not a direct sub-node. The counters are adjusted by the index the node had: removing
// index 0 with the value at 2 leaves the value at 1, and removing the value node itself sets -1.
TXmlNode* TxdContainerNode::ExtractSubNode(TXmlNode* node) {
  const int index = FSubNodes.IndexOf(node);
  if (index < 0) return nullptr;
  FSubNodes.Extract(index);
  if (index < FLeadingNodeCount) --FLeadingNodeCount;
  if (FValueNodeIndex == index) FValueNodeIndex = -1;
  else if (FValueNodeIndex > index) --FValueNodeIndex;
  node->FParent = nullptr;
  Changed();
  return node;
}

void TxdContainerNode::RemoveSubNode(TXmlNode* node) {
  if (ExtractSubNode(node)) TxdNodeList::FreeNode(node);
}

void TxdContainerNode::ExchangeSubNodes(int i, int j) {
  FSubNodes.Exchange(i, j);
  if (FValueNodeIndex == i) FValueNodeIndex = j;
  else if (FValueNodeIndex == j) FValueNodeIndex = i;
  Changed();
}

void TxdContainerNode::ClearSubNodes() {
  FSubNodes.Clear();
  FLeadingNodeCount = 0;
  FValueNodeIndex = -1;
  Changed();
}

// ---------------------------------------------------------------------------
// Element

uint8_t TxdElement::ClosingStyle() const {
  // A nonzero style of the document overrides the element's own; 0 leaves the choice to each
  // element.
  return FDocument()->FClosingStyle != 0 ? FDocument()->FClosingStyle : FClosingStyle;
}

namespace {

// What may stand between the pieces of an element's value: a comment or a
// processing instruction, which gives nothing to it.
bool IsSkippedInValue(TXmlNodeKind kind) { return kind == xeComment || kind == xeInstruction || kind == xeStylesheet; }

bool IsValueText(TXmlNodeKind kind) { return kind == xeCharData || kind == xeCData; }

}  // namespace

// The value is every text and CDATA section from the value node on, joined
// in order, up to the next child element; comments and instructions between
// them give nothing. "a]]" and ">b" of a CDATA section split to carry "]]>"
// read as one value, as do "x", "y" and "z" of x<![CDATA[y]]>z.
void TxdElement::ValueInto(std::string& out) const {
  out.clear();
  const int count = FSubNodes.Count();
  if (FValueNodeIndex < 0 || FValueNodeIndex >= count) return;
  FSubNodes[FValueNodeIndex]->ValueInto(out);
  // piece is reused without being cleared, so each ValueInto has to replace what its argument
  // holds, not append to it.
  std::string piece;
  for (int i = FValueNodeIndex + 1; i < count; ++i) {
    const TXmlNode* node = FSubNodes[i];
    const TXmlNodeKind kind = node->NodeKind();
    if (IsSkippedInValue(kind)) continue;
    if (!IsValueText(kind)) break;
    node->ValueInto(piece);
    out += piece;
  }
  if (!FDocument()->FKeepWhitespace) {
    const std::string_view trimmed = TrimControl(out);
    if (trimmed.size() != out.size()) {
      // trimmed points into out, so its offset and length are taken before erase changes the text:
      // if 5 characters lose 2 in front and 1 behind, start is 2 and length 2.
      const size_t start = static_cast<size_t>(trimmed.data() - out.data());
      const size_t length = trimmed.size();
      out.erase(0, start);
      out.resize(length);
    }
  }
  // SetValue stores LF; with line break style 1 the reader gets CRLF back. FRawLineEnds turns off
  // both conversions.
  if (!FDocument()->FRawLineEnds && FDocument()->FLineBreakStyle == 1 && out.find('\n') != std::string::npos)
    out = LfToCrLf(out, 1);
}

// Removes the pieces that ValueInto would join after the value node and stops where it stops, so
// comments stay and so does text behind a child element. After a deletion i is not advanced,
// because the next node has moved into its place.
void TxdElement::DeleteLaterValuePieces() {
  if (FValueNodeIndex < 0) return;
  for (int i = FValueNodeIndex + 1; i < FSubNodes.Count();) {
    const TXmlNodeKind kind = FSubNodes[i]->NodeKind();
    if (IsValueText(kind))
      DeleteSubNode(i);
    else if (IsSkippedInValue(kind))
      ++i;
    else
      break;
  }
}

void TxdElement::SetValue(std::string_view value) {
  // The value given replaces the whole value, every piece of it.
  DeleteLaterValuePieces();
  if (value.empty()) {
    if (FSubNodes.GetItems(FValueNodeIndex)) DeleteSubNode(FValueNodeIndex);
    FValueNodeIndex = -1;
    return;
  }
  const std::string text = FDocument()->FRawLineEnds ? std::string(value) : CrLfToLf(value);
  // An existing value node is kept and given the new text, so a CDATA section remains a CDATA
  // section.
  if (TXmlNode* node = FSubNodes.GetItems(FValueNodeIndex)) {
    node->SetValue(text);
    return;
  }
  TxdCharData* node = FDocument()->CreateNode<TxdCharData>();
  node->SetValue(text);
  InsertSubNode(FLeadingNodeCount, node);
  // InsertSubNode leaves FLeadingNodeCount alone for text at the end of the block, so it is still
  // the node's position. Setting the index before the insertion would make InsertSubNode shift it
  // by one.
  FValueNodeIndex = FLeadingNodeCount;
}

// ---------------------------------------------------------------------------
// DocType and DTD declarations

TxdDocType::TxdDocType(TSimpleXml* document)
    : TxdElement(document), FExternalKind(document), FSystemLiteral(document), FPublicLiteral(document) {
  FExternalKind.FParent = this;
  FSystemLiteral.FParent = this;
  FPublicLiteral.FParent = this;
}

void TxdDtdElement::ValueInto(std::string& out) const {
  // Joins the quoted parts with a blank, each in its own quote characters and undecoded: the texts
  // a and b in double quotes give "a" "b". Other sub-nodes and empty texts are left out.
  out.clear();
  for (int i = FLeadingNodeCount; i < FSubNodes.Count(); ++i) {
    const TXmlNode* node = FSubNodes[i];
    if (node->NodeKind() != xeQuotedText) continue;
    const auto* quoted = static_cast<const TxdQuotedText*>(node);
    if (quoted->RawValue().empty()) continue;
    if (!out.empty()) out.push_back(' ');
    out.push_back(quoted->QuoteChar());
    out.append(quoted->RawValue());
    out.push_back(quoted->QuoteChar());
  }
}

// ---------------------------------------------------------------------------
// Arena

void* TxdNodeArena::Allocate(size_t size) {
  constexpr size_t cAlign = alignof(void*);  // nodes need no more
  constexpr size_t cBlock = 256 * 1024;
  // Rounding up to the pointer size keeps FPos aligned for the next node: with 8-byte pointers 20
  // becomes 24.
  size = (size + cAlign - 1) & ~(cAlign - 1);
  // The rest of a block that is too small is given up, and a request above 256 KiB gets a block of
  // just its size. Blocks never move, so node addresses hold until Reset.
  if (FLeft < size) {
    const size_t blockSize = std::max(cBlock, size);
    FBlocks.emplace_back(new char[blockSize]);
    FPos = FBlocks.back().get();
    FLeft = blockSize;
    FReserved += blockSize;
  }
  void* p = FPos;
  FPos += size;
  FLeft -= size;
  return p;
}

// Releases memory only and runs no destructor; the document clears FRootNodes first for that
// reason.
void TxdNodeArena::Reset() {
  FBlocks.clear();
  FPos = nullptr;
  FLeft = 0;
  FReserved = 0;
}

// ---------------------------------------------------------------------------
// Document

TSimpleXml::TSimpleXml(TxdDebugComponent* owner, bool addDeclaration, bool addRoot)
    : TxdDebugComponent(owner), FStringTable(owner) {
  if (addDeclaration) {
    TxdDeclaration* declaration = CreateNode<TxdDeclaration>();
    FRootNodes.Add(declaration);
    declaration->SetAttributeValueByName("version", "1.0");
    declaration->SetAttributeValueByName("encoding", "UTF-8");
  }
  if (addRoot) FRootNodes.Add(CreateNode<TxdElement>());
}

TSimpleXml::~TSimpleXml() {
  FRootNodes.Clear();
  FArena.Reset();
}

// The new node is in no list yet; the caller must add it to one or destroy it with FreeNode. A
// kind without a case gives null, which TxdContainerNode::CopyFrom skips.
TXmlNode* TSimpleXml::CreateNodeOfKind(TXmlNodeKind kind) {
  switch (kind) {
    case xeElement: return CreateNode<TxdElement>();
    case xeAttribute: return CreateNode<TxdAttribute>();
    case xeComment: return CreateNode<TxdComment>();
    case xeCData: return CreateNode<TxdCData>();
    case xeConditionalSection: return CreateNode<TxdConditionalSection>();
    case xeDeclaration: return CreateNode<TxdDeclaration>();
    case xeStylesheet: return CreateNode<TxdStyleSheet>();
    case xeDocType: return CreateNode<TxdDocType>();
    case xeDtdElement: return CreateNode<TxdDtdElement>();
    case xeDtdAttList: return CreateNode<TxdDtdAttList>();
    case xeDtdEntity: return CreateNode<TxdDtdEntity>();
    case xeDtdNotation: return CreateNode<TxdDtdNotation>();
    case xeInstruction: return CreateNode<TxdInstruction>();
    case xeCharData: return CreateNode<TxdCharData>();
    case xeWhiteSpace: return CreateNode<TxdWhiteSpace>();
    case xeQuotedText: return CreateNode<TxdQuotedText>();
    default: return nullptr;
  }
}

TXmlNode* TSimpleXml::Root() const { return FRootNodes.ByKind(xeElement); }

// Declaration and DOCTYPE nodes count as containers too, so index 0 is the declaration in a
// document made by New; Root() finds the element.
TXmlNode* TSimpleXml::GetRootContainers(int index) const {
  for (TXmlNode* node : FRootNodes)
    if (node->IsContainer() && index-- == 0) return node;
  return nullptr;
}

int TSimpleXml::RootContainerCount() const {
  int count = 0;
  for (TXmlNode* node : FRootNodes)
    if (node->IsContainer()) ++count;
  return count;
}

// The nonzero closing style makes the document's choice override that of each element, and the
// float digits must stay within the 1 to 9 that FloatText accepts. Clear calls this, so the
// options listed here have to be set again after Clear or New.
void TSimpleXml::ResetOptions() {
  FSelfCloseText = "/>";
  FDropCommentsOnParse = false;
  FLineBreakStyle = 1;
  FSourceEncoding = seUTF8;
  FFloatExponent = true;
  FFloatDigits = 6;
  FIndentText = "\t";
  FClosingStyle = 2;
  FKeepWhitespace = false;
  FLocalTimeZone = false;
  FWriteDefaults = true;
  FReadableLayout = 0;
}

// Nodes go first, while the string table and the arena they use still hold their data. Node
// pointers that callers kept are dangling afterwards.
void TSimpleXml::Clear() {
  FRootNodes.Clear();
  FStringTable.Clear();
  FArena.Reset();
  ResetOptions();
}

void TSimpleXml::New() {
  Clear();
  TxdDeclaration* declaration = CreateNode<TxdDeclaration>();
  FRootNodes.Add(declaration);
  declaration->SetAttributeValueByName("version", "1.0");
  declaration->SetAttributeValueByName("encoding", "UTF-8");
  FRootNodes.Add(CreateNode<TxdElement>());
  FSourceEncoding = seUTF8;
  FSourceCodePage = 65001;
}

void TSimpleXml::LoadFromFile(const std::string& fileName) {
  TxdFileStream stream(fileName, TxdFileStream::fmOpenRead);
  LoadFromStream(stream, fileName);
}

void TSimpleXml::ReadFromString(std::string_view utf8) {
  TxdStringStream stream(utf8);
  LoadFromStream(stream);
}

void TSimpleXml::LoadFromURL(const std::string& url) {
  // Reports the message and then throws, so the code after a call to it runs only on success.
  auto fail = [&](const std::string& message) {
    DebugOut(this, wsFail, message);
    throw ESimpleXmlError(message);
  };
  std::unique_ptr<TFileDownloader> downloader;
  try {
    downloader = std::make_unique<TFileDownloader>();
  } catch (const Exception&) {
    fail("Unable to initialize WinInet");
  }
  // The body goes to a temporary file that only this load reads; it goes
  // when the load is over, whatever its outcome.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  if (ec) folder = "/tmp";
  std::random_device random;
  const std::filesystem::path file =
      folder / ("simplexml-" + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".xml");
  // Declared before the download, so a partly written file goes too, and before the stream, so the
  // stream is destroyed first. The error code overload keeps the destructor from throwing when the
  // file cannot be removed.
  struct TRemove {
    std::filesystem::path Path;
    ~TRemove() {
      std::error_code ignored;
      std::filesystem::remove(Path, ignored);
    }
  } remove{file};
  try {
    downloader->Download(url, file.string());
  } catch (const Exception& e) {
    fail("Cannot open URL " + url + ": " + e.Message());
  }
  TxdFileStream stream(file.string(), TxdFileStream::fmOpenRead);
  LoadFromStream(stream, url);
}

// ---------------------------------------------------------------------------
// Copies

void TXmlNode::CopyFrom(const TXmlNode& node) { FSourcePosition = node.FSourcePosition; }

// Replaces this node's content with that of a node of the same kind. The source may belong to
// another document, since sub-nodes are created anew in this node's own document.
void TXmlNode::Assign(const TXmlNode& source) {
  if (&source == this) return;
  if (source.NodeKind() != NodeKind())
    throw ESimpleXmlError("cannot assign " + std::string(source.NodeKindName()) + " to " +
                          std::string(NodeKindName()));
  CopyFrom(source);
}

void TxdCharData::CopyFrom(const TXmlNode& node) {
  TXmlNode::CopyFrom(node);
  if (const auto* data = dynamic_cast<const TxdCharData*>(&node)) SetRawValue(std::string(data->RawValue()));
}

void TxdQuotedText::CopyFrom(const TXmlNode& node) {
  TxdCharData::CopyFrom(node);
  if (const auto* quoted = dynamic_cast<const TxdQuotedText*>(&node)) FQuoteChar = quoted->FQuoteChar;
}

void TxdAttribute::CopyFrom(const TXmlNode& node) {
  TXmlNode::CopyFrom(node);
  const auto* attribute = dynamic_cast<const TxdAttribute*>(&node);
  if (!attribute) return;
  SetName(std::string(attribute->Name()));
  FValueNode.CopyFrom(attribute->FValueNode);
}

void TxdContainerNode::CopyFrom(const TXmlNode& node) {
  TXmlNode::CopyFrom(node);
  // The copies are made before this node's own sub-nodes go, so a node may
  // take a copy of one of its own descendants.
  std::vector<TXmlNode*> copies;
  // With the space reserved, push_back cannot fail and lose a copy just made. Each copy is listed
  // before its own CopyFrom runs, so the handler also frees one that failed halfway.
  copies.reserve(static_cast<size_t>(node.NodeCount()));
  try {
    for (int i = 0; i < node.NodeCount(); ++i) {
      const TXmlNode* sub = node.GetNodes(i);
      TXmlNode* copy = FDocument()->CreateNodeOfKind(sub->NodeKind());
      if (!copy) continue;
      copies.push_back(copy);
      copy->CopyFrom(*sub);
    }
  } catch (...) {
    for (TXmlNode* copy : copies) TxdNodeList::FreeNode(copy);
    throw;
  }
  // Both numbers are read before ClearSubNodes, because node may lie below this one and be
  // destroyed by it; node must not be used after that call.
  const auto* container = dynamic_cast<const TxdContainerNode*>(&node);
  const int leading = container ? container->FLeadingNodeCount : 0;
  const int valueIndex = container ? container->FValueNodeIndex : -1;
  ClearSubNodes();
  // FSubNodes.Add keeps the source order: AddSubNode would move whitespace that stands between
  // child elements up into the leading block.
  for (TXmlNode* copy : copies) {
    FSubNodes.Add(copy);
    copy->FParent = this;
  }
  FLeadingNodeCount = std::min(leading, FSubNodes.Count());
  FValueNodeIndex = valueIndex < FSubNodes.Count() ? valueIndex : -1;
  Changed();
}

void TxdElement::CopyFrom(const TXmlNode& node) {
  // Name and style are taken first, since the inherited copy may destroy node when it is a
  // descendant of this element.
  const std::string name(node.Name());
  const auto* element = dynamic_cast<const TxdElement*>(&node);
  const uint8_t closing = element ? element->FClosingStyle : FClosingStyle;
  TxdContainerNode::CopyFrom(node);
  SetName(name);
  FClosingStyle = closing;
}

void TxdDocType::CopyFrom(const TXmlNode& node) {
  const auto* docType = dynamic_cast<const TxdDocType*>(&node);
  // These three are members outside the sub-node list, so the inherited copy would miss them; they
  // come first because that copy may destroy node.
  if (docType) {
    FExternalKind.CopyFrom(docType->FExternalKind);
    FSystemLiteral.CopyFrom(docType->FSystemLiteral);
    FPublicLiteral.CopyFrom(docType->FPublicLiteral);
  }
  TxdElement::CopyFrom(node);
}

// ---------------------------------------------------------------------------
// Typed values

namespace {

// Cuts blanks and control characters at both ends. The result is a view into text and lives no
// longer than text does.
std::string_view Trimmed(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= 0x20) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= 0x20) --b;
  return text.substr(a, b - a);
}

// Besides the two words an integer is accepted: 0 is false and any other true, so " 2 " gives
// true.
bool TryTextToBool(std::string_view text, bool& value) {
  text = Trimmed(text);
  if (SameText(text, "true")) {
    value = true;
    return true;
  }
  if (SameText(text, "false")) {
    value = false;
    return true;
  }
  int64_t number = 0;
  if (!TryStrToInt64(text, number)) return false;
  value = number != 0;
  return true;
}

bool TextToBool(std::string_view text) {
  bool value = false;
  if (!TryTextToBool(text, value)) throw EConvertError("'" + std::string(text) + "' is not a valid boolean value");
  return value;
}

// With commaToo a comma counts as the decimal sign, but only if there is no point: "1,5" is read
// as 1.5, while "1,234.5" keeps its comma.
bool TryTextToFloat(std::string_view text, double& value, bool commaToo) {
  std::string t(Trimmed(text));
  if (commaToo && t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
  return TryStrToFloat(t, value);
}

// Writes the given number of significant digits, in general notation or, without exponent, in
// fixed notation. to_chars ignores the locale, so the decimal sign is a point everywhere. Zero,
// infinities and not-a-number never reach the fixed branch, where log10 would give no usable
// magnitude.
std::string FloatText(double value, int digits, bool exponent) {
  if (digits < 1 || digits > 9) throw ESimpleXmlError("significant digits out of range");
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char buf[400];
  std::to_chars_result r{};
  if (exponent || value == 0) {
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
    std::string text(buf, static_cast<size_t>(r.ptr - buf));
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
  } else {
    // Fixed notation with the significant digits asked for.
    const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    // For 1234.5678 and 6 digits, magnitude is 3 and decimals 6 - 1 - 3 = 2, giving 1234.57; for
    // 0.00012345 and 3 digits, magnitude is -4 and decimals 6, giving 0.000123. Integer digits are
    // never cut: 1234567 with 6 digits stays as it is.
    const int decimals = std::max(0, digits - 1 - magnitude);
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    if (s.find('.') != std::string_view::npos) {
      while (!s.empty() && s.back() == '0') s.remove_suffix(1);
      if (!s.empty() && s.back() == '.') s.remove_suffix(1);
    }
    return std::string(s);
  }
}

// Offset of the local time zone from UTC, in minutes, at a UTC instant.
int LocalOffsetAtUtc(TxdDateTime utc) {
  // Day 25569 is the start of Unix time in this day count, and the added half rounds to the
  // nearest second: 25570.5 gives 1.5 * 86400 = 129600.
  const double seconds = std::floor((utc - 25569.0) * 86400.0 + 0.5);
  // Negated so that NaN also ends here; the limit keeps the cast to time_t in range.
  if (!(std::fabs(seconds) < 1e15)) return 0;
  const time_t t = static_cast<time_t>(seconds);
  struct tm local {};
  if (!localtime_r(&t, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

// Offset of the local time zone from UTC, in minutes, at a local wall time.
int LocalOffsetAtLocal(TxdDateTime local) {
  // The offset at the instant that is the wall time read as UTC, corrected
  // once: right except within an hour of a change of offset.
  const int first = LocalOffsetAtUtc(local);
  // In a zone two hours ahead, 12:00 gives first = 120, and the offset is looked up again at 10:00
  // UTC, the real instant.
  return LocalOffsetAtUtc(local - first / 1440.0);
}

TxdDateTime PlusMinutes(TxdDateTime value, int minutes) {
  TDateTimeParts p = DecodeDateTime(value);
  TxdDateTime linear = EncodeDate(p.Year, p.Month, p.Day) +
                       (p.Hour * 3600000.0 + p.Minute * 60000.0 + p.Second * 1000.0 + p.MilliSecond) / 86400000.0;
  linear += minutes / 1440.0;
  return linear;
}

// Reads exactly count digits and moves i past them. ok is only ever set to false, so a caller can
// chain several calls and test it once; after a failure the returned 0 has no meaning.
int Digits(std::string_view s, size_t& i, size_t count, bool& ok) {
  int value = 0;
  for (size_t k = 0; k < count; ++k, ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

// "yyyy-mm-dd", "hh:nn:ss[.zzz]" or both joined by "T" (or a blank), each
// time optionally followed by "Z" or "+hh:mm" / "-hh:mm" (also "+hhmm").
bool TryTextToDateTime(std::string_view text, bool localZone, TxdDateTime& value) {
  // value is written only once the whole text has been accepted, so on failure the caller's
  // default stays in it.
  std::string_view s = Trimmed(text);
  size_t i = 0;
  bool ok = true;
  TxdDateTime date = 0, time = 0;
  bool hasDate = false, hasTime = false;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    const int y = Digits(s, i, 4, ok);
    ++i;
    const int m = Digits(s, i, 2, ok);
    ++i;
    const int d = Digits(s, i, 2, ok);
    if (!ok || !TryEncodeDate(y, m, d, date)) return false;
    hasDate = true;
    if (i < s.size() && (s[i] == 'T' || s[i] == 't' || s[i] == ' ')) ++i;
  }
  int offset = 0;
  bool hasZone = false;
  if (i < s.size()) {
    const int h = Digits(s, i, 2, ok);
    if (!ok || i >= s.size() || s[i] != ':') return false;
    ++i;
    const int n = Digits(s, i, 2, ok);
    int sec = 0, ms = 0;
    if (ok && i < s.size() && s[i] == ':') {
      ++i;
      sec = Digits(s, i, 2, ok);
      if (ok && i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        int scale = 100;
        if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          // The first digit counts 100 ms, the next 10, the third 1; after that scale is 0 and
          // further digits are read but dropped: ".1234" gives 100 + 20 + 3 = 123.
          ms += (s[i] - '0') * scale;
          scale /= 10;
          ++i;
        }
      }
    }
    if (!ok || !TryEncodeTime(h, n, sec, ms, time)) return false;
    hasTime = true;
    if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
      hasZone = true;
      ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      const int sign = s[i] == '-' ? -1 : 1;
      ++i;
      const int oh = Digits(s, i, 2, ok);
      if (i < s.size() && s[i] == ':') ++i;
      const int om = Digits(s, i, 2, ok);
      if (!ok || oh > 23 || om > 59) return false;
      offset = sign * (oh * 60 + om);
      hasZone = true;
    }
    if (i != s.size()) return false;
  }
  if (!hasDate && !hasTime) return false;
  // Before day 0 the time counts away from the date: day -2 at 06:00 is -2.25, not -1.75.
  value = date >= 0 ? date + time : date - time;
  // A zone on a time without a date is read but not applied. 2024-05-01T12:00+02:00 has offset 120
  // and becomes 10:00 UTC; with localZone the local offset at that instant is then added. A text
  // without a zone is taken as it stands.
  if (hasZone && hasDate) {
    // To UTC, then to local time when the document works in local time.
    value = PlusMinutes(value, -offset);
    if (localZone) value = PlusMinutes(value, LocalOffsetAtUtc(value));
  }
  return true;
}

TxdDateTime TextToDateTime(std::string_view text, bool localZone) {
  TxdDateTime value = 0;
  if (!TryTextToDateTime(text, localZone, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  return value;
}

// A zone is written only when date and time are both asked for: "Z" or, with localZone, the offset
// at that wall time. Milliseconds appear only when they are not 0, as in 08:30:00.250.
std::string DateTimeText(TxdDateTime value, bool withDate, bool withTime, bool localZone) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string text;
  if (withDate) text = Format("%.4d-%.2d-%.2d", p.Year, p.Month, p.Day);
  if (withDate && withTime) text += "T";
  if (withTime) {
    text += Format("%.2d:%.2d:%.2d", p.Hour, p.Minute, p.Second);
    if (p.MilliSecond) text += Format(".%.3d", p.MilliSecond);
    if (withDate) {
      if (localZone) {
        const int offset = LocalOffsetAtLocal(value);
        // The sign is written apart from the hours because an offset of -30 minutes has 0 hours
        // and would lose it; this way it reads -00:30.
        text += Format("%s%.2d:%.2d", offset < 0 ? "-" : "+", std::abs(offset) / 60, std::abs(offset) % 60);
      } else {
        text += "Z";
      }
    }
  }
  return text;
}

// digits is kept within 1 to 8: 255 with 8 digits gives $000000FF.
std::string HexText(uint32_t value, int digits) {
  return Format("$%.*X", std::clamp(digits, 1, 8), value);
}

int64_t TextToInt64(std::string_view text) { return StrToInt64(Trimmed(text)); }

}  // namespace

bool TXmlNode::GetValueAsBool() const { return TextToBool(Value()); }

// Text that cannot be read gives def, where GetValueAsBool throws.
bool TXmlNode::GetValueAsBoolDef(bool def) const {
  bool value = def;
  return TryTextToBool(Value(), value) ? value : def;
}

// The string returned by Value() lives until the end of the whole expression, so the view from
// Trimmed is still valid inside StrToFloat. Keeping that view in a variable first would leave it
// dangling.
double TXmlNode::GetValueAsFloat() const { return StrToFloat(Trimmed(Value())); }

double TXmlNode::GetValueAsFloatDef(double def) const {
  double value = def;
  return TryTextToFloat(Value(), value, true) ? value : def;
}

TxdDateTime TXmlNode::GetValueAsDateTime() const { return TextToDateTime(Value(), FDocument()->FLocalTimeZone); }

TxdDateTime TXmlNode::GetValueAsDateTimeDef(TxdDateTime def) const {
  TxdDateTime value = def;
  return TryTextToDateTime(Value(), FDocument()->FLocalTimeZone, value) ? value : def;
}

int32_t TXmlNode::GetValueAsInteger() const { return StrToInt(Trimmed(Value())); }

int32_t TXmlNode::GetValueAsIntegerDef(int32_t def) const {
  int32_t value = def;
  return TryStrToInt(Trimmed(Value()), value) ? value : def;
}

int64_t TXmlNode::GetValueAsInt64() const { return TextToInt64(Value()); }

int64_t TXmlNode::GetValueAsInt64Def(int64_t def) const {
  int64_t value = def;
  return TryStrToInt64(Trimmed(Value()), value) ? value : def;
}

void TXmlNode::SetValueAsBool(bool value) { SetValue(value ? "true" : "false"); }

void TXmlNode::SetValueAsFloat(double value) {
  SetValue(FloatText(value, FDocument()->FFloatDigits, FDocument()->FFloatExponent));
}

void TXmlNode::SetValueAsDate(TxdDateTime value) { SetValue(DateTimeText(value, true, false, false)); }

void TXmlNode::SetValueAsTime(TxdDateTime value) { SetValue(DateTimeText(value, false, true, false)); }

void TXmlNode::SetValueAsDateTime(TxdDateTime value) {
  SetValue(DateTimeText(value, true, true, FDocument()->FLocalTimeZone));
}

void TXmlNode::SetValueAsInteger(int32_t value) { SetValue(IntToStr(value)); }

void TXmlNode::SetValueAsInt64(int64_t value) { SetValue(IntToStr(value)); }

// Attribute readers

bool TXmlNode::ReadAttributeBool(std::string_view name, bool def) const {
  // A missing attribute and one whose text cannot be read both give def, here and in the number
  // and date readers below. The string readers return whatever text is there, the empty text
  // included.
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->GetValueAsBoolDef(def) : def;
}

int32_t TXmlNode::ReadAttributeInteger(std::string_view name, int32_t def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->GetValueAsIntegerDef(def) : def;
}

int64_t TXmlNode::ReadAttributeInt64(std::string_view name, int64_t def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->GetValueAsInt64Def(def) : def;
}

double TXmlNode::ReadAttributeFloat(std::string_view name, double def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->GetValueAsFloatDef(def) : def;
}

std::string TXmlNode::ReadAttributeString(std::string_view name, std::string_view def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->Value() : std::string(def);
}

std::u16string TXmlNode::ReadAttributeUnicodeString(std::string_view name, std::u16string_view def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->ValueWide() : std::u16string(def);
}

std::string TXmlNode::ReadAttributeAnsiString(std::string_view name, std::string_view def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? Utf8ToAnsi(a->Value()) : std::string(def);
}

TxdDateTime TXmlNode::ReadAttributeDateTime(std::string_view name, TxdDateTime def) const {
  const TXmlNode* a = GetAttributeByName(name);
  return a ? a->GetValueAsDateTimeDef(def) : def;
}

// Sub-node readers

bool TXmlNode::ReadBool(std::string_view name, bool def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->GetValueAsBoolDef(def) : def;
}

// A field that is missing or unreadable keeps the value already in pen, so the caller fills pen
// with defaults first. Without a node of this name pen is not touched.
void TXmlNode::ReadPen(std::string_view name, TxdPen& pen) const {
  const TXmlNode* n = SubNodeByName(name);
  if (!n) return;
  pen.Color = n->ReadColor("Color", pen.Color);
  pen.Mode = n->ReadInteger("Mode", pen.Mode);
  pen.Style = n->ReadInteger("Style", pen.Style);
  pen.Width = n->ReadInteger("Width", pen.Width);
}

void TXmlNode::ReadBrush(std::string_view name, TxdBrush& brush) const {
  const TXmlNode* n = SubNodeByName(name);
  if (!n) return;
  brush.Color = n->ReadColor("Color", brush.Color);
  brush.Style = n->ReadInteger("Style", brush.Style);
}

int32_t TXmlNode::ReadColor(std::string_view name, int32_t def) const {
  const TXmlNode* n = SubNodeByName(name);
  if (!n) return def;
  int64_t value = 0;
  // Both the signed and the unsigned 32-bit form are accepted: -1 and 4294967295 give the same
  // color, as the casts keep the low 32 bits. Numbers beyond these ranges give def instead of
  // being cut off.
  if (!TryStrToInt64(Trimmed(n->Value()), value) || value < INT32_MIN || value > UINT32_MAX) return def;
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

TxdDateTime TXmlNode::ReadDateTime(std::string_view name, TxdDateTime def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->GetValueAsDateTimeDef(def) : def;
}

double TXmlNode::ReadFloat(std::string_view name, double def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->GetValueAsFloatDef(def) : def;
}

int32_t TXmlNode::ReadInteger(std::string_view name, int32_t def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->GetValueAsIntegerDef(def) : def;
}

int64_t TXmlNode::ReadInt64(std::string_view name, int64_t def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->GetValueAsInt64Def(def) : def;
}

std::string TXmlNode::ReadString(std::string_view name, std::string_view def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->Value() : std::string(def);
}

std::u16string TXmlNode::ReadUnicodeString(std::string_view name, std::u16string_view def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? n->ValueWide() : std::u16string(def);
}

std::string TXmlNode::ReadAnsiString(std::string_view name, std::string_view def) const {
  const TXmlNode* n = SubNodeByName(name);
  return n ? Utf8ToAnsi(n->Value()) : std::string(def);
}

// Attribute writers

void TXmlNode::WriteAttributeInteger(std::string_view name, int32_t value, int32_t def) {
  // A value equal to def is left out unless FWriteDefaults is set, as in the writers below.
  // Whoever reads the text back must then pass the same def, or a left-out value comes back
  // changed.
  if (value != def || FDocument()->FWriteDefaults) SetAttributeValueByName(name, IntToStr(value));
}

void TXmlNode::WriteAttributeInt64(std::string_view name, int64_t value, int64_t def) {
  if (value != def || FDocument()->FWriteDefaults) SetAttributeValueByName(name, IntToStr(value));
}

void TXmlNode::WriteAttributeFloat(std::string_view name, double value, double def) {
  if (value != def || FDocument()->FWriteDefaults)
    SetAttributeValueByName(name, FloatText(value, FDocument()->FFloatDigits, FDocument()->FFloatExponent));
}

void TXmlNode::WriteAttributeString(std::string_view name, std::string_view value, std::string_view def) {
  if (value != def || FDocument()->FWriteDefaults) SetAttributeValueByName(name, value);
}

void TXmlNode::WriteAttributeUnicodeString(std::string_view name, std::u16string_view value,
                                           std::u16string_view def) {
  if (value != def || FDocument()->FWriteDefaults) SetAttributeValueByName(name, XdUtf16ToUtf8(value));
}

void TXmlNode::WriteAttributeAnsiString(std::string_view name, std::string_view value, std::string_view def) {
  if (value != def || FDocument()->FWriteDefaults) SetAttributeValueByName(name, AnsiToUtf8(value));
}

void TXmlNode::WriteAttributeDateTime(std::string_view name, TxdDateTime value, TxdDateTime def) {
  if (value != def || FDocument()->FWriteDefaults)
    SetAttributeValueByName(name, DateTimeText(value, true, true, FDocument()->FLocalTimeZone));
}

void TXmlNode::WriteAttributeBool(std::string_view name, bool value, bool def) {
  if (value != def || FDocument()->FWriteDefaults) SetAttributeValueByName(name, value ? "true" : "false");
}

// Sub-node writers

void TXmlNode::WriteBool(std::string_view name, bool value, bool def) {
  // NodeFindOrCreate runs only after the test, so a default that is left out creates no empty
  // sub-node.
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValueAsBool(value);
}

void TXmlNode::WritePen(std::string_view name, const TxdPen& pen) {
  // The node is created even when all its fields equal the defaults and are left out. The defaults
  // are those of a freshly built TxdPen, while ReadPen falls back on what the caller's pen holds.
  TXmlNode* n = NodeFindOrCreate(name);
  const TxdPen def;
  n->WriteColor("Color", pen.Color, def.Color);
  n->WriteInteger("Mode", pen.Mode, def.Mode);
  n->WriteInteger("Style", pen.Style, def.Style);
  n->WriteInteger("Width", pen.Width, def.Width);
}

void TXmlNode::WriteBrush(std::string_view name, const TxdBrush& brush) {
  TXmlNode* n = NodeFindOrCreate(name);
  const TxdBrush def;
  n->WriteColor("Color", brush.Color, def.Color);
  n->WriteInteger("Style", brush.Style, def.Style);
}

void TXmlNode::WriteColor(std::string_view name, int32_t value, int32_t def) {
  WriteHex(name, static_cast<uint32_t>(value), 8, static_cast<uint32_t>(def));
}

void TXmlNode::WriteDateTime(std::string_view name, TxdDateTime value, TxdDateTime def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValueAsDateTime(value);
}

void TXmlNode::WriteFloat(std::string_view name, double value, double def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValueAsFloat(value);
}

void TXmlNode::WriteHex(std::string_view name, uint32_t value, int digits, uint32_t def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValue(HexText(value, digits));
}

void TXmlNode::WriteInteger(std::string_view name, int32_t value, int32_t def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValueAsInteger(value);
}

void TXmlNode::WriteInt64(std::string_view name, int64_t value, int64_t def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValueAsInt64(value);
}

void TXmlNode::WriteString(std::string_view name, std::string_view value, std::string_view def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValue(value);
}

void TXmlNode::WriteUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValue(XdUtf16ToUtf8(value));
}

void TXmlNode::WriteAnsiString(std::string_view name, std::string_view value, std::string_view def) {
  if (value != def || FDocument()->FWriteDefaults) NodeFindOrCreate(name)->SetValue(AnsiToUtf8(value));
}

// ---------------------------------------------------------------------------
// Binary values

namespace {
// The Base64 characters of a value, blanks and line breaks left out.
std::string Base64Chars(std::string_view text) {
  std::string chars;
  chars.reserve(text.size());
  for (char c : text)
    if (static_cast<unsigned char>(c) > 0x20) chars.push_back(c);
  return chars;
}
}  // namespace

// Finds the decoded length without decoding: four characters stand for three bytes, less one for
// each closing =, so "TWE=" gives 3 - 1 = 2. An empty value gives 0; a character count that is no
// multiple of 4, a foreign character or a misplaced = throws.
int64_t TXmlNode::BufferLength() const {
  const std::string chars = Base64Chars(Value());
  if (chars.size() % 4 != 0) throw EXmlStreamError("error while calculating streamlength");
  for (size_t i = 0; i < chars.size(); ++i) {
    const char c = chars[i];
    const bool digit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                       c == '/';
    const bool pad = c == '=' && i + 2 >= chars.size() && (i + 1 == chars.size() || chars[i + 1] == '=');
    if (!digit && !pad) throw EXmlStreamError("error while calculating streamlength");
  }
  int64_t length = static_cast<int64_t>(chars.size() / 4 * 3);
  if (!chars.empty() && chars.back() == '=') --length;
  if (chars.size() >= 2 && chars[chars.size() - 2] == '=') --length;
  return length;
}

// buffer must have room for count bytes. Data beyond count is ignored, shorter data throws before
// buffer is written, and a count of 0 or less leaves it untouched.
void TXmlNode::BufferRead(void* buffer, int64_t count) const {
  if (count <= 0) return;
  std::string bytes;
  try {
    bytes = Base64Decode(Base64Chars(Value()));
  } catch (const Exception&) {
    throw EXmlStreamError("missing data in binary stream");
  }
  if (static_cast<int64_t>(bytes.size()) < count) throw EXmlStreamError("missing data in binary stream");
  std::memcpy(buffer, bytes.data(), static_cast<size_t>(count));
}

// Two hexadecimal digits make a byte, so "1F" gives 1 * 16 + 15 = 31; blanks may stand between
// digits. Only the first count * 2 digits are looked at. A wrong one throws with the bytes before
// it already in buffer.
void TXmlNode::HexBufferRead(void* buffer, int64_t count) const {
  if (count <= 0) return;
  const std::string chars = Base64Chars(Value());
  if (static_cast<int64_t>(chars.size()) < count * 2) throw EXmlStreamError("missing data in binary stream");
  auto digit = [&](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw EConvertError("'" + std::string(1, c) + "' is not a valid hexadecimal digit");
  };
  auto* out = static_cast<unsigned char*>(buffer);
  for (int64_t i = 0; i < count; ++i)
    out[i] = static_cast<unsigned char>(digit(chars[size_t(2 * i)]) * 16 + digit(chars[size_t(2 * i + 1)]));
}

// Stores the bytes as Base64 in lines of 76 characters: 60 bytes give 80 characters, so one line
// of 76 and one of 4. Base64Chars drops the line breaks again on reading. A count of 0 or less
// stores the empty value.
void TXmlNode::BufferWrite(const void* buffer, int64_t count) {
  const std::string encoded =
      count > 0 ? Base64Encode(std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(count)))
                : std::string();
  std::string text;
  for (size_t i = 0; i < encoded.size(); i += 76) {
    if (i) text += "\r\n";
    text.append(encoded, i, 76);
  }
  SetValue(text);
}
