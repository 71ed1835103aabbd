#pragma once
// Byte-order marks, encoding names and conversions to and from UTF-8.
// Encoding names: "UTF-8", "Unicode" (UTF-16 LE), "Unicode Big Endian",
// "Ansi" (decoded as Windows-1252).
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// The file's byte-order mark (EF BB BF, FF FE or FE FF) or empty.
// Raises EFOpenError when the file cannot be opened.
std::string ReadFileBom(std::string_view fileName);
std::string BomToCharsetName(std::string_view bom);
// "Unicode Big Endian" when bytes 1 and 3 of the first four are zero,
// "Unicode" when bytes 2 and 4 are, else (also for files under 4 bytes) "UTF-8".
std::string GuessUnicodeCharset(std::string_view fileName);
// The same from a file's first bytes.
std::string GuessUnicodeCharsetOfHead(std::string_view head);
// The byte at a 1-based position; the stream's position is restored.
// -1 when the position is beyond the end.
int ReadStreamByteAt(std::istream& stream, int64_t position);

// Windows-1252 bytes to UTF-8 (the five undefined bytes map to the C1
// controls of the same value, as the Windows conversion does).
std::string AnsiToUtf8(std::string_view ansi);
// UTF-8 to Windows-1252; characters outside it become "?".
std::string Utf8ToAnsi(std::string_view utf8);
// UTF-16 code units (host order) to UTF-8; lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
// UTF-16 bytes of the given byte order to UTF-8 (an odd last byte is dropped).
std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian);
std::string Utf8ToUtf16Bytes(std::string_view text, bool bigEndian);
// Writes the UTF-8 form of one code point (below U+110000) into out;
// returns its length, 1 to 4.
size_t EncodeCodePointUtf8(uint32_t codePoint, char out[4]);
// Appends the UTF-8 form of one code point.
void AppendCodePointUtf8(std::string& out, uint32_t codePoint);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);
