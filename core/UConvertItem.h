#pragma once
// Binds the item about to run to the objects the converter works with: the
// option models of the session (set by TConvertSession.ConfigOne before each
// item), the row reader, the row writer and the bad-rows file creator.
#include <cstdint>
#include <memory>

#include "core/UBadFileCreator.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UDestOptions.h"
#include "core/UObject.h"
#include "core/UPartRowDataReader.h"

class TSourceOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;

class TConvertItem : public TObject {
 public:
  TConvertItem();
  ~TConvertItem() override;

  // Readies the source and destination options, takes their reader and
  // writer, applies the row window and hands the source's table structure
  // and sample rows to the writer. Each step is a debug line of "Global".
  virtual void Prepare();
  // After the converter opened the reader: the bad-rows file creator is
  // pointed at it and the writer must have a column for every reader column.
  virtual void DoAfterDataReaderOpen();
  // After the writer's BeforeWork returned.
  virtual void DoAfterWriterStarted();
  // The misc options' ErrorsToAllow (50 without misc options).
  virtual int32_t ErrorsToAllow();
  // The destination options' NeedConvert (true without them).
  virtual bool NeedConvert();

  TSourceOptions* SourceOptions() const { return FSourceOptions; }
  TDestOptions* DestOptions() const { return FDestOptions; }
  TConvertRowsSelectOptions* ConvertRowsSelectOptions() const { return FConvertRowsSelectOptions; }
  TConvertMiscOptions* ConvertMiscOptions() const { return FConvertMiscOptions; }
  void SetSourceOptions(TSourceOptions* options) { FSourceOptions = options; }
  void SetDestOptions(TDestOptions* options) { FDestOptions = options; }
  void SetConvertRowsSelectOptions(TConvertRowsSelectOptions* options) { FConvertRowsSelectOptions = options; }
  void SetConvertMiscOptions(TConvertMiscOptions* options) { FConvertMiscOptions = options; }

  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  TBadFileCreator* BadFileCreator() const { return FBadFileCreator.get(); }

 protected:
  // With LoadRowsType "part": the reader becomes a window of LoadRows records
  // after SkipRows; raises when the window starts beyond the last record.
  void ConfigDataReaderWithConvertRowsSelectOptions();
  // Raises when the writer has fewer columns than the reader.
  void CheckColumnCount();
  void LogDescriptions();

  TSourceOptions* FSourceOptions = nullptr;                        // not owned
  TDestOptions* FDestOptions = nullptr;                            // not owned
  TConvertRowsSelectOptions* FConvertRowsSelectOptions = nullptr;  // not owned
  TConvertMiscOptions* FConvertMiscOptions = nullptr;              // not owned
  TDataReader* FDataReader = nullptr;                              // not owned
  TDataWriter* FDataWriter = nullptr;                              // not owned
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
  std::unique_ptr<TPartRowDataReader> FPartRowDataReader;
  int32_t FErrorsToAllow = 50;
};
