#pragma once
// A product for the session tests: delimited-text sources read by the real
// text reader, a folder choice of source files, and destinations that write
// into in-memory collections; plus recording outputers.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/UBatchOutputer.h"
#include "core/UConvertSessionObjectFactory.h"
#include "core/UDestOptions.h"
#include "core/UException.h"
#include "core/UFileSourceOptions.h"
#include "core/UOutputer.h"
#include "core/USourceOptions.h"
#include "ui/framework/model/UDestSetContainOptions.h"
#include "ui/framework/model/UItemMapDestColumnOptions.h"
#include "ui/framework/model/UItemMapSourceColumnOptions.h"
#include "ui/framework/model/USourceSetChoiceOptions.h"

BRINDLECAST_DECLARE_EXCEPTION(ETestStoreFailure, Exception);

// The in-memory collections the test destinations write into.
struct TTestCollection {
  std::vector<std::vector<std::string>> Rows;
  int BeforeWorkCount = 0, AfterWorkCount = 0, DropCount = 0;
};
struct TTestStore {
  static std::map<std::string, TTestCollection>& Collections();
  // Called before every row is stored (may stop a run or raise).
  static std::function<void(const std::string& collection, size_t row)>& OnWrite();
  // Called when a destination hands its options to its writer (may raise).
  static std::function<void(const std::string& collection)>& OnConfig();
  static void Clear();
};

// A comma-delimited UTF-8 text file with a header row, read by TTxtReader.
class TTestTxtSourceOptions : public TFileSourceOptions {
 public:
  std::unique_ptr<TDataReader> CreateDataReader() override;
  void ConfigDataReader() override;
  // Nothing to sample without a file.
  void Refresh() override;
};

// Rows into TTestStore; SetValue fails for the text "BAD".
class TTestCollectionWriter : public TDataWriter {
 public:
  std::string Collection;
  std::string LoadType;
  const TStringList& Columns() override { return FFields; }
  void InitBySourceTableStruct(TTableStruct& tableStruct) override;
  void BeforeWork() override;
  void AfterWork() override;
  void BeginRecord() override { FCurrent.clear(); }
  void SetValue(int32_t index, std::string_view value) override;
  void Write() override;
  std::string GetDesc() override { return "To Collection: " + Collection; }

 private:
  TStringList FFields;
  std::vector<std::string> FCurrent;
};

class TTestCollectionDestOptions : public TDestOptions {
 public:
  std::string Collection;
  std::string LoadType = "Append";
  std::unique_ptr<TDataWriter> CreateDataWriter() override;
  void ConfigDataWriter() override;
  std::string GetDestDesc() const override { return Collection.empty() ? std::string() : "Collection: " + Collection; }
  std::string GetDestName() const override { return Collection; }
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

// The files of a folder with one extension, sorted by name.
class TTestFolderChoiceOptions : public TSourceSetChoiceOptions {
 public:
  std::string SourceFolder;
  std::string FileExt = ".csv";
  TStringList Succeeded;  // what AfterConvert received

  std::vector<std::string> Files() const;
  std::string GetFirstFile() override;
  int32_t GetFileCount() override;
  void ConfigItemSource(TSourceOptions& sourceOptions, int32_t index) override;
  int32_t IndexOfItem(const std::string& itemName) override;
  TStringList GetItemNames() override;
  std::string GetFolder() const override { return SourceFolder; }
  std::string GetItemDisplayName(const std::string& itemName) const override;
  // Item names are the files' names in the folder.
  std::string ToFileName(const std::string& itemName) const override {
    return itemName.find('/') == std::string::npos ? SourceFolder + "/" + itemName : itemName;
  }
  TAfterConvertFailures AfterConvert(const TStringList& succeededItems) override {
    Succeeded = succeededItems;
    return {};
  }
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

class TTestCollectionsContainOptions : public TDestSetContainOptions {
 public:
  std::string Database;
  void ConfigItemDest(TDestOptions& destOptions, const TReferableItems& items) override;
  std::string GetContainerName() const override { return Database.empty() ? std::string() : "Database: " + Database; }
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
};

// "SelectedFiles": the source names joined by "|".
class TTestItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
 public:
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
};

// "CollectionMaps": include:source=destination per item, joined by "|".
class TTestItemMapDestColumnOptions : public TItemMapDestColumnOptions {
 public:
  std::vector<std::string> Prepared;  // PrepareItem calls
  int32_t RunsStarted = 0;            // StartRun calls
  void StartRun() override { ++RunsStarted; }
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void PrepareItem(const std::string& sourceName) override { Prepared.push_back(sourceName); }
  std::string GetDestName(int32_t index) override;
};

class TTestProductFactory : public TConvertSessionObjectFactory {
 public:
  void RegisterFileExts() override;
  void RegisterSessionFileSettings() override;
  void RegisterForms() override {}
  void RegisterTypeClasses() override;
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() override;
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override;
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string&) override;
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string&) override;
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string&) override;
};

// Points the registry, data and documents folders into dir and registers
// the classes of the product and of the model library.
void SetUpSessionTestEnvironment(const std::filesystem::path& dir);

// A log outputer that also keeps every line.
class TRecordingOutputer : public TLogConvertOutputer {
 public:
  std::vector<std::string> Lines;
  void Output(std::string_view line) override;
  // The lines with every elapsed time replaced by "T".
  std::vector<std::string> Normalized() const;
};

class TRecordingBatchOutputer : public TBatchOutputer {
 public:
  std::vector<std::string> Calls;
  void SelectItem(const std::string& sourceName) override { Calls.push_back("item " + sourceName); }
  void SetStatus(const std::string& status) override { Calls.push_back("status " + status); }
  void SetRows(int32_t rows) override { Calls.push_back("rows " + std::to_string(rows)); }
  void SetDest(const std::string& destName) override { Calls.push_back("dest " + destName); }
  void Reset() override { Calls.push_back("reset"); }
  void SetItemCount(int32_t count) override { Calls.push_back("count " + std::to_string(count)); }
  void SetTotalRecords(int32_t count) override { Calls.push_back("total " + std::to_string(count)); }
  void Notify(const std::string& text) override { Calls.push_back("notify " + text); }
};

// A comma-delimited file with a header "id,name" and the given rows.
void WriteCsv(const std::filesystem::path& file, const std::vector<std::string>& lines);
