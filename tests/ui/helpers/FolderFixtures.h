#pragma once
// The folder the many-file tests and screenshots read, written by this
// generator (no stored value holds a TAB):
//   a_orders.csv    "id,item,qty" + 3 rows
//   b_prices.csv    "id,item,qty" + 3 rows, the second with the bad value
//                   "NumberInt(five)" (written to the bad-rows file)
//   c_empty.csv     no bytes
//   sub/d_more.csv  "id,item,qty" + 2 rows (found only with sub-folders)
//   .DS_Store       never taken
//   DATA.CSV        its extension differs in case from "*.csv"
#include <filesystem>
#include <string>
#include <vector>

namespace folderfixtures {

void WriteAll(const std::filesystem::path& folder);

// The files "*.csv" takes, in scan order, without and with sub-folders.
std::vector<std::string> CsvFiles(const std::filesystem::path& folder, bool recursive);

// The documents of the good rows, as the read-back helper prints them.
std::vector<std::string> GoodRows(bool recursive);
// The bad row as the bad-rows file holds it.
inline constexpr const char* BadRow = "\"5\",\"tape\",\"NumberInt(five)\"";

// `count` files "f00000.csv"... of `rows` rows "id,item,qty" each (the
// benchmark's folder); rows of 0 makes empty files.
void WriteMany(const std::filesystem::path& folder, int count, int rows);

// The N to N fixture folder that tests/ui/fixtures/make_nton_fixtures.py
// writes for `set` ("" for the whole small set, or one of its options such
// as "--pair", "--abc", "--case", "--shared", "--prices"); a failing script
// fails the test.
void MakeNToNFolder(const std::filesystem::path& folder, const std::string& set = "");

}  // namespace folderfixtures
