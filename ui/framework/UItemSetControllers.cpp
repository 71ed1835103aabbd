/*
 * Builds the one-item and N-item sets from objects the session factory makes, then relays options,
 * UI parts and change events between a set and the pages inside it. A set controller creates its
 * children in its constructor, and SetOptions hands each child its slice of the model, or null
 * when there is none. InitUIForSubControllers then gives the children shown on a page their UI
 * part. Page changes travel up through OnChange to ViewChanged, except that a change in an N-item
 * set's file choice feeds the first chosen file to the source page instead.
 */
#include "ui/framework/UItemSetControllers.h"

#include "ui/mongo/UMongoServerWait.h"

namespace {

// Narrows a factory product to the type the caller needs. A null product fails the cast too and is
// reported as "nil".
template <class T>
std::unique_ptr<T> TakeAs(std::unique_ptr<TObject> object, const char* from = "TObject") {
  if (auto* typed = dynamic_cast<T*>(object.get())) {
    // Released only once the cast has succeeded; on failure the object still owns the product,
    // which lets the message read its class name and frees it as the exception leaves.
    object.release();
    return std::unique_ptr<T>(typed);
  }
  throw EInvalidCast(std::string("Cast Error: ") + from + " to " + TypeNameOf<T>() +
                     ", Real type: " + (object ? object->ClassName() : std::string("nil")));
}

}  // namespace

// ---- UI parts

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage(TConvertSessionObjectFactory& factory,
                                                   const std::string& sourceType, const std::string& setType)
    : SourceType(sourceType), SetType(setType) {
  FChoicePackage = TakeAs<TPartUIPackage>(factory.NewSourceSetChoiceUIPackage(sourceType));
  // Other item types have no configuration page, so SourcePackage stays null for them.
  if (TConvertSessionObjectFactory::IsFileItemType(sourceType)) {
    FSourcePackage = TakeAs<TPartUIPackage>(factory.NewSourceUIPackage(sourceType));
    // A part that is no TSourceUIPackage is accepted as it is and simply doesn't learn the set
    // type.
    if (auto* source = dynamic_cast<TSourceUIPackage*>(FSourcePackage.get())) source->SetType = setType;
  }
}

void TNItemSourceSetUIPackage::Bind(QWidget* page) {
  FChoicePackage->Bind(page);
  if (FSourcePackage) FSourcePackage->Bind(page);
}

TNItemDestSetUIPackage::TNItemDestSetUIPackage(TConvertSessionObjectFactory& factory, const std::string& destType)
    : DestType(destType) {
  FContainPackage = TakeAs<TPartUIPackage>(factory.NewDestSetContainUIPackage(destType));
}

void TNItemDestSetUIPackage::Bind(QWidget* page) { FContainPackage->Bind(page); }

// ---- one-item source set

