/*
 * Creates the source options of an item through the factory and supplies defaults for sets with
 * one source.
 */
#include "core/USourceSetOptions.h"

#include "core/UConvertSessionObjectFactory.h"

// FSourceOptions is built from FItemType, not from the parameter, which is moved from by then;
// FItemType must therefore stay declared before it.
TSourceSetOptions::TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string itemType)
    : FFactory(factory), FItemType(std::move(itemType)), FSourceOptions(factory.NewSourceOptions(FItemType)) {}

TSourceSetOptions::~TSourceSetOptions() = default;

TAfterConvertFailures TSourceSetOptions::AfterConvert(const TStringList&) { return {}; }

std::string TSourceSetOptions::GetItemSourceDesc(int32_t) {
  return FSourceOptions ? FSourceOptions->GetSourceDesc() : std::string();
}
