/*
 * Carries a binding tree through an XML read. BeginElement asks the current object for the child
 * to go on with, and a stack of frames remembers where EndElement has to return to, so the two
 * must be called in pairs. Subtrees that no object takes are only counted in FSkipDepth until they
 * close. The conversions answer malformed text with a fixed value instead of an exception, and
 * XbdKeepAttributes and XbdWriteKeptAttributes carry attributes through a list of texts and back.
 */
#include "xbdRuntime.h"

#include <charconv>
#include <cmath>

#include "core/UException.h"

namespace {

// The markup-compatibility namespace (AlternateContent, Choice, Fallback).
constexpr std::string_view kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsLower(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (LowerAscii(text[i]) != lower[i]) return false;
  return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TXBDBase

TXBDBase* TXBDBase::HandleElement(TXBDReader&) { return nullptr; }

void TXBDBase::HandleAttributes(TXbdXMLAttributeList&) {}

void TXBDBase::UnknownAttribute(const TXbdXMLAttributeList& attributes, int index) {
  const std::string_view name = attributes.GetWrittenName(index);
  if (name == "xmlns" || name.substr(0, 6) == "xmlns:") return;
  FDoc->Errors().Error(TXbdPErrors::xekUnknownAttribute, name, 0);
}

// ---------------------------------------------------------------- TXBDBaseObjectList

TXBDBase* TXBDBaseObjectList::AddItem(std::unique_ptr<TXBDBase> item) {
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

TXBDBase* TXBDBaseObjectList::ItemAt(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[static_cast<size_t>(index)].get();
}

void TXBDBaseObjectList::Delete(int index) {
  // Called for its range check alone: it throws before erase could be given an iterator outside
  // the vector.
  ItemAt(index);
  FItems.erase(FItems.begin() + index);
}

// ---------------------------------------------------------------- TXBDReader

TXBDReader::TXBDReader(TXbdPErrors* errors, TXBDBase* root) : FErrors(errors), FCurrent(root) {
  FStack.reserve(64);
  // AlternateContent, Choice and Fallback arrive without prefix.
  AddOwnNamespace(kMarkupCompatibility);
}

void TXBDReader::BeginElement() {
  // Inside a skipped subtree only the depth matters. For an untaken a that holds one b, the count
  // goes 1, 2, 1, 0, and reading resumes after the end of a.
  if (FSkipDepth > 0) {
    ++FSkipDepth;
    return;
  }
  const TFrameKind around = FStack.empty() ? TFrameKind::Element : FStack.back().Kind;
  if (around == TFrameKind::AlternateContent) {
    // Inside AlternateContent only the Fallback is read, in place of the
    // AlternateContent itself; Choice and anything else are skipped.
    if (IsMarkupCompatibility("Fallback")) {
      // The frame keeps FCurrent as it is, so children of the Fallback are offered to the object
      // that surrounds the AlternateContent.
      FStack.push_back({FCurrent, TFrameKind::Fallback});
    } else {
      FSkipDepth = 1;
    }
    return;
  }
  if (IsMarkupCompatibility("AlternateContent")) {
    FStack.push_back({FCurrent, TFrameKind::AlternateContent});
    return;
  }
  TXBDBase* next = FCurrent->HandleElement(*this);
  if (next == nullptr) {
    FSkipDepth = 1;
    return;
  }
  // The parent has to be stored before FCurrent moves on, since EndElement restores it from this
  // frame. The attributes follow the move, so the new object receives its own.
  FStack.push_back({FCurrent, TFrameKind::Element});
  FCurrent = next;
  TXbdXMLAttributeList& attributes = Attributes();
  if (attributes.Count() > 0) FCurrent->HandleAttributes(attributes);
}

void TXBDReader::EndElement() {
  // FCurrent did not change when the skip began, so it is still the parent of the skipped element.
  // It therefore hears ChildEnded for text children and unknown elements too.
  if (FSkipDepth > 0) {
    // A skipped element inside AlternateContent ends without telling anyone.
    if (--FSkipDepth == 0 && (FStack.empty() || FStack.back().Kind != TFrameKind::AlternateContent))
      FCurrent->ChildEnded();
    return;
  }
  if (FStack.empty()) throw Exception("Syntax error in XML: unexpected end tag");
  const TFrame frame = FStack.back();
  FStack.pop_back();
  FCurrent = frame.Parent;
  // AlternateContent and Fallback frames were never handed to the object as children, so their end
  // is not reported to it.
  if (frame.Kind == TFrameKind::Element) FCurrent->ChildEnded();
}

TXBDBase* TXBDReader::UnknownElement() {
  FErrors->Error(TXbdPErrors::xekUnknownElement, WrittenQName(), 0);
  return nullptr;
}

// ---------------------------------------------------------------- conversions

int32_t XbdToInt(std::string_view text) {
  // from_chars accepts a leading minus but no plus, so the plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  // The whole text must be consumed: "12a" gives 0, and so does "2147483648", which is one above
  // the 32-bit range.
  if (ec != std::errc() || ptr != end || text.empty()) return 0;
  return value;
}

int32_t XbdToHex(std::string_view text) {
  if (text.empty() || text.size() > 8) return 0;
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  if (ec != std::errc() || ptr != end) return 0;
  // The bits are kept and the sign may change: "FFFF0000" comes back as -65536.
  return static_cast<int32_t>(value);
}

double XbdToFloat(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  double value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars also reads "inf" and "nan" as valid numbers; the isfinite test turns them into 0.
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return 0;
  return value;
}

uint8_t XbdToBool(std::string_view text) {
  return EqualsLower(text, "true") || text == "1" || EqualsLower(text, "t") ? 1 : 0;
}

uint8_t XbdToBoolProperty(std::string_view text) {
  // Empty or unrecognized text counts as true here, whereas XbdToBool makes it false.
  return EqualsLower(text, "false") || text == "0" || EqualsLower(text, "f") ? 0 : 1;
}

bool XbdIsAnyPrefixId(std::string_view name) { return StripPrefix(name) == "id"; }

void XbdSetList(TXbdTextList& list, std::string_view text) {
  list.Clear();
  while (!text.empty()) {
    // Each blank ends one entry, so "a  b" with two blanks gives "a", "" and "b", while a single
    // trailing blank adds nothing.
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
      list.Add(text);
      break;
    }
    list.Add(text.substr(0, blank));
    text.remove_prefix(blank + 1);
  }
}

int32_t TXBDBaseObjectList::CountAssigned() {
  int32_t sum = 0;
  for (const auto& item : FItems) sum += item->CountAssigned();
  FAssigned = sum > 0 ? 1 : 0;
  return sum;
}

void XbdWriteKeptAttributes(const TXbdTextList& list, TXbdWriteXML& writer) {
  for (int i = 0; i < list.Count(); ++i) {
    std::string_view item = list.GetItems(i);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const size_t eq = item.find("=\"");
    // The size test refuses a text such as a=" whose only quote would otherwise serve as both
    // opening and closing one, making the length below wrap around. Texts not of the name="value"
    // shape are written raw.
    if (eq == std::string::npos || item.size() < eq + 3 || item.back() != '"') {
      writer.AddRaw(item);
      writer.AddRaw(" ");
      continue;
    }
    // For r:id="rId1" the size is 11 and eq is 4, so the value starts at 6 and has 11 - 4 - 3 = 4
    // characters.
    writer.AddAttribute(item.substr(0, eq), item.substr(eq + 2, item.size() - eq - 3));
  }
}

void XbdKeepAttributes(TXbdTextList& list, TXBDReader& reader) {
  TXbdXMLAttributeList& a = reader.Attributes();
  std::string item;
  for (int i = 0; i < a.Count(); ++i) {
    item.assign(a.GetAttributes(i));
    item += "=\"";
    item += a.GetValues(i);
    item += '"';
    list.Add(item);
  }
}

uint8_t XbdEnumOrdinal(const std::string_view* names, size_t count, std::string_view text) {
  // The result is one byte, so a table may hold at most 256 names. A 0 can mean the first name or
  // no match.
  for (size_t i = 0; i < count; ++i)
    if (EqualsIgnoreCase(names[i], text)) return static_cast<uint8_t>(i);
  return 0;
}

// ---------------------------------------------------------------- TXbdEnumNames

namespace {
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
}  // namespace

void TXbdEnumNames::Add(std::string_view prefix, std::string_view value, int ordinal) {
  std::string name(prefix);
  name += value;
  // The index must be filled before name is moved into FNames. With "Bar" as 1 and then "BAR" as
  // 4, Find gives 1 while Count is 2.
  FIndex.emplace(UpperAscii(name), ordinal);  // the first entry of a name wins
  FNames.emplace_back(std::move(name), ordinal);
}

int TXbdEnumNames::Find(std::string_view text) const {
  auto it = FIndex.find(UpperAscii(text));
  return it == FIndex.end() ? 0 : it->second;
}
