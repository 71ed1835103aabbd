/*
 * Binds set models to their controllers: the base takes the model first, then CheckedCast supplies
 * the pointer of the set's own type, which a null model clears instead.
 */
#include "ui/framework/UStepControllers.h"

TSourceSetController::~TSourceSetController() = default;

void TSourceSetController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  SourceSetOptions = model ? &CheckedCast<TSourceSetOptions>(*model) : nullptr;
}

void TSourceSetController::SetSourceFile(const std::string& fileName) {
  if (FItemSourceController) FItemSourceController->SetSourceFile(fileName);
}

void TDestSetController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  DestSetOptions = model ? &CheckedCast<TDestSetOptions>(*model) : nullptr;
}
