#pragma once
// Runtime of the generated XML bindings: the base of every element type, the
// owning list of element objects, the reader that turns parser events into
// calls on the tree, and the small conversions the generated code uses.
//
// The generated classes (tools/xbdgen) talk to the XML reader only through
// TXBDReader and the Xbd* helpers below.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xbdPLists.h"
#include "xbdPUtils.h"
#include "xbdReadXML.h"
#include "xbdWriteXML.h"

class TStream;
class TXBDBase;
class TXBDReader;

// Lists of texts: list-typed attributes (blank-separated) and repeated text
// children.
using TXbdTextList = TStringXbdList;

// Base of every binding document: owns the error sink that receives the
// binding's complaints about unknown names.
class TXBDDocBase {
 public:
  TXBDDocBase() = default;
  virtual ~TXBDDocBase() = default;
  TXBDDocBase(const TXBDDocBase&) = delete;
  TXBDDocBase& operator=(const TXBDDocBase&) = delete;

  TXbdPErrors& Errors() { return FErrors; }

 protected:
  TXbdPErrors FErrors;
};

// Base of every element type and of the root object.
class TXBDBase {
 public:
  static constexpr uint8_t kPresent = 8;

  TXBDBase(TXBDDocBase* doc, int32_t childCount, int32_t attributeCount)
      : FDoc(doc), FChildCount(childCount), FAttrCount(attributeCount) {}
  virtual ~TXBDBase() = default;
  TXBDBase(const TXBDBase&) = delete;
  TXBDBase& operator=(const TXBDBase&) = delete;

  // The object that receives the child element that has just begun, or
  // nullptr when the child is read no further (a text child, an unknown
  // element, or any child of a type that declares none): the reader then
  // skips it with everything inside it.
  virtual TXBDBase* HandleElement(TXBDReader& reader);
  // Takes the attributes of the element that has just begun.
  virtual void HandleAttributes(TXbdXMLAttributeList& attributes);
  // One of this object's child elements has ended.
  virtual void ChildEnded() {}
  // The number of assigned members, for writing the tree back; the bindings
  // generated with a writer count, every other type counts itself as 1.
  virtual int32_t CountAssigned() { return 1; }
  // Back to the start values; the present flag cleared.
  virtual void Clear() { FFlags = 0; }

  // Whether the element occurred since the object was created or last reset.
  bool Present() const { return (FFlags & kPresent) != 0; }
  void SetPresent() { FFlags = kPresent; }
  TXBDDocBase* Document() const { return FDoc; }

  TXBDDocBase* FDoc;
  int32_t FChildCount;  // child elements the schema type declares
  int32_t FAttrCount;   // attributes the schema type declares
  uint8_t FFlags = 0;   // bit 3: present; bits 0 to 2 set by CountAssigned

 protected:
  // Reports attribute index of the list as unknown to this type ("Unknown
  // Attribute" with the name as written), except namespace declarations,
  // which every element may carry.
  void UnknownAttribute(const TXbdXMLAttributeList& attributes, int index);
};

// Owning list of element objects: removing, clearing or freeing the list frees
// its items. The generated list classes add typed Add and Items.
class TXBDBaseObjectList {
 public:
  explicit TXBDBaseObjectList(TXBDDocBase* doc) : FDoc(doc) {}
  TXBDBaseObjectList(const TXBDBaseObjectList&) = delete;
  TXBDBaseObjectList& operator=(const TXBDBaseObjectList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void Delete(int index);
  // The sum of the items' counts; marks the list assigned when above 0.
  int32_t CountAssigned();

  TXBDDocBase* FDoc;
  uint8_t FAssigned = 0;

 protected:
  TXBDBase* AddItem(std::unique_ptr<TXBDBase> item);
  // Raises "List index out of bounds (<index>)" outside 0 .. Count - 1.
  TXBDBase* ItemAt(int index) const;

 private:
  std::vector<std::unique_ptr<TXBDBase>> FItems;
};

// Turns the XML reader's events into calls on the tree: the current object
// receives each child element (HandleElement) and its attributes
// (HandleAttributes); an ended element makes its parent current again and
// tells it (ChildEnded). Elements that the tree does not take are skipped with
// everything inside them. A markup-compatibility AlternateContent is read
// through its Fallback, whose content counts as if it stood in its place.
class TXBDReader : public TXbdReadXML {
 public:
  TXBDReader(TXbdPErrors* errors, TXBDBase* root);

