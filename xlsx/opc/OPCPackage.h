#pragma once
// The OPC package of an XLSX or XLSM file: a ZIP archive whose parts are typed
// by "[Content_Types].xml" and linked by relationships parts. Opening reads
// the content types and the whole relationship graph into a tree of items,
// one per relationship, rooted at the package. Readers find parts by
// relationship type or id, open streams over them and close them; whatever no
// reader opened can be collected afterwards with its bytes and content type.
//
// Part names are keys into the archive and nothing else: a target that climbs
// above the package root keeps its leading "../" steps (a name no ordinary
// entry has), External targets are kept as text and never opened. The walk
// over the relationships ends on every input: a part already on the path from
// the root does not load its relationships again, and the tree holds at most
// kOPCMaxItems items.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/UException.h"
#include "core/UStream.h"
#include "xlsx/zip/XLSZipArchive.h"

namespace xbdParseOPC {
class TCT_Relationship;
}

class TOPCContainer;

// Most items one relationship tree may hold, far above any real workbook.
constexpr int kOPCMaxItems = 100000;

// Target modes of a relationship.
constexpr uint8_t kOPCTargetExternal = 0;
constexpr uint8_t kOPCTargetInternal = 1;

// The type of the root item.
inline constexpr std::string_view kOPCRootType = "__ROOT__";

// Relationship types, compared as whole URIs.
namespace OPCRel {
inline constexpr std::string_view officeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view strictOfficeDocument =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr std::string_view calcChain =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain";
inline constexpr std::string_view coreProperties =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view sharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr std::string_view styles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view connections =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/connections";
inline constexpr std::string_view worksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr std::string_view chartsheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
inline constexpr std::string_view externalLink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLink";
inline constexpr std::string_view pivotCacheDefinition =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheDefinition";
inline constexpr std::string_view pivotCacheRecords =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotCacheRecords";
inline constexpr std::string_view comments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view drawing = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr std::string_view table = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr std::string_view queryTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/queryTable";
inline constexpr std::string_view printerSettings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/printerSettings";
inline constexpr std::string_view vmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr std::string_view pivotTable =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable";
inline constexpr std::string_view image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view chart = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr std::string_view chartColorStyle = "http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
inline constexpr std::string_view chartStyle = "http://schemas.microsoft.com/office/2011/relationships/chartStyle";
}  // namespace OPCRel

// The package relationships namespace, written as "xmlns" of saved
// relationships parts.
inline constexpr std::string_view kOPCPackageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Messages.
inline constexpr std::string_view kOPCStrictMessage =
    "Strict Open XML workbooks are not supported; save the workbook as an ordinary XLSX workbook";

class TOPCItem;

// Items found by a search; does not own them.
class TOPCItemList {
 public:
  void Add(TOPCItem* item) { FItems.push_back(item); }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TOPCItem* GetItems(int index) const { return FItems.at(static_cast<size_t>(index)); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  std::vector<TOPCItem*> FItems;
};

// One node of the relationship tree: the part a relationship names.
class TOPCItem {
 public:
  TOPCItem(TOPCContainer* container, TOPCItem* parent);
  ~TOPCItem();
  TOPCItem(const TOPCItem&) = delete;
  TOPCItem& operator=(const TOPCItem&) = delete;

  // The part's name within the archive, relative and absolute targets and
  // "../" steps resolved against the parts that name it.
  std::string PartName() const;
  // PartName up to its last "/"; empty without one.
  std::string FolderOf() const;
  // The name of the part's relationships part ("_rels/.rels" for the root).
  std::string RelsPath() const;
  // Splits an Internal target at its last "/"; an External target is kept
  // whole as the file name.
  void SetTarget(std::string_view target);
  // The target as the relationship gave it.
  std::string TargetOf() const;
  // The id under which the parent holds this item; empty for the root.
  std::string RelationshipId() const;
  // The child held under the id, letter case ignored (the first of repeated
  // ids); nullptr when none.
  TOPCItem* FindById(std::string_view id) const;
  // TargetOf of the child held under the id, or empty.
  std::string TargetOfChild(std::string_view id) const;
  // Appends every child of exactly that type, in order; whether the list is
  // then non-empty.
  bool FindAllByType(std::string_view type, TOPCItemList& list, bool clearFirst) const;
  // The only child of the type; nullptr when none; raises "OPC: only one item
  // of type <type> excpected" when there are several.
  TOPCItem* FindSingleOfType(std::string_view type) const;
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TOPCItem* GetItems(int index) const;

