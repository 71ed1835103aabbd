#pragma once
// Values of BIFF records: RK numbers, string bodies and error codes, and the
// small helpers of the writing side.
#include <cstdint>
#include <string>
#include <string_view>

#include "excel/model/XLSUtils5.h"

// An RK number: bit 1 set, a signed 30-bit integer; clear, the high 32 bits
// of a double; bit 0 set, divided by 100.
double DecodeRK(uint32_t value);
TXw12CellError ErrorCodeToCellError(uint8_t code);
// "#NULL!" ... "#N/A"; "#???" for an unknown code.
std::string ErrorCodeToText(uint8_t code);

// The string decoders take the bytes that are available; a count beyond them
// is cut to what is there, so nothing is read past a record.

// Each byte is the character of the same code (U+0000..U+00FF), as UTF-8.
std::string ByteCharsToText(std::string_view bytes, int count);
// A BIFF8 string body: flags byte, then count characters (UTF-16 when the
// flags byte is exactly 1, else one byte each).
std::string StringBodyToText(std::string_view body, int count);
// A BIFF8 short string body (BOUNDSHEET, NAME): flags 1 UTF-16, flags 0 the
// bytes in the ANSI code page (Windows-1252), other flags the flags byte and
// the bytes together in the ANSI code page.
std::string ShortStringToText(std::string_view body, int count);
// A UTF-16 field ending in a NUL: the characters before it, cut at an
// earlier NUL.
std::string Utf16FieldToText(std::string_view bytes, int byteCount);

int ClampColorIndex(int index);
// Upper case by Unicode's full case mapping, the same under every locale.
std::string UpperText(std::string_view text);
bool ClampBIFFArea(int& col1, int& row1, int& col2, int& row2);

// Writing side: flags byte 1 followed by the UTF-16 (little-endian)
// characters of the text, and a flags byte followed by raw bytes.
std::string TextToBIFFString16(std::string_view text);
std::string BytesToBIFFString8(uint8_t flags, std::string_view bytes);
