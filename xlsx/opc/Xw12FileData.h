#pragma once
// The package state of one XLSX workbook in the model: the OPC package
// through which every part is read, the parsed content types, the document
// properties, the parts no reader opened (kept with their relationship type,
// path and content type) and the workbook's pivot holders. The workbook model
// holds these through its abstract holders; the XLSX reader reaches the
// package operations through the concrete classes here.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OPCPackage.h"
#include "core/UStream.h"
#include "excel/model/UXlsxServices.h"
#include "xbdDocOPC.h"
#include "xbdSimpleDOM.h"

// The extended-properties document ("docProps/app.xml"): here only the
// namespace declarations of its document element.
class TXBDDocDocPropsApp {
 public:
  // Adds the declaration (name such as "xmlns:vt", value the URI) unless one
  // of that name is there.
  void AddNamespace(std::string_view name, std::string_view uri);
  int NamespaceCount() const { return static_cast<int>(FNamespaces.size()); }
  const std::pair<std::string, std::string>& Namespaces(int index) const {
    return FNamespaces.at(static_cast<size_t>(index));
  }
  void Clear() { FNamespaces.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> FNamespaces;
};

// One part that no reader opened.
class TXLSSavedFileData {
 public:
  TXLSSavedFileData(std::string_view relType, std::string_view path, std::unique_ptr<TMemoryStream> data,
                    std::string_view contentType)
      : RelType(relType), Path(path), ContentType(contentType), Data(std::move(data)) {}
  std::string RelType;
  // As the relationship names it: folder + "/" + file name, or the file name.
  std::string Path;
  std::string ContentType;
  // The part's bytes; nullptr for a part kept without data (External, missing
  // from the archive, damaged, or beyond the archive's inflate limit).
  std::unique_ptr<TMemoryStream> Data;
};

class TXLSSavedFileDataList {
 public:
  TXLSSavedFileData* Add(std::unique_ptr<TXLSSavedFileData> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSSavedFileData* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSSavedFileData>> FItems;
};

// The unread parts under one worksheet.
class TXLSSavedFileDataSheet {
 public:
  TXLSSavedFileDataList Files;
  // Parts of the table relationship type.
  TXLSSavedFileDataList TableFiles;
};

// The raw bytes of a pivot cache records part.
class TXLSPivotCacheRecords {
 public:
  TMemoryStream Data;
};

class TXLSPivotCacheDefinition {
 public:
  TXLSPivotCacheDefinition() : Definition(std::make_unique<TXbdSimpleDOMImpl>()),
                               Records(std::make_unique<TXLSPivotCacheRecords>()) {}
  int CacheId = 0;
  std::unique_ptr<TXbdSimpleDOMImpl> Definition;
  std::unique_ptr<TXLSPivotCacheRecords> Records;
  // Pivot tables that use this cache.
  int UseCount = 0;
};

class TXLSPivotCacheDefinitionsImpl : public TXLSPivotCacheDefinitions {
 public:
  void Clear() override { FItems.clear(); }
  TXLSPivotCacheDefinition* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSPivotCacheDefinition* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  // The first definition with the cache id, or nullptr.
  TXLSPivotCacheDefinition* FindByCacheId(int cacheId) const;

 private:
  std::vector<std::unique_ptr<TXLSPivotCacheDefinition>> FItems;
};

class TXLSPivotTable {
 public:
  TXLSPivotTable() : Table(std::make_unique<TXbdSimpleDOMImpl>()) {}
  std::unique_ptr<TXbdSimpleDOMImpl> Table;
  // The workbook's definition this table uses (not owned).
  TXLSPivotCacheDefinition* CacheDefinition = nullptr;
};

class TXLSPivotTablesImpl : public TXLSPivotTables {
 public:
  TXLSPivotTable* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TXLSPivotTable* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TXLSPivotTable>> FItems;
};

class TXw12FileDataImpl : public TXw12FileData {
 public:
  explicit TXw12FileDataImpl(TXw12Manager* manager = nullptr);
  ~TXw12FileDataImpl() override;

  // Empties the state, closes and resets the package, then SetDefaults.
  void Clear() override;
  TXbdSimpleDOM* DocProps() override { return FCoreProperties.get(); }

  // Opens the package in the stream (kept, not owned, until the load ends),
  // reads the content types and the core properties. A failing open leaves
  // the package closed.
  void OpenPackage(TStream& stream);
  void ReadContentTypes();
  void ReadCoreProperties();
  // Records a sheet's relationship id (a repeated id is added again).
  void AddSheetRId(std::string_view id);
  // Keeps every part nobody opened, then closes the package. Never fails on
  // a part under a worksheet that is none of the workbook's sheets: that part
  // goes to the root list.
  void ClosePackage();
  void SetDefaults();

  // The holder of the sheet's unread parts, created on first use; nullptr
  // when the id was not recorded.
  TXLSSavedFileDataSheet* FindSavedSheet(std::string_view id);

  TOPC_XLSX& Package() { return *FPackage; }
  TXBDDocContentType& ContentTypes() { return *FContentTypes; }
  TXBDDocDocPropsApp& AppProperties() { return *FAppProperties; }
  TXbdSimpleDOMImpl& CoreProperties() { return *FCoreProperties; }
  TXLSSavedFileDataList& RootFiles() { return FRootFiles; }
  TXLSSavedFileDataList& WorkbookFiles() { return FWorkbookFiles; }
  int SheetIdCount() const { return static_cast<int>(FSheetIds.size()); }
  const std::string& SheetIds(int index) const { return FSheetIds.at(static_cast<size_t>(index)).first; }
  // The holder of sheet index; nullptr until a part was kept for it.
  TXLSSavedFileDataSheet* SheetFiles(int index) const { return FSheetIds.at(static_cast<size_t>(index)).second.get(); }
  bool OwnZip() const { return FOwnZip; }
  void SetOwnZip(bool on) { FOwnZip = on; }
  TXw12Manager* Manager() const { return FManager; }

 private:
  TXw12Manager* FManager;
  std::unique_ptr<TXBDDocContentType> FContentTypes;
  std::unique_ptr<TXBDDocDocPropsApp> FAppProperties;
  std::unique_ptr<TXbdSimpleDOMImpl> FCoreProperties;
  std::unique_ptr<TOPC_XLSX> FPackage;
  TXLSSavedFileDataList FRootFiles;
  TXLSSavedFileDataList FWorkbookFiles;
  std::vector<std::pair<std::string, std::unique_ptr<TXLSSavedFileDataSheet>>> FSheetIds;
  bool FOwnZip = false;
};
