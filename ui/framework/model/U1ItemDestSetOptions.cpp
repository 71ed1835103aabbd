#include "ui/framework/model/U1ItemDestSetOptions.h"

T1ItemDestSetOptions::T1ItemDestSetOptions(TConvertSessionObjectFactory& factory, const std::string& destType)
    : TDestSetOptions(factory, destType) {}

void T1ItemDestSetOptions::SaveToFile(const std::string& fileName, const std::string& section) {
  FDestOptions->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
  // What the destination holds now is read where it is used: by a run as it
  // prepares its destination, by the windows off their own thread.
  FDestOptions->LoadFromFile(fileName, section);
}

bool T1ItemDestSetOptions::Equals(const TDataConvertModel& other) const {
  const auto& o = CastModel<T1ItemDestSetOptions>(other);
  return FDestOptions->Equals(*o.FDestOptions);
}

std::string T1ItemDestSetOptions::GetItemDesc() const { return FDestOptions->GetDestDesc(); }
