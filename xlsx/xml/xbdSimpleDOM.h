#pragma once
// A small element tree for the parts the workbook model keeps whole (document
// properties, connections, pivot, query-table and VML parts). Built with the
// tolerant parse of the XML reader; like the reader it never expands an entity
// beyond the predefined ones and never fetches anything. Names are qualified
// names as the file writes them ("cp:coreProperties").
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "excel/model/UXlsxServices.h"

class TStream;

class TXbdSimpleDOMNode {
 public:
  explicit TXbdSimpleDOMNode(std::string_view qName, TXbdSimpleDOMNode* parent = nullptr)
      : FQName(qName), FParent(parent) {}
  ~TXbdSimpleDOMNode();
  TXbdSimpleDOMNode(const TXbdSimpleDOMNode&) = delete;
  TXbdSimpleDOMNode& operator=(const TXbdSimpleDOMNode&) = delete;

  const std::string& QName() const { return FQName; }
  // The part after the colon, or the whole name.
  std::string_view LocalName() const;
  TXbdSimpleDOMNode* Parent() const { return FParent; }

  // The element's text: what follows its start tag up to the next markup.
  const std::string& Text() const { return FText; }
  void SetText(std::string_view text) { FText = text; }

  int AttributeCount() const { return static_cast<int>(FAttributes.size()); }
  const std::string& AttributeName(int index) const { return FAttributes.at(static_cast<size_t>(index)).first; }
  const std::string& AttributeValue(int index) const { return FAttributes.at(static_cast<size_t>(index)).second; }
  // The value of the attribute of that qualified name, or nullptr.
  const std::string* Attribute(std::string_view name) const;
  // Sets the attribute, adding it at the end when it is new.
  void SetAttribute(std::string_view name, std::string_view value);

  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  // Raises "List index out of bounds (<index>)" outside 0 .. ChildCount - 1.
  TXbdSimpleDOMNode* Child(int index) const;
  TXbdSimpleDOMNode* AddChild(std::string_view qName);
  // Takes the child out of the tree; the caller owns it.
  std::unique_ptr<TXbdSimpleDOMNode> TakeChild(int index);
  // The first child of that qualified name, or nullptr.
  TXbdSimpleDOMNode* FindChild(std::string_view qName) const;
  // The element reached by qualified names joined by "/" ("x:ClientData/x:Row"),
  // the first child of each name at each step; nullptr when a step is missing.
  TXbdSimpleDOMNode* Find(std::string_view path) const;

 private:
  std::string FQName;
  TXbdSimpleDOMNode* FParent;
  std::string FText;
  std::vector<std::pair<std::string, std::string>> FAttributes;
  std::vector<std::unique_ptr<TXbdSimpleDOMNode>> FChildren;
};

class TXbdSimpleDOMImpl : public TXbdSimpleDOM {
 public:
  TXbdSimpleDOMImpl() = default;
  ~TXbdSimpleDOMImpl() override;

  void Clear() override;
  // Replaces the tree with the document in the stream (tolerant syntax);
  // errors of the XML reader pass through and leave the tree empty.
  void LoadFromStream(TStream& stream);
  void LoadFromText(std::string_view xml);

  // The document element, or nullptr for an empty tree.
  TXbdSimpleDOMNode* Root() const { return FRoot.get(); }
  // Replaces the tree with a new document element.
  TXbdSimpleDOMNode* NewRoot(std::string_view qName);
  // Replaces the tree with the element (taken out of another tree).
  void SetRoot(std::unique_ptr<TXbdSimpleDOMNode> root) { FRoot = std::move(root); }
  // Find from the document element: the path's first step names the root's
  // child ("dc:creator"); an empty path gives the root.
  TXbdSimpleDOMNode* Find(std::string_view path) const;

 private:
  std::unique_ptr<TXbdSimpleDOMNode> FRoot;
};
