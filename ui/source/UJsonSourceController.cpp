/*
 * Registers the JSON page's package and controller by name; the controller's behaviour comes from
 * its template base.
 */
#include "ui/source/UJsonSourceController.h"

#include "core/URttiUtil.h"

void RegisterJsonSourcePageClasses() {
  TRttiUtil::RegisterClass<TJsonSourceUIPackage>("UJsonSourceUIPackage.TJsonSourceUIPackage");
  TRttiUtil::RegisterClass<TJsonSourceController>("UJsonSourceController.TJsonSourceController");
}
