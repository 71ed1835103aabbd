// Source options and the table structure: column selection and its keys,
// sample rows, and the field types guessed from them (locale-free).
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "TestSupport.h"
#include "core/UTableStruct.h"
#include "helpers/SessionTestClasses.h"

namespace {

using sessiontest::TMemorySources;

// Checks what source options make of a source and its stored settings: a sample, the reader for
// the chosen columns, and the table structure with field types guessed from sample values. Sources
// are kept by name in TMemorySources, so a test enters one there before options with that name
// refresh or prepare. NumberedRows() fills them with cells that tell their own place, rows counted
// from 1 and columns from 0: the second cell of the third row is "r3c1".
std::vector<std::vector<std::string>> NumberedRows(int count, int columns) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 1; r <= count; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < columns; ++c) row.push_back("r" + std::to_string(r) + "c" + std::to_string(c));
    rows.push_back(row);
  }
  return rows;
}

// The counts cover no rows, fewer than the limit and more than the limit, giving samples of 0, 3
// and 10. With 25 rows the last one kept is "r10c1", so the sample is the start of the source.
TEST(SessionSourceOptionsTest, SampleHoldsAtMostTenRows) {
  for (int count : {0, 3, 25}) {
    TMemorySources::All()["s"] = {{"a", "b"}, NumberedRows(count, 2), ""};
    TTestMemorySourceOptions options;
    options.Name = "s";
    options.Refresh();
    EXPECT_EQ(options.ColumnNames, (TStringList{"a", "b"}));
    ASSERT_EQ(options.SampleRows.size(), size_t(std::min(count, 10))) << count;
    // back() on an empty vector is undefined, so the run without rows skips this check.
    if (count) {
      EXPECT_EQ(options.SampleRows.back()[1], "r" + std::to_string(std::min(count, 10)) + "c1");
    }
    // One open and one close show that Refresh() reads the source once and does not leave it open.
    EXPECT_EQ(options.Reader().OpenCount, 1);
    EXPECT_EQ(options.Reader().CloseCount, 1);
  }
}

// Stored column numbers count from 1, so "1|3" selects a and c. Only a real subset gets a reader
// of its own. A selection of all columns, or one that names no existing column, falls back to the
// source reader.
TEST(SessionSourceOptionsTest, SelectionDecidesTheReader) {
  TMemorySources::All()["three"] = {{"a", "b", "c"}, NumberedRows(2, 3), ""};
  testsupport::TempDir dir;
  const std::string file = (dir / "s.mlf").string();
  struct Case {
    std::string stored;
    TStringList names;
    bool subset;
  } cases[] = {
      {"1|3", {"a", "c"}, true},
      {"3|2|1", {"a", "b", "c"}, false},  // all columns: the reader itself, in source order
      {"5", {"a", "b", "c"}, false},      // beyond the columns: all columns
      {"0|2", {"a", "b", "c"}, false},    // column 0 names no column either
      {"", {"a", "b", "c"}, false},
  };
  for (const Case& c : cases) {
    testsupport::WriteFile(file, "[Import]\r\nSourceName=three\r\nColumns=" + c.stored + "\r\nMapColumns=1\r\n");
    TTestMemorySourceOptions options;
    options.LoadFromFile(file, "Import");
    EXPECT_TRUE(options.MapColumns);
    // The structure and the reader are asked for only after this call, which settles both from the
    // loaded selection.
    options.PrepareConvert();
    EXPECT_EQ(options.TableStruct().FieldNames, c.names) << c.stored;
    TDataReader* reader = options.DataReader();
    // Comparing the pointers shows whether a separate reader was put in front of the source.
    EXPECT_EQ(reader != options.SourceReader(), c.subset) << c.stored;
    // The structure names the columns the run's reader presents.
    TStringList presented;
    for (int32_t i = 0; i < reader->ColumnCount(); ++i) presented.push_back(reader->ColumnName(i));
    EXPECT_EQ(presented, c.names) << c.stored;
  }
}

