/*
 * Builds a many-item destination set around a container that the factory makes for the item type.
 * Saving, loading, comparing and refreshing go to the container alone. ConfigItem reuses the one
 * destination options object for each item, so it holds the values of the item configured last.
 */
#include "ui/framework/model/UNItemDestSetOptions.h"

#include "core/UConvertSessionObjectFactory.h"
#include "core/URttiUtil.h"

TNItemDestSetOptions::TNItemDestSetOptions(TConvertSessionObjectFactory& factory, const std::string& itemDestType)
    : TDestSetOptions(factory, itemDestType) {
  std::unique_ptr<TDataConvertModel> contain = factory.NewDestSetContainOptions(itemDestType);
  auto* typed = dynamic_cast<TDestSetContainOptions*>(contain.get());
  // The pointer is still owned by contain here, so an object of the wrong type is freed as the
  // exception leaves; ownership moves on only after the check.
  if (!typed) throw EInvalidCast(TRttiUtil::CastErrorText("TDestSetContainOptions", contain->ClassName()));
  contain.release();
  FContainOptions.reset(typed);
}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FContainOptions->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FContainOptions->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<TNItemDestSetOptions>(other);
  return FContainOptions->Equals(*o.FContainOptions);
}

void TNItemDestSetOptions::Refresh() { FContainOptions->Refresh(); }

void TNItemDestSetOptions::ConfigItem(const TReferableItems& items) {
  FContainOptions->ConfigItemDest(*FDestOptions, items);
  FDestOptions->Refresh();
}

std::string TNItemDestSetOptions::GetItemDesc() const { return FContainOptions->GetContainerName(); }
