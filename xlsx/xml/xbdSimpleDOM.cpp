/*
 * Holds an XML document as a tree of heap-allocated element nodes, where a parent owns its
 * children and a child points back to its parent without owning it. Loading runs the tolerant
 * reader over a builder, which turns start and end events into nodes and hands over the finished
 * root. Callers then reach elements by path or change the tree in place.
 */
#include "xbdSimpleDOM.h"

#include "core/UStream.h"
#include "xbdReadXML.h"

TXbdSimpleDOMNode::~TXbdSimpleDOMNode() {
  // Deep trees are taken apart without deep recursion.
  std::vector<std::unique_ptr<TXbdSimpleDOMNode>> pending = std::move(FChildren);
  while (!pending.empty()) {
    std::unique_ptr<TXbdSimpleDOMNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->FChildren) pending.push_back(std::move(child));
    // The moved-from entries are null pointers; left in place, the node's own destructor would
    // take one from its pending list and dereference it.
    node->FChildren.clear();
  }
}

std::string_view TXbdSimpleDOMNode::LocalName() const {
  const size_t colon = FQName.find(':');
  // For "cp:coreProperties" the colon is at 2 and the view starts at 3. It points into the node's
  // name and is valid no longer than the node.
  return colon == std::string::npos ? std::string_view(FQName) : std::string_view(FQName).substr(colon + 1);
}

const std::string* TXbdSimpleDOMNode::Attribute(std::string_view name) const {
  for (const auto& a : FAttributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

void TXbdSimpleDOMNode::SetAttribute(std::string_view name, std::string_view value) {
  for (auto& a : FAttributes)
    if (a.first == name) {
      a.second = value;
      return;
    }
  FAttributes.emplace_back(std::string(name), std::string(value));
}

TXbdSimpleDOMNode* TXbdSimpleDOMNode::Child(int index) const {
  if (index < 0 || index >= ChildCount()) throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FChildren[static_cast<size_t>(index)].get();
}

TXbdSimpleDOMNode* TXbdSimpleDOMNode::AddChild(std::string_view qName) {
  FChildren.push_back(std::make_unique<TXbdSimpleDOMNode>(qName, this));
  return FChildren.back().get();
}

std::unique_ptr<TXbdSimpleDOMNode> TXbdSimpleDOMNode::TakeChild(int index) {
  // Called for its range check alone, which raises before anything is moved.
  Child(index);
  std::unique_ptr<TXbdSimpleDOMNode> taken = std::move(FChildren[static_cast<size_t>(index)]);
  FChildren.erase(FChildren.begin() + index);
  taken->FParent = nullptr;
  return taken;
}

TXbdSimpleDOMNode* TXbdSimpleDOMNode::FindChild(std::string_view qName) const {
  for (const auto& child : FChildren)
    if (child->FQName == qName) return child.get();
  return nullptr;
}

TXbdSimpleDOMNode* TXbdSimpleDOMNode::Find(std::string_view path) const {
  const TXbdSimpleDOMNode* node = this;
  while (node && !path.empty()) {
    const size_t slash = path.find('/');
    // Without a slash the whole rest is one name. A trailing slash changes nothing, since "a/"
    // leaves an empty rest after "a".
    node = node->FindChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return const_cast<TXbdSimpleDOMNode*>(node);
}

namespace {

// Builds the tree from the reader's events.
class TSimpleDOMBuilder : public TXbdReadXML {
 public:
  std::unique_ptr<TXbdSimpleDOMNode> Root;

  void BeginElement() override {
    TXbdSimpleDOMNode* node;
    // Null before the first element and after the root's end. Once a second top-level element has
    // ended, the current node is the root, so a third takes the last branch and also becomes the
    // root's child.
    if (!FCurrent) {
      if (Root) {  // a second document element: kept below the first
        node = Root->AddChild(WrittenQName());
      } else {
        Root = std::make_unique<TXbdSimpleDOMNode>(WrittenQName());
        node = Root.get();
      }
    } else {
      node = FCurrent->AddChild(WrittenQName());
    }
    TXbdXMLAttributeList& a = Attributes();
    // A repeated attribute keeps its first place and takes the last value.
    for (int i = 0; i < a.Count(); ++i) node->SetAttribute(a.GetWrittenName(i), a.GetValues(i));
    if (HasText()) node->SetText(Text());
    FCurrent = node;
  }
  void EndElement() override {
    if (FCurrent) FCurrent = FCurrent->Parent();
  }

 private:
  TXbdSimpleDOMNode* FCurrent = nullptr;
};

}  // namespace

TXbdSimpleDOMImpl::~TXbdSimpleDOMImpl() = default;

void TXbdSimpleDOMImpl::Clear() { FRoot.reset(); }

void TXbdSimpleDOMImpl::LoadFromStream(TStream& stream) {
  FRoot.reset();
  TSimpleDOMBuilder builder;
  // The builder owns the partial tree, so a raise here discards it with the builder.
  builder.ParseLoose(stream);
  FRoot = std::move(builder.Root);
}

void TXbdSimpleDOMImpl::LoadFromText(std::string_view xml) {
  TMemoryViewStream stream(xml);
  LoadFromStream(stream);
}

TXbdSimpleDOMNode* TXbdSimpleDOMImpl::NewRoot(std::string_view qName) {
  FRoot = std::make_unique<TXbdSimpleDOMNode>(qName);
  return FRoot.get();
}

TXbdSimpleDOMNode* TXbdSimpleDOMImpl::Find(std::string_view path) const {
  return FRoot ? FRoot->Find(path) : nullptr;
}
