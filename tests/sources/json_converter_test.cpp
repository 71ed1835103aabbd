// The converter loop reading JSON files object by object into an in-memory
// writer: every object arrives, a broken one costs its row only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsonFixtures.h"
#include "TestSupport.h"
#include "core/UGridDataConverter.h"
#include "helpers/ConvertFixtures.h"
#include "sources/UJsonReader.h"

using namespace jsonfixtures;

namespace {

using fixtures::Rows;
using fixtures::TMemoryWriter;
using fixtures::TReaderConvertItem;

struct TRun {
  Rows Written;
  int32_t Errors = 0;
};

// Reader, writer and item live on this stack and are linked by raw pointers, so they are declared
// before the converter and outlive it. The result takes a copy of the rows.
TRun Convert(const std::string& file, const std::string& path, int level, const TStringList& columns) {
  TJsonReader reader;
  reader.SetFileName(file);
  reader.SetDataItem(path);
  reader.SetSublevel(level);
  TMemoryWriter writer(columns);
  TReaderConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  // A broken object does not make Execute fail; it shows up only in ErrorCount.
  EXPECT_TRUE(converter.Execute());
  return TRun{writer.Written, converter.ConvertStatus().ErrorCount};
}

}  // namespace

TEST(JsonConverter, OneObjectPerLineWithBlankCommentAndBrokenLines) {
  testsupport::TempDir dir;
  std::vector<std::string> lines = {"# export", ""};
  Rows expected;
  for (int i = 1; i <= 300; ++i) {
    // Object 150 is never added to expected, so 299 rows must arrive along with one error.
    if (i == 150) {
      lines.push_back("{\"id\": 150, \"name\": ");  // cut short
      continue;
    }
    if (i % 50 == 0) lines.push_back("");
    if (i % 70 == 0) lines.push_back("// note");
    lines.push_back(ObjectLine(i));
    expected.push_back({std::to_string(i), "item " + std::to_string(i), std::to_string(i), "x"});
  }
  const std::string file = (dir / "lines.json").string();
  testsupport::WriteFile(file, Lines(lines, "\r\n"));

  const TRun run = Convert(file, "", 2, {"id", "name", "tags.a", "tags.b"});
  EXPECT_EQ(run.Written, expected);
  EXPECT_EQ(run.Errors, 1);
}

TEST(JsonConverter, MultiLineObjectsShorterAndLongerThanTheFirst) {
  testsupport::TempDir dir;
  std::vector<int> extra;
  // The first object gets 6 extra members and the others 0 to 10, for example 7 at i = 1 and 0 at
  // i = 11, so later objects are both smaller and larger than the first.
  for (int i = 0; i < 200; ++i) extra.push_back(i == 0 ? 6 : (i * 7) % 11);
  const std::string file = (dir / "multi.json").string();
  testsupport::WriteFile(file, MultiLineObjects(extra));

  const TRun run =
      Convert(file, "[]", 2, {"id", "inner.k", "m0", "m1", "m2", "m3", "m4", "m5", "last"});
  // Must stop the test on a mismatch, because the loop indexes Written by the size of extra.
  ASSERT_EQ(run.Written.size(), extra.size());
  for (size_t i = 0; i < extra.size(); ++i) {
    EXPECT_EQ(run.Written[i][0], std::to_string(i + 1));
    EXPECT_EQ(run.Written[i][1], "v" + std::to_string(i + 1));
    // Column 2 is m0. An object without extra members must give an empty value, not the one left
    // from the row before.
    EXPECT_EQ(run.Written[i][2], extra[i] > 0 ? "0" : "");
    EXPECT_EQ(run.Written[i][8], "true");
  }
  EXPECT_EQ(run.Errors, 0);
}

TEST(JsonConverter, ArrayInsideADocument) {
  testsupport::TempDir dir;
  const std::string file = (dir / "nested.json").string();
  testsupport::WriteFile(file, NestedDocument());
  const TRun run = Convert(file, "users", 1, {"ID", "id", "profile"});
  ASSERT_EQ(run.Written.size(), 3u);
  // ID and id are separate columns although they differ only in case: the third record fills the
  // first and leaves the second empty.
  EXPECT_EQ(run.Written[2], (std::vector<std::string>{"3", "", "null"}));
}
