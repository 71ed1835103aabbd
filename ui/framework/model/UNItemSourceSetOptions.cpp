/*
 * Pairs a choice of files with a single source options object that reads them one at a time.
 * Loading points that object at the first file and ConfigItem points it at the item to convert, so
 * what it holds depends on the last of these calls. Names, counts and indexes come from the
 * choice, while the set type decides when column settings are loaded or cleared.
 */
#include "ui/framework/model/UNItemSourceSetOptions.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/UFileUtil.h"
#include "core/URttiUtil.h"

TNItemSourceSetOptions::TNItemSourceSetOptions(TConvertSessionObjectFactory& factory,
                                               const std::string& itemSourceType, const std::string& setType)
    : TSourceSetOptions(factory, itemSourceType), FSetType(setType) {
  std::unique_ptr<TDataConvertModel> choice = factory.NewSourceSetChoiceOptions(itemSourceType);
  auto* typed = dynamic_cast<TSourceSetChoiceOptions*>(choice.get());
  // Thrown while choice still owns the object, which is then freed; release comes only after the
  // type is known to fit.
  if (!typed) throw EInvalidCast(TRttiUtil::CastErrorText("TSourceSetChoiceOptions", choice->ClassName()));
  choice.release();
  FChoiceOptions.reset(typed);
  FSourceOptions->SetType = setType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FChoiceOptions->SaveToFile(fileName, section);
  FSourceOptions->SaveToFile(fileName, section);
}

void TNItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FChoiceOptions->LoadFromFile(fileName, section);
  // A many-to-one set loads the source options' keys in every case. Another set type does so only
  // if "MapColumns=" occurs somewhere in the file, in whatever section; otherwise the source
  // options keep the values they have.
  if (FSetType == "SetTypeNTo1") {
    FSourceOptions->LoadFromFile(fileName, section);
  } else if (ReadTextFile(fileName).find("MapColumns=") != std::string::npos) {
    FSourceOptions->LoadFromFile(fileName, section);
  }
  const std::string firstFile = FChoiceOptions->GetFirstFile();
  // A choice without files leaves nothing to read.
  if (firstFile.empty()) return;
  // Comes after the load, so the first chosen file takes the place of a data file the keys may
  // have set, and before the refresh, which then works on it.
  FSourceOptions->SetDataFile(firstFile);
  FSourceOptions->Refresh();
}

bool TNItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TNItemSourceSetOptions>(other);
  return FChoiceOptions->Equals(*o.FChoiceOptions) && FSourceOptions->Equals(*o.FSourceOptions);
}

// Leaves the source options alone; LoadFromFile and ConfigItem refresh those once a file is set.
void TNItemSourceSetOptions::Refresh() { FChoiceOptions->Refresh(); }

TAfterConvertFailures TNItemSourceSetOptions::AfterConvert(const TStringList& succeededItems) {
  TAfterConvertFailures failures = FChoiceOptions->AfterConvert(succeededItems);
  FSourceOptions->EndRun();
  return failures;
}

void TNItemSourceSetOptions::ConfigItem(int32_t index) {
  FChoiceOptions->ConfigItemSource(*FSourceOptions, index);
  // Sits between the two calls so that the item's file is already given and the refresh sees the
  // columns after clearing.
  if (FSetType == "SetTypeNToN") FSourceOptions->ClearColumnsIfNotMapped();
  FSourceOptions->Refresh();
}

int32_t TNItemSourceSetOptions::GetItemCount() { return FChoiceOptions->GetFileCount(); }

std::string TNItemSourceSetOptions::GetItemDesc() const { return FChoiceOptions->GetFolder(); }

std::string TNItemSourceSetOptions::NoItemsText() {
  return FChoiceOptions->GetFileCount() == 0 ? FChoiceOptions->NoFilesText() : std::string();
}

std::string TNItemSourceSetOptions::GetItemSourceDesc(int32_t index) {
  const TStringList names = FChoiceOptions->GetItemNames();
  // The sign is tested before the cast, because -1 as size_t would be a huge number. With three
  // names, 0 to 2 are valid and other indexes give an empty text.
  if (index < 0 || size_t(index) >= names.size()) return std::string();
  return GetItemFileName(names[size_t(index)]);
}

std::string TNItemSourceSetOptions::GetItemFileName(const std::string& itemName) const {
  return FChoiceOptions->ToFileName(itemName);
}

int32_t TNItemSourceSetOptions::IndexOfItem(const std::string& itemName) { return FChoiceOptions->IndexOfItem(itemName); }

TStringList TNItemSourceSetOptions::GetItemNames() { return FChoiceOptions->GetItemNames(); }

std::string TNItemSourceSetOptions::GetItemDisplayName(const std::string& itemName) const {
  return FChoiceOptions->GetItemDisplayName(itemName);
}
