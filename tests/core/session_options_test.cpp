// The misc, rows-select and destination option models: keys, defaults and
// comparisons.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "core/UConvertMiscOptions.h"
#include "core/UConvertRowsSelectOptions.h"
#include "helpers/SessionTestClasses.h"

namespace {

// Takes the option models through a settings file and through memory. Misc and rows-select options
// share one section of one file, so saving one must keep the keys of the other, and Equals()
// compares what was read back with what was saved. The destination tests cover the field list: a
// repeated name, an index out of range, and lookups after the list is cleared and filled again.
TEST(SessionOptionsTest, MiscAndRowsSelectKeys) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.mla").string();
  // Three rules are set up at once. The section is "[import]" but is asked for as "Import", the
  // path has blanks around it that must go, and ErrorsToAllow stands only in another section, so
  // its 7 must not be picked up.
  testsupport::WriteFile(file, "[Other]\r\nErrorsToAllow=7\r\n[import]\r\nLogFile=  /tmp/run.log  \r\n");
  TConvertMiscOptions misc;
  misc.LoadFromFile(file, "Import");
  EXPECT_EQ(misc.ErrorsToAllow, 50);  // missing key: the default
  EXPECT_EQ(misc.LogFile, "/tmp/run.log");

  // Zero is a stored value like any other: it must come back as 0 and not turn into the default of
  // 50.
  misc.ErrorsToAllow = 0;
  misc.SaveToFile(file, "Import");
  TConvertMiscOptions loaded;
  loaded.LoadFromFile(file, "Import");
  EXPECT_EQ(loaded.ErrorsToAllow, 0);
  EXPECT_TRUE(loaded.Equals(misc));
  loaded.LogFile = "/tmp/other.log";
  EXPECT_FALSE(loaded.Equals(misc));

  TConvertRowsSelectOptions rows;
  // The file holds no rows-select keys yet, so this load shows the defaults.
  rows.LoadFromFile(file, "Import");
  EXPECT_EQ(rows.LoadRowsType, "");
  EXPECT_EQ(rows.LoadRows, 0);
  EXPECT_EQ(rows.SkipRows, 0);
  rows.LoadRowsType = "Part";
  rows.LoadRows = 100;
  rows.SkipRows = 10;
  rows.SaveToFile(file, "Import");
  TConvertRowsSelectOptions rowsLoaded;
  rowsLoaded.LoadFromFile(file, "Import");
  EXPECT_TRUE(rowsLoaded.Equals(rows));
  EXPECT_TRUE(rowsLoaded.IsPart());
  // LoadRows is still 100 here. IsPart() goes by the type text, not by the counts.
  rowsLoaded.LoadRowsType = "All";
  EXPECT_FALSE(rowsLoaded.IsPart());
  // Comparing two different option classes raises a cast error instead of answering false.
  EXPECT_THROW(rows.Equals(misc), EInvalidCast);

  const std::string text = testsupport::ReadFile(file);
  EXPECT_NE(text.find("LogFile=/tmp/run.log\r\nErrorsToAllow=0"), std::string::npos) << text;
  EXPECT_LT(text.find("LoadRowsType=Part"), text.find("LoadRows=100"));
  EXPECT_LT(text.find("LoadRows=100"), text.find("SkipRows=10"));
  // The section that was not saved keeps its own ErrorsToAllow.
  EXPECT_NE(text.find("[Other]\r\nErrorsToAllow=7"), std::string::npos) << text;
}

