#pragma once
// Locale-free text of a double in the general format of the platform: up to
// 15 significant digits, fixed notation unless the value needs more than 15
// integer digits or is below 0.00001, then d.dddE±x ("1E20", "1.5E-7").
#include <string>

std::string FloatToText(double value);

// The 15 significant digits of a positive finite value, correctly rounded
// (halves to even), and its decimal exponent: 1234.5 gives "123450000000000"
// and 3.
int FloatDigits15(double value, char digits[15]);