  void BeginElement() override;
  void EndElement() override;

  // The current element, for the generated dispatch.
  std::string_view ElementName() { return QName(); }
  int32_t ElementHash() { return QNameHash(); }
  bool ElementHasText() { return HasText(); }
  std::string_view ElementText() { return Text(); }
  // Moves the text into a text block member (see TXbdReadXML::TakeText).
  void TakeElementText(TTextBlock& text) { TakeText(text); }
  // Reports the current element as unknown ("Unknown Element") and returns
  // nullptr, so that it is skipped.
  TXBDBase* UnknownElement();

  TXBDBase* Current() const { return FCurrent; }
  // Open elements that the tree follows (skipped ones not counted).
  size_t Depth() const { return FStack.size(); }
  TXbdPErrors* Errors() const { return FErrors; }

 private:
  enum class TFrameKind : uint8_t { Element, AlternateContent, Fallback };
  struct TFrame {
    TXBDBase* Parent;
    TFrameKind Kind;
  };
  // Whether the current element is the markup-compatibility element of that
  // name (its namespace is one the reader reports without prefix).
  bool IsMarkupCompatibility(std::string_view localName) const { return QName() == localName; }

  TXbdPErrors* FErrors;
  TXBDBase* FCurrent;
  std::vector<TFrame> FStack;
  int64_t FSkipDepth = 0;
};

// Attribute access for the generated code.
inline int XbdAttrCount(const TXbdXMLAttributeList& a) { return a.Count(); }
inline std::string_view XbdAttrName(const TXbdXMLAttributeList& a, int i) { return a.GetAttributes(i); }
inline std::string_view XbdAttrValue(TXbdXMLAttributeList& a, int i) { return a.GetValues(i); }
inline int32_t XbdAttrHash(const TXbdXMLAttributeList& a, int i) { return a.GetHashA(i); }

// Conversions of attribute texts by kind; a text that does not convert gives 0.
// Decimal 32-bit integer.
int32_t XbdToInt(std::string_view text);
// Hexadecimal digits filling up to 32 bits (ARGB colours, password verifiers).
int32_t XbdToHex(std::string_view text);
// Decimal number with "." as the separator, whatever the process locale.
double XbdToFloat(std::string_view text);
// "true", "1", "t" (any letter case) give 1, everything else 0.
uint8_t XbdToBool(std::string_view text);
// The boolean property's val: "false", "0", "f" give 0, everything else 1.
uint8_t XbdToBoolProperty(std::string_view text);

// r:id written with any prefix, or none.
bool XbdIsAnyPrefixId(std::string_view name);
// Empties the list and refills it with the text split at single blanks.
void XbdSetList(TXbdTextList& list, std::string_view text);
inline void XbdListAdd(TXbdTextList& list, std::string_view text) { list.Add(text); }
inline void XbdListClear(TXbdTextList& list) { list.Clear(); }
// Appends every attribute of the element being started as name="value".
void XbdKeepAttributes(TXbdTextList& list, TXBDReader& reader);
// Adds kept name="value" texts as attributes of the next start tag, the
// values escaped again.
void XbdWriteKeptAttributes(const TXbdTextList& list, TXbdWriteXML& writer);

// The ordinal of text among names (ASCII letter case ignored), 0 when absent.
uint8_t XbdEnumOrdinal(const std::string_view* names, size_t count, std::string_view text);

// One binding unit's list of enumeration names: prefix + value with the
// value's ordinal, looked up without regard to letter case.
class TXbdEnumNames {
 public:
  void Add(std::string_view prefix, std::string_view value, int ordinal);
  int Count() const { return static_cast<int>(FNames.size()); }
  const std::string& Names(int index) const { return FNames.at(static_cast<size_t>(index)).first; }
  int Ordinals(int index) const { return FNames.at(static_cast<size_t>(index)).second; }
  // The ordinal of the first entry named text, letter case ignored; 0 when none.
  int Find(std::string_view text) const;

 private:
  std::vector<std::pair<std::string, int>> FNames;
  std::unordered_map<std::string, int> FIndex;  // upper-cased name -> ordinal
};
