#pragma once
// Text fixtures made by code: texts in the five encodings, with and without
// byte-order mark, and the large files of the block-boundary cases.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

enum class Enc { Ansi, Utf8, Utf16LE, Utf16BE };

// The reader's name of an encoding.
const char* EncName(Enc enc);
// UTF-8 text in the encoding (Ansi: Windows-1252), optionally with its BOM.
std::string Encode(std::string_view utf8, Enc enc, bool bom);
// Lines joined, each followed by the break.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view lineBreak);
// Writes bytes to a file.
void Write(const std::filesystem::path& file, std::string_view bytes);

// Deterministic lines of varying length (ASCII, or with two- and three-byte
// characters when wide is set) whose bytes add up to at least minBytes.
std::vector<std::string> VaryingLines(size_t minBytes, bool wide);

}  // namespace fixtures