TEST(SessionOptionsTest, DestinationFields) {
  TTestMemoryDestOptions dest;
  dest.AddField({"when", "yyyy-mm-dd", "", false});
  dest.AddField({"Amount", "", "N/A", true});
  dest.AddField({"plain", "", "", false});
  dest.AddField({"WHEN", "dd.mm.yyyy", "", false});  // same name: the format is replaced
  // The repeated name still adds an entry, so the count is 4. Formats are looked up by name
  // without regard to letter case, so field 0, "when", shows the format given last with "WHEN".
  EXPECT_EQ(dest.GetFieldCount(), 4);
  EXPECT_EQ(dest.GetFieldFormat(0), "dd.mm.yyyy");
  EXPECT_EQ(dest.GetFieldFormat(2), "");
  EXPECT_EQ(dest.GetFieldNullIf(1), "N/A");
  EXPECT_TRUE(dest.GetFieldFlag(1));
  EXPECT_FALSE(dest.GetFieldFlag(2));
  // Valid positions run from 0 to 3, so 4 is the first one outside.
  EXPECT_THROW(dest.GetFieldName(4), EListError);

  // The base matcher is switched off: mapped fields keep no format.
  TTestMemoryDestOptions mapped;
  mapped.AddMappedField({"when", "yyyy-mm-dd", "", false});
  EXPECT_EQ(mapped.GetFieldFormat(0), "");

  // Flags are not compared.
  TTestMemoryDestOptions a, b;
  a.AddField({"x", "f", "n", true});
  b.AddField({"x", "f", "n", false});
  EXPECT_TRUE(a.Equals(b));
  // The list is emptied first so that b again holds one field, now differing from a in its format:
  // "g" against "f".
  b.ClearFields();
  b.AddField({"x", "g", "n", false});
  EXPECT_FALSE(a.Equals(b));
  EXPECT_EQ(b.GetFieldCount(), 1);

  TDestItemInfo info{"n", "f", "x", true};
  TDestItemInfo::Clear(info);
  EXPECT_TRUE(info.Name.empty() && info.Format.empty() && info.NullIf.empty() && !info.Flag);
}

// A long field list is found through a name index. Cleared and filled again
// (its buffer kept), the list is found by its new names, not the positions
// of the old ones: as a loader fills the lists, and as AddField does.
TEST(DestOptions, ClearedAndRefilledFieldListsAreFoundByTheirNewNames) {
  constexpr int kFields = 40;  // long enough to be indexed
  // Direct pushes into the public lists, as a loader does. ByAddField goes through the method,
  // which must cope with the refill too.
  enum class Refill { Direct, ByAddField };
  for (const Refill refill : {Refill::Direct, Refill::ByAddField}) {
    SCOPED_TRACE(refill == Refill::Direct ? "lists filled directly" : "AddField");
    TTestMemoryDestOptions dest;
    for (int i = 0; i < kFields; ++i)
      dest.AddField({"old" + std::to_string(i), "fmt old" + std::to_string(i), "null old" + std::to_string(i), false});
    // These lookups use the old names before the clear, so that a name index left over from them
    // would show up as wrong answers later.
    for (int i = 0; i < kFields; ++i) ASSERT_EQ(dest.GetFieldFormat(i), "fmt old" + std::to_string(i));
    ASSERT_EQ(dest.GetFieldNullIf(kFields - 1), "null old" + std::to_string(kFields - 1));
    // Clearing a vector keeps its capacity, so 40 new entries fit into the same buffer. An index
    // that judged freshness by address or size alone would see no change.
    const void* formatsBuffer = dest.FieldFormats.data();
    dest.ClearFields();
    for (int i = 0; i < kFields; ++i) {
      const std::string name = "new" + std::to_string(i);
      if (refill == Refill::ByAddField) {
        dest.AddField({name, "fmt " + name, "null " + name, false});
        continue;
      }
      // Formats and null texts are stored as pairs keyed by field name, so the same name has to go
      // into all three lists.
      dest.FieldNames.push_back(name);
      dest.FieldFormats.emplace_back(name, "fmt " + name);
      dest.FieldNullIfs.emplace_back(name, "null " + name);
    }
    ASSERT_EQ(dest.FieldFormats.data(), formatsBuffer) << "the list moved: nothing stale to show";
    for (int i = 0; i < kFields; ++i) {
      const std::string name = "new" + std::to_string(i);
      // Position 5 must give "fmt new5". The old text, or none at all, would mean the lookup still
      // follows the old names.
      EXPECT_EQ(dest.GetFieldFormat(i), "fmt " + name);
      EXPECT_EQ(dest.GetFieldNullIf(i), "null " + name);
    }
  }
}

}  // namespace
