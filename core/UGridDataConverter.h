#pragma once
// The converter of one convert item: every column of every record goes as
// text from the item's reader to its writer; failed rows go to the bad-rows
// file; each step is traced at debug level on "Global".
#include <cstdint>
#include <string>
#include <string_view>

#include "core/UIterativeConverter.h"

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

class TGridDataConverter : public TIterativeConverter {
 public:
  TConvertItem* ConvertItem() const { return FConvertItem; }
  void SetConvertItem(TConvertItem* item) { FConvertItem = item; }
  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  TBadFileCreator* BadFileCreator() const { return FBadFileCreator; }
  int32_t ColumnCount() const { return FColumnCount; }

 protected:
  void Init() override;
  void StartConvert() override;
  void EndConvert() override;
  void FinishConvert() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsTotalRowsUnknown() override;
  void CalcTotalRows() override;
  int32_t CurrentIndex() override;

  void DoReadError(const Exception& e);
  void DoSetValueError(int32_t index, std::string_view value, const Exception& e);
  void DoWriteError(const Exception& e);

  TConvertItem* FConvertItem = nullptr;    // not owned
  int32_t FColumnCount = 0;
  TDataReader* FDataReader = nullptr;      // not owned
  TDataWriter* FDataWriter = nullptr;      // not owned
  TBadFileCreator* FBadFileCreator = nullptr;  // not owned
};
