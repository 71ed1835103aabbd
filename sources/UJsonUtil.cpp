/*
 * Tells how the objects of a JSON file are laid out from the look of its text lines, without
 * parsing any JSON. The two object probes read through OpenJsonTextReader, so both see the same
 * encoding, and both pass over blank and comment lines. Nothing is kept between calls, so the
 * probes can run in any order.
 */
#include "sources/UJsonUtil.h"

#include "core/USysUtils.h"
#include "sources/UBlockTextReader.h"

namespace {

// The cast matters where char is signed: without it UTF-8 bytes from 0x80 up would be negative and
// trimmed as blanks.
std::string_view TrimRightView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

bool IsClosingLine(std::string_view line) { return line == "}" || line == "},"; }

}  // namespace

namespace UJsonUtil {

bool IsCommentLine(std::string_view line) {
  if (line.starts_with("#") || line.starts_with("//")) return true;
  return line.size() >= 4 && line.starts_with("/*") && line.ends_with("*/");
}

std::unique_ptr<TBlockTextReader> OpenJsonTextReader(const std::string& fileName) {
  auto reader = std::make_unique<TBlockTextReader>(fileName);
  if (reader->BomBytes().empty()) reader->SetEncodingName("UTF-8");
  return reader;
}

bool IsOneObjectPerLine(const std::string& fileName) {
  auto reader = OpenJsonTextReader(fileName);
  int count = 0;
  while (count < 5 && reader->HasMoreLines()) {
    reader->ReadLine();
    std::string_view line = TrimView(reader->CurrentLine());
    if (line.empty() || IsCommentLine(line)) continue;
    if (!line.starts_with("{") || !(line.ends_with("}") || line.ends_with("},"))) return false;
    ++count;
  }
  return count != 1;
}

bool IsMultiLineObjects(const std::string& fileName) {
  auto reader = OpenJsonTextReader(fileName);
  int counted = 0;
  bool afterClosing = false;  // the last counted line closed an object
  while (counted < MultiLineProbeLines && reader->HasMoreLines()) {
    reader->ReadLine();
    // Leading blanks stay, so the indented braces of nested objects fail the exact comparisons
    // below.
    std::string_view line = TrimRightView(reader->CurrentLine());
    if (line.empty() || IsCommentLine(TrimView(line))) continue;
    ++counted;
    if (counted == 1 && line != "{") return false;
    if (afterClosing && line == "{") return true;
    afterClosing = IsClosingLine(line);
  }
  return false;
}

bool IsJsonArrayFile(const std::string& fileName) {
  return TrimView(ReadFileFirstLine(fileName)).starts_with("[");
}

}  // namespace UJsonUtil
