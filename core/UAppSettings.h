#pragma once
// Settings read at start-up, before the application object exists.
#include <string>

// Makes sure the program's data folder ("Brindlecast" under the user's
// application-data folder) exists, in command-line runs too, and returns it
// (with a trailing "/"). Raises Exception "Cannot create \"<path>\"" when it
// cannot be created; start-up then fails with that message.
std::string InitAppSettings();
