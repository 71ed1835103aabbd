// The row reader and writer contracts and the reader decorators.
#include <gtest/gtest.h>

#include "core/UDataReader.h"
#include "core/UDataWriter.h"
#include "core/UPartRowDataReader.h"
#include "core/USysUtils.h"
#include "helpers/MemoryDataFixtures.h"

namespace {

TMemoryDataReader ThreeColumns() {
  return TMemoryDataReader({"a", "b", "c"}, {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}});
}

// A writer that keeps every default but its columns.
class TBareWriter : public TDataWriter {
 public:
  const TStringList& Columns() override { return FColumns; }
  TStringList FColumns{"x", "y"};
};

// A reader that hands the writer a text other than the raw value.
class TUpperReader : public TMemoryDataReader {
 public:
  using TMemoryDataReader::TMemoryDataReader;
  std::string_view FilteredValue(int32_t index) override {
    Filtered = UpperCase(ColumnValue(index));
    return Filtered;
  }
  std::string Filtered;
};

}  // namespace

TEST(DataReader, BaseDefaults) {
  TMemoryDataReader reader = ThreeColumns();
  reader.GotoIndex(2);
  EXPECT_EQ(reader.RecNo(), 2);
  EXPECT_EQ(reader.PositionText(), " Row 2");
  EXPECT_FALSE(reader.HasHeader());
  reader.SetHasHeader(true);
  EXPECT_TRUE(reader.HasHeader());
  EXPECT_FALSE(reader.IsRowCountUnknown());
  EXPECT_EQ(reader.FilteredValue(1), "b2");
  EXPECT_EQ(reader.GetDescription(), "DataReader class TMemoryDataReader\r\n Desc: From Memory: 2 rows");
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
  writer.BeforeWork();
  writer.BeginRecord();
  writer.SetValue(0, "v");
  writer.Write();
  writer.AfterWork();
  EXPECT_EQ(writer.GetDesc(), "");
  EXPECT_EQ(writer.GetDescription(), "DataWriter class (anonymous namespace)::TBareWriter\r\n Desc: ");
  EXPECT_EQ(writer.GetColumnCount(), 2);
  EXPECT_TRUE(writer.NeedSourceTableStruct());
  EXPECT_FALSE(writer.NeedSourceSample());
}

TEST(DataReader, PartColumnDecoratorMapsColumns) {
  TMemoryDataReader source = ThreeColumns();
  source.SetHasHeader(true);
  source.BadFileName = "/tmp/x_bad.txt";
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
  EXPECT_TRUE(part.HasNext());
  EXPECT_EQ(part.RecNo(), 2);
  EXPECT_EQ(part.ColumnValue(0), "c2");
  EXPECT_EQ(part.PositionText(), " Row 2");
  EXPECT_TRUE(part.HasHeader());
  EXPECT_EQ(part.GetDesc(), source.GetDesc());
  EXPECT_EQ(part.GetBadFileName(), "/tmp/x_bad.txt");
  EXPECT_FALSE(part.IsRowCountUnknown());
  EXPECT_EQ(part.GetDescription(),
            "FilterDataReader class TPartColumnDataReader\r\n " + source.GetDescription());
  part.Close();
  EXPECT_EQ(source.CloseCount, 1);
}

TEST(DataReader, PartColumnDecoratorRejectsBadEntries) {
  TMemoryDataReader source = ThreeColumns();
  source.GotoIndex(1);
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
  EXPECT_EQ(a->ColumnCount(), 1);
  TPartColumnDataReader* b = adapter.CreateReader(&source, &second);
  EXPECT_EQ(adapter.Reader(), b);
  EXPECT_EQ(b->ColumnCount(), 2);
  EXPECT_EQ(b->ColumnName(1), "c");
}

TEST(DataReader, WarningsPassThroughTheDecorators) {
  TMemoryDataReader base = ThreeColumns();
  TDataReader& plain = base;
  EXPECT_TRUE(static_cast<TDataReader&>(base).TDataReader::TakeWarnings().empty());  // none by default

  TStringList columns{"2", "0"};
  TPartColumnDataReader subset(&base, &columns);
  TPartRowDataReader window(&subset, 2, 10);
  base.Warnings = {"first line", "second line"};
  EXPECT_EQ(window.TakeWarnings(), (TStringList{"first line", "second line"}));
  EXPECT_TRUE(window.TakeWarnings().empty());  // handed over once
  base.Warnings = {"third line"};
  EXPECT_EQ(plain.TakeWarnings(), (TStringList{"third line"}));
}
