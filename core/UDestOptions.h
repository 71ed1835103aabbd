#pragma once
// Destination options: the flags of a destination shared by the items of a
// many-to-one run, read by the converter and the convert item.
#include "core/UObject.h"

class TDestOptions : public TObject {
 public:
  bool SharedDest() const { return FSharedDest; }
  bool FirstItem() const { return FFirstItem; }
  bool LastItem() const { return FLastItem; }
  void SetSharedDest(bool value) { FSharedDest = value; }
  void SetFirstItem(bool value) { FFirstItem = value; }
  void SetLastItem(bool value) { FLastItem = value; }

 protected:
  bool FSharedDest = false;
  bool FFirstItem = false;
  bool FLastItem = false;
};
