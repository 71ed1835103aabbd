/*
 * Enters both classes in the class registry under fixed strings, which do not follow a renaming of
 * the C++ classes.
 */
#include "ui/source/UXmlSourceController.h"

#include "core/URttiUtil.h"

void RegisterXmlSourcePageClasses() {
  TRttiUtil::RegisterClass<TXmlSourceUIPackage>("UXmlSourceUIPackage.TXmlSourceUIPackage");
  TRttiUtil::RegisterClass<TXmlSourceController>("UXmlSourceController.TXmlSourceController");
}