  void SetRead() { FRead = true; }
  // The item and all its descendants.
  void SetReadTree();
  void ResetState() { FOpenState = 0; }

  // Reads the item's relationships part, when the archive has one, and builds
  // the tree below the item, depth first.
  void LoadRelationships();
  // A new child for the relationship, with the tree below it when the
  // package is open for reading.
  TOPCItem* AddChild(const xbdParseOPC::TCT_Relationship& relationship);
  // Frees the data stream and every child.
  void ClearChildren();

  TOPCContainer* Container() const { return FContainer; }
  TOPCItem* Parent() const { return FParent; }
  int Index() const { return FIndex; }
  int OpenState() const { return FOpenState; }
  void SetOpenState(int state) { FOpenState = state; }
  const std::string& Folder() const { return FFolder; }
  const std::string& FileName() const { return FFileName; }
  const std::string& RelType() const { return FType; }
  void SetRelType(std::string_view type) { FType = type; }
  uint8_t TargetMode() const { return FTargetMode; }
  void SetTargetMode(uint8_t mode) { FTargetMode = mode; }
  bool Internal() const { return FTargetMode != kOPCTargetExternal; }
  const std::string& Text() const { return FText; }
  bool Read() const { return FRead; }
  // The part's bytes, filled only for parts collected as unread; whoever takes
  // it leaves nullptr behind.
  std::unique_ptr<TMemoryStream>& Data() { return FData; }
  const std::string& ContentType() const { return FContentType; }
  void SetContentType(std::string_view type) { FContentType = type; }

 private:
  friend class TOPCContainer;
  // The resolved folders of this level and the ones above it, as the
  // children of this item see them.
  void ComputeBase();
  // A child without its relationships loaded; ids are registered.
  TOPCItem* NewChild(std::string_view id, std::string_view type, std::string_view target, uint8_t targetMode,
                     std::string_view text);

  TOPCContainer* FContainer;
  TOPCItem* FParent;
  int FIndex;
  std::vector<std::pair<std::string, std::unique_ptr<TOPCItem>>> FChildren;
  std::unordered_map<std::string, int> FIdIndex;  // folded id -> first child with it
  int FOpenState = 0;
  std::string FFolder;
  std::string FFileName;
  std::string FType;
  uint8_t FTargetMode = kOPCTargetInternal;
  std::string FText;
  bool FRead = false;
  std::unique_ptr<TMemoryStream> FData;
  std::string FContentType;
  std::string FBase;  // resolved folders up to this level ("" when a level stops the walk)
};

// A content type registered for a key: an extension or a part name.
class TOPC_ContentType {
 public:
  TOPC_ContentType(std::string_view key, std::string_view contentType) : Key(key), ContentType(contentType) {}
  virtual ~TOPC_ContentType() = default;
  std::string Key;
  std::string ContentType;
};

class TOPC_ContentTypeDefault : public TOPC_ContentType {
 public:
  using TOPC_ContentType::TOPC_ContentType;
  const std::string& Extension() const { return Key; }
};

class TOPC_ContentTypeOverride : public TOPC_ContentType {
 public:
  using TOPC_ContentType::TOPC_ContentType;
  const std::string& PartName() const { return Key; }
};

// The content types of a package, defaults registered first.
class TOPC_ContentTypes {
 public:
  explicit TOPC_ContentTypes(bool xlsxDefaults = false);
  // Adds unless a default with exactly that extension exists.
  void AddDefault(std::string_view extension, std::string_view contentType);
  // Puts "/" in front of a name without it; adds unless an override with
  // exactly that part name exists.
  void AddOverride(std::string_view partName, std::string_view contentType);
  int IndexOfDefault(std::string_view extension) const;
  int IndexOfOverride(std::string_view partName) const;
  // Empties the list and registers the defaults again.
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  TOPC_ContentType* GetItems(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  bool XLSXDefaults() const { return FXLSXDefaults; }
  void SetXLSXDefaults(bool on);

 private:
  bool FXLSXDefaults;
  std::vector<std::unique_ptr<TOPC_ContentType>> FItems;
};

// An OPC package over a ZIP archive.
class TOPCContainer {
 public:
  TOPCContainer();
  virtual ~TOPCContainer();
  TOPCContainer(const TOPCContainer&) = delete;
  TOPCContainer& operator=(const TOPCContainer&) = delete;

