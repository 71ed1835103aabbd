#pragma once
// Runs the brindlecast executable on a session file that imports one source
// file into the local server, and reads the collection back with pymongo.
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace fixtures {

struct TProcessResult {
  int ExitCode = -1;
  std::string Output;
};

// Runs a program (no shell) and captures what it writes to stdout and stderr.
TProcessResult RunProgram(const std::vector<std::string>& args);

// Every document of the collection without _id, one line each: its fields in
// stored order as name=value joined by tabs, lines sorted (or, with sorted
// false, in the order the documents were inserted). Drops the database
// unless keep is set (another collection of it is read back after).
std::vector<std::string> ReadBack(const testsupport::ServerInfo& server, const std::string& database,
                                  const std::string& collection, bool sorted = true, bool typed = false,
                                  bool keep = false);

// One source file of an import: its type and data item as the session
// names them, its file name in the test's folder and the collection.
struct TImportSource {
  std::string SourceType;
  std::string DataItem;
  std::string FileName;
  std::string Collection;
  // Excel sources: the sheet ("ALL" for every sheet) and the header flag
  // ("-1" or "0"); not written when empty.
  std::string Sheet;
  std::string Header;
  // Read back as name:type=value (the BSON type as pymongo names it).
  bool Typed = false;
  // XML and JSON sources: the session's Sublevel.
  int Sublevel = 2;
};

struct TImport {
  TProcessResult Run;
  std::vector<std::string> Documents;  // as ReadBack gives them
  std::string Log;                     // the executable's log file
};

// Writes the content and a session file into dir, runs the executable on
// the session (the source's Sublevel, the collection replaced, no errors allowed) and
// reads the collection back from a fresh database.
TImport Import(const testsupport::ServerInfo& server, const testsupport::TempDir& dir, const TImportSource& source,
               const std::string& content, const std::string& destFields);

// The built executable.
std::filesystem::path Executable();

}  // namespace fixtures
