// The JSON source options: item names of paths, session keys, the reader
// they configure and creation by class name.
#include <gtest/gtest.h>

#include <string>

#include "JsonFixtures.h"
#include "TestSupport.h"
#include "core/URttiUtil.h"
#include "core/USysUtils.h"
#include "sources/UJsonSourceOptions.h"
#include "sources/UTxtSourceOptions.h"

using namespace jsonfixtures;

// Checks how TJsonSourceOptions turns a data item path into an item name, keeps its settings in a
// session file and passes them to its TJsonReader. SetDataItem stores the path and derives
// ItemName from it, while assigning DataItem directly changes the path alone. The path and
// Sublevel are the two settings compared after a save and load. PrepareConvert and
// ConfigDataReader bring them to the reader, which is where a path meets the real document.
TEST(JsonSourceOptions, ExtractItemName) {
  // The name is the last "|" segment without its "^n" indexes. Only an indexed segment, which
  // means one element of a list, is made singular: "users^2" gives "user", but "data|orders" stays
  // "orders". The rule works on the letters alone, so "news^3" becomes "new".
  const struct {
    const char* Path;
    const char* Name;
  } cases[] = {
      {"data|categories^0", "category"},
      {"users^2", "user"},
      {"Status", "Status"},
      {"CATEGORIES^1", "category"},
      {"Users^0^1", "User"},
      {"data|orders", "orders"},
      {"a|b|news^3", "new"},
      {"", ""},
      {"data|", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TJsonSourceOptions::ExtractItemName(c.Path), c.Name) << c.Path;
}

TEST(JsonSourceOptions, SetDataItemNamesTheItem) {
  TJsonSourceOptions options;
  // A whole-document path has no segment to name the item by, so a name set before must survive
  // it. The empty path further down does clear the name.
  options.ItemName = "file";
  for (const char* whole : {"{}", "[]"}) {
    options.SetDataItem(whole);
    EXPECT_EQ(options.DataItem, whole);
    EXPECT_EQ(options.ItemName, "file");
  }
  options.SetDataItem("data|categories^0");
  EXPECT_EQ(options.ItemName, "category");
  options.SetDataItem("");
  EXPECT_EQ(options.ItemName, "");
}

TEST(JsonSourceOptions, SessionKeysRoundTrip) {
  testsupport::TempDir dir;
  const std::string session = (dir / "s.mlf").string();
  const std::string data = (dir / "nested.json").string();
  testsupport::WriteFile(data, NestedDocument());

  TJsonSourceOptions saved;
  saved.SourceFile = data;
  saved.SetDataItem("users^1");
  saved.Sublevel = 3;
  saved.SaveToFile(session, "Source");
  const std::string text = testsupport::ReadFile(session);
  EXPECT_NE(text.find("DataItem=users^1"), std::string::npos) << text;
  EXPECT_NE(text.find("Sublevel=3"), std::string::npos) << text;

  TJsonSourceOptions loaded;
  loaded.LoadFromFile(session, "Source");
  EXPECT_EQ(loaded.DataItem, "users^1");
  EXPECT_EQ(loaded.Sublevel, 3);
  // The item name has to be there after loading without a call of SetDataItem.
  EXPECT_EQ(loaded.ItemName, "user");
  EXPECT_TRUE(loaded.Equals(saved));
  // Paths are compared with case, as JSON member names differ by case. The path is then put back
  // so that the level is the one difference left.
  loaded.DataItem = "Users^1";
  EXPECT_FALSE(loaded.Equals(saved));
  loaded.DataItem = "users^1";
  loaded.Sublevel = 2;
  EXPECT_FALSE(loaded.Equals(saved));
  TTxtSourceOptions other;
  // Comparing with options of another class is an error, not just "unequal".
  EXPECT_THROW(loaded.Equals(other), EInvalidCast);

  // Missing keys: an empty path and one level.
  TJsonSourceOptions defaults;
  defaults.LoadFromFile(session, "Other");
  EXPECT_EQ(defaults.DataItem, "");
  EXPECT_EQ(defaults.Sublevel, 1);
}

TEST(JsonSourceOptions, ConfiguresItsReader) {
  testsupport::TempDir dir;
  const std::string data = (dir / "nested.json").string();
  testsupport::WriteFile(data, NestedDocument());

  TJsonSourceOptions options;
  options.SetSourceFile(data);
  options.SetDataItem("users");
  options.Sublevel = 2;
  options.PrepareConvert();
  // The reference is taken once and used again after ConfigDataReader below, so the options must
  // set up the same reader anew and not replace it.
  TJsonReader& reader = options.JsonReader();
  EXPECT_EQ(reader.DataItem(), "users");
  EXPECT_EQ(reader.Sublevel(), 2);
  // "ID" and "id" are two columns, and level 2 opens "profile" into its members.
  EXPECT_EQ(options.ColumnNames, (TStringList{"ID", "id", "profile.age", "profile.city"}));
  ASSERT_EQ(options.SampleRows.size(), 3u);
  EXPECT_EQ(options.SampleRows[1][1], "second");
  EXPECT_TRUE(options.HasHeader());

  // Many files into many collections: a path this file lacks falls back to
  // the document's first member.
  options.SetType = "SetTypeNToN";
  options.SetDataItem("orders");
  options.ConfigDataReader();
  EXPECT_EQ(reader.DataItem(), "status");
  // The item name follows the path that was really used, not the "orders" asked for.
  EXPECT_EQ(options.ItemName, "status");
}

TEST(JsonSourceOptions, CreatedByQualifiedName) {
  // Creation goes by a name in a string, so the class has to be registered before it is asked for.
  RegisterJsonSourceOptionsClasses();
  std::unique_ptr<TSourceOptions> options = TRttiUtil::CreateAs<TSourceOptions>("UJsonSourceOptions.TJsonSourceOptions");
  ASSERT_NE(dynamic_cast<TJsonSourceOptions*>(options.get()), nullptr);
  EXPECT_EQ(options->ClassName(), "TJsonSourceOptions");
}
