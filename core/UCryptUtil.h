#pragma once
// The saved-password cipher: DES under a key taken from the MD5 of a fixed
// key string, written as lower-case hex. Passwords are UTF-8 text; the cipher
// works on their characters' codes, so only characters up to U+00FF can be
// kept (others are refused rather than silently changed).
#include <string>
#include <string_view>

#include "core/UException.h"

// Hex text of the encrypted password; empty for an empty password.
// Raises Exception for a password ending in U+0000 or holding a character
// above U+00FF.
std::string EncryptPassword(std::string_view text);
// The password back from its hex text (either letter case). Raises
// Exception("Error: not a Hex String") for other characters.
std::string DecryptPassword(std::string_view hexText);
