// The row reader and writer contracts and the reader decorators.
#include <gtest/gtest.h>

#include "core/UColumnBinding.h"
#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UPartRowDataReader.h"
#include "core/USysUtils.h"
#include "helpers/MemoryDataFixtures.h"

namespace {

// Each cell names its column and its row, so a wrong mapping shows in the value itself: "b2" is
// column b of row 2.
TMemoryDataReader ThreeColumns() {
  return TMemoryDataReader({"a", "b", "c"}, {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
}

// A writer that keeps every default but its columns.
class TBareWriter : public TDataWriter {
 public:
  // This is the only override, so the count of 2 that the test expects from GetColumnCount has to
  // come from this list.
  const TStringList& Columns() override { return FColumns; }
  TStringList FColumns{"x", "y"};
};

// A reader that hands the writer a text other than the raw value.
class TUpperReader : public TMemoryDataReader {
 public:
  using TMemoryDataReader::TMemoryDataReader;
  // The returned view points into the member Filtered, because a local string would be gone once
  // the call returns. The next call overwrites that member, so a view must be used or copied
  // before then.
  std::string_view FilteredValue(int32_t index) override {
    Filtered = UpperCase(ColumnValue(index));
    return Filtered;
  }
  std::string Filtered;
};

}  // namespace

TEST(DataReader, BaseDefaults) {
  TMemoryDataReader reader = ThreeColumns();
  // Rows count from 1 and columns from 0, so after this call column 1 reads "b2".
  reader.GotoIndex(2);
  EXPECT_EQ(reader.RecNo(), 2);
  EXPECT_EQ(reader.PositionText(), " Row 2");
  EXPECT_FALSE(reader.HasHeader());
  reader.SetHasHeader(true);
  EXPECT_TRUE(reader.HasHeader());
  EXPECT_FALSE(reader.IsRowCountUnknown());
  EXPECT_EQ(reader.FilteredValue(1), "b2");
  EXPECT_EQ(reader.GetDescription(), "DataReader class TMemoryDataReader\r\n Desc: From Memory: 2 rows");
  // Both ways of opening count as an open, which leaves OpenCount at 2 although nothing was closed
  // in between. A sample size of 10 is accepted for a source of two rows.
  reader.OpenForSample(10);
  reader.OpenForRead();
  EXPECT_EQ(reader.OpenCount, 2);
}

TEST(DataReader, FilteredValueMayDifferFromColumnValue) {
  TUpperReader reader({"a"}, {{"mixed Case"}});
  reader.GotoIndex(1);
  EXPECT_EQ(reader.ColumnValue(0), "mixed Case");
  EXPECT_EQ(reader.FilteredValue(0), "MIXED CASE");
}

TEST(DataWriter, DefaultsAcceptAndDiscard) {
  TBareWriter writer;
  // These calls have no result to compare; the test passes this stretch if the inherited methods
  // run without throwing.
  writer.BeforeWork();
  writer.BeginRecord();
  writer.SetValue(0, "v");
  writer.Write();
  writer.AfterWork();
  EXPECT_EQ(writer.GetDesc(), "");
  // The class name in the text includes its namespace, so renaming TBareWriter or moving it out of
  // the unnamed namespace changes the expected string. The empty description still leaves the
  // blank after "Desc:".
  EXPECT_EQ(writer.GetDescription(), "DataWriter class (anonymous namespace)::TBareWriter\r\n Desc: ");
  EXPECT_EQ(writer.GetColumnCount(), 2);
  EXPECT_TRUE(writer.NeedSourceTableStruct());
  EXPECT_FALSE(writer.NeedSourceSample());
}

TEST(DataReader, PartColumnDecoratorMapsColumns) {
  TMemoryDataReader source = ThreeColumns();
  source.SetHasHeader(true);
  source.BadFileName = "/tmp/x_bad.txt";
  // The entries are source column indexes written as text, in the order wanted: column 0 of the
  // decorator reads source column 2 ("c") and column 1 reads source column 0 ("a"). Source and
  // list are passed by address and are declared first, so they outlive the decorator.
  TStringList columns{"2", "0"};
  TPartColumnDataReader part(&source, &columns);
  part.Open();
  EXPECT_EQ(part.ColumnCount(), 2);
  EXPECT_EQ(part.ColumnName(0), "c");
  EXPECT_EQ(part.ColumnName(1), "a");
  EXPECT_EQ(part.RowCount(), 2);
  part.GotoIndex(1);
  EXPECT_EQ(part.RecNo(), 1);
  EXPECT_EQ(part.ColumnValue(0), "c1");
  EXPECT_EQ(part.FilteredValue(1), "a1");
  part.Next();
  // HasNext is true here on row 2 of 2, so it must not be read as "another row follows".
  EXPECT_TRUE(part.HasNext());
  EXPECT_EQ(part.RecNo(), 2);
  EXPECT_EQ(part.ColumnValue(0), "c2");
  EXPECT_EQ(part.PositionText(), " Row 2");
  EXPECT_TRUE(part.HasHeader());
  EXPECT_EQ(part.GetDesc(), source.GetDesc());
  EXPECT_EQ(part.GetBadFileName(), "/tmp/x_bad.txt");
  EXPECT_FALSE(part.IsRowCountUnknown());
  // The decorator puts its own class line before the full description of its source, so nested
  // decorators can be told apart in the text.
  EXPECT_EQ(part.GetDescription(),
            "FilterDataReader class TPartColumnDataReader\r\n " + source.GetDescription());
  part.Close();
  EXPECT_EQ(source.CloseCount, 1);
}

TEST(DataReader, PartColumnDecoratorRejectsBadEntries) {
  TMemoryDataReader source = ThreeColumns();
  // The source is positioned directly, before the decorator exists, and the decorator still reads
  // "b1": it follows the source's current row.
  source.GotoIndex(1);
  // The bad entry "x" does not stop construction or the reading of entry 0. It fails only when its
  // own column is read, with EConvertError, whereas an index outside the list, such as 2 or -1,
  // gives EListError.
  TStringList columns{"1", "x"};
  TPartColumnDataReader part(&source, &columns);
  EXPECT_EQ(part.ColumnValue(0), "b1");
  EXPECT_THROW(part.ColumnValue(1), EConvertError);
  EXPECT_THROW(part.ColumnValue(2), EListError);
  EXPECT_THROW(part.ColumnName(-1), EListError);
}

TEST(DataReader, AdapterKeepsOnlyTheLatestDecorator) {
  TMemoryDataReader source = ThreeColumns();
  TStringList first{"0"}, second{"1", "2"};
  TPartColumnDataReaderAdapter adapter;
  TPartColumnDataReader* a = adapter.CreateReader(&source, &first);
  // The first decorator is checked before the second CreateReader call and not touched afterwards,
  // since the adapter then holds only the new one.
  EXPECT_EQ(a->ColumnCount(), 1);
  TPartColumnDataReader* b = adapter.CreateReader(&source, &second);
  EXPECT_EQ(adapter.Reader(), b);
  EXPECT_EQ(b->ColumnCount(), 2);
  EXPECT_EQ(b->ColumnName(1), "c");
}

TEST(DataReader, WarningsPassThroughTheDecorators) {
  TMemoryDataReader base = ThreeColumns();
  TDataReader& plain = base;
  // The qualified name bypasses the virtual call, so the base class's own TakeWarnings runs
  // instead of the one in TMemoryDataReader.
  EXPECT_TRUE(static_cast<TDataReader&>(base).TDataReader::TakeWarnings().empty());  // none by default

  TStringList columns{"2", "0"};
  TPartColumnDataReader subset(&base, &columns);
  // Two decorators are stacked on the base reader, so warnings taken from the window have to come
  // through both layers.
  TPartRowDataReader window(&subset, 2, 10);
  base.Warnings = {"first line", "second line"};
  EXPECT_EQ(window.TakeWarnings(), (TStringList{"first line", "second line"}));
  EXPECT_TRUE(window.TakeWarnings().empty());  // handed over once
  base.Warnings = {"third line"};
  // The call goes through a base class reference and must still reach the memory reader's
  // warnings. It also shows that a reader can gather new warnings after an earlier batch was
  // taken.
  EXPECT_EQ(plain.TakeWarnings(), (TStringList{"third line"}));
}

// A session's columns found in a file by name: positions stand where the
// file names them as the session does; otherwise each name is found where
// it stands (a repeated name by its occurrence), a name the file lacks
// reads empty (or nothing, for a made-up name), a column the session does
// not know follows under its own name, one it leaves out stays out.
TEST(ColumnBinding, FindsTheSessionsColumnsByName) {
  // Searching from position 0 only makes this a prefix test: "field3" counts as made up, "myfield"
  // does not.
  const auto madeUp = [](const std::string& name) { return name.rfind("field", 0) == 0; };
  const struct {
    const char* Name;
    TStringList Session, Excluded, File;
    // Selection holds file positions, which count when the names stand where the session has them.
    // Columns gives, for each bound column, the file position it is read from, or -1 if the file
    // lacks it. With session id, v and file x, v, id, y, the result is 2, 1, then 0 and 3 for the
    // unknown x and y.
    std::vector<int32_t> Selection, Columns;
    TStringList Names;
    // Set only for a made-up name that has to keep its place before another column, as field1 does
    // before id. A made-up name missing at the end, like field3, is dropped from the result
    // altogether.
    std::vector<bool> Absent;
  } cases[] = {
      {"like file", {"id", "v"}, {}, {"id", "v"}, {0, 1}, {0, 1}, {"id", "v"}, {false, false}},
      {"another order", {"id", "v"}, {}, {"v", "id"}, {0, 1}, {1, 0}, {"id", "v"}, {false, false}},
      {"fewer columns", {"id", "v", "w"}, {}, {"w", "id"}, {0, 1}, {1, -1, 0}, {"id", "v", "w"},
       {false, false, false}},
      {"more columns", {"id", "v"}, {}, {"x", "v", "id", "y"}, {0, 1, 2, 3}, {2, 1, 0, 3}, {"id", "v", "x", "y"},
       {false, false, false, false}},
      {"a left-out column stays out", {"id", "v"}, {"s"}, {"v", "s", "id", "x"}, {0, 2}, {2, 0, 3},
       {"id", "v", "x"}, {false, false, false}},
      {"selection by position where the names stand", {"v"}, {"a"}, {"a", "v"}, {1}, {1}, {"v"}, {false}},
      {"repeated names by occurrence", {"a", "a", "b"}, {}, {"b", "a", "a"}, {0, 1, 2}, {1, 2, 0},
       {"a", "a", "b"}, {false, false, false}},
      {"the second of two equal names left out", {"a", "b"}, {"a"}, {"b", "a", "a"}, {0, 1}, {1, 0},
       {"a", "b"}, {false, false}},
      {"a made-up name the file lacks, last", {"id", "field3"}, {}, {"id"}, {0}, {0}, {"id"}, {false}},
      {"a made-up name the file lacks, before another", {"field1", "id"}, {}, {"id"}, {0}, {-1, 0},
       {"field1", "id"}, {true, false}},
      {"names the file lacks but a letter case", {"ID"}, {}, {"id"}, {0}, {-1, 0}, {"ID", "id"}, {false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Names are compared with their letter case: session "ID" does not match file "id", so it gets
    // -1 and "id" is added as a new column. An excluded name takes only the occurrences the
    // session has not claimed: with file b, a, a, the first "a" is bound and the second left out.
    const TColumnBinding b = BindColumnsByName(c.Session, c.Excluded, c.File, c.Selection, madeUp);
    EXPECT_EQ(b.Columns, c.Columns);
    EXPECT_EQ(b.Names, c.Names);
    EXPECT_EQ(b.AbsentWhenMissing, c.Absent);
  }
}

// The bound reader presents the file's values in the session's order; a
// column the file lacks has the empty value, or none where it is absent.
TEST(ColumnBinding, TheBoundReaderPresentsTheSessionsOrder) {
  TMemoryDataReader source = ThreeColumns();
  TColumnBinding binding;
  // On row 1 this gives "c1", "", "a1" and "": positions 2 and 0 are read from the source, and
  // each -1 gives an empty text.
  binding.Columns = {2, -1, 0, -1};
  binding.Names = {"c", "gone", "a", "field9"};
  binding.SessionColumns = 4;
  binding.AbsentWhenMissing = {false, false, false, true};
  TBoundColumnDataReader bound(&source, binding);
  bound.Open();
  bound.GotoIndex(1);
  ASSERT_EQ(bound.ColumnCount(), 4);
  const std::string names[] = {"c", "gone", "a", "field9"};
  const std::string values[] = {"c1", "", "a1", ""};
  const bool absent[] = {false, false, false, true};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(bound.ColumnName(i), names[i]);
    EXPECT_EQ(bound.ColumnValue(i), values[i]);
    EXPECT_EQ(bound.FilteredValue(i), values[i]);
    // Only this call tells the two missing columns apart, as "gone" and "field9" both read as an
    // empty text.
    EXPECT_EQ(bound.ColumnIsAbsent(i), absent[i]);
    double date = 0;
    EXPECT_FALSE(bound.ColumnDate(i, date));
    // A missing column is not reported as null, even where it is absent, so callers have to ask
    // ColumnIsAbsent.
    EXPECT_FALSE(bound.ColumnIsNull(i));
  }
  bound.Next();
  EXPECT_EQ(bound.ColumnValue(0), "c2");
  // An index past the four bound columns is an error, unlike a bound column the file lacks, which
  // reads empty.
  EXPECT_THROW(bound.ColumnValue(4), EListError);
  EXPECT_EQ(bound.RowCount(), 2);
}
