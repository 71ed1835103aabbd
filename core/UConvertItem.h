#pragma once
// Binds the item about to run to the objects the converter works with: the
// row reader, the row writer and the bad-rows file creator.
#include <cstdint>
#include <memory>

#include "core/UBadFileCreator.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UDestOptions.h"
#include "core/UObject.h"

class TConvertItem : public TObject {
 public:
  TConvertItem();
  ~TConvertItem() override;

  // Readies reader and writer for a run.
  virtual void Prepare();
  // After the converter opened the reader: the bad-rows file creator is
  // pointed at it and the writer must have a column for every reader column.
  virtual void DoAfterDataReaderOpen();
  // The error limit of the run (0: none). Default 50.
  virtual int32_t ErrorsToAllow();

  TDataReader* DataReader() const { return FDataReader; }
  TDataWriter* DataWriter() const { return FDataWriter; }
  TBadFileCreator* BadFileCreator() const { return FBadFileCreator.get(); }
  TDestOptions* DestOptions() const { return FDestOptions; }
  void SetDestOptions(TDestOptions* options) { FDestOptions = options; }

 protected:
  // Raises when the writer has fewer columns than the reader.
  void CheckColumnCount();

  TDestOptions* FDestOptions = nullptr;    // not owned
  TDataReader* FDataReader = nullptr;      // not owned
  TDataWriter* FDataWriter = nullptr;      // not owned
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
  int32_t FErrorsToAllow = 50;
};
