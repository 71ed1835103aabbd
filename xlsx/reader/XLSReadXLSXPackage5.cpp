// The parts the reader keeps whole or as element trees (connections, pivot
// caches), and the package access over the OPC package of the model's
// package state.
#include "OPCPackage.h"
#include "Xw12FileData.h"
#include "xbdSimpleDOM.h"
#include "XLSReadXLSX5.h"

namespace {

// A prefixed "id" attribute, such as r:id.
const std::string* RelationshipIdOf(const TXbdSimpleDOMNode& node) {
  // Takes the first attribute that has a prefix and the local name "id", whatever the prefix is; a
  // plain id is passed over. For "r:id" the colon is at 1 and the comparison starts at 2. A
  // declaration such as xmlns:id is not a relationship id and is excluded. The pointer refers to
  // the node's own attribute, so it must not be used after the tree is changed or freed.
  for (int i = 0; i < node.AttributeCount(); ++i) {
    const std::string& name = node.AttributeName(i);
    const size_t colon = name.find(':');
    if (colon != std::string::npos && name.compare(colon + 1, std::string::npos, "id") == 0 &&
        name.compare(0, colon, "xmlns") != 0)
      return &node.AttributeValue(i);
  }
  return nullptr;
}

}  // namespace

void TXLSReadXLSX::ReadConnections() {
  std::string path;
  try {
    std::unique_ptr<TStream> stream = Package->OpenWorkbookPart("connections", path);
    // No stream means the workbook has no such part, which is normal and is not reported.
    if (!stream) return;
    // The cast gives null when the model holds no connections object or one of another class; the
    // part is then left unread.
    auto* dom = dynamic_cast<TXbdSimpleDOMImpl*>(Manager->Workbook->Connections.get());
    if (!dom) return;
    dom->LoadFromStream(*stream);
  } catch (const Exception& e) {
    const std::string message = e.Message();
    Skips.Skip("connections", path.empty() ? std::string("connections") : path,
               [&] { return "connections: " + message; });
  }
}

// The cache is added with its id before anything is opened, so it stays in the list even when its
// parts can't be read. The definition is loaded as an element tree, and the records are copied as
// raw bytes.
void TXLSReadXLSX::ReadPivotCache(int32_t cacheId, std::string_view rId) {
  auto* caches = dynamic_cast<TXLSPivotCacheDefinitionsImpl*>(Manager->Workbook->PivotCaches.get());
  if (!caches) return;
  TXLSPivotCacheDefinition* cache = caches->Add();
  cache->CacheId = cacheId;
  std::string path;
  std::string recordsPath;
  try {
    std::unique_ptr<TStream> stream = Package->OpenPivotCacheDefinition(rId, path);
    cache->Definition->LoadFromStream(*stream);
    stream.reset();
    const TXbdSimpleDOMNode* root = cache->Definition->Root();
    const std::string* recordsId = root ? RelationshipIdOf(*root) : nullptr;
    // A definition may come without records; the cache then keeps its definition alone.
    if (!recordsId) return;
    // The records id belongs to the definition's relationships, not to the workbook's, so both ids
    // are needed to find the part.
    std::unique_ptr<TStream> records = Package->OpenPivotCacheRecords(rId, *recordsId, recordsPath);
    TMemoryStream& data = cache->Records->Data;
    data.Clear();
    char buffer[65536];
    // Copies blocks of up to 64 KB until a read returns zero or less, writing only the n bytes
    // that were read.
    for (int64_t n; (n = records->Read(buffer, sizeof buffer)) > 0;) data.Write(buffer, n);
    // Writing leaves the position at the end; it is rewound so that the next read starts with the
    // first byte.
    data.SetPosition(0);
  } catch (const Exception& e) {
    // The copy may have broken off halfway, so partial records are dropped. What was loaded of the
    // definition stays.
    cache->Records->Data.Clear();
    const std::string message = e.Message();
    // Names the part reached last: the records if their path was resolved, else the definition,
    // else the part being read when the method was called.
    const std::string& where = !recordsPath.empty() ? recordsPath : !path.empty() ? path : FPart;
    Skips.Skip("pivot cache", where,
               [&] { return "pivot cache " + std::to_string(cacheId) + " (" + std::string(rId) + "): " + message; });
  }
}

// --- the OPC package of the model's package state ---------------------------

