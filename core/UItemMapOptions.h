#pragma once
// Base of the models that pair source items with destination items and
// configure one item at a time for the run.
#include <cstdint>
#include <string>

#include "core/UDataConvertModel.h"
#include "core/UStringList.h"
#include "core/UDestSetOptions.h"
#include "core/USourceSetOptions.h"

class TItemMapOptions : public TDataConvertModel {
 public:
  TSourceSetOptions* SourceSetOptions() const { return FSourceSetOptions; }
  TDestSetOptions* DestSetOptions() const { return FDestSetOptions; }

  virtual void SetSourceSetOptions(TSourceSetOptions* set) { FSourceSetOptions = set; }
  virtual void SetDestSetOptions(TDestSetOptions* set) { FDestSetOptions = set; }
  // The source set's item count.
  virtual int32_t GetItemCount();
  // Selects item index in the source and destination sets.
  virtual void ConfigOne(int32_t index) = 0;
  virtual void AfterConvertOne(int32_t index);
  // The source of item index as a run's summary names it, found without
  // configuring the item (so also when configuring it fails); empty when
  // unknown.
  virtual std::string GetItemSourceDesc(int32_t index);
  // Lines for the run's log that configuring items gathered (files that
  // meet in one destination, ...); each is taken once.
  virtual TStringList TakeNotes() { return {}; }

 protected:
  TSourceSetOptions* FSourceSetOptions = nullptr;  // not owned
  TDestSetOptions* FDestSetOptions = nullptr;      // not owned
};
