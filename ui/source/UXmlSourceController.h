#pragma once
// The XML source page's controller over the XML source options: the file,
// the data item path and the sub-level.
#include "sources/UXmlSourceOptions.h"
#include "ui/source/UXmlSourceUIPackage.h"

class TXmlSourceController
    : public TTreeSourceController<TXmlSourceOptions, TXmlSourceUIPackage, TXmlSourceView> {};

// Registers the XML page's package and controller by qualified name.
void RegisterXmlSourcePageClasses();
