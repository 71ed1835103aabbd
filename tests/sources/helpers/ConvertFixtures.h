#pragma once
// A converter run from a reader made by the test into an in-memory writer.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/UConvertItem.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UException.h"

namespace fixtures {

using Rows = std::vector<std::vector<std::string>>;

// Keeps every written record; refuses values equal to RejectValue.
class TMemoryWriter : public TDataWriter {
 public:
  explicit TMemoryWriter(TStringList columns) : FColumns(std::move(columns)) {}
  const TStringList& Columns() override { return FColumns; }
  void BeginRecord() override { FRow.clear(); }
  void SetValue(int32_t, std::string_view value) override {
    if (!RejectValue.empty() && value == RejectValue) throw Exception("value refused: " + std::string(value));
    FRow.emplace_back(value);
  }
  void Write() override { Written.push_back(FRow); }
  std::string GetDesc() override { return "To Memory"; }
  bool NeedSourceTableStruct() override { return false; }

  Rows Written;
  std::string RejectValue;

 private:
  TStringList FColumns;
  std::vector<std::string> FRow;
};

// A convert item over the test's reader and writer; no errors allowed.
class TReaderConvertItem : public TConvertItem {
 public:
  TReaderConvertItem(TDataReader* reader, TDataWriter* writer) : FReader(reader), FWriter(writer) {}
  void Prepare() override {
    FDataReader = FReader;
    FDataWriter = FWriter;
    TConvertItem::Prepare();
  }
  int32_t ErrorsToAllow() override { return 0; }

 private:
  TDataReader* FReader;
  TDataWriter* FWriter;
};

}  // namespace fixtures