TEST(SessionSourceOptionsTest, ColumnsKeyRoundTrip) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.mlf").string();
  TTestMemorySourceOptions saved;
  saved.Name = "x";
  saved.MapColumns = true;
  // Columns count from 0 in memory and from 1 in the file, so 0, 2 and 3 are stored as "1|3|4".
  for (int i : {0, 2, 3}) saved.AddSelectedColumn(i);
  saved.SaveToFile(file, "Import");
  const std::string text = testsupport::ReadFile(file);
  EXPECT_NE(text.find("Columns=1|3|4"), std::string::npos) << text;
  EXPECT_NE(text.find("MapColumns=1"), std::string::npos) << text;

  TTestMemorySourceOptions loaded;
  loaded.LoadFromFile(file, "Import");
  EXPECT_TRUE(loaded.Equals(saved));
  // The answer is the place within the selection: column 3 stands third, so it is 2. A column that
  // is not selected gives -1.
  EXPECT_EQ(loaded.IndexOfSelectedColumn(3), 2);
  EXPECT_EQ(loaded.IndexOfSelectedColumn(1), -1);
  loaded.ClearSelectedColumns();
  // The same three columns are added in reverse order, so only their order differs from the saved
  // options.
  loaded.AddSelectedColumn(3);
  loaded.AddSelectedColumn(2);
  loaded.AddSelectedColumn(0);
  EXPECT_FALSE(loaded.Equals(saved));  // order counts

  testsupport::WriteFile(file, "[Import]\r\nColumns=1|x\r\n");
  try {
    // The load has to raise at "x", and the message must quote that part so the user can find it
    // in the file.
    loaded.LoadFromFile(file, "Import");
    FAIL() << "a column that is no number loads";
  } catch (const EConvertError& e) {
    EXPECT_NE(e.Message().find("'x'"), std::string::npos) << e.Message();
  }
}

TEST(SessionSourceOptionsTest, DescriptionNamesTheSource) {
  TTestMemorySourceOptions options;
  options.Name = "orders";
  EXPECT_EQ(options.GetDescription(), "DataConvertModel class TTestMemorySourceOptions\r\nSource:memory:orders");
}

// Empty and N/A values do not count, and a sample with nothing else is a string. One decimal turns
// integers into floats, one date outweighs plain text, and a text of 300 characters makes a memo
// even among numbers. "201503" stays an integer while "20150304" is a date, and 99999999999 is
// above 2,147,483,647, so it becomes a float.
TEST(SessionTableStructTest, FieldTypesFromTheSample) {
  struct Case {
    std::vector<std::string> values;
    TFieldType type;
  } cases[] = {
      {{"12", std::string(300, 'x'), "7"}, ftMemo},
      {{"12", "N/A", "", "7"}, ftInteger},
      {{"12", "1.5"}, ftFloat},
      {{"-3", " +4", "2.5e3"}, ftFloat},
      {{"12", "abc"}, ftString},
      {{"1,5", "2"}, ftString},  // no locale decimal comma
      {{"1,000", "2"}, ftString},
      {{"N/A", "", "n/a"}, ftString},
      {{"abc", "2015-03-04"}, ftDateTime},
      {{"2015-03-04 10:11:12.123"}, ftTimeStamp},
      {{"201503", "201504"}, ftInteger},
      {{"20150304"}, ftDateTime},
      {{"99999999999"}, ftFloat},  // beyond 32 bits
      {{"0x1F"}, ftString},
  };
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    // In the German locale, C library number parsing takes a comma as the decimal sign. The same
    // cases must give the same types there, so "1,5" stays a string.
    std::setlocale(LC_ALL, locale);
    for (const Case& c : cases) {
      TSampleRows rows;
      // The id column puts the tested value at position 1, so the guess must read the right
      // column.
      for (const auto& v : c.values) rows.push_back({"id", v});
      TTableStruct table;
      table.SetFieldNames({"id", "value"});
      table.ReadSourceSampleForFieldTypes(rows);
      EXPECT_EQ(FieldTypeName(table.GetFieldType("value")), FieldTypeName(c.type))
          << locale << ": " << c.values.front();
    }
  }
  // The locale belongs to the whole process, so it is set back for the tests that follow.
  std::setlocale(LC_ALL, "C");
}

// Three names against rows of two values leave field c, at position 2, beyond the last value at 2
// - 1 = 1. The message carries these numbers.
TEST(SessionTableStructTest, SampleErrors) {
  TTableStruct table;
  table.SetFieldNames({"a", "b", "c"});
  try {
    table.ReadSourceSampleForFieldTypes({{"1", "2"}});
    FAIL() << "a field without value passes";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: c FieldIndex: 2 >  Source Column Count: 2 - 1");
  }
  table.SetFieldNames({"a", "a"});
  // The row is long enough here, so the error comes from the repeated name.
  EXPECT_THROW(table.ReadSourceSampleForFieldTypes({{"1", "2"}}), EListError);
  table.SetFieldNames({"a", "b"});
  table.ReadSourceSampleForFieldTypes({});
  // With no rows to judge by, a field counts as a string.
  EXPECT_EQ(table.GetFieldType("b"), ftString);
}

}  // namespace
