#pragma once
// Layout probes of JSON files: one object per line, objects over several
// lines one after the other, or one document (an array or an object).
//
// JSON text is read in the encoding of its byte-order mark and as UTF-8
// without one.
#include <memory>
#include <string>
#include <string_view>

class TBlockTextReader;

namespace UJsonUtil {

// A line that starts with "#" or "//", or starts with "/*" and ends with "*/".
bool IsCommentLine(std::string_view line);

// The first lines, trimmed, blank and comment lines skipped: every one starts
// with "{" and ends with "}" or "},". Five such lines answer yes at once; a
// file of exactly one such line answers no (it is one document).
bool IsOneObjectPerLine(const std::string& fileName);

// Lines right-trimmed, blank and comment lines (indented ones too) skipped:
// the first is exactly "{", and a line exactly "}" or "}," is followed by a
// line exactly "{" within the first MultiLineProbeLines lines.
bool IsMultiLineObjects(const std::string& fileName);
constexpr int MultiLineProbeLines = 100000;

// The first line, trimmed, starts with "[".
bool IsJsonArrayFile(const std::string& fileName);

// A block reader over the file at its start: the byte-order mark decides the
// encoding, UTF-8 without one.
std::unique_ptr<TBlockTextReader> OpenJsonTextReader(const std::string& fileName);

}  // namespace UJsonUtil
