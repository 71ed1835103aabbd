#pragma once
// The MD5 digest the saved-password cipher derives its key from.
#include <string>
#include <string_view>

namespace MD5Unit {
// MD5 as 32 upper-case hex digits over the first n bytes of the text's
// UTF-16LE form, n being the number of UTF-16 units (not bytes). Stored
// passwords depend on this exact byte choice, so it must not be "fixed".
std::string MD5Hex(std::string_view text);
}  // namespace MD5Unit
