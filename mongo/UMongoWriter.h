#pragma once
// The MongoDB row writer: each source row, handed over column by column as
// text, becomes one BSON document inserted into one collection. The type of
// every value is read from its text (see UMongoValueTyper.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/UDataWriter.h"
#include "core/UDateFormatParser.h"
#include "core/UStringList.h"
#include "mongo/bsonTree.h"

class TMongoConnection;
class TMongoLink;

class TMongoWriter : public TDataWriter {
 public:
  TMongoWriter();
  ~TMongoWriter() override;

  const TStringList& Columns() override { return FFieldNames; }
  // Drops the collection for "Replace"; starts a new row document.
  void BeforeWork() override;
  void AfterWork() override {}
  void BeginRecord() override;
  void SetValue(int32_t index, std::string_view value) override;
  void Write() override;
  std::string GetDesc() override { return "To Collection: " + FCollection; }
  // The table structure is accepted and ignored.
  void InitBySourceTableStruct(TTableStruct&) override {}

  // Field i is the destination field name of source column i.
  void SetFieldNames(const TStringList& names);
  void SetConnection(TMongoConnection* connection) { FConnection = connection; }
  TMongoConnection* Connection() const { return FConnection; }
  // With the load type "Replace" (any letter case) the collection is dropped;
  // a collection that does not exist yet is fine, any other failure raises.
  void DropCollectionIfNeed();

  const std::string& Collection() const { return FCollection; }
  void SetCollection(std::string collection) { FCollection = std::move(collection); }
  // "Append" or "Replace".
  const std::string& LoadType() const { return FLoadType; }
  void SetLoadType(std::string loadType) { FLoadType = std::move(loadType); }

  // The document of the current row.
  const IBSONDocumentPtr& RowDocument() const { return FDocument; }
  // The date mask remembered for a field, "not_date", or "" before its first value.
  std::string FieldDateMask(std::string_view fieldName) const;

  static constexpr const char* NotDate = "not_date";

 private:
  // Per column: the remembered date mask of its field, resolved once.
  struct TColumnDate {
    bool Known = false;
    bool IsDate = false;
    const std::string* Mask = nullptr;  // into FFieldDateMasks
  };
  TMongoLink& Wire();
  const TColumnDate& ColumnDate(int32_t index, std::string_view value);
  void SetArray(const std::string& key, std::string_view text);
  void SetDate(const std::string& key, std::string_view text, const std::string& mask);
  bool CollectionExists(TMongoLink& wire);

  std::string FCollection;
  std::string FLoadType;
  TMongoConnection* FConnection = nullptr;  // not owned
  TStringList FFieldNames;
  IBSONDocumentPtr FDocument;
  std::unique_ptr<TDateFormatParser> FDateFormatParser;
  // Field name -> its date mask or "not_date"; kept as long as the writer.
  std::unordered_map<std::string, std::string> FFieldDateMasks;
  std::vector<TColumnDate> FColumnDates;
  IBSONDocumentPtr FArrayScratch;
  std::string FJsonScratch;
};
