/*
 * Gets the program's data folder by its one fixed name.
 */
#include "core/UAppSettings.h"

#include "core/USystemUtil.h"

std::string InitAppSettings() { return GetAppDataDir("Brindlecast"); }
