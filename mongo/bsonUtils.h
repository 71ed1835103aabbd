#pragma once
// JSON text to and from documents. Input is a lenient, shell-like dialect:
// unquoted keys, ISODate("…") and new Date(y, m, d) values. Output is compact
// JSON; dates are written as quoted texts without zone. Numbers are read and
// written with "." whatever the process locale.
#include <string>
#include <string_view>

#include "core/UException.h"
#include "mongo/bsonTree.h"

BRINDLECAST_DECLARE_EXCEPTION(EJsonDecodeException, Exception);
BRINDLECAST_DECLARE_EXCEPTION(EJsonEncodeException, Exception);

// A new document holding the text's object.
IBSONDocumentPtr JsonToBson(std::string_view text);
// Parses the text into doc without emptying it first; only blanks may follow
// the object.
void JsonIntoBson(std::string_view text, const IBSONDocumentPtr& doc);
// The parser core: answers the byte offset just past the root's closing brace.
size_t ParseJson(std::string_view text, const IBSONDocumentPtr& doc);
// The document as compact JSON.
std::string BsonToJson(const IBSONDocumentPtr& doc);
// The text with JSON escapes (control characters, the double quote, "/" and
// the backslash).
std::string JsonEncodeString(std::string_view text);
