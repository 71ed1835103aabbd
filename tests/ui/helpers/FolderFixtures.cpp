/*
 * Writes small CSV folders to disk and gives the file list and rows a test compares its read
 * against. WriteAll, CsvFiles and GoodRows spell out the same data separately, and so does BadRow
 * in the header, so a change to one must be made in the others.
 */
#include "FolderFixtures.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace folderfixtures {

namespace {
// Binary mode keeps each "\n" one byte, and trunc replaces a file left from an earlier call.
void Put(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}
}  // namespace

void WriteAll(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder / "sub");
  Put(folder / "a_orders.csv", "id,item,qty\n1,pen,4\n2,ink,7\n3,pad,2\n");
  // Row 4 appears in GoodRows as plain qty=5, while row 5 is missing there because "five" is no
  // number.
  Put(folder / "b_prices.csv", "id,item,qty\n4,clip,NumberInt(5)\n5,tape,NumberInt(five)\n6,glue,NumberInt(1)\n");
  Put(folder / "c_empty.csv", "");
  Put(folder / "sub" / "d_more.csv", "id,item,qty\n7,tack,3\n8,ruler,1\n");
  Put(folder / ".DS_Store", "Bud1\x00\x00\x00\x01");
  Put(folder / "DATA.CSV", "id,item,qty\n99,upper,1\n");
}

std::vector<std::string> CsvFiles(const std::filesystem::path& folder, bool recursive) {
  std::vector<std::string> files = {(folder / "a_orders.csv").string(), (folder / "b_prices.csv").string(),
                                    (folder / "c_empty.csv").string()};
  if (recursive) files.push_back((folder / "sub" / "d_more.csv").string());
  return files;
}

std::vector<std::string> GoodRows(bool recursive) {
  std::vector<std::string> rows = {"id=1\titem=pen\tqty=4",  "id=2\titem=ink\tqty=7", "id=3\titem=pad\tqty=2",
                                   "id=4\titem=clip\tqty=5", "id=6\titem=glue\tqty=1"};
  if (recursive) rows.insert(rows.end(), {"id=7\titem=tack\tqty=3", "id=8\titem=ruler\tqty=1"});
  std::sort(rows.begin(), rows.end());
  return rows;
}

void WriteMany(const std::filesystem::path& folder, int count, int rows) {
  std::filesystem::create_directories(folder);
  std::string body;
  for (int i = 0; i < count; ++i) {
    body.clear();
    if (rows > 0) {
      body = "id,item,qty\n";
      // Ids run on across files: with rows = 3, file 2 holds ids 6, 7 and 8.
      for (int r = 0; r < rows; ++r)
        body += std::to_string(i * rows + r) + ",item " + std::to_string(r) + "," + std::to_string(r % 97) + "\n";
    }
    char name[32];
    std::snprintf(name, sizeof name, "f%05d.csv", i);
    Put(folder / name, body);
  }
}

void MakeNToNFolder(const std::filesystem::path& folder, const std::string& set) {
  const std::filesystem::path script = testsupport::SourceDir() / "tests/ui/fixtures/make_nton_fixtures.py";
  const std::string command = "python3 '" + script.string() + "' '" + folder.string() + "' " + set;
  // ASSERT_EQ returns only from this helper, so a caller goes on after a failing script unless it
  // checks for the failure itself.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace folderfixtures