T1ItemSourceSetController::T1ItemSourceSetController(TConvertSessionObjectFactory& factory,
                                                     const std::string& sourceType)
    : TSourceSetController(sourceType) {
  FItemSourceController = TakeAs<TSourceController>(factory.NewSourceController(sourceType));
  AddSubController(FItemSourceController.get());
  FItemSourceController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

void T1ItemSourceSetController::SetOptions(TDataConvertModel* model) {
  TSourceSetController::SetOptions(model);
  // SourceSetOptions is read after the base call has taken the model. Null is passed on, so the
  // page doesn't keep pointing at options of an earlier session.
  FItemSourceController->SetOptions(SourceSetOptions ? SourceSetOptions->SourceOptions() : nullptr);
}

// The set has no part of its own: its single page binds to the very part the set was given.
void T1ItemSourceSetController::InitUIForSubControllers() { FItemSourceController->Init(UIPart()); }

// ---- N-item source set

TNItemSourceSetController::TNItemSourceSetController(TConvertSessionObjectFactory& factory,
                                                     const std::string& itemSourceType, const std::string& setType)
    : TSourceSetController(itemSourceType), SetType(setType) {
  FChoiceController = TakeAs<TDataConvertController>(factory.NewSourceSetChoiceController(itemSourceType));
  AddSubController(FChoiceController.get());
  FChoiceController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
  if (TConvertSessionObjectFactory::IsFileItemType(itemSourceType)) {
    FItemSourceController = TakeAs<TSourceController>(factory.NewSourceController(itemSourceType));
    // The set type is given at creation, ahead of any SetOptions or Init call that reaches the
    // page.
    FItemSourceController->SetSetType(SetType);
    AddSubController(FItemSourceController.get());
    FItemSourceController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    // Replaces the handler set above: for file items a new choice goes to FirstFileChanged, not
    // straight to ViewChanged.
    FChoiceController->OnChange = [this](QObject* sender) { FirstFileChanged(sender); };
  }
}

TNItemSourceSetController::~TNItemSourceSetController() = default;

void TNItemSourceSetController::SetOptions(TDataConvertModel* model) {
  TSourceSetController::SetOptions(model);
  // A model of another class makes CheckedCast fail; a null model clears the pointer, which
  // ShowFirstFile tests before it does anything.
  NItemSourceSetOptions = model ? &CheckedCast<TNItemSourceSetOptions>(*model) : nullptr;
  FChoiceController->SetOptions(NItemSourceSetOptions ? NItemSourceSetOptions->ChoiceOptions() : nullptr);
  if (FItemSourceController)
    FItemSourceController->SetOptions(NItemSourceSetOptions ? NItemSourceSetOptions->SourceOptions() : nullptr);
}

void TNItemSourceSetController::InitUIForSubControllers() {
  // Controller and part both decide by IsFileItemType whether a source half exists, so they must
  // be built for the same item type. Otherwise the source page could be initialised with a null
  // part.
  auto& part = CheckedCast<TNItemSourceSetUIPackage>(*UIPart());
  FChoiceController->Init(part.ChoicePackage());
  if (FItemSourceController) FItemSourceController->Init(part.SourcePackage());
}

void TNItemSourceSetController::FirstFileChanged(QObject* sender) {
  (void)sender;
  // A page that reads its file off the window's thread is given it when the
  // wizard shows it, never behind the folder page (a Preview, say).
  if (FItemSourceController && FItemSourceController->ReadsFileOffThread()) return;
  ShowFirstFile();
}

void TNItemSourceSetController::ShowFirstFile() {
  // Returns quietly when the items are not files or the options aren't set yet, so callers such as
  // the wizard needn't test for either.
  if (!FItemSourceController || !NItemSourceSetOptions || !NItemSourceSetOptions->ChoiceOptions()) return;
  FItemSourceController->SetSourceFile(NItemSourceSetOptions->ChoiceOptions()->GetFirstFile());
}

// Leaves the source page's edits uncommitted, so the choice can be stored on its own before that
// page is complete.
void TNItemSourceSetController::CommitChoice() { FChoiceController->CommitSessionOptions(); }

// ---- one-item destination set

T1ItemDestSetController::T1ItemDestSetController(TConvertSessionObjectFactory& factory, const std::string& destType)
    : TDestSetController(destType) {
  FItemDestController = TakeAs<TDestController>(factory.NewDestController(destType));
  AddSubController(FItemDestController.get());
  FItemDestController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

T1ItemDestSetController::~T1ItemDestSetController() = default;

// The destination page works from the options of the one source, not from the whole set, so they
// are unpacked here; no set means null options.
void T1ItemDestSetController::SetSourceSetOptions(TSourceSetOptions* sourceSetOptions) {
  TDestSetController::SetSourceSetOptions(sourceSetOptions);
  FItemDestController->SetSourceOptions(sourceSetOptions ? sourceSetOptions->SourceOptions() : nullptr);
}

void T1ItemDestSetController::SetOptions(TDataConvertModel* model) {
  TDestSetController::SetOptions(model);
  FItemDestController->SetOptions(DestSetOptions ? DestSetOptions->DestOptions() : nullptr);
}

void T1ItemDestSetController::InitUIForSubControllers() { FItemDestController->Init(UIPart()); }
void T1ItemDestSetController::SourceChanged() { FItemDestController->SourceChanged(); }
void T1ItemDestSetController::ViewData() { FItemDestController->ViewData(); }

// ---- N-item destination set

TNItemDestSetController::TNItemDestSetController(TConvertSessionObjectFactory& factory, const std::string& destType)
    : TDestSetController(destType) {
  // Only the container is a sub-controller with a change handler.
  FContainController = TakeAs<TDestSetContainController>(factory.NewDestSetContainController(destType));
  AddSubController(FContainController.get());
  FContainController->OnChange = [this](QObject* sender) { ViewChanged(sender); };
  // Kept out of the sub-controller list because it has no page. Whatever it needs must therefore
  // be forwarded by hand, as SetOptions does, and its one use here is ViewData.
  FItemDestController = TakeAs<TDestController>(factory.NewDestController(destType));
}

TNItemDestSetController::~TNItemDestSetController() = default;

void TNItemDestSetController::SetOptions(TDataConvertModel* model) {
  TDestSetController::SetOptions(model);
  NItemDestSetOptions = model ? &CheckedCast<TNItemDestSetOptions>(*model) : nullptr;
  FContainController->SetOptions(NItemDestSetOptions ? NItemDestSetOptions->ContainOptions() : nullptr);
  // Needed although this controller shows nothing: ViewData runs on it and would otherwise work
  // without the current destination options.
  FItemDestController->SetOptions(DestSetOptions ? DestSetOptions->DestOptions() : nullptr);
}

void TNItemDestSetController::InitUIForSubControllers() {
  auto& part = CheckedCast<TNItemDestSetUIPackage>(*UIPart());
  FContainController->Init(part.ContainPackage());
}

// The container is told of the source's options, not the set's; without a source set it receives
// null.
void TNItemDestSetController::SourceChanged() {
  FContainController->SourceChanged(SourceSetOptions ? SourceSetOptions->SourceOptions() : nullptr);
}

void TNItemDestSetController::ViewData() { FItemDestController->ViewData(); }

// Having no options counts as success, since there is nothing to read again. Otherwise the result
// is that of the guarded wait, so a caller can tell a failed refresh from a finished one.
bool TNItemDestSetController::RefreshOptions() {
  if (!NItemDestSetOptions) return true;
  return GuardServerWait(nullptr, "Collections of " + NItemDestSetOptions->GetItemDesc(),
                         [&] { NItemDestSetOptions->Refresh(); });
}

// ---- registration

void RegisterItemSetUIClasses() {
  using F = TConvertSessionObjectFactory;
  // The set classes take the factory by reference, so a missing one must be caught before it is
  // dereferenced. The creators hold this lambda by copy because they outlive the function.
  auto factoryOf = [](const TSessionObjectArgs& a) -> TConvertSessionObjectFactory& {
    if (!a.Factory) throw Exception("No session object factory");
    return *a.Factory;
  };
  F::RegisterCreator("TNItemSourceSetUIPackage", [factoryOf](const TSessionObjectArgs& a) {
    return std::make_unique<TNItemSourceSetUIPackage>(factoryOf(a), a.Type, a.SetType);
  });
  F::RegisterCreator("TNItemDestSetUIPackage", [factoryOf](const TSessionObjectArgs& a) {
    return std::make_unique<TNItemDestSetUIPackage>(factoryOf(a), a.Type);
  });
  F::RegisterCreator("T1ItemSourceSetController", [factoryOf](const TSessionObjectArgs& a) {
    return std::make_unique<T1ItemSourceSetController>(factoryOf(a), a.Type);
  });
  // Type is the type of the single items here, and SetType tells which kind of set they form; the
  // one-item creators read Type alone.
  F::RegisterCreator("TNItemSourceSetController", [factoryOf](const TSessionObjectArgs& a) {
    return std::make_unique<TNItemSourceSetController>(factoryOf(a), a.Type, a.SetType);
  });
  F::RegisterCreator("T1ItemDestSetController", [factoryOf](const TSessionObjectArgs& a) {
    return std::make_unique<T1ItemDestSetController>(factoryOf(a), a.Type);
  });
  F::RegisterCreator("TNItemDestSetController", [factoryOf](const TSessionObjectArgs& a) {
    return std::make_unique<TNItemDestSetController>(factoryOf(a), a.Type);
  });
}
