/*
 * Judges a collection name against a table of rules and words the refusal for the user.
 * CollectionNameRefusal walks the table in order and the first rule that matches supplies the
 * reason; RefusedCollectionText wraps such a reason in a full sentence. No server is asked, so
 * both work without a connection.
 */
#include "mongo/UMongoCollectionName.h"

#include "core/USysUtils.h"

namespace {

// The longest collection name servers take, in characters, and the longest
// "database.collection" text, in bytes.
constexpr size_t cMaxNameChars = 235;
constexpr size_t cMaxNamespaceBytes = 255;

struct TNameRule {
  bool (*Refuses)(std::string_view name, std::string_view database);
  const char* Reason;
};

// front() on an empty view is undefined, so the rule for the empty name has to stay first. The
// order also picks the reason: "system.$a" is refused for its "$", not for its prefix.
const TNameRule cNameRules[] = {
    {[](std::string_view n, std::string_view) { return n.empty(); }, "it is empty"},
    {[](std::string_view n, std::string_view) { return n.find('$') != std::string_view::npos; },
     "it holds a \"$\""},
    {[](std::string_view n, std::string_view) { return n.find('\0') != std::string_view::npos; },
     "it holds a null character"},
    {[](std::string_view n, std::string_view) { return n.front() == '.'; }, "it starts with a \".\""},
    {[](std::string_view n, std::string_view) { return n.substr(0, 7) == "system."; },
     "names starting with \"system.\" are kept for the server's own collections"},
    {[](std::string_view n, std::string_view) { return Utf8Length(n) > cMaxNameChars; },
     "it is longer than the server allows (235 characters at most)"},
    {[](std::string_view n, std::string_view db) {
       // The 1 is the dot between the names: a 235-byte name fits a 19-byte database (255) but not
       // a 20-byte one (256).
       return !db.empty() && db.size() + 1 + n.size() > cMaxNamespaceBytes;
     },
     "with the database name before it, it is longer than the server allows (255 bytes at most)"},
};

}  // namespace

std::string CollectionNameRefusal(std::string_view name, std::string_view database) {
  // The rules after the first see a name that is not empty.
  for (const TNameRule& rule : cNameRules)
    if (rule.Refuses(name, database)) return rule.Reason;
  return std::string();
}

std::string RefusedCollectionText(std::string_view name, std::string_view reason) {
  return "The collection name \"" + std::string(name) + "\" is refused by the server: " + std::string(reason) + ".";
}
