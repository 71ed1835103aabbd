#pragma once
// The JSON source page's controller over the JSON source options: the file,
// the data item path and the sub-level.
#include "sources/UJsonSourceOptions.h"
#include "ui/source/UJsonSourceUIPackage.h"

class TJsonSourceController
    : public TTreeSourceController<TJsonSourceOptions, TJsonSourceUIPackage, TJsonSourceView> {};

// Registers the JSON page's package and controller by qualified name.
void RegisterJsonSourcePageClasses();