namespace {

// Translates the reader's requests into calls on the OPC package held by FData. Ids of tables,
// drawings, pivot tables and printer settings are looked up in the current sheet, and image ids in
// the current drawing, so the parent must be opened first. Most openers fill partPath before they
// open the part, so that a caller catching an exception can still name it.
class TXLSXFileDataPackage : public TXLSXPackageAccess {
 public:
  explicit TXLSXFileDataPackage(TXw12FileDataImpl* fileData) : FData(fileData) {}

  void Open(TStream& stream) override { FData->OpenPackage(stream); }

  std::unique_ptr<TStream> OpenWorkbook(std::string& partPath) override {
    std::unique_ptr<TStream> stream = Opc().OpenWorkbook();
    if (Opc().Workbook()) partPath = Opc().Workbook()->PartName();
    return stream;
  }

  // The type name selects both the relationship type and the package method that opens the part.
  // An unknown name gives null, just as a missing workbook does.
  std::unique_ptr<TStream> OpenWorkbookPart(std::string_view type, std::string& partPath) override {
    TOPCItem* workbook = Opc().Workbook();
    if (!workbook) return nullptr;
    std::string_view uri;
    std::unique_ptr<TStream> (TOPC_XLSX::*open)() = nullptr;
    if (type == "styles") {
      uri = OPCRel::styles;
      open = &TOPC_XLSX::OpenStyles;
    } else if (type == "sharedStrings") {
      uri = OPCRel::sharedStrings;
      open = &TOPC_XLSX::OpenSharedStrings;
    } else if (type == "connections") {
      uri = OPCRel::connections;
      open = &TOPC_XLSX::OpenConnections;
    } else {
      return nullptr;
    }
    // The lookup only supplies the path. The open method is called even when no item is found, and
    // partPath then stays unchanged.
    if (const TOPCItem* item = workbook->FindSingleOfType(uri)) partPath = item->PartName();
    return (Opc().*open)();
  }

  // Returns 1 for a worksheet, 2 for a chartsheet and 0 for any other relationship type, with
  // partPath filled in all three cases. An id the workbook doesn't have throws.
  int SheetKind(std::string_view rId, std::string& partPath) override {
    TOPCItem* workbook = Opc().Workbook();
    TOPCItem* item = workbook ? workbook->FindById(rId) : nullptr;
    if (!item) throw Exception("Can not find worksheet in OPC");
    partPath = item->PartName();
    if (item->RelType() == OPCRel::worksheet) return 1;
    if (item->RelType() == OPCRel::chartsheet) return 2;
    return 0;
  }

  std::unique_ptr<TStream> OpenExternalLink(std::string_view rId, std::string& partPath) override {
    // The path comes first: ReadExternalLinks uses it in its catch block when the open below
    // throws.
    PathOf(Opc().Workbook(), rId, partPath);
    return Opc().OpenExternalLink(rId);
  }

  // Takes two steps: linkRId finds the link's item among the workbook's relationships, then
  // childRId is resolved among that item's own. An unknown link gives an empty string.
  std::string ExternalLinkTarget(std::string_view linkRId, std::string_view childRId) override {
    const TOPCItem* link = Opc().Workbook() ? Opc().Workbook()->FindById(linkRId) : nullptr;
    return link ? link->TargetOfChild(childRId) : std::string();
  }

  std::unique_ptr<TStream> OpenPivotCacheDefinition(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().Workbook(), rId, partPath);
    return Opc().OpenPivotCacheDefinition(rId);
  }

  std::unique_ptr<TStream> OpenPivotCacheRecords(std::string_view definitionRId, std::string_view recordsRId,
                                                 std::string& partPath) override {
    const TOPCItem* definition = Opc().Workbook() ? Opc().Workbook()->FindById(definitionRId) : nullptr;
    // Without the definition the records path can't be known and stays as passed in;
    // ReadPivotCache then reports under the definition's path or FPart.
    if (definition) PathOf(definition, recordsRId, partPath);
    return Opc().OpenPivotCacheRecords(definitionRId, recordsRId);
  }

  void AddSheetRId(std::string_view rId) override { FData->AddSheetRId(rId); }

  std::unique_ptr<TStream> OpenWorksheet(std::string_view rId, std::string& partPath) override {
    std::unique_ptr<TStream> stream = Opc().OpenWorksheet(rId);
    // Here the path is filled after the open, so it stays as passed in if the open throws.
    PathOf(Opc().Workbook(), rId, partPath);
    return stream;
  }

