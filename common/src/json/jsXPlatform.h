#pragma once
// File loading and UTF-8 helpers of the JSON parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The whole file as UTF-8 text: a byte-order mark selects UTF-8, UTF-16LE or
// UTF-16BE and is dropped; without one the bytes are UTF-8, and byte
// sequences that are not valid UTF-8 become U+FFFD. A missing file gives the
// empty text; any other open or read failure raises `Exception`.
std::string LoadTextFromFile(const std::string& fileName);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string bytes);

// UTF-16 bytes (without mark) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

void AppendUtf8(std::string& out, uint32_t codePoint);

// Decodes the code point at `p` (p < end) and moves `p` past it; an invalid
// sequence gives U+FFFD and moves past its maximal invalid part.
uint32_t DecodeUtf8(const char*& p, const char* end) noexcept;
