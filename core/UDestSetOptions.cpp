/*
 * Obtains the destination options from the factory during construction, which needs FItemType
 * declared, and so initialised, before FDestOptions.
 */
#include "core/UDestSetOptions.h"

#include "core/UConvertSessionObjectFactory.h"

TDestSetOptions::TDestSetOptions(TConvertSessionObjectFactory& factory, std::string itemType)
    : FFactory(factory), FItemType(std::move(itemType)), FDestOptions(factory.NewDestOptions(FItemType)) {}

TDestSetOptions::~TDestSetOptions() = default;
