#pragma once
// Many files into many destinations: a list of items (include flag, source
// item, destination item) kept by a source column and a destination column
// that the product supplies.
#include <cstdint>
#include <memory>
#include <string>

#include "core/UConvertTypeOptions.h"
#include "core/UItemMapOptions.h"
#include "ui/framework/model/UItemMapDestColumnOptions.h"
#include "ui/framework/model/UItemMapSourceColumnOptions.h"

class TNToNItemMapOptions : public TItemMapOptions {
 public:
  // The columns come from the factory's NewItemMapSourceColumnOptions and
  // NewItemMapDestColumnOptions.
  TNToNItemMapOptions(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options);
  ~TNToNItemMapOptions() override;

  TItemMapItems& Items() { return FItems; }
  TItemMapSourceColumnOptions* SourceColumnOptions() const { return FSourceColumnOptions.get(); }
  TItemMapDestColumnOptions* DestColumnOptions() const { return FDestColumnOptions.get(); }

  void SetSourceSetOptions(TSourceSetOptions* set) override;
  void SetDestSetOptions(TDestSetOptions* set) override;

  // The source column's keys, then the destination column's.
  void SaveToFile(const std::string& fileName, const std::string& section) override;
  void LoadFromFile(const std::string& fileName, const std::string& section) override;
  // The same included items in the same order and equal destination
  // columns.
  bool Equals(const TDataConvertModel& other) const override;
  // The number of included items.
  int32_t GetItemCount() override;
  // Configures the index-th included item in both sets; item 0 starts a
  // run (the destination column's StartRun).
  void ConfigOne(int32_t index) override;
  void AfterConvertOne(int32_t index) override;
  std::string GetItemSourceDesc(int32_t index) override;
  // The destination column's notes.
  TStringList TakeNotes() override;

  // The position in Items of the index-th included item; raises
  // "TNToNItemMapOptions.GetOriginIndex(" + index + ")" when there is none.
  int32_t GetOriginIndex(int32_t index) const;

 private:
  TItemMapItems FItems;
  std::unique_ptr<TItemMapSourceColumnOptions> FSourceColumnOptions;
  std::unique_ptr<TItemMapDestColumnOptions> FDestColumnOptions;
};
