#pragma once
// The row writer every destination implements. Values arrive as UTF-8 text
// views valid only during the call; the writer decides their type.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/UObject.h"
#include "core/UStringList.h"

class TTableStruct;  // the source's field names and types (source options)

// Up to 10 sample rows of the source, each a list of column texts.
using TSampleRows = std::vector<TStringList>;

class TDataWriter : public TObject {
 public:
  // The writer's field names, one per source column, in source column order.
  virtual const TStringList& Columns() = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  virtual void SetValue(int32_t index, std::string_view value) { (void)index; (void)value; }
  virtual void Write() {}
  virtual std::string GetDesc() { return std::string(); }
  virtual bool NeedSourceTableStruct() { return true; }
  virtual void InitBySourceTableStruct(TTableStruct& tableStruct) { (void)tableStruct; }
  virtual bool NeedSourceSample() { return false; }
  virtual void ReadSourceSample(const TSampleRows& rows) { (void)rows; }

  // "DataWriter class " + class name + CR LF + " Desc: " + GetDesc.
  std::string GetDescription();
  int32_t GetColumnCount();
};
