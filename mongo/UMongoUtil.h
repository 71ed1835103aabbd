#pragma once
// Runs the text of a query window: a shell-style find expression
// ("db.people.find({age: {$gt: 20}}, {name: 1}).limit(5)") becomes a query
// with a cursor; any other text is evaluated on the server (eval).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/UStringList.h"
#include "mongo/mongoLink.h"

// Fills lines with one indented JSON text per document read and answers how
// many were read (0 for an evaluated text). count > 0 caps the documents,
// else a ".limit(n)" of the text does, else all are read. onDocument, when
// given, is called after each document with the number read so far; false
// ends the fetch (the documents read stay).
using TQueryDocumentCallback = std::function<bool(int32_t read)>;
int32_t RunQueryText(TMongoLink& wire, std::string_view text, TStringList& lines, int32_t count,
                     const TQueryDocumentCallback& onDocument = {});
// The parts of a find expression: the collection before ".find" (a leading
// "db." dropped) and the query and selector texts of its arguments (empty
// when not given).
struct TFindText {
  std::string Collection;
  std::string QueryJson;
  std::string SelectorJson;
};
TFindText ParseFindText(std::string_view text);
// Starts the query of a find expression: the collection before ".find" (a
// leading "db." dropped), the query and the selector from its arguments.
void OpenFindQuery(TMongoLinkQuery& query, std::string_view text);
// The reply of { eval: text } (its "retval" when it has one) as indented
// JSON. A server that refuses eval answers with its refusal, shown as is.
std::string RunEval(TMongoLink& wire, std::string_view text);
// The JSON text re-written indented (two blanks per level, non-ASCII kept
// as it is). A text that is not one JSON value is answered unchanged.
std::string FormatJson(std::string_view text);
// The JSON text of a single value (a document, array, text, number, ...).
std::string ValueToJson(const TVariant& value);

// Drops the collection with the command document { drop: name }: the name
// travels as one BSON string, so quotes, backslashes or braces in it name
// exactly that collection and cannot change the command. Logs
// "RunCommand: {drop:"name"}" on "Global"; a refusal raises
// EMongoCommandError.
IBSONDocumentPtr DropCollection(TMongoLink& wire, const std::string& collection);
