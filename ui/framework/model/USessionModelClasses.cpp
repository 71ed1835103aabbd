/*
 * Ties class names to functions that build the set and item-map models, and two kind names to the
 * base class their objects need. A creator takes from the arguments just what its class's
 * constructor wants. The sets and the many-to-many map dereference the Factory pointer, so it must
 * be set for them.
 */
#include "ui/framework/model/USessionModelClasses.h"

#include "core/UConvertSessionObjectFactory.h"
#include "ui/framework/model/U1ItemDestSetOptions.h"
#include "ui/framework/model/U1ItemSourceSetOptions.h"
#include "ui/framework/model/U1To1ItemMapOptions.h"
#include "ui/framework/model/UNItemDestSetOptions.h"
#include "ui/framework/model/UNItemSourceSetOptions.h"
#include "ui/framework/model/UNTo1ItemMapOptions.h"
#include "ui/framework/model/UNToNItemMapOptions.h"

void RegisterSessionModelClasses() {
  using F = TConvertSessionObjectFactory;
  F::RegisterCreator("T1ItemSourceSetOptions", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    return std::make_unique<T1ItemSourceSetOptions>(*a.Factory, a.Type);
  });
  // Unlike the other creators, this one passes SetType on, as that set loads and configures its
  // source options according to it.
  F::RegisterCreator("TNItemSourceSetOptions", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    return std::make_unique<TNItemSourceSetOptions>(*a.Factory, a.Type, a.SetType);
  });
  F::RegisterCreator("T1ItemDestSetOptions", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    return std::make_unique<T1ItemDestSetOptions>(*a.Factory, a.Type);
  });
  F::RegisterCreator("TNItemDestSetOptions", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    return std::make_unique<TNItemDestSetOptions>(*a.Factory, a.Type);
  });
  F::RegisterCreator("T1To1ItemMapOptions", [](const TSessionObjectArgs&) -> std::unique_ptr<TObject> {
    return std::make_unique<T1To1ItemMapOptions>();
  });
  F::RegisterCreator("TNTo1ItemMapOptions", [](const TSessionObjectArgs&) -> std::unique_ptr<TObject> {
    return std::make_unique<TNTo1ItemMapOptions>();
  });
  // Dereferences ConvertTypeOptions as well as Factory, so both must be set, even though the
  // constructor does not use the options.
  F::RegisterCreator("TNToNItemMapOptions", [](const TSessionObjectArgs& a) -> std::unique_ptr<TObject> {
    return std::make_unique<TNToNItemMapOptions>(*a.Factory, *a.ConvertTypeOptions);
  });
  // The check uses dynamic_cast, so classes derived from the base pass too. TNItemSourceSetOptions
  // casts its choice again because it needs the typed pointer.
  F::RegisterKindBase("SourceSetChoiceOptions", "TSourceSetChoiceOptions", [](const TObject& o) {
    return dynamic_cast<const TSourceSetChoiceOptions*>(&o) != nullptr;
  });
  F::RegisterKindBase("DestSetContainOptions", "TDestSetContainOptions", [](const TObject& o) {
    return dynamic_cast<const TDestSetContainOptions*>(&o) != nullptr;
  });
}
