#pragma once
// Base of destination options: the destination field list with per-field
// format, null-if text and flag, the row writer, and the flags that let the
// items of a many-to-one run share one destination.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

#include "core/UDataConvertModel.h"
#include "core/UDataWriter.h"
#include "core/UDateFormatMatcher.h"
#include "core/UStringList.h"

// One destination field.
struct TDestItemInfo {
  std::string Name;
  std::string Format;  // a date or number mask
  std::string NullIf;  // a source value stored as null
  bool Flag = false;

  static void Clear(TDestItemInfo& info) { info = TDestItemInfo(); }
};

// name=value lines whose names are looked up without regard to letter case.
using TNameValueList = std::vector<std::pair<std::string, std::string>>;

class TDestOptions : public TDataConvertModel {
 public:
  TDestOptions();
  ~TDestOptions() override;

  TStringList FieldNames;
  TNameValueList FieldFormats;
  TNameValueList FieldNullIfs;
  TStringList FlaggedFields;

  // The writer (created on first use by CreateDataWriter); nullptr when the
  // destination has none.
  TDataWriter* DataWriter();
  bool HasDataWriter() const { return FDataWriter != nullptr; }

  // Each destination creates its writer, hands it its options and writes its
  // own keys; the base has no writer and no keys.
  virtual std::unique_ptr<TDataWriter> CreateDataWriter() { return nullptr; }
  virtual void FreeDataWriter();
  virtual void ConfigDataWriter() {}
  virtual bool NeedConvert();
  virtual std::string GetDestDesc() const { return std::string(); }
  virtual std::string GetDestName() const { return std::string(); }
  void SaveToFile(const std::string&, const std::string&) override {}
  void LoadFromFile(const std::string&, const std::string&) override {}

  // The matcher that decides which fields keep a date format; the base one
  // is switched off.
  TDateFormatMatcher& DateFormatMatcher() { return *FDateFormatMatcher; }
  void SetDateFormatMatcher(std::unique_ptr<TDateFormatMatcher> matcher);

  void ClearFields();
  void AddField(const TDestItemInfo& info);
  // As AddField, but the format is kept only for a named date field.
  void AddMappedField(const TDestItemInfo& info);
  int32_t GetFieldCount() const;
  // EListError for an index outside the list.
  std::string GetFieldName(int32_t index) const;
  std::string GetFieldFormat(int32_t index) const;
  std::string GetFieldNullIf(int32_t index) const;
  bool GetFieldFlag(int32_t index) const;

  // Refresh, then ConfigDataWriter.
  void PrepareConvert();
  // The same field names, formats and null-if texts (flags not compared).
  bool Equals(const TDataConvertModel& other) const override;

  // Set by the many-to-many item map once it configured the item.
  bool ItemConfigured() const { return FItemConfigured; }
  void SetItemConfigured(bool value) { FItemConfigured = value; }
  // One destination shared by every item of a many-to-one run; FirstItem and
  // LastItem tell the current item's place in that run.
  bool SharedDest() const { return FSharedDest; }
  bool FirstItem() const { return FFirstItem; }
  bool LastItem() const { return FLastItem; }
  void SetSharedDest(bool value) { FSharedDest = value; }
  void SetFirstItem(bool value) { FFirstItem = value; }
  void SetLastItem(bool value) { FLastItem = value; }
  // The shared destination's writer was started by an item of the current
  // run. Until one has started it, every item counts as the first, so a run
  // whose first items fail early still prepares (and, for "Replace", empties)
  // the destination once.
  bool SharedWriterStarted() const { return FSharedWriterStarted; }
  void SetSharedWriterStarted(bool value) { FSharedWriterStarted = value; }

  static std::string FindValue(const TNameValueList& list, const std::string& name);
  static void StoreValue(TNameValueList& list, const std::string& name, const std::string& value);

  // The position of a name in a long name=value list, so that a map of many
  // fields is built and read in time linear in its fields. Rebuilt when the
  // list changed behind it; a hit is checked against the list.
  class TNameIndex {
   public:
    // The position of `name` in `list` (letter case aside), or -1.
    ptrdiff_t Find(const TNameValueList& list, std::string_view name);
    // StoreValue through the index.
    void Store(TNameValueList& list, const std::string& name, const std::string& value);
    // Forgets every position: for a list that is emptied and filled again,
    // which may reuse its buffer.
    void Reset();

   private:
    void Sync(const TNameValueList& list);
    const void* FData = nullptr;
    size_t FCount = 0;
    std::unordered_map<std::string, size_t> FAt;  // lower-cased name: first position
  };

 protected:
  std::unique_ptr<TDataWriter> FDataWriter;
  std::unique_ptr<TDateFormatMatcher> FDateFormatMatcher;
  bool FItemConfigured = false;
  bool FSharedDest = false;
  bool FFirstItem = false;
  bool FLastItem = false;
  bool FSharedWriterStarted = false;
  mutable TNameIndex FFormatIndex;
  mutable TNameIndex FNullIfIndex;
};
