#pragma once
// Runs the text of a query window: a shell-style find expression
// ("db.people.find({age: {$gt: 20}}, {name: 1}).limit(5)") becomes a query
// with a cursor, a count, distinct or aggregate call the server's command;
// any other text is evaluated on the server (eval).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/UStringList.h"
#include "mongo/mongoLink.h"

// Fills lines with one indented JSON text per result and answers how many
// there are. A find chain ("db.c.find(q, p).sort(s).skip(n).limit(n)")
// runs as a query: one line per document; count > 0 caps the documents,
// else its ".limit(n)" does, else all are read. "db.c.count(q)" and
// "db.c.find(q).count()" answer the number (one line), "db.c.distinct(f, q)"
// its values, "db.c.aggregate([...])" its documents, each through the
// server's command of that name. Any other text is evaluated on the server
// (eval); its reply is the one line and 0 is answered. onDocument, when
// given, is called after each result with the number read so far; false
// ends the fetch (the results read stay). A command the server refuses
// raises EMongoCommandError naming the command with the server's message.
using TQueryDocumentCallback = std::function<bool(int32_t read)>;
int32_t RunQueryText(TMongoLink& wire, std::string_view text, TStringList& lines, int32_t count,
                     const TQueryDocumentCallback& onDocument = {});
// Where the results of a text go, one at a time as they arrive, for a caller
// that keeps only some of them.
class TQueryResultSink {
 public:
  virtual ~TQueryResultSink() = default;
  // Whether the next result is wanted as text; when not, it is only counted
  // and Add gets an empty text (nothing is formatted).
  virtual bool WantsText() = 0;
  // One result (the evaluation's reply as well); false ends the fetch.
  virtual bool Add(std::string text) = 0;
};
// Runs the text as the overload above does with no cap, handing each result
// to the sink instead of keeping it; answers the number of results.
int32_t RunQueryText(TMongoLink& wire, std::string_view text, TQueryResultSink& results);
// A shell-style call chain taken apart: the collection after "db." (or
// before the first call when the text has no "db.", or the name given to
// getCollection) and each call's method with its argument texts (split at
// the commas outside brackets and quotes, blanks trimmed).
struct TQueryCall {
  std::string Method;
  std::vector<std::string> Args;
};
struct TQueryText {
  std::string Collection;
  std::vector<TQueryCall> Calls;
};
// Nothing when the text is not one call chain on a collection.
std::optional<TQueryText> ParseQueryText(std::string_view text);
// The reply of { eval: text } (its "retval" when it has one) as indented
// JSON. A refusal raises EMongoCommandError with the server's message.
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
