#pragma once
// One configured import: six option models (convert type, source set,
// destination set, item map, rows select, misc - the order of saving,
// loading, comparing and describing) and the convert item that the run
// reuses for every item.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/UConvertItem.h"
#include "core/UConvertMiscOptions.h"
#include "core/UConvertRowsSelectOptions.h"
#include "core/UConvertTypeOptions.h"
#include "core/UDataConvertModel.h"
#include "core/UDestSetOptions.h"
#include "core/UItemMapOptions.h"
#include "core/USourceSetOptions.h"
#include "core/UTaskSession.h"

class TConvertSessionObjectFactory;

class TConvertSession : public TTaskSession {
 public:
  // The set and item-map models come from the factory (the process-wide one
  // when none is given).
  explicit TConvertSession(std::unique_ptr<TConvertTypeOptions> options,
                           TConvertSessionObjectFactory* factory = nullptr);
  ~TConvertSession() override;

  TConvertTypeOptions* ConvertTypeOptions() const { return FConvertTypeOptions; }
  TSourceSetOptions* SourceSetOptions() const { return FSourceSetOptions; }
  TDestSetOptions* DestSetOptions() const { return FDestSetOptions; }
  TItemMapOptions* ItemMapOptions() const { return FItemMapOptions; }
  TConvertRowsSelectOptions* ConvertRowsSelectOptions() const { return FConvertRowsSelectOptions; }
  TConvertMiscOptions* ConvertMiscOptions() const { return FConvertMiscOptions; }
  TConvertItem* ConvertItem() const { return FConvertItem.get(); }
  const std::vector<std::unique_ptr<TDataConvertModel>>& Models() const { return FModels; }
  TConvertSessionObjectFactory& Factory() const { return *FFactory; }

  // Selects item index in the sets, logs the models, wires the convert
  // item. Raises "Log File can not set to Source Data File." when the run
  // log is the source file itself.
  void ConfigOne(int32_t index);
  void AfterConvertOne(int32_t index);
  // The source of item index without configuring it (empty when unknown).
  std::string GetItemSourceDesc(int32_t index) const;
  int32_t ItemCount() const;
  bool NeedConvert() const;
  // The current source's file name without folder.
  std::string GetSourceName() const;
  std::string GetDestName() const;
  void LogModelDescriptions() const;

  void Save(const std::string& fileName) override;
  void Load(const std::string& fileName) override;
  // EInvalidCast when other is not a TConvertSession.
  bool Equals(const TTaskSession& other) const override;
  // Every model writes its keys into the section ("Convert" when none);
  // other keys and sections of the file stay as they are.
  void SaveModels(const std::string& fileName) override;
  void LoadModels(const std::string& fileName) override;
  // ESessionFileError when the session's source names and destination
  // fields are both given and differ in number.
  void CheckFieldLists(const std::string& fileName) const;
  bool IsBlank() const override;
  std::unique_ptr<TTaskSession> NewSameTypeSession() const override;
  // "From : " + source description + CR LF + "To : " + destination description.
  std::string GetDescription() const override;

 private:
  void CheckLogFile() const;

  TConvertSessionObjectFactory* FFactory;
  std::vector<std::unique_ptr<TDataConvertModel>> FModels;
  TConvertTypeOptions* FConvertTypeOptions = nullptr;
  TSourceSetOptions* FSourceSetOptions = nullptr;
  TDestSetOptions* FDestSetOptions = nullptr;
  TItemMapOptions* FItemMapOptions = nullptr;
  TConvertRowsSelectOptions* FConvertRowsSelectOptions = nullptr;
  TConvertMiscOptions* FConvertMiscOptions = nullptr;
  std::unique_ptr<TConvertItem> FConvertItem;
};
