/*
 * Supplies the file column of the item map page: InitUI builds the view over the bound package,
 * and the factory creates the controller by its class name.
 */
#include "ui/source/UFileItemMapSourceColumnController.h"

#include "core/UConvertSessionObjectFactory.h"

TFileItemMapSourceColumnView::TFileItemMapSourceColumnView(TItemMapUIPackage& package)
    : TItemMapSourceColumnView(package) {
  // Called during construction, so this class's own InitColumn runs, not an override further down.
  InitColumn();
}

void TFileItemMapSourceColumnController::InitUI() {
  auto& part = CheckedCast<TItemMapUIPackage>(*UIPart());
  SetView(std::make_unique<TFileItemMapSourceColumnView>(part));
}

void RegisterFileItemMapSourceColumnUIClasses() {
  TConvertSessionObjectFactory::RegisterCreator("TFileItemMapSourceColumnController", [](const TSessionObjectArgs&) {
    return std::make_unique<TFileItemMapSourceColumnController>();
  });
}
