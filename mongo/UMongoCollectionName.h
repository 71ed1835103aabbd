#pragma once
// Which collection names a MongoDB server refuses, and why: one table that
// the destination page, the file-to-collection runs and the saved session
// all ask, so that a refused name is said plainly before the server is
// asked to create it.
#include <string>
#include <string_view>

// The reason the server refuses a collection of this name ("it holds a
// \"$\"", "it is empty", ...), or empty when it takes it. The database name,
// when given, counts towards the longest name a server takes.
std::string CollectionNameRefusal(std::string_view name, std::string_view database = {});

// "The collection name \"name\" is refused by the server: " + reason + ".".
std::string RefusedCollectionText(std::string_view name, std::string_view reason);
