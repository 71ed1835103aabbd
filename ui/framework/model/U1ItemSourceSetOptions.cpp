/*
 * Passes saving, loading, comparing and describing of a one-item source set straight to the source
 * options it wraps, so the set writes no keys of its own.
 */
#include "ui/framework/model/U1ItemSourceSetOptions.h"

T1ItemSourceSetOptions::T1ItemSourceSetOptions(TConvertSessionObjectFactory& factory, const std::string& sourceType)
    : TSourceSetOptions(factory, sourceType) {}

void T1ItemSourceSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FSourceOptions->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  FSourceOptions->LoadFromFile(fileName, section);
  // Has to follow the load, so that the refresh works with the values just read.
  FSourceOptions->Refresh();
}

bool T1ItemSourceSetOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<T1ItemSourceSetOptions>(other);
  return FSourceOptions->Equals(*o.FSourceOptions);
}

std::string T1ItemSourceSetOptions::GetItemDesc() const { return FSourceOptions->GetSourceDesc(); }
