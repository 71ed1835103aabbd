// The converter loop reading a delimited text file into an in-memory writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/UGridDataConverter.h"
#include "helpers/ConvertFixtures.h"
#include "helpers/TextFixtures.h"
#include "sources/UTxtReader.h"

namespace {

using fixtures::Rows;
using fixtures::TMemoryWriter;
using fixtures::TReaderConvertItem;

// A CSV as spreadsheet programs export it: BOM, CRLF, quoted fields with
// delimiters, doubled quotes and line breaks, empty fields.
Rows FixtureRows(int n) {
  Rows rows;
  for (int i = 1; i <= n; ++i) {
    std::string note;
    // The note cycles with i % 4, the name with i % 7 and the empty amount with i % 5, so a
    // combination repeats only after 140 rows. Row 3 is "Jürgen 3" with a line break in its note
    // and the amount 1.5.
    switch (i % 4) {
      case 0: note = "plain " + std::to_string(i); break;
      case 1: note = "with, comma"; break;
      case 2: note = "say \"hi\""; break;
      case 3: note = "two\r\nlines"; break;
    }
    rows.push_back({std::to_string(i), "Jürgen " + std::to_string(i % 7), note, i % 5 ? "1.5" : ""});
  }
  return rows;
}

std::string ToCsv(const Rows& rows) {
  std::string csv = "\xEF\xBB\xBFId,Name,Note,Amount\r\n";
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) csv += ',';
      const std::string& v = row[c];
      // Only fields with a comma, a quote, CR or LF are quoted, and quotes inside are doubled: say
      // "hi" becomes "say ""hi""".
      if (v.find_first_of(",\"\r\n") != std::string::npos) {
        csv += '"';
        for (char ch : v) {
          if (ch == '"') csv += '"';
          csv += ch;
        }
        csv += '"';
      } else {
        csv += v;
      }
    }
    csv += "\r\n";
  }
  return csv;
}

TEST(TxtReaderConverter, ImportsEveryRow) {
  testsupport::TempDir dir;
  const Rows rows = FixtureRows(1000);
  std::string file = (dir / "people.csv").string();
  fixtures::Write(file, ToCsv(rows));

  TTxtReader reader;
  reader.SetFileName(file);
  reader.SetEncodingName("Auto Detect");
  reader.SetDelimiter(U',');
  reader.SetQuoteChar(U'"');
  reader.SetHasHeader(true);
  reader.SetMultiLine(true);
  TMemoryWriter writer({"Id", "Name", "Note", "Amount"});
  // The writer refuses rows with i % 7 == 3, which are 143 of the 1000, from row 3 to row 997.
  // Execute must still return true, with the refused rows counted as errors.
  writer.RejectValue = "Jürgen 3";
  TReaderConvertItem item(&reader, &writer);
  TGridDataConverter converter;
  converter.SetConvertItem(&item);
  EXPECT_TRUE(converter.Execute());

  Rows accepted, refused;
  // Both lists keep the file's order, so the comparison below also checks the order of writing.
  for (const auto& row : rows) (row[1] == "Jürgen 3" ? refused : accepted).push_back(row);
  ASSERT_EQ(writer.Written.size(), accepted.size());
  EXPECT_EQ(writer.Written, accepted);
  EXPECT_EQ(converter.ConvertStatus().ErrorCount, int32_t(refused.size()));

  // The refused rows went to the bad-rows file as they were read.
  std::string bad = testsupport::ReadFile(dir / "people_bad.txt");
  EXPECT_EQ(bad.substr(0, 3), "\xEF\xBB\xBF");
  // In the bad-rows file each field of row 3 is quoted, and the CRLF in its note has become one
  // space.
  EXPECT_NE(bad.find("\"3\",\"Jürgen 3\",\"two lines\",\"1.5\""), std::string::npos) << bad.substr(0, 300);
}

}  // namespace
