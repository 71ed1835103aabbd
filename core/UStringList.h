#pragma once
// The engine's string list: an ordered list of UTF-8 texts.
#include <string>
#include <vector>

using TStringList = std::vector<std::string>;
