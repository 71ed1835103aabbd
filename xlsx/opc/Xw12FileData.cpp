/*
 * Holds the data of one xlsx workbook that lives outside its cells, and carries over the parts no
 * reader consumed. OpenPackage opens the package and loads content types and core properties;
 * sheet ids are then registered with AddSheetRId while readers open their parts. ClosePackage
 * sorts what is left unread into root, workbook and per-sheet lists, so the ids must be registered
 * before it runs. Clear returns everything to the defaults for the next workbook.
 */
#include "Xw12FileData.h"

#include "core/UUnicodeCase.h"

void TXBDDocDocPropsApp::AddNamespace(std::string_view name, std::string_view uri) {
  // The first uri given for a name stays, so running SetDefaults again cannot add a pair twice.
  for (const auto& n : FNamespaces)
    if (n.first == name) return;
  FNamespaces.emplace_back(std::string(name), std::string(uri));
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitionsImpl::Add() {
  // The list owns the object through a pointer, so the returned address survives later growth of
  // the list.
  FItems.push_back(std::make_unique<TXLSPivotCacheDefinition>());
  return FItems.back().get();
}

TXLSPivotCacheDefinition* TXLSPivotCacheDefinitionsImpl::FindByCacheId(int cacheId) const {
  for (const auto& d : FItems)
    if (d->CacheId == cacheId) return d.get();
  return nullptr;
}

TXLSPivotTable* TXLSPivotTablesImpl::Add() {
  FItems.push_back(std::make_unique<TXLSPivotTable>());
  return FItems.back().get();
}

TXw12FileDataImpl::TXw12FileDataImpl(TXw12Manager* manager)
    : FManager(manager),
      FContentTypes(std::make_unique<TXBDDocContentType>()),
      FAppProperties(std::make_unique<TXBDDocDocPropsApp>()),
      FCoreProperties(std::make_unique<TXbdSimpleDOMImpl>()),
      FPackage(std::make_unique<TOPC_XLSX>()) {
  SetDefaults();
}

TXw12FileDataImpl::~TXw12FileDataImpl() = default;

void TXw12FileDataImpl::Clear() {
  FAppProperties->Clear();
  FCoreProperties->Clear();
  FRootFiles.Clear();
  FWorkbookFiles.Clear();
  FSheetIds.clear();
  // The package is closed too, so that the next workbook opens after a
  // damaged one.
  FPackage->Close();
  FPackage->Clear();
  // Comes last because it fills the property objects emptied above.
  SetDefaults();
}

void TXw12FileDataImpl::OpenPackage(TStream& stream) {
  // Outside the try block because a failing OpenRead leaves the package closed by itself; after it
  // succeeds, a failure while reading must close the package, or the next open would raise.
  FPackage->OpenRead(stream, FOwnZip);
  try {
    ReadContentTypes();
    ReadCoreProperties();
  } catch (...) {
    FPackage->Close();
    throw;
  }
}

void TXw12FileDataImpl::ReadContentTypes() {
  std::unique_ptr<TStream> stream = FPackage->OpenContentTypes();
  if (!stream) return;
  FContentTypes->Clear();
  FContentTypes->LoadFromStream(*stream);
}

void TXw12FileDataImpl::ReadCoreProperties() {
  std::unique_ptr<TStream> stream = FPackage->OpenCoreProperties();
  if (stream) FCoreProperties->LoadFromStream(*stream);
}

void TXw12FileDataImpl::AddSheetRId(std::string_view id) { FSheetIds.emplace_back(std::string(id), nullptr); }

TXLSSavedFileDataSheet* TXw12FileDataImpl::FindSavedSheet(std::string_view id) {
  // Ids match without regard to letter case, as in the package's own lookup. The sheet's record is
  // created on the first match, so a sheet without leftover parts keeps a null entry.
  for (auto& entry : FSheetIds)
    if (SameTextFold(entry.first, id)) {
      if (!entry.second) entry.second = std::make_unique<TXLSSavedFileDataSheet>();
      return entry.second.get();
    }
  return nullptr;
}

void TXw12FileDataImpl::ClosePackage() {
  TOPCItemList unread;
  // Must precede Close, since the bytes are loaded from the still open archive.
  FPackage->LoadUnreadParts(unread);
  for (TOPCItem* item : unread) {
    const std::string& file = item->FileName();
    // The comparison covers the 15 characters of "printerSettings", so "printerSettings1.bin" is
    // skipped too.
    if (file == "calcChain.xml" || file == "app.xml" || file.compare(0, 15, "printerSettings") == 0) continue;
    // Root is the fallback, also for a worksheet's part when the sheet's id was never registered.
    TXLSSavedFileDataList* target = &FRootFiles;
    const TOPCItem* parent = item->Parent();
    if (parent && parent->RelType() == OPCRel::worksheet) {
      if (TXLSSavedFileDataSheet* sheet = FindSavedSheet(parent->RelationshipId()))
        target = item->RelType() == OPCRel::table ? &sheet->TableFiles : &sheet->Files;
    } else if (parent && parent->RelType() == OPCRel::officeDocument) {
      target = &FWorkbookFiles;
    }
    // Moving the bytes out leaves the tree item without data; an External target has none to begin
    // with.
    target->Add(std::make_unique<TXLSSavedFileData>(item->RelType(), item->TargetOf(), std::move(item->Data()),
                                                    item->ContentType()));
  }
  FPackage->Close();
}

void TXw12FileDataImpl::SetDefaults() {
  FAppProperties->AddNamespace("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
  FAppProperties->AddNamespace("xmlns:vt", "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");
  TXbdSimpleDOMNode* root = FCoreProperties->NewRoot("cp:coreProperties");
  root->SetAttribute("xmlns:cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
  root->SetAttribute("xmlns:dc", "http://purl.org/dc/elements/1.1/");
  root->SetAttribute("xmlns:dcterms", "http://purl.org/dc/terms/");
  root->SetAttribute("xmlns:dcmitype", "http://purl.org/dc/dcmitype/");
  root->SetAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  root->AddChild("dc:creator");
  root->AddChild("cp:lastModifiedBy");
  for (const char* name : {"dcterms:created", "dcterms:modified"}) {
    TXbdSimpleDOMNode* date = root->AddChild(name);
    date->SetAttribute("xsi:type", "dcterms:W3CDTF");
    date->SetText("2000-01-01T12:00:00Z");
  }
}
