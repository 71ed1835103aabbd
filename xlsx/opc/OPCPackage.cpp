/*
 * Keeps an Open Packaging Conventions package as a tree of relationships over a zip archive.
 * Opening for reading takes in the content types and then follows the relationships parts from the
 * root, making one TOPCItem per relationship; when writing, the tree and the content types are
 * saved by Close. FState is 0 when closed, 1 when reading and 2 when writing. TOPC_XLSX finds
 * parts by relationship type and id and remembers the current workbook, sheet, drawing and table,
 * so a sheet must be opened before its drawings or tables. Opened parts are marked read, which
 * lets LoadUnreadParts gather the rest.
 */
#include "OPCPackage.h"

#include <new>
#include <typeinfo>
#include <utility>

#include "core/ULog.h"
#include "core/UUnicodeCase.h"
#include "xbdDocOPC.h"
#include "xlsx/zip/XLSZipArchiveLibZip.h"

namespace {

// One leading and one trailing "/" removed.
std::string_view TrimSlashes(std::string_view text) {
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  // The second test looks at what the first one left, so a lone "/" becomes empty without reading
  // past it.
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// Appends the segments of path to stack: a ".." step takes back the segment
// before it; a step above the top stays as "..", so that the name never
// reaches beyond the package root.
void PushSegments(std::vector<std::string_view>& stack, std::string_view path) {
  while (true) {
    const size_t slash = path.find('/');
    // Without a further slash the position is npos and substr takes the whole rest as the last
    // segment.
    const std::string_view segment = path.substr(0, slash);
    if (segment == "..") {
      // A ".." already on the stack is not taken back by the next one, so "../../a" on an empty
      // stack keeps both steps.
      if (!stack.empty() && stack.back() != "..")
        stack.pop_back();
      else
        stack.push_back(segment);
    } else {
      stack.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
}

std::string JoinSegments(const std::vector<std::string_view>& stack) {
  std::string out;
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) out += '/';
    out += stack[i];
  }
  return out;
}

// base + "/" + folder, resolved; an empty piece adds nothing.
std::string ResolveFolders(std::string_view base, std::string_view folder) {
  // The stack holds views into base and folder, so both must live until the join. With base
  // "xl/worksheets" and folder "../drawings" the step removes "worksheets" and the result is
  // "xl/drawings".
  std::vector<std::string_view> stack;
  if (!base.empty()) PushSegments(stack, base);
  if (!folder.empty()) PushSegments(stack, folder);
  return JoinSegments(stack);
}

}  // namespace

// ---------------------------------------------------------------------------
// TOPCItem

TOPCItem::TOPCItem(TOPCContainer* container, TOPCItem* parent)
    : FContainer(container), FParent(parent), FIndex(parent ? parent->ChildCount() : -1) {}

TOPCItem::~TOPCItem() = default;

// Works out the resolved folder of this item's part from the parent's FBase, which must be up to
// date already. Children that exist are not recomputed when a target changes. Under a workbook
// with base "xl", the target "worksheets/sheet1.xml" gives the base "xl/worksheets".
void TOPCItem::ComputeBase() {
  if (FFileName.empty()) {
    // A level without a file name ends the walk for the levels below it.
    FBase.clear();
  } else if (!FFolder.empty() && FFolder.front() == '/') {
    // An absolute folder is the last one put in front.
    FBase = ResolveFolders({}, TrimSlashes(FFolder));
  } else {
    FBase = ResolveFolders(FParent ? std::string_view(FParent->FBase) : std::string_view(), TrimSlashes(FFolder));
  }
}

std::string TOPCItem::PartName() const {
  // The root has no file name, and its empty part name is what leads RelsPath to the package's own
  // relationships part.
  if (FFileName.empty()) return {};
  std::string name = FBase;
  if (!name.empty()) name += '/';
  name += TrimSlashes(FFileName);
  return name;
}

std::string TOPCItem::FolderOf() const {
  const std::string name = PartName();
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string TOPCItem::RelsPath() const {
  const std::string name = PartName();
  const size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash);
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The root's empty name gives
  // "/_rels/.rels", and the leading slash is then dropped, as archive names are looked up without
  // one.
  std::string path = folder + "/_rels/" + file + ".rels";
  if (path.size() > 1 && path.front() == '/') path.erase(0, 1);
  return path;
}

void TOPCItem::SetTarget(std::string_view target) {
  // The split depends on whether the item is internal, which is why NewChild stores the target
  // mode before it calls SetTarget. "../drawings/drawing1.xml" becomes the folder "../drawings"
  // and the file "drawing1.xml"; an external target stays whole in FFileName.
  if (Internal()) {
    const size_t slash = target.rfind('/');
    if (slash == std::string_view::npos) {
      FFolder.clear();
      FFileName = target;
    } else {
      // A target in the package root ("/b.xml") keeps its "/": it is
      // absolute, not relative to the part that names it.
      FFolder = slash == 0 ? target.substr(0, 1) : target.substr(0, slash);
      FFileName = target.substr(slash + 1);
    }
  } else {
    FFileName = target;
  }
  ComputeBase();
}

// Puts the target together again as SetTarget received it, not resolved against the parent.
// Joining the folder "/" in the usual way would turn "/b.xml" into "//b.xml", hence its own case.
std::string TOPCItem::TargetOf() const {
  if (FFolder.empty()) return FFileName;
  if (FFolder == "/") return "/" + FFileName;
  return FFolder + "/" + FFileName;
}

std::string TOPCItem::RelationshipId() const {
  // FIndex is the position the item was given at construction. The range test covers the root,
  // which has no parent, and an item not yet appended to its parent's list.
  if (!FParent || FIndex < 0 || FIndex >= FParent->ChildCount()) return {};
  return FParent->FChildren[static_cast<size_t>(FIndex)].first;
}

TOPCItem* TOPCItem::FindById(std::string_view id) const {
  // The folded key only finds a candidate; SameTextFold then compares the stored id with the one
  // asked for before the child is returned.
  const auto it = FIdIndex.find(FoldCase(id));
  if (it == FIdIndex.end()) return nullptr;
  const auto& child = FChildren[static_cast<size_t>(it->second)];
  return SameTextFold(child.first, id) ? child.second.get() : nullptr;
}

std::string TOPCItem::TargetOfChild(std::string_view id) const {
  const TOPCItem* child = FindById(id);
  return child ? child->TargetOf() : std::string();
}

bool TOPCItem::FindAllByType(std::string_view type, TOPCItemList& list, bool clearFirst) const {
  if (clearFirst) list.Clear();
  for (const auto& child : FChildren)
    if (child.second->FType == type) list.Add(child.second.get());
  // With clearFirst false, items already in the list count as well, so true does not prove that
  // this call found one.
  return list.Count() > 0;
}

TOPCItem* TOPCItem::FindSingleOfType(std::string_view type) const {
  TOPCItem* found = nullptr;
  for (const auto& child : FChildren) {
    if (child.second->FType != type) continue;
    // The scan goes on after the first match because a second one is an error, not a choice to be
    // made silently. No match gives nullptr.
    if (found) throw Exception("OPC: only one item of type " + std::string(type) + " excpected");
    found = child.second.get();
  }
  return found;
}

TOPCItem* TOPCItem::GetItems(int index) const {
  if (index < 0 || index >= ChildCount())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return FChildren[static_cast<size_t>(index)].second.get();
}

void TOPCItem::SetReadTree() {
  // The pending list replaces recursion, so the depth of the tree does not use up the call stack.
  // The starting item is marked too.
  std::vector<TOPCItem*> pending{this};
  while (!pending.empty()) {
    TOPCItem* item = pending.back();
    pending.pop_back();
    item->FRead = true;
    for (const auto& child : item->FChildren) pending.push_back(child.second.get());
  }
}

TOPCItem* TOPCItem::NewChild(std::string_view id, std::string_view type, std::string_view target, uint8_t targetMode,
                             std::string_view text) {
  // Comes first so that a refused item leaves the tree and both child containers untouched.
  FContainer->CountNewItem(this);
  // The constructor takes FIndex from the parent's current child count, so the item has to be
  // appended before another child of the same parent is made.
  auto item = std::make_unique<TOPCItem>(FContainer, this);
  item->FTargetMode = targetMode;
  item->FType = type;
  item->SetTarget(target);
  item->FText = text;
  TOPCItem* made = item.get();
  // A repeated id is added again; lookups find the first.
  FIdIndex.emplace(FoldCase(id), ChildCount());
  FChildren.emplace_back(std::string(id), std::move(item));
  return made;
}

TOPCItem* TOPCItem::AddChild(const xbdParseOPC::TCT_Relationship& relationship) {
  // 255 stands for an attribute that was not given, and such a relationship is internal.
  const uint8_t mode = relationship.TargetMode == 255 ? kOPCTargetInternal : relationship.TargetMode;
  TOPCItem* child = NewChild(relationship.Id, relationship.Type, relationship.Target, mode, relationship.Text);
  // A package being written has no relationships parts to read yet.
  if (FContainer->State() == 1) child->LoadRelationships();
  return child;
}

void TOPCItem::LoadRelationships() { FContainer->LoadTree(this); }

void TOPCItem::ClearChildren() {
  FData.reset();
  // Deep trees are taken apart level by level, never by deep recursion.
  std::vector<std::unique_ptr<TOPCItem>> pending;
  // The direct children are moved out first, which leaves the vector with empty pointers that can
  // be cleared at no depth.
  for (auto& child : FChildren) pending.push_back(std::move(child.second));
  FChildren.clear();
  FIdIndex.clear();
  while (!pending.empty()) {
    std::unique_ptr<TOPCItem> item = std::move(pending.back());
    pending.pop_back();
    for (auto& child : item->FChildren) pending.push_back(std::move(child.second));
    // By now the children belong to pending, so the item is destroyed at the end of this pass
    // without any descendants.
    item->FChildren.clear();
  }
}

// ---------------------------------------------------------------------------
// TOPC_ContentTypes

TOPC_ContentTypes::TOPC_ContentTypes(bool xlsxDefaults) : FXLSXDefaults(xlsxDefaults) { Clear(); }

// Rebuilds the list from the built-in defaults. Entries added earlier are lost, so the switch has
// to be set before any are added.
void TOPC_ContentTypes::SetXLSXDefaults(bool on) {
  FXLSXDefaults = on;
  Clear();
}

void TOPC_ContentTypes::Clear() {
  FItems.clear();
  struct TDefault {
    const char* Extension;
    const char* ContentType;
    int8_t Xlsx;  // 1 only with the XLSX switch, -1 only without it, 0 both
  };
  static const TDefault kDefaults[] = {
      {"rels", "application/vnd.openxmlformats-package.relationships+xml", 0},
      {"xml", "application/xml", 0},
      {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing", 1},
      {"bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", 1},
      {"jpeg", "image/jpeg", 0},
      {"png", "image/png", 0},
      {"bmp", "image/bmp", -1},
      {"wmf", "image/x-wmf", 0},
      {"emf", "image/x-emf", 0},
  };
  for (const TDefault& d : kDefaults)
    if (d.Xlsx == 0 || (d.Xlsx > 0) == FXLSXDefaults) AddDefault(d.Extension, d.ContentType);
}

void TOPC_ContentTypes::AddDefault(std::string_view extension, std::string_view contentType) {
  // The first entry of an extension wins. The built-in ones are there from Clear on, so a package
  // that declares "xml" again changes nothing.
  if (IndexOfDefault(extension) >= 0) return;
  FItems.push_back(std::make_unique<TOPC_ContentTypeDefault>(extension, contentType));
}

void TOPC_ContentTypes::AddOverride(std::string_view partName, std::string_view contentType) {
  std::string name(partName);
  // Keys of overrides are held with a leading slash, the form in which LoadUnreadParts asks for
  // them. "xl/a.xml" and "/xl/a.xml" are thus the same entry.
  if (name.empty() || name.front() != '/') name.insert(0, "/");
  if (IndexOfOverride(name) >= 0) return;
  FItems.push_back(std::make_unique<TOPC_ContentTypeOverride>(name, contentType));
}

int TOPC_ContentTypes::IndexOfDefault(std::string_view extension) const {
  // Defaults and overrides share one list, so the class is tested along with the key, and the
  // index returned counts entries of both kinds. Keys must match exactly, letter case included.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (dynamic_cast<const TOPC_ContentTypeDefault*>(FItems[i].get()) && FItems[i]->Key == extension)
      return static_cast<int>(i);
  return -1;
}

int TOPC_ContentTypes::IndexOfOverride(std::string_view partName) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (dynamic_cast<const TOPC_ContentTypeOverride*>(FItems[i].get()) && FItems[i]->Key == partName)
      return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------
// TOPCContainer

TOPCContainer::TOPCContainer() : FRoot(std::make_unique<TOPCItem>(this, nullptr)) {
  FRoot->FType = kOPCRootType;
}

TOPCContainer::~TOPCContainer() {
  // Takes the tree apart with a loop before the members are destroyed, since the default
  // destruction of nested children would recurse. Close is not called here, so a package being
  // written must be closed by its user to get its content types and relationships.
  if (FRoot) FRoot->ClearChildren();
}

// The content-types namespace, written as "xmlns" of a saved content-types
// part.
constexpr std::string_view kOPCContentTypesNamespace = "http://schemas.openxmlformats.org/package/2006/content-types";

std::unique_ptr<TXLSZipArchiveIntf> TOPCContainer::NewZip(bool platformZip) {
  if (platformZip) return std::make_unique<TXLSZipArchiveIntfLibZip>();
  return std::make_unique<TXLSZipArchiveIntfXLS>();
}

void TOPCContainer::OpenRead(TStream& stream, bool platformZip) {
  if (FState != 0) throw Exception("OPC is allready open");
  // A package that was read keeps its tree and archive after Close, so what is left of the last
  // one is dropped here, after the state check.
  Clear();
  FZip = NewZip(platformZip);
  FState = 1;
  try {
    FZip->OpenRead(stream);
    ReadContentTypes();
    FRoot->LoadRelationships();
  } catch (...) {
    // The cache serves only the load of the tree and is emptied on success and failure alike.
    // Close then merely sets the state back to 0, so the container can be opened again.
    FRelsCache.clear();
    Close();
    throw;
  }
  FRelsCache.clear();
}

// Nothing is cleared here, unlike in OpenRead: items and content types already in the container
// are saved by Close. If the archive cannot be opened, the state returns to 0 and a later Close
// writes nothing.
void TOPCContainer::OpenWrite(TStream& stream, bool platformZip) {
  if (FState != 0) throw Exception("OPC is allready open");
  FZip = NewZip(platformZip);
  FState = 2;
  try {
    FZip->OpenWrite(stream);
  } catch (...) {
    FZip.reset();
    FState = 0;
    throw;
  }
}

void TOPCContainer::Close() {
  // After reading there is nothing to save. The tree and the archive stay in place until Clear.
  if (FState != 2) {
    FState = 0;
    return;
  }
  // Reset before the writing starts, so that a failure still leaves the container closed and a
  // second Close does not write the parts again.
  FState = 0;
  try {
    WriteContentTypes();
    WriteRelationships(FRoot.get());
  } catch (...) {
    // The archive is finished all the same, so that nothing writes into the
    // caller's stream after this.
    try {
      FZip->Close();
    } catch (...) {
    }
    // The first error is the one passed on; one raised while finishing the archive is dropped in
    // its favour.
    throw;
  }
  // Stands outside the try block, so an error here reaches the caller and the archive is not
  // closed a second time by the handler.
  FZip->Close();
}

void TOPCContainer::WriteContentTypes() {
  TXBDDocContentType doc;
  doc.Root().Attributes.AddNameValue("xmlns", kOPCContentTypesNamespace);
  xbdParseContentType::TCT_Types& types = doc.Types();
  for (int i = 0; i < FContentTypes.Count(); ++i) {
    const TOPC_ContentType* type = FContentTypes.GetItems(i);
    // The mixed list is parted again by class: an override names a part, and whatever is not an
    // override is written as a default for its extension.
    if (dynamic_cast<const TOPC_ContentTypeOverride*>(type)) {
      xbdParseContentType::TCT_Override* item = types.Override.Add();
      item->PartName = type->Key;
      item->ContentType = type->ContentType;
    } else {
      xbdParseContentType::TCT_Default* item = types.Default.Add();
      item->Extension = type->Key;
      item->ContentType = type->ContentType;
    }
  }
  TMemoryStream part;
  doc.SaveToStream(part);
  FZip->AddFile("[Content_Types].xml", part);
}

void TOPCContainer::WriteRelationships(TOPCItem* start) {
  // Each item's part before those of its children, without recursion.
  std::vector<TOPCItem*> pending{start};
  while (!pending.empty()) {
    TOPCItem* item = pending.back();
    pending.pop_back();
    // An item without children gets no relationships part; LoadTree treats the absence of one as
    // having no children.
    if (item->FChildren.empty()) continue;
    TXBDDocOPC doc;
    doc.Root().Attributes.AddNameValue("xmlns", FRelsNamespace);
    for (const auto& [id, child] : item->FChildren) {
      xbdParseOPC::TCT_Relationship* r = doc.Relationships().Relationship.Add();
      r->Id = id;
      r->Type = child->FType;
      // The mode is written for external targets only. Internal ones leave the attribute out,
      // which is read back as internal.
      if (!child->Internal()) r->TargetMode = kOPCTargetExternal;
      r->Target = child->TargetOf();
      r->Text = child->FText;
    }
    TMemoryStream part;
    doc.SaveToStream(part);
    FZip->AddFile(item->RelsPath(), part);
    // Pushed from last to first, so that the stack hands the children back in their original
    // order.
    for (size_t i = item->FChildren.size(); i-- > 0;) pending.push_back(item->FChildren[i].second.get());
  }
}

void TOPCContainer::Clear() {
  // The archive refers to the caller's stream, which may be gone by now.
  FZip.reset();
  FRoot->ClearChildren();
  // The root object is kept and reused, so its own flags need resetting by hand; ClearChildren
  // deals only with what hangs below it.
  FRoot->FRead = false;
  FRoot->FOpenState = 0;
  // The item limit applies to one package at a time, so the count starts over with the tree.
  FItemCount = 0;
  FRelsCache.clear();
  FContentTypes.Clear();
}

namespace {

// Parses one part of the package, naming it in a failure of the XML reader
// (a refused declaration, damaged XML) or of memory.
template <class Doc>
void LoadPart(Doc& doc, TStream& stream, const std::string& name) {
  try {
    doc.LoadFromStream(stream);
  } catch (const std::bad_alloc&) {
    throw Exception("Part \"" + name + "\": out of memory");
  } catch (const Exception& e) {
    // A class derived from Exception goes through unchanged, so callers can still catch it by
    // type, as does a message that already names the part in quotes. The rest gains the prefix
    // Part "name": in front.
    if (typeid(e) != typeid(Exception) || e.Message().find("\"" + name + "\"") != std::string::npos) throw;
    throw Exception("Part \"" + name + "\": " + e.Message());
  }
}

}  // namespace

void TOPCContainer::ReadContentTypes() {
  std::unique_ptr<TStream> stream = FZip->OpenFile("[Content_Types].xml");
  TXBDDocContentType doc;
  LoadPart(doc, *stream, "[Content_Types].xml");
  xbdParseContentType::TCT_Types& types = doc.Types();
  for (int i = 0; i < types.Default.Count(); ++i)
    FContentTypes.AddDefault(types.Default.Items(i)->Extension, types.Default.Items(i)->ContentType);
  for (int i = 0; i < types.Override.Count(); ++i)
    FContentTypes.AddOverride(types.Override.Items(i)->PartName, types.Override.Items(i)->ContentType);
}

std::unique_ptr<TStream> TOPCContainer::OpenContentTypes() {
  if (!FZip || FZip->IndexOf("[Content_Types].xml") < 0) return nullptr;
  return FZip->OpenFile("[Content_Types].xml");
}

std::unique_ptr<TStream> TOPCContainer::OpenItemStream(TOPCItem* item) {
  if (!FZip) throw Exception("Can not find file " + item->PartName() + " in ZIP");
  std::unique_ptr<TStream> stream = FZip->OpenFile(item->PartName());
  // Marked only after OpenFile has returned. If it throws, the item still counts as unread and
  // LoadUnreadParts will list it.
  if (FReadOnOpen) item->SetRead();
  return stream;
}

void TOPCContainer::CloseItem(TOPCItem* item) {
  // A null item is refused like one that is not open, so closing a sheet, drawing or table that
  // was never opened throws. Only the state changes here; the stream already handed out is not
  // touched.
  if (!item || (item->FOpenState != 1 && item->FOpenState != 2)) throw Exception("Close on not open OPC Item.");
  item->FOpenState = 0;
}

TOPCItem* TOPCContainer::FindByIdAndType(TOPCItem* parent, std::string_view type, std::string_view id) {
  if (!parent) return nullptr;
  TOPCItem* item = parent->FindById(id);
  if (!item) return nullptr;
  // An id that exists with another type throws, while a missing parent or id gives nullptr, so
  // callers can treat an optional part as absent without hiding a wrong reference. The item found
  // is marked open and is due a CloseItem.
  if (item->FType != type) throw Exception("OPC Item is not of excpected type \"" + std::string(type) + "\"");
  item->FOpenState = 1;
  return item;
}

TOPCItem* TOPCContainer::FindSingleByType(TOPCItem* parent, std::string_view type) {
  if (!parent) return nullptr;
  TOPCItem* item = parent->FindSingleOfType(type);
  if (item) item->FOpenState = 1;
  return item;
}

void TOPCContainer::CountNewItem(const TOPCItem* parent) {
  // The limit covers the whole tree, not one parent. This matters because a part reached by
  // several relationships is expanded again under each of them.
  if (FItemCount >= kOPCMaxItems) {
    std::string part = parent->PartName();
    if (part.empty()) part = "/";
    throw Exception("OPC relationships of \"" + part + "\" exceed " + std::to_string(kOPCMaxItems) + " items");
  }
  ++FItemCount;
}

// Returns the parsed records of a relationships part, or nullptr when the archive has none. Both
// answers are cached, so a part shared by many items is parsed once and an absent one is looked up
// once.
const std::vector<TOPCContainer::TRelRecord>* TOPCContainer::Relationships(const std::string& relsPath) {
  auto found = FRelsCache.find(relsPath);
  if (found != FRelsCache.end()) return found->second.get();
  std::unique_ptr<std::vector<TRelRecord>> records;
  if (FZip && FZip->IndexOf(relsPath) >= 0) {
    std::unique_ptr<TStream> stream = FZip->OpenFile(relsPath);
    TXBDDocOPC doc;
    LoadPart(doc, *stream, relsPath);
    records = std::make_unique<std::vector<TRelRecord>>();
    const auto& list = doc.Relationships().Relationship;
    records->reserve(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
      const xbdParseOPC::TCT_Relationship& r = *list.Items(i);
      records->push_back(
          {r.Id, r.Type, r.Target, r.Text, r.TargetMode == 255 ? kOPCTargetInternal : r.TargetMode});
    }
  }
  // Taken before ownership moves into the map. The vector itself stays where it is when the map
  // grows, so LoadTree can hold the pointer in its frames until the cache is cleared.
  const auto* result = records.get();
  FRelsCache.emplace(relsPath, std::move(records));
  return result;
}

void TOPCContainer::LoadTree(TOPCItem* start) {
  // Depth first, each part's relationships before its next sibling's, with
  // an explicit stack so that a deep package cannot exhaust the call stack.
  // The relationships parts on the path from the root stop a cycle.
  struct TFrame {
    TOPCItem* Item;
    const std::vector<TRelRecord>* Rels;
    size_t Next;
    std::string RelsPath;
  };
  std::unordered_map<std::string, int> onPath;  // relationships parts on the path -> count
  // Starting below the root, as AddChild does, the ancestors must be counted as well, or a
  // relationship back to one of them would not be recognized as a cycle.
  for (const TOPCItem* a = start->FParent; a; a = a->FParent) ++onPath[a->RelsPath()];
  std::vector<TFrame> frames;
  auto enter = [&](TOPCItem* item) {
    std::string relsPath = item->RelsPath();
    const auto on = onPath.find(relsPath);
    // The item itself has been created already and just stays without children. If a sheet refers
    // back to its workbook, the second workbook item appears in the tree but is not expanded.
    if (on != onPath.end() && on->second > 0) return;
    const auto* rels = Relationships(relsPath);
    if (!rels) return;
    ++onPath[relsPath];
    frames.push_back({item, rels, 0, std::move(relsPath)});
  };
  enter(start);
  while (!frames.empty()) {
    TFrame& top = frames.back();
    if (top.Next >= top.Rels->size()) {
      // Leaving the path releases the part, so a sibling that uses the same relationships part is
      // still expanded.
      --onPath[top.RelsPath];
      frames.pop_back();
      continue;
    }
    // Next is advanced before enter, which may push a frame and move the vector, leaving top
    // dangling; top is not used after that. The record r lives in the cache and is not affected.
    const TRelRecord& r = (*top.Rels)[top.Next++];
    enter(top.Item->NewChild(r.Id, r.Type, r.Target, r.TargetMode, r.Text));
  }
}

void TOPCContainer::LoadUnreadParts(TOPCItemList& list) {
  // Unread items with a file name, each before its children.
  std::vector<TOPCItem*> pending{FRoot.get()};
  std::vector<TOPCItem*> found;
  while (!pending.empty()) {
    TOPCItem* item = pending.back();
    pending.pop_back();
    // The root has no file name and is left out, though its children are still visited.
    if (!item->FRead && !item->FFileName.empty()) found.push_back(item);
    for (size_t i = item->FChildren.size(); i-- > 0;) pending.push_back(item->FChildren[i].second.get());
  }
  for (TOPCItem* item : found) {
    list.Add(item);
    // External targets and parts missing from the archive remain in the list, only without data,
    // so their relationships can still be kept.
    if (!item->Internal() || !FZip) continue;
    const std::string name = item->PartName();
    if (FZip->IndexOf(name) < 0) continue;
    try {
      std::unique_ptr<TStream> source = FZip->OpenFile(name);
      auto data = std::make_unique<TMemoryStream>();
      // The bytes count against the archive's inflate limit; a part beyond
      // it, or a damaged one, is kept without data.
      char buffer[65536];
      for (int64_t n; (n = source->Read(buffer, sizeof buffer)) > 0;) data->WriteBuffer(buffer, n);
      // Rewound so that whoever takes the data reads it from its first byte.
      data->SetPosition(0);
      item->FData = std::move(data);
      // Only an override gives the item its content type. A part covered merely by the default of
      // its extension leaves FContentType as it was.
      const int index = FContentTypes.IndexOfOverride("/" + name);
      if (index >= 0) item->FContentType = FContentTypes.GetItems(index)->ContentType;
    } catch (const Exception& e) {
      // Drops data that was already attached when a later step failed. The loop then goes on, so
      // one bad part does not stop the others.
      item->FData.reset();
      TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN,
                                  "Part \"" + name + "\" of the workbook is kept without data: " + e.Message());
    } catch (const std::exception& e) {
      item->FData.reset();
      TLog::GetGlobalLogger().Log(LOG_LEVEL_WARN,
                                  "Part \"" + name + "\" of the workbook is kept without data: " + e.what());
    }
  }
}

// ---------------------------------------------------------------------------
// TOPC_XLSX

TOPC_XLSX::TOPC_XLSX() {
  FContentTypes.SetXLSXDefaults(true);
  // Makes OpenItemStream mark each part it opens as read, the basis on which LoadUnreadParts tells
  // handled parts from those to be carried along.
  FReadOnOpen = true;
  FRelsNamespace = kOPCPackageRelationshipsNamespace;
}

void TOPC_XLSX::OpenRead(TStream& stream, bool platformZip) {
  TOPCContainer::OpenRead(stream, platformZip);
  try {
    // There must be exactly one workbook. When none is found, the strict type is searched as well,
    // but only to raise a message that fits; such a package is refused too.
    FRoot->FindAllByType(OPCRel::officeDocument, FList, true);
    if (FList.Count() == 0) {
      TOPCItemList strict;
      if (FRoot->FindAllByType(OPCRel::strictOfficeDocument, strict, true))
        throw Exception(std::string(kOPCStrictMessage));
      throw Exception("Can not find workbook in OPC");
    }
    if (FList.Count() > 1) throw Exception("More than one workbook in OPC");
    FWorkbook = FList.GetItems(0);
    FList.Clear();
    TOPCItemList chains;
    // The calculation chain is marked read without being opened, so LoadUnreadParts does not list
    // it.
    if (FWorkbook->FindAllByType(OPCRel::calcChain, chains, true)) chains.GetItems(0)->SetRead();
  } catch (...) {
    FList.Clear();
    Close();
    throw;
  }
}

void TOPC_XLSX::Close() {
  TOPCContainer::Close();
  // With these pointers null, lookups of optional parts return nullptr and those that go through
  // Require throw their message.
  FWorkbook = nullptr;
  FSheet = FDrawing = FTable = nullptr;
}

void TOPC_XLSX::Clear() {
  TOPCContainer::Clear();
  FList.Clear();
  // These point into the tree that was just destroyed and must not outlive it.
  FWorkbook = nullptr;
  FSheet = FDrawing = FTable = nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::StreamOf(TOPCItem* item) {
  std::unique_ptr<TStream> stream = OpenItemStream(item);
  // The open state ends at once although the stream is still to be read. This suits parts that no
  // later call needs as the current parent; sheets, drawings and tables stay open until their own
  // close.
  CloseItem(item);
  return stream;
}

TOPCItem* TOPC_XLSX::Require(TOPCItem* parent, std::string_view type, std::string_view id,
                             const std::string& message) {
  TOPCItem* item = FindByIdAndType(parent, type, id);
  // The caller's message covers a missing parent or id. An item of the wrong type has already
  // thrown its own error in FindByIdAndType.
  if (!item) throw Exception(message);
  return item;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenWorkbook() {
  TOPCItem* item = FindSingleByType(FRoot.get(), OPCRel::officeDocument);
  if (!item) return nullptr;
  // OpenRead has normally set the same item already; after Close this makes it current again as
  // long as the tree exists.
  FWorkbook = item;
  return StreamOf(item);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenCoreProperties() {
  TOPCItem* item = FindSingleByType(FRoot.get(), OPCRel::coreProperties);
  return item ? StreamOf(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenSharedStrings() {
  TOPCItem* item = FindSingleByType(FWorkbook, OPCRel::sharedStrings);
  return item ? StreamOf(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenStyles() {
  TOPCItem* item = FindSingleByType(FWorkbook, OPCRel::styles);
  return item ? StreamOf(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenConnections() {
  TOPCItem* item = FindSingleByType(FWorkbook, OPCRel::connections);
  return item ? StreamOf(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenWorksheet(std::string_view id) {
  TOPCItem* item = Require(FWorkbook, OPCRel::worksheet, id, "Can not find worksheet in OPC");
  // From here on the sheet is the parent in which drawings, tables, pivot tables and printer
  // settings are looked up by id, until CloseSheet.
  FSheet = item;
  return OpenItemStream(item);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartsheet(std::string_view id) {
  TOPCItem* item = Require(FWorkbook, OPCRel::chartsheet, id, "Can not find worksheet in OPC");
  // Shares FSheet with worksheets, so CloseSheet ends either kind and only one sheet is current at
  // a time.
  FSheet = item;
  return OpenItemStream(item);
}

void TOPC_XLSX::CloseSheet() {
  TOPCItem* sheet = FSheet;
  // Forgotten before CloseItem, which may throw; the sheet is then no longer current in either
  // case.
  FSheet = nullptr;
  CloseItem(sheet);
}

bool TOPC_XLSX::IsChartsheet(std::string_view id) const {
  const TOPCItem* item = FWorkbook ? FWorkbook->FindById(id) : nullptr;
  return item && item->RelType() == OPCRel::chartsheet;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenComments(std::string_view sheetId) {
  // The sheet is found by its id in the workbook, so it need not be the current one. A missing
  // sheet or one without comments gives nullptr.
  TOPCItem* sheet = FindByIdAndType(FWorkbook, OPCRel::worksheet, sheetId);
  if (!sheet) return nullptr;
  CloseItem(sheet);
  TOPCItem* item = FindSingleByType(sheet, OPCRel::comments);
  return item ? StreamOf(item) : nullptr;
}

std::string TOPC_XLSX::HyperlinkTarget(std::string_view sheetId, std::string_view linkId) const {
  const TOPCItem* sheet = FWorkbook ? FWorkbook->FindById(sheetId) : nullptr;
  if (!sheet) throw Exception("Can not find worksheet in OPC");
  // Returns the target as the relationship states it; a web address is external and comes back
  // whole. An unknown link id gives an empty text, while an unknown sheet throws.
  return sheet->TargetOfChild(linkId);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenExternalLink(std::string_view id) {
  return StreamOf(Require(FWorkbook, OPCRel::externalLink, id, "Can not find ExternalLink in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotCacheDefinition(std::string_view id) {
  return StreamOf(Require(FWorkbook, OPCRel::pivotCacheDefinition, id,
                          "Can not find pivotCacheDefintion " + std::string(id) + " in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotCacheRecords(std::string_view definitionId, std::string_view recordsId) {
  TOPCItem* definition = Require(FWorkbook, OPCRel::pivotCacheDefinition, definitionId,
                                 "Can not find pivotCacheDefintion " + std::string(definitionId) + " in OPC");
  // The definition is needed only as the parent of the records, so its open state is given back
  // first. The item stays in the tree and the pointer remains good.
  CloseItem(definition);
  return StreamOf(Require(definition, OPCRel::pivotCacheRecords, recordsId,
                          "Can not find pivotCacheRecords " + std::string(recordsId) + " in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenDrawing(std::string_view id) {
  TOPCItem* item = Require(FSheet, OPCRel::drawing, id, "Can not find Drawing in OPC");
  // Becomes the parent for images and charts until CloseDrawing. Without a current sheet, Require
  // has already thrown.
  FDrawing = item;
  return OpenItemStream(item);
}

void TOPC_XLSX::CloseDrawing() {
  TOPCItem* drawing = FDrawing;
  FDrawing = nullptr;
  CloseItem(drawing);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenTable(std::string_view id) {
  TOPCItem* item = Require(FSheet, OPCRel::table, id, "Can not find Table in OPC");
  FTable = item;
  return OpenItemStream(item);
}

void TOPC_XLSX::CloseTable() {
  TOPCItem* table = FTable;
  FTable = nullptr;
  CloseItem(table);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenQueryTable() {
  if (!FTable) return nullptr;
  TOPCItem* item = FindByIdAndType(FTable, OPCRel::queryTable, FTable->RelationshipId());
  return item ? StreamOf(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPrinterSettings(std::string_view id) {
  // Printer settings are optional: no sheet or no such id gives nullptr, where OpenVmlDrawing
  // throws.
  TOPCItem* item = FindByIdAndType(FSheet, OPCRel::printerSettings, id);
  return item ? StreamOf(item) : nullptr;
}

std::unique_ptr<TStream> TOPC_XLSX::OpenVmlDrawing(std::string_view id) {
  return StreamOf(
      Require(FSheet, OPCRel::vmlDrawing, id, "Can not find VmlDrawing " + std::string(id) + " in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenPivotTable(std::string_view id) {
  TOPCItem* item =
      Require(FSheet, OPCRel::pivotTable, id, "Can not find pivotTable " + std::string(id) + " in OPC");
  // Marks everything below the pivot table as read too, so LoadUnreadParts lists none of its
  // subtree, although only the table's own stream is opened.
  item->SetReadTree();
  return StreamOf(item);
}

bool TOPC_XLSX::PivotTableIds(std::vector<std::string>& list) {
  // Ids are appended in relationship order and the list is not emptied first, so the result is
  // true also when only earlier entries are in it.
  if (FSheet)
    for (int i = 0; i < FSheet->ChildCount(); ++i)
      if (FSheet->GetItems(i)->RelType() == OPCRel::pivotTable) list.push_back(FSheet->GetItems(i)->RelationshipId());
  return !list.empty();
}

bool TOPC_XLSX::ImageIds(std::vector<std::string>& list) {
  // Looks below the current drawing and, like PivotTableIds, adds to whatever the list holds;
  // without a drawing nothing is added.
  if (FDrawing)
    for (int i = 0; i < FDrawing->ChildCount(); ++i)
      if (FDrawing->GetItems(i)->RelType() == OPCRel::image) list.push_back(FDrawing->GetItems(i)->RelationshipId());
  return !list.empty();
}

std::unique_ptr<TStream> TOPC_XLSX::OpenImage(std::string_view id, std::string& target) {
  TOPCItem* item = Require(FDrawing, OPCRel::image, id, "Can not find Image in OPC");
  // This is the target as written, for example "../media/image1.png", not the resolved part name.
  target = item->TargetOf();
  return StreamOf(item);
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChart(std::string_view id) {
  return StreamOf(Require(FDrawing, OPCRel::chart, id, "Can not find Chart in OPC"));
}

TOPCItem* TOPC_XLSX::FindChart(std::string_view id) {
  // Opens no stream, so the chart is not marked read by this call; it does leave the item marked
  // open. The item serves as the parent passed to OpenChartColorStyle and OpenChartStyle.
  return Require(FDrawing, OPCRel::chart, id, "Can not find Chart in OPC");
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartColorStyle(TOPCItem* chart, std::string_view id) {
  // The chart is given by the caller, as no current chart is remembered. A null chart ends in the
  // same message as an unknown id.
  return StreamOf(Require(chart, OPCRel::chartColorStyle, id,
                          "Can not find chart colour style " + std::string(id) + " in OPC"));
}

std::unique_ptr<TStream> TOPC_XLSX::OpenChartStyle(TOPCItem* chart, std::string_view id) {
  return StreamOf(Require(chart, OPCRel::chartStyle, id, "Can not find chart style " + std::string(id) + " in OPC"));
}
