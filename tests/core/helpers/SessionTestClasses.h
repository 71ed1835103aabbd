/*
 * Supplies in-memory sources and destinations so that sessions can be tested without real data
 * files. A test puts rows into TMemorySources::All() under a name and gives that name to a source
 * model, whose ConfigDataReader loads the entry into the model's reader; the entry therefore has
 * to be filled before the reader is configured. On the other side the writer gathers one record at
 * a time and keeps the finished ones in Written, which a test reads back through Writer(). The
 * factory refers to the model classes by name strings, and RegisterClasses hands the matching
 * classes to TRttiUtil.
 */
#pragma once
// Option models over in-memory sources and destinations, and a session
// object factory that knows them, for the tests of sessions, convert items
// and the factory.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/UConvertSessionObjectFactory.h"
#include "core/UDestOptions.h"
#include "core/UIniFile.h"
#include "core/UMyIniFile.h"
#include "core/URttiUtil.h"
#include "core/USourceOptions.h"
#include "core/UFileUtil.h"
#include "helpers/MemoryDataFixtures.h"

namespace sessiontest {

// The rows a memory source reads, by source name.
struct TMemorySources {
  struct TSource {
    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
    std::string BadFileName;
  };
  // The map is a function-local static, built on the first call and shared by the whole program.
  // Its entries outlive a single test, so a test that reuses a name finds the old rows unless it
  // overwrites them.
  static std::map<std::string, TSource>& All() {
    static std::map<std::string, TSource> sources;
    return sources;
  }
};

// A memory reader that stands on its first record once open, as file readers do.
class TOpenPositionedReader : public TMemoryDataReader {
 public:
  TOpenPositionedReader() : TMemoryDataReader({}, {}) {}
  // FRecNo is set after the base Open, so whatever position that call leaves is replaced by 1,
  // even when the source has no rows.
  void Open() override {
    TMemoryDataReader::Open();
    FRecNo = 1;
  }
};

}  // namespace sessiontest

// A source that reads the memory source named by its "SourceName" key.
class TTestMemorySourceOptions : public TSourceOptions {
 public:
  std::string Name;

  std::unique_ptr<TDataReader> CreateDataReader() override {
    return std::make_unique<sessiontest::TOpenPositionedReader>();
  }
  void ConfigDataReader() override {
    // The cast is unchecked and relies on SourceReader() giving the object that CreateDataReader
    // made, which derives from TMemoryDataReader.
    auto* reader = static_cast<TMemoryDataReader*>(SourceReader());
    // An unknown name does not fail here: operator[] inserts an empty entry, and the reader gets
    // no names and no rows.
    const auto& source = sessiontest::TMemorySources::All()[Name];
    reader->Names = source.Names;
    reader->Rows = source.Rows;
    reader->BadFileName = source.BadFileName;
    reader->SetHasHeader(true);
  }
  // A model without a name has an empty description; the name "orders" gives "memory:orders".
  std::string GetSourceDesc() const override { return Name.empty() ? std::string() : "memory:" + Name; }
  std::string GetSourceFileName() const override { return Name; }
  // The file name serves as the key into TMemorySources, so pointing the model at another file
  // selects another set of rows.
  void SetDataFile(const std::string& fileName) override { Name = fileName; }
  void SetSourceParam(const std::string&, const std::string&) override {}
  std::string GetSourceParam(const std::string&) const override { return std::string(); }
  void SaveToFile(const std::string& fileName, const std::string& section) override {
    TSourceOptions::SaveToFile(fileName, section);
    TIniFile(fileName).WriteString(section, "SourceName", Name);
  }
  void LoadFromFile(const std::string& fileName, const std::string& section) override {
    TSourceOptions::LoadFromFile(fileName, section);
    // A missing key sets Name to an empty string instead of keeping the value it had before the
    // load.
    Name = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "SourceName", "");
  }
  TMemoryDataReader& Reader() { return *static_cast<TMemoryDataReader*>(SourceReader()); }
};

// A writer whose columns are the source's selected field names.
class TTableMemoryWriter : public TDataWriter {
 public:
  TStringList Fields;
  std::vector<std::vector<std::string>> Written;
  std::vector<std::string> Current;
  int BeforeWorkCount = 0, AfterWorkCount = 0;
  std::string FailValue = "FAIL";  // SetValue raises for this text
  int32_t ExtraColumns = 0;        // negative: fewer columns than the source

  // FColumns is rebuilt from Fields on each call, so a change of ExtraColumns shows at the next
  // call. Before InitBySourceTableStruct has run, Fields is empty unless a test filled it.
  const TStringList& Columns() override {
    FColumns = Fields;
    // With three fields, -1 leaves two columns. With -4 the test 3 >= 4 fails and the three stay,
    // because the sum would otherwise wrap round to a huge unsigned size.
    if (ExtraColumns < 0 && FColumns.size() >= size_t(-ExtraColumns)) FColumns.resize(FColumns.size() + ExtraColumns);
    return FColumns;
  }
  void InitBySourceTableStruct(TTableStruct& tableStruct) override { Fields = tableStruct.FieldNames; }
  void BeforeWork() override { ++BeforeWorkCount; }
  void AfterWork() override { ++AfterWorkCount; }
  // Clearing here keeps the values of a record that failed halfway out of the next one.
  void BeginRecord() override { Current.clear(); }
  // The column index is ignored, so values are stored in the order of the calls. The throw comes
  // before the append, so a refused value does not enter Current; an empty FailValue turns the
  // refusal off.
  void SetValue(int32_t, std::string_view value) override {
    if (!FailValue.empty() && value == FailValue) throw ETestFailure("cannot store " + std::string(value));
    Current.emplace_back(value);
  }
  void Write() override { Written.push_back(Current); }
  std::string GetDesc() override { return "To Memory"; }

