#pragma once
// The delimited-text files the page tests and the screenshots read, written
// into a folder by this generator (no stored values hold a TAB).
#include <filesystem>
#include <string>

namespace textfixtures {

// semicolon.csv   "id;name;city" + 3 rows
// quoted.csv      quoted values, a ";" inside the second name, + 2 rows
// data.tsv        "id<TAB>name<TAB>score" + 3 rows
// pipe.txt        "|"-delimited, quoted values, a line break inside one
// utf16.csv       UTF-16 LE with BOM, non-ASCII names
// oneline.csv     one line "alpha,beta,gamma"
// empty.csv       no bytes
// lines200.csv    "n,square" + 199 rows
void WriteAll(const std::filesystem::path& folder);

}  // namespace textfixtures