  void CloseSheet() override { Opc().CloseSheet(); }

  std::string HyperlinkTarget(std::string_view sheetRId, std::string_view linkRId) override {
    return Opc().HyperlinkTarget(sheetRId, linkRId);
  }

  std::unique_ptr<TStream> OpenChartsheet(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().Workbook(), rId, partPath);
    return Opc().OpenChartsheet(rId);
  }
  std::unique_ptr<TStream> OpenTable(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().CurrentSheet(), rId, partPath);
    return Opc().OpenTable(rId);
  }
  std::unique_ptr<TStream> OpenQueryTable(std::string& partPath) override {
    const TOPCItem* table = Opc().CurrentTable();
    if (table) PathOf(table, table->RelationshipId(), partPath);
    return Opc().OpenQueryTable();
  }
  void CloseTable() override {
    // The test allows a call when no table is open, which then does nothing.
    if (Opc().CurrentTable()) Opc().CloseTable();
  }
  std::unique_ptr<TStream> OpenDrawing(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().CurrentSheet(), rId, partPath);
    return Opc().OpenDrawing(rId);
  }
  std::vector<std::string> ImageIds() override {
    std::vector<std::string> ids;
    Opc().ImageIds(ids);
    return ids;
  }
  std::unique_ptr<TStream> OpenImage(std::string_view rId, std::string& target, std::string& partPath) override {
    // The id is looked up in the drawing's relationships, so without a current drawing partPath
    // stays unchanged.
    PathOf(Opc().CurrentDrawing(), rId, partPath);
    return Opc().OpenImage(rId, target);
  }
  void CloseDrawing() override {
    if (Opc().CurrentDrawing()) Opc().CloseDrawing();
  }
  std::unique_ptr<TStream> OpenPrinterSettings(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().CurrentSheet(), rId, partPath);
    return Opc().OpenPrinterSettings(rId);
  }
  std::unique_ptr<TStream> OpenVmlDrawing(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().CurrentSheet(), rId, partPath);
    return Opc().OpenVmlDrawing(rId);
  }
  std::vector<std::string> PivotTableIds() override {
    std::vector<std::string> ids;
    Opc().PivotTableIds(ids);
    return ids;
  }
  std::unique_ptr<TStream> OpenPivotTable(std::string_view rId, std::string& partPath) override {
    PathOf(Opc().CurrentSheet(), rId, partPath);
    return Opc().OpenPivotTable(rId);
  }
  std::unique_ptr<TStream> OpenComments(std::string_view sheetRId, std::string& partPath) override {
    const TOPCItem* sheet = Opc().Workbook() ? Opc().Workbook()->FindById(sheetRId) : nullptr;
    // The sheet's comments are found by relationship type, as the caller has only the sheet's id.
    // A sheet without comments leaves partPath alone.
    if (const TOPCItem* comments = sheet ? sheet->FindSingleOfType(OPCRel::comments) : nullptr)
      partPath = comments->PartName();
    return Opc().OpenComments(sheetRId);
  }
  TXw12FileData* FileData() override { return FData; }

  void Close() override { FData->ClosePackage(); }
  // Closes the OPC package directly, whereas Close goes through FData's ClosePackage.
  void Abandon() override { Opc().Close(); }

 private:
  // The package is fetched from FData on each call and never kept here.
  TOPC_XLSX& Opc() { return FData->Package(); }
  // A null parent or an unknown id leaves partPath untouched. Callers rely on this: they pass an
  // empty string and take one that is still empty as not resolved.
  static void PathOf(const TOPCItem* parent, std::string_view rId, std::string& partPath) {
    const TOPCItem* item = parent ? parent->FindById(rId) : nullptr;
    if (item) partPath = item->PartName();
  }

  // Not owned; it must outlive this object.
  TXw12FileDataImpl* FData;
};

}  // namespace

// Returns null when the manager has no file data or file data of another class, so callers must
// test the result. The package only borrows the manager's object and must not be used after that
// is gone.
std::unique_ptr<TXLSXPackageAccess> NewXLSXFileDataPackage(TXw12Manager* manager) {
  auto* data = dynamic_cast<TXw12FileDataImpl*>(manager->FileData.get());
  if (!data) return nullptr;
  return std::make_unique<TXLSXFileDataPackage>(data);
}
