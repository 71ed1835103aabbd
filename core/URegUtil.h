#pragma once
// Registry text values: ReadRegString (shared with URegistryUtil) and WriteRegString.
#include <string>
#include <string_view>

#include "core/URegistryUtil.h"

// Opens or creates the key and writes the text value.
void WriteRegString(std::string_view key, std::string_view valueName, std::string_view text);
