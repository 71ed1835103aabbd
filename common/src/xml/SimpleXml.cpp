#include "SimpleXml.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <random>

#include "UxdXmlParser.h"
#include "core/UFileDownloader.h"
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
  if (FCapacity > 1) std::free(FStore.FHeap);
}

void TxdNodeList::Reserve(uint32_t capacity) {
  if (capacity <= FCapacity) return;
  uint32_t next = FCapacity <= 1 ? 4 : FCapacity * 2;
  while (next < capacity) next *= 2;
  auto** heap = static_cast<TXmlNode**>(std::malloc(sizeof(TXmlNode*) * next));
  if (!heap) throw std::bad_alloc();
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

bool IsLeadingKind(TXmlNodeKind kind) { return kind == xeAttribute || kind == xeWhiteSpace; }
}  // namespace

TXmlNode::TXmlNode(TSimpleXml* document)
    : TxdDebugPersistent(RequireDocument(document)) {}

void TXmlNode::SetName(std::string_view) { throw ESimpleXmlError("cannot set name on this type of element"); }

void TXmlNode::SetValue(std::string_view) { throw ESimpleXmlError("cannot set value on this type of element"); }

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

TXmlNode* TXmlNode::NodeFindOrCreate(std::string_view name) {
  if (TXmlNode* node = SubNodeByName(name)) return node;
  return NodeNew(name);
}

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
bool NameOrPathMatches(const TXmlNode* node, std::string_view name) {
  if (!name.empty() && name[0] == '/') return SameXmlName(node->FullPath(), name);
  return SameXmlName(node->Name(), name);
}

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

void TxdCharData::SetName(std::string_view name) {
  if (!name.empty()) DebugOut(this, wsHint, "cannot set name on this type of element");
}

void TxdCharData::SetValue(std::string_view value) { SetRawValue(EntityEncode(value)); }

// ---------------------------------------------------------------------------
// Attribute

TxdAttribute::TxdAttribute(TSimpleXml* document) : TXmlNode(document), FValueNode(document) {
  FValueNode.FParent = this;
}

// ---------------------------------------------------------------------------
// Containers

void TxdContainerNode::CountContainers() const {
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
  return FDocument()->FClosingStyle != 0 ? FDocument()->FClosingStyle : FClosingStyle;
}

void TxdElement::ValueInto(std::string& out) const {
  out.clear();
  TXmlNode* node = FSubNodes.GetItems(FValueNodeIndex);
  if (!node) return;
  node->ValueInto(out);
  if (!FDocument()->FKeepWhitespace) {
    const std::string_view trimmed = TrimControl(out);
    if (trimmed.size() != out.size()) {
      const size_t start = static_cast<size_t>(trimmed.data() - out.data());
      const size_t length = trimmed.size();
      out.erase(0, start);
      out.resize(length);
    }
  }
  if (!FDocument()->FRawLineEnds && FDocument()->FLineBreakStyle == 1 && out.find('\n') != std::string::npos)
    out = LfToCrLf(out, 1);
}

void TxdElement::SetValue(std::string_view value) {
  if (value.empty()) {
    if (FSubNodes.GetItems(FValueNodeIndex)) DeleteSubNode(FValueNodeIndex);
    FValueNodeIndex = -1;
    return;
  }
  const std::string text = FDocument()->FRawLineEnds ? std::string(value) : CrLfToLf(value);
  if (TXmlNode* node = FSubNodes.GetItems(FValueNodeIndex)) {
    node->SetValue(text);
    return;
  }
  TxdCharData* node = FDocument()->CreateNode<TxdCharData>();
  node->SetValue(text);
  InsertSubNode(FLeadingNodeCount, node);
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
  size = (size + cAlign - 1) & ~(cAlign - 1);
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
