#pragma once
// Text values of the user's registry (HKEY_CURRENT_USER; key paths such as
// "Software\Quenlark\Brindlecast").
#include <string>
#include <string_view>

#include "platform/URegistry.h"

// Opens the key, creating it when missing; reads the value as text, creating
// it with empty text when missing. Empty when the key cannot be opened.
// A value of another type raises ERegistryException.
std::string ReadRegString(std::string_view key, std::string_view valueName);