  // Opens the package in the stream (kept, not owned) and reads its content
  // types and relationship tree. Raises "OPC is allready open" unless closed;
  // a failing open leaves the container closed. The platform-ZIP switch
  // selects the archive over libzip instead of our own.
  virtual void OpenRead(TStream& stream, bool platformZip);
  // Starts writing a package into the stream (kept, not owned, until Close):
  // parts go in through Zip(), the relationship tree is built with AddChild
  // and the content types are registered. Raises "OPC is allready open"
  // unless closed.
  virtual void OpenWrite(TStream& stream, bool platformZip);
  // When writing, writes "[Content_Types].xml" and the relationships part of
  // every item with children, then the archive's directory. Back to closed
  // in every case. The stream stays with the caller.
  virtual void Close();
  // Frees every item below the root, lets go of the archive and registers
  // the default content types again.
  virtual void Clear();

  // A stream over "[Content_Types].xml", or nullptr without one.
  std::unique_ptr<TStream> OpenContentTypes();
  // The stream over the item's part; raises "Can not find file <name> in
  // ZIP" when the archive has no such entry. Sets the read flag.
  std::unique_ptr<TStream> OpenItemStream(TOPCItem* item);
  // Raises "Close on not open OPC Item." unless the item is open.
  void CloseItem(TOPCItem* item);
  // The parent's child under the id (letter case ignored), opened; nullptr
  // when none; raises "OPC Item is not of excpected type \"<type>\"" when it
  // has another type.
  TOPCItem* FindByIdAndType(TOPCItem* parent, std::string_view type, std::string_view id);
  // The parent's only child of the type, opened; nullptr when none.
  TOPCItem* FindSingleByType(TOPCItem* parent, std::string_view type);
  // Collects every unread item with a file name, depth first, and loads the
  // bytes of the Internal ones the archive has (see the .cpp). The items
  // stay in the tree.
  void LoadUnreadParts(TOPCItemList& list);

  int State() const { return FState; }
  TOPCItem* Root() const { return FRoot.get(); }
  TOPC_ContentTypes& ContentTypes() { return FContentTypes; }
  bool ReadOnOpen() const { return FReadOnOpen; }
  const std::string& RelsNamespace() const { return FRelsNamespace; }
  // The archive; nullptr before the first open.
  TXLSZipArchiveIntf* Zip() const { return FZip.get(); }
  // Items in the tree below the root.
  int ItemCount() const { return FItemCount; }

 protected:
  void ReadContentTypes();
  void WriteContentTypes();
  // The relationships part of the item and of every item below it.
  void WriteRelationships(TOPCItem* item);
  // A new archive: ours, or libzip's with the platform-ZIP switch.
  static std::unique_ptr<TXLSZipArchiveIntf> NewZip(bool platformZip);

  int FState = 0;
  std::unique_ptr<TXLSZipArchiveIntf> FZip;
  bool FReadOnOpen = false;
  std::unique_ptr<TOPCItem> FRoot;
  std::string FRelsNamespace;
  TOPC_ContentTypes FContentTypes;