 private:
  TStringList FColumns;
};

// Collection is saved, loaded and compared, but does not decide where rows go: they stay in the
// writer's Written.
class TTestMemoryDestOptions : public TDestOptions {
 public:
  std::string Collection;
  std::unique_ptr<TDataWriter> CreateDataWriter() override { return std::make_unique<TTableMemoryWriter>(); }
  void ConfigDataWriter() override {}
  std::string GetDestDesc() const override { return Collection.empty() ? std::string() : "memory collection " + Collection; }
  std::string GetDestName() const override { return Collection; }
  void SaveToFile(const std::string& fileName, const std::string& section) override {
    TIniFile(fileName).WriteString(section, "Collection", Collection);
  }
  void LoadFromFile(const std::string& fileName, const std::string& section) override {
    Collection = TMyIniFile(ExpandFileName(fileName)).ReadString(section, "Collection", "");
  }
  bool Equals(const TDataConvertModel& other) const override {
    // CastModel runs only when the base comparison has already succeeded.
    return TDestOptions::Equals(other) && Collection == CastModel<TTestMemoryDestOptions>(other).Collection;
  }
  TTableMemoryWriter& Writer() { return *static_cast<TTableMemoryWriter*>(DataWriter()); }
};

// A class of another family, for the cast errors.
class TTestWrongFamily : public TObject {};

// The factory of the tests: "Memory" sources (and "Txt", under which "Csv"
// and "Tsv" are read) into "MemoryCollection" destinations.
class TTestSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  static void RegisterClasses() {
    TRttiUtil::RegisterClass<TTestMemorySourceOptions>();
    TRttiUtil::RegisterClass<TTestMemoryDestOptions>();
    TRttiUtil::RegisterClass<TTestWrongFamily>();
  }
  // The session type names given here are the keys used again in RegisterSessionFileSettings, so
  // both places must spell them alike: ".mlm" leads to "FileSetToMongoCollection", and that to
  // "FilesToCollectionSessions".
  void RegisterFileExts() override {
    RegisterFileExt(".mlf", "FileToMongoCollection");
    RegisterFileExt(".mlm", "FileSetToMongoCollection");
    RegisterFileExt(".mla", "FileSetToMongoCollectionSet");
  }
  void RegisterSessionFileSettings() override {
    RegisterSessionFileSetting("FileToMongoCollection",
                               {"FileToCollectionSessions", "File To Collection Session(*.mlf)|*.mlf", "mlf", "Import"});
    RegisterSessionFileSetting("FileSetToMongoCollection",
                               {"FilesToCollectionSessions", "Files To Collection Session(*.mlm)|*.mlm", "mlm", "Import"});
    RegisterSessionFileSetting("FileSetToMongoCollectionSet", {"FilesToCollectionsSessions",
                                                               "Files To Collections Session(*.mla)|*.mla", "mla", "Import"});
  }
  void RegisterForms() override {}
  // "Wrong" leads to a registered class that is not a source model, and "Ghost" to a class name
  // that RegisterClasses does not register, which gives tests two different failures to provoke.
  void RegisterTypeClasses() override {
    RegisterSourceTypeClass("Memory", "SourceOptions", "TestMemorySourceOptions");
    RegisterSourceTypeClass("Txt", "SourceOptions", "TestMemorySourceOptions");
    RegisterSourceTypeClass("Wrong", "SourceOptions", "TestWrongFamily");
    RegisterSourceTypeClass("Ghost", "SourceOptions", "GhostSourceOptions");
    RegisterDestTypeClass("MongoCollection", "DestOptions", "TestMemoryDestOptions");
  }
  std::unique_ptr<TDataConvertModel> NewItemMapSourceColumnOptions() override { return nullptr; }
  std::unique_ptr<TDataConvertModel> NewItemMapDestColumnOptions() override { return nullptr; }
  // The argument is ignored and the class name is fixed. RegisterClasses does not register the
  // three controller classes named here and below.
  std::unique_ptr<TObject> NewItemMapSourceColumnController(const std::string&) override {
    return CreateByClassName("TTestItemMapSourceColumnController", {});
  }
  std::unique_ptr<TObject> NewItemMapDestColumnController(const std::string&) override {
    return CreateByClassName("TTestItemMapDestColumnController", {});
  }
  std::unique_ptr<TObject> NewItemMapFiledsConfigColumnController(const std::string&) override {
    return CreateByClassName("TTestItemMapFiledsConfigColumnController", {});
  }
};