 private:
  friend class TOPCItem;
  struct TRelRecord {
    std::string Id, Type, Target, Text;
    uint8_t TargetMode;
  };
  // The relationships of the part, parsed once per open; nullptr when the
  // archive has no relationships part of that name.
  const std::vector<TRelRecord>* Relationships(const std::string& relsPath);
  // Builds the tree below start, depth first, without recursion.
  void LoadTree(TOPCItem* start);
  void CountNewItem(const TOPCItem* parent);

  int FItemCount = 0;
  std::unordered_map<std::string, std::unique_ptr<std::vector<TRelRecord>>> FRelsCache;
};

// The XLSX package: finds the workbook at opening and offers one lookup per
// kind of workbook part. Lookups that return a stream give nullptr when the
// table of the package has no such part and the lookup is optional; the
// caller owns the stream.
class TOPC_XLSX : public TOPCContainer {
 public:
  TOPC_XLSX();

  // Raises "Can not find workbook in OPC", "More than one workbook in OPC",
  // or, for a strict package, kOPCStrictMessage.
  void OpenRead(TStream& stream, bool platformZip) override;
  void Close() override;
  void Clear() override;

  std::unique_ptr<TStream> OpenWorkbook();
  std::unique_ptr<TStream> OpenCoreProperties();
  std::unique_ptr<TStream> OpenSharedStrings();
  std::unique_ptr<TStream> OpenStyles();
  std::unique_ptr<TStream> OpenConnections();
  std::unique_ptr<TStream> OpenWorksheet(std::string_view id);
  std::unique_ptr<TStream> OpenChartsheet(std::string_view id);
  void CloseSheet();
  bool IsChartsheet(std::string_view id) const;
  std::unique_ptr<TStream> OpenComments(std::string_view sheetId);
  std::string HyperlinkTarget(std::string_view sheetId, std::string_view linkId) const;
  std::unique_ptr<TStream> OpenExternalLink(std::string_view id);
  std::unique_ptr<TStream> OpenPivotCacheDefinition(std::string_view id);
  std::unique_ptr<TStream> OpenPivotCacheRecords(std::string_view definitionId, std::string_view recordsId);
  std::unique_ptr<TStream> OpenDrawing(std::string_view id);
  void CloseDrawing();
  std::unique_ptr<TStream> OpenTable(std::string_view id);
  void CloseTable();
  std::unique_ptr<TStream> OpenQueryTable();
  std::unique_ptr<TStream> OpenPrinterSettings(std::string_view id);
  std::unique_ptr<TStream> OpenVmlDrawing(std::string_view id);
  std::unique_ptr<TStream> OpenPivotTable(std::string_view id);
  bool PivotTableIds(std::vector<std::string>& list);
  bool ImageIds(std::vector<std::string>& list);
  // Also gives the image's target as the relationship wrote it.
  std::unique_ptr<TStream> OpenImage(std::string_view id, std::string& target);
  std::unique_ptr<TStream> OpenChart(std::string_view id);
  TOPCItem* FindChart(std::string_view id);
  std::unique_ptr<TStream> OpenChartColorStyle(TOPCItem* chart, std::string_view id);
  std::unique_ptr<TStream> OpenChartStyle(TOPCItem* chart, std::string_view id);

  TOPCItem* Workbook() const { return FWorkbook; }
  TOPCItem* CurrentSheet() const { return FSheet; }
  TOPCItem* CurrentDrawing() const { return FDrawing; }
  TOPCItem* CurrentTable() const { return FTable; }

 private:
  // Opens a stream over the item and closes the item again.
  std::unique_ptr<TStream> StreamOf(TOPCItem* item);
  // The parent's child with the id and type, or the message raised.
  TOPCItem* Require(TOPCItem* parent, std::string_view type, std::string_view id, const std::string& message);

  TOPCItemList FList;
  TOPCItem* FWorkbook = nullptr;
  TOPCItem* FSheet = nullptr;
  TOPCItem* FDrawing = nullptr;
  TOPCItem* FTable = nullptr;
};
